// What the encoder is told of a device on its command line (-profile:v, -level, -maxrate,
// -bufsize, -movflags +faststart, -needsound) and what it measures of a finished output
// (-describe-stdin -measure), against ffprobe and a walk of the file's boxes.

#include "EncoderTestKit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace quenlix::test;

namespace {

// The most video data in one second, in kbit/s, from ffprobe's packets by decoding time.
double peakKbps(const QString& path) {
    // The stream choice v:0 keeps sound out of the sum. Times and sizes are read packet by packet
    // without decoding, so the figure counts the coded bytes the file holds for its pictures.
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v:0", "-show_entries",
                   "packet=dts_time,pts_time,size", "-of", "json", path});
    // A run of ffprobe that fails to start or takes longer than 60 seconds gives -1, and a file
    // without video packets gives 0. rateHeldToTheDevice tells both from a real rate by asking for
    // a peak above 0.
    if (!ffprobe.waitForFinished(60000)) return -1;
    const QJsonArray packets = QJsonDocument::fromJson(ffprobe.readAllStandardOutput())
                                   .object()
                                   .value("packets")
                                   .toArray();
    QList<std::pair<double, qint64>> times;
    for (const QJsonValue value : packets) {
        const QJsonObject packet = value.toObject();
        // Decoding time is preferred because that is the order in which a device takes the data
        // in; a packet without it falls back to its presentation time. ffprobe's JSON holds the
        // times and sizes as strings, so they are read as text first and converted afterwards.
        const QString time = packet.contains("dts_time") ? packet.value("dts_time").toString()
                                                         : packet.value("pts_time").toString();
        times.append({time.toDouble(), packet.value("size").toString().toLongLong()});
    }
    // Pairs sort by time first. The inner loop below stops at the first packet outside its second,
    // which gives a full sum only when the times rise.
    std::sort(times.begin(), times.end());
    qint64 best = 0;
    // Each packet opens a window of one second, its end excluded. Starting at packets is enough,
    // since moving a window's start forward to its first packet loses no data. With 10000, 20000
    // and 30000 bytes at 0.0, 0.5 and 1.0 s the windows hold 30000, 50000 and 30000 bytes, so the
    // peak is 400 kbit/s.
    for (qsizetype first = 0; first < times.size(); ++first) {
        qint64 sum = 0;
        for (qsizetype i = first; i < times.size() && times[i].first < times[first].first + 1.0;
             ++i)
            sum += times[i].second;
        best = std::max(best, sum);
    }
    // Bytes become units of 1000 bits, not 1024, to match the k of -maxrate and -bufsize. The
    // fraction is kept, because measurement() rounds the value up itself.
    return best * 8 / 1000.0;
}

// The top-level boxes of an MP4, in their order.
QStringList topBoxes(const QString& path) {
    QFile file(path);
    QStringList boxes;
    if (!file.open(QIODevice::ReadOnly)) return boxes;
    const QByteArray data = file.readAll();
    qint64 at = 0;
    // A box starts with a header of 8 bytes, size and then type, so fewer bytes than that at the
    // end cannot name another box. A file that does not open gives an empty list, like an empty
    // file.
    while (at + 8 <= data.size()) {
        quint64 size = 0;
        // The size is big-endian: the bytes 00 00 01 20 give 288. The cast to quint8 matters
        // because char may be signed, and a byte from 0x80 up would otherwise set all the higher
        // bits of the sum.
        for (int i = 0; i < 4; ++i) size = size << 8 | quint8(data[at + i]);
        // A size of 1 says that the real size follows the type as 64 bits. The loop goes on from
        // that 1, but eight shifts by 8 bits push it out of the 64-bit value, so no reset is
        // needed.
        if (size == 1)
            for (int i = 8; i < 16; ++i) size = size << 8 | quint8(data[at + i]);
        boxes << QString::fromLatin1(data.mid(at + 4, 4));
        // A size of 0 means that the box runs to the end of the file, and 2 to 7 could not even
        // hold the header. The walk ends there, after the name was added; going on with 0 would
        // read the same box for ever.
        if (size < 8) break;
        at += static_cast<qint64>(size);
    }
    return boxes;
}

