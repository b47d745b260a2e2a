#pragma once

#include "common/DiskSpace.h"
#include "devices/DeviceOptions.h"
#include "encoder/ConversionParameters.h"
#include "encoder/FileInfoParser.h"
#include "encoder/SizeFit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace quenlix {

// The "take from source" flags: true while the control shows a level's placeholder nobody has
// claimed, so the run takes that value from each source file instead, limited by the level.
struct TakeFromSource {
    bool VideoBitRate = false;
    bool AudioBitRate = false;
    bool FrameRate = false;
    bool Sampling = false;
    bool ChannelsCount = false;

    bool operator==(const TakeFromSource&) const = default;
};

// What the main window shows on its device side (and the two facts of the list a launch needs),
// read from its controls; a new record holds what the window shows at its first start. Positions
// are item positions, -1 when nothing is selected; for the lists and radio groups of fixed
// choices they are the choices' codes (Choices.h), which the accessors at the end read as
// choices.
struct TDeviceSideFields {
    int FileCount = 0;                     // rows of the conversion list
    int CurrentDeviceType = NoDeviceType;  // or 1 to DeviceTypeCount
    QString ManufacturerText;
    int ManufacturerIndex = -1;
    QString ModelText;
    int ModelIndex = -1;
    int VideoQuality = -1;  // TQualityLevel
    int AudioQuality = -1;
    QString VideoBitRate;
    QString FrameRate;
    QString AudioBitRate;
    QString Sampling;
    bool StereoChecked = false;
    bool MonoChecked = false;
    int ZoomIndex = CodeOf(TZoomMode::FitToScreen);
    QString ZoomText = QLatin1String(ZoomModeNames[CodeOf(TZoomMode::FitToScreen)]);
    int ResolutionType = CodeOf(TResolutionType::Original);
    QString ResolutionX;
    QString ResolutionY;
    int VolumeSelect = CodeOf(TVolumeChoice::Original);
    QString VolumeLevel = QLatin1String(OriginalVolumeText);
    bool PreserveFilesLocation = true;
    bool SaveFilesToFolder = false;
    QString DestPath;
    int OverwriteChoice = CodeOf(TOverwriteMode::Ask);  // -1 none checked
    bool DeleteAfterConversion = false;
    bool SetConvertedAsOriginal = false;
    bool ShowFileInfo = true;  // the file information panel shows on a first start
    bool VideoConfigVisible = false;
    bool AudioConfigVisible = false;
    TakeFromSource FromSource;
    // The size the run keeps to: "Fit into" as typed (empty: none), whether it holds each file
    // on its own rather than the whole list, and "Fit on the device" (the room on the removable
    // device the outputs go to, which then takes the place of a typed size).
    QString FitSize;
    bool FitEachFile = false;
    bool FitOnDevice = false;

    // The choices the positions above stand for; nullopt where none is selected.
    std::optional<TQualityLevel> VideoLevel() const {
        return ChoiceOf<TQualityLevel>(VideoQuality);
    }
    std::optional<TQualityLevel> AudioLevel() const {
        return ChoiceOf<TQualityLevel>(AudioQuality);
    }
    std::optional<TZoomMode> Zoom() const { return ChoiceOf<TZoomMode>(ZoomIndex); }
    std::optional<TResolutionType> Resolution() const {
        return ChoiceOf<TResolutionType>(ResolutionType);
    }
    std::optional<TVolumeChoice> Volume() const { return ChoiceOf<TVolumeChoice>(VolumeSelect); }
    std::optional<TOverwriteMode> Overwrite() const {
        return ChoiceOf<TOverwriteMode>(OverwriteChoice);
    }
};

// The outcome of the launch checks: Number 0 when every check passed, otherwise the number
// (1 to 18) of the first that failed, with its message and icon.
struct TLaunchCheck {
    int Number = 0;
    QString Message;
    bool QuestionIcon = false;  // the question mark; otherwise the warning sign

    bool Passed() const { return Number == 0; }
};

// Runs the launch checks in their fixed order and stops at the first failure. After the checks
// of presence and form (1 to 18), each value the run takes must be one that the encoders of
// `model` (any device when it is empty) can take: 19 video bit rate, 20 audio bit rate, 21 frame
// rate, 22 sampling (those four unless taken from the source), 23 width, 24 height, 25 volume
// (those three when they are whole numbers; FillConversionParameters names any other text), 26
// the frame size (ValueProblem, FrameSizeProblem).
TLaunchCheck CheckConversionFields(const TDeviceSideFields& fields,
                                   const TDeviceModel& model = TDeviceModel());

