/*
 * Checks how the encoder's text description of a media file is turned into a TFileInfo record, and
 * how a refusal's reason reaches the message shown to the user. Many tests start no process: they
 * put lines straight into the parser's Output and call ParseOutput on a record filled by
 * sentinel(), so that a field wrongly kept or wrongly overwritten shows up. The Probe tests
 * install a fake encoder, script what it writes for one file, and let the parser fill Output
 * itself. The program folder is global state shared by the tests, so it has to be put back between
 * them.
 */
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;

// Allows a TFileInfo to travel in a QVariant, which the data tables need for their expected
// column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TFileInfo)

namespace {

// Fields without an argument keep the defaults of TFileInfo: name, path, size, pixel aspect and
// refusal reason. Callers pass an empty string or 0 for what the parsed lines do not set.
TFileInfo makeInfo(const QString& duration, double bitRate, const QString& videoCodec,
                   const QString& resolution, double frameRate, const QString& audioCodec,
                   int sampling, int channels, double audioBitRate) {
    TFileInfo info;
    info.Duration = duration;
    info.BitRate = bitRate;
    info.VideoCodec = videoCodec;
    info.Resolution = resolution;
    info.FrameRate = frameRate;
    info.AudioCodec = audioCodec;
    info.Sampling = sampling;
    info.Channels = std::uint8_t(channels);
    info.AudioBitRate = audioBitRate;
    return info;
}

// The record is taken by value, so the call can wrap makeInfo directly in a table row and change
// only the copy.
TFileInfo withAspect(TFileInfo info, const QString& pixelAspect) {
    info.PixelAspect = pixelAspect;
    return info;
}

// A record whose every field differs from what a parse could produce here.
TFileInfo sentinel() {
    TFileInfo info = makeInfo("11:11:11.1", 777, "keep-v", "1x1", 7.5, "keep-a", 1234, 2, 99);
    info.FileName = QStringLiteral("keep.name");
    info.FilePath = QStringLiteral("/keep/keep.name");
    info.SizeMB = 42;
    info.PixelAspect = QStringLiteral("7:5");
    return info;
}

// Leaves out name, path and size, which come from the file and not from the description, and the
// refusal reason, which has a test of its own. A failing QCOMPARE returns from this helper only:
// the test is marked as failed, but the caller goes on.
void compareMedia(const TFileInfo& actual, const TFileInfo& expected) {
    QCOMPARE(actual.Duration, expected.Duration);
    // QCOMPARE compares doubles with a relative tolerance, so a rate read from text need not match
    // bit for bit. An expected 0 is met only by exactly 0.
    QCOMPARE(actual.BitRate, expected.BitRate);
    QCOMPARE(actual.VideoCodec, expected.VideoCodec);
    QCOMPARE(actual.Resolution, expected.Resolution);
    QCOMPARE(actual.PixelAspect, expected.PixelAspect);
    QCOMPARE(actual.FrameRate, expected.FrameRate);
    QCOMPARE(actual.AudioCodec, expected.AudioCodec);
    QCOMPARE(actual.Sampling, expected.Sampling);
    QCOMPARE(int(actual.Channels), int(expected.Channels));
    QCOMPARE(actual.AudioBitRate, expected.AudioBitRate);
}

// For tests in which the whole record is known, either because it was built from the probed file
// or because it must not have been touched.
void compareWhole(const TFileInfo& actual, const TFileInfo& expected) {
    compareMedia(actual, expected);
    QCOMPARE(actual.FileName, expected.FileName);
    QCOMPARE(actual.FilePath, expected.FilePath);
    QCOMPARE(actual.SizeMB, expected.SizeMB);
}

// Gives the duration 00:01:23.4 and the bit rate 1234. The start time between them reaches none of
// the compared fields.
const QString kDurationLine =
    QStringLiteral("  Duration: 00:01:23.4, start: 0.000000, bitrate: 1234 kb/s");

}  // namespace

class FileInfoParserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after each test function and each data row, also after a failed one, so a
    // program folder set by one test cannot reach the next.
    void cleanup() { setProgramFolder(QString()); }

    void parsesDescription_data();
    void parsesDescription();
    void parseErrorReturnedAndKeepsRecord_data();
    void parseErrorReturnedAndKeepsRecord();
    // QtTest finds a data function by the test's name plus _data, so sharing the rows takes this
    // forwarding function. The second test simply does not fetch the "named" column.
    void quietParseErrorShowsNoBox_data() { parseErrorReturnedAndKeepsRecord_data(); }
    void quietParseErrorShowsNoBox();
    void nameAndSizeComeFromTheProbedPath();
    void probeRunsEncoderOnThePath();
    void nulByteEndsTheDescription();
    void missingEncoderGivesOnlyNameAndSize();
    void readsTheRefusalReason_data();
    void readsTheRefusalReason();
};