// The value of a "Measure NAME: VALUE" line of a description.
QString measured(const QByteArray& description, const QString& name) {
    for (const QByteArray& line : description.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        // The colon and space belong to the marker, so one name cannot match a longer one that
        // begins with it. The first matching line wins. A missing line gives an empty string,
        // which differs from the word none that the encoder writes for a value a file does not
        // have.
        const QString marker = QStringLiteral("Measure %1: ").arg(name);
        if (text.startsWith(marker)) return text.mid(marker.size());
    }
    return QString();
}

}  // namespace

// Qt Test calls initTestCase first and then each test, once for every row of the _data slot of the
// same name. The tests share the sources made in initTestCase and read them without changing them.
// Each conversion runs the real encoder as a process of its own, and the checks look at its exit
// code, its error text and the file it made.
class TestEncoderDevice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void refusedOptions_data();
    void refusedOptions();
    void profileAndLevel_data();
    void profileAndLevel();
    void rateHeldToTheDevice_data();
    void rateHeldToTheDevice();
    void averageAboveTheHighestRate();
    void indexFirst_data();
    void indexFirst();
    void indexFirstOnlyForMp4();
    void soundWhereTheDeviceNeedsIt();
    void measurement_data();
    void measurement();
    void measuringIsAsked();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Holds the sources and every output, and is deleted with its contents when the test object
    // goes. Names are shared between the rows of a test, so a test whose result could be confused
    // with an earlier row's file removes it first.
    QTemporaryDir dir_;
};

