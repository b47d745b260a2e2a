#pragma once

#include "mainwindow/DeviceSideConfig.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quenlix::cli {

// What `quenlix convert` was told, before it is put into the device side's fields.
struct TConvertOptions {
    QString Device;  // "Type/Manufacturer/Model"; empty: the remembered device
    // Unset: the model's first, or the remembered one.
    std::optional<TQualityLevel> VideoLevel;
    std::optional<TQualityLevel> AudioLevel;
    std::optional<QString> VideoBitRate;
    std::optional<QString> FrameRate;
    std::optional<QString> AudioBitRate;
    std::optional<QString> Sampling;
    std::optional<int> Channels;  // 1 mono, 2 stereo
    std::optional<QString> Size;  // "WxH" or "original"
    std::optional<TZoomMode> Zoom;
    std::optional<QString> Volume;  // a level, or "original"
    QString OutputFolder;           // empty: beside each source
    TOverwriteMode Overwrite = TOverwriteMode::NewName;
    bool DeleteSource = false;
    bool KeepDates = false;
    bool Json = false;
    bool Force = false;   // convert even where the outputs may not fit
    bool Resume = false;  // go on with the interrupted run instead (no files, no settings)
    // --fit SIZE (as typed), --fit-each (the size holds each file) and --fit-device (the room on
    // the removable device the outputs go to).
    QString FitSize;
    bool FitEachFile = false;
    bool FitOnDevice = false;
    // --language and --burn-subtitles: normal language codes; unset, the remembered settings.
    std::optional<QStringList> Languages;
    std::optional<QString> BurnSubtitles;  // empty: "none"
    QStringList Inputs;
};

// "Best", "good", "M"... to their levels; nullopt when no level matches.
std::optional<TQualityLevel> LevelFromText(const QString& text);

// Reads the arguments after "convert". Returns an empty text, or the one line naming what is
// wrong and why.
QString ParseConvertArguments(const QStringList& arguments, TConvertOptions& options);

// Chooses on `device` (a fresh device side) the device named by options.Device, or, without
// one, the device type the window used last with the values it remembers for it (Torlenza.conf,
// which is only read), then puts the options' levels, values and destination into its Fields.
// Returns an empty text or the one line why no device could be chosen; `remembered` tells which
// way it went, `description` names the device and levels ("Mobile Phone/Nokia/N95, video Best,
// audio Good").
QString ChooseDevice(const TConvertOptions& options, DeviceSideConfig& device, QString& description,
                     bool& remembered);

}  // namespace quenlix::cli
