#pragma once

#include "ChromaSiting.h"
#include "PlaneBuffers.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quenlix {

// Shrinking 8-bit 4:2:0 pictures to the device's size: on the thread that decodes them, or, where
// their fields are deinterlaced, between the deinterlacer and the rest of the filters.
//
// The library scaler filters each row to the new width first and then the rows together, with a
// separate set of weights for every output sample of a row; with the large shrinks of a device
// conversion most of its time goes into that first step over every source row. Here the rows are
// filtered together first: every output row takes the same weight for all samples of an input
// row, which the vector units apply to 16 or 32 samples at a time, and only then is each short row
// filtered to the new width. The filters are the scaler's (bicubic with its default sharpness,
// lanczos of three lobes), with each plane's samples where the scaler places them, the chroma
// read and written where the picture's and the output's formats put it (see ChromaSiting.h), as
// the scaler does when told; weights keep 14 bits and the rows filtered together 6 bits below a
// sample, so every result is the exact filter's rounded, give or take a hundredth of a step. The
// library scaler's results stray further from it (up to 7 steps near sharp edges in the tests'
// pictures): its pictures differ from these by a step here and there, by a few near sharp edges.
// Without accurate_rnd its second pass also truncates every product and adds a fixed correction,
// which moves about one sample in 25 by a step; against the source shrunk with another filter that
// rounding gains or loses tenths of a dB by picture (0.2 dB gained beside the vertical edges of
// ffmpeg's test pattern, up to 0.7 lost on a grainy one), so quality is compared with its exact
// sums. On the bench's pictures fresh from the decoder this took about half the scaler's time
// (720p to 320x180: 9 % of the conversion's processor time against 17 %).

enum class ShrinkFilter { Bicubic, Lanczos };

// Whether a picture of `format`, `width` x `height` is shrunk here to `scaledWidth` x
// `scaledHeight`: 8-bit 4:2:0 (the scaler keeps its own range and colour handling for everything
// else), to half or less on each side.
bool shrinksBeforeFilters(AVPixelFormat format, int width, int height, int scaledWidth,
                          int scaledHeight);

// The weights of one direction: output sample i is the sum of taps samples from first[i] on,
// weighted by weights[i * stride ...], the weights of each output summing to 1 << 14. A tap that
// would fall outside the picture takes the edge sample instead, as the scaler does.
struct ShrinkTaps {
    int inSize = 0;
    int outSize = 0;
    int taps = 0;
    int stride = 0;  // taps rounded up to a multiple of 8, the padding weights 0
    std::vector<int> first;
    std::vector<int16_t> weights;
    // The same weights for the vector code: outputs in pairs, of each pair 8 weights of the
    // first output then the same 8 of the second.
    std::vector<int16_t> pairedWeights;
};

// `inOffset` and `outOffset`: how far the input's and the output's samples stand from the middle
// of the spans they divide the line into, in samples of their own (see planeOffset in
// ChromaSiting.h); 0 for luma. Output sample i is then centred at
// (i + 0.5 + outOffset) * inSize / outSize - 0.5 - inOffset among the input's samples.
ShrinkTaps shrinkTaps(int inSize, int outSize, ShrinkFilter filter, double inOffset = 0,
                      double outOffset = 0);

// The code that does the sums: plain C++, or the x86 vector units of SSE2 or of AVX2. All give
// the same results.
enum class ShrinkCode { Plain, Sse2, Avx2 };

// The best code this machine runs.
ShrinkCode bestShrinkCode();

// One plane, `in` (`inStride` bytes a row) to `out`, through the two directions' taps. `work`
// holds the rows filtered together; it is resized as needed. `code` is lowered to what the
// machine runs.
void shrinkPlane(const uint8_t* in, std::ptrdiff_t inStride, uint8_t* out, std::ptrdiff_t outStride,
                 const ShrinkTaps& rows, const ShrinkTaps& columns, std::vector<int16_t>& work,
                 ShrinkCode code = ShrinkCode::Avx2);

// Makes the shrunk pictures, keeping the taps and the output memory between pictures of the same
// sizes.
class PictureShrinker {
public:
    PictureShrinker() = default;
    PictureShrinker(const PictureShrinker&) = delete;
    PictureShrinker& operator=(const PictureShrinker&) = delete;

    // `in` must be a picture `shrinksBeforeFilters` takes for this size; `out` must be empty.
    // `from`: where `in`'s chroma stands, `to`: where the result's goes (the middle of the block,
    // the library scaler's default, where not given). The result has the source's format, times
    // and other properties (its chroma location among them: a picture at the output's size
    // carries its source's), the aspect ratio of its samples changed with the shape of the
    // picture. Returns 0 or an AVERROR code.
    int shrink(const AVFrame* in, AVFrame* out, int width, int height, ShrinkFilter filter,
               ChromaSiting from = {}, ChromaSiting to = {});

private:
    static constexpr int kPlanes = 3;
    struct PlaneTaps {
        ShrinkTaps rows;
        ShrinkTaps columns;
        ShrinkFilter filter = ShrinkFilter::Bicubic;
        ChromaSiting from, to;
    };
    PlaneTaps taps_[kPlanes];
    PlaneBuffers buffers_;
    std::vector<int16_t> work_;
};

}  // namespace quenlix