void TestEncoderDevice::initTestCase() {
    QVERIFY(dir_.isValid());
    // Checked before the sources are made, so that a missing program is reported once and by name;
    // when initTestCase fails, Qt Test runs none of the tests.
    QVERIFY2(QFileInfo(encoderProgram()).isExecutable(), "the encoder is not built");
    // A busy picture (moving patterns and fine detail) with stereo sound, and one without sound.
    QVERIFY(makeFixture(
        {"-f",      "lavfi",    "-i",        "testsrc2=size=640x480:rate=25:duration=6",
         "-f",      "lavfi",    "-i",        "sine=frequency=440:sample_rate=44100:duration=6",
         "-ac",     "2",        "-c:v",      "libx264",
         "-preset", "veryfast", "-pix_fmt",  "yuv420p",
         "-c:a",    "aac",      "-shortest", path("busy.mp4")}));
    // The source without sound is made from a single input, so soundWhereTheDeviceNeedsIt can be
    // sure that any sound in its output was added by the encoder.
    QVERIFY(
        makeFixture({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-c:v",
                     "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", path("silent.mp4")}));
    // Pixels of 10:11 are narrower than they are high: 720 stored columns are shown about 654.5
    // wide (720 * 10 / 11). The stored size and the shown size therefore differ, which the "DV
    // made square" row of measurement depends on.
    QVERIFY(makeFixture(
        {"-f", "lavfi", "-i", "testsrc2=size=720x480:rate=30000/1001:duration=3,setsar=10/11", "-f",
         "lavfi", "-i", "sine=sample_rate=48000:duration=3", "-c:v", "libx264", "-preset",
         "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path("dv.mov")}));
}

void TestEncoderDevice::refusedOptions_data() {
    QTest::addColumn<QStringList>("options");
    // A part of the error text that has to appear, not the whole line, so a row may leave out the
    // end of a message, as the one for a rate of 0 does.
    QTest::addColumn<QString>("message");
    QTest::newRow("a profile of no codec")
        << QStringList{"-profile:v", "extended"} << "Invalid value for option -profile:v: extended";
    QTest::newRow("a level that is no level")
        << QStringList{"-level", "high"} << "Invalid value for option -level: high";
    QTest::newRow("another movflag")
        << QStringList{"-movflags", "+frag_keyframe"} << "only +faststart is made";
    QTest::newRow("a rate of 0") << QStringList{"-maxrate", "0"}
                                 << "Invalid value for option -maxrate";
    // From here on the values are known ones that do not fit the codec beside them. 4a is a level
    // of MPEG-4 Simple, and high is a profile of H.264; the rows above fail whatever the codec is.
    QTest::newRow("a level H.264 does not have")
        << QStringList{"-vcodec", "libx264", "-level", "4a"} << "H.264 has no level 4a";
    QTest::newRow("a profile of another codec")
        << QStringList{"-vcodec", "mpeg4", "-profile:v", "high"} << "MPEG-4 high has no level";
    QTest::newRow("a profile for WMV 8")
        << QStringList{"-vcodec", "wmv2", "-f", "asf", "-profile:v", "main"}
        << "Encoder wmv2 makes no profile or level";
}

// A value the encoder cannot make is refused with a line that names it, before any output.
void TestEncoderDevice::refusedOptions() {
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const QString output = path("refused.mp4");
    // The last check takes a missing file as proof that nothing was written, so a file left by an
    // earlier row must not be there at the start.
    QFile::remove(output);
    QStringList args{"-i", path("busy.mp4"), "-s", "320x240", "-b", "500k"};
    // Rows about a value that is wrong in itself get H.264; rows about a mismatch name their own
    // codec, and a second -vcodec would blur which one is under test.
    if (!options.contains("-vcodec"))
        args << "-vcodec"
             << "libx264";
    args += options;
    args << "-y" << output;
    const EncoderResult result = runEncoder(args);
    QVERIFY(result.finished);
    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.errorText.contains(message.toUtf8()), result.errorText.constData());
    QVERIFY(!QFileInfo::exists(output));
}

void TestEncoderDevice::profileAndLevel_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("profile");  // as ffprobe names it
    // For H.264 this is the level times ten, so 13 stands for 1.3. For MPEG-4 part 2 it is the
    // level number as the stream codes it, as explained at those rows.
    QTest::addColumn<int>("level");        // as ffprobe gives it

    // The lowest level up to the device's that holds the picture, its rate and its average.
    QTest::newRow("H.264 Baseline up to 1.3: QVGA 30 fps 576k is 1.3")
        << QStringList{"-vcodec",  "libx264", "-s",         "320x240",  "-r",     "30",
                       "-b",       "576k",    "-profile:v", "baseline", "-level", "1.3",
                       "-maxrate", "576k",    "-bufsize",   "192k"}
        << "Constrained Baseline" << 13;
    // 320x240 is 20 x 15 = 300 macroblocks, at 15 fps 4500 a second. H.264 level 1.1 allows 3000 a
    // second, level 1.2 allows 6000 and 384 kbit/s, so 1.2 is the lowest that fits although 3.0 is
    // permitted. At 30 fps it is 9000 a second, which is why the row above needs 1.3.
    QTest::newRow("H.264 Baseline up to 3.0: QVGA 15 fps 256k is 1.2")
        << QStringList{"-vcodec",  "libx264", "-s",         "320x240",  "-r",     "15",
                       "-b",       "256k",    "-profile:v", "baseline", "-level", "3.0",
                       "-maxrate", "1875k",   "-bufsize",   "625k"}
        << "Constrained Baseline" << 12;
    // 480x272 is 30 x 17 = 510 macroblocks. Level 2 stops at 396 in a picture, level 2.1 at 792,
    // so the size alone decides for 2.1. The VGA picture of the next row has 1200, beyond the 396
    // of its level 1.3.
    QTest::newRow("H.264 Main for the PSP")
        << QStringList{"-vcodec", "libx264", "-f",       "psp",   "-s",         "480x272",
                       "-r",      "29.97",   "-b",       "1200k", "-profile:v", "main",
                       "-level",  "3.0",     "-maxrate", "7500k", "-bufsize",   "2500k"}
        << "Main" << 21;
    // Nothing up to the device's level holds it: the device's level, and the check says so.
    QTest::newRow("H.264 up to 1.3: VGA is beyond it")
        << QStringList{"-vcodec",  "libx264", "-s",         "640x480",  "-r",     "30",
                       "-b",       "500k",    "-profile:v", "baseline", "-level", "1.3",
                       "-maxrate", "576k",    "-bufsize",   "192k"}
        << "Constrained Baseline" << 13;
    // MPEG-4 part 2 writes the profile and level asked for; 4a is written 4, 3b of Advanced
    // Simple 7, level 0 of Simple 8 (which the decoder gives as 0).
    QTest::newRow("MPEG-4 Simple up to 3: QVGA 15 fps 288k is 3")
        << QStringList{"-vcodec",  "mpeg4", "-s",         "320x240", "-r",     "15",
                       "-b",       "288k",  "-profile:v", "simple",  "-level", "3",
                       "-maxrate", "288k",  "-bufsize",   "96k"}
        << "Simple Profile" << 3;
    // The average decides here: 768k is above the 384 kbit/s of level 3, while the size and the
    // picture rate would still fit there.
    QTest::newRow("MPEG-4 Simple up to 4a: QVGA 30 fps 768k is 4a")
        << QStringList{"-vcodec",  "mpeg4", "-s",         "320x240", "-r",     "30",
                       "-b",       "768k",  "-profile:v", "simple",  "-level", "4a",
                       "-maxrate", "3000k", "-bufsize",   "1000k"}
        << "Simple Profile" << 4;
    // 176x144 is 11 x 9 = 99 macroblocks, at 15 fps 1485 a second, which is exactly what level 0
    // of the Simple profile allows. A faster picture rate would no longer fit, so -r has to stay
    // with this row.
    QTest::newRow("MPEG-4 Simple up to 0: QCIF 15 fps 48k is 0")
        << QStringList{"-vcodec", "mpeg4", "-f",       "3gp",   "-s",         "176x144",
                       "-r",      "15",    "-b",       "48k",   "-profile:v", "simple",
                       "-level",  "0",     "-maxrate", "48k",   "-bufsize",   "16k",
                       "-acodec", "aac",   "-ar",      "22050", "-ac",        "1"}
        << "Simple Profile" << 0;
    // Level 3 of Advanced Simple ends at 768 kbit/s, so an average of 1000k needs 3b. The row's
    // highest rate and buffer add up to the 1500 kbit/s of that level.
    QTest::newRow("MPEG-4 Advanced Simple up to 3b: QVGA 1 Mbit/s is 3b")
        << QStringList{"-vcodec", "mpeg4",     "-f",       "avi",   "-s",         "320x240",
                       "-r",      "30",        "-b",       "1000k", "-profile:v", "advanced-simple",
                       "-level",  "3b",        "-maxrate", "1125k", "-bufsize",   "375k",
                       "-acodec", "libmp3lame"}
        << "Advanced Simple Profile" << 7;
}

void TestEncoderDevice::profileAndLevel() {
    QFETCH(QStringList, options);
    QFETCH(QString, profile);
    QFETCH(int, level);
    const QString output = path("level.out");
    QFile::remove(output);
    QStringList args{"-i", path("busy.mp4")};
    // The name level.out says nothing about the container, so the format has to be given with -f.
    // MP4 and AAC are filled in just where a row does not choose its own.
    if (!options.contains("-f"))
        args << "-f"
             << "mp4";
    if (!options.contains("-acodec"))
        args << "-acodec"
             << "aac";
    args += options;
    args << "-bitexact"
         << "-y" << output;
    const EncoderResult result = runEncoder(args);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QJsonObject video = probeStream(ffprobeJson(output), QStringLiteral("video"));
    QCOMPARE(video.value("profile").toString(), profile);
    QCOMPARE(video.value("level").toInt(), level);
}

void TestEncoderDevice::rateHeldToTheDevice_data() {
    QTest::addColumn<QStringList>("options");
    // The bound is the sum because a device's buffer may be full when a second begins and is
    // refilled during it. With -bufsize 192k and -maxrate 576k, at most 192 + 576 = 768 kbit can
    // be used up in one second. A row that changes either option must change this number too.
    QTest::addColumn<double>("deviceKbps");  // the -maxrate and -bufsize together

    // A busy picture at the rates of the devices' "Best" levels: no second holds more than the
    // device's highest rate.
    QTest::newRow("iPod: H.264 at 576 of 768")
        << QStringList{"-vcodec",  "libx264", "-s",         "320x240",  "-r",     "30",
                       "-b",       "576k",    "-profile:v", "baseline", "-level", "1.3",
                       "-maxrate", "576k",    "-bufsize",   "192k"}
        << 768.0;
    QTest::newRow("phone: MPEG-4 at 288 of 384")
        << QStringList{"-vcodec",  "mpeg4", "-s",         "320x240", "-r",     "15",
                       "-b",       "288k",  "-profile:v", "simple",  "-level", "3",
                       "-maxrate", "288k",  "-bufsize",   "96k"}
        << 384.0;
    // This row gives no profile or level, so the rate has to be held by -maxrate and -bufsize
    // alone: 48 + 16 = 64.
    QTest::newRow("feature phone: H.263 at 48 of 64")
        << QStringList{"-vcodec", "h263", "-f",  "3gp",      "-s",  "176x144",  "-r",
                       "15",      "-b",   "48k", "-maxrate", "48k", "-bufsize", "16k",
                       "-acodec", "aac",  "-ar", "22050",    "-ac", "1"}
        << 64.0;
    QTest::newRow("feature phone: MPEG-4 at 48 of 64")
        << QStringList{"-vcodec", "mpeg4", "-f",       "3gp",   "-s",         "176x144",
                       "-r",      "15",    "-b",       "48k",   "-profile:v", "simple",
                       "-level",  "0",     "-maxrate", "48k",   "-bufsize",   "16k",
                       "-acodec", "aac",   "-ar",      "22050", "-ac",        "1"}
        << 64.0;
}

void TestEncoderDevice::rateHeldToTheDevice() {
    QFETCH(QStringList, options);
    QFETCH(double, deviceKbps);
    const QString output = path("rate.out");
    QFile::remove(output);
    QStringList args{"-i", path("busy.mp4")};
    if (!options.contains("-f"))
        args << "-f"
             << "mp4";
    if (!options.contains("-acodec"))
        args << "-acodec"
             << "aac";
    args += options;
    args << "-bitexact"
         << "-y" << output;
    const EncoderResult result = runEncoder(args);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const double peak = peakKbps(output);
    // The lower bound turns a failed ffprobe (-1) or a file without pictures (0) into a failure
    // instead of a very low rate. The measured peak is printed when the check fails.
    QVERIFY2(peak > 0 && peak <= deviceKbps, qPrintable(QString::number(peak)));
}

// An average above the device's highest rate is brought down to it, and said; FFmpeg's MPEG-4
// encoder would refuse it.
void TestEncoderDevice::averageAboveTheHighestRate() {
    const QString output = path("above.mp4");
    const EncoderResult result = runEncoder({"-i",         path("busy.mp4"),
                                             "-f",         "mp4",
                                             "-s",         "320x240",
                                             "-vcodec",    "mpeg4",
                                             "-r",         "15",
                                             "-b",         "2000k",
                                             "-profile:v", "simple",
                                             "-level",     "3",
                                             "-maxrate",   "288k",
                                             "-bufsize",   "96k",
                                             "-acodec",    "aac",
                                             "-y",         output});
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    // The conversion succeeds, so this line is the user's one sign that less than the 2000k asked
    // for was used. The test compares it word for word, with both rates in it.
    QVERIFY2(result.errorText.contains(
                 "The video bit rate of 2000 kbit/s is above the device's highest, 288 kbit/s; "
                 "using 288 kbit/s"),
             result.errorText.constData());
    // Again the highest rate and the buffer together, 288 + 96 = 384 kbit/s.
    QVERIFY(peakKbps(output) <= 384);
}

void TestEncoderDevice::indexFirst_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("sampling");
    QTest::newRow("mp4") << "mp4"
                         << "libx264"
                         << "640x480"
                         << "44100";
    QTest::newRow("ipod") << "ipod"
                          << "libx264"
                          << "320x240"
                          << "44100";
    QTest::newRow("psp") << "psp"
                         << "libx264"
                         << "480x272"
                         << "48000";
    // H.263 in its basic form knows a few fixed picture sizes, 176x144 among them, so this row
    // cannot use the 320x240 of the others.
    QTest::newRow("3gp") << "3gp"
                         << "h263"
                         << "176x144"
                         << "22050";
    QTest::newRow("mov") << "mov"
                         << "mpeg4"
                         << "320x240"
                         << "44100";
}

