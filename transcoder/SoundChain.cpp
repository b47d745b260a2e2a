/*
 * Keeps one audio filter graph and remembers the sample rate, sample format and channel layout it
 * was built for, so that fits() can tell whether a decoded frame still suits the graph or build()
 * has to run again.
 */
#include "SoundChain.h"

#include "FilterSpec.h"
#include "Stream.h"

namespace quenlix {

SoundChain::SoundChain(const StreamPlan& plan, const EncoderOptions& options)
    : plan_(plan), options_(options) {}

SoundChain::~SoundChain() {
    av_channel_layout_uninit(&layout_);
}

bool SoundChain::fits(const AVFrame* frame) const {
    return chain_.built() && frame->sample_rate == sampleRate_ && frame->format == format_ &&
           av_channel_layout_compare(&frame->ch_layout, &layout_) == 0;
}

std::string SoundChain::build(const AVFrame* frame, bool fromStart) {
    const FilterSpec spec = audioFilterSpec(plan_, options_, frame, fromStart);
    if (const int ret = chain_.build(spec.source, spec.sourceArgs, spec.chain, spec.threads);
        ret < 0)
        return "Cannot set up the audio filters: " + filterSetupFailure(ret);
    format_ = frame->format;
    // The encoder's frame size is set on the finished graph; 0 means no fixed size, and the
    // graph's frames are then left as they come.
    if (plan_.target.frameSize > 0) chain_.setFrameSize(plan_.target.frameSize);
    sampleRate_ = frame->sample_rate;
    av_channel_layout_uninit(&layout_);
    if (av_channel_layout_copy(&layout_, &frame->ch_layout) < 0) return "Out of memory";
    return {};
}

}  // namespace quenlix
