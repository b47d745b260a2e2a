#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace quenlix {

// Work the video decoder may leave out because the conversion shrinks the picture so much that
// the result cannot show it.
//
// The deblocking (loop) filter of H.264 and HEVC smooths block edges. On a picture that no other
// picture is predicted from, leaving it out changes that picture only, and where the picture is
// shrunk to a third of its width and height or less, the shrinking averages the edges away: the
// shrunk pictures differ by far less than the encoder's own loss (luma PSNR above 50 dB against
// the fully decoded ones). On referenced pictures the difference would be carried on from picture
// to picture, and at a lesser shrink it stays visible; there the filter always runs.
//
// `storedWidth` x `storedHeight` is the decoded picture, `scaledWidth` x `scaledHeight` what the
// scaler makes of it, both as stored (before any turning upright).
AVDiscard loopFilterSkip(AVCodecID codec, int storedWidth, int storedHeight, int scaledWidth,
                         int scaledHeight);

}  // namespace quenlix