// Each expected record names all the media fields, also those its lines do not mention. As parsing
// starts from the sentinel, these rows check the resetting of old values as well as the reading of
// new ones.
void FileInfoParserTest::parsesDescription_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<TFileInfo>("expected");

    // Traced through the lines: the video line gives mpeg4, 320x240 and 29.97, and the audio line
    // gives mp3, 44100, stereo as 2 channels, and 128. The overall 1234 comes from the duration
    // line, not from a stream.
    const QStringList full = {
        QStringLiteral("Input #0, avi:"), kDurationLine,
        QStringLiteral("    Stream #0.0: Video: mpeg4, yuv420p, 320x240, 29.97 fps(r)"),
        QStringLiteral("    Stream #0.1: Audio: mp3, 44100 Hz, stereo, 128 kb/s")};
    const TFileInfo fullInfo =
        makeInfo("00:01:23.4", 1234, "mpeg4", "320x240", 29.97, "mp3", 44100, 2, 128);

    QTest::newRow("whole description") << full << "C" << fullInfo;
    // German swaps the two marks: the comma is the decimal mark and the point separates groups.
    // Reading "29.97" by the default locale would fail or give another number.
    QTest::newRow("frame rate under a comma locale") << full << "de_DE" << fullInfo;
    QTest::newRow("frame rate under a point locale with group separator")
        << full << "en_US" << fullInfo;
    // The description always writes a point, also where the user's separator is neither a
    // point nor a comma.
    QTest::newRow("frame rate under an Arabic separator locale") << full << "ar_EG" << fullInfo;
    QTest::newRow("frame rate under a Persian separator locale") << full << "fa_IR" << fullInfo;
    // The stream's 200 kb/s stands where the frame rate stood in the rows above. It must be passed
    // over: the frame rate is 25, and the record's bit rate stays the 1234 of the duration line.
    QTest::newRow("stream bit rate before the frame rate")
        << QStringList{kDurationLine,
                       "    Stream #0.0: Video: h264, yuv420p, 320x240, 200 kb/s, 25.00 fps(r)"}
        << "C" << makeInfo("00:01:23.4", 1234, "h264", "320x240", 25, "", 0, 0, 0);
    QTest::newRow("stream bit rate, comma locale")
        << QStringList{"    Stream #0.0: Video: h264, yuv420p, 320x240, 200 kb/s, 23.98 fps(r)"}
        << "de_DE" << makeInfo("", 0, "h264", "320x240", 23.98, "", 0, 0, 0);
    // The missing last field is no error: the audio bit rate is simply 0. The video fields stay
    // empty, as no video line was given.
    QTest::newRow("audio without bit rate")
        << QStringList{"    Stream #0.1: Audio: aac, 48000 Hz, mono"} << "C"
        << makeInfo("", 0, "", "", 0, "aac", 48000, 1, 0);
    // Only the words mono and stereo give a count, so 5.1(side) leaves 0. The sentinel's 2 is not
    // kept either, and the 384 after the unknown word is still read.
    QTest::newRow("channel word other than mono and stereo")
        << QStringList{"    Stream #0.1: Audio: ac3, 48000 Hz, 5.1(side), 384 kb/s"} << "C"
        << makeInfo("", 0, "", "", 0, "ac3", 48000, 0, 384);
    QTest::newRow("channel word compared by case")
        << QStringList{"    Stream #0.1: Audio: pcm_s16le, 8000 Hz, Mono"} << "C"
        << makeInfo("", 0, "", "", 0, "pcm_s16le", 8000, 0, 0);
    // The last line of each kind wins, so h264, 640x480 and 30 replace the first stream's values.
    // "quad" sets no count, and the 2 of the earlier stereo line therefore remains. In the 5.1 row
    // there is no earlier line, which is why that one ends at 0.
    QTest::newRow("later lines overwrite, an unknown word keeps the channels")
        << QStringList{"    Stream #0.0: Video: mpeg4, yuv420p, 320x240, 25.00 fps(r)",
                       "    Stream #0.1: Audio: mp3, 44100 Hz, stereo, 128 kb/s",
                       "    Stream #0.2: Video: h264, yuv420p, 640x480, 30.00 fps(r)",
                       "    Stream #0.3: Audio: aac, 22050 Hz, quad, 64 kb/s"}
        << "C" << makeInfo("", 0, "h264", "640x480", 30, "aac", 22050, 2, 64);
    // 129 is the rate of the whole file and 128 that of its stream. They go to different fields
    // and must not overwrite each other.
    QTest::newRow("audio only")
        << QStringList{"Input #0, mp3:",
                       "  Duration: 00:00:09.5, start: 0.025057, bitrate: 129 kb/s",
                       "    Stream #0.0: Audio: mp3, 44100 Hz, stereo, 128 kb/s"}
        << "C" << makeInfo("00:00:09.5", 129, "", "", 0, "mp3", 44100, 2, 128);
    // Pixels that are not square: their shape follows the size, as ffmpeg writes it.
    QTest::newRow("pixel aspect after the size")
        << QStringList{"    Stream #0.0: Video: mpeg2video, yuv420p, 720x576 [SAR 64:45 DAR 16:9], "
                       "25.00 fps(r)"}
        << "C" << withAspect(makeInfo("", 0, "mpeg2video", "720x576", 25, "", 0, 0, 0), "64:45");
    // Both extras at once: the bracket is cut from the size, leaving 720x480 and 10:11, and the
    // 1500 kb/s is skipped before the frame rate is read. The DAR part is not stored.
    QTest::newRow("pixel aspect and a stream bit rate")
        << QStringList{"    Stream #0.0: Video: h264, yuv420p, 720x480 [SAR 10:11 DAR 15:11], "
                       "1500 kb/s, 29.97 fps(r)"}
        << "de_DE" << withAspect(makeInfo("", 0, "h264", "720x480", 29.97, "", 0, 0, 0), "10:11");
    // Where the container's pixel shape differs from the stream's, ffmpeg adds it as a field of
    // its own, and shows the picture so.
    QTest::newRow("container's pixel aspect where it differs")
        << QStringList{"    Stream #0.0: Video: h264, yuv420p, 720x576 [SAR 16:15 DAR 4:3], "
                       "1500 kb/s, SAR 64:45 DAR 16:9, 25.00 fps(r)"}
        << "C" << withAspect(makeInfo("", 0, "h264", "720x576", 25, "", 0, 0, 0), "64:45");
    // Without a bracket or a bit rate, the aspect is the field right after the size, where the
    // frame rate would otherwise stand. It must give 4:3 and leave 25 to be read from the field
    // after it.
    QTest::newRow("container's pixel aspect, no stream bit rate")
        << QStringList{"    Stream #0.0: Video: h264, yuv420p, 1440x1080, SAR 4:3 DAR 16:9, "
                       "25.00 fps(r)"}
        << "C" << withAspect(makeInfo("", 0, "h264", "1440x1080", 25, "", 0, 0, 0), "4:3");
    // Unlike the channel count, the aspect does not carry over from an earlier line: 64:45 goes
    // back to the default once the second video line is read.
    QTest::newRow("a later video line without an aspect has square pixels")
        << QStringList{"    Stream #0.0: Video: mpeg2video, yuv420p, 720x576 [SAR 64:45 DAR 16:9], "
                       "25.00 fps(r)",
                       "    Stream #0.1: Video: h264, yuv420p, 640x480, 30.00 fps(r)"}
        << "C" << makeInfo("", 0, "h264", "640x480", 30, "", 0, 0, 0);
    // Anything else after the size stays with it, as it stood.
    QTest::newRow("unreadable aspect stays in the size")
        << QStringList{"    Stream #0.0: Video: h264, yuv420p, 720x576 [SAR wide], 25.00 fps(r)"}
        << "C" << makeInfo("", 0, "h264", "720x576 [SAR wide]", 25, "", 0, 0, 0);
    // A line without any known marker is passed over and is not an error, so the result is a
    // default record.
    QTest::newRow("no description")
        << QStringList{"encoder: cannot open the input"} << "C" << TFileInfo();
    QTest::newRow("empty output") << QStringList{} << "C" << TFileInfo();
    // The time is read up to a comma. Without one the line gives nothing, not even the duration,
    // and still no error.
    QTest::newRow("duration without a comma")
        << QStringList{"  Duration: 00:00:05.0"} << "C" << TFileInfo();
    // The unit is not needed: 12.5 is read from the last field as it stands.
    QTest::newRow("frame rate without its unit")
        << QStringList{"    Stream #0.0: Video: mpeg4, yuv420p, 320x240, 12.5"} << "C"
        << makeInfo("", 0, "mpeg4", "320x240", 12.5, "", 0, 0, 0);
}

