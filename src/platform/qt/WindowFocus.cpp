#include "platform/qt/WindowFocus.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace quenlix {

namespace {

// Long enough for the window manager's focus change after a window closed to have reached the
// program; short enough that a key typed right after is not lost.
constexpr int kSettleMs = 100;
// When an opened question checks that it has the keyboard, after its first request.
constexpr int kOpenedChecksMs[] = {150, 400, 1000};

bool isInside(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (w == window) return true;
    return false;
}

// True when the window that has the keyboard is one that a modal window blocks.
bool keyboardOnBlockedWindow() {
    QWidget* active = QApplication::activeWindow();
    QWidget* modal = QApplication::activeModalWidget();
    return active != nullptr && modal != nullptr && !isInside(active, modal);
}

void activate(QWidget* window) {
    window->raise();
    window->activateWindow();
}

class KeyboardKeeper : public QObject {
public:
    explicit KeyboardKeeper(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_) {
            if (event->type() == QEvent::Show) opened();
            if (event->type() == QEvent::Hide) qApp->removeEventFilter(this);
        } else if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            // A window the question blocks took the keyboard: the question asks for it back,
            // after this activation is done.
            if (window->isWindow() && !isInside(window, dialog_) && blocking())
                QTimer::singleShot(0, this, [this] {
                    if (blocking() && QApplication::activeWindow() != dialog_) activate(dialog_);
                });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool blocking() const {
        return dialog_->isVisible() && QApplication::activeModalWidget() == dialog_;
    }

    void opened() {
        qApp->installEventFilter(this);
        // Asked at once, the request reaches the window manager as soon as the window is on the
        // screen (the window manager's own rules decide, as for any request). The checks after
        // it ask again while the keyboard is still on another window of the program; while
        // another program has it, the question waits for the user.
        activate(dialog_);
        for (int ms : kOpenedChecksMs)
            QTimer::singleShot(ms, this, [this] {
                if (blocking() && QApplication::activeWindow() != nullptr &&
                    QApplication::activeWindow() != dialog_)
                    activate(dialog_);
            });
    }

    QDialog* dialog_;
};

}  // namespace

QWidget* KeyboardWindowFor(QWidget* window) {
    QWidget* own = window != nullptr ? window->window() : nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && (own == nullptr || !isInside(own, modal))) return modal;
    return own;
}

void ReturnKeyboardLater(QWidget* owner) {
    if (owner == nullptr) return;
    QPointer<QWidget> window = owner->window();
    QTimer::singleShot(kSettleMs, window, [window] {
        if (!window || !window->isVisible()) return;
        if (QGuiApplication::focusWindow() != nullptr && !keyboardOnBlockedWindow()) return;
        if (QWidget* target = KeyboardWindowFor(window); target && target->isVisible())
            activate(target);
    });
}

void KeepKeyboard(QDialog* dialog) {
    new KeyboardKeeper(dialog);
}

}  // namespace quenlix
