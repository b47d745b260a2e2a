#include "uninstall/RequestForm.h"

#include "platform/Dialogs.h"
#include "platform/qt/FormFont.h"
#include "platform/qt/FormStyle.h"
#include "web/BrowserOpen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace quenlix {

// Swallows the user's input to every window of the program while it is installed; painting,
// timers and everything else go on.
class TForm2::InputBlocker : public QObject {
public:
    explicit InputBlocker(QObject* parent) : QObject(parent) {
        QApplication::instance()->installEventFilter(this);
    }
    ~InputBlocker() override { QApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::InputMethod:
            case QEvent::Close:
                event->ignore();
                return true;
            default:
                return false;
        }
    }
};

namespace {

constexpr int fieldX = 120;
constexpr int fieldHeight = 21;

QLineEdit* placeEdit(QWidget* parent, const QString& name, int y, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(fieldX, y, width, fieldHeight);
    PaintRequestField(edit);
    return edit;
}

// The caption beside a field, right-aligned to x 106.
void placeCaption(QWidget* parent, const QString& name, const QString& text, int y) {
    PlaceLabel(parent, name, text, 4, y, 106 - 4, fieldHeight, Qt::AlignRight | Qt::AlignVCenter);
}

void placeOptional(QWidget* parent, const QString& name, int y) {
    PlaceLabel(parent, name, QStringLiteral("(Optional)"), fieldX + 253 + 6, y, 70, fieldHeight);
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent, DialogFrameFlags()) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("FREE Device Request"));
    setFont(FormFont());
    setFixedSize(453, 330);

    placeCaption(this, QStringLiteral("lblFullName"), QStringLiteral("Full Name:"), 17);
    txbFullName = placeEdit(this, QStringLiteral("txbFullName"), 17, 253);

    placeCaption(this, QStringLiteral("lblEmail"), QStringLiteral("Email:"), 44);
    txbEmail = placeEdit(this, QStringLiteral("txbEmail"), 44, 253);

    placeCaption(this, QStringLiteral("lblDeviceType"), QStringLiteral("Device Type:"), 74);
    lstDeviceTypes = new QComboBox(this);
    lstDeviceTypes->setObjectName(QStringLiteral("lstDeviceTypes"));
    lstDeviceTypes->setEditable(true);
    lstDeviceTypes->setInsertPolicy(QComboBox::NoInsert);
    lstDeviceTypes->addItems(DeviceRequestTypes());
    lstDeviceTypes->setCurrentIndex(-1);
    lstDeviceTypes->setEditText(QString());
    lstDeviceTypes->setGeometry(fieldX, 74, 145, fieldHeight);
    PaintRequestField(lstDeviceTypes);

    placeCaption(this, QStringLiteral("lblManufacturer"), QStringLiteral("Manufacturer:"), 101);
    txbManufacturer = placeEdit(this, QStringLiteral("txbManufacturer"), 101, 145);

    placeCaption(this, QStringLiteral("lblModel"), QStringLiteral("Model:"), 128);
    txbModel = placeEdit(this, QStringLiteral("txbModel"), 128, 145);

    placeCaption(this, QStringLiteral("lblSpecificationURL"), QStringLiteral("Specification URL:"),
                 157);
    txbSpecificationURL = placeEdit(this, QStringLiteral("txbSpecificationURL"), 157, 253);
    placeOptional(this, QStringLiteral("lblSpecificationURLOptional"), 157);

    placeCaption(this, QStringLiteral("lblComments"), QStringLiteral("Your Comments:"), 184);
    txbComments = new QTextEdit(this);
    txbComments->setObjectName(QStringLiteral("txbComments"));
    txbComments->setAcceptRichText(false);
    txbComments->setTabChangesFocus(true);
    txbComments->setGeometry(fieldX, 184, 253, 60);
    PaintRequestField(txbComments);
    placeOptional(this, QStringLiteral("lblCommentsOptional"), 184);

    PlaceLabel(this, QStringLiteral("Label1"),
               QStringLiteral("We will contact you as soon as we add new device. Usually it takes "
                              "about 1-3 days."),
               27, 264, 453 - 27 - 4, 16);

    sBitBtn1 = new QPushButton(QStringLiteral("Send"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setAutoDefault(false);
    sBitBtn1->setGeometry(196, 289, 75, 25);
    connect(sBitBtn1, &QPushButton::clicked, this, &TForm2::sBitBtn1Click);

    // "Send" comes right after the e-mail.
    setTabOrder(txbFullName, txbEmail);
    setTabOrder(txbEmail, sBitBtn1);
    setTabOrder(sBitBtn1, lstDeviceTypes);
    setTabOrder(lstDeviceTypes, txbManufacturer);
    setTabOrder(txbManufacturer, txbModel);
    setTabOrder(txbModel, txbSpecificationURL);
    setTabOrder(txbSpecificationURL, txbComments);
    txbFullName->setFocus();

    pauseStarter_ = [this](int milliseconds, std::function<void()> then) {
        QTimer::singleShot(milliseconds, this, std::move(then));
    };

    CentreOnScreen(this);
}

TForm2::~TForm2() {
    if (inputBlocker_ != nullptr) {
        QApplication::restoreOverrideCursor();
        delete inputBlocker_;
    }
}

void TForm2::setPauseStarter(PauseStarter starter) {
    pauseStarter_ = std::move(starter);
}

TDeviceRequestFields TForm2::Fields() const {
    return {txbFullName->text(),       txbEmail->text(), lstDeviceTypes->currentText(),
            txbManufacturer->text(),   txbModel->text(), txbSpecificationURL->text(),
            txbComments->toPlainText()};
}

void TForm2::sBitBtn1Click() {
    SendDeviceRequest();
}

void TForm2::SendDeviceRequest() {
    if (ending_) return;
    if (!CheckForm()) return;
    // A request the browser never received is not sent: the form stays open with the fields and
    // the program goes on.
    if (!OpenInBrowserOrWarn(this, DeviceRequestAddress(WebSiteBase(), Fields()))) return;
    endAfterPause();
}

bool TForm2::CheckForm() {
    const std::optional<TMissingField> missing = FirstMissingField(Fields());
    if (!missing) return true;
    Dialogs::instance().messageBox(this, missing->message, QStringLiteral("Warning"),
                                   Dialogs::Icon::Question, Dialogs::Ok);
    return false;
}

// The windows keep painting through the pause; the user's input is swallowed so nothing more is
// typed, sent or closed before the program ends.
void TForm2::endAfterPause() {
    ending_ = true;
    inputBlocker_ = new InputBlocker(nullptr);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<TForm2> self(this);
    pauseStarter_(endPause, [self] {
        if (self == nullptr) return;
        QApplication::restoreOverrideCursor();
        delete self->inputBlocker_;
        self->inputBlocker_ = nullptr;
        Q_EMIT self->terminateRequested();
    });
}

void TForm2::closeEvent(QCloseEvent* event) {
    if (ending_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm2::reject() {
    // Escape or the close box during the pause would return to the feedback form.
    if (ending_) return;
    QDialog::reject();
}

}  // namespace quenlix
