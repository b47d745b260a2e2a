#include "mainwindow/QualityLevels.h"

#include "encoder/NumberText.h"

namespace quenlix {

namespace {

// The profile's text, or the placeholder when the profile has none; `fromSource` tells which.
QString valueOrPlaceholder(const QString& profileValue, std::int32_t placeholder,
                           bool& fromSource) {
    fromSource = profileValue.isEmpty();
    return fromSource ? IntToStr(placeholder) : profileValue;
}

}  // namespace

std::optional<TLevelPlaceholders> LevelPlaceholders(int level) {
    const std::optional<TLevelCaps> caps = LevelCaps(level);
    if (!caps) return std::nullopt;
    return TLevelPlaceholders{IntToStr(caps->VideoBitRate), IntToStr(caps->FrameRate),
                              IntToStr(caps->AudioBitRate), IntToStr(caps->Sampling),
                              caps->Channels};
}

std::optional<TVideoLevelValues> VideoLevelValues(const TDeviceModel& model, int level) {
    const std::optional<TLevelCaps> caps = LevelCaps(level);
    if (!caps) return std::nullopt;
    const TVideoQualityOption& video = model.Level(level).Video;
    TVideoLevelValues values;
    values.BitRate =
        valueOrPlaceholder(video.BitRate, caps->VideoBitRate, values.UseVideoBitRateFromDataBase);
    values.FrameRate =
        valueOrPlaceholder(video.FrameRate, caps->FrameRate, values.UseFrameRateFromDataBase);
    return values;
}

std::optional<TAudioLevelValues> AudioLevelValues(const TDeviceModel& model, int level) {
    const std::optional<TLevelCaps> caps = LevelCaps(level);
    if (!caps) return std::nullopt;
    const TAudioQualityOption& audio = model.Level(level).Audio;
    TAudioLevelValues values;
    values.BitRate =
        valueOrPlaceholder(audio.BitRate, caps->AudioBitRate, values.UseAudioBitRateFromDataBase);
    values.Sampling =
        valueOrPlaceholder(audio.Sampling, caps->Sampling, values.UseSamplingFromDataBase);
    // The profile's channel count: none (0) shows the level's placeholder channel, 1 mono,
    // 2 stereo; any other count keeps the buttons as they are.
    if (audio.Channels == 0) {
        values.Channels = caps->Channels == 2 ? TChannelChoice::Stereo : TChannelChoice::Mono;
        values.UseChannelsCountFromDataBase = true;
    } else if (audio.Channels == 1) {
        values.Channels = TChannelChoice::Mono;
    } else if (audio.Channels == 2) {
        values.Channels = TChannelChoice::Stereo;
    } else {
        values.Channels = TChannelChoice::Keep;
    }
    return values;
}

}  // namespace quenlix
