#pragma once

#include <QString>

namespace quenlix {

// Reads a duration text "hh:mm:ss.t". The numeric getters throw EConvertError when a read
// position holds something other than digits.
class TDurationParser {
public:
    explicit TDurationParser(const QString& durationText) : DurationText(durationText) {}

    int Hours() const;
    int Minutes() const;
    int Seconds() const;
    int Tenths() const;
    int TotalTenths() const;
    QString ShortText() const;  // "hh:mm:ss"

    QString DurationText;
};

}  // namespace quenlix
