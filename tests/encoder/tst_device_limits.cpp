// A device's limits as its device file gives them: read into values and checked against the
// codec's profiles and levels, the lines the window and quenlix show, and the levels' tables.

#include "encoder/DeviceLimits.h"

#include <QTest>

using namespace quenlix;

// Lets QtTest keep the struct in a table column and QFETCH take it out again. It has to stand
// outside any namespace and before the first use as a column type.
Q_DECLARE_METATYPE(TDeviceLimitTexts)

namespace {

// Screen, Turns, Profile, Level, MaxWidth, MaxHeight, MaxVideoBitRate, MaxFrameRate, SoundRates,
// MaxChannels, SquarePixels, MoovFirst, SoundRequired.
TDeviceLimitTexts texts(const QStringList& t) {
    // The fields are filled by position and are all texts, so the compiler cannot notice two that
    // changed places. The order named above is also what the indexes given to with() count in,
    // from 0 for Screen to 12 for SoundRequired.
    Q_ASSERT(t.size() == 13);
    return TDeviceLimitTexts{t[0], t[1], t[2], t[3],  t[4],  t[5], t[6],
                             t[7], t[8], t[9], t[10], t[11], t[12]};
}

// A full set of limits that is accepted for libx264, as the first row of lines shows. The refused
// rows start from it and spoil what they need, so the error can be traced to the changed element.
const QStringList kIpodClassic = {"exact", "no",    "baseline", "3.0", "640", "480", "2500",
                                  "30",    "48000", "2",        "yes", "no",  "no"};

// Takes the list by value, so the shared constant stays as it is and calls can be nested to change
// several elements.
QStringList with(QStringList t, int index, const QString& value) {
    t[index] = value;
    return t;
}

}  // namespace

// QtTest runs each test once for every row of the function with the same name and _data at its
// end. The texts are tested through ReadDeviceLimits, both accepted and refused, while the levels
// are also asked directly, so that their edges can be tried without a whole device.
class TestDeviceLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void refused_data();
    void refused();
    void levelHolds_data();
    void levelHolds();
    void encoderRateAndSound();
};

// Between them the rows cover both forms of most parts of the text: a fixed frame or any picture,
// one sound rate or several, mono or more channels, and the endings that appear only when the
// device asks for them.
void TestDeviceLimits::lines_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<TDeviceLimitTexts>("given");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("iPod classic") << "libx264" << texts(kIpodClassic)
                                  << QStringList{
                                         "H.264 Baseline 3.0, up to 640x480, 2.5 Mbit/s; turns: no",
                                         "its frame only, with bands; 30 fps; sound up to 48 kHz, "
                                         "2 channels; square pixels"};
    // Two sound rates are read as a list, so the text says "at" and names both, where a single
    // rate is shown as "up to". SoundRequired adds "needed".
    QTest::newRow("PSP") << "libx264"
                         << texts({"exact", "no", "main", "3.0", "480", "272", "10000", "30",
                                   "24000 48000", "2", "yes", "no", "yes"})
                         << QStringList{"H.264 Main 3.0, up to 480x272, 10 Mbit/s; turns: no",
                                        "its frame only, with bands; 30 fps; sound at 24 kHz or "
                                        "48 kHz, 2 channels, needed; square pixels"};
    QTest::newRow("a phone of today")
        << "libx264"
        << texts({"any", "yes", "high", "4.2", "1920", "1080", "62500", "60", "48000", "2", "no",
                  "no", "no"})
        << QStringList{"H.264 High 4.2, up to 1920x1080, 62.5 Mbit/s; turns: yes",
                       "any picture up to that size; 60 fps; sound up to 48 kHz, 2 channels"};
    // MoovFirst is what adds "index first"; the other rows have no there and say nothing of it.
    QTest::newRow("a TV stick")
        << "libx264"
        << texts({"any", "no", "high", "4.1", "1920", "1080", "62500", "30", "48000", "2", "yes",
                  "yes", "no"})
        << QStringList{"H.264 High 4.1, up to 1920x1080, 62.5 Mbit/s; turns: no",
                       "any picture up to that size; 30 fps; sound up to 48 kHz, 2 channels; "
                       "square pixels; index first"};
    // A rate below 1000 stays in kbit/s, where 2500 is shown as 2.5 Mbit/s. One channel is written
    // as mono.
    QTest::newRow("a feature phone with AMR")
        << "h263"
        << texts({"exact", "no", "baseline", "10", "176", "144", "64", "15", "8000", "1", "yes",
                  "no", "no"})
        << QStringList{"H.263 Baseline 10, up to 176x144, 64 kbit/s; turns: no",
                       "its frame only, with bands; 15 fps; sound up to 8 kHz, mono; square "
                       "pixels"};
    // Levels are texts and not numbers: 3b could not be kept as a number.
    QTest::newRow("an AVI player of Xvid")
        << "mpeg4"
        << texts({"exact", "no", "advanced-simple", "3b", "320", "240", "1500", "30", "48000", "2",
                  "yes", "no", "no"})
        << QStringList{"MPEG-4 Advanced Simple 3b, up to 320x240, 1.5 Mbit/s; turns: no",
                       "its frame only, with bands; 30 fps; sound up to 48 kHz, 2 channels; "
                       "square pixels"};
    // With none for both, the title goes from the codec's name straight to the size. 44100 Hz
    // shows that a fraction of a kHz is kept.
    QTest::newRow("WMV 8 has no profile or level")
        << "wmv2"
        << texts({"any", "yes", "none", "none", "1920", "1080", "10000", "30", "44100", "2", "no",
                  "no", "no"})
        << QStringList{"WMV 8, up to 1920x1080, 10 Mbit/s; turns: yes",
                       "any picture up to that size; 30 fps; sound up to 44.1 kHz, 2 channels"};
    // A codec may have a profile and yet no level, so "none" is accepted for each of the two on
    // its own.
    QTest::newRow("Nintendo 3DS")
        << "mjpeg"
        << texts({"exact", "no", "baseline", "none", "400", "240", "8000", "24", "48000", "2",
                  "yes", "no", "no"})
        << QStringList{"Motion JPEG Baseline, up to 400x240, 8 Mbit/s; turns: no",
                       "its frame only, with bands; 24 fps; sound up to 48 kHz, 2 channels; "
                       "square pixels"};
    // All texts empty is a valid answer and not an error: the record comes back with Known false
    // and one line of text. A single empty text among filled ones is refused, as "a limit missing"
    // shows.
    QTest::newRow("a model without limits")
        << "libx264" << TDeviceLimitTexts()
        << QStringList{"The device file gives no limits for this model."};
}

