#include "web/forms/ReportBug.h"

#include "platform/Dialogs.h"
#include "platform/qt/FormFont.h"
#include "platform/qt/FormStyle.h"
#include "web/RequestAddress.h"
#include "web/forms/BrowserOpen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace quenlix {

namespace {

QLineEdit* placeEdit(QWidget* parent, const QString& name, int x, int y, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, width, 21);
    PaintRequestField(edit);
    return edit;
}

}  // namespace

TfrmReportBug::TfrmReportBug(QWidget* parent) : QDialog(parent, DialogFrameFlags()) {
    setObjectName(QStringLiteral("frmReportBug"));
    setWindowTitle(QStringLiteral("Report a bug"));
    setFont(FormFont());
    setFixedSize(370, 329);

    // Labels right-aligned against the edits, "(Optional)" after them.
    constexpr int editX = 86;
    constexpr int labelRight = editX - 6;
    QLabel* name = PlaceLabel(this, QStringLiteral("lblName"), QStringLiteral("Your Name:"), 8, 12,
                              labelRight - 8, 21, Qt::AlignRight | Qt::AlignVCenter);
    txbName = placeEdit(this, QStringLiteral("txbName"), editX, 12, 219);
    LinkLabel(name, txbName);
    PlaceLabel(this, QStringLiteral("lblNameOptional"), QStringLiteral("(Optional)"),
               editX + 219 + 6, 12, 370 - (editX + 219 + 6), 21);

    QLabel* email = PlaceLabel(this, QStringLiteral("lblEmail"), QStringLiteral("Your Email:"), 8,
                               40, labelRight - 8, 21, Qt::AlignRight | Qt::AlignVCenter);
    txbEmail = placeEdit(this, QStringLiteral("txbEmail"), editX, 40, 219);
    LinkLabel(email, txbEmail);
    PlaceLabel(this, QStringLiteral("lblEmailOptional"), QStringLiteral("(Optional)"),
               editX + 219 + 6, 40, 370 - (editX + 219 + 6), 21);

    QLabel* description = PlaceLabel(this, QStringLiteral("lblBugDescription"),
                                     QStringLiteral("Bug Description:"), 17, 70, 200, 16);
    txbBugDescription = new QTextEdit(this);
    LinkLabel(description, txbBugDescription);
    txbBugDescription->setObjectName(QStringLiteral("txbBugDescription"));
    txbBugDescription->setAcceptRichText(false);
    txbBugDescription->setGeometry(17, 88, 335, 182);
    PaintRequestField(txbBugDescription);

    Button1 = new QPushButton(QStringLiteral("Send"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(277, 288, 75, 25);
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TfrmReportBug::Button1Click);

    setTabOrder(txbName, txbEmail);
    setTabOrder(txbEmail, txbBugDescription);
    setTabOrder(txbBugDescription, Button1);
    // Tab leaves the description for the button instead of typing a tab into the text.
    txbBugDescription->setTabChangesFocus(true);
    txbName->setFocus();

    CentreOnScreen(this);
}

void TfrmReportBug::Button1Click() {
    if (txbBugDescription->toPlainText().isEmpty()) {
        Dialogs::instance().messageBox(this, BugDescriptionMissingMessage(),
                                       QStringLiteral("Warning"), Dialogs::Icon::Warning,
                                       Dialogs::Ok);
        return;
    }
    const TBugReportFields fields{txbName->text(), txbEmail->text(),
                                  txbBugDescription->toPlainText()};
    // A report the browser never received is not sent: the form stays open with the text.
    if (!OpenInBrowserOrWarn(this, BugReportAddress(WebSiteBase(), fields))) return;
    accept();
}

}  // namespace quenlix