// Asked for, the index (moov) comes before the media data, and the output is whole; not asked
// for, it comes after, as the muxer writes it.
void TestEncoderDevice::indexFirst() {
    QFETCH(QString, format);
    QFETCH(QString, videoCodec);
    QFETCH(QString, size);
    QFETCH(QString, sampling);
    for (const bool first : {true, false}) {
        const QString output = path(QStringLiteral("index-%1.%2").arg(first).arg(format));
        QStringList args{"-i",      path("busy.mp4"), "-f",  format, "-s",      size,
                         "-vcodec", videoCodec,       "-b",  "300k", "-acodec", "aac",
                         "-ar",     sampling,         "-ac", "1"};
        // The two runs differ in this option and in the output's name, so the place of the index
        // can be put down to it.
        if (first)
            args << "-movflags"
                 << "+faststart";
        args << "-y" << output;
        const EncoderResult result = runEncoder(args);
        QVERIFY(result.finished);
        QVERIFY2(result.exitCode == 0, result.errorText.constData());
        const QStringList boxes = topBoxes(output);
        const qsizetype moov = boxes.indexOf("moov");
        const qsizetype mdat = boxes.indexOf("mdat");
        // indexOf gives -1 for a missing box, and -1 is less than any position: without this check
        // a file with no index would pass as one with its index first.
        QVERIFY2(moov >= 0 && mdat >= 0, qPrintable(boxes.join(' ')));
        // Compared with the flag, not just tested for true, so an encoder that put the index first
        // without being asked would fail the second run.
        QCOMPARE(moov < mdat, first);
        QVERIFY(temporaryOutputs(dir_.path()).isEmpty());
        // Whole: every picture decodes, as long as the source.
        QCOMPARE(countVideoFrames(output), 150);
    }
}