void TestDeviceLimits::lines() {
    QFETCH(QString, codec);
    QFETCH(TDeviceLimitTexts, given);
    QFETCH(QStringList, lines);
    QString error;
    const std::optional<TDeviceLimits> limits = ReadDeviceLimits(given, codec, &error);
    // Stops the test before the optional is used below, and shows the reader's own reason when
    // good limits are refused.
    QVERIFY2(limits, qPrintable(error));
    QCOMPARE(limits->Known, !given.IsEmpty());
    // Compares the whole list, so an extra or a missing line fails as well as a wrong word.
    QCOMPARE(LimitsLines(*limits, codec), lines);
}

// The error column holds a part of the message that must appear, not all of it, so rows can leave
// out a long list or the name in front.
void TestDeviceLimits::refused_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<TDeviceLimitTexts>("given");
    QTest::addColumn<QString>("error");

    QTest::newRow("a screen of another kind")
        << "libx264" << texts(with(kIpodClassic, 0, "maybe"))
        << "the device's \"Screen\" is \"maybe\", not exact or any";
    QTest::newRow("a limit missing")
        << "libx264" << texts(with(kIpodClassic, 1, "")) << "the device's limits give no \"Turns\"";
    // The message must also list the profiles the codec does have, so that whoever edits the
    // device file can pick one.
    QTest::newRow("a profile of another codec")
        << "mpeg4" << texts(with(kIpodClassic, 2, "high"))
        << "the device's \"Profile\" is \"high\", not a profile of MPEG-4 (simple, "
           "advanced-simple)";
    // 4a is a level of MPEG-4, used in the levelHolds rows, but not of H.264. The expected text
    // stops after the first level, since the list goes on.
    QTest::newRow("a level of another codec")
        << "libx264" << texts(with(kIpodClassic, 3, "4a")) << "\"Level\" is \"4a\", not one of 1,";
    // Two elements are changed: the profile has to be none for WMV 8, or the baseline left from
    // the iPod would be wrong as well as the level.
    QTest::newRow("a level for a codec without levels")
        << "wmv2" << texts(with(with(kIpodClassic, 2, "none"), 3, "3.0"))
        << "\"Level\" is \"3.0\", not none (WMV 8 has no levels)";
    // 640x480 is 40 by 30 macroblocks, 1200 in all, while a level 1.3 picture may have 396. The
    // rate of 2500 kbit/s is too high as well.
    QTest::newRow("a level that does not hold the largest picture")
        << "libx264" << texts(with(kIpodClassic, 3, "1.3"))
        << "the device's level 1.3 does not hold 640x480 at 30 fps and 2.5 Mbit/s";
    // The picture is now small enough: 320x240 at 30 fps is held by level 1.3 in the levelHolds
    // rows. What remains is 2500 kbit/s against the 768 the level allows.
    QTest::newRow("a level that does not hold the bit rate")
        << "libx264" << texts(with(with(with(kIpodClassic, 3, "1.3"), 4, "320"), 5, "240"))
        << "the device's level 1.3 does not hold 320x240 at 30 fps and 2.5 Mbit/s";
    QTest::newRow("no width") << "libx264" << texts(with(kIpodClassic, 4, "0"))
                              << "\"MaxWidth\" is \"0\", not a width";
    // The message names the unit expected, because the element's text is a bare number.
    QTest::newRow("a rate that is no number")
        << "libx264" << texts(with(kIpodClassic, 6, "fast"))
        << "\"MaxVideoBitRate\" is \"fast\", not a bit rate in kbit/s";
    // Sound rates are written as plain numbers in Hz, 48000 and not 48k, with spaces between
    // several.
    QTest::newRow("sound rates that are not numbers")
        << "libx264" << texts(with(kIpodClassic, 8, "48k")) << "\"SoundRates\" is \"48k\"";
    QTest::newRow("a yes that is not yes") << "libx264" << texts(with(kIpodClassic, 12, "true"))
                                           << "\"SoundRequired\" is \"true\", not yes or no";
}

