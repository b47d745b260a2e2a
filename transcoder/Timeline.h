#pragma once

#include "InputLength.h"
#include "Stream.h"

#include <cstdint>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

namespace quenlix {

// The timeline of a conversion: the input's times moved to start the output at 0, kept rising
// across joins, the pictures the frame rate filter drops, and whether the input reached the length
// it holds. All of it runs on the decoding thread.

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

// Puts a decoded frame on the output's timeline (from 0, in the input stream's time base): its
// time, or where the last one ended, or the input's start; and notes where it ends. A picture the
// frame rate filter drops is marked progressive, so that the deinterlacer passes it untouched.
void placeDecodedFrame(const StreamPlan& plan, DecodingSide& side, AVFrame* frame);

// Where the input's data read so far ends, in seconds from its start, after `packet`.
double packetEnd(const StreamPlan& plan, const AVPacket* packet, double reachedBefore);

// Whether the input's data reached the length the input holds (see InputLength.h: `spans`, as
// measured when it was opened, indexed like its streams), give or take what whole files are
// commonly off by. Only the converted streams count. `shifted`: the seconds the joins moved the
// data (see JoinShift), for a length measured from the time stamps at both ends.
bool declaredEndReached(const AVFormatContext* input, const std::vector<StreamSpan>& spans,
                        const std::vector<const StreamPlan*>& converted, double reached,
                        double shifted = 0);
// The same, the streams measured from their stated lengths alone.
bool declaredEndReached(const AVFormatContext* input,
                        const std::vector<const StreamPlan*>& converted, double reached);

}  // namespace quenlix
