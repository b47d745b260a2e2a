#pragma once

#include "devices/DeviceOptions.h"
#include "encoder/LevelCaps.h"

#include <QString>

#include <optional>

namespace quenlix {

// The values shown for a quality level whose profile gives none: the window shows them, and the
// matching from-source flag tells the run to take the value from each source file instead,
// limited by the level. They are the level's caps (LevelCaps), written as the boxes show them.
struct TLevelPlaceholders {
    QString VideoBitRate;
    QString FrameRate;
    QString AudioBitRate;
    QString Sampling;
    int Channels = 0;  // 2 stereo, 1 mono
};

// The placeholders of `level` (0 "Best" .. 3 "Low"); nullopt for any other level.
std::optional<TLevelPlaceholders> LevelPlaceholders(int level);

// What the video side of the window shows for a level.
struct TVideoLevelValues {
    QString BitRate;
    bool UseVideoBitRateFromDataBase = false;  // BitRate is the placeholder
    QString FrameRate;
    bool UseFrameRateFromDataBase = false;  // FrameRate is the placeholder
};

// How a level sets the channel buttons.
enum class TChannelChoice {
    Keep,    // the profile gives a count other than 1 or 2: the buttons stay as they are
    Mono,    // Mono checked, Stereo unchecked
    Stereo,  // Stereo checked, Mono unchecked
};

// What the audio side of the window shows for a level.
struct TAudioLevelValues {
    QString BitRate;
    bool UseAudioBitRateFromDataBase = false;
    QString Sampling;
    bool UseSamplingFromDataBase = false;
    TChannelChoice Channels = TChannelChoice::Keep;
    // True exactly when the profile gives no count (0) and the placeholder channel is shown.
    bool UseChannelsCountFromDataBase = false;
};

// The video values of `level` of `model`: the profile's text where it has one, otherwise the
// placeholder with its flag set. nullopt when `level` is not 0 to 3.
std::optional<TVideoLevelValues> VideoLevelValues(const TDeviceModel& model, int level);

// The audio values of `level` of `model`, likewise; the channel count 0 shows the placeholder
// channel, 1 mono, 2 stereo, any other count keeps the buttons. nullopt when `level` is not 0
// to 3.
std::optional<TAudioLevelValues> AudioLevelValues(const TDeviceModel& model, int level);

}  // namespace quenlix
