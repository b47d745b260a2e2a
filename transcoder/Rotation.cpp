/*
 * Reads a stream's display matrix as a clockwise quarter turn and names the filters that carry it
 * out.
 */
#include "Rotation.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <initializer_list>

namespace quenlix {

int displayRotation(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) return 0;
    const double counterClockwise =
        av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise)) return 0;
    double clockwise = -counterClockwise;
    // Brings the angle into -0.9 up to 359.1, so that one just below zero stays near 0: -90
    // becomes 270, while -0.5 stays and counts as no turn.
    clockwise -= 360 * std::floor(clockwise / 360 + 0.9 / 360);
    for (int degrees : {90, 180, 270})
        if (std::fabs(clockwise - degrees) < 1) return degrees;
    return 0;
}

const char* rotationFilters(int degrees) {
    switch (degrees) {
        case 90:
            return "transpose=clock";
        case 180:
            return "hflip,vflip";
        case 270:
            return "transpose=cclock";
        default:
            return "";
    }
}

}  // namespace quenlix
