// The check of a finished output against its device: the encoder's measurement lines read, and
// each limit found broken in its own words, one case at a time from an output that fits.

#include "conversion/DeviceCheck.h"

#include <QtTest>

using namespace quenlix;

namespace {

// Limits as a device file gives them: SCREEN TURNS PROFILE LEVEL WIDTH HEIGHT KBIT/S FPS RATES
// CHANNELS SQUARE MOOV SOUND.
TCommonConversionParameters device(const QString& name, const QString& codec, const QString& audio,
                                   const QString& format, const QString& limits) {
    // split keeps empty parts, so a doubled space in a limits text adds a field, shifts those
    // after it and fails the count of 13.
    const QStringList t = limits.split(QLatin1Char(' '));
    Q_ASSERT(t.size() == 13);
    // A space already separates the fields, so several sound rates are joined with a slash and get
    // their spaces back here: "24000/48000" becomes "24000 48000".
    const TDeviceLimitTexts texts{
        t[0], t[1],  t[2],
        t[3], t[4],  t[5],
        t[6], t[7],  QString(t[8]).replace(QLatin1Char('/'), QLatin1Char(' ')),
        t[9], t[10], t[11],
        t[12]};
    TCommonConversionParameters p;
    p.VideoCodec = codec;
    p.AudioCodec = audio;
    p.FileFormat = format;
    // The result is dereferenced at once, so a limits text used here must be readable for its
    // codec. The codec goes along because levels are written differently for each: 1.3 for
    // libx264, 4a for mpeg4, 10 for h263.
    p.DeviceLimits = *ReadDeviceLimits(texts, codec);
    p.DeviceName = name;
    return p;
}

// The expected texts in problems_data quote these numbers back (1.3, 320x240, 768, 30), so a
// change here has to be made there too.
TCommonConversionParameters ipod() {
    return device("iPod video (5th generation)", "libx264", "aac", "ipod",
                  "exact no baseline 1.3 320 240 768 30 48000 2 yes no no");
}
// Two sound rates are listed, and the last field makes sound compulsory; the PSP rows test both.
TCommonConversionParameters psp() {
    return device("PSP-2000", "libx264", "aac", "psp",
                  "exact no main 3.0 480 272 10000 30 24000/48000 2 yes no yes");
}
// The only device here that turns its frame, and one of no fixed pixel shape.
TCommonConversionParameters tablet() {
    return device("Galaxy Tab", "libx264", "aac", "mp4",
                  "any yes high 3.1 1280 720 17500 30 48000 2 no no no");
}
// The only device here that needs the index before the media data.
TCommonConversionParameters stick() {
    return device("Chromecast (3rd generation)", "libx264", "aac", "mp4",
                  "any no high 4.1 1920 1080 62500 30 48000 2 yes yes no");
}
TCommonConversionParameters n95() {
    return device("N95", "mpeg4", "aac", "mp4",
                  "exact no simple 4a 640 480 4000 30 48000 2 yes no no");
}
// Advanced Simple also admits a Simple stream, as long as its level stays within 3b.
TCommonConversionParameters avi() {
    return device("Zen Vision:M", "mpeg4", "libmp3lame", "avi",
                  "exact no advanced-simple 3b 320 240 1500 30 48000 2 yes no no");
}
TCommonConversionParameters feature() {
    return device("6630", "h263", "aac", "3gp",
                  "exact no baseline 10 176 144 64 15 48000 2 yes no no");
}

// An iPod video output that fits, as the encoder measures it.
TOutputMeasurement fitsTheIpod() {
    // The values sit at or just under the limits of ipod(): level 13 is its 1.3, the frame is
    // exactly 320x240, 29.97 fps is below 30 and 700 kbit/s below 768. A row that changes one of
    // them therefore shows that limit alone.
    TOutputMeasurement m;
    m.VideoCodec = "h264";
    m.VideoProfile = "Constrained Baseline";
    m.VideoLevel = 13;
    m.Width = 320;
    m.Height = 240;
    m.PixelAspect = "1:1";
    m.FrameRate = 29.97;
    m.PeakKbps = 700;
    m.MeanKbps = 560;
    m.SoundCodec = "aac";
    // Below the 48000 the device lists, and still accepted: a single listed rate does not demand
    // exactly that rate.
    m.SoundRate = 44100;
    m.SoundChannels = 2;
    m.Container = "mov";
    m.Brand = "M4V";
    m.Index = "after-data";
    return m;
}

using Change = std::function<void(TOutputMeasurement&)>;

}  // namespace

