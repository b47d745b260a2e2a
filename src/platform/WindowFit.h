#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace quenlix {

// Where a window goes on a screen, so that all of it can be reached: at its designed size and
// place where the screen's available area holds them; otherwise as large as the area holds (never
// smaller than `minimum`) and moved in from the area's right and bottom edges as far as needed,
// never past its left and top edges.
//
// `design` is the client area's size, `designFrameTopLeft` the frame's designed top-left corner
// (relative to the area's top-left), `frame` the window manager's frame around the client area.
// Returns the client area's geometry on the screen.
QRect FitWindow(QSize design, QPoint designFrameTopLeft, const QRect& available,
                const QMargins& frame, QSize minimum = QSize(0, 0));

}  // namespace quenlix
