#pragma once

// Helpers for tests that drive forms through their named controls (header only; the test links
// Qt Widgets).

#include <QStringList>
#include <QWidget>

namespace quenlix::test {

// The named controls in the order Tab visits them, starting from `first`. Children of a control
// (the edit part of a combo box, the viewport of a text box) count as the control.
inline QStringList TabOrder(QWidget* form, const QStringList& names) {
    QStringList order;
    QWidget* first = form->findChild<QWidget*>(names.value(0));
    if (first == nullptr) return order;
    QWidget* widget = first;
    do {
        if (widget->focusPolicy() & Qt::TabFocus) {
            for (QWidget* w = widget; w != nullptr && w != form; w = w->parentWidget()) {
                if (names.contains(w->objectName())) {
                    if (order.isEmpty() || order.last() != w->objectName())
                        order.append(w->objectName());
                    break;
                }
            }
        }
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != first);
    return order;
}

}  // namespace quenlix::test