// A container without an MP4 index cannot put one first: refused, nothing written.
void TestEncoderDevice::indexFirstOnlyForMp4() {
    const QString output = path("index.avi");
    // MPEG-4 with MP3 sound in AVI is converted without complaint in profileAndLevel, so it is
    // -movflags that causes the refusal here.
    const EncoderResult result =
        runEncoder({"-i", path("busy.mp4"), "-f", "avi", "-s", "320x240", "-vcodec", "mpeg4",
                    "-acodec", "libmp3lame", "-movflags", "+faststart", "-y", output});
    QVERIFY(result.finished);
    QVERIFY(result.exitCode != 0);
    QVERIFY2(result.errorText.contains("Output format avi cannot put its index before the media"),
             result.errorText.constData());
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY(temporaryOutputs(dir_.path()).isEmpty());
}

// A device that needs sound gets a silent track from a source without one, in any container;
// without -needsound an MP4 of a silent source has no sound.
void TestEncoderDevice::soundWhereTheDeviceNeedsIt() {
    for (const bool needed : {true, false}) {
        const QString output = path(QStringLiteral("sound-%1.mp4").arg(needed));
        QStringList args{"-i",      path("silent.mp4"),
                         "-f",      "mp4",
                         "-s",      "320x240",
                         "-vcodec", "libx264",
                         "-b",      "300k",
                         "-acodec", "aac",
                         "-ar",     "44100",
                         "-ac",     "2"};
        // The sound options above are given in both runs. They describe a track but do not ask for
        // one to be made; that is left to this option.
        if (needed) args << "-needsound";
        args << "-y" << output;
        const EncoderResult result = runEncoder(args);
        QVERIFY(result.finished);
        QVERIFY2(result.exitCode == 0, result.errorText.constData());
        const QJsonObject audio = probeStream(ffprobeJson(output), QStringLiteral("audio"));
        // No sound stream comes back as an empty object, so one comparison covers both runs: a
        // track must be there when needed and must be absent otherwise.
        QCOMPARE(!audio.isEmpty(), needed);
        if (needed) {
            QVERIFY(result.errorText.contains("the device needs sound: the output gets a silent"));
            QCOMPARE(audio.value("sample_rate").toString(), QStringLiteral("44100"));
            // The track has to be true silence: QCOMPARE compares doubles relative to their size,
            // so against 0.0 even very faint noise fails.
            QCOMPARE(audioRms(output, 0), 0.0);
        }
    }
}

