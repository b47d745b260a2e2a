/*
 * Turns the texts of a device's limits into checked values, measures them against tables of codec
 * levels, and words the result for people. ReadDeviceLimits drives the checking: it takes the
 * profile names from CodecProfiles, finds the level through FindCodecLevel, and has LevelHolds
 * compare the device's maxima with it. LimitsLines drives the wording and joins the two line
 * builders. The only shared state is the constant tables, so the functions depend on nothing but
 * their arguments. Codec, profile and level names are compared exactly, including case.
 */
#include "encoder/DeviceLimits.h"

#include "encoder/NumberText.h"

#include <QLocale>

#include <cmath>

namespace quenlix {

namespace {

// The levels of the standards: the largest picture, the picture rate and the bit rate of
// Baseline and Main (H.264), the Main tier (HEVC), Simple and Advanced Simple (MPEG-4 part 2)
// and Profile 0 (H.263).
const QList<TCodecLevel> kH264Levels = {{"1", 99, 1485, 64},
                                        {"1.1", 396, 3000, 192},
                                        {"1.2", 396, 6000, 384},
                                        {"1.3", 396, 11880, 768},
                                        {"2", 396, 11880, 2000},
                                        {"2.1", 792, 19800, 4000},
                                        {"2.2", 1620, 20250, 4000},
                                        {"3.0", 1620, 40500, 10000},
                                        {"3.1", 3600, 108000, 14000},
                                        {"3.2", 5120, 216000, 20000},
                                        {"4.0", 8192, 245760, 20000},
                                        {"4.1", 8192, 245760, 50000},
                                        {"4.2", 8704, 522240, 50000},
                                        {"5.0", 22080, 589824, 135000},
                                        {"5.1", 36864, 983040, 240000},
                                        {"5.2", 36864, 2073600, 240000}};
// FrameUnits and RateUnits count luma samples in this table, not macroblocks; PictureUnits
// switches units for libx265 to match. A 1280x720 picture is 921600 samples, too many for level 3
// but within 3.1.
const QList<TCodecLevel> kHevcLevels = {
    {"3", 552960, 16588800, 6000},      {"3.1", 983040, 33177600, 10000},
    {"4", 2228224, 66846720, 12000},    {"4.1", 2228224, 133693440, 20000},
    {"5", 8912896, 267386880, 25000},   {"5.1", 8912896, 534773760, 40000},
    {"5.2", 8912896, 1069547520, 60000}};
// The bit rates do not rise steadily ("0b" allows 128, the following "1" only 64), so a level is
// found by its name, not by its position.
const QList<TCodecLevel> kMpeg4SimpleLevels = {
    {"0", 99, 1485, 64},      {"0b", 99, 1485, 128},     {"1", 99, 1485, 64},
    {"2", 396, 5940, 128},    {"3", 396, 11880, 384},    {"4a", 1200, 36000, 4000},
    {"5", 1620, 40500, 8000}, {"6", 3600, 108000, 12000}};
const QList<TCodecLevel> kMpeg4AdvancedSimpleLevels = {
    {"0", 99, 2970, 128},    {"1", 99, 2970, 128},     {"2", 396, 5940, 384},
    {"3", 396, 11880, 768},  {"3b", 396, 11880, 1500}, {"4", 792, 23760, 3000},
    {"5", 1620, 48600, 8000}};
const QList<TCodecLevel> kH263Levels = {{"10", 99, 1485, 64},
                                        {"20", 396, 5940, 128},
                                        {"30", 396, 11880, 384},
                                        {"40", 396, 11880, 2048},
                                        {"45", 99, 1485, 128}};

// Takes the exact words only: "Yes" or " yes" is refused, as is an empty text. A refusal leaves
// `value` as it was.
bool readYesNo(const QString& text, bool& value) {
    if (text == QLatin1String("yes")) {
        value = true;
        return true;
    }
    if (text == QLatin1String("no")) {
        value = false;
        return true;
    }
    return false;
}

bool readPositive(const QString& text, double& value) {
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && value > 0 && std::isfinite(value);
}

// Base 10 is fixed, so "0x10" fails, and so do "30.0" and a number too large for int. Blanks
// around the number are ignored.
bool readWhole(const QString& text, int& value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok, 10);
    return ok && value > 0;
}

// "48 kHz", "22.05 kHz".
QString rateText(int hertz) {
    // Dividing by a double keeps the fraction: 22050 gives 22.05, where whole division would give
    // 22.
    return FloatToPointStr(hertz / 1000.0) + QStringLiteral(" kHz");
}

}  // namespace