void FileInfoParserTest::parsesDescription() {
    QFETCH(QStringList, lines);
    QFETCH(QString, locale);
    QFETCH(TFileInfo, expected);
    // Set before parsing, so that a number read through the default locale would come out wrong in
    // the rows that use another decimal mark.
    test::ScopedDefaultLocale scopedLocale{QLocale(locale)};
    test::ScriptedPlatform platform;

    // No file is needed here, since Output is filled by hand. What an empty path does to name and
    // size is not compared.
    TFileInfoParser parser(QString{});
    parser.Output = lines;
    TFileInfo info = sentinel();
    // The returned optional holds an error message. No value means that the lines were read and
    // the record was filled.
    QVERIFY(!parser.ParseOutput(info).has_value());
    compareMedia(info, expected);
    QCOMPARE(platform.dialogs.calls.size(), 0);
}

// In these rows a field is present but is not a number. That is an error, whereas the fields
// missing in the table above just keep their defaults.
void FileInfoParserTest::parseErrorReturnedAndKeepsRecord_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("named");  // the offending text the message names

    QTest::newRow("bit rate N/A")
        << QStringList{"Input #0, avi:", "  Duration: 00:00:05.0, start: 0.000000, bitrate: N/A",
                       "    Stream #0.0: Video: mpeg4, yuv420p, 320x240, 25.00 fps(r)"}
        << "N/A";
    QTest::newRow("sampling rate not a number")
        << QStringList{"    Stream #0.1: Audio: aac, many Hz, stereo, 128 kb/s"} << "many";
    // With no Hz to end the rate, the text is taken to the end of the line and not to the next
    // comma, so the message names "44100, stereo" as a whole.
    QTest::newRow("audio line without Hz")
        << QStringList{"    Stream #0.1: Audio: aac, 44100, stereo"} << "44100, stereo";
    QTest::newRow("audio bit rate not a number")
        << QStringList{"    Stream #0.1: Audio: mp3, 44100 Hz, stereo, lots kb/s"} << "lots";
    QTest::newRow("frame rate not a number")
        << QStringList{"    Stream #0.0: Video: mpeg4, yuv420p, 320x240, fast fps(r)"} << "fast";
    // Two good lines come before the bad one, and yet none of their values may reach the caller's
    // record. It may be changed only once every line has been read. "12x" also shows that leading
    // digits are not enough for a number.
    QTest::newRow("error after good lines")
        << QStringList{kDurationLine,
                       "    Stream #0.0: Video: mpeg4, yuv420p, 320x240, 25.00 fps(r)",
                       "    Stream #0.1: Audio: mp3, 44100 Hz, stereo, 12x kb/s"}
        << "12x";
}

