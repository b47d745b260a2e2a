#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTextEdit>
#include <QWidget>

namespace quenlix::screenshots {

// Sample content typed into a window's named controls.
inline void type(QWidget* window, const char* name, const QString& text) {
    const QString objectName = QString::fromLatin1(name);
    if (auto* edit = window->findChild<QLineEdit*>(objectName)) {
        edit->setText(text);
    } else if (auto* box = window->findChild<QTextEdit*>(objectName)) {
        box->setPlainText(text);
    } else if (auto* combo = window->findChild<QComboBox*>(objectName)) {
        const int index = combo->findText(text);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else
            combo->setEditText(text);
    }
}

}  // namespace quenlix::screenshots
