#pragma once

#include "web/RequestAddress.h"

class QComboBox;
class QLineEdit;
class QObject;
class QPushButton;
class QTextEdit;
class QWidget;

namespace quenlix {

// The device request's fields, their captions and the "Send" button, placed on a form at fixed
// positions. The converter's device request form and the uninstall program's one are the same
// request in two frames; only where the fields sit and where "Send" comes in the tab order differ.
class DeviceRequestPanel {
public:
    struct Placement {
        int fieldX = 0;         // left edge of every field
        int top = 0;            // added to every field's line
        int captionRight = 0;   // the captions end here, right-aligned
        int optionalWidth = 0;  // width of the "(Optional)" notes right of the fields
        int sendX = 0;          // top left corner of "Send"
        int sendY = 0;
    };

    // Creates the controls as children of `form` (so they are found by name on the form) in the
    // tab order full name, e-mail, device type, manufacturer, model, the device's data sheet
    // address, comments, "Send".
    DeviceRequestPanel(QWidget* form, const Placement& placement);

    // The fields as typed.
    TDeviceRequestFields Fields() const;

    // True when every required field is filled; otherwise shows the first empty field's message,
    // owned by `owner`.
    bool CheckForm(QObject* owner) const;

    // Checks the form and opens the request's address in the browser. False when the check or the
    // browser failed (the user has been told); the fields stay as typed.
    bool Send(QObject* owner) const;

    QLineEdit* fullName() const { return txbFullName; }
    QLineEdit* email() const { return txbEmail; }
    QComboBox* deviceTypes() const { return lstDeviceTypes; }
    QTextEdit* comments() const { return txbComments; }
    QPushButton* sendButton() const { return sBitBtn1; }

private:
    QLineEdit* txbFullName = nullptr;
    QLineEdit* txbEmail = nullptr;
    QComboBox* lstDeviceTypes = nullptr;
    QLineEdit* txbManufacturer = nullptr;
    QLineEdit* txbModel = nullptr;
    QLineEdit* txbSpecificationURL = nullptr;
    QTextEdit* txbComments = nullptr;
    QPushButton* sBitBtn1 = nullptr;
};

}  // namespace quenlix
