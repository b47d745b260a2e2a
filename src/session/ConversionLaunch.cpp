/*
 * Takes the device side's fields to a run that may start, in stages. CheckConversionFields finds
 * the first missing or bad value, and FillConversionParameters then reads the same texts into the
 * parameters, so it has to come second. FitRequestOf, VolumeNeeds and SpaceQuestions work from
 * those parameters: the first gives the size to keep to, the second sums what each file system
 * must hold, the third turns a shortage into questions. The functions share no state, and free
 * space is read through the caller's volumeOf.
 */
#include "session/ConversionLaunch.h"

#include "common/GeneralUtils.h"
#include "encoder/OutputSizeEstimate.h"
#include "encoder/ValueRanges.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>

namespace quenlix {

namespace {

// Turns the conversion's exception into an empty result, so that the checks can test a text and
// the filling can fall back with value_or. Only EConvertError is caught; any other exception
// passes through.
std::optional<double> readNumber(const QString& text) {
    try {
        return StrToFloatLoose(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

bool readsAsNumber(const QString& text) {
    return readNumber(text).has_value();
}

TLaunchCheck failed(int number, const char* message) {
    // The first four checks ask for a missing choice, the others for a missing or bad value.
    return TLaunchCheck{number, QLatin1String(message), number <= 4};
}

// The whole number a launch needs from `text`, or the message that abandons the launch.
std::optional<QString> readField(const QString& label, const QString& text, bool positive,
                                 std::int32_t& value) {
    // The value is written only after both tests pass, so a refused text leaves the caller's
    // parameter as it was. With positive set, "0" is refused; without it, "0" and negative numbers
    // are accepted here.
    const std::optional<std::int32_t> number = ReadWholeNumber(text);
    if (!number) {
        return QStringLiteral("Please input valid %1: '%2' is not a whole number").arg(label, text);
    }
    if (positive && *number <= 0) {
        return QStringLiteral("Please input valid %1: '%2' is not greater than 0").arg(label, text);
    }
    value = *number;
    return std::nullopt;
}

// Checks 19 to 26: the values the run takes, within what the device's encoders take.
TLaunchCheck CheckValueRanges(const TDeviceSideFields& f, const TDeviceModel& model) {
    // The order of these rows is the numbering of the checks: the first is 19, so the frame rate
    // is 21 and the volume 25. A row put in the middle would renumber all that follow it, the
    // frame size check included. The texts are references into the fields and are not copied.
    const struct {
        TValueField field;
        const QString& text;
        bool used;
    } values[] = {
        {TValueField::VideoBitRate, f.VideoBitRate, !f.FromSource.VideoBitRate},
        {TValueField::AudioBitRate, f.AudioBitRate, !f.FromSource.AudioBitRate},
        {TValueField::FrameRate, f.FrameRate, !f.FromSource.FrameRate},
        {TValueField::Sampling, f.Sampling, !f.FromSource.Sampling},
        {TValueField::Width, f.ResolutionX, ReadWholeNumber(f.ResolutionX).has_value()},
        {TValueField::Height, f.ResolutionY, ReadWholeNumber(f.ResolutionY).has_value()},
        {TValueField::Volume, f.VolumeLevel, ReadWholeNumber(f.VolumeLevel).has_value()},
    };
    int number = 19;
    for (const auto& v : values) {
        if (v.used) {
            if (auto problem = ValueProblem(v.field, v.text, model.VideoCodec, model.AudioCodec))
                return TLaunchCheck{number, *problem, false};
        }
        // Counted for skipped rows too, so that a check keeps its number whatever the flags say.
        // After the seven rows it stands at 26, the number of the frame size check below.
        ++number;
    }
    const auto width = ReadWholeNumber(f.ResolutionX);
    const auto height = ReadWholeNumber(f.ResolutionY);
    // Width and height have passed their own ranges by now; this tests them as a pair. If either
    // is not a whole number there is no pair to test, and FillConversionParameters refuses that
    // text later.
    if (width && height) {
        if (auto problem = FrameSizeProblem(*width, *height, model.VideoCodec))
            return TLaunchCheck{number, *problem, false};
    }
    return {};
}

}  // namespace

std::optional<std::int32_t> ReadWholeNumber(const QString& text) {
    bool ok = false;
    // Empty text, a fraction such as "12.5", a grouped number such as "1,234" and a number beyond
    // the int range such as "2147483648" all clear ok, so none of them is cut down to a wrong
    // value.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

QString WithTrailingSeparator(const QString& folder) {
    // Qt accepts the forward slash on every platform, while the native separator may be a
    // backslash, so either counts as an ending. Callers rule out an empty folder first: it would
    // come back as the separator alone, which is the root.
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator())) {
        return folder;
    }
    return folder + QDir::separator();
}

TLaunchCheck CheckConversionFields(const TDeviceSideFields& f, const TDeviceModel& model) {
    if (f.FileCount <= 0) return failed(1, "Please add files to conversion list");
    if (f.CurrentDeviceType == NoDeviceType) return failed(2, "Please select device type");
    if (f.ManufacturerText.isEmpty()) return failed(3, "Please select device manufacturer");
    if (f.ModelText.isEmpty()) return failed(4, "Please select device model");
    // Presence is tested before form, so an empty field is reported as something to enter and not
    // as an invalid number. A value taken from the source may be empty here, but its text must
    // still read as a number in the checks further down.
    if (!f.FromSource.AudioBitRate && f.AudioBitRate.isEmpty()) {
        return failed(5, "Please enter Audio Bitrate");
    }
    if (!f.FromSource.Sampling && f.Sampling.isEmpty()) {
        return failed(6, "Please enter Sampling");
    }
    if (!f.StereoChecked && !f.MonoChecked && !f.FromSource.ChannelsCount) {
        return failed(7, "Please enter Chanels");
    }
    if (!f.FromSource.VideoBitRate && f.VideoBitRate.isEmpty()) {
        return failed(8, "Please enter Video Bitrate");
    }
    if (!f.FromSource.FrameRate && f.FrameRate.isEmpty()) {
        return failed(9, "Please enter FrameRate");
    }
    if (f.VolumeLevel.isEmpty()) return failed(10, "Please enter Volume level");
    if (f.ZoomText.isEmpty()) return failed(11, "Please enter Zoom mode");
    if (f.ResolutionX.isEmpty()) return failed(12, "Please enter Resolution width");
    if (f.ResolutionY.isEmpty()) return failed(13, "Please enter Resolution heigth");
    if (!f.PreserveFilesLocation && (f.DestPath.isEmpty() || !QFileInfo(f.DestPath).isDir())) {
        return failed(14, "Please enter correct Destination Path");
    }
    // The value checks apply whatever the flags say: a flagged control shows a numeric
    // placeholder, which passes.
    if (!readsAsNumber(f.VideoBitRate)) return failed(15, "Please input valid Video BitRate");
    if (!readsAsNumber(f.AudioBitRate)) return failed(16, "Please input valid Audio BitRate");
    if (!readsAsNumber(f.FrameRate)) return failed(17, "Please input valid FrameRate");
    // Stricter than the three before it: bit rates and frame rate may have a fraction, but
    // sampling is stored through ReadWholeNumber, so "22050.5" must stop here or it would reach
    // the run as 0.
    if (!ReadWholeNumber(f.Sampling)) return failed(18, "Please input valid Sampling");
    return CheckValueRanges(f, model);
}

std::optional<QString> FillConversionParameters(const TDeviceSideFields& f,
                                                const TDeviceModel& model,
                                                std::int32_t totalDuration,
                                                TCommonConversionParameters& p) {
    p.UseVideoBitRateFromDataBase = f.FromSource.VideoBitRate;
    p.UseAudioBitRateFromDataBase = f.FromSource.AudioBitRate;
    p.UseFrameRateFromDataBase = f.FromSource.FrameRate;
    p.UseSamplingFromDataBase = f.FromSource.Sampling;
    p.UseChannelsCountFromDataBase = f.FromSource.ChannelsCount;

    // The checks have read these texts already; a text they did not pass reads as 0.
    p.AudioBitRate = f.FromSource.AudioBitRate ? 0 : readNumber(f.AudioBitRate).value_or(0);
    p.Sampling = f.FromSource.Sampling ? 0 : ReadWholeNumber(f.Sampling).value_or(0);
    // Stereo wins if both are checked. Neither being checked is what check 7 refuses, so after the
    // checks a choice is always found here.
    if (!f.FromSource.ChannelsCount) {
        if (f.StereoChecked) {
            p.Channels = 2;
        } else if (f.MonoChecked) {
            p.Channels = 1;
        }
    }
    p.VideoBitRate = f.FromSource.VideoBitRate ? 0 : readNumber(f.VideoBitRate).value_or(0);
    p.FrameRate = f.FromSource.FrameRate ? 0 : readNumber(f.FrameRate).value_or(0);
    // The first zoom item fits the picture; any other position stretches it.
    p.ZoomMode =
        f.Zoom() == TZoomMode::FitToScreen ? TZoomMode::FitToScreen : TZoomMode::FullScreen;
    // Informational: a list without a selection keeps its position's byte, as the levels do.
    p.ResolutionType = static_cast<TResolutionType>(f.ResolutionType);

    // A frame of no size cannot be fitted into, so width and height must be above 0.
    if (auto error = readField(QStringLiteral("Resolution width"), f.ResolutionX, true, p.Width)) {
        return error;
    }
    if (auto error =
            readField(QStringLiteral("Resolution heigth"), f.ResolutionY, true, p.Height)) {
        return error;
    }
    // The sign is not tested here, unlike for width and height; the range of a volume is the
    // matter of check 25.
    if (auto error = readField(QStringLiteral("Volume level"), f.VolumeLevel, false, p.Volume)) {
        return error;
    }

    // With no overwrite choice checked, the mode the caller passed in stays.
    if (const std::optional<TOverwriteMode> mode = f.Overwrite()) p.OverwriteMode = *mode;
    // Keeping the files' location wins over a chosen folder when both are set. When neither is,
    // the destination mode and folder keep the values they came with.
    if (f.PreserveFilesLocation) {
        p.DestinationMode = TDestinationMode::BesideSource;
    } else if (f.SaveFilesToFolder) {
        p.DestinationMode = TDestinationMode::DestinationFolder;
        p.DestinationFolder = WithTrailingSeparator(f.DestPath);
    }
    // A list without a selection (-1) gives a code outside the levels, which caps nothing.
    p.AudioQuality = static_cast<TQualityLevel>(f.AudioQuality);
    p.VideoQuality = static_cast<TQualityLevel>(f.VideoQuality);
    p.DeleteSource = f.DeleteAfterConversion;
    p.KeepOriginalDates = f.SetConvertedAsOriginal;
    p.VideoCodec = model.VideoCodec;
    p.AudioCodec = model.AudioCodec;
    p.FileFormat = model.FileFormat;
    p.TotalDuration = totalDuration;
    // A model whose limits cannot be read gives no run: its outputs could not be made for the
    // device nor checked against it.
    QString limitsError;
    // Read near the end, so on failure the other parameters already have their new values, while
    // DeviceLimits and DeviceName keep the old ones. The returned message is what tells the caller
    // not to start.
    const std::optional<TDeviceLimits> limits =
        ReadDeviceLimits(model.Limits, model.VideoCodec, &limitsError);
    if (!limits) {
        return QStringLiteral("The limits of the device \"%1\" cannot be read: %2")
            .arg(model.Name, limitsError);
    }
    p.DeviceLimits = *limits;
    p.DeviceName = model.Name;
    return std::nullopt;
}

std::int64_t SpaceMargin(std::int64_t needBytes) {
    constexpr std::int64_t kMiB = 1024 * 1024;
    // Multiplying before dividing keeps the percentage from being rounded to zero in whole-number
    // arithmetic. A need of 700 MiB gives 105 + 8 = 113 MiB of margin.
    return needBytes * 15 / 100 + 8 * kMiB;
}

QString OutputFolderOf(const QString& source, const TCommonConversionParameters& parameters) {
    if (parameters.DestinationMode == TDestinationMode::DestinationFolder) {
        return parameters.DestinationFolder;
    }
    // Worked out from the path alone, without resolving symbolic links, so one real folder may
    // appear under two names. VolumeNeeds brings such names together again by the volume's Id.
    return QFileInfo(source).absolutePath();
}

QList<TVolumeNeed> VolumeNeeds(const TFileInfoArray& files,
                               const TCommonConversionParameters& parameters,
                               const std::function<TVolumeInfo(const QString&)>& volumeOf,
                               const TSizeFit* fit) {
    QList<TVolumeNeed> needs;
    QHash<QString, qsizetype> byFolder;  // folder -> entry of needs, so each is read once
    for (qsizetype index = 0; index < files.size(); ++index) {
        const TFileInfo& info = files.at(index);
        // A file the fit holds is counted at its planned share with the tolerance added, rounded
        // up to a whole byte; any other file is counted at its estimate.
        const bool kept = fit && fit->Holds(static_cast<int>(index));
        const std::optional<std::int64_t> bytes =
            kept ? std::optional<std::int64_t>(static_cast<std::int64_t>(
                       std::ceil(static_cast<double>(fit->ShareBytes(static_cast<int>(index))) *
                                 (1 + TSizeFit::kTolerance))))
                 : EstimateOutputSize(info, parameters);
        // A file whose size cannot be estimated adds nothing, and its folder is not looked up for
        // it, so the sums may be below what the run writes.
        if (!bytes) continue;
        const QString folder = OutputFolderOf(info.FilePath, parameters);
        qsizetype at = byFolder.value(folder, -1);
        if (at < 0) {
            const TVolumeInfo volume = volumeOf(folder);
            // Folders on one volume must share an entry, or the same free space would be counted
            // once for each folder. With /m/a and /m/b on one volume, the second finds the first's
            // entry and adds to it. Known entries have distinct Ids, so at most one matches. An
            // unknown volume matches nothing and gets an entry of its own.
            for (qsizetype i = 0; i < needs.size() && volume.Known; ++i) {
                if (needs.at(i).Volume.Known && needs.at(i).Volume.Id == volume.Id) at = i;
            }
            if (at < 0) {
                TVolumeNeed need;
                need.Folder = folder;
                need.Volume = volume;
                needs.append(need);
                at = needs.size() - 1;
            }
            // A position is stored, not a pointer, because appending to the list may move its
            // entries. The reference below is taken after any append for the same reason.
            byFolder.insert(folder, at);
        }
        TVolumeNeed& need = needs[at];
        need.NeedBytes += *bytes;
        if (kept) need.KeptToSize = true;
        // Of equal sizes the first file met stays the one that is named.
        if (*bytes > need.LargestBytes) {
            need.LargestBytes = *bytes;
            need.LargestSource = info.FilePath;
        }
    }
    return needs;
}

std::optional<TVolumeNeed> RemovableDestination(
    const TFileInfoArray& files, const TCommonConversionParameters& parameters,
    const std::function<TVolumeInfo(const QString&)>& volumeOf) {
    std::optional<TVolumeNeed> device;
    QSet<QString> seen;
    for (const TFileInfo& info : files) {
        if (info.FilePath.isEmpty()) continue;  // a record without a file
        const QString folder = OutputFolderOf(info.FilePath, parameters);
        if (seen.contains(folder)) continue;
        seen.insert(folder);
        const TVolumeInfo volume = volumeOf(folder);
        // The answer is all or nothing: one folder on a fixed or unknown volume means the outputs
        // cannot be treated as going to one device, whatever the other folders are.
        if (!volume.Known || !volume.Removable) return std::nullopt;
        if (!device) {
            device = TVolumeNeed();
            device->Folder = folder;
            device->Volume = volume;
        } else if (device->Volume.Id != volume.Id) {
            return std::nullopt;
        }
    }
    // Still empty when no record had a file, so an empty list gives no device.
    return device;
}

std::optional<TVolumeNeed> RemovableDestination(
    const TDeviceSideFields& fields, const TFileInfoArray& files,
    const std::function<TVolumeInfo(const QString&)>& volumeOf) {
    TCommonConversionParameters parameters;
    // Only the destination mode and folder are set, since OutputFolderOf reads nothing else from
    // the parameters.
    parameters.DestinationMode = fields.SaveFilesToFolder ? TDestinationMode::DestinationFolder
                                                          : TDestinationMode::BesideSource;
    if (fields.SaveFilesToFolder) {
        if (fields.DestPath.trimmed().isEmpty()) return std::nullopt;
        parameters.DestinationFolder = WithTrailingSeparator(fields.DestPath);
        // One folder for every output: its device, with or without files listed yet.
        const TFileInfo any = [&] {
            TFileInfo info;
            // The name is never opened. It only keeps the path from being empty, which would have
            // the record skipped as one without a file.
            info.FilePath = parameters.DestinationFolder + QStringLiteral("any");
            return info;
        }();
        return RemovableDestination(TFileInfoArray{any}, parameters, volumeOf);
    }
    return RemovableDestination(files, parameters, volumeOf);
}

QString FitOnDeviceText(std::int64_t freeBytes) {
    QLocale locale;
    // Whole units of 1024 * 1024 bytes, rounded down so that the text does not promise more room
    // than there is: 1293942784 bytes show as 1234, grouped in the manner of the user's locale.
    return QStringLiteral("Fit on the device (%1 MB free)")
        .arg(locale.toString(static_cast<qlonglong>(freeBytes / (1024 * 1024))));
}

TFitRequest FitRequestOf(const TDeviceSideFields& fields, const TFileInfoArray& files,
                         const TCommonConversionParameters& parameters, QString& error,
                         const std::function<TVolumeInfo(const QString&)>& volumeOf) {
    TFitRequest request;
    error.clear();
    // Decided before the typed size is looked at, so a leftover or unreadable text in that field
    // cannot cause an error while the device is asked for.
    if (fields.FitOnDevice) {
        const std::optional<TVolumeNeed> device = RemovableDestination(files, parameters, volumeOf);
        if (!device) {
            error = QStringLiteral(
                "The outputs do not go to a removable device, so they cannot be fitted on "
                "one. Choose a folder on the device as the destination, or fit into a size.");
            return request;
        }
        int count = 0;
        // Records without a file are left out, as RemovableDestination leaves them out, so the
        // target is worked out for the real files only.
        for (const TFileInfo& info : files) count += info.FilePath.isEmpty() ? 0 : 1;
        request.TargetBytes = DeviceFitTarget(device->Volume.FreeBytes, count);
        request.OnDevice = true;
        if (request.TargetBytes <= 0) {
            error = QStringLiteral("The device has no room left (%1 free).")
                        .arg(SizeText(device->Volume.FreeBytes));
            // A target of 0 also means that no fit was asked for, so the caller has to look at the
            // error to tell the two apart.
            request.TargetBytes = 0;
        }
        return request;
    }
    // Blank text is no request and no error: the target stays 0.
    if (fields.FitSize.trimmed().isEmpty()) return request;
    const std::optional<std::int64_t> size = ReadFitSize(fields.FitSize);
    if (!size) {
        error = QStringLiteral(
                    "\"%1\" is not a size to fit into: give megabytes (700) or a size with its "
                    "unit (700M, 1.5G).")
                    .arg(fields.FitSize.trimmed());
        return request;
    }
    request.TargetBytes = *size;
    request.Scope = fields.FitEachFile ? TFitScope::EachFile : TFitScope::WholeList;
    return request;
}

QStringList SpaceQuestions(const QList<TVolumeNeed>& needs) {
    QStringList questions;
    // The folder is named in the space question only when more than one known volume is involved;
    // with one, the destination is plain.
    qsizetype known = 0;
    for (const TVolumeNeed& need : needs)
        if (need.Volume.Known) ++known;
    for (const TVolumeNeed& need : needs) {
        if (!need.Volume.Known || need.NeedBytes <= 0) continue;
        const std::int64_t margin = need.KeptToSize ? 0 : SpaceMargin(need.NeedBytes);
        // For a need of 1000 MiB the margin is 158 MiB, so the question comes below 1158 MiB free.
        // When the outputs are kept to a size it comes below 1000 MiB. Having exactly enough asks
        // nothing.
        if (need.Volume.FreeBytes < need.NeedBytes + margin) {
            const QString destination =
                known > 1 ? QStringLiteral("the destination \"%1\"").arg(need.Folder)
                          : QStringLiteral("the destination");
            questions.append(
                QStringLiteral("The converted files need about %1; %2 has %3 free. Convert anyway?")
                    .arg(SizeText(need.NeedBytes), destination, SizeText(need.Volume.FreeBytes)));
        }
        // Tested apart from the free space, so one volume can raise both questions. The largest
        // single output counts here, not the sum: many small files may total far more than the
        // limit without a question.
        if (need.Volume.Fat && need.LargestBytes > kFatLargestFile) {
            questions.append(
                QStringLiteral("The output of \"%1\" needs about %2, but the destination \"%3\" "
                               "is a FAT file system, which cannot hold a file of 4 GB or more. "
                               "Convert anyway?")
                    .arg(need.LargestSource, SizeText(need.LargestBytes), need.Folder));
        }
    }
    return questions;
}

}  // namespace quenlix