void FileInfoParserTest::parseErrorReturnedAndKeepsRecord() {
    QFETCH(QStringList, lines);
    QFETCH(QString, named);
    test::ScriptedPlatform platform;

    // No such file exists. The path is only there to be found again in the message.
    TFileInfoParser parser(QStringLiteral("/no/such/clip.avi"));
    parser.Output = lines;
    TFileInfo info = sentinel();
    const std::optional<QString> error = parser.ParseOutput(info);

    // Name, path and size are compared too: after an error not even the values taken from the path
    // are stored.
    compareWhole(info, sentinel());
    // The message comes back to the caller; the parser itself shows nothing.
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(named), qPrintable(*error));
    // The message says which file was being described.
    QVERIFY2(error->contains(QStringLiteral("/no/such/clip.avi")), qPrintable(*error));
    QCOMPARE(platform.dialogs.calls.size(), 0);
}

void FileInfoParserTest::quietParseErrorShowsNoBox() {
    QFETCH(QStringList, lines);
    test::ScriptedPlatform platform;

    TFileInfoParser parser(QStringLiteral("/no/such/clip.avi"));
    parser.Output = lines;
    TFileInfo info = sentinel();
    const std::optional<QString> error = parser.ParseOutput(info);

    compareWhole(info, sentinel());
    QVERIFY(error.has_value());
    QCOMPARE(platform.dialogs.calls.size(), 0);
}

