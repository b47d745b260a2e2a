#include "encoder/LevelCaps.h"

namespace quenlix {

namespace {

// Rows by level, "Best" first.
constexpr std::array<TLevelCaps, QualityLevelCount> kCaps = {{
    // fps, video kbit/s, audio kbit/s, sampling Hz, channels
    {30, 256, 64, 22050, 2},
    {15, 128, 32, 8000, 1},
    {8, 64, 24, 8000, 1},
    {4, 32, 16, 8000, 1},
}};

}  // namespace

std::optional<TLevelCaps> LevelCaps(TQualityLevel level) {
    return LevelCaps(CodeOf(level));
}

std::optional<TLevelCaps> LevelCaps(int position) {
    if (!ChoiceOf<TQualityLevel>(position)) return std::nullopt;
    return kCaps[static_cast<std::size_t>(position)];
}

}  // namespace quenlix
