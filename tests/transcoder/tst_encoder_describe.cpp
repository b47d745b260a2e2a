// The encoder's description of a file ("-i PATH" alone), checked against ffprobe on fixtures made
// by ffmpeg at test time.
#include "EncoderTestKit.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace quenlix::test;

namespace {

// Runs the encoder on small media files, sorts the lines it prints by regular expression, and
// compares the captured fields with ffprobe's JSON for the same file. Encoder output reaches the
// tests through describe(), which returns a Description holding the raw lines and the matches of
// each kind. initTestCase() has to run first, because it fills the shared temporary directory that
// the data-driven tests and the bit rate test read; the last two tests add files of their own to
// it. The tests read captures by number, so adding or moving a group in an expression means
// changing the captured() calls as well.
const QRegularExpression kInputLine(QStringLiteral("^Input #0, [^,]+:$"));
// Group 1 is the time with a single digit of tenths, which is why the expected value goes through
// truncatedDuration(). Group 2 keeps the unit, so it is compared as a whole, such as "512 kb/s".
// The start time may be negative and needs six decimals.
const QRegularExpression kDurationLine(
    QStringLiteral("^  Duration: (\\d\\d:\\d\\d:\\d\\d\\.\\d), start: -?\\d+\\.\\d{6}, "
                   "bitrate: (\\d+ kb/s|N/A)$"));
// For "    Stream #0.0: Video: mpeg4, yuv420p, 320x240, 300 kb/s, 25.00 fps(r)" the groups are 1 =
// 0, 2 = mpeg4, 3 = yuv420p, 4 = 320, 5 = 240, 7 = 300 and 8 = 25.00. Group 6 wraps the optional
// bit rate; without one, 7 is empty and the frame rate is still group 8. A line with a pixel shape
// does not match, since a comma has to follow the size.
const QRegularExpression kVideoLine(
    QStringLiteral("^    Stream #0\\.(\\d+): Video: ([^,]+), ([^,]+), (\\d+)x(\\d+)"
                   "(, (\\d+) kb/s)?, (\\d+\\.\\d\\d) fps\\(r\\)$"));
// The same line with the pixels' shape after the size, where they are not square.
const QRegularExpression kAspectVideoLine(
    QStringLiteral("^    Stream #0\\.\\d+: Video: [^,]+, [^,]+, \\d+x\\d+ \\[SAR (\\d+:\\d+) DAR "
                   "(\\d+:\\d+)\\](, \\d+ kb/s)?, \\d+\\.\\d\\d fps\\(r\\)$"));
// Groups 1 to 4 are the stream index, codec, sample rate and channel layout; 5 and 6 are the
// optional bit rate. The layout may hold anything but a comma, so names such as "5.1" pass.
const QRegularExpression kAudioLine(
    QStringLiteral("^    Stream #0\\.(\\d+): Audio: ([^,]+), (\\d+) Hz, ([^,]+)(, (\\d+) kb/s)?$"));
// Each sound and subtitle track of the file, after the streams a conversion uses.
const QRegularExpression kTrackLine(
    QStringLiteral("^    (Sound|Subtitle) #0\\.(\\d+): ([^, ]+)((, [^,]+)*)$"));
// Why a file cannot be converted: a sentence, or a sentence's start, a colon and the libraries'
// words.
const QRegularExpression kRefusalLine(QStringLiteral("^  Cannot convert: It[^,]+$"));

// hh:mm:ss.t of a duration in seconds, the tenths truncated.
QString truncatedDuration(double seconds) {
    // The small addend keeps a product that lands a hair under a whole tenth from being floored to
    // the tenth below. For 3725.48 seconds there are 37254 tenths: 37254 / 36000 = 1 hour, 37254 /
    // 600 % 60 = 2 minutes, 3725 % 60 = 5 seconds and 4 tenths, giving 01:02:05.4.
    const long long tenths = static_cast<long long>(std::floor(seconds * 10 + 1e-6));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(tenths / 36000, 2, 10, QLatin1Char('0'))
        .arg(tenths / 600 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

// Turns ffprobe's fraction into a number: "30000/1001" gives 29.97002..., which the caller prints
// as 29.97. Text without exactly one slash, or with a zero or unreadable denominator, gives 0
// rather than a division by zero.
double rateValue(const QString& ratio) {
    const QStringList parts = ratio.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[1].toDouble() == 0) return 0;
    return parts[0].toDouble() / parts[1].toDouble();
}

// The video stream a conversion would use, as ffprobe sees it: not an attached picture.
QJsonObject probedVideo(const QJsonObject& probed) {
    // Stays empty when the file has no video stream or just attached pictures; callers test
    // isEmpty() to expect no video line.
    QJsonObject best;
    for (const auto& s : probed.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = s.toObject();
        if (stream.value(QLatin1String("codec_type")).toString() != QLatin1String("video"))
            continue;
        // A missing disposition or flag reads as 0, so such a stream counts as real video.
        if (stream.value(QLatin1String("disposition"))
                .toObject()
                .value(QLatin1String("attached_pic"))
                .toInt() != 0)
            continue;
        // The largest area wins. The comparison is strict, so of two equal pictures the earlier
        // stream is kept. The isEmpty() test lets the first candidate in even if its size is
        // missing and reads as 0.
        if (best.isEmpty() || stream.value(QLatin1String("width")).toInt() *
                                      stream.value(QLatin1String("height")).toInt() >
                                  best.value(QLatin1String("width")).toInt() *
                                      best.value(QLatin1String("height")).toInt())
            best = stream;
    }
    return best;
}

// One run's output, sorted. The lines stay in printed order, so that lineShapes() can check
// positions, while the lists hold the matches in that same order. A duration that was not found is
// a default match, whose hasMatch() is false. A video line with a pixel shape adds an entry to
// both videos and aspects, so videos.size() counts both forms.
struct Description {
    QStringList lines;
    QRegularExpressionMatch duration;
    QList<QRegularExpressionMatch> videos;
    QList<QRegularExpressionMatch> aspects;  // of the video lines with a pixel shape
    QList<QRegularExpressionMatch> audios;
    QList<QRegularExpressionMatch> tracks;
};

// Runs the encoder and tries each expression on each message line. It does not judge the run
// itself: a caller that cares about the exit code passes resultOut and checks it. Lines that match
// nothing stay in lines alone, where the totals in lineShapes() bring them to light.
Description describe(const QString& path, EncoderResult* resultOut = nullptr) {
    const EncoderResult result = runEncoder({QStringLiteral("-i"), path});
    if (resultOut) *resultOut = result;
    Description d;
    d.lines = result.messageLines();
    for (const QString& line : d.lines) {
        if (auto m = kDurationLine.match(line); m.hasMatch()) d.duration = m;
        if (auto m = kVideoLine.match(line); m.hasMatch()) d.videos << m;
        // The shape is cut out of a copy together with the space before it, so "720x576 [SAR 64:45
        // DAR 16:9], 25.00 fps(r)" becomes "720x576, 25.00 fps(r)" and fits kVideoLine. Tests can
        // then use the same group numbers for both forms. A line that matched here also matches
        // once stripped, so no failed match enters videos.
        if (auto m = kAspectVideoLine.match(line); m.hasMatch()) {
            // Read as the plain line, with the shape kept apart.
            d.videos << kVideoLine.match(
                QString(line).remove(QRegularExpression(QStringLiteral(" \\[SAR [^]]*\\]"))));
            // These matches have their own numbering: group 1 is the pixel shape, group 2 the
            // picture's shape.
            d.aspects << m;
        }
        if (auto m = kAudioLine.match(line); m.hasMatch()) d.audios << m;
        if (auto m = kTrackLine.match(line); m.hasMatch()) d.tracks << m;
    }
    return d;
}

}  // namespace

// Qt Test calls the private slots as tests in the order declared, with initTestCase() once before
// them; if that fails, none of the tests run. A slot ending in _data supplies the rows for the
// slot of the same name without the ending.
class TestEncoderDescribe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void agreesWithFfprobe_data();
    void agreesWithFfprobe();
    void lineShapes_data();
    void lineShapes();
    void videoLineCarriesStreamBitRate();
    void onlyTheBestStreams();
    void noNameOrTagInLines();

private:
    // Builds a path inside the temporary directory; the file need not exist yet, so the same call
    // names a file to make and a file to read.
    QString fixture(const QString& name) const { return dir_.filePath(name); }
    // Owns the fixtures: the directory and what is in it are removed when the test object is
    // destroyed, so paths from fixture() are good for the run only.
    QTemporaryDir dir_;
};