// The length of the list decides its meaning. With 48000 alone, 44100 passes; with 44100 and
// 48000, 32000 does not. An empty list, as in limits that are not known, restricts nothing.
bool TDeviceLimits::TakesSoundRate(int rate) const {
    if (SoundRates.isEmpty()) return true;
    if (SoundRates.size() == 1) return rate > 0 && rate <= SoundRates.first();
    return SoundRates.contains(rate);
}

// The list is never empty: a codec without an entry here gets "none", which its device file must
// then write as the profile. Having a profile does not imply levels: mjpeg has "baseline" but
// CodecLevels returns nothing for it.
QStringList CodecProfiles(const QString& videoCodec) {
    if (videoCodec == QLatin1String("libx264")) return {"baseline", "main", "high"};
    if (videoCodec == QLatin1String("libx265")) return {"main"};
    if (videoCodec == QLatin1String("mpeg4")) return {"simple", "advanced-simple"};
    if (videoCodec == QLatin1String("h263")) return {"baseline"};
    if (videoCodec == QLatin1String("mjpeg")) return {"baseline"};
    return {"none"};
}

// An empty result has two meanings, a profile foreign to the codec or a codec without levels. A
// caller that must tell them apart checks the profile first, as ReadDeviceLimits does.
QList<TCodecLevel> CodecLevels(const QString& videoCodec, const QString& profile) {
    if (!CodecProfiles(videoCodec).contains(profile)) return {};
    if (videoCodec == QLatin1String("libx264")) {
        if (profile != QLatin1String("high")) return kH264Levels;
        // High takes a quarter more bit rate at every level.
        QList<TCodecLevel> high = kH264Levels;
        // Works on a copy, so the shared H.264 table keeps its own figures. Level 3.0 goes from
        // 10000 to 12500 kbit/s.
        for (TCodecLevel& level : high) level.Kbps *= 1.25;
        return high;
    }
    if (videoCodec == QLatin1String("libx265")) return kHevcLevels;
    if (videoCodec == QLatin1String("mpeg4")) {
        // The check at the top leaves only "simple" and "advanced-simple" for mpeg4, so the second
        // branch needs no test.
        return profile == QLatin1String("simple") ? kMpeg4SimpleLevels : kMpeg4AdvancedSimpleLevels;
    }
    if (videoCodec == QLatin1String("h263")) return kH263Levels;
    return {};
}

// Names must match the table's spelling: for H.264 "3.0" is found and "3" is not, while HEVC has
// "3". The returned copy outlives the temporary list because its Name points to a string literal.
std::optional<TCodecLevel> FindCodecLevel(const QString& videoCodec, const QString& profile,
                                          const QString& level) {
    for (const TCodecLevel& candidate : CodecLevels(videoCodec, profile)) {
        if (level == QLatin1String(candidate.Name)) return candidate;
    }
    return std::nullopt;
}

double PictureUnits(const QString& videoCodec, int width, int height) {
    // Converting before multiplying keeps a large picture from overflowing int.
    if (videoCodec == QLatin1String("libx265")) return double(width) * height;
    // Whole macroblocks of 16 by 16: a partly covered one counts.
    const int columns = (width + 15) / 16;
    // 1080 rows make (1080 + 15) / 16 = 68 macroblocks, so 1920x1080 counts 120 * 68 = 8160 units
    // and fits level 4.0's 8192.
    const int rows = (height + 15) / 16;
    return double(columns) * rows;
}

// All three bounds are inclusive, and only the area counts, not the shape. For 720x480 at 30 fps,
// 45 * 30 = 1350 units give 40500 a second, exactly H.264 level 3.0's rate. The extra room applies
// to the picture rate alone.
bool LevelHolds(const TCodecLevel& level, const QString& videoCodec, int width, int height,
                double fps, double kbps) {
    const double units = PictureUnits(videoCodec, width, height);
    // A hair of room for frame rates written rounded (29.97 for 30000/1001).
    return units <= level.FrameUnits && units * fps <= level.RateUnits * 1.0001 &&
           kbps <= level.Kbps;
}

