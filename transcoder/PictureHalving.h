#pragma once

#include "PlaneBuffers.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstddef>

namespace quenlix {

// Halving a picture before the scaler when the conversion shrinks it a great deal.
//
// The scaler's cost grows with the picture it reads: shrinking a 4K picture to a player's frame
// costs it several times what the same shrink costs from half the size. Averaging each 2x2 block
// first is a fraction of that (a pass over memory), and the scaler then works on a quarter of the
// samples. The average softens the finest detail a little; where the picture is shrunk to a fifth
// of its width and height or less, that detail is far beyond what the small picture holds, and the
// average followed by a lanczos shrink comes closer to the source than the bicubic shrink of the
// whole picture (luma PSNR against the source shrunk with lanczos: 4K to 480x272 53.8 dB against
// 51.0; at a fourth the bicubic shrink was ahead on a fine-grained source, 53.3 against 52.0).

// Whether a decoded picture of `format`, `width` x `height`, is halved before it is scaled to
// `scaledWidth` x `scaledHeight` (both as stored, before any turning upright). Pictures whose
// fields are deinterlaced afterwards must never be halved (that would mix the fields first); the
// caller leaves those out.
bool halvesBeforeScaling(AVPixelFormat format, int width, int height, int scaledWidth,
                         int scaledHeight);

// Planar YUV or grey pictures of 8 to 16 bits per sample in the machine's byte order, each
// component in its own plane: the formats the software decoders give.
bool halvableFormat(AVPixelFormat format);

// Makes half-size pictures: each sample of a plane the rounded average of a 2x2 block; an odd last
// column or row counts its samples twice. The result is (width + 1) / 2 x (height + 1) / 2, with
// the source's format, times, aspect ratio and other properties, and progressive (its rows mixed
// the fields). Its memory comes from pools kept between pictures of the same size.
class PictureHalver {
public:
    PictureHalver() = default;
    PictureHalver(const PictureHalver&) = delete;
    PictureHalver& operator=(const PictureHalver&) = delete;

    // `in` must have a halvable format. `out` must be empty. Returns 0 or an AVERROR code.
    int halve(const AVFrame* in, AVFrame* out);

private:
    static constexpr int kMaxPlanes = 4;
    PlaneBuffers buffers_;
};

}  // namespace quenlix