void FileInfoParserTest::nameAndSizeComeFromTheProbedPath() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The space and the extra point check that the name is kept whole, and not cut at the first
    // point.
    const QString path = dir.filePath(QStringLiteral("my clip.v2.avi"));
    // 1572864 bytes divided by 1048576 is the 1.5 expected below, so a megabyte here is 1024 *
    // 1024 bytes.
    QVERIFY(test::writeFile(path, QByteArray(1048576 + 524288, 'x')));
    test::ScriptedPlatform platform;

    TFileInfoParser parser(path);
    parser.Output = QStringList{kDurationLine};
    TFileInfo info = sentinel();
    // Called without Probe, which shows that ParseOutput itself fills name, path and size from the
    // file.
    parser.ParseOutput(info);
    QCOMPARE(info.SizeMB, 1.5);
    QCOMPARE(info.FileName, QStringLiteral("my clip.v2.avi"));
    QCOMPARE(info.FilePath, path);
    QCOMPARE(info.Duration, QStringLiteral("00:01:23.4"));
    // What no line set is reset, not kept from the caller's record.
    QCOMPARE(info.VideoCodec, QString());
    QCOMPARE(info.Sampling, 0);
}

void FileInfoParserTest::probeRunsEncoderOnThePath() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder's name holds a space, so the path of the program must survive starting it just as
    // its argument must.
    QVERIFY(
        !test::installEncoder(dir.filePath("program folder"), test::fakeEncoderPath()).isEmpty());
    // Spaces, quotes and a comma in the name would break an argument that was joined into one
    // command line and split again.
    const QString path = dir.filePath(QStringLiteral("a \"clip\", 1.avi"));
    QVERIFY(test::writeFile(path, QByteArray(2048, 'x')));
    const QString argsFile = dir.filePath(QStringLiteral("args.txt"));
    // The script has the encoder record its arguments, then write the description to standard
    // error in two pieces, then a video line to standard output. That last line must be ignored,
    // or the size would become 1x1. Lines end in a carriage return and a newline, and neither may
    // stick to the last field.
    QVERIFY(test::writeFakeScript(
        path, "args " + argsFile.toUtf8() +
                  "\nerr Input #0, avi:\\r\\n  Duration: 00:00:05.0, start: 0.000000, bitrate: "
                  "300 kb/s\\r\\n"
                  "\nerr     Stream #0.0: Video: mpeg4, yuv420p, 320x240, 25.00 fps(r)\\r\\n"
                  "    Stream #0.1: Audio: mp3, 44100 Hz, mono, 64 kb/s\\r\\n\n"
                  "out Video: ignored, yuv420p, 1x1, 1.00 fps(r)\\n\n"));
    test::ScriptedPlatform platform;

    TFileInfoParser parser(path);
    TFileInfo info;
    parser.Probe(info);

    const QList<QStringList> records = test::readRecords(argsFile);
    // One record means that the encoder ran once. Its arguments were just -i and the path,
    // unchanged.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first(), (QStringList{"-i", path}));
    QCOMPARE(parser.Parameters, (QStringList{"-i", path}));
    TFileInfo expected = makeInfo("00:00:05.0", 300, "mpeg4", "320x240", 25, "mp3", 44100, 1, 64);
    expected.FileName = QStringLiteral("a \"clip\", 1.avi");
    expected.FilePath = path;
    // Small files are not rounded: 2048 bytes are 0.001953125.
    expected.SizeMB = 2048 / 1048576.0;
    compareWhole(info, expected);
    QVERIFY(info.IsConvertible());
    QCOMPARE(platform.dialogs.calls.size(), 0);
}

void FileInfoParserTest::nulByteEndsTheDescription() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!test::installEncoder(dir.path(), test::fakeEncoderPath()).isEmpty());
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    QVERIFY(test::writeFile(path, QByteArray(100, 'x')));
    // The zero byte follows "mono" in the audio line. Everything after it is lost: the 64 kb/s of
    // that line and the whole video line.
    QVERIFY(test::writeFakeScript(
        path,
        "err   Duration: 00:00:05.0, start: 0.000000, bitrate: 300 kb/s\\r\\n"
        "    Stream #0.0: Audio: mp3, 44100 Hz, mono\\0, 64 kb/s\\r\\n"
        "    Stream #0.0: Video: mpeg4, yuv420p, 320x240, 25.00 fps(r)\\r\\n\n"));
    test::ScriptedPlatform platform;

    TFileInfoParser parser(path);
    TFileInfo info;
    parser.Probe(info);
    // The duration line and the shortened audio line remain. The cut one is still read: one
    // channel, and a bit rate of 0. With no video line left, the file is not convertible.
    QCOMPARE(parser.Output.size(), 2);
    QCOMPARE(info.Duration, QStringLiteral("00:00:05.0"));
    QCOMPARE(int(info.Channels), 1);
    QCOMPARE(info.AudioBitRate, 0.0);
    QCOMPARE(info.VideoCodec, QString());
    QVERIFY(!info.IsConvertible());
}

