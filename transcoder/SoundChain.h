#pragma once

#include "FilterChain.h"

#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace quenlix {

struct EncoderOptions;
struct StreamPlan;

// The sound's filter chain (see audioFilterSpec): one graph, built again when the decoded sound's
// rate, sample format or channel layout changes. Its frames come out in the encoder's frame size.
class SoundChain final : public FrameChain {
public:
    SoundChain(const StreamPlan& plan, const EncoderOptions& options);
    ~SoundChain() override;
    SoundChain(const SoundChain&) = delete;
    SoundChain& operator=(const SoundChain&) = delete;

    bool built() const override { return chain_.built(); }
    bool fits(const AVFrame* frame) const override;
    std::string build(const AVFrame* frame, bool fromStart) override;
    int push(AVFrame* frame) override { return chain_.push(frame); }
    int close(int64_t pts) override { return chain_.close(pts); }
    int pull(AVFrame* frame) override { return chain_.pull(frame); }
    AVRational outputTimeBase() const override { return chain_.outputTimeBase(); }

private:
    const StreamPlan& plan_;
    const EncoderOptions& options_;
    FilterChain chain_;
    // What the chain was built for.
    int format_ = -1;
    int sampleRate_ = 0;
    AVChannelLayout layout_{};
};

}  // namespace quenlix
