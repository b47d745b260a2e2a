#include "cli/ConvertSettings.h"

#include "mainwindow/InterfaceFieldsShot.h"
#include "mainwindow/QualityLevels.h"

#include <QRegularExpression>

namespace quenlix::cli {

namespace {

// Sets the video side for a level, as choosing it in the window does.
void applyVideoLevel(TDeviceSideFields& f, const TDeviceModel& model, int level) {
    f.VideoQuality = level;
    const auto values = VideoLevelValues(model, level);
    if (!values) return;
    f.VideoBitRate = values->BitRate;
    f.UseVideoBitRateFromDataBase = values->UseVideoBitRateFromDataBase;
    f.FrameRate = values->FrameRate;
    f.UseFrameRateFromDataBase = values->UseFrameRateFromDataBase;
}

void applyAudioLevel(TDeviceSideFields& f, const TDeviceModel& model, int level) {
    f.AudioQuality = level;
    const auto values = AudioLevelValues(model, level);
    if (!values) return;
    f.AudioBitRate = values->BitRate;
    f.UseAudioBitRateFromDataBase = values->UseAudioBitRateFromDataBase;
    f.Sampling = values->Sampling;
    f.UseSamplingFromDataBase = values->UseSamplingFromDataBase;
    if (values->Channels == TChannelChoice::Stereo) {
        f.StereoChecked = true;
        f.MonoChecked = false;
    } else if (values->Channels == TChannelChoice::Mono) {
        f.StereoChecked = false;
        f.MonoChecked = true;
    }
    f.UseChannelsCountFromDataBase = values->UseChannelsCountFromDataBase;
}

// A model freshly chosen: its resolution, level "Best" on both sides, the window's defaults.
void applyModel(TDeviceSideFields& f, const TDeviceModel& model) {
    f.ResolutionType = 0;
    f.ResolutionX = model.ResolutionX;
    f.ResolutionY = model.ResolutionY;
    f.ZoomIndex = 0;
    f.ZoomText = QStringLiteral("Fit to Screen");
    f.VolumeSelect = 0;
    f.VolumeLevel = QStringLiteral("100");
    applyVideoLevel(f, model, 0);
    applyAudioLevel(f, model, 0);
}

QString levelName(int level) {
    if (level < 0 || level >= QualityLevelCount) return QStringLiteral("?");
    return QLatin1String(QualityLevelNames[static_cast<std::size_t>(level)]);
}

QString ambiguity(const QString& what, const QString& typed, const TNameMatch& match,
                  const QStringList& all) {
    const bool ambiguous = match.candidates.size() < all.size() || all.size() == 1;
    QStringList shown = match.candidates;
    if (shown.size() > 12) {
        shown = shown.mid(0, 12);
        shown << QStringLiteral("... (%1 in all)").arg(match.candidates.size());
    }
    return QStringLiteral("%1 \"%2\" is %3; candidates: %4")
        .arg(what, typed, ambiguous ? QStringLiteral("ambiguous") : QStringLiteral("unknown"),
             shown.join(QStringLiteral(", ")));
}

}  // namespace

int LevelFromText(const QString& text) {
    QStringList names;
    for (const char* name : QualityLevelNames) names << QLatin1String(name);
    const TNameMatch match = MatchName(names, text);
    return match.name.isEmpty() ? -1 : static_cast<int>(names.indexOf(match.name));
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
        if (arg == QLatin1String("--json")) {
            if (auto e = flag(o.Json); !e.isEmpty()) return e;
            continue;
        }
        static const QStringList valued = {
            QStringLiteral("--device"),      QStringLiteral("--video"),
            QStringLiteral("--audio"),       QStringLiteral("--video-bitrate"),
            QStringLiteral("--frame-rate"),  QStringLiteral("--audio-bitrate"),
            QStringLiteral("--sampling"),    QStringLiteral("--channels"),
            QStringLiteral("--size"),        QStringLiteral("--zoom"),
            QStringLiteral("--volume"),      QStringLiteral("--output"),
            QStringLiteral("--overwrite")};
        if (!valued.contains(arg)) return QStringLiteral("unknown option %1").arg(arg);
        if (!hasInlineValue) {
            if (i + 1 >= arguments.size()) return QStringLiteral("%1 needs a value").arg(arg);
            value = arguments.at(++i);
        }
        if (arg == QLatin1String("--device")) {
            o.Device = value;
        } else if (arg == QLatin1String("--video") || arg == QLatin1String("--audio")) {
            const int level = LevelFromText(value);
            if (level < 0) {
                return QStringLiteral("%1 \"%2\": the levels are Best, Good, Medium, Low")
                    .arg(arg, value);
            }
            (arg == QLatin1String("--video") ? o.VideoLevel : o.AudioLevel) = level;
        } else if (arg == QLatin1String("--video-bitrate")) {
            o.VideoBitRate = value;
        } else if (arg == QLatin1String("--frame-rate")) {
            o.FrameRate = value;
        } else if (arg == QLatin1String("--audio-bitrate")) {
            o.AudioBitRate = value;
        } else if (arg == QLatin1String("--sampling")) {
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
            if (value.compare(QLatin1String("original"), Qt::CaseInsensitive) != 0 &&
                !wxh.match(value).hasMatch()) {
                return QStringLiteral("--size \"%1\": use WxH (320x240) or original").arg(value);
            }
            o.Size = value;
        } else if (arg == QLatin1String("--zoom")) {
            const QString v = value.toLower();
            if (v == QLatin1String("fit")) {
                o.Zoom = 0;
            } else if (v == QLatin1String("full")) {
                o.Zoom = 1;
            } else {
                return QStringLiteral("--zoom \"%1\": use fit or full").arg(value);
            }
        } else if (arg == QLatin1String("--volume")) {
            o.Volume = value;
        } else if (arg == QLatin1String("--output")) {
            if (value.isEmpty()) return QStringLiteral("--output needs a folder");
            o.OutputFolder = value;
        } else if (arg == QLatin1String("--overwrite")) {
            static const QStringList policies = {QStringLiteral("ask"), QStringLiteral("replace"),
                                                 QStringLiteral("skip"), QStringLiteral("rename")};
            const qsizetype policy = policies.indexOf(value.toLower());
            if (policy < 0) {
                return QStringLiteral("--overwrite \"%1\": use ask, replace, skip or rename")
                    .arg(value);
            }
            o.Overwrite = static_cast<int>(policy);
        }
    }
    return {};
}

