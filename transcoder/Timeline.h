#pragma once

#include "InputLength.h"
#include "Stream.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

namespace quenlix {

// The timeline of a conversion: the input's times moved to start the output at 0, kept rising
// across joins, and whether the input reached the length it holds. All of it runs on the decoding
// thread. (Which pictures the frame rate filter drops is the pictures' reduction's; see
// PictureReduction.h.)

// Transport and program streams joined end to end (a recording split into parts, DVD titles)
// start their clock again at each join; read as they stand, the later parts would land on times
// already used and be thrown away. Where the format allows such jumps, a step back or a jump of
// more than 10 s moves that packet and every later one of the input on, to go on from where the
// stream stood, as ffmpeg does. One per input: the shift holds for all its streams.
class JoinShift {
public:
    void apply(DecodingSide& side, AVRational timeBase, bool formatHasJumps, AVPacket* packet);

    // How much later the joins have moved the input's data so far, in seconds: the clock that
    // started again counts on; one that jumped ahead counts less.
    double shiftedSeconds() const { return static_cast<double>(shift_) / AV_TIME_BASE; }

private:
    int64_t shift_ = 0;  // added to every packet's times from the first join on (AV_TIME_BASE)
};

// Puts a decoded frame on the output's timeline (from 0, in the input stream's time base): its
// time, or where the last one ended, or the input's start; and notes where it ends. Returns how
// long it lasts, in the input stream's time base.
int64_t placeDecodedFrame(const StreamPlan& plan, DecodingSide& side, AVFrame* frame);

// Where the input's data read so far ends, in seconds from its start, after `packet`.
double packetEnd(const StreamPlan& plan, const AVPacket* packet, double reachedBefore);

// Whether the input's data reached the length the input holds (see InputLength.h: `spans`, as
// measured when it was opened, indexed like its streams), give or take what whole files are
// commonly off by; never where the index lists data beyond the end of the file (see
// StreamSpan::cutOff). Only the converted streams count. `shifted`: the seconds the joins moved the
// data (see JoinShift), for a length measured from the time stamps at both ends.
bool declaredEndReached(const AVFormatContext* input, const std::vector<StreamSpan>& spans,
                        const std::vector<const StreamPlan*>& converted, double reached,
                        double shifted = 0);
// The length that end is held to: what the converted streams hold, in seconds from the output's
// start, `shifted` added; 0 where no length counts (one guessed from the bit rate, or none).
double statedLength(const AVFormatContext* input, const std::vector<StreamSpan>& spans,
                    const std::vector<const StreamPlan*>& converted, double shifted = 0);
// The same, the streams measured from their stated lengths alone.
bool declaredEndReached(const AVFormatContext* input,
                        const std::vector<const StreamPlan*>& converted, double reached);

}  // namespace quenlix
