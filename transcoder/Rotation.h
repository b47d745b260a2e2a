#pragma once

#include <cstdint>

struct AVStream;

namespace quenlix {

// How a stored picture is made to stand as it is shown: turned clockwise by `rotation` degrees (0,
// 90, 180 or 270), then, where `mirrored`, flipped left to right. Those eight cover every display
// matrix of whole quarter turns: telephones store upright video lying on its side, and front
// cameras store it mirrored as well. The conversion turns and flips the pictures, and the
// description gives the upright size, so that bands are computed for what is seen.
struct Orientation {
    int rotation = 0;
    bool mirrored = false;

    bool sideways() const { return rotation % 180 != 0; }
    bool upright() const { return rotation == 0 && !mirrored; }
};

// The orientation a display matrix (nine values, as libavutil/display.h lays them out) gives
// the picture. A matrix that turns by other than quarter turns is taken for no turn (its
// mirroring is kept); a matrix without area for none at all.
Orientation matrixOrientation(const int32_t matrix[9]);

// The orientation a video stream's display matrix gives its pictures (upright without one).
Orientation displayOrientation(const AVStream* stream);

// The filters that make a picture of that orientation stand as shown ("" for none).
const char* orientationFilters(Orientation orientation);

}  // namespace quenlix
