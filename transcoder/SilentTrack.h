#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace quenlix {

// The sound of an output whose format needs sound when the input has none: silence in the audio
// encoder's own format, from the output's start on, made as the pictures are encoded, so that the
// two streams stay interleaved, and ending where the pictures end. Used on the encoding thread.
class SilentTrack {
public:
    // The next frame of silence for `encoder` (opened) towards `endSamples` (samples from the
    // start at the encoder's rate), in *frame (nullptr when the silence reaches that far already).
    // Until `last`, only frames of the encoder's full frame size are made; the last one is cut
    // where the silence ends when the encoder takes a short last frame, else filled up. Returns
    // 0, or an FFmpeg error code.
    int next(const AVCodecContext* encoder, int64_t endSamples, bool last, AVFrame** frame);

private:
    int64_t made_ = 0;  // samples of silence made so far
};

}  // namespace quenlix