std::optional<TDeviceLimits> ReadDeviceLimits(const TDeviceLimitTexts& texts,
                                              const QString& videoCodec, QString* error) {
    TDeviceLimits limits;
    // One filled text is enough to make the others required; only a wholly empty set counts as a
    // model without limits, returned with Known still false.
    if (texts.IsEmpty()) return limits;
    // Returns the empty result itself, so that each check can report and leave in one statement.
    // The first fault found is the only one reported.
    const auto fail = [error](const QString& element, const QString& text,
                              const QString& expected) -> std::optional<TDeviceLimits> {
        // The three-argument arg() fills its places in one pass, so a "%3" inside the device's own
        // text is shown as it stands.
        if (error) {
            *error = text.isEmpty()
                         ? QStringLiteral("the device's limits give no \"%1\"").arg(element)
                         : QStringLiteral("the device's \"%1\" is \"%2\", not %3")
                               .arg(element, text, expected);
        }
        return std::nullopt;
    };
    if (texts.Screen == QLatin1String("exact")) {
        limits.ExactFrame = true;
    } else if (texts.Screen == QLatin1String("any")) {
        limits.ExactFrame = false;
    } else {
        return fail(QStringLiteral("Screen"), texts.Screen, QStringLiteral("exact or any"));
    }
    if (!readYesNo(texts.Turns, limits.Turns))
        return fail(QStringLiteral("Turns"), texts.Turns, QStringLiteral("yes or no"));
    const QStringList profiles = CodecProfiles(videoCodec);
    // For libx265 with "high" the message ends: not a profile of HEVC (main).
    if (!profiles.contains(texts.Profile)) {
        return fail(QStringLiteral("Profile"), texts.Profile,
                    QStringLiteral("a profile of %1 (%2)")
                        .arg(VideoCodecShownName(videoCodec), profiles.join(QStringLiteral(", "))));
    }
    limits.Profile = texts.Profile;
    limits.Level = texts.Level;
    // The profile has been accepted by now, so an empty list can only mean that the codec has no
    // levels.
    const QList<TCodecLevel> levels = CodecLevels(videoCodec, texts.Profile);
    // Stays empty for a codec without levels, which later skips the test of the maxima.
    std::optional<TCodecLevel> level;
    if (levels.isEmpty()) {
        if (texts.Level != QLatin1String("none"))
            return fail(
                QStringLiteral("Level"), texts.Level,
                QStringLiteral("none (%1 has no levels)").arg(VideoCodecShownName(videoCodec)));
    } else {
        level = FindCodecLevel(videoCodec, texts.Profile, texts.Level);
        if (!level) {
            QStringList names;
            for (const TCodecLevel& l : levels) names << QLatin1String(l.Name);
            return fail(QStringLiteral("Level"), texts.Level,
                        QStringLiteral("one of %1").arg(names.join(QStringLiteral(", "))));
        }
    }
    if (!readWhole(texts.MaxWidth, limits.MaxWidth))
        return fail(QStringLiteral("MaxWidth"), texts.MaxWidth, QStringLiteral("a width"));
    if (!readWhole(texts.MaxHeight, limits.MaxHeight))
        return fail(QStringLiteral("MaxHeight"), texts.MaxHeight, QStringLiteral("a height"));
    if (!readPositive(texts.MaxVideoBitRate, limits.MaxVideoKbps))
        return fail(QStringLiteral("MaxVideoBitRate"), texts.MaxVideoBitRate,
                    QStringLiteral("a bit rate in kbit/s"));
    if (!readPositive(texts.MaxFrameRate, limits.MaxFrameRate))
        return fail(QStringLiteral("MaxFrameRate"), texts.MaxFrameRate,
                    QStringLiteral("a frame rate"));
    // Skipping empty parts lets several blanks stand between rates; an empty part would fail
    // readWhole.
    const QStringList rates = texts.SoundRates.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& text : rates) {
        int rate = 0;
        if (!readWhole(text, rate))
            return fail(QStringLiteral("SoundRates"), texts.SoundRates,
                        QStringLiteral("sampling rates in Hz"));
        limits.SoundRates << rate;
    }
    // Reached with an empty text or one of blanks only, for which the loop never runs.
    if (limits.SoundRates.isEmpty())
        return fail(QStringLiteral("SoundRates"), texts.SoundRates,
                    QStringLiteral("sampling rates in Hz"));
    if (!readWhole(texts.MaxChannels, limits.MaxChannels))
        return fail(QStringLiteral("MaxChannels"), texts.MaxChannels,
                    QStringLiteral("a number of channels"));
    if (!readYesNo(texts.SquarePixels, limits.SquarePixels))
        return fail(QStringLiteral("SquarePixels"), texts.SquarePixels,
                    QStringLiteral("yes or no"));
    if (!readYesNo(texts.MoovFirst, limits.MoovFirst))
        return fail(QStringLiteral("MoovFirst"), texts.MoovFirst, QStringLiteral("yes or no"));
    if (!readYesNo(texts.SoundRequired, limits.SoundRequired))
        return fail(QStringLiteral("SoundRequired"), texts.SoundRequired,
                    QStringLiteral("yes or no"));
    // Comes last because it needs all four maxima, taken together as the worst case. 640x480 at 30
    // fps needs 36000 units a second: H.264 level 3.0 holds that, 2.2 with 20250 does not. `level`
    // is tested first, since an empty one must not be dereferenced.
    if (level && !LevelHolds(*level, videoCodec, limits.MaxWidth, limits.MaxHeight,
                             limits.MaxFrameRate, limits.MaxVideoKbps)) {
        if (error) {
            *error = QStringLiteral("the device's level %1 does not hold %2x%3 at %4 fps and %5")
                         .arg(texts.Level)
                         .arg(limits.MaxWidth)
                         .arg(limits.MaxHeight)
                         .arg(FloatToPointStr(limits.MaxFrameRate),
                              BitRateShownText(limits.MaxVideoKbps));
        }
        return std::nullopt;
    }
    // Set only after the last check, so a caller never receives half-read limits marked as known.
    limits.Known = true;
    return limits;
}

