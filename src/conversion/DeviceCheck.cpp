/*
 * Turns the "Measure" lines of a finished output into a TOutputMeasurement and compares it with
 * the limits in the run's parameters, giving one short phrase for each mismatch. ProblemsOf is the
 * joined path: it reads the lines, then hands the result to Problems, whose phrases MayNotPlayText
 * can join into one sentence. Tables map encoder and format names to the names a measurement
 * carries, and a name they lack gives an empty entry that switches its check off. Nothing is kept
 * between calls except these constant tables.
 */
#include "conversion/DeviceCheck.h"

#include "encoder/ExecuteStringCalculator.h"
#include "encoder/NumberText.h"

#include <QHash>

#include <cmath>

namespace quenlix {

namespace {

// The closing blank belongs to the marker, since ReadMeasurement starts the key right after its
// length.
const QLatin1String kMarker("Measure ");

// The profiles a device's profile takes, as FFmpeg names a stream's: every decoder of H.264's
// Main and High plays Constrained Baseline, an Advanced Simple decoder plays Simple.
QStringList profilesTaken(const QString& videoCodec, const QString& profile) {
    if (videoCodec == QLatin1String("libx264")) {
        if (profile == QLatin1String("baseline")) return {"Constrained Baseline", "Baseline"};
        if (profile == QLatin1String("main")) return {"Constrained Baseline", "Main"};
        if (profile == QLatin1String("high")) return {"Constrained Baseline", "Main", "High"};
    } else if (videoCodec == QLatin1String("libx265")) {
        if (profile == QLatin1String("main")) return {"Main"};
    } else if (videoCodec == QLatin1String("mpeg4")) {
        if (profile == QLatin1String("simple")) return {"Simple Profile"};
        if (profile == QLatin1String("advanced-simple"))
            return {"Simple Profile", "Advanced Simple Profile"};
    } else if (videoCodec == QLatin1String("h263")) {
        // H.263 writes no profile; FFmpeg's h263 streams are Profile 0's.
        if (profile == QLatin1String("baseline")) return {"none"};
    } else if (videoCodec == QLatin1String("mjpeg")) {
        if (profile == QLatin1String("baseline")) return {"Baseline"};
    }
    // An empty list means that no profile check is made, not that every profile is refused;
    // Problems tests for it.
    return {};
}

// A level as people write it, from the number an H.264 or HEVC stream writes: 31 gives "3.1",
// 30 "3.0" (H.264); 123 gives "4.1" (HEVC, thirty times the level).
QString levelName(const QString& videoCodec, int level) {
    const double value = videoCodec == QLatin1String("libx265") ? level / 30.0 : level / 10.0;
    return QString::number(value, 'f', 1);
}

// The number a device's H.264 or HEVC level stands for, as the stream writes it.
int levelNumber(const QString& videoCodec, const QString& name) {
    bool ok = false;
    const double value = name.toDouble(&ok);
    if (!ok) return -1;
    // Rounding matters because the product can fall just under a whole number: "4.1" times 30 may
    // come out a hair below 123, and a plain cast would cut it to 122.
    return static_cast<int>(
        std::lround(value * (videoCodec == QLatin1String("libx265") ? 30 : 10)));
}

// MPEG-4 part 2: the level's name from its number in the stream (8 is level 0, 9 is 0b, 4 is
// 4a; Advanced Simple's 7 is 3b).
QString mpeg4LevelName(bool advancedSimple, int level) {
    if (advancedSimple) return level == 7 ? QStringLiteral("3b") : QString::number(level);
    if (level == 8) return QStringLiteral("0");
    if (level == 9) return QStringLiteral("0b");
    // In Simple only; an Advanced Simple stream with number 4 has already returned as plain "4"
    // above.
    if (level == 4) return QStringLiteral("4a");
    return QString::number(level);
}

// Whether every limit of `level` lies within those of `within`.
bool levelWithin(const TCodecLevel& level, const TCodecLevel& within) {
    // All three limits must lie within, so two levels can each fail against the other when one
    // allows larger pictures and the other more bits.
    return level.FrameUnits <= within.FrameUnits && level.RateUnits <= within.RateUnits &&
           level.Kbps <= within.Kbps;
}

QString kbpsText(double kbps) {
    return BitRateShownText(kbps);
}

QString hertzText(int hertz) {
    // Dividing by 1000.0 rather than 1000 keeps the fraction, so 44100 becomes 44.1 and not 44.
    return FloatToPointStr(hertz / 1000.0) + QStringLiteral(" kHz");
}

// The level problem, if any.
QString levelProblem(const TOutputMeasurement& m, const TCommonConversionParameters& p) {
    const TDeviceLimits& limits = p.DeviceLimits;
    const QString& codec = p.VideoCodec;
    const std::optional<TCodecLevel> device = FindCodecLevel(codec, limits.Profile, limits.Level);
    // Without an entry for the device's own profile and level there is nothing to compare with, so
    // no problem is reported.
    if (!device) return {};
    if (codec == QLatin1String("libx264") || codec == QLatin1String("libx265")) {
        if (m.VideoLevel < 0)
            return QStringLiteral("no level, where it takes %1").arg(limits.Level);
        // Compared as the stream's whole numbers: a device level of "3.0" becomes 30, so an H.264
        // stream with 31 is reported as "level 3.1 above its 3.0".
        if (m.VideoLevel > levelNumber(codec, limits.Level)) {
            return QStringLiteral("level %1 above its %2")
                .arg(levelName(codec, m.VideoLevel), limits.Level);
        }
        return {};
    }
    if (codec == QLatin1String("mpeg4")) {
        // The stream's own profile, not the device's, decides how its number is read: 4 means "4a"
        // in Simple but "4" in Advanced Simple. Any other profile name is read as Simple.
        const bool advanced = m.VideoProfile == QLatin1String("Advanced Simple Profile");
        const QString name = mpeg4LevelName(advanced, m.VideoLevel);
        const std::optional<TCodecLevel> level = FindCodecLevel(
            codec, advanced ? QStringLiteral("advanced-simple") : QStringLiteral("simple"), name);
        if (!level) return QStringLiteral("level %1, which MPEG-4 does not have").arg(name);
        // Names such as "0b" and "4a" have no numeric order, and the two levels may come from
        // different profiles, so the limits themselves are compared.
        if (!levelWithin(*level, *device))
            return QStringLiteral("level %1 above its %2").arg(name, limits.Level);
        return {};
    }
    if (codec == QLatin1String("h263")) {
        // H.263 writes no level: the lowest level that holds the stream is its level.
        const QList<TCodecLevel> levels = CodecLevels(codec, limits.Profile);
        // The order is from lowest to highest reach, not by number, which is why "45" stands
        // second. The first level that holds the stream decides, so reordering the names would
        // change the result.
        for (const char* name : {"10", "45", "20", "30", "40"}) {
            for (const TCodecLevel& level : levels) {
                // A name that the profile's list lacks matches nothing here, and the search moves
                // on to the next name.
                if (QLatin1String(level.Name) != QLatin1String(name)) continue;
                if (!LevelHolds(level, codec, m.Width, m.Height, m.FrameRate, m.PeakKbps)) continue;
                // The search ends at the first level that holds the stream, whether or not the
                // device takes it.
                if (levelWithin(level, *device)) return {};
                return QStringLiteral("level %1 above its %2")
                    .arg(QLatin1String(name), limits.Level);
            }
        }
        return QStringLiteral("beyond every level of H.263's Profile 0");
    }
    return {};
}

}  // namespace

QString DeviceCheck::VideoCodecName(const QString& encoder) {
    static const QHash<QString, QString> names = {
        {"libx264", "h264"}, {"libx265", "hevc"}, {"mpeg4", "mpeg4"}, {"h263", "h263"},
        {"wmv2", "wmv2"},    {"flv", "flv1"},     {"mjpeg", "mjpeg"}};
    return names.value(encoder);
}

QString DeviceCheck::SoundCodecName(const QString& encoder) {
    static const QHash<QString, QString> names = {{"aac", "aac"},
                                                  {"libmp3lame", "mp3"},
                                                  {"wmav2", "wmav2"},
                                                  {"libopencore_amrnb", "amr_nb"},
                                                  {"pcm_s16le", "pcm_s16le"},
                                                  {"adpcm_ima_wav", "adpcm_ima_wav"}};
    return names.value(encoder);
}

// The MP4 relatives share the demuxer "mov", so only the brand tells them apart. It is kept as a
// prefix because brands carry endings: "3gp" matches both "3gp4" and "3gp5". An unknown format
// gives two empty fields.
DeviceCheck::TContainer DeviceCheck::ContainerOf(const QString& fileFormat) {
    static const QHash<QString, TContainer> containers = {
        {"mp4", {"mov", "isom"}},      {"3gp", {"mov", "3gp"}},  {"3g2", {"mov", "3g2"}},
        {"psp", {"mov", "MSNV"}},      {"ipod", {"mov", "M4V"}}, {"mov", {"mov", "qt"}},
        {"asf", {"asf", ""}},          {"avi", {"avi", ""}},     {"flv", {"flv", ""}},
        {"matroska", {"matroska", ""}}};
    return containers.value(fileFormat);
}

std::optional<TOutputMeasurement> DeviceCheck::ReadMeasurement(const QStringList& lines) {
    QHash<QString, QString> values;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (!line.startsWith(kMarker)) continue;
        // The first colon ends the key, so a value may hold colons itself: "Measure pixel-aspect:
        // 10:11" gives the key "pixel-aspect" and the value "10:11".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        // A key that comes twice keeps its last value.
        values.insert(line.mid(kMarker.size(), colon - kMarker.size()).trimmed(),
                      line.mid(colon + 1).trimmed());
    }
    // This key alone decides whether there is a measurement; other keys may be absent and take the
    // defaults below.
    if (!values.contains(QStringLiteral("video-codec"))) return std::nullopt;
    TOutputMeasurement m;
    const auto text = [&](const char* key) {
        return values.value(QLatin1String(key), QStringLiteral("none"));
    };
    // An absent or unreadable number becomes 0.
    const auto number = [&](const char* key) {
        return values.value(QLatin1String(key)).toDouble();
    };
    m.VideoCodec = text("video-codec");
    m.VideoProfile = text("video-profile");
    // toInt gives 0 on failure, and 0 can also be a written level, so the flag is needed to tell
    // "no level" (-1) from level 0.
    bool levelRead = false;
    const int level = values.value(QStringLiteral("video-level")).toInt(&levelRead);
    m.VideoLevel = levelRead ? level : -1;
    const QStringList size = values.value(QStringLiteral("video-size")).split(QLatin1Char('x'));
    // An absent size splits into a single empty part, which leaves width and height at 0.
    if (size.size() == 2) {
        m.Width = size.at(0).toInt();
        m.Height = size.at(1).toInt();
    }
    m.PixelAspect = text("pixel-aspect");
    m.FrameRate = number("frame-rate");
    m.PeakKbps = number("video-peak-kbps");
    m.MeanKbps = number("video-mean-kbps");
    m.SoundCodec = text("sound-codec");
    m.SoundRate = static_cast<int>(number("sound-rate"));
    m.SoundChannels = static_cast<int>(number("sound-channels"));
    m.Container = text("container");
    m.Brand = text("brand");
    m.Index = text("index");
    return m;
}

