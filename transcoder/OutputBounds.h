#pragma once

#include <cstdint>
#include <string>

namespace quenlix {

// How far an output may grow. A few damaged bytes can place one picture or one piece of sound
// hours after the rest: the frame rate filter would repeat the last picture, and the resampler
// fill silence, up to there, writing hours of output at many times real time until the disk is
// full, or holding the silence in memory until none is left. So a conversion ends, with a reason,
// where the output would pass the input's length by a tenth and half a minute at least, or its
// size would pass what the device's rates allow for that long several times over. Where the input
// has no length to go by, time stamps that jump an hour or more ahead are damage.
class OutputBounds {
public:
    // `heldSeconds`: the input's length from the output's start (see InputLength.h), 0 where none
    // can be had; `kbps`: the device's video and audio rates together, 0 where none is given.
    OutputBounds(double heldSeconds = 0, double kbps = 0);

    // Whether a decoded frame starting at `start`, where the one before it of its stream ended at
    // `previousEnd` (seconds from the output's start), stays in bounds; `joined`: the seconds that
    // joins of recordings added to the input's length so far (see JoinShift). Empty when it does,
    // else the reason.
    std::string checkFrame(double start, double previousEnd, double joined) const;
    // Whether the output written so far, `seconds` long and of `bytes`, stays in bounds.
    std::string checkOutput(double seconds, int64_t bytes, double joined) const;

    // The furthest the output may reach, in seconds; 0: no bound.
    double timeLimit(double joined) const;
    // The most bytes it may have; 0: no bound.
    int64_t sizeLimit(double joined) const;

    static constexpr const char* kGrewBeyond =
        "The input's time stamps are damaged: the output grew beyond the input's length";
    static constexpr const char* kJumped =
        "The input's time stamps are damaged: they jump forward by hours";

private:
    double held_;
    double kbps_;
};

}  // namespace quenlix
