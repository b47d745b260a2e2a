#include "Timeline.h"

#include <algorithm>
#include <cstdlib>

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

bool droppedByRate(const StreamPlan& plan, int64_t start, int64_t duration) {
    const int64_t nominal = plan.nominalDuration;
    if (nominal <= 0 || duration <= 0 || std::llabs(duration - nominal) * 100 > nominal)
        return false;
    const auto slot = [&](int64_t pts) {
        return av_rescale_q_rnd(pts, plan.input->time_base, plan.target.timeBase,
                                static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    };
    return slot(start) == slot(start + duration);
}

bool frameWillBeDropped(const StreamPlan& plan, const AVPacket* packet) {
    if (!plan.dropsFrames || packet->pts == AV_NOPTS_VALUE) return false;
    return droppedByRate(plan, packet->pts - plan.startOffset, packet->duration);
}

void placeDecodedFrame(const StreamPlan& plan, DecodingSide& side, AVFrame* frame) {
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

    // The deinterlacer passes a picture it is told is not interlaced through untouched; one the
    // frame rate filter drops next needs no deinterlacing. Its neighbours still see its fields.
    if (plan.kind == StreamKind::Video && plan.deinterlacesKeptOnly && frame->interlaced_frame &&
        droppedByRate(plan, frame->pts, duration))
        frame->interlaced_frame = 0;
}

double packetEnd(const StreamPlan& plan, const AVPacket* packet, double reachedBefore) {
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE) return reachedBefore;
    return std::max(reachedBefore,
                    seconds(ts - plan.startOffset + packet->duration, plan.input->time_base));
}

bool declaredEndReached(const AVFormatContext* in, const std::vector<const StreamPlan*>& converted,
                        double reached) {
    // A subtitle cue or a longer audio track that is not converted says nothing about where the
    // converted data ends.
    if (in->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return true;
    double declared = 0;
    for (const StreamPlan* plan : converted) {
        const AVStream* st = plan->input;
        if (st->duration <= 0 || st->duration == AV_NOPTS_VALUE) continue;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : plan->startOffset;
        declared =
            std::max(declared, seconds(start - plan->startOffset + st->duration, st->time_base));
    }
    // Without a length of their own, the container's holds when it has no other streams.
    if (declared <= 0 && in->duration > 0 && converted.size() == in->nb_streams)
        declared = static_cast<double>(in->duration) / AV_TIME_BASE;
    // Stated lengths of whole files are often a little off (a frame, the encoder's padding of the
    // sound, a rounded header): up to 2 %, at least half a second, but never more than 5 s, so
    // that a long file cut before the conversion does not lose minutes unnoticed.
    const double tolerance = std::max(0.5, std::min(0.02 * declared, 5.0));
    return declared <= 0 || reached >= declared - tolerance;
}

}  // namespace quenlix
