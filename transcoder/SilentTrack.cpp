/*
 * Makes silence one frame per call, up to an end position the caller passes in. The running sample
 * count is also each frame's timestamp, so frames join without gaps.
 */
#include "SilentTrack.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>

namespace quenlix {

namespace {

// Frames for an encoder that takes any size: as large as AAC's.
constexpr int kFreeFrameSize = 1024;

}  // namespace

int SilentTrack::next(const AVCodecContext* encoder, int64_t endSamples, bool last,
                      AVFrame** frame) {
    *frame = nullptr;
    const int64_t left = endSamples - made_;
    if (left <= 0) return 0;
    const int caps = encoder->codec->capabilities;
    const bool anySize = encoder->frame_size <= 0 || (caps & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const int frameSize = anySize ? kFreeFrameSize : encoder->frame_size;
    int samples = frameSize;
    // With frames of 1024 and an end at 2500, two calls bring the count to 2048; the remaining 452
    // wait for `last`, then go out as 452 samples or a full 1024.
    if (left < frameSize) {
        if (!last) return 0;  // the picture may go on: only whole frames before the end
        if (anySize || (caps & AV_CODEC_CAP_SMALL_LAST_FRAME)) samples = static_cast<int>(left);
    }

    AVFrame* silence = av_frame_alloc();
    if (!silence) return AVERROR(ENOMEM);
    silence->format = encoder->sample_fmt;
    silence->sample_rate = encoder->sample_rate;
    silence->nb_samples = samples;
    silence->pts = made_;
    int ret = av_channel_layout_copy(&silence->ch_layout, &encoder->ch_layout);
    if (ret >= 0) ret = av_frame_get_buffer(silence, 0);
    if (ret >= 0)
        ret = av_samples_set_silence(silence->extended_data, 0, samples,
                                     encoder->ch_layout.nb_channels, encoder->sample_fmt);
    if (ret < 0) {
        av_frame_free(&silence);
        return ret;
    }
    // Counted only once the frame is complete, so a failed call leaves the position unchanged; a
    // filled-up last frame passes the end, and `left` then turns negative.
    made_ += samples;
    *frame = silence;
    return 0;
}

}  // namespace quenlix
