// Which of a file's streams the encoder converts, the sound a device's container needs when the
// source has none, and the reasons it gives for a file it cannot convert. Fixtures are made by
// ffmpeg at test time as phones, cameras and the web make them; results are checked with
// ffprobe and by decoding them with ffmpeg.
#include "EncoderTestKit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>

using namespace quenlix::test;

namespace {

const QString kLavfi = QStringLiteral("lavfi");

// Encoders with fixed threads, so that the fixtures are the same on every machine.
const QStringList kX264 = {QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                           QStringLiteral("-preset"),  QStringLiteral("veryfast"),
                           QStringLiteral("-threads"), QStringLiteral("1"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
const QStringList kX265 = {
    QStringLiteral("-c:v"),         QStringLiteral("libx265"),
    QStringLiteral("-preset"),      QStringLiteral("ultrafast"),
    QStringLiteral("-x265-params"), QStringLiteral("log-level=none:pools=1:frame-threads=1"),
    QStringLiteral("-tag:v"),       QStringLiteral("hvc1")};

QStringList lavfi(const QString& source) {
    return {QStringLiteral("-f"), kLavfi, QStringLiteral("-i"), source};
}

// A plain picture of one colour, so that the output shows which track it came from.
QString colour(const char* name, const char* size, double seconds, const char* rate = "25") {
    return QStringLiteral("color=c=%1:size=%2:rate=%3:duration=%4")
        .arg(QLatin1String(name), QLatin1String(size), QLatin1String(rate))
        .arg(seconds);
}

// A tone: loud at the source's own level, quiet at a twentieth of it.
QString tone(bool loud, double seconds, int rate = 48000) {
    return QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2%3")
        .arg(rate)
        .arg(seconds)
        .arg(loud ? QString() : QStringLiteral(",volume=0.05"));
}

// Replaces, for each pair of `from` and `to` (of the same length), the first `count`
// occurrences (all when 0) of the one by the other.
bool patchFile(const QString& path, const QByteArrayList& from, const QByteArrayList& to,
               int count = 0) {
    QFile file(path);
    if (from.size() != to.size() || !file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    for (qsizetype k = 0; k < from.size(); ++k) {
        if (from[k].size() != to[k].size()) return false;
        int done = 0;
        for (qsizetype at = bytes.indexOf(from[k]); at >= 0 && (count == 0 || done < count);
             at = bytes.indexOf(from[k], at + to[k].size())) {
            bytes.replace(at, to[k].size(), to[k]);
            ++done;
        }
        if (done == 0) return false;
    }
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

double numberOf(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toDouble();
}

int streamCount(const QJsonObject& probed, const QString& type) {
    int count = 0;
    for (const auto& s : probed.value(QLatin1String("streams")).toArray())
        if (s.toObject().value(QLatin1String("codec_type")).toString() == type) ++count;
    return count;
}

// The seconds of sound a file holds as a player decodes it: the decoded samples counted.
double decodedSoundSeconds(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"),
                  QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-f"),
                  QStringLiteral("s16le"), QStringLiteral("-")});
    if (!ffmpeg.waitForStarted(30000) || !ffmpeg.waitForFinished(120000)) return -1;
    return static_cast<double>(ffmpeg.readAllStandardOutput().size()) / 2 / 48000;
}

// The mean of a decoded grey picture.
double meanLuma(const QByteArray& grey) {
    if (grey.isEmpty()) return -1;
    double sum = 0;
    for (const char c : grey) sum += static_cast<unsigned char>(c);
    return sum / static_cast<double>(grey.size());
}

// The encoder's description lines of a file ("-i PATH" alone).
QStringList describedLines(const QString& path) {
    return runEncoder({QStringLiteral("-i"), path}).messageLines();
}

// The index of the stream the description lists for a kind ("Video", "Audio"), -1 for none.
int describedIndex(const QStringList& lines, const QString& kind) {
    const QRegularExpression line(QStringLiteral("^    Stream #0\\.(\\d+): %1: ").arg(kind));
    for (const QString& text : lines)
        if (const auto m = line.match(text); m.hasMatch()) return m.captured(1).toInt();
    return -1;
}

// What the device files ask of a conversion: one row per distinct container and codec pair, with
// the settings of the first model that has it, at its best quality. An empty value is passed as
// 0, as the converter passes a value it takes from a source that has none.
struct DeviceTarget {
    QString file, model, format, videoCodec, audioCodec, size, frameRate, videoKbps, audioKbps,
        channels, sampling;
};

QList<DeviceTarget> deviceTargets() {
    QList<DeviceTarget> targets;
    QSet<QString> seen;
    const QDir data(QStringLiteral(QUENLIX_SOURCE_DIR "/data"));
    for (const QString& name : data.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        QFile file(data.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        QXmlStreamReader xml(&file);
        DeviceTarget target;
        QString resolutionX;
        QStringList path;  // the open elements
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                path << xml.name().toString();
                if (xml.name() == QLatin1String("Model")) {
                    target = DeviceTarget{};
                    target.file = name;
                }
                continue;
            }
            if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("Model")) {
                    const QString key = target.format + QLatin1Char('/') + target.videoCodec +
                                        QLatin1Char('/') + target.audioCodec;
                    if (!seen.contains(key)) {
                        seen.insert(key);
                        targets << target;
                    }
                }
                path.removeLast();
                continue;
            }
            if (!xml.isCharacters() || path.isEmpty()) continue;
            const QString text = xml.text().toString().trimmed();
            const QString& element = path.last();
            const bool best = path.contains(QLatin1String("Best"));
            const bool video = path.contains(QLatin1String("Video"));
            if (element == QLatin1String("Name") && path.size() >= 2 &&
                path[path.size() - 2] == QLatin1String("Model"))
                target.model = text;
            else if (element == QLatin1String("ResolutionX"))
                resolutionX = text;
            else if (element == QLatin1String("ResolutionY"))
                target.size = resolutionX + QLatin1Char('x') + text;
            else if (element == QLatin1String("VideoCodec"))
                target.videoCodec = text;
            else if (element == QLatin1String("AudioCodec"))
                target.audioCodec = text;
            else if (element == QLatin1String("FileFormat"))
                target.format = text;
            else if (best && video && element == QLatin1String("BitRate"))
                target.videoKbps = text;
            else if (best && video && element == QLatin1String("FrameRate"))
                target.frameRate = text;
            else if (best && !video && element == QLatin1String("BitRate"))
                target.audioKbps = text;
            else if (best && element == QLatin1String("Sampling"))
                target.sampling = text;
            else if (best && element == QLatin1String("Channels"))
                target.channels = text;
        }
    }
    for (DeviceTarget& t : targets)
        for (QString* value : {&t.frameRate, &t.videoKbps, &t.audioKbps, &t.channels, &t.sampling})
            if (value->isEmpty()) *value = QStringLiteral("0");
    return targets;
}

