#include "platform/qt/ButtonKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace quenlix {

ButtonKeys* ButtonKeys::install(QCoreApplication* application) {
    auto* keys = new ButtonKeys(application);
    application->installEventFilter(keys);
    return keys;
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->hasFocus() || !button->isEnabled()) return false;
    if (qobject_cast<QPushButton*>(button) == nullptr &&
        qobject_cast<QToolButton*>(button) == nullptr)
        return false;
    // Held down, the key presses once.
    if (key->isAutoRepeat()) return true;
    auto* tool = qobject_cast<QToolButton*>(button);
    if (tool != nullptr && tool->menu() != nullptr &&
        tool->popupMode() != QToolButton::DelayedPopup) {
        // After this key event is done: the menu runs a loop of its own.
        QMetaObject::invokeMethod(tool, &QToolButton::showMenu, Qt::QueuedConnection);
        return true;
    }
    button->click();
    return true;
}

}  // namespace quenlix
