#include "conversion/forms/OverwriteFilePromtForm.h"

#include "platform/qt/SkinColours.h"
#include "platform/qt/WindowFocus.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>

namespace quenlix {

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, 75, 21);
    // Return presses the focused answer.
    button->setAutoDefault(true);
    return button;
}

}  // namespace

TOverwriteFilePromt::TOverwriteFilePromt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("OverwriteFilePromt"));
    setWindowTitle(QStringLiteral("Overwrite File Promt"));
    setFont(skin::Font());
    setFixedSize(285, 177);
    setModal(true);
    // The run waits for the answer: the question takes the keyboard when it opens, even where
    // the window manager gives it to another window of the program.
    KeepKeyboard(this);

    Label1 = makeLabel(this, "Label1", QStringLiteral("File:"), 24, 16);
    FileNameLbl = makeLabel(this, "FileNameLbl", QString(), 50, 16);
    FileNameLbl->resize(285 - 50 - 8, 13);
    Label3 = makeLabel(this, "Label3", QStringLiteral("Aready exists in:"), 24, 35);
    FilePathLbl = makeLabel(this, "FilePathLbl", QString(), 27, 54);
    FilePathLbl->resize(232, 13);
    Label4 = makeLabel(this, "Label4", QStringLiteral("Overwrite existing file?"), 80, 80);

    // Created in tab order: Yes, Yes All, No, No All.
    YesAnswearBtn = makeButton(this, "YesAnswearBtn", QStringLiteral("Yes"), 24, 112);
    YesAllAnswearBtn = makeButton(this, "YesAllAnswearBtn", QStringLiteral("Yes, All"), 24, 139);
    NoAnswearBtn = makeButton(this, "NoAnswearBtn", QStringLiteral("No"), 184, 112);
    NoAllAnswearBtn = makeButton(this, "NoAllAnswearBtn", QStringLiteral("No, All"), 184, 139);
    setTabOrder(YesAnswearBtn, YesAllAnswearBtn);
    setTabOrder(YesAllAnswearBtn, NoAnswearBtn);
    setTabOrder(NoAnswearBtn, NoAllAnswearBtn);
    // Return answers Yes unless another answer has the focus; Escape answers No.
    YesAnswearBtn->setDefault(true);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, NoAnswearBtn,
            &QPushButton::click);

    connect(YesAnswearBtn, &QPushButton::clicked, this, &TOverwriteFilePromt::YesAnswearBtnClick);
    connect(YesAllAnswearBtn, &QPushButton::clicked, this,
            &TOverwriteFilePromt::YesAllAnswearBtnClick);
    connect(NoAnswearBtn, &QPushButton::clicked, this, &TOverwriteFilePromt::NoAnswearBtnClick);
    connect(NoAllAnswearBtn, &QPushButton::clicked, this,
            &TOverwriteFilePromt::NoAllAnswearBtnClick);
}

void TOverwriteFilePromt::FormShow() {
    // The name is what follows the last separator; the folder keeps its trailing separator.
    // Either is shortened in the middle to fit its label, where both ends tell most; the whole
    // path is the labels' tool tip.
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    const auto show = [this](QLabel* label, const QString& text) {
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
        label->setToolTip(FileName);
    };
    show(FileNameLbl, FileName.mid(slash + 1));
    show(FilePathLbl, FileName.left(slash + 1));
}

void TOverwriteFilePromt::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TOverwriteFilePromt::YesAnswearBtnClick() {
    answerAndClose(AnswerYes);
}
void TOverwriteFilePromt::YesAllAnswearBtnClick() {
    answerAndClose(AnswerYesAll);
}
void TOverwriteFilePromt::NoAnswearBtnClick() {
    answerAndClose(AnswerNo);
}
void TOverwriteFilePromt::NoAllAnswearBtnClick() {
    answerAndClose(AnswerNoAll);
}

void TOverwriteFilePromt::answerAndClose(std::uint8_t answer) {
    Answer = answer;
    accept();
}

}  // namespace quenlix
