#pragma once

#include <QString>

#include <cstdint>

namespace quenlix {

struct TPadResult {
    std::int32_t PadVertical = 0;
    std::int32_t PadHorizontal = 0;
    std::int32_t ScaledHeight = 0;
    std::int32_t ScaledWidth = 0;
};

// Fits a picture of `Resolution` ("WxH", the stored pixels) into TargetWidth x TargetHeight
// keeping its aspect ratio as it is shown.
class TPadCalculator {
public:
    TPadCalculator(const QString& resolution, std::int32_t targetWidth, std::int32_t targetHeight,
                   const QString& pixelAspect = QString());

    // The picture never exceeds the frame and no band is negative. Throws EConvertError for a
    // malformed Resolution, a target size of 0 or less, or a picture that would have a side of 0.
    TPadResult Calculate() const;
    // The picture shrunk to fit the frame in the shape it is shown, never enlarged, and no
    // bands: what a device that shows any picture up to its frame gets. Both sides are even (an
    // odd side loses a pixel). Throws as Calculate() does.
    TPadResult CalculateWithoutBands() const;

    // The picture as it is shown: its stored width times its pixels' shape, its stored height.
    // Throws EConvertError for a malformed Resolution.
    struct TShownSize {
        double Width = 0;
        std::int32_t Height = 0;
    };
    TShownSize ShownSize() const;

    QString Resolution;
    std::int32_t TargetWidth;
    std::int32_t TargetHeight;
    // The shape of a stored pixel, "x:y" as the encoder's "SAR x:y" gives it: a picture is shown
    // its stored width times x / y wide and its stored height high. Empty, or anything but two
    // numbers above 0, for square pixels.
    QString PixelAspect;
};

}  // namespace quenlix
