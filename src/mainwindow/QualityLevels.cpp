#include "mainwindow/QualityLevels.h"

#include <array>

namespace quenlix {

namespace {

struct PlaceholderRow {
    const char* videoBitRate;
    const char* frameRate;
    const char* audioBitRate;
    const char* sampling;
    int channels;
};

// Rows by level, "Best" first. Below "Best" the sampling placeholder is 22000, not 22050.
constexpr std::array<PlaceholderRow, QualityLevelCount> Placeholders = {{
    {"256", "30", "64", "22050", 2},
    {"128", "15", "32", "22000", 1},
    {"64", "8", "24", "22000", 1},
    {"32", "4", "16", "22000", 1},
}};

bool validLevel(int level) {
    return level >= 0 && level < QualityLevelCount;
}

// The profile's text, or the placeholder when the profile has none; `fromSource` tells which.
QString valueOrPlaceholder(const QString& profileValue, const char* placeholder, bool& fromSource) {
    fromSource = profileValue.isEmpty();
    return fromSource ? QLatin1String(placeholder) : profileValue;
}

}  // namespace

std::optional<TLevelPlaceholders> LevelPlaceholders(int level) {
    if (!validLevel(level)) {
        return std::nullopt;
    }
    const PlaceholderRow& row = Placeholders[level];
    return TLevelPlaceholders{QLatin1String(row.videoBitRate), QLatin1String(row.frameRate),
                              QLatin1String(row.audioBitRate), QLatin1String(row.sampling),
                              row.channels};
}

std::optional<TVideoLevelValues> VideoLevelValues(const TDeviceModel& model, int level) {
    if (!validLevel(level)) {
        return std::nullopt;
    }
    const PlaceholderRow& row = Placeholders[level];
    const TVideoQualityOption& video = model.Level(level).Video;
    TVideoLevelValues values;
    values.BitRate =
        valueOrPlaceholder(video.BitRate, row.videoBitRate, values.UseVideoBitRateFromDataBase);
    values.FrameRate =
        valueOrPlaceholder(video.FrameRate, row.frameRate, values.UseFrameRateFromDataBase);
    return values;
}

std::optional<TAudioLevelValues> AudioLevelValues(const TDeviceModel& model, int level) {
    if (!validLevel(level)) {
        return std::nullopt;
    }
    const PlaceholderRow& row = Placeholders[level];
    const TAudioQualityOption& audio = model.Level(level).Audio;
    TAudioLevelValues values;
    values.BitRate =
        valueOrPlaceholder(audio.BitRate, row.audioBitRate, values.UseAudioBitRateFromDataBase);
    values.Sampling =
        valueOrPlaceholder(audio.Sampling, row.sampling, values.UseSamplingFromDataBase);
    switch (audio.Channels) {
        case 0:
            values.Channels = row.channels == 2 ? TChannelChoice::Stereo : TChannelChoice::Mono;
            values.UseChannelsCountFromDataBase = true;
            break;
        case 1:
            values.Channels = TChannelChoice::Mono;
            break;
        case 2:
            values.Channels = TChannelChoice::Stereo;
            break;
        default:
            values.Channels = TChannelChoice::Keep;
            break;
    }
    return values;
}

}  // namespace quenlix