QStringList deviceArgs(const QString& input, const DeviceTarget& t, const QString& output) {
    return {QStringLiteral("-i"),      input,        QStringLiteral("-f"),      t.format,
            QStringLiteral("-s"),      t.size,       QStringLiteral("-vcodec"), t.videoCodec,
            QStringLiteral("-r"),      t.frameRate,  QStringLiteral("-b"),      t.videoKbps + 'k',
            QStringLiteral("-acodec"), t.audioCodec, QStringLiteral("-ab"),     t.audioKbps + 'k',
            QStringLiteral("-ac"),     t.channels,   QStringLiteral("-ar"),     t.sampling,
            QStringLiteral("-y"),      output};
}

// A small conversion to MP4, enough to see which tracks went in.
QStringList mp4Args(const QString& input, const QString& output) {
    return {QStringLiteral("-i"),      input,
            QStringLiteral("-f"),      QStringLiteral("mp4"),
            QStringLiteral("-s"),      QStringLiteral("160x120"),
            QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
            QStringLiteral("-r"),      QStringLiteral("25"),
            QStringLiteral("-acodec"), QStringLiteral("aac"),
            QStringLiteral("-ac"),     QStringLiteral("2"),
            QStringLiteral("-ar"),     QStringLiteral("44100"),
            QStringLiteral("-y"),      output};
}

}  // namespace

