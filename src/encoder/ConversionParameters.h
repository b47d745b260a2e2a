#pragma once

#include "encoder/Choices.h"
#include "encoder/DeviceLimits.h"
#include "encoder/Languages.h"

#include <QString>

#include <cstdint>

namespace quenlix {

// The settings shared by all files of a run. The choices keep their numbers (Choices.h), so the
// record's bytes are those of the window's lists and of the stored settings.
struct TCommonConversionParameters {
    QString VideoCodec;
    QString AudioCodec;
    QString FileFormat;
    std::uint8_t Channels = 0;
    double VideoBitRate = 0;
    TResolutionType ResolutionType = TResolutionType::Original;  // informational
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    double FrameRate = 0;
    double AudioBitRate = 0;
    std::int32_t Sampling = 0;
    std::int32_t Volume = 0;
    TZoomMode ZoomMode = TZoomMode::FitToScreen;
    // Ends in the separator; the outputs go there with TDestinationMode::DestinationFolder.
    QString DestinationFolder;
    // A level outside "Best" to "Low" (no level chosen) caps no value taken from the source.
    TQualityLevel VideoQuality = TQualityLevel::Best;
    TQualityLevel AudioQuality = TQualityLevel::Best;
    std::int32_t TotalDuration = 0;  // tenths of a second
    // Any code without a name of its own converts, overwriting.
    TOverwriteMode OverwriteMode = TOverwriteMode::Ask;
    TDestinationMode DestinationMode = TDestinationMode::BesideSource;
    bool DeleteSource = false;
    bool KeepOriginalDates = false;
    bool UseVideoBitRateFromDataBase = false;
    bool UseAudioBitRateFromDataBase = false;
    bool UseFrameRateFromDataBase = false;
    bool UseSamplingFromDataBase = false;
    bool UseChannelsCountFromDataBase = false;
    // The video bit rate is held, not only aimed at: the encoder's rate control keeps every two
    // seconds within it (a highest rate of VideoBitRate over a buffer of two seconds' worth), so
    // that busy pictures late in a file cannot take it far over its size. A run kept to a size
    // sets it.
    bool HoldVideoBitRate = false;
    // What the chosen device itself takes, and the model's name for the messages that say an
    // output may not play on it. Limits that are not known (a device file of an older kind)
    // leave the command line and the checks as for a device without limits.
    TDeviceLimits DeviceLimits;
    QString DeviceName;
    // How each file's sound and subtitles are chosen (see TrackChoice.h).
    TLanguageSettings Languages;
};

}  // namespace quenlix
