#include "common/GeneralUtils.h"

#include <QLocale>

#include <cmath>

namespace quenlix {

namespace {

bool keptAsIs(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_';
}

// The user's own number format: the default locale's decimal separator, blanks around the
// number allowed, group separators refused (so "1,5" is not read as 15 where "," groups).
bool readNumber(const QString& text, double& value) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double number = locale.toDouble(text, &ok);
    // Only finite numbers are numbers here; "inf" and "nan" are not accepted.
    if (!ok || !std::isfinite(number)) return false;
    value = number;
    return true;
}

}  // namespace

QString UrlEncode(const QString& text, bool spaceAsPlus) {
    static const char hexDigits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString result;
    result.reserve(bytes.size() * 3);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            result += QLatin1Char(c);
        } else if (byte == ' ') {
            result += spaceAsPlus ? QStringLiteral("+") : QStringLiteral("%20");
        } else {
            result += QLatin1Char('%');
            result += QLatin1Char(hexDigits[byte >> 4]);
            result += QLatin1Char(hexDigits[byte & 0x0F]);
        }
    }
    return result;
}

QString UrlEncodeText(const QString& text) {
    return UrlEncode(text, false);
}

double StrToFloatLoose(const QString& text) {
    double value = 0.0;
    if (readNumber(text, value)) return value;
    QString changed = text;
    changed.replace(QLatin1Char(','), QLatin1Char('.'));
    if (readNumber(changed, value)) return value;
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(changed));
}

}  // namespace quenlix
