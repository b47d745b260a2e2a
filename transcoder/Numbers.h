#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlix {

// A frame rate or other ratio of two integers.
struct Ratio {
    int num = 0;
    int den = 1;
};

// Reads a decimal number written with a point or a comma as decimal separator, the same in every
// locale. Leading and trailing blanks are allowed; anything else makes the text unreadable.
std::optional<double> parseDecimal(std::string_view text);

// Reads a whole number (optional sign, digits only).
std::optional<long long> parseInteger(std::string_view text);

// Reads a bit rate in kbit/s: a decimal number, optionally followed by "k" or "K".
std::optional<double> parseKilobits(std::string_view text);

// Reads a frame rate: a decimal number ("25", "29,97") or a ratio ("30000/1001"). Rates that are a
// whole number times 1000/1001 (29.97, 23.976, 59.94, 14.985) become that exact ratio, so that the
// time base of the output stays small.
std::optional<Ratio> parseFrameRate(std::string_view text);

// Writes a number with a fixed count of decimals and a point, the same in every locale.
std::string formatFixed(double value, int decimals);

}  // namespace quenlix
