#pragma once

#include "web/RequestAddress.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace quenlix {

class DeviceRequestPanel;

// The uninstall feedback program's device request form. After a request has gone to the browser
// it waits two seconds, painting but taking no input, and then asks for the program to end.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // The fields as typed.
    TDeviceRequestFields Fields() const;

    // How the pause before the end is timed: called with the pause in milliseconds and what to
    // do when it is over. A single-shot timer unless a test sets its own clock.
    using PauseStarter = std::function<void(int milliseconds, std::function<void()> then)>;
    void setPauseStarter(PauseStarter starter);

    // The pause after a request, in milliseconds.
    static constexpr int endPause = 2000;

    // True from the moment a request went to the browser until the program ends.
    bool isEnding() const { return ending_; }

public Q_SLOTS:
    void sBitBtn1Click();
    // Checks the form and sends the request; stays open with everything typed when the check or
    // the browser fails.
    void SendDeviceRequest();
    // True when every required field is filled; otherwise shows the first empty field's message.
    bool CheckForm();
    // Escape and the close box return to the feedback form, except during the pause.
    void reject() override;

Q_SIGNALS:
    // The request went to the browser and the pause is over: the whole program is to end.
    void terminateRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void endAfterPause();

    std::unique_ptr<DeviceRequestPanel> panel_;

    PauseStarter pauseStarter_;
    bool ending_ = false;
    class InputBlocker;
    InputBlocker* inputBlocker_ = nullptr;
};

}  // namespace quenlix