// Makes each shared file with one ffmpeg call, its pictures and tones coming from lavfi
// generators, so no media has to be stored with the tests. QVERIFY returns at the first failure,
// which keeps the tests from running on a half-filled directory. The file names here have to agree
// with the rows in agreesWithFfprobe_data() and with the name in videoLineCarriesStreamBitRate().
void TestEncoderDescribe::initTestCase() {
    QVERIFY(dir_.isValid());
    // Checked before any fixture is made, so a missing encoder shows up as itself and not as a
    // failure in each test.
    QVERIFY(QFile::exists(encoderProgram()));
    // The picture and the tone both last two seconds, so neither stream outlasts the other by
    // design in the files that combine them.
    const QString video = QStringLiteral("testsrc2=size=320x240:rate=25:duration=2");
    const QString tone = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2");
    const QString lavfi = QStringLiteral("lavfi");
    const QString f = QStringLiteral("-f");
    const QString i = QStringLiteral("-i");

    // MPEG-4 with MP3 in AVI.
    QVERIFY(makeFixture({f, lavfi, i, video, f, lavfi, i, tone, QStringLiteral("-ac"),
                         QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                         QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                         fixture(QStringLiteral("mpeg4_mp3.avi"))}));
    // H.264 with AAC in MP4 at 29.97 fps.
    QVERIFY(makeFixture(
        {f, lavfi, i, QStringLiteral("testsrc2=size=640x480:rate=30000/1001:duration=2.5"), f,
         lavfi, i, QStringLiteral("sine=sample_rate=48000:duration=2.5"), QStringLiteral("-ac"),
         QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
         QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
         QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
         fixture(QStringLiteral("h264_aac_2997.mp4"))}));
    // Interlaced MPEG-2 with MP2 in an MPEG program stream.
    QVERIFY(makeFixture({f,
                         lavfi,
                         i,
                         QStringLiteral("testsrc2=size=720x576:rate=25:duration=2"),
                         f,
                         lavfi,
                         i,
                         QStringLiteral("sine=sample_rate=48000:duration=2"),
                         QStringLiteral("-ac"),
                         QStringLiteral("2"),
                         QStringLiteral("-c:v"),
                         QStringLiteral("mpeg2video"),
                         QStringLiteral("-flags"),
                         QStringLiteral("+ilme+ildct"),
                         QStringLiteral("-top"),
                         QStringLiteral("1"),
                         QStringLiteral("-c:a"),
                         QStringLiteral("mp2"),
                         f,
                         QStringLiteral("vob"),
                         fixture(QStringLiteral("interlaced_mpeg2.mpg"))}));
    // A stream bit rate on the video line (MOV keeps one per stream).
    QVERIFY(makeFixture({f, lavfi, i, video, f, lavfi, i, tone, QStringLiteral("-c:v"),
                         QStringLiteral("mpeg4"), QStringLiteral("-b:v"), QStringLiteral("300k"),
                         QStringLiteral("-c:a"), QStringLiteral("aac"),
                         fixture(QStringLiteral("stream_bitrate.mov"))}));
    // Mono audio.
    QVERIFY(makeFixture({f, lavfi, i, video, f, lavfi, i,
                         QStringLiteral("sine=sample_rate=22050:duration=2"), QStringLiteral("-ac"),
                         QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                         QStringLiteral("-c:a"), QStringLiteral("aac"),
                         fixture(QStringLiteral("mono.mp4"))}));
    // 5.1 audio.
    QVERIFY(makeFixture({f, lavfi, i, video, f, lavfi, i,
                         QStringLiteral("sine=sample_rate=48000:duration=2"), QStringLiteral("-af"),
                         QStringLiteral("aformat=channel_layouts=5.1"), QStringLiteral("-c:v"),
                         QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("ac3"),
                         fixture(QStringLiteral("surround.mkv"))}));
    // An MP3 with cover art: the picture is not video.
    QVERIFY(makeFixture({f,
                         lavfi,
                         i,
                         tone,
                         f,
                         lavfi,
                         i,
                         QStringLiteral("color=c=red:size=64x64:duration=1"),
                         QStringLiteral("-map"),
                         QStringLiteral("0:a"),
                         QStringLiteral("-map"),
                         QStringLiteral("1:v"),
                         QStringLiteral("-frames:v"),
                         QStringLiteral("1"),
                         QStringLiteral("-c:a"),
                         QStringLiteral("libmp3lame"),
                         QStringLiteral("-c:v"),
                         QStringLiteral("mjpeg"),
                         QStringLiteral("-disposition:v"),
                         QStringLiteral("attached_pic"),
                         QStringLiteral("-id3v2_version"),
                         QStringLiteral("3"),
                         fixture(QStringLiteral("cover.mp3"))}));
    // Video without audio.
    QVERIFY(makeFixture({f, lavfi, i, video, QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                         fixture(QStringLiteral("silent.mkv"))}));
    // A 16:9 PAL DVD's pictures: 720x576 of 64:45 pixels.
    QVERIFY(makeFixture({f, lavfi, i, QStringLiteral("testsrc2=size=720x576:rate=25:duration=1"),
                         QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                         QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-aspect"),
                         QStringLiteral("16:9"), f, QStringLiteral("vob"),
                         fixture(QStringLiteral("dvd169.vob"))}));
    // A 4:3 stream (16:15 pixels) whose container says 16:9, which players follow.
    QVERIFY(makeFixture({f, lavfi, i, QStringLiteral("testsrc2=size=720x576:rate=25:duration=1"),
                         QStringLiteral("-vf"), QStringLiteral("setsar=16/15"),
                         QStringLiteral("-c:v"), QStringLiteral("libx264"),
                         QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                         QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-aspect"),
                         QStringLiteral("16:9"), fixture(QStringLiteral("container169.mkv"))}));
}