class TestEncoderStreams : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void silentSourceForEveryDeviceFormat_data();
    void silentSourceForEveryDeviceFormat();
    void silentTrackFollowsThePicture_data();
    void silentTrackFollowsThePicture();
    void refusedHeaderNamesWhatTheDeviceAskedFor();
    void mainVideoTrack_data();
    void mainVideoTrack();
    void mainSoundTrack_data();
    void mainSoundTrack();
    void reasonForARefusedFile_data();
    void reasonForARefusedFile();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void TestEncoderStreams::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QFile::exists(encoderProgram()));

    // Sources without sound: a phone clip with the sound off (H.264 in MP4, 30 fps), a phone's
    // timelapse (HEVC in MP4) and a screen recording (H.264 in Matroska, 60 fps).
    QVERIFY(makeFixture(lavfi(QStringLiteral("testsrc2=size=1280x720:rate=30:duration=3")) + kX264 +
                        QStringList{QStringLiteral("-an"), path(QStringLiteral("phone.mp4"))}));
    QVERIFY(makeFixture(lavfi(QStringLiteral("testsrc2=size=960x540:rate=30:duration=2")) + kX265 +
                        QStringList{path(QStringLiteral("timelapse.mp4"))}));
    QVERIFY(makeFixture(lavfi(QStringLiteral("testsrc2=size=1280x800:rate=60:duration=2.5")) +
                        kX264 + QStringList{path(QStringLiteral("screen.mkv"))}));
    // With sound.
    QVERIFY(makeFixture(lavfi(QStringLiteral("testsrc2=size=320x240:rate=25:duration=2")) +
                        lavfi(tone(true, 2, 44100)) +
                        QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                                    QStringLiteral("-c:a"), QStringLiteral("aac"),
                                    path(QStringLiteral("clip.mp4"))}));
}

void TestEncoderStreams::silentSourceForEveryDeviceFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<QString>("videoKbps");
    QTest::addColumn<QString>("audioKbps");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("sampling");
    const QList<DeviceTarget> targets = deviceTargets();
    QVERIFY(targets.size() >= 10);
    for (const DeviceTarget& t : targets)
        QTest::addRow("%s %s %s (%s)", qPrintable(t.format), qPrintable(t.videoCodec),
                      qPrintable(t.audioCodec), qPrintable(t.model))
            << t.format << t.videoCodec << t.audioCodec << t.size << t.frameRate << t.videoKbps
            << t.audioKbps << t.channels << t.sampling;
}

// Every container and codec pair of the device files converts a phone clip without sound. The
// PSP's container takes only files with one video and one audio stream (ffmpeg's muxer refuses
// any other, and so do the players): its outputs get a silent track. The others stay as the
// source is, without sound.
void TestEncoderStreams::silentSourceForEveryDeviceFormat() {
    DeviceTarget t;
    QFETCH(QString, format);
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);
    QFETCH(QString, size);
    QFETCH(QString, frameRate);
    QFETCH(QString, videoKbps);
    QFETCH(QString, audioKbps);
    QFETCH(QString, channels);
    QFETCH(QString, sampling);
    t.format = format;
    t.videoCodec = videoCodec;
    t.audioCodec = audioCodec;
    t.size = size;
    t.frameRate = frameRate;
    t.videoKbps = videoKbps;
    t.audioKbps = audioKbps;
    t.channels = channels;
    t.sampling = sampling;

    const QString output = path(QStringLiteral("silent_device.") + format);
    const EncoderResult result =
        runEncoder(deviceArgs(path(QStringLiteral("phone.mp4")), t, output));
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QJsonObject probed = ffprobeJson(output);
    QCOMPARE(streamCount(probed, QStringLiteral("video")), 1);
    const QJsonObject video = probeStream(probed, QStringLiteral("video"));
    QCOMPARE(QStringLiteral("%1x%2")
                 .arg(video.value(QLatin1String("width")).toInt())
                 .arg(video.value(QLatin1String("height")).toInt()),
             size);
    const bool needsSound = format == QLatin1String("psp");
    QCOMPARE(streamCount(probed, QStringLiteral("audio")), needsSound ? 1 : 0);
    if (needsSound) QCOMPARE(audioRms(output, 0), 0.0);
}

