#pragma once

#include "platform/qt/SkinColours.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace quenlix {

// Helpers for the forms laid out at fixed positions, as both programs' small forms are.

// The background colour of the input fields of the bug report and device request forms.
inline QColor RequestFieldColor() {
    return skin::InputFieldColour();
}

// Gives an input field (an edit, an editable combo box, a text box) that background colour.
void PaintRequestField(QWidget* field);

// A plain-text label at a fixed place on `parent`.
QLabel* PlaceLabel(QWidget* parent, const QString& objectName, const QString& text, int x, int y,
                   int width, int height,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// Links `label` to the field it names: the label's mnemonic moves the focus there, and the
// field's accessible name becomes `name`, or the label's text without its "&" and its closing
// ":" when `name` is empty ("Your Name:" gives "Your Name").
void LinkLabel(QLabel* label, QWidget* field, const QString& name = {});

// Window flags of a fixed dialog frame with the close box only.
Qt::WindowFlags DialogFrameFlags();

// Moves `window` to the middle of the screen it is on.
void CentreOnScreen(QWidget* window);

}  // namespace quenlix
