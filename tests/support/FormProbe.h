#pragma once

// Helpers for tests that drive forms through their named controls (header only; the test links
// Qt Widgets).

#include <QAccessible>
#include <QComboBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

namespace quenlix::test {

// The control named `name` among the children of `form`, at any depth. A control that is not
// there ends the test at once with its name, instead of a crash on a null pointer later.
template <typename T = QWidget>
T* NamedControl(const QObject* form, const QString& name) {
    T* control = form->findChild<T*>(name);
    if (control == nullptr)
        qFatal("no control named %s of the wanted type in %s", qPrintable(name),
               qPrintable(form->objectName()));
    return control;
}

template <typename T = QWidget>
T* NamedControl(const QObject* form, const char* name) {
    return NamedControl<T>(form, QString::fromLatin1(name));
}

// Picks the item `text` in the combo box named `name` as a user does (the index set, then
// activated, which is what the forms listen to). An item that is not there ends the test at
// once with its text.
inline void ChooseInCombo(const QObject& form, const char* name, const QString& text) {
    auto* combo = NamedControl<QComboBox>(&form, name);
    const int index = combo->findText(text);
    if (index < 0) qFatal("no item %s in %s", qPrintable(text), name);
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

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

// The controls of `form` the keyboard can reach (shown, enabled or not, taking the focus) whose
// accessible name, as a screen reader gets it, is empty or has blanks around it, each as
// "objectName \"name\"". The inner parts of a control (a combo box's edit, a view's viewport)
// count as the control.
inline QStringList UnnamedControls(QWidget* form) {
    QStringList unnamed;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(form)) continue;
        if (qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        if (name.isEmpty() || name != name.trimmed())
            unnamed.append(QStringLiteral("%1 \"%2\"").arg(widget->objectName(), name));
    }
    return unnamed;
}

}  // namespace quenlix::test