void TestEncoderStreams::silentTrackFollowsThePicture_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<QString>("channels");  // as passed; "0": the source's, which has none
    QTest::addColumn<QString>("sampling");
    QTest::addColumn<int>("expectedChannels");
    QTest::addColumn<int>("expectedSampling");
    // The PSP-2000's best level (its channels taken from the source), the PSP-1000's lowest.
    const auto both = [](const char* source) {
        QTest::addRow("%s, PSP-2000 best", source)
            << QString::fromLatin1(source) << QStringLiteral("libx264") << QStringLiteral("480x272")
            << QStringLiteral("29.97") << QStringLiteral("0") << QStringLiteral("48000") << 2
            << 48000;
        QTest::addRow("%s, PSP-1000 low", source)
            << QString::fromLatin1(source) << QStringLiteral("mpeg4") << QStringLiteral("320x240")
            << QStringLiteral("15") << QStringLiteral("1") << QStringLiteral("24000") << 1 << 24000;
    };
    both("phone.mp4");
    both("timelapse.mp4");
    both("screen.mkv");
}

// The silent track has the device's sound settings, holds nothing but silence, and lasts as long
// as the picture.
void TestEncoderStreams::silentTrackFollowsThePicture() {
    QFETCH(QString, source);
    QFETCH(QString, videoCodec);
    QFETCH(QString, size);
    QFETCH(QString, frameRate);
    QFETCH(QString, channels);
    QFETCH(QString, sampling);
    QFETCH(int, expectedChannels);
    QFETCH(int, expectedSampling);

    DeviceTarget t;
    t.format = QStringLiteral("psp");
    t.videoCodec = videoCodec;
    t.audioCodec = QStringLiteral("aac");
    t.size = size;
    t.frameRate = frameRate;
    t.videoKbps = QStringLiteral("500");
    t.audioKbps = QStringLiteral("96");
    t.channels = channels;
    t.sampling = sampling;
    const QString output = path(QStringLiteral("silent_track.mp4"));
    const EncoderResult result = runEncoder(deviceArgs(path(source), t, output));
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());

    const QJsonObject probed = ffprobeJson(output);
    const QJsonObject audio = probeStream(probed, QStringLiteral("audio"));
    QCOMPARE(audio.value(QLatin1String("codec_name")).toString(), QStringLiteral("aac"));
    QCOMPARE(audio.value(QLatin1String("channels")).toInt(), expectedChannels);
    QCOMPARE(audio.value(QLatin1String("sample_rate")).toString().toInt(), expectedSampling);
    QCOMPARE(audioRms(output, 0), 0.0);

    // As long as the picture: the decoded sound ends within a frame of the last picture's end.
    const QJsonObject video = probeStream(probed, QStringLiteral("video"));
    const double frame = 1.0 / frameRate.toDouble();
    const double pictures = countVideoFrames(output) * frame;
    QVERIFY(pictures > 1.5);
    const double sound = decodedSoundSeconds(output);
    QVERIFY2(std::fabs(sound - pictures) <= frame,
             qPrintable(QStringLiteral("sound %1 s, pictures %2 s").arg(sound).arg(pictures)));
    const double videoDuration = numberOf(video, "duration");
    const double audioDuration = numberOf(audio, "duration");
    QVERIFY2(std::fabs(audioDuration - videoDuration) <= frame,
             qPrintable(QStringLiteral("audio stream %1 s, video stream %2 s")
                            .arg(audioDuration)
                            .arg(videoDuration)));
}

