#include "Rotation.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <initializer_list>

namespace quenlix {

Orientation matrixOrientation(const int32_t matrix[9]) {
    // The matrix maps a stored point (p, q), q downwards, to where it is shown:
    // p' = a p + c q, q' = b p + d q (the values in 16.16 fixed point). A mirroring matrix has a
    // negative determinant; undoing the flip left to right that follows the turn (p' negated)
    // leaves a pure turn, whose clockwise angle is that of its first column (a, b).
    double a = matrix[0] / 65536.0;
    const double b = matrix[1] / 65536.0;
    double c = matrix[3] / 65536.0;
    const double d = matrix[4] / 65536.0;
    const double determinant = a * d - b * c;
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-6) return {};
    Orientation orientation;
    orientation.mirrored = determinant < 0;
    if (orientation.mirrored) {
        a = -a;
        c = -c;
    }
    double clockwise = std::atan2(b, a) * 180 / M_PI;
    clockwise -= 360 * std::floor(clockwise / 360 + 0.9 / 360);
    for (int degrees : {90, 180, 270})
        if (std::fabs(clockwise - degrees) < 1) orientation.rotation = degrees;
    return orientation;
}

Orientation displayOrientation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return {};
    return matrixOrientation(reinterpret_cast<const int32_t*>(matrix));
}

const char* orientationFilters(Orientation orientation) {
    // Turned, then flipped left to right: a quarter turn and the flip together are a
    // transposition over one of the diagonals, a half turn and the flip a flip upside down.
    switch (orientation.rotation) {
        case 90:
            return orientation.mirrored ? "transpose=cclock_flip" : "transpose=clock";
        case 180:
            return orientation.mirrored ? "vflip" : "hflip,vflip";
        case 270:
            return orientation.mirrored ? "transpose=clock_flip" : "transpose=cclock";
        default:
            return orientation.mirrored ? "hflip" : "";
    }
}

}  // namespace quenlix
