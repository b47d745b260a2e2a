#include "platform/qt/ScreenFit.h"

#include "platform/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quenlix {

namespace {

// A window manager's frame as most draw it, in the screen's own pixels: a title bar and thin
// borders. The frame does not grow with the program's scale factor.
QMargins commonFrame(const QWidget* window) {
    const qreal ratio = window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1.0;
    const auto logical = [ratio](int pixels) { return int(std::ceil(pixels / ratio)); };
    return QMargins(logical(4), logical(30), logical(4), logical(4));
}

QMargins knownFrame(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

QRect availableArea(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// When the frame it was placed with was wrong, places the window again where its frame does
// not fit the area: a few times while the window manager settles after the first showing.
class ScreenFitter : public QObject {
public:
    ScreenFitter(QWidget* window, QSize design, QPoint designFrameTopLeft)
        : QObject(window), window_(window), design_(design), topLeft_(designFrameTopLeft) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show && !shown_) {
            shown_ = true;
            const QMargins frame = knownFrame(window_);
            place(frame.isNull() ? commonFrame(window_) : frame);
            for (int ms : {100, 400, 1200})
                QTimer::singleShot(ms, this, [this] { placeAgainIfOutside(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void place(const QMargins& frame) {
        const QRect area = availableArea(window_);
        if (!area.isValid()) return;
        // The designed place is on the screen the window shows on.
        const QPoint screenCorner =
            window_->screen() != nullptr ? window_->screen()->geometry().topLeft() : QPoint();
        const QPoint designed = topLeft_ + screenCorner;
        const QRect fitted =
            FitWindow(design_, designed - area.topLeft(), area, frame, window_->minimumSize());
        // Where the design fits as it is, the window keeps its designed size and place, set by
        // its frame's corner as designed.
        if (fitted.size() == design_ && fitted.marginsAdded(frame).topLeft() == designed) {
            window_->resize(design_);
            window_->move(designed);
            return;
        }
        window_->setGeometry(fitted);
    }

    void placeAgainIfOutside() {
        if (!window_->isVisible() || window_->isMaximized() || window_->isFullScreen()) return;
        const QMargins frame = knownFrame(window_);
        const QRect area = availableArea(window_);
        if (frame.isNull() || !area.isValid()) return;
        const QRect outer = window_->geometry().marginsAdded(frame);
        if (area.contains(outer)) return;
        place(frame);
    }

    QWidget* window_;
    QSize design_;
    QPoint topLeft_;
    bool shown_ = false;
};

}  // namespace

void FitToScreenWhenShown(QWidget* window, QSize design, QPoint designFrameTopLeft) {
    new ScreenFitter(window, design, designFrameTopLeft);
}

void BoundToScreen(QWidget* window) {
    const QRect area = availableArea(window);
    if (!area.isValid()) return;
    const QMargins frame = commonFrame(window);
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    const QSize size = window->size();
    if (size.width() <= room.width() && size.height() <= room.height()) return;
    window->resize(std::max(std::min(size.width(), room.width()), window->minimumWidth()),
                   std::max(std::min(size.height(), room.height()), window->minimumHeight()));
}

}  // namespace quenlix