// A muxer that refuses the output's streams gets a reason that names what the device asked for:
// an MPEG program stream takes no AAC sound.
void TestEncoderStreams::refusedHeaderNamesWhatTheDeviceAskedFor() {
    const QString output = path(QStringLiteral("refused.mpg"));
    const EncoderResult result =
        runEncoder({QStringLiteral("-i"), path(QStringLiteral("clip.mp4")), QStringLiteral("-f"),
                    QStringLiteral("mpeg"), QStringLiteral("-s"), QStringLiteral("320x240"),
                    QStringLiteral("-vcodec"), QStringLiteral("mpeg1video"), QStringLiteral("-r"),
                    QStringLiteral("25"), QStringLiteral("-acodec"), QStringLiteral("aac"),
                    QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"),
                    QStringLiteral("44100"), QStringLiteral("-y"), output});
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    const QString last = result.messageLines().value(result.messageLines().size() - 1);
    QVERIFY2(last.startsWith(QLatin1String("Cannot write the output's header for format mpeg: ")),
             qPrintable(last));
    QVERIFY2(last.contains(QLatin1String("video mpeg1video 320x240 at 25 fps")), qPrintable(last));
    QVERIFY2(last.contains(QLatin1String("sound aac 44100 Hz 2 channels")), qPrintable(last));
    QVERIFY(!QFile::exists(output));
}

void TestEncoderStreams::mainVideoTrack_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("ffmpegArgs");    // without the output
    QTest::addColumn<QByteArrayList>("patchFrom");  // bytes changed after ffmpeg made the file
    QTest::addColumn<QByteArrayList>("patchTo");
    QTest::addColumn<int>("mainIndex");       // the stream the conversion takes
    QTest::addColumn<QString>("mainSize");    // as the description gives it
    QTest::addColumn<double>("mainSeconds");  // of pictures
    QTest::addColumn<double>("mainLuma");     // of its pictures, decoded to grey
    const auto maps = [](int count) {
        QStringList args;
        for (int k = 0; k < count; ++k)
            args << QStringLiteral("-map") << QStringLiteral("%1:v").arg(k);
        return args;
    };
    const QStringList bothDefault = {QStringLiteral("-disposition:v:0"), QStringLiteral("default"),
                                     QStringLiteral("-disposition:v:1"), QStringLiteral("default")};
    const QStringList neitherDefault = {QStringLiteral("-disposition:v:0"), QStringLiteral("0"),
                                        QStringLiteral("-disposition:v:1"), QStringLiteral("0")};

    // A phone's motion photo: the clip (58 pictures at 29 fps) and a short large still, two HEVC
    // tracks both marked default. The clip is the video.
    QTest::newRow("motion photo: two HEVC tracks, both default: the longer")
        << QStringLiteral("motion.mp4")
        << lavfi(colour("white", "640x480", 2, "29")) +
               lavfi(colour("black", "1440x1080", 0.1, "29")) + maps(2) + kX265 + bothDefault
        << QByteArrayList() << QByteArrayList() << 0 << QStringLiteral("640x480") << 2.0 << 255.0;
    QTest::newRow("the default track before a longer and larger one")
        << QStringLiteral("default.mkv")
        << lavfi(colour("black", "1280x720", 2)) + lavfi(colour("white", "320x240", 1)) + maps(2) +
               QStringList{QStringLiteral("-c:v"),
                           QStringLiteral("mpeg4"),
                           QStringLiteral("-disposition:v:0"),
                           QStringLiteral("0"),
                           QStringLiteral("-disposition:v:1"),
                           QStringLiteral("default")}
        << QByteArrayList() << QByteArrayList() << 1 << QStringLiteral("320x240") << 1.0 << 255.0;
    QTest::newRow("neither default: the longer before the larger")
        << QStringLiteral("neither.mkv")
        << lavfi(colour("black", "1280x720", 0.5)) + lavfi(colour("white", "640x480", 2)) +
               maps(2) + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4")} +
               neitherDefault
        << QByteArrayList() << QByteArrayList() << 1 << QStringLiteral("640x480") << 2.0 << 255.0;
    QTest::newRow("as long and both default: the larger")
        << QStringLiteral("larger.mp4")
        << lavfi(colour("black", "320x240", 1)) + lavfi(colour("white", "640x480", 1)) + maps(2) +
               kX264 + bothDefault
        << QByteArrayList() << QByteArrayList() << 1 << QStringLiteral("640x480") << 1.0 << 255.0;
    // Cover art is a picture of the file, never its video, however large.
    QTest::newRow("cover art is not the video")
        << QStringLiteral("cover.mp4")
        << lavfi(colour("white", "320x240", 1.5)) +
               lavfi(QStringLiteral("color=c=black:size=1920x1080:duration=1")) + maps(2) +
               QStringList{QStringLiteral("-c:v:0"),           QStringLiteral("libx264"),
                           QStringLiteral("-threads"),         QStringLiteral("1"),
                           QStringLiteral("-c:v:1"),           QStringLiteral("mjpeg"),
                           QStringLiteral("-frames:v:1"),      QStringLiteral("1"),
                           QStringLiteral("-disposition:v:1"), QStringLiteral("attached_pic")}
        << QByteArrayList() << QByteArrayList() << 0 << QStringLiteral("320x240") << 1.5 << 255.0;
    // A longer, larger track in a codec this encoder cannot decode (VVC, its sample entry named
    // as VVC writers name it) is left for the one it can.
    QTest::newRow("a track that cannot be decoded is left out")
        << QStringLiteral("undecodable.mp4")
        << lavfi(colour("black", "1280x720", 2)) + lavfi(colour("white", "640x480", 1.5)) +
               maps(2) + QStringList{QStringLiteral("-c:v:0"),
                                     QStringLiteral("libx265"),
                                     QStringLiteral("-x265-params"),
                                     QStringLiteral("log-level=none:pools=1:frame-threads=1"),
                                     QStringLiteral("-tag:v:0"),
                                     QStringLiteral("hvc1"),
                                     QStringLiteral("-c:v:1"),
                                     QStringLiteral("libx264"),
                                     QStringLiteral("-threads"),
                                     QStringLiteral("1")} +
               bothDefault
        << QByteArrayList{"hvc1"} << QByteArrayList{"vvc1"} << 1 << QStringLiteral("640x480") << 1.5
        << 255.0;
}

