#pragma once

#include "web/RequestAddress.h"

#include <QDialog>

#include <memory>

namespace quenlix {

class DeviceRequestPanel;

// "FREE Device Request": asks the maker to add a device the device files lack. The fields travel
// in the query of the maker's device request page, opened in the browser.
class TformRequestDevice : public QDialog {
    Q_OBJECT

public:
    explicit TformRequestDevice(QWidget* parent = nullptr);
    ~TformRequestDevice() override;

    // The fields as typed.
    TDeviceRequestFields Fields() const;

public Q_SLOTS:
    void sBitBtn1Click();
    // Checks the form and sends the request; the form closes once the browser has the address,
    // and stays open with everything typed when the check or the browser fails.
    void SendDeviceRequest();
    // True when every required field is filled; otherwise shows the first empty field's message.
    bool CheckForm();

private:
    std::unique_ptr<DeviceRequestPanel> panel_;
};

}  // namespace quenlix