// The whole number in `text` (decimal, optional sign, blanks around allowed); nullopt otherwise.
std::optional<std::int32_t> ReadWholeNumber(const QString& text);

// The destination folder as the run uses it: `folder` ending in the separator.
QString WithTrailingSeparator(const QString& folder);

// Fills `parameters` for a run from fields that passed CheckConversionFields, in order: the
// numbers, the choices, the destination, the levels and options, then the codecs and format of
// `model` (the store's answer for the selected model; empty texts for a model it does not hold)
// and `totalDuration` (tenths of a second). The from-source flags are copied; a value whose flag
// is set becomes 0 (Channels keeps its previous value); DestinationFolder is left alone when the
// outputs go beside their sources. Returns a message naming the field and its text when the
// width, height or volume is not a whole number, or the width or height is not above 0; the
// fields before it keep their new values and the run must not start.
std::optional<QString> FillConversionParameters(const TDeviceSideFields& fields,
                                                const TDeviceModel& model,
                                                std::int32_t totalDuration,
                                                TCommonConversionParameters& parameters);

// ---- size and space before a run ------------------------------------------------------------

// One file system that outputs of a run go to, with what the run needs there.
struct TVolumeNeed {
    QString Folder;  // the first output folder of the run on it
    TVolumeInfo Volume;
    std::int64_t NeedBytes = 0;     // the estimates of the outputs that go there, summed
    std::int64_t LargestBytes = 0;  // the largest of those estimates
    QString LargestSource;          // the source whose output that is
    // The run keeps its outputs to a size: NeedBytes is the most the plan lets them take there,
    // not an estimate, and needs no margin.
    bool KeptToSize = false;
};

// The room kept beyond a run's estimate before the free space counts as enough: 15 % of the
// estimate (its error on the measured containers stays within that) and 8 MiB.
std::int64_t SpaceMargin(std::int64_t needBytes);

// The output folder of `source` in a run with `parameters`: the destination folder, or the
// source's own folder.
QString OutputFolderOf(const QString& source, const TCommonConversionParameters& parameters);

// The file systems the outputs of `files` (as the run takes them) go to, in the order first met,
// with the estimates summed per file system. `volumeOf` reads a folder's file system (VolumeOf
// by default; tests give their own). With `fit`, each file its fit holds needs its share and the
// tolerance over it, the most the run lets it take.
QList<TVolumeNeed> VolumeNeeds(
    const TFileInfoArray& files, const TCommonConversionParameters& parameters,
    const std::function<TVolumeInfo(const QString&)>& volumeOf = VolumeOf,
    const TSizeFit* fit = nullptr);

// The removable device every output of `files` goes to (a card, a stick, a player), with its
// free space (Folder the first output folder there, NeedBytes 0): one file system for all the
// output folders, known and removable; nullopt otherwise (no file, several file systems, a
// fixed disk).
std::optional<TVolumeNeed> RemovableDestination(
    const TFileInfoArray& files, const TCommonConversionParameters& parameters,
    const std::function<TVolumeInfo(const QString&)>& volumeOf = VolumeOf);
// The same for the destination the device side's fields show ("Save files to folder" and its
// folder, or beside each source), before any run is planned.
std::optional<TVolumeNeed> RemovableDestination(
    const TDeviceSideFields& fields, const TFileInfoArray& files,
    const std::function<TVolumeInfo(const QString&)>& volumeOf = VolumeOf);
// What "Fit on the device" says beside its box: "Fit on the device (1,234 MB free)".
QString FitOnDeviceText(std::int64_t freeBytes);

// The size a run keeps to as `fields` ask for it, for `files` going out with `parameters`: none
// (TargetBytes 0) when neither a size nor the device is asked for. `error` says why it cannot
// be: a size that is not one, the device asked for where the outputs do not go to one.
TFitRequest FitRequestOf(const TDeviceSideFields& fields, const TFileInfoArray& files,
                         const TCommonConversionParameters& parameters, QString& error,
                         const std::function<TVolumeInfo(const QString&)>& volumeOf = VolumeOf);

// What to ask before a run, in order; each is a Yes/No question ("... Convert anyway?") whose No
// ends the launch. Empty when there is room everywhere (or nothing can be known):
// - a file system with less free space than the estimate plus SpaceMargin: "The converted files
//   need about 1.2 GB; the destination has 640 MB free. Convert anyway?" (the folder named when
//   the run writes to more than one file system);
// - a FAT file system where an output's estimate reaches 4 GiB, which FAT cannot hold.
QStringList SpaceQuestions(const QList<TVolumeNeed>& needs);

}  // namespace quenlix
