/*
 * Shrinks a window's design size to the room left inside its frame, shifts the framed window into
 * the available area, and returns the rectangle without the frame.
 */
#include "platform/WindowFit.h"

#include <algorithm>

namespace quenlix {

QRect FitWindow(QSize design, QPoint designFrameTopLeft, const QRect& available,
                const QMargins& frame, QSize minimum) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize room(available.width() - frameWidth, available.height() - frameHeight);
    // The minimum is applied last and wins: design 800, room 600, minimum 640 give 640, which
    // overflows.
    const QSize size(std::max(std::min(design.width(), room.width()), minimum.width()),
                     std::max(std::min(design.height(), room.height()), minimum.height()));

    QRect outer(available.topLeft() + designFrameTopLeft,
                QSize(size.width() + frameWidth, size.height() + frameHeight));
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    // Left and top are corrected last, so an oversized window keeps its top left corner in view
    // and overflows right and below.
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}

}  // namespace quenlix
