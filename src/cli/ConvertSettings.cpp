#include "cli/ConvertSettings.h"

#include "cli/DeviceNames.h"
#include "encoder/Languages.h"
#include "encoder/SizeFit.h"
#include "encoder/ValueRanges.h"
#include "mainwindow/QualityLevels.h"

#include <QRegularExpression>

namespace quenlix::cli {

namespace {

// The name of the level at list position `position`; "?" for none.
QString levelName(int position) {
    const std::optional<TQualityLevel> level = ChoiceOf<TQualityLevel>(position);
    if (!level) return QStringLiteral("?");
    return QLatin1String(QualityLevelNames[static_cast<std::size_t>(CodeOf(*level))]);
}

// The option's value refused by the rule of the window's field, or an empty text.
QString valueError(const QString& option, TValueField field, const QString& value) {
    const std::optional<QString> problem = ValueProblem(field, value);
    return problem ? QStringLiteral("%1 \"%2\": %3").arg(option, value, *problem) : QString();
}

}  // namespace

std::optional<TQualityLevel> LevelFromText(const QString& text) {
    QStringList names;
    for (const char* name : QualityLevelNames) names << QLatin1String(name);
    const TNameMatch match = MatchName(names, text);
    if (match.name.isEmpty()) return std::nullopt;
    return ChoiceOf<TQualityLevel>(static_cast<int>(names.indexOf(match.name)));
}

QString ParseConvertArguments(const QStringList& arguments, TConvertOptions& o) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        if (arg == QLatin1String("--")) {
            o.Inputs += arguments.mid(i + 1);
            break;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            o.Inputs << arg;
            continue;
        }
        QString value;
        bool hasInlineValue = false;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasInlineValue = true;
        }
        const auto flag = [&](bool& target) -> QString {
            if (hasInlineValue) return QStringLiteral("%1 takes no value").arg(arg);
            target = true;
            return {};
        };
        if (arg == QLatin1String("--delete-source")) {
            if (auto e = flag(o.DeleteSource); !e.isEmpty()) return e;
            continue;
        }
        if (arg == QLatin1String("--keep-dates")) {
            if (auto e = flag(o.KeepDates); !e.isEmpty()) return e;
            continue;
        }
        if (arg == QLatin1String("--force")) {
            if (auto e = flag(o.Force); !e.isEmpty()) return e;
            continue;
        }
        if (arg == QLatin1String("--json")) {
            if (auto e = flag(o.Json); !e.isEmpty()) return e;
            continue;
        }
        if (arg == QLatin1String("--fit-each")) {
            if (auto e = flag(o.FitEachFile); !e.isEmpty()) return e;
            continue;
        }
        if (arg == QLatin1String("--fit-device")) {
            if (auto e = flag(o.FitOnDevice); !e.isEmpty()) return e;
            continue;
        }
        if (arg == QLatin1String("--resume")) {
            if (auto e = flag(o.Resume); !e.isEmpty()) return e;
            continue;
        }
        static const QStringList valued = {
            QStringLiteral("--device"),         QStringLiteral("--video"),
            QStringLiteral("--audio"),          QStringLiteral("--video-bitrate"),
            QStringLiteral("--frame-rate"),     QStringLiteral("--audio-bitrate"),
            QStringLiteral("--sampling"),       QStringLiteral("--channels"),
            QStringLiteral("--size"),           QStringLiteral("--zoom"),
            QStringLiteral("--volume"),         QStringLiteral("--output"),
            QStringLiteral("--overwrite"),      QStringLiteral("--language"),
            QStringLiteral("--burn-subtitles"), QStringLiteral("--fit")};
        if (!valued.contains(arg)) return QStringLiteral("unknown option %1").arg(arg);
        if (!hasInlineValue) {
            if (i + 1 >= arguments.size()) return QStringLiteral("%1 needs a value").arg(arg);
            value = arguments.at(++i);
        }
        if (arg == QLatin1String("--device")) {
            o.Device = value;
        } else if (arg == QLatin1String("--fit")) {
            if (!ReadFitSize(value)) {
                return QStringLiteral(
                           "--fit \"%1\": give megabytes (700) or a size with its unit (700M, "
                           "1.5G)")
                    .arg(value);
            }
            o.FitSize = value;
        } else if (arg == QLatin1String("--video") || arg == QLatin1String("--audio")) {
            const std::optional<TQualityLevel> level = LevelFromText(value);
            if (!level) {
                return QStringLiteral("%1 \"%2\": the levels are Best, Good, Medium, Low")
                    .arg(arg, value);
            }
            (arg == QLatin1String("--video") ? o.VideoLevel : o.AudioLevel) = level;
        } else if (arg == QLatin1String("--video-bitrate")) {
            if (auto e = valueError(arg, TValueField::VideoBitRate, value); !e.isEmpty()) return e;
            o.VideoBitRate = value;
        } else if (arg == QLatin1String("--frame-rate")) {
            if (auto e = valueError(arg, TValueField::FrameRate, value); !e.isEmpty()) return e;
            o.FrameRate = value;
        } else if (arg == QLatin1String("--audio-bitrate")) {
            if (auto e = valueError(arg, TValueField::AudioBitRate, value); !e.isEmpty()) return e;
            o.AudioBitRate = value;
        } else if (arg == QLatin1String("--sampling")) {
            if (auto e = valueError(arg, TValueField::Sampling, value); !e.isEmpty()) return e;
            o.Sampling = value;
        } else if (arg == QLatin1String("--channels")) {
            const QString v = value.toLower();
            if (v == QLatin1String("1") || v == QLatin1String("mono")) {
                o.Channels = 1;
            } else if (v == QLatin1String("2") || v == QLatin1String("stereo")) {
                o.Channels = 2;
            } else {
                return QStringLiteral("--channels \"%1\": use mono or stereo").arg(value);
            }
        } else if (arg == QLatin1String("--size")) {
            static const QRegularExpression wxh(QStringLiteral("^\\s*([^xX]+)[xX]([^xX]+)$"));
            if (value.compare(QLatin1String("original"), Qt::CaseInsensitive) != 0) {
                const QRegularExpressionMatch size = wxh.match(value);
                if (!size.hasMatch()) {
                    return QStringLiteral("--size \"%1\": use WxH (320x240) or original")
                        .arg(value);
                }
                if (auto e = valueError(arg, TValueField::Width, size.captured(1)); !e.isEmpty())
                    return e;
                if (auto e = valueError(arg, TValueField::Height, size.captured(2)); !e.isEmpty())
                    return e;
            }
            o.Size = value;
        } else if (arg == QLatin1String("--zoom")) {
            const QString v = value.toLower();
            if (v == QLatin1String("fit")) {
                o.Zoom = TZoomMode::FitToScreen;
            } else if (v == QLatin1String("full")) {
                o.Zoom = TZoomMode::FullScreen;
            } else {
                return QStringLiteral("--zoom \"%1\": use fit or full").arg(value);
            }
        } else if (arg == QLatin1String("--volume")) {
            if (value.compare(QLatin1String("original"), Qt::CaseInsensitive) != 0) {
                if (auto e = valueError(arg, TValueField::Volume, value); !e.isEmpty()) return e;
            }
            o.Volume = value;
        } else if (arg == QLatin1String("--output")) {
            if (value.isEmpty()) return QStringLiteral("--output needs a folder");
            o.OutputFolder = value;
        } else if (arg == QLatin1String("--overwrite")) {
            const QString v = value.toLower();
            if (v == QLatin1String("ask")) {
                o.Overwrite = TOverwriteMode::Ask;
            } else if (v == QLatin1String("replace")) {
                o.Overwrite = TOverwriteMode::Replace;
            } else if (v == QLatin1String("skip")) {
                o.Overwrite = TOverwriteMode::Skip;
            } else if (v == QLatin1String("rename")) {
                o.Overwrite = TOverwriteMode::NewName;
            } else {
                return QStringLiteral("--overwrite \"%1\": use ask, replace, skip or rename")
                    .arg(value);
            }
        } else if (arg == QLatin1String("--language")) {
            QStringList unknown;
            o.Languages = ParseLanguageList(value, &unknown);
            if (!unknown.isEmpty())
                return QStringLiteral(
                           "--language \"%1\": not a language (use names such as "
                           "English or codes such as en, fra)")
                    .arg(unknown.join(QStringLiteral(", ")));
        } else if (arg == QLatin1String("--burn-subtitles")) {
            if (value.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
                o.BurnSubtitles = QString();
            } else {
                const QStringList codes = ParseLanguageList(value);
                if (codes.size() != 1)
                    return QStringLiteral("--burn-subtitles \"%1\": give one language, or none")
                        .arg(value);
                o.BurnSubtitles = codes.first();
            }
        }
    }
    if (!o.FitSize.isEmpty() && o.FitOnDevice)
        return QStringLiteral("--fit and --fit-device cannot be given together: choose one size");
    if (o.FitEachFile && o.FitSize.isEmpty())
        return QStringLiteral("--fit-each needs --fit SIZE, the size of each output");
    return {};
}