QString VideoCodecShownName(const QString& videoCodec) {
    static const struct {
        const char* encoder;
        const char* shown;
    } names[] = {{"libx264", "H.264"},     {"libx265", "HEVC"},      {"mpeg4", "MPEG-4"},
                 {"h263", "H.263"},        {"mjpeg", "Motion JPEG"}, {"wmv2", "WMV 8"},
                 {"flv", "Sorenson Spark"}};
    for (const auto& name : names) {
        if (videoCodec == QLatin1String(name.encoder)) return QLatin1String(name.shown);
    }
    // An encoder without an entry is shown under its own name.
    return videoCodec;
}

// An empty result tells LimitsCodingLine to leave the profile out. Only the first letter is
// raised, so "advanced-simple" needs its own case to lose the hyphen.
QString ProfileShownName(const QString& profile) {
    if (profile == QLatin1String("none")) return {};
    if (profile == QLatin1String("advanced-simple")) return QStringLiteral("Advanced Simple");
    if (profile.isEmpty()) return {};
    return profile.left(1).toUpper() + profile.mid(1);
}

// Both branches round to two decimals: 1536 becomes 153.6, then 154, then 1.54 Mbit/s. The unit is
// chosen before rounding, so 999.996 is shown as 1000 kbit/s.
QString BitRateShownText(double kbps) {
    if (kbps >= 1000)
        return FloatToPointStr(std::round(kbps / 10) / 100) + QStringLiteral(" Mbit/s");
    return FloatToPointStr(std::round(kbps * 100) / 100) + QStringLiteral(" kbit/s");
}

QString LimitsCodingLine(const TDeviceLimits& limits, const QString& videoCodec) {
    QString coding = VideoCodecShownName(videoCodec);
    if (const QString profile = ProfileShownName(limits.Profile); !profile.isEmpty())
        coding += QLatin1Char(' ') + profile;
    if (limits.Level != QLatin1String("none") && !limits.Level.isEmpty())
        coding += QLatin1Char(' ') + limits.Level;
    return QStringLiteral("%1, up to %2x%3, %4; turns: %5")
        .arg(coding)
        .arg(limits.MaxWidth)
        .arg(limits.MaxHeight)
        .arg(BitRateShownText(limits.MaxVideoKbps),
             limits.Turns ? QStringLiteral("yes") : QStringLiteral("no"));
}

QString LimitsFileLine(const TDeviceLimits& limits) {
    QStringList parts;
    // "That size" refers to the maximum in LimitsCodingLine, so this line reads properly only
    // below that one.
    parts << (limits.ExactFrame ? QStringLiteral("its frame only, with bands")
                                : QStringLiteral("any picture up to that size"));
    parts << FloatToPointStr(limits.MaxFrameRate) + QStringLiteral(" fps");
    QStringList rates;
    for (const int rate : limits.SoundRates) rates << rateText(rate);
    // A single rate is a ceiling and several are a closed list, as in TakesSoundRate, hence "up
    // to" against "at ... or ...".
    QString sound = limits.SoundRates.size() == 1
                        ? QStringLiteral("sound up to %1").arg(rates.first())
                        : QStringLiteral("sound at %1").arg(rates.join(QStringLiteral(" or ")));
    sound += limits.MaxChannels == 1 ? QStringLiteral(", mono")
                                     : QStringLiteral(", %1 channels").arg(limits.MaxChannels);
    // Joined to the sound part with a comma, because the semicolons added at the end separate
    // independent parts.
    if (limits.SoundRequired) sound += QStringLiteral(", needed");
    parts << sound;
    if (limits.SquarePixels) parts << QStringLiteral("square pixels");
    if (limits.MoovFirst) parts << QStringLiteral("index first");
    return parts.join(QStringLiteral("; "));
}

QStringList LimitsLines(const TDeviceLimits& limits, const QString& videoCodec) {
    // Keeps the zeros and the empty rate list of unknown limits from being worded as if they were
    // real maxima.
    if (!limits.Known) return {QStringLiteral("The device file gives no limits for this model.")};
    return {LimitsCodingLine(limits, videoCodec), LimitsFileLine(limits)};
}

}  // namespace quenlix
