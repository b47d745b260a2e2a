#pragma once

#include <QObject>

class QCoreApplication;

namespace quenlix {

// Return and keypad Enter press the focused button in every window of the program, as Space
// does: a push button clicks, a tool button clicks or opens its menu. Qt's own dialogs do this only
// for their push buttons and only inside a dialog; the main window is no dialog and its buttons
// are tool buttons too. Ctrl+Return and other chords are left to the shortcuts.
class ButtonKeys : public QObject {
    Q_OBJECT

public:
    // Installs the keys on `application` for the lifetime of the returned object (its child).
    static ButtonKeys* install(QCoreApplication* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace quenlix