QString ChooseDevice(const TConvertOptions& o, DeviceSideConfig& device, QString& description,
                     bool& remembered) {
    TDeviceSideFields& f = device.Fields;
    remembered = o.Device.isEmpty();
    if (!remembered) {
        const QStringList parts = o.Device.split(QLatin1Char('/'));
        if (parts.size() != 3) {
            return QStringLiteral(
                       "--device \"%1\": give TYPE/MANUFACTURER/MODEL, as "
                       "\"Mobile Phone/Nokia/N95\"")
                .arg(o.Device);
        }
        QString error;
        const int type = MatchDeviceType(parts.at(0), error);
        if (type == NoDeviceType) return error;
        if (QString e = LoadDeviceType(device, type); !e.isEmpty()) return e;
        if (QString e = PickManufacturer(device, parts.at(1)); !e.isEmpty()) return e;
        if (QString e = PickModel(device, parts.at(2)); !e.isEmpty()) return e;
    } else {
        // The device side as the window restores it when it opens.
        if (!device.TakeStoredDeviceType()) {
            return QStringLiteral(
                "no device given and none remembered: use --device "
                "\"TYPE/MANUFACTURER/MODEL\" (see quenlix devices)");
        }
        if (QString e = LoadDeviceType(device, device.DeviceType()); !e.isEmpty()) return e;
        if (const auto e = device.RestoreStoredSettings()) return *e;
        if (!device.ModelError().isEmpty()) {
            return QStringLiteral("%1/%2: %3")
                .arg(f.ManufacturerText, f.ModelText, device.ModelError());
        }
        // "Original" is the model's size, also where no size was remembered.
        device.ApplyResolutionType();
    }

    // The levels and values given on the command line, over either, as choosing and typing
    // them in the window does.
    if (o.VideoLevel) {
        f.VideoQuality = CodeOf(*o.VideoLevel);
        device.ApplyVideoLevel();
    }
    if (o.AudioLevel) {
        f.AudioQuality = CodeOf(*o.AudioLevel);
        device.ApplyAudioLevel();
    }
    // A value typed over a level's value is the user's claim: it is no longer taken from the
    // source.
    if (o.VideoBitRate) {
        f.VideoBitRate = *o.VideoBitRate;
        f.FromSource.VideoBitRate = false;
    }
    if (o.FrameRate) {
        f.FrameRate = *o.FrameRate;
        f.FromSource.FrameRate = false;
    }
    if (o.AudioBitRate) {
        f.AudioBitRate = *o.AudioBitRate;
        f.FromSource.AudioBitRate = false;
    }
    if (o.Sampling) {
        f.Sampling = *o.Sampling;
        f.FromSource.Sampling = false;
    }
    if (o.Channels) {
        f.StereoChecked = *o.Channels == 2;
        f.MonoChecked = *o.Channels == 1;
        f.FromSource.ChannelsCount = false;
    }
    if (o.Size) {
        const bool original = o.Size->compare(QLatin1String("original"), Qt::CaseInsensitive) == 0;
        f.ResolutionType = CodeOf(original ? TResolutionType::Original : TResolutionType::Custom);
        device.ApplyResolutionType();
        if (!original) {
            const qsizetype x = o.Size->indexOf(QLatin1Char('x'), 0, Qt::CaseInsensitive);
            f.ResolutionX = o.Size->left(x).trimmed();
            f.ResolutionY = o.Size->mid(x + 1).trimmed();
        }
    }
    if (o.Zoom) {
        f.ZoomIndex = CodeOf(*o.Zoom);
        f.ZoomText = QLatin1String(ZoomModeNames[static_cast<std::size_t>(f.ZoomIndex)]);
    }
    if (o.Volume) {
        const bool original =
            o.Volume->compare(QLatin1String("original"), Qt::CaseInsensitive) == 0;
        f.VolumeSelect = CodeOf(original ? TVolumeChoice::Original : TVolumeChoice::Custom);
        device.ApplyVolumeSelect();
        if (!original) f.VolumeLevel = *o.Volume;
    }

    // Where the outputs go and what happens around them is the command line's alone.
    device.ChooseDestination(o.OutputFolder.isEmpty());
    f.DestPath = o.OutputFolder;
    f.OverwriteChoice = CodeOf(o.Overwrite);
    f.DeleteAfterConversion = o.DeleteSource;
    f.SetConvertedAsOriginal = o.KeepDates;
    f.FitSize = o.FitSize;
    f.FitEachFile = o.FitEachFile;
    f.FitOnDevice = o.FitOnDevice;

    description = QStringLiteral("%1/%2/%3, video %4, audio %5")
                      .arg(DeviceTypeShownName(device.DeviceType()), f.ManufacturerText,
                           f.ModelText, levelName(f.VideoQuality), levelName(f.AudioQuality));
    return {};
}

}  // namespace quenlix::cli
