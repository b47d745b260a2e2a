#include "PictureReduction.h"

#include "FilterSpec.h"
#include "InputMedia.h"
#include "Options.h"
#include "Stream.h"

#include <cstdlib>

namespace quenlix {

namespace {

// The output slot of a time (from the output's start, in the input's time base), rounded as the
// frame rate filter rounds it.
int64_t outputSlot(const StreamPlan& plan, int64_t pts) {
    return av_rescale_q_rnd(pts, plan.input->time_base, plan.target.timeBase,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// Packets held back before a picture's successor is surely among them or before them: enough for
// the deepest pyramids of B-pictures.
constexpr std::size_t kLookahead = 16;
constexpr std::size_t kReleasedKept = 32;

// A packet that carries new settings for the decoder, which it must see.
bool packetChangesDecoder(const AVPacket* packet) {
    return av_packet_get_side_data(packet, AV_PKT_DATA_NEW_EXTRADATA, nullptr) ||
           av_packet_get_side_data(packet, AV_PKT_DATA_PARAM_CHANGE, nullptr);
}

// What a halved picture carries to the filters' thread in its `opaque` field, the owner's own
// (the libraries only copy it): the chain then scales it the rest of the way with lanczos.
char halvedMark;

bool halvedPicture(const AVFrame* frame) {
    return frame->opaque == &halvedMark;
}

// Replaces `frame` by what `make` makes of it: 0 or an AVERROR code.
template <typename Make>
int replacePicture(AVFrame* frame, Make make) {
    AVFrame* smaller = av_frame_alloc();
    if (!smaller) return AVERROR(ENOMEM);
    const int ret = make(frame, smaller);
    if (ret >= 0) {
        av_frame_unref(frame);
        av_frame_move_ref(frame, smaller);
    }
    av_frame_free(&smaller);
    return ret < 0 ? ret : 0;
}

}  // namespace

ReductionPlan planReduction(const AVStream* input, AVRational outputRate, bool deinterlace) {
    ReductionPlan plan;
    const AVCodecParameters* par = input->codecpar;
    // Frames that will be dropped need no work: for a steady input rate above the output rate
    // they are left undecoded, or, where deinterlacing looks at the neighbouring pictures, they
    // are decoded but not deinterlaced.
    const AVRational inputRate = input->avg_frame_rate;
    const bool interlaced =
        par->field_order != AV_FIELD_PROGRESSIVE && par->field_order != AV_FIELD_UNKNOWN;
    if (inputRate.num > 0 && inputRate.den > 0 && av_cmp_q(outputRate, inputRate) < 0) {
        plan.nominalDuration = av_rescale_q(1, av_inv_q(inputRate), input->time_base);
        plan.dropsFrames = plan.nominalDuration > 0 && !(deinterlace && interlaced);
        plan.deinterlacesKeptOnly = plan.nominalDuration > 0 && deinterlace;
        if (plan.dropsFrames)
            plan.nalPacking = readNalPacking(par->codec_id, par->extradata, par->extradata_size);
    }
    // Halving and shrinking mix neighbouring rows, which belong to different fields in an
    // interlaced picture: they may come only after deinterlacing, which needs the full picture.
    plan.beforeFilters = !deinterlace || par->field_order == AV_FIELD_PROGRESSIVE;
    return plan;
}

bool droppedByRate(const StreamPlan& plan, int64_t start, int64_t duration) {
    const int64_t nominal = plan.reduction.nominalDuration;
    if (nominal <= 0 || duration <= 0 || std::llabs(duration - nominal) * 100 > nominal)
        return false;
    return outputSlot(plan, start) == outputSlot(plan, start + duration);
}

bool frameWillBeDropped(const StreamPlan& plan, const AVPacket* packet, int64_t next) {
    if (!plan.reduction.dropsFrames || packet->pts == AV_NOPTS_VALUE || next == AV_NOPTS_VALUE)
        return false;
    return outputSlot(plan, packet->pts - plan.startOffset) ==
           outputSlot(plan, next - plan.startOffset);
}

PictureLookahead::~PictureLookahead() {
    for (AVPacket*& packet : held_) av_packet_free(&packet);
}

bool PictureLookahead::push(AVPacket* packet) {
    AVPacket* held = av_packet_alloc();
    if (!held) return false;
    av_packet_move_ref(held, packet);
    held_.push_back(held);
    return true;
}

AVPacket* PictureLookahead::pop(bool all, int64_t* next) {
    *next = AV_NOPTS_VALUE;
    if (held_.empty() || (!all && held_.size() <= kLookahead)) return nullptr;
    AVPacket* packet = held_.front();
    held_.pop_front();
    if (packet->pts == AV_NOPTS_VALUE) return packet;
    const auto consider = [&](int64_t pts) {
        if (pts != AV_NOPTS_VALUE && pts > packet->pts && (*next == AV_NOPTS_VALUE || pts < *next))
            *next = pts;
    };
    for (const AVPacket* later : held_) consider(later->pts);
    for (const int64_t pts : released_) consider(pts);
    released_.push_back(packet->pts);
    if (released_.size() > kReleasedKept) released_.pop_front();
    return packet;
}

// ---------------------------------------------------------------------------------------------
// Decoding thread.

PictureReduction::PictureReduction(const StreamPlan& plan, const EncoderOptions& options)
    : plan_(plan), chain_(plan, options) {}

PictureReduction::~PictureReduction() {
    av_packet_free(&given_);
    av_packet_free(&passing_);
}

bool PictureReduction::takePacket(AVPacket* packet) {
    // Whether a picture is dropped is known once the one shown after it is.
    if (plan_.reduction.dropsFrames) return lookahead_.push(packet);
    if (!passing_ && !(passing_ = av_packet_alloc())) return false;
    av_packet_unref(passing_);
    av_packet_move_ref(passing_, packet);
    passes_ = true;
    return true;
}

const AVPacket* PictureReduction::nextPacket(bool end, AVCodecContext* decoder) {
    if (!plan_.reduction.dropsFrames) {
        // Each packet goes on as it came.
        if (given_) av_packet_unref(given_);
        if (!passes_) return nullptr;
        passes_ = false;
        std::swap(given_, passing_);
        return given_;
    }
    av_packet_free(&given_);
    for (;;) {
        int64_t next = AV_NOPTS_VALUE;
        AVPacket* packet = lookahead_.pop(end, &next);
        if (!packet) return nullptr;
        // A picture the frame rate filter would drop anyway is not decoded at all when nothing
        // refers to it (the decoder skips it only if no other picture is predicted from it).
        const bool dropped = frameWillBeDropped(plan_, packet, next);
        // Where the packet itself shows that (H.264, HEVC), it does not even reach the decoder:
        // a decoder that threads over frames would give it one of its threads, and at 60 to 30
        // fps half of them would wait for nothing.
        if (dropped && !packetChangesDecoder(packet) &&
            unreferencedPicture(plan_.reduction.nalPacking, plan_.input->codecpar->codec_id,
                                packet->data, static_cast<std::size_t>(packet->size))) {
            av_packet_free(&packet);
            continue;
        }
        decoder->skip_frame = dropped ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        given_ = packet;
        return given_;
    }
}

int PictureReduction::reduce(AVFrame* frame, int64_t duration) {
    const StreamPlan& plan = plan_;
    frame->opaque = nullptr;
    // The deinterlacer passes a picture it is told is not interlaced through untouched; one the
    // frame rate filter drops next needs no deinterlacing. Its neighbours still see its fields.
    if (plan.reduction.deinterlacesKeptOnly && frame->interlaced_frame &&
        droppedByRate(plan, frame->pts, duration))
        frame->interlaced_frame = 0;
    if (!plan.reduction.beforeFilters) return 0;
    const int width = plan.storedScaledWidth();
    const int height = plan.storedScaledHeight();
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // A picture shrunk to a fifth or less is shrunk with lanczos. The encoder's shrinking takes
    // it straight from its full size: 2x2 averages first would fold the finest detail (a
    // camera's grain) into the picture that stays, a sixth of a dB of its luma PSNR, for little
    // time saved. Pictures it cannot take are halved for the library scaler instead.
    const bool far = halvesBeforeScaling(format, frame->width, frame->height, width, height);
    const bool halve =
        far && !shrinksBeforeFilters(format, frame->width, frame->height, width, height);
    if (halve) {
        const int ret = replacePicture(
            frame, [this](const AVFrame* in, AVFrame* out) { return halver_.halve(in, out); });
        if (ret < 0) return ret;
    }
    // At the scaler's size already, the picture passes the chain's scaler untouched. A halved
    // picture is shrunk the rest of the way with lanczos, as the chain's scaler would.
    if (shrinksBeforeFilters(static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                             width, height)) {
        const ShrinkFilter filter = far ? ShrinkFilter::Lanczos : ShrinkFilter::Bicubic;
        const int ret = replacePicture(frame, [&](const AVFrame* in, AVFrame* out) {
            return shrinker_.shrink(in, out, width, height, filter, pictureSiting(plan, in, halve),
                                    scaledSiting(plan, in));
        });
        if (ret < 0) return ret;
    }
    if (halve) frame->opaque = &halvedMark;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The filters' thread: the pictures' chain.

PictureReduction::Chain::Chain(const StreamPlan& plan, const EncoderOptions& options)
    : plan_(plan), options_(options) {}

PictureReduction::Chain::~Chain() {
    av_frame_free(&deinterlaced_);
}

bool PictureReduction::Chain::splits(const AVFrame* frame) const {
    // The deinterlacer needs the fields as they are: pictures the encoder shrinks are shrunk
    // after it instead.
    return options_.deinterlace && !plan_.reduction.beforeFilters &&
           shrinksBeforeFilters(static_cast<AVPixelFormat>(frame->format), frame->width,
                                frame->height, plan_.storedScaledWidth(),
                                plan_.storedScaledHeight());
}

bool PictureReduction::Chain::fits(const AVFrame* frame) const {
    return first_.built() && frame->width == width_ && frame->height == height_ &&
           frame->format == format_ && halvedPicture(frame) == halved_ && splits(frame) == split_;
}

std::string PictureReduction::Chain::build(const AVFrame* frame, bool fromStart) {
    halved_ = halvedPicture(frame);
    split_ = splits(frame);
    fromStart_ = fromStart;
    // The part after the shrinking is built from its first picture.
    rest_.reset();
    closing_ = false;
    failure_.clear();
    const FilterSpec spec =
        videoFilterSpec(plan_, options_, frame, fromStart, halved_,
                        split_ ? VideoChainPart::Deinterlacing : VideoChainPart::Whole);
    if (const int ret = first_.build(spec.source, spec.sourceArgs, spec.chain, spec.threads);
        ret < 0)
        return "Cannot set up the video filters: " + filterSetupFailure(ret);
    format_ = frame->format;
    width_ = frame->width;
    height_ = frame->height;
    return {};
}

int PictureReduction::Chain::push(AVFrame* frame) {
    frame->opaque = nullptr;  // the mark is this stage's own
    return first_.push(frame);
}

int PictureReduction::Chain::close(int64_t pts) {
    closing_ = true;
    closedAt_ = pts;
    return first_.close(pts);
}

int PictureReduction::Chain::pull(AVFrame* frame) {
    if (!split_) return first_.pull(frame);
    for (;;) {
        if (rest_.built()) {
            const int ret = rest_.pull(frame);
            if (ret != AVERROR(EAGAIN)) return ret;
        }
        if (!deinterlaced_ && !(deinterlaced_ = av_frame_alloc())) return AVERROR(ENOMEM);
        const int ret = first_.pull(deinterlaced_);
        if (ret == AVERROR_EOF && closing_ && rest_.built()) {
            // The part after the shrinking ends where the deinterlacing part's input ended.
            closing_ = false;
            if (rest_.close(
                    av_rescale_q(closedAt_, plan_.input->time_base, first_.outputTimeBase())) < 0) {
                failure_ = "Filtering failed";
                return AVERROR_EXTERNAL;
            }
            continue;
        }
        if (ret < 0) return ret;
        if (const int shrunk = shrinkIntoRest(deinterlaced_); shrunk < 0) return shrunk;
    }
}

int PictureReduction::Chain::shrinkIntoRest(AVFrame* deinterlaced) {
    AVFrame* small = av_frame_alloc();
    const int shrunk = small ? shrinker_.shrink(deinterlaced, small, plan_.storedScaledWidth(),
                                                plan_.storedScaledHeight(), ShrinkFilter::Bicubic,
                                                pictureSiting(plan_, deinterlaced, false),
                                                scaledSiting(plan_, deinterlaced))
                             : AVERROR(ENOMEM);
    av_frame_unref(deinterlaced);
    if (shrunk < 0) {
        av_frame_free(&small);
        failure_ = "Scaling failed: " + errorText(shrunk);
        return shrunk;
    }
    if (!rest_.built()) {
        const FilterSpec spec =
            videoFilterSpec(plan_, options_, small, fromStart_, false,
                            VideoChainPart::AfterShrinking, first_.outputTimeBase());
        if (const int ret = rest_.build(spec.source, spec.sourceArgs, spec.chain, spec.threads);
            ret < 0) {
            av_frame_free(&small);
            failure_ = "Cannot set up the video filters: " + filterSetupFailure(ret);
            return ret;
        }
    }
    const int ret = rest_.push(small);
    av_frame_free(&small);
    return ret;
}

AVRational PictureReduction::Chain::outputTimeBase() const {
    return split_ && rest_.built() ? rest_.outputTimeBase() : first_.outputTimeBase();
}

std::string PictureReduction::Chain::failure(int error) const {
    return failure_.empty() ? FrameChain::failure(error) : failure_;
}

}  // namespace quenlix