// addColumn and QFETCH carry these types through Qt's meta-type system, which needs the
// declarations. They must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TCommonConversionParameters)
Q_DECLARE_METATYPE(TOutputMeasurement)

class TestDeviceCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheMeasurement();
    void notMeasured();
    // Qt Test calls this before problems(), then runs problems() once for each row added here.
    void problems_data();
    void problems();
    void unknownLimitsCheckNothing();
    void mayNotPlayText();
};

void TestDeviceCheck::readsTheMeasurement() {
    // The ordinary description lines disagree with the measured ones on purpose: the stream line
    // says 568 kb/s and 30.00 fps, the measurement 569 and 29.97. A value taken from the wrong
    // line fails the comparisons below.
    const QStringList lines = {
        "Input #0, mov:",
        "  Duration: 00:00:10.0, start: 0.000000, bitrate: 691 kb/s",
        "    Stream #0.0: Video: h264, yuv420p, 320x240, 568 kb/s, 30.00 fps(r)",
        "  Measure video-codec: h264",
        "  Measure video-profile: Constrained Baseline",
        "  Measure video-level: 13",
        "  Measure video-size: 320x240",
        "  Measure pixel-aspect: 1:1",
        "  Measure frame-rate: 29.97",
        "  Measure video-peak-kbps: 607",
        "  Measure video-mean-kbps: 569",
        "  Measure sound-codec: aac",
        "  Measure sound-rate: 44100",
        "  Measure sound-channels: 2",
        "  Measure container: mov",
        "  Measure brand: M4V",
        "  Measure index: before-data"};
    const std::optional<TOutputMeasurement> m = DeviceCheck::ReadMeasurement(lines);
    // QVERIFY leaves the function on failure, so the dereferences below are reached only with a
    // measurement.
    QVERIFY(m);
    QCOMPARE(m->VideoCodec, QStringLiteral("h264"));
    QCOMPARE(m->VideoProfile, QStringLiteral("Constrained Baseline"));
    QCOMPARE(m->VideoLevel, 13);
    QCOMPARE(m->Width, 320);
    QCOMPARE(m->Height, 240);
    QCOMPARE(m->PixelAspect, QStringLiteral("1:1"));
    QCOMPARE(m->FrameRate, 29.97);
    QCOMPARE(m->PeakKbps, 607.0);
    QCOMPARE(m->MeanKbps, 569.0);
    QCOMPARE(m->SoundCodec, QStringLiteral("aac"));
    QCOMPARE(m->SoundRate, 44100);
    QCOMPARE(m->SoundChannels, 2);
    QCOMPARE(m->Container, QStringLiteral("mov"));
    QCOMPARE(m->Brand, QStringLiteral("M4V"));
    QCOMPARE(m->Index, QStringLiteral("before-data"));

    // A level the stream does not write.
    QStringList none = lines;
    // Index 5 is the video-level line; a line added above it in the list moves it. The word "none"
    // has to read as -1, the value the H.263 rows use for a stream without a level.
    none[5] = "  Measure video-level: none";
    QCOMPARE(DeviceCheck::ReadMeasurement(none)->VideoLevel, -1);
}

// A description without measurement lines (an encoder that did not measure) is no measurement,
// and for a device with limits that is a problem of its own, never a pass.
void TestDeviceCheck::notMeasured() {
    const QStringList lines = {"Input #0, mov:",
                               "  Duration: 00:00:10.0, start: 0.000000, bitrate: 691 kb/s"};
    QVERIFY(!DeviceCheck::ReadMeasurement(lines));
    // ProblemsOf takes the encoder's raw lines, where Problems takes a measurement already read.
    QCOMPARE(DeviceCheck::ProblemsOf(lines, ipod()),
             QStringList{"what it plays could not be measured"});
}