void FileInfoParserTest::missingEncoderGivesOnlyNameAndSize() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // This folder is never created, so there is no encoder to start.
    setProgramFolder(dir.filePath(QStringLiteral("no encoder here")));
    const QString path = dir.filePath(QStringLiteral("clip.avi"));
    QVERIFY(test::writeFile(path, QByteArray(1048576, 'x')));
    test::ScriptedPlatform platform;

    TFileInfoParser parser(path);
    TFileInfo info = sentinel();
    // Failing to start the encoder shows no dialog. The sentinel's media values are still replaced
    // by defaults, while name, path and size are filled from the file.
    parser.Probe(info);
    TFileInfo expected;
    expected.FileName = QStringLiteral("clip.avi");
    expected.FilePath = path;
    expected.SizeMB = 1;
    compareWhole(info, expected);
    QVERIFY(!info.IsConvertible());
    QCOMPARE(platform.dialogs.calls.size(), 0);
}

void FileInfoParserTest::readsTheRefusalReason_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<TFileInfo>("expected");  // the media fields
    QTest::addColumn<QString>("reason");

    // The reason comes after the stream lines and must leave the values read from them as they
    // are.
    QTest::newRow("sound alone")
        << QStringList{"Input #0, mp3:",
                       "  Duration: 00:00:09.5, start: 0.025057, bitrate: 129 kb/s",
                       "    Stream #0.0: Audio: mp3, 44100 Hz, stereo, 128 kb/s",
                       "  Cannot convert: It has no video."}
        << makeInfo("00:00:09.5", 129, "", "", 0, "mp3", 44100, 2, 128)
        << QStringLiteral("It has no video.");
    // The reason's own comma and the marker-like words after it are the reason's, not a stream's.
    QTest::newRow("a comma in the reason")
        << QStringList{"Input #0, mov:",
                       "  Duration: 00:00:01.0, start: 0.000000, bitrate: 90 kb/s",
                       "  Cannot convert: Its video is VVC (H.266), which cannot be decoded here."}
        << makeInfo("00:00:01.0", 90, "", "", 0, "", 0, 0, 0)
        << QStringLiteral("Its video is VVC (H.266), which cannot be decoded here.");
    // Only the first colon ends the marker. The second one, after "read", belongs to the reason.
    QTest::newRow("the reason alone")
        << QStringList{"  Cannot convert: Its header cannot be read: Invalid data found when "
                       "processing input"}
        << TFileInfo()
        << QStringLiteral("Its header cannot be read: Invalid data found when processing input");
    // Without a reason line the field is empty, and the message below then has a single line.
    QTest::newRow("no reason given")
        << QStringList{"Input #0, mp3:", "    Stream #0.0: Audio: mp3, 44100 Hz, stereo, 128 kb/s"}
        << makeInfo("", 0, "", "", 0, "mp3", 44100, 2, 128) << QString();
}

// The description's reason for a file that cannot be converted is read into the record and
// shown on the refusal's second line; nothing else of its line is read.
void FileInfoParserTest::readsTheRefusalReason() {
    QFETCH(QStringList, lines);
    QFETCH(TFileInfo, expected);
    QFETCH(QString, reason);
    test::ScriptedPlatform platform;

    TFileInfoParser parser(QString{});
    parser.Output = lines;
    TFileInfo info = sentinel();
    QVERIFY(!parser.ParseOutput(info).has_value());
    compareMedia(info, expected);
    QCOMPARE(info.RefusalReason, reason);
    // None of the rows describes a video stream, so the record is not convertible, with or without
    // a reason.
    QVERIFY(!info.IsConvertible());
    const QString refusal =
        QStringLiteral("Sorry, the file format is unsuported or file is broken");
    // The newline is added only together with a reason, so an empty one leaves no blank second
    // line.
    QCOMPARE(UnsupportedFileMessage(info),
             reason.isEmpty() ? refusal : refusal + QLatin1Char('\n') + reason);
    QCOMPARE(platform.dialogs.calls.size(), 0);
}

// Runs the tests under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(FileInfoParserTest)
#include "tst_file_info_parser.moc"