void TestEncoderStreams::mainVideoTrack() {
    QFETCH(QString, name);
    QFETCH(QStringList, ffmpegArgs);
    QFETCH(QByteArrayList, patchFrom);
    QFETCH(QByteArrayList, patchTo);
    QFETCH(int, mainIndex);
    QFETCH(QString, mainSize);
    QFETCH(double, mainSeconds);
    QFETCH(double, mainLuma);

    const QString source = path(name);
    QVERIFY(makeFixture(ffmpegArgs + QStringList{source}));
    if (!patchFrom.isEmpty()) QVERIFY(patchFile(source, patchFrom, patchTo));

    const QStringList lines = describedLines(source);
    QCOMPARE(describedIndex(lines, QStringLiteral("Video")), mainIndex);
    QVERIFY2(lines.filter(QStringLiteral(": Video: ")).value(0).contains(mainSize),
             qPrintable(lines.join(QLatin1Char('|'))));

    const QString output = path(QStringLiteral("main_video.mp4"));
    const EncoderResult result = runEncoder(mp4Args(source, output));
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QJsonObject probed = ffprobeJson(output);
    QCOMPARE(streamCount(probed, QStringLiteral("video")), 1);
    const int frames = countVideoFrames(output);
    QVERIFY2(std::abs(frames - qRound(mainSeconds * 25)) <= 1, qPrintable(QString::number(frames)));
    const double luma = meanLuma(decodeGreyFrame(output, frames / 2, 160, 120));
    QVERIFY2(std::fabs(luma - mainLuma) < 12, qPrintable(QString::number(luma)));
}