void TestDeviceCheck::problems_data() {
    QTest::addColumn<TCommonConversionParameters>("parameters");
    QTest::addColumn<TOutputMeasurement>("measured");
    QTest::addColumn<QStringList>("problems");

    // The base is copied before the change is applied, so rows stay independent and their order
    // does not matter.
    const auto row = [](const char* name, const TCommonConversionParameters& p,
                        const TOutputMeasurement& base, const Change& change,
                        const QStringList& problems) {
        TOutputMeasurement m = base;
        change(m);
        QTest::newRow(name) << p << m << problems;
    };
    const TOutputMeasurement ok = fitsTheIpod();
    const Change none = [](TOutputMeasurement&) {};

    row("iPod: fits", ipod(), ok, none, {});
    // H.264 levels are measured as ten times their number: 30 is reported as 3.0 and set against
    // 1.3.
    row("iPod: level 3.0", ipod(), ok, [](auto& m) { m.VideoLevel = 30; },
        {"level 3.0 above its 1.3"});
    row("iPod: Main profile", ipod(), ok, [](auto& m) { m.VideoProfile = "Main"; },
        {"profile Main above its Baseline"});
    row("iPod: Baseline with its extra tools", ipod(), ok,
        [](auto& m) { m.VideoProfile = "Baseline"; }, {});
    row("iPod: 640x480", ipod(), ok,
        [](auto& m) {
            m.Width = 640;
            m.Height = 480;
        },
        {"picture 640x480 larger than its 320x240"});
    // The picture has the same area as the frame, but its height of 320 exceeds 240 and this
    // device does not turn. Compare the tablet's portrait row, which passes.
    row("iPod: portrait does not turn", ipod(), ok,
        [](auto& m) {
            m.Width = 240;
            m.Height = 320;
        },
        {"picture 240x320 larger than its 320x240"});
    // The peak second is what counts: the mean stays at 560, well under 768, and the output is
    // still refused.
    row("iPod: a second of 812 kbit/s", ipod(), ok, [](auto& m) { m.PeakKbps = 812; },
        {"1 s peak of 812 kbit/s above its 768 kbit/s"});
    // Limits are inclusive, so a peak of exactly 768 passes.
    row("iPod: exactly its rate", ipod(), ok, [](auto& m) { m.PeakKbps = 768; }, {});
    row("iPod: 60 fps", ipod(), ok, [](auto& m) { m.FrameRate = 60; }, {"60 fps above its 30"});
    row("iPod: 30.00 fps", ipod(), ok, [](auto& m) { m.FrameRate = 30.0; }, {});
    row("iPod: pixels of 10:11", ipod(), ok, [](auto& m) { m.PixelAspect = "10:11"; },
        {"pixels of 10:11, not square"});
    // 0:1 means that the stream states no pixel shape, which is taken as square.
    row("iPod: no pixel shape written", ipod(), ok, [](auto& m) { m.PixelAspect = "0:1"; }, {});
    row("iPod: 96 kHz sound", ipod(), ok, [](auto& m) { m.SoundRate = 96000; },
        {"sound at 96 kHz, which it does not take"});
    row("iPod: six channels", ipod(), ok, [](auto& m) { m.SoundChannels = 6; },
        {"6 sound channels, more than its 2"});
    row("iPod: MP3 sound", ipod(), ok, [](auto& m) { m.SoundCodec = "mp3"; },
        {"sound mp3, not its aac"});
    // Only the codec is reported. Profile and level belong to another codec's scale, so they add
    // no problems of their own.
    row("iPod: MPEG-4 video", ipod(), ok,
        [](auto& m) {
            m.VideoCodec = "mpeg4";
            m.VideoProfile = "Simple Profile";
            m.VideoLevel = 3;
        },
        {"video mpeg4, not its h264"});
    row("iPod: an MP4 of another brand", ipod(), ok, [](auto& m) { m.Brand = "isom"; },
        {"brand isom, not its M4V"});
    row("iPod: an AVI", ipod(), ok, [](auto& m) { m.Container = "avi"; },
        {"container avi, not its ipod"});
    // Without sound, the zero rate and channel count are not judged.
    row("iPod: no sound is fine", ipod(), ok,
        [](auto& m) {
            m.SoundCodec = "none";
            m.SoundRate = 0;
            m.SoundChannels = 0;
        },
        {});
    // Problems come in a fixed order, level before bit rate, and the expected list has to follow
    // it.
    row("iPod: two at once", ipod(), ok,
        [](auto& m) {
            m.VideoLevel = 31;
            m.PeakKbps = 900;
        },
        {"level 3.1 above its 1.3", "1 s peak of 900 kbit/s above its 768 kbit/s"});

    // What is not set here comes from the iPod output, such as its peak of 700 kbit/s and its
    // square pixels.
    TOutputMeasurement onPsp = ok;
    onPsp.Width = 480;
    onPsp.Height = 272;
    onPsp.VideoProfile = "Main";
    onPsp.VideoLevel = 30;
    onPsp.SoundRate = 48000;
    onPsp.Brand = "MSNV";
    row("PSP: fits", psp(), onPsp, none, {});
    row("PSP: no sound", psp(), onPsp,
        [](auto& m) {
            m.SoundCodec = "none";
            m.SoundRate = 0;
            m.SoundChannels = 0;
        },
        {"no sound, which it needs"});
    // 44.1 kHz lies below the highest listed rate, yet is refused: with 24000 and 48000 listed, a
    // rate between them does not pass.
    row("PSP: 44.1 kHz", psp(), onPsp, [](auto& m) { m.SoundRate = 44100; },
        {"sound at 44.1 kHz, which it does not take"});
    row("PSP: High profile", psp(), onPsp, [](auto& m) { m.VideoProfile = "High"; },
        {"profile High above its Main"});

    TOutputMeasurement onTablet = ok;
    onTablet.Width = 1280;
    onTablet.Height = 720;
    onTablet.VideoProfile = "High";
    onTablet.VideoLevel = 31;
    onTablet.PeakKbps = 9000;
    onTablet.Brand = "isom";
    onTablet.PixelAspect = "32:27";
    row("tablet: fits, its own pixel shape", tablet(), onTablet, none, {});
    // 720x1280 fits once the 1280x720 frame is turned.
    row("tablet: portrait in the turned frame", tablet(), onTablet,
        [](auto& m) {
            m.Width = 720;
            m.Height = 1280;
        },
        {});
    row("tablet: 1080p", tablet(), onTablet,
        [](auto& m) {
            m.Width = 1920;
            m.Height = 1080;
            m.VideoLevel = 40;
        },
        {"level 4.0 above its 3.1", "picture 1920x1080 larger than its 1280x720"});

    // Starts from the tablet's output, so the pixel shape must go back to 1:1 and the index to the
    // front, or the fitting row would fail on both.
    TOutputMeasurement onStick = onTablet;
    onStick.PixelAspect = "1:1";
    onStick.Index = "before-data";
    row("TV stick: index first", stick(), onStick, none, {});
    row("TV stick: index last", stick(), onStick, [](auto& m) { m.Index = "after-data"; },
        {"index after the media data, where it needs it first"});
    row("TV stick: portrait not turned", stick(), onStick,
        [](auto& m) {
            m.Width = 1080;
            m.Height = 1920;
        },
        {"picture 1080x1920 larger than its 1920x1080"});

    TOutputMeasurement onN95 = ok;
    onN95.VideoCodec = "mpeg4";
    onN95.VideoProfile = "Simple Profile";
    // MPEG-4 levels are measured as plain numbers, not times ten.
    onN95.VideoLevel = 4;  // 4a
    onN95.Brand = "isom";
    row("N95: level 4a", n95(), onN95, none, {});
    row("N95: level 5", n95(), onN95, [](auto& m) { m.VideoLevel = 5; }, {"level 5 above its 4a"});
    // 8 must not be compared as a number, or it would count as above 4a.
    row("N95: level 0 is written 8", n95(), onN95, [](auto& m) { m.VideoLevel = 8; }, {});
    // Level 3 is within 4a, so the profile is the only problem.
    row("N95: Advanced Simple", n95(), onN95,
        [](auto& m) {
            m.VideoProfile = "Advanced Simple Profile";
            m.VideoLevel = 3;
        },
        {"profile Advanced Simple Profile above its Simple"});

    TOutputMeasurement onAvi = onN95;
    onAvi.Container = "avi";
    onAvi.Brand = "none";
    onAvi.SoundCodec = "mp3";
    onAvi.VideoLevel = 3;
    // The profiles differ, but Simple lies within Advanced Simple, and level 3 is below 3b; the
    // next row's 4a is not.
    row("Xvid player: Simple 3 within Advanced Simple 3b", avi(), onAvi, none, {});
    row("Xvid player: Simple 4a beyond Advanced Simple 3b", avi(), onAvi,
        [](auto& m) { m.VideoLevel = 4; }, {"level 4a above its 3b"});

    TOutputMeasurement onPhone = ok;
    onPhone.VideoCodec = "h263";
    // With no profile or level written, the level is worked out from the stream: 176x144 at 15 fps
    // and 60 kbit/s stays within level 10.
    onPhone.VideoProfile = "none";
    onPhone.VideoLevel = -1;
    onPhone.Width = 176;
    onPhone.Height = 144;
    onPhone.FrameRate = 15;
    onPhone.PeakKbps = 60;
    onPhone.Brand = "3gp4";
    onPhone.SoundRate = 22050;
    onPhone.SoundChannels = 1;
    row("feature phone: level 10", feature(), onPhone, none, {});
    // H.263 writes no level: the lowest that holds the stream is its level.
    row("feature phone: 100 kbit/s is level 45's", feature(), onPhone,
        [](auto& m) { m.PeakKbps = 100; },
        {"level 45 above its 10", "1 s peak of 100 kbit/s above its 64 kbit/s"});
    // 60 kbit/s is still within 64, so the frame rate alone raises the level to 20, and one change
    // gives two problems.
    row("feature phone: 30 fps is level 20's", feature(), onPhone,
        [](auto& m) { m.FrameRate = 30; }, {"level 20 above its 10", "30 fps above its 15"});
}

