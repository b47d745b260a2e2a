#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QPushButton;
class QShowEvent;

namespace quenlix {

// Asks, for one existing destination file, whether to overwrite it. The run creates one prompt
// per question, sets FileName, shows it modally and reads Answer afterwards; a prompt closed by
// its close box (or Escape) leaves Answer at 0.
class TOverwriteFilePromt : public QDialog {
    Q_OBJECT

public:
    enum : std::uint8_t {
        AnswerNone = 0,
        AnswerYes = 1,
        AnswerNo = 2,
        AnswerYesAll = 3,
        AnswerNoAll = 4
    };

    explicit TOverwriteFilePromt(QWidget* parent = nullptr);

    QString FileName;  // full path of the existing destination file
    std::uint8_t Answer = AnswerNone;

    // Shows the name part and the folder part of FileName, each shortened in the middle to fit
    // its label, with the whole path as their tool tip.
    void FormShow();

public Q_SLOTS:
    void YesAnswearBtnClick();
    void YesAllAnswearBtnClick();
    void NoAnswearBtnClick();
    void NoAllAnswearBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void answerAndClose(std::uint8_t answer);

    QLabel* Label1;
    QLabel* FileNameLbl;
    QLabel* Label3;
    QLabel* FilePathLbl;
    QLabel* Label4;
    QPushButton* YesAnswearBtn;
    QPushButton* YesAllAnswearBtn;
    QPushButton* NoAnswearBtn;
    QPushButton* NoAllAnswearBtn;
};

}  // namespace quenlix
