#pragma once

extern "C" {
#include <libavutil/rational.h>
}

struct AVFormatContext;
struct AVStream;

namespace quenlix {

// The shape of a video stream's pixels as they are shown upright, width to height: the
// container's where it gives one (a player shows the picture so), else the stream's own. Turned
// with the picture where its display matrix turns it on its side. {1, 1} where neither gives
// one, and where what they give is no real picture's: a pixel more than ten times as wide as it
// is high, or as high as it is wide.
AVRational shownPixelAspect(const AVFormatContext* context, const AVStream* stream);

// The width a picture of `width` stored columns of such pixels is shown, in square pixels:
// rounded to an even number (the 4:2:0 pictures of the devices), never less than 2. `width`
// itself for square pixels and for a width that is not known (0).
int shownWidth(int width, AVRational pixelAspect);

}  // namespace quenlix