// Limits that are not whole or not the codec's give no record, and the error names the element.
void TestDeviceLimits::refused() {
    QFETCH(QString, codec);
    QFETCH(TDeviceLimitTexts, given);
    QFETCH(QString, error);
    QString said;
    // A refusal is an empty optional together with a filled message; both are needed here, since
    // an empty message would not contain the expected part.
    QVERIFY(!ReadDeviceLimits(given, codec, &said));
    QVERIFY2(said.contains(error), qPrintable(said));
}

// Several rows come in pairs about one limit, the last value that fits and one just past it, with
// the other values kept well inside. A wrong number in the tables then fails the row that names
// it.
void TestDeviceLimits::levelHolds_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<double>("kbps");
    QTest::addColumn<bool>("holds");

    QTest::newRow("H.264 1.3: QVGA 30 fps 768k") << "libx264"
                                                 << "baseline"
                                                 << "1.3" << 320 << 240 << 30.0 << 768.0 << true;
    // Same picture and speed as the row above, so only the bit rate can make the difference: 768
    // kbit/s is the most this level takes.
    QTest::newRow("H.264 1.3: a kbit/s more") << "libx264"
                                              << "baseline"
                                              << "1.3" << 320 << 240 << 30.0 << 769.0 << false;
    // 352x288 is 22 by 18 macroblocks, 396 in all, and 30 a second make 11880, exactly what level
    // 1.3 allows. The limit itself still counts as held.
    QTest::newRow("H.264 1.3: CIF at 30 fps, its edge")
        << "libx264"
        << "baseline"
        << "1.3" << 352 << 288 << 30.0 << 500.0 << true;
    // 396 macroblocks at 30.1 fps are 11919.6 a second, just over 11880. The frame rate must
    // therefore not be rounded to a whole number before the check.
    QTest::newRow("H.264 1.3: CIF a little faster")
        << "libx264"
        << "baseline"
        << "1.3" << 352 << 288 << 30.1 << 500.0 << false;
    QTest::newRow("H.264 1.3: 29.97 fps of NTSC") << "libx264"
                                                  << "baseline"
                                                  << "1.3" << 352 << 288 << 29.97 << 500.0 << true;
    // High profile raises the bit rate limit by a quarter: 50000 * 1.25 = 62500 kbit/s. This is
    // why the profile is part of the lookup and not the level alone.
    QTest::newRow("H.264 High 4.1 takes a quarter more")
        << "libx264"
        << "high"
        << "4.1" << 1920 << 1080 << 30.0 << 62500.0 << true;
    QTest::newRow("H.264 Main 4.1 does not") << "libx264"
                                             << "main"
                                             << "4.1" << 1920 << 1080 << 30.0 << 50001.0 << false;
    // 1080 lines take 68 rows of macroblocks, as 67.5 is rounded up, so a picture has 120 * 68 =
    // 8160. At 30 fps that is 244800 a second and fits in 245760; at 60 it is twice as many.
    QTest::newRow("H.264 4.1: 1080p at 60 fps is 4.2's")
        << "libx264"
        << "high"
        << "4.1" << 1920 << 1080 << 60.0 << 8000.0 << false;
    QTest::newRow("MPEG-4 SP 0: QCIF 15 fps 64k") << "mpeg4"
                                                  << "simple"
                                                  << "0" << 176 << 144 << 15.0 << 64.0 << true;
    // 176x144 is 99 macroblocks, so 30 fps doubles the 1485 a second of the row above while size
    // and bit rate stay the same.
    QTest::newRow("MPEG-4 SP 0: QCIF 30 fps") << "mpeg4"
                                              << "simple"
                                              << "0" << 176 << 144 << 30.0 << 64.0 << false;
    QTest::newRow("MPEG-4 ASP 3b: QVGA 1.5 Mbit/s") << "mpeg4"
                                                    << "advanced-simple"
                                                    << "3b" << 320 << 240 << 30.0 << 1500.0 << true;
    QTest::newRow("MPEG-4 SP 4a: VGA 30 fps, its edge")
        << "mpeg4"
        << "simple"
        << "4a" << 640 << 480 << 30.0 << 4000.0 << true;
    QTest::newRow("H.263 10: QCIF 15 fps 64k") << "h263"
                                               << "baseline"
                                               << "10" << 176 << 144 << 15.0 << 64.0 << true;
    // Size and speed are those of the row above; only the bit rate has doubled, and the next row
    // shows level 45 taking it.
    QTest::newRow("H.263 10: 128k is level 45's") << "h263"
                                                  << "baseline"
                                                  << "10" << 176 << 144 << 15.0 << 128.0 << false;
    QTest::newRow("H.263 45: QCIF 15 fps 128k") << "h263"
                                                << "baseline"
                                                << "45" << 176 << 144 << 15.0 << 128.0 << true;
    QTest::newRow("HEVC 5.1: 2160p 60 fps") << "libx265"
                                            << "main"
                                            << "5.1" << 3840 << 2160 << 60.0 << 40000.0 << true;
    // HEVC levels count luma samples. 4096 * 2304 is 9437184, over the 8912896 a level 5.1 picture
    // may have, while the 3840x2160 above has 8294400. Samples a second and bit rate are lower
    // than in that row, so the picture's size alone is refused.
    QTest::newRow("HEVC 5.1: a picture of more samples")
        << "libx265"
        << "main"
        << "5.1" << 4096 << 2304 << 30.0 << 10000.0 << false;
}

