#pragma once

#include <QString>

#include <stdexcept>

namespace quenlix {

// A text could not be read as a number (or another conversion failed). `message()` names the
// offending text.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Percent-encodes the UTF-8 bytes of `text`: A-Z a-z 0-9 - . _ stay, a blank becomes "+" when
// `spaceAsPlus` else "%20", every other byte "%XX" (upper-case hex).
QString UrlEncode(const QString& text, bool spaceAsPlus);
QString UrlEncodeText(const QString& text);

// Reads a number with the user's decimal separator, failing that with every "," read as ".".
// Throws EConvertError "'<text>' is not a valid floating point value".
double StrToFloatLoose(const QString& text);

}  // namespace quenlix
