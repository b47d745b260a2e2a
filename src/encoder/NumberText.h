#pragma once

#include <QString>

#include <cstdint>

namespace quenlix {

// Reads a whole text as a 32-bit integer the way the converter reads numbers from the encoder's
// description: leading blanks, an optional sign, then decimal digits to the end of the text.
// Anything else, an empty text or a value out of range throws EConvertError naming the text.
std::int32_t StrToInt(const QString& text);

// Plain decimal text of an integer.
QString IntToStr(std::int64_t value);

// A double in the general format with the user's decimal separator (the default QLocale's): the
// shortest text with at most 15 significant digits, no trailing zeros, no decimal separator for
// whole values, no group separators and always the digits 0-9 (256 gives "256", 29.97 gives
// "29.97", or "29,97" where the separator is a comma).
QString FloatToStr(double value);

// A double as the encoder reads it: the general format of FloatToStr with a point as the decimal
// separator in every locale (29.97 gives "29.97" under every language). Numbers on the encoder's
// command line are written this way.
QString FloatToPointStr(double value);

// Reads a number the encoder wrote, such as the frame rate of its description: blanks around it
// allowed, a point as the decimal separator in every locale and, failing that, every "," read as
// "." (as StrToFloatLoose does). Throws EConvertError "'<text>' is not a valid floating point
// value" with the text as last tried.
double PointStrToFloat(const QString& text);

}  // namespace quenlix
