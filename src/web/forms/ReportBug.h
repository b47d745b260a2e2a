#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTextEdit;

namespace quenlix {

// "Report a bug": the user's name and e-mail (both optional) and a description, sent by opening
// the browser on the maker's feedback page with the three fields in its query.
class TfrmReportBug : public QDialog {
    Q_OBJECT

public:
    explicit TfrmReportBug(QWidget* parent = nullptr);

public Q_SLOTS:
    // Checks the description and sends the report; the form closes once the browser has the
    // address, and stays open with everything typed when the check or the browser fails.
    void Button1Click();

private:
    QLineEdit* txbName = nullptr;
    QLineEdit* txbEmail = nullptr;
    QTextEdit* txbBugDescription = nullptr;
    QPushButton* Button1 = nullptr;
};

}  // namespace quenlix
