#include "Timeline.h"

#include <algorithm>
#include <cmath>

namespace quenlix {

namespace {

double seconds(int64_t value, AVRational timeBase) {
    return static_cast<double>(value) * av_q2d(timeBase);
}

}  // namespace

void JoinShift::apply(DecodingSide& side, AVRational tb, bool formatHasJumps, AVPacket* packet) {
    constexpr int64_t kLargestJump = 10LL * AV_TIME_BASE;
    if (shift_ != 0) {
        const int64_t shift = av_rescale_q(shift_, AV_TIME_BASE_Q, tb);
        if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
        if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
    }
    if (!formatHasJumps || packet->dts == AV_NOPTS_VALUE) return;
    int64_t dts = av_rescale_q(packet->dts, tb, AV_TIME_BASE_Q);
    if (side.expectedDts != AV_NOPTS_VALUE) {
        const int64_t delta = dts - side.expectedDts;
        if (delta < -kLargestJump || delta > kLargestJump ||
            dts + AV_TIME_BASE / 10 < side.latestDts) {
            shift_ -= delta;
            const int64_t step = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
            packet->dts -= step;
            if (packet->pts != AV_NOPTS_VALUE) packet->pts -= step;
            dts -= delta;
        }
    }
    side.latestDts = side.latestDts == AV_NOPTS_VALUE ? dts : std::max(side.latestDts, dts);
    side.expectedDts =
        dts + (packet->duration > 0 ? av_rescale_q(packet->duration, tb, AV_TIME_BASE_Q) : 0);
}

int64_t placeDecodedFrame(const StreamPlan& plan, DecodingSide& side, AVFrame* frame) {
    const AVRational tb = plan.input->time_base;
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = side.nextPts;
    if (pts == AV_NOPTS_VALUE) pts = plan.startOffset;

    // The output counts from 0: the input's start goes.
    frame->pts = pts - plan.startOffset;
    int64_t duration = frame->pkt_duration;
    if (plan.kind == StreamKind::Audio && frame->sample_rate > 0)
        duration = av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, tb);
    if (duration <= 0 && plan.kind == StreamKind::Video) {
        // One frame of the input's rate, so that the last picture keeps its time on screen.
        AVRational rate = plan.guessedInputRate;
        if (rate.num <= 0 || rate.den <= 0) rate = plan.target.frameRate;
        duration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), tb));
    }
    side.nextPts = pts + std::max<int64_t>(duration, 0);
    return duration;
}

double packetEnd(const StreamPlan& plan, const AVPacket* packet, double reachedBefore) {
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE) return reachedBefore;
    return std::max(reachedBefore,
                    seconds(ts - plan.startOffset + packet->duration, plan.input->time_base));
}

double statedLength(const AVFormatContext* in, const std::vector<StreamSpan>& spans,
                    const std::vector<const StreamPlan*>& converted, double shifted) {
    // A subtitle cue or a longer audio track that is not converted says nothing about where the
    // converted data ends.
    if (in->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return 0;
    double declared = 0;
    for (const StreamPlan* plan : converted) {
        const int index = plan->input->index;
        if (index < 0 || static_cast<std::size_t>(index) >= spans.size()) continue;
        const int64_t origin =
            av_rescale_q(plan->startOffset, plan->input->time_base, AV_TIME_BASE_Q);
        declared = std::max(declared, heldSeconds(spans, {index}, origin));
    }
    // Without a length of their own, the container's holds when it has no other streams.
    if (declared <= 0 && in->duration > 0 && converted.size() == in->nb_streams)
        declared = static_cast<double>(in->duration) / AV_TIME_BASE;
    return declared > 0 ? declared + shifted : 0;
}

bool declaredEndReached(const AVFormatContext* in, const std::vector<StreamSpan>& spans,
                        const std::vector<const StreamPlan*>& converted, double reached,
                        double shifted) {
    // An index that lists data the file does not hold shows it cut, however little is missing.
    for (const StreamPlan* plan : converted) {
        const int index = plan->input->index;
        if (index >= 0 && static_cast<std::size_t>(index) < spans.size() &&
            spans[static_cast<std::size_t>(index)].cutOff)
            return false;
    }
    const double declared = statedLength(in, spans, converted, shifted);
    if (declared <= 0) return true;
    // Stated lengths of whole files are often a little off (see lengthTolerance), but never by more
    // than 5 s, so that a long file cut before the conversion does not lose minutes unnoticed.
    return reached >= declared - lengthTolerance(declared);
}

bool declaredEndReached(const AVFormatContext* in, const std::vector<const StreamPlan*>& converted,
                        double reached) {
    return declaredEndReached(in, measureStreams(in, {}), converted, reached);
}

}  // namespace quenlix