void TestEncoderStreams::mainSoundTrack_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("ffmpegArgs");    // without the output
    QTest::addColumn<QByteArrayList>("patchFrom");  // the first occurrence changed afterwards
    QTest::addColumn<QByteArrayList>("patchTo");
    QTest::addColumn<int>("mainIndex");  // the stream the conversion takes
    const QStringList picture = lavfi(colour("white", "320x240", 1.5));
    const QStringList mapped = {QStringLiteral("-map"), QStringLiteral("0:v"),
                                QStringLiteral("-map"), QStringLiteral("1:a"),
                                QStringLiteral("-map"), QStringLiteral("2:a"),
                                QStringLiteral("-c:v"), QStringLiteral("mpeg4")};

    // A film's sound: a quiet commentary first, not marked default; the main track second.
    QTest::newRow("the default track")
        << QStringLiteral("default_sound.mkv")
        << picture + lavfi(tone(false, 1.5)) + lavfi(tone(true, 1.5)) + mapped +
               QStringList{QStringLiteral("-c:a"),
                           QStringLiteral("aac"),
                           QStringLiteral("-ac:a:0"),
                           QStringLiteral("2"),
                           QStringLiteral("-ac:a:1"),
                           QStringLiteral("1"),
                           QStringLiteral("-disposition:a:0"),
                           QStringLiteral("comment"),
                           QStringLiteral("-disposition:a:1"),
                           QStringLiteral("default")}
        << QByteArrayList() << QByteArrayList() << 2;
    // No track marked: the first, though the second has more channels.
    QTest::newRow("none default: the first")
        << QStringLiteral("first_sound.mkv")
        << picture + lavfi(tone(true, 1.5)) + lavfi(tone(false, 1.5)) + mapped +
               QStringList{QStringLiteral("-c:a"),
                           QStringLiteral("ac3"),
                           QStringLiteral("-ac:a:0"),
                           QStringLiteral("2"),
                           QStringLiteral("-ac:a:1"),
                           QStringLiteral("6"),
                           QStringLiteral("-disposition:a:0"),
                           QStringLiteral("0"),
                           QStringLiteral("-disposition:a:1"),
                           QStringLiteral("0")}
        << QByteArrayList() << QByteArrayList() << 1;
    // The default track in a codec this encoder does not know (its sample entry and its decoder
    // settings unknown here; the picture is H.264, whose settings are in a box of another name):
    // the first it can take.
    QTest::newRow("the first the encoder can take")
        << QStringLiteral("unknown_sound.mp4")
        << picture + lavfi(tone(false, 1.5)) + lavfi(tone(true, 1.5)) + mapped + kX264 +
               QStringList{QStringLiteral("-c:a"),
                           QStringLiteral("aac"),
                           QStringLiteral("-disposition:a:0"),
                           QStringLiteral("default"),
                           QStringLiteral("-disposition:a:1"),
                           QStringLiteral("0")}
        << QByteArrayList{"mp4a", "esds"} << QByteArrayList{"xq7z", "xsds"} << 2;
}

// The conversion takes the main sound track: the loud tone, not the quiet one.
void TestEncoderStreams::mainSoundTrack() {
    QFETCH(QString, name);
    QFETCH(QStringList, ffmpegArgs);
    QFETCH(QByteArrayList, patchFrom);
    QFETCH(QByteArrayList, patchTo);
    QFETCH(int, mainIndex);

    const QString source = path(name);
    QVERIFY(makeFixture(ffmpegArgs + QStringList{source}));
    if (!patchFrom.isEmpty()) QVERIFY(patchFile(source, patchFrom, patchTo, 1));
    QCOMPARE(streamCount(ffprobeJson(source), QStringLiteral("audio")), 2);

    QCOMPARE(describedIndex(describedLines(source), QStringLiteral("Audio")), mainIndex);
    const QString output = path(QStringLiteral("main_sound.mp4"));
    const EncoderResult result = runEncoder(mp4Args(source, output));
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QJsonObject probed = ffprobeJson(output);
    QCOMPARE(streamCount(probed, QStringLiteral("audio")), 1);
    // The loud tone is about 2900 (of 32767), the quiet one a twentieth of that.
    const double rms = audioRms(output);
    QVERIFY2(rms > 1500, qPrintable(QString::number(rms)));
}

