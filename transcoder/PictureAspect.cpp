/*
 * Settles a stream's pixel shape for upright display, and applies such a shape to a stored width.
 */
#include "PictureAspect.h"

#include "Rotation.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <climits>
#include <cmath>

namespace quenlix {

AVRational shownPixelAspect(const AVFormatContext* context, const AVStream* stream) {
    AVRational aspect = av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(context),
                                                     const_cast<AVStream*>(stream), nullptr);
    // An unknown aspect has a zero term; leaving here also keeps zero out of the division and the
    // inversion below.
    if (aspect.num <= 0 || aspect.den <= 0) return AVRational{1, 1};
    av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, INT_MAX);
    const double ratio = av_q2d(aspect);
    if (ratio > 10 || ratio < 0.1) return AVRational{1, 1};
    return displayOrientation(stream).sideways() ? av_inv_q(aspect) : aspect;
}

int shownWidth(int width, AVRational pixelAspect) {
    if (width <= 0 || pixelAspect.num == pixelAspect.den || pixelAspect.num <= 0 ||
        pixelAspect.den <= 0)
        return width;
    // Rounding half the width and doubling it gives an even result: 720 columns at 32:27 are
    // 853.33, half rounds to 427, giving 854.
    const double shown = static_cast<double>(width) * pixelAspect.num / pixelAspect.den;
    return std::max(2, static_cast<int>(std::lround(shown / 2)) * 2);
}

}  // namespace quenlix