QString ChooseDevice(const TConvertOptions& o, TDeviceCatalog& catalog, TChosenDevice& chosen,
                     bool& remembered) {
    TDeviceSideFields& f = chosen.Fields;
    remembered = o.Device.isEmpty();
    int type = 0;
    QString manufacturer;
    QString model;
    if (!remembered) {
        const QStringList parts = o.Device.split(QLatin1Char('/'));
        if (parts.size() != 3) {
            return QStringLiteral("--device \"%1\": give TYPE/MANUFACTURER/MODEL, as "
                                  "\"Mobile Phone/Nokia/N95\"")
                .arg(o.Device);
        }
        QString error;
        type = MatchDeviceType(parts.at(0), error);
        if (type == 0) return error;
        if (QString e = catalog.Load(type); !e.isEmpty()) return e;
        const QStringList manufacturers = catalog.Manufacturers();
        const TNameMatch m = MatchName(manufacturers, parts.at(1));
        if (m.name.isEmpty()) {
            return ambiguity(QStringLiteral("manufacturer"), parts.at(1), m, manufacturers);
        }
        manufacturer = m.name;
        const QStringList models = catalog.Models(manufacturer);
        const TNameMatch mm = MatchName(models, parts.at(2));
        if (mm.name.isEmpty()) {
            return ambiguity(QStringLiteral("model of %1").arg(manufacturer), parts.at(2), mm,
                             models);
        }
        model = mm.name;
    } else {
        // The device side as the window restores it when it opens.
        type = ReadStoredDeviceType();
        if (type == 0) {
            return QStringLiteral("no device given and none remembered: use --device "
                                  "\"TYPE/MANUFACTURER/MODEL\" (see quenlix devices)");
        }
        if (QString e = catalog.Load(type); !e.isEmpty()) return e;
        TInterfaceFieldsShot shot(type);
        const QStringList manufacturers = catalog.Manufacturers();
        const int mi = shot.ReadManufacturer();
        if (mi >= 0 && mi < manufacturers.size()) {
            manufacturer = manufacturers.at(mi);
            const QStringList models = catalog.Models(manufacturer);
            const int mo = shot.ReadModel();
            if (mo >= 0 && mo < models.size()) model = models.at(mo);
        }
    }
    f.CurrentDeviceType = type;
    f.ManufacturerText = manufacturer;
    f.ModelText = model;
    if (!model.isEmpty()) {
        try {
            chosen.Model = catalog.Model(manufacturer, model);
        } catch (const EDeviceOptionsError& e) {
            return QStringLiteral("%1/%2: %3").arg(manufacturer, model, e.message());
        }
    }
    applyModel(f, chosen.Model);

    if (remembered) {
        // The remembered levels and values, then the from-source flags, as the window reads
        // them back.
        TInterfaceFieldsShot shot(type);
        applyVideoLevel(f, chosen.Model, shot.ReadVideoQuality());
        applyAudioLevel(f, chosen.Model, shot.ReadAudioQuality());
        if (const QString t = shot.ReadAudioBitRate(); !t.isEmpty()) f.AudioBitRate = t;
        if (const QString t = shot.ReadVideoBitRate(); !t.isEmpty()) f.VideoBitRate = t;
        if (const QString t = shot.ReadFrameRate(); !t.isEmpty()) f.FrameRate = t;
        if (const QString t = shot.ReadSampling(); !t.isEmpty()) f.Sampling = t;
        f.ZoomIndex = shot.ReadZoom() == 1 ? 1 : 0;
        const QString chanels = shot.ReadAudioChanels();
        if (!chanels.isEmpty()) {
            f.StereoChecked = chanels == QLatin1String("stereo");
            f.MonoChecked = chanels == QLatin1String("mono");
        }
        f.ResolutionType = shot.ReadResolution() == 1 ? 1 : 0;
        if (f.ResolutionType == 1) {
            f.ResolutionX = shot.ReadResolutionX();
            f.ResolutionY = shot.ReadResolutionY();
        }
        f.VolumeSelect = shot.ReadAudioVolume() == 1 ? 1 : 0;
        const QString level = shot.ReadAudioVolumeLevel();
        if (f.VolumeSelect == 1 && !level.isEmpty()) f.VolumeLevel = level;
        f.UseVideoBitRateFromDataBase = shot.ReadUseVideoBitRateFromDataBase();
        f.UseAudioBitRateFromDataBase = shot.ReadUseAudioBitRateFromDataBase();
        f.UseFrameRateFromDataBase = shot.ReadUseFrameRateFromDataBase();
        f.UseSamplingFromDataBase = shot.ReadUseSamplingFromDataBase();
        f.UseChannelsCountFromDataBase = shot.ReadUseChannelsCountFromDataBase();
    }

    // The levels and values given on the command line, over either.
    if (o.VideoLevel >= 0) applyVideoLevel(f, chosen.Model, o.VideoLevel);
    if (o.AudioLevel >= 0) applyAudioLevel(f, chosen.Model, o.AudioLevel);
    // A value typed over a level's value is the user's claim, as typing in the window is.
    if (o.VideoBitRate) {
        f.VideoBitRate = *o.VideoBitRate;
        f.UseVideoBitRateFromDataBase = false;
    }
    if (o.FrameRate) {
        f.FrameRate = *o.FrameRate;
        f.UseFrameRateFromDataBase = false;
    }
    if (o.AudioBitRate) {
        f.AudioBitRate = *o.AudioBitRate;
        f.UseAudioBitRateFromDataBase = false;
    }
    if (o.Sampling) {
        f.Sampling = *o.Sampling;
        f.UseSamplingFromDataBase = false;
    }
    if (o.Channels) {
        f.StereoChecked = *o.Channels == 2;
        f.MonoChecked = *o.Channels == 1;
        f.UseChannelsCountFromDataBase = false;
    }
    if (o.Size) {
        if (o.Size->compare(QLatin1String("original"), Qt::CaseInsensitive) == 0) {
            f.ResolutionType = 0;
            f.ResolutionX = chosen.Model.ResolutionX;
            f.ResolutionY = chosen.Model.ResolutionY;
        } else {
            const qsizetype x = o.Size->indexOf(QLatin1Char('x'), 0, Qt::CaseInsensitive);
            f.ResolutionType = 1;
            f.ResolutionX = o.Size->left(x).trimmed();
            f.ResolutionY = o.Size->mid(x + 1).trimmed();
        }
    }
    if (o.Zoom) f.ZoomIndex = *o.Zoom;
    f.ZoomText = f.ZoomIndex == 1 ? QStringLiteral("Full Screen") : QStringLiteral("Fit to Screen");
    if (o.Volume) {
        if (o.Volume->compare(QLatin1String("original"), Qt::CaseInsensitive) == 0) {
            f.VolumeSelect = 0;
            f.VolumeLevel = QStringLiteral("100");
        } else {
            f.VolumeSelect = 1;
            f.VolumeLevel = *o.Volume;
        }
    }

    f.PreserveFilesLocation = o.OutputFolder.isEmpty();
    f.SaveFilesToFolder = !f.PreserveFilesLocation;
    f.DestPath = o.OutputFolder;
    f.OverwriteChoice = o.Overwrite;
    f.DeleteAfterConversion = o.DeleteSource;
    f.SetConvertedAsOriginal = o.KeepDates;

    chosen.Description = QStringLiteral("%1/%2/%3, video %4, audio %5")
                             .arg(DeviceTypeShownName(type), manufacturer, model,
                                  levelName(f.VideoQuality), levelName(f.AudioQuality));
    return {};
}

}  // namespace quenlix::cli
