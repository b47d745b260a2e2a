#include "web/forms/RequestDevice.h"

#include "platform/Dialogs.h"
#include "platform/qt/FormFont.h"
#include "platform/qt/FormStyle.h"
#include "web/BrowserOpen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace quenlix {

namespace {

constexpr int formWidth = 431;
constexpr int fieldX = 112;
constexpr int fieldHeight = 21;
// The fields start below the introduction.
constexpr int top = 50;

QLineEdit* placeEdit(QWidget* parent, const QString& name, int y, int width) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(fieldX, y, width, fieldHeight);
    PaintRequestField(edit);
    return edit;
}

// The caption beside a field, right-aligned against it.
void placeCaption(QWidget* parent, const QString& name, const QString& text, int y) {
    PlaceLabel(parent, name, text, 4, y, fieldX - 8 - 4, fieldHeight,
               Qt::AlignRight | Qt::AlignVCenter);
}

void placeOptional(QWidget* parent, const QString& name, int y) {
    const int x = fieldX + 253 + 6;
    PlaceLabel(parent, name, QStringLiteral("(Optional)"), x, y, formWidth - x, fieldHeight);
}

}  // namespace

TformRequestDevice::TformRequestDevice(QWidget* parent) : QDialog(parent, DialogFrameFlags()) {
    setObjectName(QStringLiteral("formRequestDevice"));
    setWindowTitle(QStringLiteral("FREE Device Request"));
    setFont(FormFont());
    setFixedSize(formWidth, 351);

    PlaceLabel(this, QStringLiteral("lblIntroduction"),
               QStringLiteral("Did not find your device? Submitting this form you can request us "
                              "to add device not \n"
                              "listed in the current version of converter absolutely for FREE. "
                              "We add devices and \n"
                              "publish the new version nearly every day. Thus, you can be sure "
                              "you will not wait \n"
                              "too long for response."),
               5, 6, formWidth - 10, 56, Qt::AlignLeft | Qt::AlignTop);

    placeCaption(this, QStringLiteral("lblFullName"), QStringLiteral("Full Name:"), top + 17);
    txbFullName = placeEdit(this, QStringLiteral("txbFullName"), top + 17, 253);

    placeCaption(this, QStringLiteral("lblEmail"), QStringLiteral("Email:"), top + 44);
    txbEmail = placeEdit(this, QStringLiteral("txbEmail"), top + 44, 253);

    placeCaption(this, QStringLiteral("lblDeviceType"), QStringLiteral("Device Type:"), top + 74);
    lstDeviceTypes = new QComboBox(this);
    lstDeviceTypes->setObjectName(QStringLiteral("lstDeviceTypes"));
    lstDeviceTypes->setEditable(true);
    lstDeviceTypes->setInsertPolicy(QComboBox::NoInsert);
    lstDeviceTypes->addItems(DeviceRequestTypes());
    lstDeviceTypes->setCurrentIndex(-1);
    lstDeviceTypes->setEditText(QString());
    lstDeviceTypes->setGeometry(fieldX, top + 74, 145, fieldHeight);
    PaintRequestField(lstDeviceTypes);

    placeCaption(this, QStringLiteral("lblManufacturer"), QStringLiteral("Manufacturer:"),
                 top + 101);
    txbManufacturer = placeEdit(this, QStringLiteral("txbManufacturer"), top + 101, 145);

    placeCaption(this, QStringLiteral("lblModel"), QStringLiteral("Model:"), top + 128);
    txbModel = placeEdit(this, QStringLiteral("txbModel"), top + 128, 145);

    placeCaption(this, QStringLiteral("lblSpecificationURL"), QStringLiteral("Specification URL:"),
                 top + 157);
    txbSpecificationURL = placeEdit(this, QStringLiteral("txbSpecificationURL"), top + 157, 253);
    placeOptional(this, QStringLiteral("lblSpecificationURLOptional"), top + 157);

    placeCaption(this, QStringLiteral("lblComments"), QStringLiteral("Your Comments:"), top + 184);
    txbComments = new QTextEdit(this);
    txbComments->setObjectName(QStringLiteral("txbComments"));
    txbComments->setAcceptRichText(false);
    txbComments->setTabChangesFocus(true);
    txbComments->setGeometry(fieldX, top + 184, 253, 60);
    PaintRequestField(txbComments);
    placeOptional(this, QStringLiteral("lblCommentsOptional"), top + 184);

    sBitBtn1 = new QPushButton(QStringLiteral("Send"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setAutoDefault(false);
    sBitBtn1->setGeometry((formWidth - 75) / 2, top + 258, 75, 25);
    connect(sBitBtn1, &QPushButton::clicked, this, &TformRequestDevice::sBitBtn1Click);

    setTabOrder(txbFullName, txbEmail);
    setTabOrder(txbEmail, lstDeviceTypes);
    setTabOrder(lstDeviceTypes, txbManufacturer);
    setTabOrder(txbManufacturer, txbModel);
    setTabOrder(txbModel, txbSpecificationURL);
    setTabOrder(txbSpecificationURL, txbComments);
    setTabOrder(txbComments, sBitBtn1);
    txbFullName->setFocus();

    CentreOnScreen(this);
}

TDeviceRequestFields TformRequestDevice::Fields() const {
    return {txbFullName->text(),       txbEmail->text(), lstDeviceTypes->currentText(),
            txbManufacturer->text(),   txbModel->text(), txbSpecificationURL->text(),
            txbComments->toPlainText()};
}

void TformRequestDevice::sBitBtn1Click() {
    SendDeviceRequest();
}

void TformRequestDevice::SendDeviceRequest() {
    if (!CheckForm()) return;
    // A request the browser never received is not sent: the form stays open with the fields.
    if (!OpenInBrowserOrWarn(this, DeviceRequestAddress(WebSiteBase(), Fields()))) return;
    accept();
}

bool TformRequestDevice::CheckForm() {
    const std::optional<TMissingField> missing = FirstMissingField(Fields());
    if (!missing) return true;
    Dialogs::instance().messageBox(this, missing->message, QStringLiteral("Warning"),
                                   Dialogs::Icon::Question, Dialogs::Ok);
    return false;
}

}  // namespace quenlix
