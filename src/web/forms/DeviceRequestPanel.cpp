#include "web/forms/DeviceRequestPanel.h"

#include "platform/Dialogs.h"
#include "platform/qt/FormStyle.h"
#include "web/forms/BrowserOpen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace quenlix {

namespace {

constexpr int fieldHeight = 21;
constexpr int wideField = 253;
constexpr int narrowField = 145;

// The lines of the fields, below the placement's top.
constexpr int fullNameY = 17;
constexpr int emailY = 44;
constexpr int deviceTypeY = 74;
constexpr int manufacturerY = 101;
constexpr int modelY = 128;
constexpr int urlFieldY = 157;
constexpr int commentsY = 184;
constexpr int commentsHeight = 60;

QLineEdit* placeEdit(QWidget* form, const DeviceRequestPanel::Placement& at, const QString& name,
                     int y, int width) {
    auto* edit = new QLineEdit(form);
    edit->setObjectName(name);
    edit->setGeometry(at.fieldX, at.top + y, width, fieldHeight);
    PaintRequestField(edit);
    return edit;
}

// The caption beside a field, right-aligned against the placement's caption edge.
QLabel* placeCaption(QWidget* form, const DeviceRequestPanel::Placement& at, const QString& name,
                     const QString& text, int y) {
    constexpr int left = 4;
    return PlaceLabel(form, name, text, left, at.top + y, at.captionRight - left, fieldHeight,
                      Qt::AlignRight | Qt::AlignVCenter);
}

void placeOptional(QWidget* form, const DeviceRequestPanel::Placement& at, const QString& name,
                   int y) {
    PlaceLabel(form, name, QStringLiteral("(Optional)"), at.fieldX + wideField + 6, at.top + y,
               at.optionalWidth, fieldHeight);
}

}  // namespace

DeviceRequestPanel::DeviceRequestPanel(QWidget* form, const Placement& at) {
    QLabel* fullName = placeCaption(form, at, QStringLiteral("lblFullName"),
                                    QStringLiteral("Full Name:"), fullNameY);
    txbFullName = placeEdit(form, at, QStringLiteral("txbFullName"), fullNameY, wideField);
    LinkLabel(fullName, txbFullName);

    QLabel* email =
        placeCaption(form, at, QStringLiteral("lblEmail"), QStringLiteral("Email:"), emailY);
    txbEmail = placeEdit(form, at, QStringLiteral("txbEmail"), emailY, wideField);
    LinkLabel(email, txbEmail);

    QLabel* deviceType = placeCaption(form, at, QStringLiteral("lblDeviceType"),
                                      QStringLiteral("Device Type:"), deviceTypeY);
    lstDeviceTypes = new QComboBox(form);
    LinkLabel(deviceType, lstDeviceTypes);
    lstDeviceTypes->setObjectName(QStringLiteral("lstDeviceTypes"));
    lstDeviceTypes->setEditable(true);
    lstDeviceTypes->setInsertPolicy(QComboBox::NoInsert);
    lstDeviceTypes->addItems(DeviceRequestTypes());
    lstDeviceTypes->setCurrentIndex(-1);
    lstDeviceTypes->setEditText(QString());
    lstDeviceTypes->setGeometry(at.fieldX, at.top + deviceTypeY, narrowField, fieldHeight);
    PaintRequestField(lstDeviceTypes);

    QLabel* manufacturer = placeCaption(form, at, QStringLiteral("lblManufacturer"),
                                        QStringLiteral("Manufacturer:"), manufacturerY);
    txbManufacturer =
        placeEdit(form, at, QStringLiteral("txbManufacturer"), manufacturerY, narrowField);
    LinkLabel(manufacturer, txbManufacturer);

    QLabel* model =
        placeCaption(form, at, QStringLiteral("lblModel"), QStringLiteral("Model:"), modelY);
    txbModel = placeEdit(form, at, QStringLiteral("txbModel"), modelY, narrowField);
    LinkLabel(model, txbModel);

    QLabel* url = placeCaption(form, at, QStringLiteral("lblSpecificationURL"),
                               QStringLiteral("Specification URL:"), urlFieldY);
    txbSpecificationURL =
        placeEdit(form, at, QStringLiteral("txbSpecificationURL"), urlFieldY, wideField);
    LinkLabel(url, txbSpecificationURL);
    placeOptional(form, at, QStringLiteral("lblSpecificationURLOptional"), urlFieldY);

    QLabel* comments = placeCaption(form, at, QStringLiteral("lblComments"),
                                    QStringLiteral("Your Comments:"), commentsY);
    txbComments = new QTextEdit(form);
    LinkLabel(comments, txbComments);
    txbComments->setObjectName(QStringLiteral("txbComments"));
    txbComments->setAcceptRichText(false);
    txbComments->setTabChangesFocus(true);
    txbComments->setGeometry(at.fieldX, at.top + commentsY, wideField, commentsHeight);
    PaintRequestField(txbComments);
    placeOptional(form, at, QStringLiteral("lblCommentsOptional"), commentsY);

    sBitBtn1 = new QPushButton(QStringLiteral("Send"), form);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn1->setAutoDefault(false);
    sBitBtn1->setGeometry(at.sendX, at.sendY, 75, 25);

    QWidget::setTabOrder(txbFullName, txbEmail);
    QWidget::setTabOrder(txbEmail, lstDeviceTypes);
    QWidget::setTabOrder(lstDeviceTypes, txbManufacturer);
    QWidget::setTabOrder(txbManufacturer, txbModel);
    QWidget::setTabOrder(txbModel, txbSpecificationURL);
    QWidget::setTabOrder(txbSpecificationURL, txbComments);
    QWidget::setTabOrder(txbComments, sBitBtn1);
    txbFullName->setFocus();
}

TDeviceRequestFields DeviceRequestPanel::Fields() const {
    return {txbFullName->text(),       txbEmail->text(), lstDeviceTypes->currentText(),
            txbManufacturer->text(),   txbModel->text(), txbSpecificationURL->text(),
            txbComments->toPlainText()};
}

bool DeviceRequestPanel::CheckForm(QObject* owner) const {
    const std::optional<TMissingField> missing = FirstMissingField(Fields());
    if (!missing) return true;
    Dialogs::instance().messageBox(owner, missing->message, QStringLiteral("Warning"),
                                   Dialogs::Icon::Question, Dialogs::Ok);
    return false;
}

bool DeviceRequestPanel::Send(QObject* owner) const {
    if (!CheckForm(owner)) return false;
    // A request the browser never received is not sent: the form stays open with the fields.
    return OpenInBrowserOrWarn(owner, DeviceRequestAddress(WebSiteBase(), Fields()));
}

}  // namespace quenlix
