#pragma once

// The skin's colours and fonts in one place: the forms that paint their own palette, and the
// internal style sheet (its @Name@ placeholders are filled from here), take them from this file.

#include "platform/qt/FormFont.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace quenlix::skin {

// The light blue-grey of labels and headings.
inline QColor TextColour() {
    return QColor(206, 214, 235);
}

// The light blue-grey of input fields.
inline QColor InputFieldColour() {
    return QColor(197, 207, 235);
}

// The deep blue-black behind every window.
inline QColor WindowBackground() {
    return QColor(20, 26, 39);
}

// The outline drawn around the control that has the keyboard focus: bright against both the dark
// panels and the light input fields.
inline QColor FocusColour() {
    return QColor(255, 196, 90);
}

// The forms' font: Tahoma 8 point where it is installed (see FormFont).
inline QFont Font() {
    return FormFont();
}

// The placeholders of the style sheet and their values, as CSS colours.
inline QList<QPair<QString, QColor>> StyleSheetColours() {
    return {{QStringLiteral("@TextColour@"), TextColour()},
            {QStringLiteral("@InputFieldColour@"), InputFieldColour()},
            {QStringLiteral("@WindowBackground@"), WindowBackground()},
            {QStringLiteral("@FocusColour@"), FocusColour()}};
}

// Gives `window` the skin's dark background of its own, so that its light labels stay readable
// even where the style sheet is not applied.
inline void PaintDarkWindow(QWidget* window) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, WindowBackground());
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

// Gives a label the skin's text colour.
inline void PaintSkinText(QWidget* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TextColour());
    label->setPalette(palette);
}

}  // namespace quenlix::skin
