#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace quenlix {

// Places `window` on its screen when it is first shown (FitWindow): at `design` (its client
// area's size) with its frame at `designFrameTopLeft` where the screen's available area holds
// them, otherwise as large as the area holds, not below the window's minimum size. The window
// manager's frame is known only once the window is on the screen: until then a frame of common
// size is assumed, and the window is placed again when the real frame does not fit.
void FitToScreenWhenShown(QWidget* window, QSize design, QPoint designFrameTopLeft);

// Shrinks `window` (a dialog about to open) to its screen's available area where it is larger,
// with room for a frame of common size.
void BoundToScreen(QWidget* window);

}  // namespace quenlix