void TestEncoderDevice::measurement_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("source");
    QTest::newRow("H.264 in an iPod file, index first")
        << QStringList{"-f",  "ipod", "-s",        "320x240",   "-vcodec", "libx264",
                       "-b",  "500k", "-acodec",   "aac",       "-ar",     "44100",
                       "-ac", "2",    "-movflags", "+faststart"}
        << "busy.mp4";
    // This row and the next leave out +faststart, so together with the iPod row the index is
    // measured in both places.
    QTest::newRow("MPEG-4 in 3GP")
        << QStringList{"-f",      "3gp", "-s",         "176x144", "-vcodec", "mpeg4",
                       "-b",      "64k", "-profile:v", "simple",  "-level",  "0",
                       "-acodec", "aac", "-ar",        "22050",   "-ac",     "1"}
        << "busy.mp4";
    QTest::newRow("H.263 in 3GP") << QStringList{"-f",      "3gp",   "-s",      "176x144",
                                                 "-vcodec", "h263",  "-b",      "48k",
                                                 "-r",      "15",    "-acodec", "aac",
                                                 "-ar",     "22050", "-ac",     "1"}
                                  << "busy.mp4";
    // The one row outside the MP4 family. It takes the branch of measurement() in which brand and
    // index are none.
    QTest::newRow("Motion JPEG in AVI, ADPCM sound")
        << QStringList{"-f", "avi", "-s",      "400x240",       "-vcodec", "mjpeg", "-b",  "4000k",
                       "-r", "24",  "-acodec", "adpcm_ima_wav", "-ar",     "44100", "-ac", "2"}
        << "busy.mp4";
    // Without -s the DV picture keeps its stored size and 10:11 pixels would be drawn square:
    // the encoder makes it the size it is shown, in square pixels.
    QTest::newRow("DV made square")
        << QStringList{"-f", "mp4", "-vcodec", "libx264", "-b", "800k", "-acodec", "aac"}
        << "dv.mov";
}

