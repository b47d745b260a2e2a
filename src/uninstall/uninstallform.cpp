#include "uninstall/uninstallform.h"

#include "platform/Dialogs.h"
#include "platform/qt/FormFont.h"
#include "platform/qt/FormStyle.h"
#include "uninstall/RequestForm.h"
#include "web/RequestAddress.h"
#include "web/forms/BrowserOpen.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

namespace quenlix {

namespace {

QFont boldFont(const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QDialog(parent, DialogFrameFlags()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Uninstall Feedback"));
    setFont(FormFont());
    setFixedSize(428, 347);
    const QFont bold = boldFont(font());
    const int lineHeight = QFontMetrics(font()).lineSpacing();

    sLabel1 = PlaceLabel(this, QStringLiteral("sLabel1"),
                         QStringLiteral("Did not found your device?"), 16, 8, 280, lineHeight);
    sLabel1->setFont(bold);

    const QString firstLine =
        QStringLiteral("Please request us to add it. Click add device button and ");
    const QString secondLine =
        QStringLiteral("fill the form. We will add your device absolutly for");
    Label3 = PlaceLabel(this, QStringLiteral("Label3"), firstLine + QLatin1Char('\n') + secondLine,
                        16, 27, 304 - 16 - 2, 2 * lineHeight, Qt::AlignLeft | Qt::AlignTop);

    // "FREE" completes the second line of the text above, one blank after its last word.
    const int freeX = 16 + QFontMetrics(font()).horizontalAdvance(secondLine + QLatin1Char(' '));
    const QString free = QStringLiteral("FREE");
    Label4 = PlaceLabel(this, QStringLiteral("Label4"), free, freeX, 27 + lineHeight,
                        QFontMetrics(bold).horizontalAdvance(free) + 2, lineHeight,
                        Qt::AlignLeft | Qt::AlignTop);
    Label4->setFont(bold);
    QPalette red = Label4->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label4->setPalette(red);

    Button2 = new QPushButton(QStringLiteral("Request"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    Button2->setGeometry(304, 8, 105, 45);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    Label1 = PlaceLabel(this, QStringLiteral("Label1"),
                        QStringLiteral("Please tell us why do you uninsall the software?"), 14, 70,
                        400, lineHeight);
    Label1->setFont(bold);
    Label2 = PlaceLabel(this, QStringLiteral("Label2"),
                        QStringLiteral("Your response has great value for us."), 14, 89, 400,
                        lineHeight);

    txbComment = new QTextEdit(this);
    txbComment->setObjectName(QStringLiteral("txbComment"));
    LinkLabel(Label1, txbComment);
    txbComment->setAcceptRichText(false);
    txbComment->setTabChangesFocus(true);
    txbComment->setGeometry(14, 108, 393, 187);

    Button1 = new QPushButton(QStringLiteral("Send"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->setGeometry(178, 306, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    setTabOrder(txbComment, Button1);
    setTabOrder(Button1, Button2);
    txbComment->setFocus();

    CentreOnScreen(this);
}

void TForm1::setRequestFormHook(std::function<void(TForm2*)> hook) {
    requestFormHook_ = std::move(hook);
}

void TForm1::Button1Click() {
    if (txbComment->toPlainText().isEmpty()) {
        Dialogs::instance().messageBox(this, CommentMissingMessage(), QStringLiteral("Warning"),
                                       Dialogs::Icon::Warning, Dialogs::Ok);
        return;
    }
    // Feedback the browser never received is not sent: the form stays open with the comment and
    // the program goes on.
    if (!OpenInBrowserOrWarn(this,
                             UninstallFeedbackAddress(WebSiteBase(), txbComment->toPlainText())))
        return;
    accept();
}

void TForm1::Button2Click() {
    TForm2 request(this);
    connect(&request, &TForm2::terminateRequested, this, &TForm1::terminateRequested);
    if (requestFormHook_) requestFormHook_(&request);
    request.exec();
}

void EndProgramOnRequest(TForm1& form) {
    // Queued, so the request form's pause has finished before the loops end.
    QObject::connect(
        &form, &TForm1::terminateRequested, QCoreApplication::instance(),
        [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace quenlix