QStringList DeviceCheck::Problems(const TOutputMeasurement& m,
                                  const TCommonConversionParameters& p) {
    const TDeviceLimits& limits = p.DeviceLimits;
    QStringList problems;
    if (!limits.Known) return problems;

    const QString videoCodec = VideoCodecName(p.VideoCodec);
    // With the wrong codec, profile and level are not checked, as their names and numbers only
    // have meaning within the expected codec.
    if (!videoCodec.isEmpty() && m.VideoCodec != videoCodec) {
        problems << QStringLiteral("video %1, not its %2").arg(m.VideoCodec, videoCodec);
    } else {
        const QStringList taken = profilesTaken(p.VideoCodec, limits.Profile);
        if (!taken.isEmpty() && !taken.contains(m.VideoProfile)) {
            problems << QStringLiteral("profile %1 above its %2")
                            .arg(m.VideoProfile, ProfileShownName(limits.Profile));
        }
        if (const QString level = levelProblem(m, p); !level.isEmpty()) problems << level;
    }

    const bool fits = m.Width <= limits.MaxWidth && m.Height <= limits.MaxHeight;
    // A device that turns its picture also takes the sides swapped: with limits of 320x240, a
    // 240x320 picture passes here though its height fails the upright test.
    const bool fitsTurned =
        limits.Turns && m.Width <= limits.MaxHeight && m.Height <= limits.MaxWidth;
    if (!fits && !fitsTurned) {
        problems << QStringLiteral("picture %1x%2 larger than its %3x%4")
                        .arg(m.Width)
                        .arg(m.Height)
                        .arg(limits.MaxWidth)
                        .arg(limits.MaxHeight);
    }
    // The busiest second is tested, not the mean, so a file with a low average can still be
    // reported.
    if (m.PeakKbps > limits.MaxVideoKbps) {
        problems << QStringLiteral("1 s peak of %1 above its %2")
                        .arg(kbpsText(m.PeakKbps), kbpsText(limits.MaxVideoKbps));
    }
    // A hair of room for rates written rounded (29.97 for 30000/1001).
    if (m.FrameRate > limits.MaxFrameRate + 0.011) {
        // A true 30 fps against a limit of 29.97 lands here, being above 29.981, while 30000/1001,
        // about 29.970, does not.
        problems << QStringLiteral("%1 fps above its %2")
                        .arg(FloatToPointStr(m.FrameRate), FloatToPointStr(limits.MaxFrameRate));
    }
    // "0:1" and "none" both mean that no pixel shape was given, and that passes as square.
    if (limits.SquarePixels && m.PixelAspect != QLatin1String("1:1") &&
        m.PixelAspect != QLatin1String("0:1") && m.PixelAspect != QLatin1String("none")) {
        problems << QStringLiteral("pixels of %1, not square").arg(m.PixelAspect);
    }

    // A silent file skips the codec, rate and channel checks, so it yields at most this one sound
    // problem.
    if (m.SoundCodec == QLatin1String("none")) {
        if (limits.SoundRequired) problems << QStringLiteral("no sound, which it needs");
    } else {
        const QString soundCodec = SoundCodecName(p.AudioCodec);
        if (!soundCodec.isEmpty() && m.SoundCodec != soundCodec)
            problems << QStringLiteral("sound %1, not its %2").arg(m.SoundCodec, soundCodec);
        if (!limits.TakesSoundRate(m.SoundRate))
            problems << QStringLiteral("sound at %1, which it does not take")
                            .arg(hertzText(m.SoundRate));
        if (m.SoundChannels > limits.MaxChannels)
            problems << QStringLiteral("%1 sound channels, more than its %2")
                            .arg(m.SoundChannels)
                            .arg(limits.MaxChannels);
    }

    const TContainer container = ContainerOf(p.FileFormat);
    // The brand is looked at only once the demuxer agrees, so a wrong container is reported once
    // and not twice.
    if (!container.Demuxer.isEmpty() && m.Container != container.Demuxer) {
        problems << QStringLiteral("container %1, not its %2").arg(m.Container, p.FileFormat);
    } else if (!container.BrandPrefix.isEmpty() && !m.Brand.startsWith(container.BrandPrefix)) {
        problems << QStringLiteral("brand %1, not its %2").arg(m.Brand, container.BrandPrefix);
    }
    // For formats with such an index, "none" is reported just like "after-data".
    if (limits.MoovFirst && HasMovIndex(p.FileFormat) && m.Index != QLatin1String("before-data"))
        problems << QStringLiteral("index after the media data, where it needs it first");
    return problems;
}

QStringList DeviceCheck::ProblemsOf(const QStringList& lines,
                                    const TCommonConversionParameters& parameters) {
    // This must come before the reading: without known limits, lines that hold no measurement are
    // no problem either.
    if (!parameters.DeviceLimits.Known) return {};
    const std::optional<TOutputMeasurement> measured = ReadMeasurement(lines);
    if (!measured) return {QStringLiteral("what it plays could not be measured")};
    return Problems(*measured, parameters);
}

QString DeviceCheck::MayNotPlayText(const QString& deviceName, const QStringList& problems) {
    const QString device = deviceName.isEmpty() ? QStringLiteral("the device")
                                                : QStringLiteral("the %1").arg(deviceName);
    // Both texts go in with a single arg call, so a "%1" or "%2" inside a device name is not taken
    // for a place to fill.
    return QStringLiteral("converted, but %1 may not play it: %2")
        .arg(device, problems.join(QStringLiteral("; ")));
}

}  // namespace quenlix