void TestEncoderStreams::reasonForARefusedFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("ffmpegArgs");  // without the output; empty: `bytes` instead
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("patchFrom");
    QTest::addColumn<QByteArrayList>("patchTo");
    QTest::addColumn<double>("keptPart");  // the part of the file kept (a cut recording)
    QTest::addColumn<QString>("reason");

    const QString noVideo = QStringLiteral("It has no video.");
    const QString vvc = QStringLiteral("Its video is VVC (H.266), which cannot be decoded here.");
    const QString header =
        QStringLiteral("Its header cannot be read: Invalid data found when processing input");
    const QStringList aac = {QStringLiteral("-c:a"), QStringLiteral("aac")};
    const QStringList hevc265 = kX265;

    QTest::newRow("a song with cover art")
        << QStringLiteral("song.mp3")
        << lavfi(tone(true, 2, 44100)) +
               lavfi(QStringLiteral("color=c=red:size=300x300:duration=1")) +
               QStringList{QStringLiteral("-map"),           QStringLiteral("0:a"),
                           QStringLiteral("-map"),           QStringLiteral("1:v"),
                           QStringLiteral("-frames:v"),      QStringLiteral("1"),
                           QStringLiteral("-c:a"),           QStringLiteral("libmp3lame"),
                           QStringLiteral("-c:v"),           QStringLiteral("mjpeg"),
                           QStringLiteral("-disposition:v"), QStringLiteral("attached_pic")}
        << QByteArray() << QByteArrayList() << QByteArrayList() << 1.0 << noVideo;
    QTest::newRow("a phone's voice memo")
        << QStringLiteral("memo.m4a") << lavfi(tone(true, 2)) + aac << QByteArray()
        << QByteArrayList() << QByteArrayList() << 1.0 << noVideo;
    // VVC in MP4 as its writers store it (sample entries vvc1 and vvi1), with and without sound.
    QTest::newRow("VVC with sound")
        << QStringLiteral("vvc.mp4")
        << lavfi(QStringLiteral("testsrc2=size=640x360:rate=25:duration=1")) +
               lavfi(tone(true, 1)) + hevc265 + aac
        << QByteArray() << QByteArrayList{"hvc1", "hvcC"} << QByteArrayList{"vvc1", "vvcC"} << 1.0
        << vvc;
    QTest::newRow("VVC alone") << QStringLiteral("vvi.mp4")
                               << lavfi(
                                      QStringLiteral("testsrc2=size=640x360:rate=25:duration=1")) +
                                      hevc265
                               << QByteArray() << QByteArrayList{"hvc1", "hvcC"}
                               << QByteArrayList{"vvi1", "vvcC"} << 1.0 << vvc;
    QByteArray noise(100000, '\0');
    for (int k = 0; k < noise.size(); ++k) noise[k] = static_cast<char>((k * 7919 + 13) % 251);
    QTest::newRow("bytes that are no media")
        << QStringLiteral("noise.mp4") << QStringList() << noise << QByteArrayList()
        << QByteArrayList() << 1.0 << header;
    // A phone recording cut off before its index was written (the index comes last).
    QTest::newRow("a recording cut before its index")
        << QStringLiteral("cut.mp4")
        << lavfi(QStringLiteral("testsrc2=size=640x360:rate=30:duration=2")) +
               lavfi(tone(true, 2)) + kX264 + aac
        << QByteArray() << QByteArrayList() << QByteArrayList() << 0.6
        << QStringLiteral(
               "It cannot be read: the recording was never finished: its index is missing");
}

// A file that cannot be converted is described with its reason on a line of its own, and
// without a video line.
void TestEncoderStreams::reasonForARefusedFile() {
    QFETCH(QString, name);
    QFETCH(QStringList, ffmpegArgs);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, patchFrom);
    QFETCH(QByteArrayList, patchTo);
    QFETCH(double, keptPart);
    QFETCH(QString, reason);

    const QString source = path(name);
    if (ffmpegArgs.isEmpty())
        QVERIFY(writeFile(source, bytes));
    else
        QVERIFY(makeFixture(ffmpegArgs + QStringList{source}));
    if (!patchFrom.isEmpty()) QVERIFY(patchFile(source, patchFrom, patchTo));
    if (keptPart < 1) {
        QFile file(source);
        QVERIFY(file.resize(static_cast<qint64>(static_cast<double>(file.size()) * keptPart)));
    }

    const QStringList lines = describedLines(source);
    QCOMPARE(lines.filter(QStringLiteral("Cannot convert: ")),
             QStringList{QStringLiteral("  Cannot convert: ") + reason});
    QCOMPARE(describedIndex(lines, QStringLiteral("Video")), -1);

    // A conversion fails with the same reason.
    const EncoderResult result =
        runEncoder(mp4Args(source, path(QStringLiteral("refused_out.mp4"))));
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.messageLines().value(result.messageLines().size() - 1), reason);
}

QTEST_GUILESS_MAIN(TestEncoderStreams)
#include "tst_encoder_streams.moc"
