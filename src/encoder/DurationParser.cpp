#include "encoder/DurationParser.h"

#include "common/GeneralUtils.h"

namespace quenlix {

namespace {

// Reads the characters `from` (1-based) to `to` of `text` as a number. Every character read must
// be a digit; positions beyond the end of the text are not read, and nothing to read at all is an
// error as well.
int readDigits(const QString& text, qsizetype from, qsizetype to) {
    const QString part = text.mid(from - 1, to - from + 1);
    bool valid = !part.isEmpty();
    int value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            valid = false;
            break;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    if (!valid) {
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
    }
    return value;
}

}  // namespace

int TDurationParser::Hours() const {
    return readDigits(DurationText, 1, 2);
}

int TDurationParser::Minutes() const {
    return readDigits(DurationText, 4, 5);
}

int TDurationParser::Seconds() const {
    return readDigits(DurationText, 7, 8);
}

int TDurationParser::Tenths() const {
    return readDigits(DurationText, 10, 10);
}

int TDurationParser::TotalTenths() const {
    return ((Hours() * 60 + Minutes()) * 60 + Seconds()) * 10 + Tenths();
}

QString TDurationParser::ShortText() const {
    return DurationText.left(8);
}

}  // namespace quenlix