// One row per shared fixture, with the file name as the row's tag, so a failure names its file.
// lineShapes_data() uses the same rows, so a file added here has to satisfy both tests.
void TestEncoderDescribe::agreesWithFfprobe_data() {
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"mpeg4_mp3.avi", "h264_aac_2997.mp4", "interlaced_mpeg2.mpg", "stream_bitrate.mov",
          "mono.mp4", "surround.mkv", "cover.mp3", "silent.mkv", "dvd169.vob", "container169.mkv"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestEncoderDescribe::agreesWithFfprobe() {
    QFETCH(QString, name);
    const QString path = fixture(name);
    EncoderResult result;
    const Description d = describe(path, &result);
    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // This holds for cover.mp3 too: a file that cannot be converted is still described with exit
    // code 0, and the refusal is told by a line of text.
    QCOMPARE(result.exitCode, 0);

    const QJsonObject probed = ffprobeJson(path);
    const QJsonObject format = probed.value(QLatin1String("format")).toObject();
    QVERIFY2(d.duration.hasMatch(), qPrintable(d.lines.join(QLatin1Char('|'))));
    QCOMPARE(d.duration.captured(1),
             truncatedDuration(format.value(QLatin1String("duration")).toString().toDouble()));
    const QString probedBitRate = format.value(QLatin1String("bit_rate")).toString();
    // Kilobits are truncated, not rounded: 127999 becomes "127 kb/s". Where ffprobe gives no
    // overall bit rate, nothing is compared, and the line's form alone is checked, which allows
    // N/A.
    if (!probedBitRate.isEmpty())
        QCOMPARE(d.duration.captured(2),
                 QStringLiteral("%1 kb/s").arg(probedBitRate.toLongLong() / 1000));

    const QJsonObject video = probedVideo(probed);
    if (video.isEmpty()) {
        QCOMPARE(d.videos.size(), 0);
    } else {
        // Checked before first(), which must not be called on an empty list.
        QCOMPARE(d.videos.size(), 1);
        const auto& v = d.videos.first();
        QCOMPARE(v.captured(1).toInt(), video.value(QLatin1String("index")).toInt());
        QCOMPARE(v.captured(2), video.value(QLatin1String("codec_name")).toString());
        QCOMPARE(v.captured(3), video.value(QLatin1String("pix_fmt")).toString());
        QCOMPARE(v.captured(4).toInt(), video.value(QLatin1String("width")).toInt());
        QCOMPARE(v.captured(5).toInt(), video.value(QLatin1String("height")).toInt());
        // Group 8 is the rate whether or not a bit rate was printed. Both sides have two decimals,
        // so 30000/1001 is compared as 29.97.
        QCOMPARE(v.captured(8),
                 QString::number(rateValue(video.value(QLatin1String("r_frame_rate")).toString()),
                                 'f', 2));
        // The pixels' shape as ffprobe shows the picture (the container's where it has one),
        // given only where they are not square.
        const QString sar = video.value(QLatin1String("sample_aspect_ratio")).toString();
        // ffprobe's "0:1" means the shape is unknown, which is expected to print like square
        // pixels, with no shape at all.
        if (sar.isEmpty() || sar == QLatin1String("1:1") || sar == QLatin1String("0:1")) {
            QCOMPARE(d.aspects.size(), 0);
        } else {
            QCOMPARE(d.aspects.size(), 1);
            // For container169.mkv the two sources differ: 720/576 = 5:4, so the stream's 16:15
            // pixels make 4:3, while the container's 16:9 needs 64:45 pixels (5:4 times 64:45 is
            // 16:9). A description that read the stream's shape alone would fail here.
            QCOMPARE(d.aspects.first().captured(1), sar);
            QCOMPARE(d.aspects.first().captured(2),
                     video.value(QLatin1String("display_aspect_ratio")).toString());
        }
    }

    const QJsonObject audio = probeStream(probed, QStringLiteral("audio"));
    if (audio.isEmpty()) {
        QCOMPARE(d.audios.size(), 0);
    } else {
        QCOMPARE(d.audios.size(), 1);
        const auto& a = d.audios.first();
        QCOMPARE(a.captured(1).toInt(), audio.value(QLatin1String("index")).toInt());
        QCOMPARE(a.captured(2), audio.value(QLatin1String("codec_name")).toString());
        QCOMPARE(a.captured(3), audio.value(QLatin1String("sample_rate")).toString());
        // One and two channels have fixed words that do not depend on ffprobe's layout name; any
        // other count is compared with that name, as for surround.mkv.
        const int channels = audio.value(QLatin1String("channels")).toInt();
        if (channels == 1)
            QCOMPARE(a.captured(4), QStringLiteral("mono"));
        else if (channels == 2)
            QCOMPARE(a.captured(4), QStringLiteral("stereo"));
        else
            QCOMPARE(a.captured(4), audio.value(QLatin1String("channel_layout")).toString());
    }

    // Every sound track has its line, with ffprobe's codec and channel count.
    for (const auto& s : probed.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = s.toObject();
        if (stream.value(QLatin1String("codec_type")).toString() != QLatin1String("audio"))
            continue;
        // The index is the stream's place in the whole file, not among the sound tracks, so it can
        // be matched with the Stream lines.
        const int index = stream.value(QLatin1String("index")).toInt();
        const QString line = QStringLiteral("    Sound #0.%1: %2, channels %3")
                                 .arg(index)
                                 .arg(stream.value(QLatin1String("codec_name")).toString())
                                 .arg(stream.value(QLatin1String("channels")).toInt());
        // filter() keeps the lines that contain the text, so a track line may carry more after the
        // channel count, such as a title.
        QVERIFY2(!d.lines.filter(line).isEmpty(), qPrintable(d.lines.join(QLatin1Char('|'))));
    }
}

void TestEncoderDescribe::lineShapes_data() {
    agreesWithFfprobe_data();
}

void TestEncoderDescribe::lineShapes() {
    QFETCH(QString, name);
    const Description d = describe(fixture(name));
    QVERIFY(d.lines.size() >= 3);
    QVERIFY2(kInputLine.match(d.lines[0]).hasMatch(), qPrintable(d.lines[0]));
    QVERIFY2(kDurationLine.match(d.lines[1]).hasMatch(), qPrintable(d.lines[1]));
    // A file without video ends with the line that says so, and only such a file.
    const bool refused = d.videos.isEmpty();
    const qsizetype streamLines = d.lines.size() - (refused ? 1 : 0);
    // The streams a conversion uses, then the tracks.
    const qsizetype usedLines = 2 + d.videos.size() + d.audios.size();
    for (qsizetype k = 2; k < usedLines; ++k)
        QVERIFY2(kVideoLine.match(d.lines[k]).hasMatch() ||
                     kAspectVideoLine.match(d.lines[k]).hasMatch() ||
                     kAudioLine.match(d.lines[k]).hasMatch(),
                 qPrintable(d.lines[k]));
    for (qsizetype k = usedLines; k < streamLines; ++k)
        QVERIFY2(kTrackLine.match(d.lines[k]).hasMatch(), qPrintable(d.lines[k]));
    if (refused) QCOMPARE(d.lines.last(), QStringLiteral("  Cannot convert: It has no video."));
    // Together with the exact text above, this makes sure that a file with video has no refusal
    // anywhere in its lines, not just at the end.
    QCOMPARE(d.lines.filter(kRefusalLine).size(), refused ? 1 : 0);
    // At most one line of each stream kind that a conversion uses, and one line per sound and
    // subtitle track, as many as ffprobe finds.
    int tracks = 0;
    // Pictures attached to a file are video streams to ffprobe, so cover art adds nothing to this
    // count.
    for (const auto& s : ffprobeJson(fixture(name)).value(QLatin1String("streams")).toArray()) {
        const QString type = s.toObject().value(QLatin1String("codec_type")).toString();
        if (type == QLatin1String("audio") || type == QLatin1String("subtitle")) ++tracks;
    }
    QCOMPARE(d.tracks.size(), tracks);
    // The sum leaves no room for a line of an unknown form: one stray line makes the total too
    // large, even if all the expected ones are present.
    QCOMPARE(d.lines.size(),
             2 + d.videos.size() + d.audios.size() + d.tracks.size() + (refused ? 1 : 0));
    QVERIFY(d.videos.size() <= 1);
    QVERIFY(d.audios.size() <= 1);
}

void TestEncoderDescribe::videoLineCarriesStreamBitRate() {
    const QString path = fixture(QStringLiteral("stream_bitrate.mov"));
    const Description d = describe(path);
    QCOMPARE(d.videos.size(), 1);
    const QJsonObject video = probeStream(ffprobeJson(path), QStringLiteral("video"));
    const qlonglong bitRate = video.value(QLatin1String("bit_rate")).toString().toLongLong();
    // Without this, a bit rate missing on both sides would pass below, since the empty group 7 and
    // an absent ffprobe value both read as 0.
    QVERIFY(bitRate > 0);
    QCOMPARE(d.videos.first().captured(7).toLongLong(), bitRate / 1000);
    // The frame rate still follows the bit rate, as the converter expects.
    QCOMPARE(d.videos.first().captured(8), QStringLiteral("25.00"));
}

void TestEncoderDescribe::onlyTheBestStreams() {
    // A small and a large picture of one length, a mono and a stereo track, none marked default:
    // the large picture and the first track are what a conversion uses.
    const QString path = fixture(QStringLiteral("several.mkv"));
    const QString lavfi = QStringLiteral("lavfi");
    // The maps alternate the kinds, so the output indexes are 0 = 160x120, 1 = mono, 2 = 352x288,
    // 3 = stereo. -ac:1 and -ac:3 refer to those output indexes. Changing the order of the maps
    // changes the numbers expected below.
    QVERIFY(makeFixture({QStringLiteral("-f"),
                         lavfi,
                         QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=160x120:rate=25:duration=1"),
                         QStringLiteral("-f"),
                         lavfi,
                         QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=352x288:rate=25:duration=1"),
                         QStringLiteral("-f"),
                         lavfi,
                         QStringLiteral("-i"),
                         QStringLiteral("sine=sample_rate=44100:duration=1"),
                         QStringLiteral("-f"),
                         lavfi,
                         QStringLiteral("-i"),
                         QStringLiteral("sine=sample_rate=32000:duration=1"),
                         QStringLiteral("-map"),
                         QStringLiteral("0:v"),
                         QStringLiteral("-map"),
                         QStringLiteral("2:a"),
                         QStringLiteral("-map"),
                         QStringLiteral("1:v"),
                         QStringLiteral("-map"),
                         QStringLiteral("3:a"),
                         QStringLiteral("-ac:1"),
                         QStringLiteral("1"),
                         QStringLiteral("-ac:3"),
                         QStringLiteral("2"),
                         QStringLiteral("-c:v"),
                         QStringLiteral("mpeg4"),
                         QStringLiteral("-c:a"),
                         QStringLiteral("mp2"),
                         QStringLiteral("-disposition:v:0"),
                         QStringLiteral("0"),
                         QStringLiteral("-disposition:a:0"),
                         QStringLiteral("0"),
                         path}));
    const Description d = describe(path);
    QCOMPARE(d.videos.size(), 1);
    // The larger picture is stream 2 though it is the second video, so this also shows that the
    // printed number is the file's stream index.
    QCOMPARE(d.videos.first().captured(1), QStringLiteral("2"));
    QCOMPARE(d.videos.first().captured(4), QStringLiteral("352"));
    QCOMPARE(d.audios.size(), 1);
    // The mono track wins by coming first, even though the stereo one has more channels.
    QCOMPARE(d.audios.first().captured(1), QStringLiteral("1"));
    QCOMPARE(d.audios.first().captured(4), QStringLiteral("mono"));
}

void TestEncoderDescribe::noNameOrTagInLines() {
    // A name and tags that look like the converter's markers never reach the printed lines.
    const QString path = fixture(QStringLiteral("Video: 1, 2 bitrate: 3.mp4"));
    const QString lavfi = QStringLiteral("lavfi");
    QVERIFY(makeFixture(
        {QStringLiteral("-f"), lavfi, QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=320x240:rate=25:duration=1"), QStringLiteral("-f"), lavfi,
         QStringLiteral("-i"), QStringLiteral("sine=duration=1"), QStringLiteral("-c:v"),
         QStringLiteral("mpeg4"), QStringLiteral("-metadata"),
         QStringLiteral("title=Audio: x, 1 Hz, mono"), QStringLiteral("-metadata"),
         QStringLiteral("comment=time=12.3 Duration: 99"), QStringLiteral("-metadata:s:a:0"),
         QStringLiteral("title=Audio: y, 2 Hz time=4.5 bitrate: 7"), path}));
    EncoderResult result;
    const Description d = describe(path, &result);
    QCOMPARE(result.exitCode, 0);
    // The searches cover the whole error output, not just the lines the expressions recognise, so
    // a marker leaking into an unrecognised line is caught too.
    const QString text = QString::fromUtf8(result.errorText);
    // The real line reads "Video: mpeg4", so this text could come from the file's name alone.
    QVERIFY(!text.contains(QLatin1String("Video: 1")));
    QVERIFY(!text.contains(QLatin1String("bitrate: 3")));
    QVERIFY(!text.contains(QLatin1String("Audio: x")));
    QVERIFY(!text.contains(QLatin1String("time=")));
    QVERIFY(!text.contains(QLatin1String("Duration: 99")));
    // Input, duration, video, audio and one sound track: tags add no lines of their own.
    QCOMPARE(d.lines.size(), 5);
    QCOMPARE(d.videos.size(), 1);
    QCOMPARE(d.audios.size(), 1);
    QCOMPARE(d.tracks.size(), 1);

    // A track's own title (Matroska keeps one per track) comes percent-encoded, so that no marker
    // can stand in it.
    const QString titled = fixture(QStringLiteral("titled.mkv"));
    // Copies the streams without encoding them again and replaces the sound track's title, so the
    // title is what the second description puts to the test.
    QVERIFY(
        makeFixture({QStringLiteral("-i"), path, QStringLiteral("-c"), QStringLiteral("copy"),
                     QStringLiteral("-metadata:s:a:0"),
                     QStringLiteral("title=Audio: y, 2 Hz time=4.5 bitrate: 12345 kb/s"), titled}));
    const Description t = describe(titled, &result);
    QCOMPARE(result.exitCode, 0);
    const QString titledText = QString::fromUtf8(result.errorText);
    QVERIFY(!titledText.contains(QLatin1String("Audio: y")));
    QVERIFY(!titledText.contains(QLatin1String("bitrate: 12345")));
    QVERIFY(!titledText.contains(QLatin1String("time=4.5")));
    QCOMPARE(t.tracks.size(), 1);
    // Colon, space, comma, equals sign and slash become %3A, %20, %2C, %3D and %2F, while letters,
    // digits and the dot stay. With its commas encoded, the title remains a single field of the
    // track line. It ends the last line because the title is the last field and a file with video
    // has no refusal after its tracks.
    QVERIFY2(t.lines.last().endsWith(QLatin1String(
                 ", title Audio%3A%20y%2C%202%20Hz%20time%3D4.5%20bitrate%3A%2012345%20kb%2Fs")),
             qPrintable(t.lines.last()));
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestEncoderDescribe)
#include "tst_encoder_describe.moc"
