#include "web/forms/RequestDevice.h"

#include "platform/qt/FormFont.h"
#include "platform/qt/FormStyle.h"
#include "web/forms/DeviceRequestPanel.h"

#include <QPushButton>

namespace quenlix {

namespace {

constexpr int formWidth = 431;
constexpr int fieldX = 112;
// The introduction keeps off the window's edges: its longest line is about 417 wide, so the
// margins are equal on both sides.
constexpr int introLeft = 7;
// The fields start below the introduction.
constexpr int top = 50;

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
               introLeft, 6, formWidth - 2 * introLeft, 56, Qt::AlignLeft | Qt::AlignTop);

    DeviceRequestPanel::Placement placement;
    placement.fieldX = fieldX;
    placement.top = top;
    placement.captionRight = fieldX - 8;
    placement.optionalWidth = formWidth - (fieldX + 253 + 6);
    placement.sendX = (formWidth - 75) / 2;
    placement.sendY = top + 258;
    panel_ = std::make_unique<DeviceRequestPanel>(this, placement);
    connect(panel_->sendButton(), &QPushButton::clicked, this, &TformRequestDevice::sBitBtn1Click);

    CentreOnScreen(this);
}

TformRequestDevice::~TformRequestDevice() = default;

TDeviceRequestFields TformRequestDevice::Fields() const {
    return panel_->Fields();
}

void TformRequestDevice::sBitBtn1Click() {
    SendDeviceRequest();
}

void TformRequestDevice::SendDeviceRequest() {
    if (!panel_->Send(this)) return;
    accept();
}

bool TformRequestDevice::CheckForm() {
    return panel_->CheckForm(this);
}

}  // namespace quenlix
