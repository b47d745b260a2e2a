#include "encoder/NumberText.h"

#include "common/GeneralUtils.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace quenlix {

std::int32_t StrToInt(const QString& text) {
    const auto fail = [&text]() {
        return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' ')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == n) {
        throw fail();
    }
    // Accumulate as a negative number so that the lowest value fits as well.
    std::int64_t value = 0;
    const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            throw fail();
        }
        value = value * 10 + (c.unicode() - '0');
        if (value > limit) {
            throw fail();
        }
    }
    if (!negative && value == limit) {
        throw fail();
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

QString IntToStr(std::int64_t value) {
    return QString::number(value);
}

QString FloatToStr(double value) {
    // Digits, sign and exponent as the encoder reads them whatever the user's language (a locale
    // may write its own digits); only the decimal separator is the user's.
    QString text = QString::number(value, 'g', 15);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        text.replace(point, 1, QLocale().decimalPoint());
    }
    return text;
}

QString FloatToPointStr(double value) {
    return QString::number(value, 'g', 15);
}

double PointStrToFloat(const QString& text) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const auto read = [&c](const QString& number, double& value) {
        bool ok = false;
        value = c.toDouble(number, &ok);
        return ok && std::isfinite(value);
    };
    double value = 0;
    if (read(text, value)) return value;
    QString changed = text;
    changed.replace(QLatin1Char(','), QLatin1Char('.'));
    if (read(changed, value)) return value;
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(changed));
}

}  // namespace quenlix
