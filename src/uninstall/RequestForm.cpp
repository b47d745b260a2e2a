#include "uninstall/RequestForm.h"

#include "platform/qt/FormFont.h"
#include "platform/qt/FormStyle.h"
#include "web/forms/DeviceRequestPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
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

TForm2::TForm2(QWidget* parent) : QDialog(parent, DialogFrameFlags()) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("FREE Device Request"));
    setFont(FormFont());
    setFixedSize(453, 330);

    DeviceRequestPanel::Placement placement;
    placement.fieldX = 120;
    placement.captionRight = 106;
    placement.optionalWidth = 70;
    placement.sendX = 196;
    placement.sendY = 289;
    panel_ = std::make_unique<DeviceRequestPanel>(this, placement);

    PlaceLabel(this, QStringLiteral("Label1"),
               QStringLiteral("We will contact you as soon as we add new device. Usually it takes "
                              "about 1-3 days."),
               27, 264, 453 - 27 - 4, 16);

    QPushButton* send = panel_->sendButton();
    connect(send, &QPushButton::clicked, this, &TForm2::sBitBtn1Click);
    // "Send" comes right after the e-mail.
    setTabOrder(panel_->email(), send);
    setTabOrder(send, panel_->deviceTypes());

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
    return panel_->Fields();
}

void TForm2::sBitBtn1Click() {
    SendDeviceRequest();
}

void TForm2::SendDeviceRequest() {
    if (ending_) return;
    // A request the browser never received is not sent: the form stays open with the fields and
    // the program goes on.
    if (!panel_->Send(this)) return;
    endAfterPause();
}

bool TForm2::CheckForm() {
    return panel_->CheckForm(this);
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
