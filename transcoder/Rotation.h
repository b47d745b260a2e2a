#pragma once

struct AVStream;

namespace quenlix {

// How far a video stream's pictures must be turned clockwise to stand upright (0, 90, 180 or
// 270 degrees), as its display matrix says. Telephones store upright video lying on its side
// with such a matrix; the conversion turns the pictures and the description gives the upright
// size, so that bands are computed for what is seen.
int displayRotation(const AVStream* stream);

// The filters that turn a picture by that rotation ("" for none).
const char* rotationFilters(int degrees);

}  // namespace quenlix