void TestDeviceCheck::problems() {
    QFETCH(TCommonConversionParameters, parameters);
    QFETCH(TOutputMeasurement, measured);
    QFETCH(QStringList, problems);
    // The whole list is compared, so a missing, extra or reordered problem fails the row; an empty
    // list means the output fits.
    QCOMPARE(DeviceCheck::Problems(measured, parameters), problems);
}

// A device file without limits checks nothing: its outputs are judged as they always were.
void TestDeviceCheck::unknownLimitsCheckNothing() {
    TCommonConversionParameters p = ipod();
    // Default limits replace the iPod's. Level 51 and a width of 3840 would each break those.
    p.DeviceLimits = TDeviceLimits();
    TOutputMeasurement m = fitsTheIpod();
    m.VideoLevel = 51;
    m.Width = 3840;
    QCOMPARE(DeviceCheck::Problems(m, p), QStringList());
    // Lines without a measurement give no problem here, unlike in notMeasured(), because there are
    // no limits to check against.
    QCOMPARE(DeviceCheck::ProblemsOf(QStringList{"Input #0, mov:"}, p), QStringList());
}

void TestDeviceCheck::mayNotPlayText() {
    QCOMPARE(DeviceCheck::MayNotPlayText("N95", {"level 3.1 above its 3.0"}),
             QStringLiteral("converted, but the N95 may not play it: level 3.1 above its 3.0"));
    // An empty name is replaced by "device", and several problems are joined with semicolons.
    QCOMPARE(DeviceCheck::MayNotPlayText(QString(), {"a", "b"}),
             QStringLiteral("converted, but the device may not play it: a; b"));
}

QTEST_GUILESS_MAIN(TestDeviceCheck)
#include "tst_devicecheck.moc"
