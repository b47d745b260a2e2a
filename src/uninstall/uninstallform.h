#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;

namespace quenlix {

class TForm2;

// "Uninstall Feedback": asks why the converter is being removed and offers the device request.
// The program's main form: when it closes, the program ends.
class TForm1 : public QDialog {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // Called with each new device request form, ready to be shown; tests use it to drive the
    // modal form.
    void setRequestFormHook(std::function<void(TForm2*)> hook);

public Q_SLOTS:
    // Checks the comment and sends the feedback; the form closes (and the program ends) once the
    // browser has the address, and stays open with the comment when the check or the browser
    // fails.
    void Button1Click();
    // Shows a new, empty device request form, modal over this one.
    void Button2Click();

Q_SIGNALS:
    // A device request was sent: the whole program is to end.
    void terminateRequested();

private:
    QLabel* sLabel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTextEdit* txbComment = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    std::function<void(TForm2*)> requestFormHook_;
};

// Ends the program (every event loop, the modal device request form's too) when `form` asks for
// it. The windows are not closed first: a window that refuses to close cannot hold the end up.
void EndProgramOnRequest(TForm1& form);

}  // namespace quenlix
