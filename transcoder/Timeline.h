#pragma once

#include "Stream.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

namespace quenlix {

// The timeline of a conversion: the input's times moved to start the output at 0, kept rising
// across joins, the pictures the frame rate filter drops, and whether the input reached the length
// it states. All of it runs on the decoding thread.

// Transport and program streams joined end to end (a recording split into parts, DVD titles)
// start their clock again at each join; read as they stand, the later parts would land on times
// already used and be thrown away. Where the format allows such jumps, a step back or a jump of
// more than 10 s moves that packet and every later one of the input on, to go on from where the
// stream stood, as ffmpeg does. One per input: the shift holds for all its streams.
class JoinShift {
public:
    void apply(DecodingSide& side, AVRational timeBase, bool formatHasJumps, AVPacket* packet);

private:
    int64_t shift_ = 0;  // added to every packet's times from the first join on (AV_TIME_BASE)
};

// At a lower output frame rate, whether a picture whose successor falls into the same output slot
// is dropped by the frame rate filter. Predicted from the picture's own time (from the output's
// start) and duration, which holds for a constant frame rate; anything irregular is kept.
bool droppedByRate(const StreamPlan& plan, int64_t start, int64_t duration);

// Whether the picture in `packet` will be dropped by the frame rate filter.
bool frameWillBeDropped(const StreamPlan& plan, const AVPacket* packet);

// Puts a decoded frame on the output's timeline (from 0, in the input stream's time base): its
// time, or where the last one ended, or the input's start; and notes where it ends. A picture the
// frame rate filter drops is marked progressive, so that the deinterlacer passes it untouched.
void placeDecodedFrame(const StreamPlan& plan, DecodingSide& side, AVFrame* frame);

// Where the input's data read so far ends, in seconds from its start, after `packet`.
double packetEnd(const StreamPlan& plan, const AVPacket* packet, double reachedBefore);

// Whether the input's data reached the length the input states, give or take what whole files
// are commonly off by. Only the converted streams count.
bool declaredEndReached(const AVFormatContext* input,
                        const std::vector<const StreamPlan*>& converted, double reached);

}  // namespace quenlix
