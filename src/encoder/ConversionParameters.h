#pragma once

#include "encoder/DeviceLimits.h"
#include "encoder/Languages.h"

#include <QString>

#include <cstdint>

namespace quenlix {

// The settings shared by all files of a run.
struct TCommonConversionParameters {
    QString VideoCodec;
    QString AudioCodec;
    QString FileFormat;
    std::uint8_t Channels = 0;
    double VideoBitRate = 0;
    std::uint8_t ResolutionType = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    double FrameRate = 0;
    double AudioBitRate = 0;
    std::int32_t Sampling = 0;
    std::int32_t Volume = 0;
    std::uint8_t ZoomMode = 0;  // 0 Fit to Screen, 1 Full Screen
    QString DestinationFolder;  // ends in the separator
    std::uint8_t VideoQuality = 0;
    std::uint8_t AudioQuality = 0;
    std::int32_t TotalDuration = 0;    // tenths of a second
    std::uint8_t OverwriteMode = 0;    // 0 Ask, 1 Replace, 2 Skip, 3 New name
    std::uint8_t DestinationMode = 0;  // 0 beside the source, 1 DestinationFolder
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
