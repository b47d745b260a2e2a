#pragma once

#include "FilterChain.h"
#include "PictureHalving.h"
#include "PictureReferences.h"
#include "PictureShrinking.h"

#include <cstdint>
#include <deque>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quenlix {

struct EncoderOptions;
struct StreamPlan;

// Picture reduction: the work on the pictures that the output cannot show, left out or done on
// smaller pictures, between the demuxer and the filters that make the device's picture.
//
// - Drops: at an output frame rate below a steady input rate, a picture the frame-rate filter
//   would drop is not decoded where no other picture is predicted from it, and is not
//   deinterlaced where it must be decoded.
// - Halving and shrinking: a picture shrunk a great deal is halved (see PictureHalving.h) and
//   shrunk to the scaler's size (see PictureShrinking.h) as soon as it is decoded.
// - The deinterlacer's split: fields that are deinterlaced must reach the deinterlacer whole; they
//   are shrunk after it, between the deinterlacer and the rest of the pictures' chain.
//
// The plan is made while the streams are set up. The stage then works on two threads: on the
// decoding thread it takes the pictures' packets and gives those to decode, and makes the decoded
// pictures smaller; on the thread that runs the pictures' filters it is their chain. Each part is
// touched by its own thread only; the pictures carry what the first did to them to the second.

// What the reduction does to a conversion's pictures: decided at setup, read by both threads.
struct ReductionPlan {
    bool dropsFrames = false;           // the output rate is below a steady input rate
    bool deinterlacesKeptOnly = false;  // and deinterlacing: only the pictures that stay
    int64_t nominalDuration = 0;        // of one input frame, in the input's time base
    NalPacking nalPacking;              // H.264 and HEVC: how to tell unreferenced pictures
    // Pictures shrunk a great deal are halved, and shrunk to the scaler's size, as they are
    // decoded; else (fields deinterlaced afterwards) they are shrunk after the deinterlacer.
    bool beforeFilters = false;
};

// The plan for the pictures of `input`, encoded at `outputRate`, deinterlaced or not.
ReductionPlan planReduction(const AVStream* input, AVRational outputRate, bool deinterlace);

// At a lower output frame rate, whether a picture whose successor falls into the same output slot
// is dropped by the frame rate filter. Predicted from the picture's own time (from the output's
// start) and duration, which holds for a constant frame rate; anything irregular is kept.
bool droppedByRate(const StreamPlan& plan, int64_t start, int64_t duration);

// Whether the picture in `packet` will be dropped by the frame rate filter, given the time of the
// picture shown after it (`next`, in the input's time base; AV_NOPTS_VALUE: unknown, and the
// picture is kept): where both fall into the same output slot. The next picture's own time
// counts, not the packet's duration: phones under low light, screen recorders and cameras that
// skip pictures write them at irregular times, and a container such as Matroska gives every packet
// the one duration its header states.
bool frameWillBeDropped(const StreamPlan& plan, const AVPacket* packet, int64_t next);

// Holds back the packets of a picture stream until the time of the picture shown after each of
// them is known. Pictures come in decoding order: the one shown next may come several packets
// later, or may have come already.
class PictureLookahead {
public:
    PictureLookahead() = default;
    ~PictureLookahead();
    PictureLookahead(const PictureLookahead&) = delete;
    PictureLookahead& operator=(const PictureLookahead&) = delete;

    // Takes the packet's data (it is left empty). False when out of memory.
    bool push(AVPacket* packet);
    // The oldest packet held, once enough later ones came to know what is shown after it, or
    // with `all` whatever is held; nullptr when none. `next` gets the time of the picture shown
    // after it, AV_NOPTS_VALUE where none is known. The caller frees the packet.
    AVPacket* pop(bool all, int64_t* next);

private:
    std::deque<AVPacket*> held_;
    std::deque<int64_t> released_;  // the times of the packets let go last
};

class PictureReduction {
public:
    // `plan`: the pictures' stream, whose reduction is planned before the stage is first used.
    PictureReduction(const StreamPlan& plan, const EncoderOptions& options);
    ~PictureReduction();
    PictureReduction(const PictureReduction&) = delete;
    PictureReduction& operator=(const PictureReduction&) = delete;

    // ---- Decoding thread: the pictures' packets on their way to the decoder.

    // Takes a packet of the pictures (it is left empty). False when out of memory.
    bool takePacket(AVPacket* packet);
    // The next packet for the decoder, nullptr when none is ready (at the input's `end`, every
    // packet held back goes). Pictures the frame rate filter would drop and that no other picture
    // refers to never come out; for the others the decoder's skip_frame says whether their
    // output is wanted. The packet stays the stage's, until the next call.
    const AVPacket* nextPacket(bool end, AVCodecContext* decoder);

    // ---- Decoding thread: the decoded pictures, on the output's timeline.

    // Makes a decoded picture what the filters take: one the frame rate filter drops (it lasts
    // `duration`, in the input's time base) marked progressive, so that the deinterlacer passes it
    // untouched; halved, and shrunk to the scaler's size, where planned. The full picture goes
    // back to the decoder at once. Returns 0 or an AVERROR code.
    int reduce(AVFrame* frame, int64_t duration);

    // ---- The thread that runs the pictures' filters.

    // The pictures' filter chain (see FilterSpec.h) for the pictures reduce() made: one graph,
    // or, for fields deinterlaced here and then shrunk, the deinterlacer (and the dropping of
    // frames), the shrinking, and the rest of the chain.
    FrameChain& chain() { return chain_; }

private:
    class Chain final : public FrameChain {
    public:
        Chain(const StreamPlan& plan, const EncoderOptions& options);
        ~Chain() override;
        Chain(const Chain&) = delete;
        Chain& operator=(const Chain&) = delete;

        bool built() const override { return first_.built(); }
        bool fits(const AVFrame* frame) const override;
        std::string build(const AVFrame* frame, bool fromStart) override;
        int push(AVFrame* frame) override;
        int close(int64_t pts) override;
        int pull(AVFrame* frame) override;
        AVRational outputTimeBase() const override;
        std::string failure(int error) const override;

    private:
        // Whether pictures like `frame` are deinterlaced and shrunk between two graphs.
        bool splits(const AVFrame* frame) const;
        // Shrinks a deinterlaced picture into the rest of the chain (built from the first one).
        int shrinkIntoRest(AVFrame* deinterlaced);

        const StreamPlan& plan_;
        const EncoderOptions& options_;
        FilterChain first_;  // the whole chain, or the deinterlacing part of a split one
        // What `first_` was built for, to build it again when the decoded pictures change.
        int width_ = 0, height_ = 0, format_ = -1;
        bool halved_ = false;
        bool split_ = false;
        bool fromStart_ = true;
        // A split chain: the shrinking, the rest of the chain after it, the deinterlaced picture
        // on its way, and, once the deinterlacing part was closed, where its input ended.
        PictureShrinker shrinker_;
        FilterChain rest_;
        AVFrame* deinterlaced_ = nullptr;
        bool closing_ = false;
        int64_t closedAt_ = 0;
        std::string failure_;  // the step of the split chain that failed, if one did
    };

    const StreamPlan& plan_;
    // Decoding thread.
    PictureLookahead lookahead_;
    AVPacket* given_ = nullptr;    // the packet nextPacket() gave last
    AVPacket* passing_ = nullptr;  // without drops: the packet taken, until it is given
    bool passes_ = false;          // `passing_` holds a packet taken
    PictureHalver halver_;
    PictureShrinker shrinker_;
    // The filters' thread.
    Chain chain_;
};

}  // namespace quenlix
