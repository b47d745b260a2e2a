#pragma once

#include <QString>

#include <stdexcept>

namespace quenlix {

// A device file or one of its entries cannot be read as a device profile. `message()` names the
// element and the manufacturer or model concerned.
class EDeviceOptionsError : public std::runtime_error {
public:
    explicit EDeviceOptionsError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace quenlix
