#pragma once

#include "platform/Dialogs.h"

#include <QDialog>

namespace quenlix {

// A message box with a text to copy (an address, a path) in a read-only box under the message:
// long addresses wrap anywhere instead of widening the box past the screen, and the text arrives
// selected, so Ctrl+C copies it at once. The message is the label "message", the text box
// "copyable". Like a QMessageBox, it is an alert to assistive technology.
class CopyableMessageBox : public QDialog {
    Q_OBJECT

public:
    CopyableMessageBox(QWidget* owner, const QString& text, const QString& copyable,
                       const QString& caption, Dialogs::Icon icon, int buttons);

    // The Dialogs button pressed; a box closed another way answers with its most cautious
    // button (Cancel, else No, else Ok).
    int answer() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int offered_ = 0;
    int pressed_ = 0;
};

}  // namespace quenlix