void TestDeviceLimits::levelHolds() {
    QFETCH(QString, codec);
    QFETCH(QString, profile);
    QFETCH(QString, level);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(double, kbps);
    QFETCH(bool, holds);
    const std::optional<TCodecLevel> found = FindCodecLevel(codec, profile, level);
    // The level must be found first, so a false in the holds column means limits that are exceeded
    // and never a level missing from the tables.
    QVERIFY(found);
    QCOMPARE(LevelHolds(*found, codec, width, height, fps, kbps), holds);
}

// The encoder is given three quarters of the device's highest rate and a buffer of the rest, so
// that a second of the output holds no more than the device takes; the sound rates read as a
// ceiling when one is given and as a list when several are.
void TestDeviceLimits::encoderRateAndSound() {
    // The optional is used without a check, so these texts must stay ones the reader accepts:
    // 320x240 at 30 fps and 768 kbit/s is just within level 1.3.
    const TDeviceLimits ipod =
        *ReadDeviceLimits(texts({"exact", "no", "baseline", "1.3", "320", "240", "768", "30",
                                 "48000", "2", "yes", "no", "no"}),
                          QStringLiteral("libx264"));
    // 768 * 3/4 = 576 kbit/s for the rate, and 768 - 576 = 192 kbit for the buffer.
    QCOMPARE(ipod.EncoderMaxRateKbps(), 576.0);
    QCOMPARE(ipod.EncoderBufferKbits(), 192.0);
    // 44100 is not named in the limits and is still taken, because the single 48000 is a ceiling;
    // 96000 is above it.
    QVERIFY(ipod.TakesSoundRate(44100));
    QVERIFY(ipod.TakesSoundRate(48000));
    QVERIFY(!ipod.TakesSoundRate(96000));
    const TDeviceLimits psp =
        *ReadDeviceLimits(texts({"exact", "no", "main", "3.0", "480", "272", "10000", "30",
                                 "24000 48000", "2", "yes", "no", "yes"}),
                          QStringLiteral("libx264"));
    QVERIFY(psp.TakesSoundRate(24000));
    QVERIFY(psp.TakesSoundRate(48000));
    // 44100 lies between the two listed rates and 22050 below both. Either would pass under a
    // ceiling of 48000, so these checks show that a list admits only its own rates.
    QVERIFY(!psp.TakesSoundRate(44100));
    QVERIFY(!psp.TakesSoundRate(22050));
}

// No window is opened, so a QCoreApplication is enough. The moc file comes last because it needs
// the full definition of the test class above.
QTEST_GUILESS_MAIN(TestDeviceLimits)
#include "tst_device_limits.moc"
