#include "encoder/PadCalculator.h"

#include "common/GeneralUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quenlix {

namespace {

// Nearest integer, a half going to the even neighbour (72.5 gives 72, 73.5 gives 74), without
// depending on the floating-point environment's rounding mode.
std::int32_t roundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double result = lower;
    if (fraction > 0.5) {
        result = lower + 1;
    } else if (fraction == 0.5) {
        result = std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
    }
    return static_cast<std::int32_t>(result);
}

// A source size side: digits only, as a 32-bit integer.
std::int32_t readSide(const QString& resolution, const QString& side) {
    bool valid = !side.isEmpty();
    std::int64_t value = 0;
    for (const QChar c : side) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            valid = false;
            break;
        }
        value = value * 10 + (c.unicode() - '0');
        if (value > INT32_MAX) {
            valid = false;
            break;
        }
    }
    if (!valid) {
        throw EConvertError(QStringLiteral("'%1' is not a valid picture size").arg(resolution));
    }
    return static_cast<std::int32_t>(value);
}

// How many times wider than high a stored pixel is shown; 1 for square pixels and for an aspect
// that is not two numbers above 0 ("64:45").
double pixelWidthRatio(const QString& pixelAspect) {
    const qsizetype colon = pixelAspect.indexOf(QLatin1Char(':'));
    if (colon < 0) return 1;
    try {
        const std::int32_t x = readSide(pixelAspect, pixelAspect.left(colon));
        const std::int32_t y = readSide(pixelAspect, pixelAspect.mid(colon + 1));
        return x > 0 && y > 0 ? double(x) / y : 1;
    } catch (const EConvertError&) {
        return 1;
    }
}

bool oddAndPositive(std::int32_t value) {
    return value > 0 && value % 2 != 0;
}

// One side: the picture no larger than the frame (and even, where it had to shrink), the band
// before it no larger than half of what the picture leaves and never negative.
void keepInside(std::int32_t& scaled, std::int32_t& pad, std::int32_t target) {
    if (scaled > target) {
        scaled = target;
        if (oddAndPositive(scaled)) scaled -= 1;
    }
    const std::int32_t room = (target - std::max(scaled, 0)) / 2;
    pad = std::clamp(pad, 0, room);
}

}  // namespace

TPadCalculator::TPadCalculator(const QString& resolution, std::int32_t targetWidth,
                               std::int32_t targetHeight, const QString& pixelAspect)
    : Resolution(resolution),
      TargetWidth(targetWidth),
      TargetHeight(targetHeight),
      PixelAspect(pixelAspect) {}

TPadCalculator::TShownSize TPadCalculator::ShownSize() const {
    const qsizetype x = Resolution.indexOf(QLatin1Char('x'));
    if (x < 0) {
        throw EConvertError(QStringLiteral("'%1' is not a valid picture size").arg(Resolution));
    }
    const std::int32_t storedWidth = readSide(Resolution, Resolution.left(x));
    // The picture as it is shown: as high as it is stored, as wide as its pixels make it (a
    // 720x576 PAL picture of 64:45 pixels is shown 1024x576). With square pixels this is the
    // stored width, a whole number, and every step that follows gives what it gives for stored
    // sizes.
    return TShownSize{storedWidth * pixelWidthRatio(PixelAspect),
                      readSide(Resolution, Resolution.mid(x + 1))};
}

TPadResult TPadCalculator::CalculateWithoutBands() const {
    if (TargetWidth <= 0 || TargetHeight <= 0) {
        throw EConvertError(
            QStringLiteral("'%1x%2' is not a valid frame size").arg(TargetWidth).arg(TargetHeight));
    }
    const TShownSize shown = ShownSize();
    const double ratio =
        std::max({shown.Width / TargetWidth, double(shown.Height) / TargetHeight, 1.0});
    TPadResult result;
    result.ScaledWidth = roundHalfEven(shown.Width / ratio);
    result.ScaledHeight = roundHalfEven(shown.Height / ratio);
    if (oddAndPositive(result.ScaledWidth)) result.ScaledWidth -= 1;
    if (oddAndPositive(result.ScaledHeight)) result.ScaledHeight -= 1;
    if (result.ScaledWidth <= 0 || result.ScaledHeight <= 0) {
        throw EConvertError(QStringLiteral("'%1' leaves no picture in a %2x%3 frame")
                                .arg(Resolution)
                                .arg(TargetWidth)
                                .arg(TargetHeight));
    }
    return result;
}

TPadResult TPadCalculator::Calculate() const {
    // A frame without area cannot hold a picture; the ratios below would divide by zero.
    if (TargetWidth <= 0 || TargetHeight <= 0) {
        throw EConvertError(
            QStringLiteral("'%1x%2' is not a valid frame size").arg(TargetWidth).arg(TargetHeight));
    }
    const TShownSize shown = ShownSize();
    const double sourceWidth = shown.Width;
    const std::int32_t sourceHeight = shown.Height;

    const double horizontal = sourceWidth / TargetWidth;
    const double vertical = double(sourceHeight) / TargetHeight;
    const double ratio = horizontal > vertical ? horizontal : vertical;

    TPadResult result;
    if (ratio > 1) {
        const double scaledWidth = sourceWidth / ratio;
        const double scaledHeight = sourceHeight / ratio;
        result.ScaledWidth = roundHalfEven(scaledWidth);
        result.ScaledHeight = roundHalfEven(scaledHeight);
        result.PadHorizontal = roundHalfEven((TargetWidth - scaledWidth) / 2);
        result.PadVertical = roundHalfEven((TargetHeight - scaledHeight) / 2);
    } else {
        // The source fits: it is centred, never enlarged.
        result.ScaledWidth = roundHalfEven(sourceWidth);
        result.ScaledHeight = sourceHeight;
        result.PadHorizontal = roundHalfEven((TargetWidth - sourceWidth) / 2);
        result.PadVertical = roundHalfEven((double(TargetHeight) - sourceHeight) / 2);
    }

    // Even sizes: an odd band gives one pixel on each side to the picture.
    if (oddAndPositive(result.PadHorizontal)) {
        result.ScaledWidth += 2;
        result.PadHorizontal -= 1;
    }
    if (oddAndPositive(result.PadVertical)) {
        result.ScaledHeight += 2;
        result.PadVertical -= 1;
    }
    if (oddAndPositive(result.ScaledHeight)) {
        result.ScaledHeight -= 1;
    }
    if (oddAndPositive(result.ScaledWidth)) {
        result.ScaledWidth -= 1;
    }

    // Rounding the picture and its bands apart can make them a pixel larger than an odd frame:
    // the picture is held inside the frame and the bands take what is left, never less than 0.
    keepInside(result.ScaledWidth, result.PadHorizontal, TargetWidth);
    keepInside(result.ScaledHeight, result.PadVertical, TargetHeight);

    if (result.ScaledWidth <= 0 || result.ScaledHeight <= 0) {
        throw EConvertError(QStringLiteral("'%1' leaves no picture in a %2x%3 frame")
                                .arg(Resolution)
                                .arg(TargetWidth)
                                .arg(TargetHeight));
    }
    return result;
}

}  // namespace quenlix
