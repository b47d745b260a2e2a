#pragma once

#include "encoder/Choices.h"

#include <cstdint>
#include <optional>

namespace quenlix {

// What a quality level allows for a value that is taken from each source file (a from-source
// flag is set): the source's own value, up to the level's cap. While a flag is set, the window's
// value box shows the cap as the level's placeholder, and the command line applies that same
// cap: the window shows what a run does.
struct TLevelCaps {
    std::int32_t FrameRate;     // frames per second, against the source's frame rate
    std::int32_t VideoBitRate;  // kbit/s, against the source's overall bit rate
    std::int32_t AudioBitRate;  // kbit/s, against the source's audio bit rate
    std::int32_t Sampling;      // Hz, against the source's sampling rate
    std::int32_t Channels;      // 2 stereo, 1 mono: what a source of two or more channels gets
};

// The caps of `level`; nullopt for a code outside "Best" to "Low", which takes every value from
// the source unlimited on the command line and shows no placeholder.
std::optional<TLevelCaps> LevelCaps(TQualityLevel level);
// The same for a list position or a stored level (0 "Best" .. 3 "Low").
std::optional<TLevelCaps> LevelCaps(int position);

}  // namespace quenlix