// The measurement lines after the description, each against ffprobe's view of the same file.
void TestEncoderDevice::measurement() {
    QFETCH(QStringList, options);
    QFETCH(QString, source);
    const QString output = path("measured.out");
    QFile::remove(output);
    const EncoderResult made = runEncoder(QStringList{"-i", path(source)} + options +
                                          QStringList{"-bitexact", "-y", output});
    QVERIFY(made.finished);
    QVERIFY2(made.exitCode == 0, made.errorText.constData());

    QProcess describer;
    describer.start(encoderProgram(), {"-describe-stdin", "-measure"});
    QVERIFY(describer.waitForStarted());
    // The program takes file names from its standard input, each ended by a zero byte, which no
    // path can contain. encodeName gives the bytes the file system uses for the name.
    describer.write(QFile::encodeName(output) + '\0');
    // Ends the list: a program that reads names until the end of its input would otherwise wait
    // for more, and the wait below would run out.
    describer.closeWriteChannel();
    QVERIFY(describer.waitForFinished(60000));
    const QByteArray description = describer.readAllStandardOutput();
    // The reply is closed by a zero byte too, so a description that was cut off is noticed before
    // its lines are compared.
    QVERIFY2(description.endsWith('\0'), description.constData());

    const QJsonObject probed = ffprobeJson(output);
    const QJsonObject video = probeStream(probed, QStringLiteral("video"));
    const QJsonObject audio = probeStream(probed, QStringLiteral("audio"));
    const QJsonObject format = probed.value("format").toObject();
    QCOMPARE(measured(description, "video-codec"), video.value("codec_name").toString());
    const QString profile = video.value("profile").toString();
    // ffprobe either leaves the profile out or calls it unknown when a codec has none; both have
    // to read none in the encoder's lines.
    QCOMPARE(measured(description, "video-profile"),
             profile.isEmpty() || profile == QLatin1String("unknown") ? QStringLiteral("none")
                                                                      : profile);
    // -99 stands in when ffprobe gives no level at all. The test is for a negative number, not for
    // 0, because 0 is a real level of MPEG-4 Simple.
    const int level = video.value("level").toInt(-99);
    QCOMPARE(measured(description, "video-level"),
             level < 0 ? QStringLiteral("none") : QString::number(level));
    QCOMPARE(measured(description, "video-size"), QStringLiteral("%1x%2")
                                                      .arg(video.value("width").toInt())
                                                      .arg(video.value("height").toInt()));
    const QString sar = video.value("sample_aspect_ratio").toString();
    // ffprobe leaves the ratio out when the file does not state one, and such pixels count as
    // square.
    QCOMPARE(measured(description, "pixel-aspect"), sar.isEmpty() ? QStringLiteral("1:1") : sar);
    // The rate is a fraction such as 30000/1001. That is 29.97003, which times 100 rounds to 2997
    // and gives 29.97, the two decimals the encoder's line is compared with.
    const QStringList rate = video.value("r_frame_rate").toString().split('/');
    QCOMPARE(measured(description, "frame-rate").toDouble(),
             std::round(rate.at(0).toDouble() / rate.at(1).toDouble() * 100) / 100);
    // The peak as this test measures it, to the next whole kbit/s.
    QCOMPARE(measured(description, "video-peak-kbps").toDouble(), std::ceil(peakKbps(output)));
    QCOMPARE(measured(description, "sound-codec"), audio.value("codec_name").toString());
    QCOMPARE(measured(description, "sound-rate"), audio.value("sample_rate").toString());
    QCOMPARE(measured(description, "sound-channels").toInt(), audio.value("channels").toInt());
    // ffprobe names the demuxer with a list, mov,mp4,m4a and so on, for the whole MP4 family. Its
    // first entry is mov, so the MP4, iPod and 3GP outputs all take the branch below.
    const QString demuxer = format.value("format_name").toString().section(',', 0, 0);
    QCOMPARE(measured(description, "container"), demuxer);
    if (demuxer == QLatin1String("mov")) {
        // A brand is four characters, filled up with spaces when it is shorter, so "M4V " is
        // compared as "M4V".
        const QString brand = format.value("tags").toObject().value("major_brand").toString();
        QCOMPARE(measured(description, "brand"), brand.trimmed());
        const QStringList boxes = topBoxes(output);
        QCOMPARE(measured(description, "index"), boxes.indexOf("moov") < boxes.indexOf("mdat")
                                                     ? QStringLiteral("before-data")
                                                     : QStringLiteral("after-data"));
    } else {
        QCOMPARE(measured(description, "brand"), QStringLiteral("none"));
        QCOMPARE(measured(description, "index"), QStringLiteral("none"));
    }
}

// Describing without -measure gives the description alone, as the list's probes need it.
void TestEncoderDevice::measuringIsAsked() {
    QProcess describer;
    describer.start(encoderProgram(), {"-describe-stdin"});
    QVERIFY(describer.waitForStarted());
    describer.write(QFile::encodeName(path("busy.mp4")) + '\0');
    describer.closeWriteChannel();
    QVERIFY(describer.waitForFinished(60000));
    const QByteArray description = describer.readAllStandardOutput();
    // Shows that the file really was described; an empty reply would also hold no Measure lines
    // and would pass the next check for the wrong reason.
    QVERIFY(description.contains("Video: h264"));
    QVERIFY(!description.contains("Measure "));
}

// Makes a main() with a QCoreApplication, so the test runs without a display. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestEncoderDevice)
#include "tst_encoder_device.moc"
