// The encoder program on bad options, bad inputs, awkward file names and bare environments: a
// message and a status, never a crash, a hang or a file left behind.
#include "EncoderTestKit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

using namespace quenlix::test;

namespace {

// An unreadable file gives an empty hash, so two unreadable files would compare equal. The tests
// take the first hash from a file they have just written.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// A negative count copies the whole file and 0 makes an empty one. If the source cannot be opened
// the destination is left alone, because it is opened second; an existing destination is cut to
// nothing first.
bool copyBytes(const QString& from, const QString& to, qint64 count = -1) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray data = count < 0 ? in.readAll() : in.read(count);
    return out.write(data) == data.size();
}

// ffprobe writes the duration as a JSON string, hence the two conversions. Where none can be read
// the result is 0.0, far enough from 3.0 to fail the length checks.
double formatDuration(const QString& path) {
    return ffprobeJson(path)
        .value(QLatin1String("format"))
        .toObject()
        .value(QLatin1String("duration"))
        .toString()
        .toDouble();
}

// A complete and valid set of options. The tests append a second, different value for some of
// them, and so depend on the later one being acted on.
QStringList deviceArgs() {
    return {QStringLiteral("-f"),      QStringLiteral("mp4"),     QStringLiteral("-s"),
            QStringLiteral("320x240"), QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
            QStringLiteral("-r"),      QStringLiteral("25"),      QStringLiteral("-acodec"),
            QStringLiteral("aac"),     QStringLiteral("-ac"),     QStringLiteral("2"),
            QStringLiteral("-ar"),     QStringLiteral("22050")};
}

}  // namespace

// All tests share one folder, which initTestCase() fills with source files and which lives as long
// as the test object. Files made by one row are still there for the next, so a test has to use its
// own output name and either remove an earlier output or pass -y. A temporary output left anywhere
// in the folder would upset the counts in stopSignalsRemoveTheOutput().
class TestEncoderRobustness : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void badOptions_data();
    void badOptions();
    void badInputs_data();
    void badInputs();
    void damagedPacketsArePassedOver_data();
    void damagedPacketsArePassedOver();
    void existingOutputNeedsReplaceOption();
    void outputNeverReplacesInput();
    void awkwardFileNames_data();
    void awkwardFileNames();
    void bareEnvironments_data();
    void bareEnvironments();
    void nothingIsReadFromStandardInput();
    void stopSignalsRemoveTheOutput_data();
    void stopSignalsRemoveTheOutput();
    void failedReplaceKeepsTheFile();
    void outputMustBeARegularFile_data();
    void outputMustBeARegularFile();
    void closedStandardDescriptors_data();
    void closedStandardDescriptors();
    void onlyConvertedStreamsSetTheLength_data();
    void onlyConvertedStreamsSetTheLength();
    void zeroValuesAreNamed_data();
    void zeroValuesAreNamed();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void TestEncoderRobustness::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QFile::exists(encoderProgram()));
    const QString lavfi = QStringLiteral("lavfi");
    const QString f = QStringLiteral("-f");
    const QString i = QStringLiteral("-i");
    // Three seconds of pictures and of sound as two inputs. At 25 pictures a second this makes the
    // 75 frames that closedStandardDescriptors() counts.
    const QStringList sources{
        f, lavfi, i, QStringLiteral("testsrc2=size=320x240:rate=25:duration=3"),
        f, lavfi, i, QStringLiteral("sine=sample_rate=44100:duration=3")};
    QVERIFY(makeFixture(QStringList(sources)
                        << QStringLiteral("-c:v") << QStringLiteral("libx264")
                        << QStringLiteral("-preset") << QStringLiteral("ultrafast")
                        << QStringLiteral("-c:a") << QStringLiteral("aac")
                        << path(QStringLiteral("source.mp4"))));
    // The same content as source.mp4, but with the index moved to the front, so that a file cut
    // short can still be opened. badInputs() needs both layouts.
    QVERIFY(makeFixture(QStringList(sources)
                        << QStringLiteral("-c:v") << QStringLiteral("libx264")
                        << QStringLiteral("-preset") << QStringLiteral("ultrafast")
                        << QStringLiteral("-c:a") << QStringLiteral("aac")
                        << QStringLiteral("-movflags") << QStringLiteral("+faststart")
                        << path(QStringLiteral("faststart.mp4"))));
    // This file and source.ts below hold the same material in other containers, for
    // damagedPacketsArePassedOver().
    QVERIFY(makeFixture(QStringList(sources)
                        << QStringLiteral("-c:v") << QStringLiteral("mpeg4")
                        << QStringLiteral("-c:a") << QStringLiteral("libmp3lame")
                        << path(QStringLiteral("source.avi"))));
    QVERIFY(makeFixture(QStringList(sources)
                        << QStringLiteral("-c:v") << QStringLiteral("libx264")
                        << QStringLiteral("-preset") << QStringLiteral("ultrafast")
                        << QStringLiteral("-c:a") << QStringLiteral("aac")
                        << path(QStringLiteral("source.ts"))));
    QVERIFY(makeFixture(
        {f, lavfi, i, QStringLiteral("sine=duration=2"), path(QStringLiteral("audio_only.mp3"))}));
    // A subtitle cue long after the end of the pictures and the sound.
    QFile cue(path(QStringLiteral("late.srt")));
    QVERIFY(cue.open(QIODevice::WriteOnly));
    cue.write("1\n00:00:09,000 --> 00:00:10,000\nlate cue\n");
    cue.close();
    // The three -map options keep the pictures, the sound and the subtitles, each from its own
    // input. MP4 stores text subtitles as mov_text, so the cue is converted to that. The file as a
    // whole lasts until second 10, while its pictures and sound end at 2.
    QVERIFY(makeFixture({f,
                         lavfi,
                         i,
                         QStringLiteral("testsrc2=size=320x240:rate=25:duration=2"),
                         f,
                         lavfi,
                         i,
                         QStringLiteral("sine=sample_rate=44100:duration=2"),
                         i,
                         path(QStringLiteral("late.srt")),
                         QStringLiteral("-map"),
                         QStringLiteral("0"),
                         QStringLiteral("-map"),
                         QStringLiteral("1"),
                         QStringLiteral("-map"),
                         QStringLiteral("2"),
                         QStringLiteral("-c:v"),
                         QStringLiteral("libx264"),
                         QStringLiteral("-preset"),
                         QStringLiteral("ultrafast"),
                         QStringLiteral("-c:a"),
                         QStringLiteral("aac"),
                         QStringLiteral("-c:s"),
                         QStringLiteral("mov_text"),
                         path(QStringLiteral("late_cue.mp4"))}));
    // Sound that goes on after the pictures end.
    QVERIFY(makeFixture(
        {f, lavfi, i, QStringLiteral("testsrc2=size=320x240:rate=25:duration=2"), f, lavfi, i,
         QStringLiteral("sine=sample_rate=44100:duration=4"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
         QStringLiteral("-c:a"), QStringLiteral("aac"), path(QStringLiteral("long_sound.mp4"))}));
    // Forty seconds of pictures give the signal test time to stop a conversion that is still
    // running.
    QVERIFY(makeFixture({f, lavfi, i, QStringLiteral("testsrc2=size=320x240:rate=25:duration=40"),
                         QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                         QStringLiteral("10"), path(QStringLiteral("long.avi"))}));
}

// `named` is the text that the single message must contain: the option where its value cannot be
// read, the value itself where it is well formed but cannot be used.
void TestEncoderRobustness::badOptions_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("named");

    const QStringList device = deviceArgs();
    QTest::newRow("unknown option")
        << (QStringList(device) << QStringLiteral("-foo")) << QStringLiteral("-foo");
    // badOptions() adds -y and the output name after these options, so -ab is followed by another
    // option here and does not stand at the very end.
    QTest::newRow("missing value")
        << (QStringList(device) << QStringLiteral("-ab")) << QStringLiteral("-ab");
    QTest::newRow("size not WxH") << (QStringList(device)
                                      << QStringLiteral("-s") << QStringLiteral("wide"))
                                  << QStringLiteral("-s");
    QTest::newRow("frame rate not a number")
        << (QStringList(device) << QStringLiteral("-r") << QStringLiteral("fast"))
        << QStringLiteral("-r");
    QTest::newRow("bit rate not a number")
        << (QStringList(device) << QStringLiteral("-b") << QStringLiteral("lots"))
        << QStringLiteral("-b");
    // The value starts with a dash like an option does, yet the message has to name -padleft.
    QTest::newRow("negative band")
        << (QStringList(device) << QStringLiteral("-padleft") << QStringLiteral("-4"))
        << QStringLiteral("-padleft");
    QTest::newRow("impossible date")
        << (QStringList(device) << QStringLiteral("-timestamp")
                                << QStringLiteral("2007-13-45 99:00:00"))
        << QStringLiteral("-timestamp");
    QTest::newRow("unknown format")
        << (QStringList(device) << QStringLiteral("-f") << QStringLiteral("nosuchformat"))
        << QStringLiteral("nosuchformat");
    QTest::newRow("unknown video encoder")
        << (QStringList(device) << QStringLiteral("-vcodec") << QStringLiteral("nosuchvideo"))
        << QStringLiteral("nosuchvideo");
    QTest::newRow("unknown audio encoder")
        << (QStringList(device) << QStringLiteral("-acodec") << QStringLiteral("nosuchaudio"))
        << QStringLiteral("nosuchaudio");
    // Unlike the two rows before it, this name belongs to an encoder that exists, but of the wrong
    // kind.
    QTest::newRow("audio encoder for video")
        << (QStringList(device) << QStringLiteral("-vcodec") << QStringLiteral("aac"))
        << QStringLiteral("aac");
    // Baseline H.263 knows only a few fixed picture sizes. 176x144 is one of them, so this height
    // misses it by two lines.
    QTest::newRow("h263 cannot make the size")
        << (QStringList(device) << QStringLiteral("-f") << QStringLiteral("3gp")
                                << QStringLiteral("-vcodec") << QStringLiteral("h263")
                                << QStringLiteral("-s") << QStringLiteral("176x142"))
        << QStringLiteral("176x142");
    // For the rates out of range the message must give the option and the value together, as "-r:
    // 1000000".
    QTest::newRow("frame rate far too high")
        << (QStringList(device) << QStringLiteral("-r") << QStringLiteral("1000000"))
        << QStringLiteral("-r: 1000000");
    QTest::newRow("frame rate just above a device's")
        << (QStringList(device) << QStringLiteral("-r") << QStringLiteral("65535"))
        << QStringLiteral("-r: 65535");
    QTest::newRow("frame rate below one picture a second")
        << (QStringList(device) << QStringLiteral("-r") << QStringLiteral("0.001"))
        << QStringLiteral("-r: 0.001");
    // WebM takes neither the MPEG-4 pictures nor the AAC sound that the device options ask for.
    QTest::newRow("format cannot hold the codec")
        << (QStringList(device) << QStringLiteral("-f") << QStringLiteral("webm"))
        << QStringLiteral("webm");
}

void TestEncoderRobustness::badOptions() {
    QFETCH(QStringList, options);
    QFETCH(QString, named);
    const QString output = path(QStringLiteral("bad_option.mp4"));
    // The rows share this name, and the last check needs it to be free before the run.
    QFile::remove(output);
    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}
                   << options << QStringLiteral("-y") << output);
    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = result.messageLines();
    // Exactly one line: a second message, even a correct one, fails the row.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(named), qPrintable(lines.first()));
    QVERIFY(!QFile::exists(output));
}

// `describable` is about running with -i alone, without an output. The two answers can differ: the
// sound file can be described but not converted here, since there are no pictures in it.
void TestEncoderRobustness::badInputs_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("describable");
    QTest::addColumn<QString>("said");  // what the conversion's message must name
    // What the file holds is converted and kept, the message saying it is incomplete.
    QTest::addColumn<bool>("kept");
    QTest::newRow("missing") << QStringLiteral("missing") << false << QString() << false;
    QTest::newRow("empty") << QStringLiteral("empty") << false << QString() << false;
    QTest::newRow("not media") << QStringLiteral("text") << false << QString() << false;
    QTest::newRow("truncated before its index")
        << QStringLiteral("cut index") << false
        << QStringLiteral("the recording was never finished: its index is missing") << false;
    // The one row that leaves an output behind. Its index is readable, so the description
    // succeeds, and the conversion keeps what it could read.
    QTest::newRow("truncated data")
        << QStringLiteral("cut data") << true << QStringLiteral("converted incompletely") << true;
    QTest::newRow("audio only") << QStringLiteral("audio") << true << QString() << false;
    QTest::newRow("a folder") << QStringLiteral("folder") << false << QString() << false;
    QTest::newRow("raw pictures of no size")
        << QStringLiteral("raw 0x0") << false << QStringLiteral("0x0") << false;
    QTest::newRow("raw pictures too large")
        << QStringLiteral("raw 30000x30000") << false << QStringLiteral("30000x30000") << false;
}

void TestEncoderRobustness::badInputs() {
    QFETCH(QString, kind);
    QFETCH(bool, describable);
    QFETCH(QString, said);
    QFETCH(bool, kept);
    // The words "bad input" in the name serve the check further down that the message does not
    // repeat the file's name. For the "missing" row no branch below creates the file.
    QString input = path(QStringLiteral("bad input ") + kind);
    if (kind == QLatin1String("empty")) {
        QVERIFY(copyBytes(path(QStringLiteral("source.mp4")), input, 0));
    } else if (kind == QLatin1String("text")) {
        QFile text(input);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("This is not a video, only some words.\n");
    } else if (kind == QLatin1String("cut index")) {
        // The index of this MP4 is at its end: cut there, nothing can be read.
        const QString source = path(QStringLiteral("source.mp4"));
        QVERIFY(copyBytes(source, input, QFileInfo(source).size() / 2));
    } else if (kind == QLatin1String("cut data")) {
        // The index is at the start: it promises more than the file holds.
        const QString source = path(QStringLiteral("faststart.mp4"));
        // Multiplied before it is divided, so 1000000 bytes give 400000. The index at the front
        // survives the cut and only picture and sound data are lost.
        QVERIFY(copyBytes(source, input, QFileInfo(source).size() * 2 / 5));
    } else if (kind == QLatin1String("audio")) {
        input = path(QStringLiteral("audio_only.mp3"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(input));
    } else if (kind.startsWith(QLatin1String("raw "))) {
        // A raw picture stream whose header states an impossible picture size.
        const QStringList size = kind.mid(4).split(QLatin1Char('x'));
        QFile raw(input);
        QVERIFY(raw.open(QIODevice::WriteOnly));
        // The header line gives the size and one FRAME marker follows. A 4:2:0 picture of
        // 30000x30000 would take 1350000000 bytes, while only 4096 are written, so the sizes stand
        // in the header alone.
        raw.write(QStringLiteral("YUV4MPEG2 W%1 H%2 F25:1 Ip A1:1 C420jpeg\nFRAME\n")
                      .arg(size[0], size[1])
                      .toLatin1());
        raw.write(QByteArray(4096, '\x10'));
    }

    // Without an output the encoder only describes the input. That counts as success for a
    // readable file, and the number of message lines is checked only when it fails.
    const EncoderResult described = runEncoder({QStringLiteral("-i"), input});
    QVERIFY(described.finished);
    QCOMPARE(described.exitStatus, QProcess::NormalExit);
    if (describable) {
        QCOMPARE(described.exitCode, 0);
    } else {
        QVERIFY(described.exitCode != 0);
        QCOMPARE(described.messageLines().size(), 1);
    }

    const QString output = path(QStringLiteral("bad_input_out.mp4"));
    QFile::remove(output);
    // -y is not needed, because any earlier output was removed just above.
    const EncoderResult converted =
        runEncoder(QStringList{QStringLiteral("-i"), input} << deviceArgs() << output);
    QVERIFY(converted.finished);
    QCOMPARE(converted.exitStatus, QProcess::NormalExit);
    // Status 4 stands for an output that was kept though incomplete, 1 for a conversion that left
    // none.
    QCOMPARE(converted.exitCode, kept ? 4 : 1);
    const QStringList lines = converted.messageLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(!lines.first().contains(QLatin1String("bad input")));
    if (!said.isEmpty()) QVERIFY2(lines.first().contains(said), qPrintable(lines.first()));
    QCOMPARE(QFile::exists(output), kept);
    // An output that exists could still be an empty shell, so it must also hold pictures that can
    // be counted.
    if (kept) QVERIFY(countVideoFrames(output) > 0);
}

void TestEncoderRobustness::damagedPacketsArePassedOver_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("avi") << QStringLiteral("source.avi");
    QTest::newRow("mpeg-ts") << QStringLiteral("source.ts");
    QTest::newRow("mp4") << QStringLiteral("source.mp4");
}

// Damage inside a file is treated differently from a file cut short: the status must be 0, not the
// 4 that badInputs() expects, and the output must keep the full length.
void TestEncoderRobustness::damagedPacketsArePassedOver() {
    QFETCH(QString, source);
    // Overwrite a dozen spots in the middle of the file with noise.
    QFile in(path(source));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray data = in.readAll();
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    quint32 noise = 12345;
    for (int spot = 0; spot < 12; ++spot) {
        // The spots run from 0.20 to 0.75 of the file in steps of 0.05: in 1000000 bytes the first
        // is at about 200000 and the last at about 750000. The start of the file, and the end
        // where an index may stand, stay readable, so it is packets that are damaged.
        const qsizetype at = static_cast<qsizetype>(data.size() * (0.2 + 0.05 * spot));
        for (int k = 0; k < 400 && at + k < data.size(); ++k) {
            // A linear congruential generator; the unsigned arithmetic wraps around by definition.
            // The byte is taken from bits 16 to 23 because the lowest bits of such a generator
            // repeat after very few steps.
            noise = noise * 1103515245u + 12345u;
            data[at + k] = static_cast<char>(noise >> 16);
        }
    }
    const QString damaged = path(QStringLiteral("damaged_") + source);
    QFile out(damaged);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(data);
    // `out` lives until the end of the function, so it is closed here to flush the last bytes
    // before the encoder reads the file.
    out.close();

    const QString output = path(QStringLiteral("damaged_out.mp4"));
    const EncoderResult result = runEncoder(QStringList{QStringLiteral("-i"), damaged}
                                            << deviceArgs() << QStringLiteral("-y") << output);
    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    // The conversion reached the end of the file.
    QVERIFY(std::fabs(formatDuration(output) - 3.0) < 0.3);
}

// The same command is run twice, without and then with -y. The first run must leave the file byte
// for byte, or the hash taken before it could not serve for both comparisons.
void TestEncoderRobustness::existingOutputNeedsReplaceOption() {
    const QString output = path(QStringLiteral("existing.mp4"));
    QFile file(output);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const QByteArray before = fileHash(output);

    const EncoderResult refused =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}
                   << deviceArgs() << output);
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.messageLines().size(), 1);
    QCOMPARE(fileHash(output), before);

    const EncoderResult replaced =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}
                   << deviceArgs() << QStringLiteral("-y") << output);
    QCOMPARE(replaced.exitCode, 0);
    // A changed hash alone could mean a ruined file, so the width is read back as well to show
    // that a real video took its place.
    QVERIFY(fileHash(output) != before);
    QCOMPARE(probeStream(ffprobeJson(output), QStringLiteral("video"))
                 .value(QLatin1String("width"))
                 .toInt(),
             320);
}

// The output is the input spelled with "/./" in the middle. Comparing the two names as text would
// not show that they are one file, and -y must not permit the replacement either.
void TestEncoderRobustness::outputNeverReplacesInput() {
    const QString input = path(QStringLiteral("self.mp4"));
    QVERIFY(copyBytes(path(QStringLiteral("source.mp4")), input));
    const QByteArray before = fileHash(input);
    const EncoderResult result = runEncoder(QStringList{QStringLiteral("-i"), input}
                                            << deviceArgs() << QStringLiteral("-y")
                                            << dir_.path() + QStringLiteral("/./self.mp4"));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.messageLines().size(), 1);
    QCOMPARE(fileHash(input), before);
}

// The first two names imitate phrases of the encoder's own report, the dash imitates an option,
// and the last three have the form of FFmpeg protocol addresses. All of them have to be taken as
// plain local files.
void TestEncoderRobustness::awkwardFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("markers and commas") << QStringLiteral("Video: 1, 2.avi");
    QTest::newRow("bit rate marker") << QStringLiteral("bitrate: 5 kb, s.mp4");
    QTest::newRow("leading dash") << QStringLiteral("-clip.mp4");
    QTest::newRow("blanks") << QStringLiteral("my holiday clip.mp4");
    QTest::newRow("double quotes") << QStringLiteral("the \"best\" one.mp4");
    QTest::newRow("non-ASCII") << QStringLiteral("Übung Ölfass ñandú 北京.mp4");
    QTest::newRow("looks like a web address") << QStringLiteral("http://example.com/x.mp4");
    QTest::newRow("looks like concatenation") << QStringLiteral("concat:a.mp4|b.mp4");
    QTest::newRow("looks like a part of a file")
        << QStringLiteral("subfile:,,start,0,end,9,:x.mp4");
}

void TestEncoderRobustness::awkwardFileNames() {
    QFETCH(QString, name);
    // The names are relative to the working folder, as a file there would be named.
    const QString work = path(QStringLiteral("names"));
    QVERIFY(QDir().mkpath(work));
    const QString input = work + QLatin1Char('/') + name;
    // The name that looks like a web address contains slashes, so its parts become folders under
    // `work`, which must exist before the copy.
    QVERIFY(QDir().mkpath(QFileInfo(input).absolutePath()));
    QVERIFY(copyBytes(path(QStringLiteral("source.mp4")), input));
    RunSettings settings;
    // The encoder gets the bare name. An absolute path would start with a slash and hide the dash
    // or the protocol prefix that these rows are about.
    settings.workingDirectory = work;

    const EncoderResult described = runEncoder({QStringLiteral("-i"), name}, settings);
    QCOMPARE(described.exitCode, 0);
    // The copy is the MP4 source whatever ending the name has, so the description is the same for
    // each row, including the one named .avi.
    QVERIFY(described.errorText.contains("Video: h264, yuv420p, 320x240"));
    QVERIFY(!QString::fromUtf8(described.errorText).contains(QFileInfo(name).fileName()));

    // The output's name starts with a dash as well. Folders are dropped, so the name that looks
    // like a web address gives "-converted x.mp4.mp4" directly in `work`.
    QString outputName =
        QStringLiteral("-converted ") + QFileInfo(name).fileName() + QStringLiteral(".mp4");
    const EncoderResult converted =
        runEncoder(QStringList{QStringLiteral("-i"), name} << deviceArgs() << outputName, settings);
    QVERIFY2(converted.exitCode == 0, converted.errorText.constData());
    QVERIFY(QFile::exists(work + QLatin1Char('/') + outputName));
    const QString text = QString::fromUtf8(converted.errorText);
    // A name such as "Video: 1, 2.avi" in the report could be taken for a line of the report
    // itself, so neither name may appear in it.
    QVERIFY(!text.contains(QFileInfo(name).fileName()));
    QVERIFY(!text.contains(QLatin1String("-converted")));
    QVERIFY(converted.messageLines().isEmpty());
}

void TestEncoderRobustness::bareEnvironments_data() {
    QTest::addColumn<QStringList>("variables");
    QTest::newRow("empty environment") << QStringList{};
    QTest::newRow("comma locale") << QStringList{QStringLiteral("LC_ALL=de_DE.UTF-8"),
                                                 QStringLiteral("LANG=de_DE.UTF-8")};
}

void TestEncoderRobustness::bareEnvironments() {
    QFETCH(QStringList, variables);
    QProcessEnvironment environment;
    // The text before the first "=" is the variable's name, and section() from 1 to the end is its
    // value, which would keep any further "=" signs.
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
    RunSettings settings;
    settings.environment = environment;

    const EncoderResult described =
        runEncoder({QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}, settings);
    QCOMPARE(described.exitCode, 0);
    // The numbers must have a decimal point under the comma locale too, since the same text is
    // expected in both rows.
    QVERIFY(described.errorText.contains("25.00 fps(r)"));
    QVERIFY(described.errorText.contains("Duration: 00:00:03.0, start: 0.000000"));

    const QString output = path(QStringLiteral("environment.mp4"));
    // The bit rate is written with a decimal comma, "127,5k", and must be accepted in both rows,
    // not just where the locale uses commas.
    const EncoderResult converted =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}
                       << deviceArgs() << QStringLiteral("-b") << QStringLiteral("127,5k")
                       << QStringLiteral("-y") << output,
                   settings);
    QVERIFY2(converted.exitCode == 0, converted.errorText.constData());
    // The progress lines must also remain readable as numbers under either environment.
    QVERIFY(!converted.progressTenths().isEmpty());
    QVERIFY(std::fabs(formatDuration(output) - 3.0) < 0.15);
}

// Both ways of meeting an existing output are tried, since that is where a program might ask
// before it overwrites. Without -y the run must be refused, with -y it must go through, and
// neither may wait for an answer.
void TestEncoderRobustness::nothingIsReadFromStandardInput() {
    // Standard input stays open and silent: an encoder that asked it anything would wait forever.
    RunSettings settings;
    settings.stdinFromNull = false;
    const QString output = path(QStringLiteral("stdin.mp4"));
    QFile file(output);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    const EncoderResult refused =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}
                       << deviceArgs() << output,
                   settings);
    // An encoder that waited for input would not have finished by itself; this is checked before
    // the status for that reason.
    QVERIFY(refused.finished);
    QCOMPARE(refused.exitCode, 1);
    const EncoderResult converted =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}
                       << deviceArgs() << QStringLiteral("-y") << output,
                   settings);
    QVERIFY(converted.finished);
    QCOMPARE(converted.exitCode, 0);
}

void TestEncoderRobustness::stopSignalsRemoveTheOutput_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGQUIT") << SIGQUIT;
}

// QProcess is used directly here because the signal must be sent while the conversion is running,
// which a helper that returns after the end does not allow.
void TestEncoderRobustness::stopSignalsRemoveTheOutput() {
    QFETCH(int, signal);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // waitForReadyRead() waits on the current read channel. The progress lines come on standard
    // error, so that has to be the one selected.
    process.setReadChannel(QProcess::StandardError);
    const QString output = path(QStringLiteral("stopped.mp4"));
    QFile::remove(output);
    process.start(encoderProgram(),
                  {QStringLiteral("-i"), path(QStringLiteral("long.avi")), QStringLiteral("-f"),
                   QStringLiteral("mp4"), QStringLiteral("-vcodec"), QStringLiteral("libx264"),
                   QStringLiteral("-y"), output});
    QVERIFY(process.waitForStarted(30000));
    // Wait for the first progress line: the conversion is under way and the output exists.
    QByteArray seen;
    // The loop also ends when the process stops, so an encoder that fails early leads to the
    // checks below and not to endless waiting.
    while (!seen.contains("time=") && process.state() == QProcess::Running) {
        process.waitForReadyRead(30000);
        seen += process.readAllStandardError();
    }
    QVERIFY(seen.contains("time="));
    // An encoder that had already finished would not receive the signal, and the checks after it
    // would fail for the wrong reason. The text shows its status and output in that case.
    QVERIFY2(process.state() == QProcess::Running,
             qPrintable(QStringLiteral("ended with %1: %2")
                            .arg(process.exitCode())
                            .arg(QString::fromUtf8(seen + process.readAllStandardError()))));
    // The output is written under a temporary name until it is complete.
    QVERIFY(!QFile::exists(output));
    // The whole shared folder is searched, so this count also requires that the tests before left
    // no temporary file.
    QCOMPARE(temporaryOutputs(dir_.path()).size(), 1);
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(process.waitForFinished(30000));
    // Ended by that very signal, so that the parent can tell, and nothing half-written is left.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // After a death by signal QProcess gives the signal's number as the exit code. An encoder that
    // caught the signal, cleaned up and returned from main() would show up as NormalExit in the
    // check above.
    QCOMPARE(process.exitCode(), signal);
    QVERIFY(!QFile::exists(output));
    QCOMPARE(temporaryOutputs(dir_.path()), QStringList());
    QVERIFY(!QFile::exists(path(QStringLiteral("core"))));
}

void TestEncoderRobustness::failedReplaceKeepsTheFile() {
    // Nothing can be created in the destination's folder (a read-only file system; a folder
    // without write permission for a user other than root): the replacement fails at the open,
    // and what stood there must stay.
    const QString folder = path(QStringLiteral("read_only"));
    QVERIFY(QDir().mkpath(folder));
    const QString busy = folder + QStringLiteral("/busy.mp4");
    // Permission bits do not hold root back, so root gets a read-only file system over the folder,
    // and any other user a folder without write permission.
    const bool root = ::geteuid() == 0;
    const QByteArray folderName = QFile::encodeName(folder);
    // Mounted writable at first, because the file to be protected still has to be put there.
    if (root && ::mount("tmpfs", folderName.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP(qPrintable(QStringLiteral("Root cannot mount a tmpfs here (%1); a folder without "
                                        "write permission does not stop root")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // Has to come before the folder is closed to writing. 4096 bytes fit easily into the 1 MB file
    // system.
    QVERIFY(copyBytes(path(QStringLiteral("source.mp4")), busy, 4096));
    const QByteArray before = fileHash(busy);
    if (root)
        QCOMPARE(
            ::mount("tmpfs", folderName.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"),
            0);
    else
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}
                   << deviceArgs() << QStringLiteral("-y") << busy);
    // Read before the unmount: busy.mp4 lives in the tmpfs and disappears with it, which would
    // leave nothing to hash.
    const QByteArray after = fileHash(busy);
    // The folder is restored before any check of the result, since a failing check returns from
    // the function at once and would leave it mounted or locked, so that the temporary folder
    // could not be removed.
    if (root)
        ::umount2(folderName.constData(), MNT_DETACH);
    else
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.messageLines().size(), 1);
    QCOMPARE(after, before);
}

void TestEncoderRobustness::outputMustBeARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << QStringLiteral("fifo");
    QTest::newRow("device") << QStringLiteral("device");
    QTest::newRow("link to a device") << QStringLiteral("link");
}

// -y is given, yet an output that is not a regular file must be refused before any conversion and
// left as it was.
void TestEncoderRobustness::outputMustBeARegularFile() {
    QFETCH(QString, kind);
    QString output = path(QStringLiteral("node_") + kind);
    QFile::remove(output);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0666), 0);
    else if (kind == QLatin1String("device"))
        output = QStringLiteral("/dev/null");
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), output));
    // stat() follows links, so in the link row these are the values of the device and not of the
    // link.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(output).constData(), &before), 0);

    RunSettings settings;
    settings.timeoutMs = 20000;  // a pipe without a reader would hold the encoder for ever
    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}
                       << deviceArgs() << QStringLiteral("-y") << output,
                   settings);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = result.messageLines();
    QCOMPARE(lines.size(), 1);
    // The refusal has to name the file: for the pipe that is "node_fifo", for the device "null".
    QVERIFY2(lines.first().contains(QFileInfo(output).fileName()), qPrintable(lines.first()));
    QVERIFY(result.progressTenths().isEmpty());  // refused before any work
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(output).constData(), &after), 0);
    // A new file renamed over the node would have another inode, and one of another type would
    // have another mode.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
}

void TestEncoderRobustness::closedStandardDescriptors_data() {
    QTest::addColumn<QString>("redirections");
    QTest::newRow("error closed") << QStringLiteral("2>&-");
    QTest::newRow("input and error closed") << QStringLiteral("<&- 2>&-");
    QTest::newRow("all three closed") << QStringLiteral("<&- >&- 2>&-");
}

// On POSIX systems a newly opened file gets the lowest free descriptor. With standard error
// closed, the output could receive number 2, and every message or progress line would then be
// written into the video.
void TestEncoderRobustness::closedStandardDescriptors() {
    QFETCH(QString, redirections);
    const QString output = path(QStringLiteral("closed_descriptors.mp4"));
    QFile::remove(output);
    // The shell closes the descriptors and then becomes the encoder.
    QStringList args{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" ") + redirections,
                     encoderProgram(), QStringLiteral("-i"), path(QStringLiteral("source.mp4"))};
    args << deviceArgs() << QStringLiteral("-y") << output;
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), args);
    QVERIFY(process.waitForStarted(30000));
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    // No progress or message text went into the file, and it is whole.
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Looks for pieces of the progress text among the raw bytes; the length and frame count below
    // show that the file is also usable.
    QVERIFY(!bytes.contains("time="));
    QVERIFY(!bytes.contains("frame="));
    QVERIFY(std::fabs(formatDuration(output) - 3.0) < 0.15);
    // 3 seconds at 25 pictures a second.
    QCOMPARE(countVideoFrames(output), 75);
}

void TestEncoderRobustness::onlyConvertedStreamsSetTheLength_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<double>("seconds");
    // The expected length is that of the pictures and sound, 2 seconds, although the cue makes the
    // source last until second 10.
    QTest::newRow("subtitle cue after the end")
        << QStringLiteral("late_cue.mp4") << deviceArgs() << 2.0;
    // The raw MPEG-4 video format has no room for sound, so the 4 seconds of sound in the source
    // must not stretch the 2 seconds of pictures.
    QTest::newRow("longer sound into a format without sound")
        << QStringLiteral("long_sound.mp4")
        << QStringList{QStringLiteral("-f"),    QStringLiteral("m4v"), QStringLiteral("-vcodec"),
                       QStringLiteral("mpeg4"), QStringLiteral("-s"),  QStringLiteral("320x240")}
        << 2.0;
}

void TestEncoderRobustness::onlyConvertedStreamsSetTheLength() {
    QFETCH(QString, source);
    QFETCH(QStringList, options);
    QFETCH(double, seconds);
    // The ending says nothing about the format, so it is -f that decides. Both rows write to this
    // name, which -y permits.
    const QString output = path(QStringLiteral("length.out"));
    const EncoderResult result = runEncoder(QStringList{QStringLiteral("-i"), path(source)}
                                            << options << QStringLiteral("-y") << output);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    QVERIFY(result.messageLines().isEmpty());
    // Frames are counted because a raw video stream has no container that states its length. For
    // 2.0 seconds this expects 50; pictures repeated to fill up the longer stream would give more.
    QCOMPARE(countVideoFrames(output), qRound(seconds * 25));
}

// The message must begin with the option and the value it was given, such as "-ac 0", so that the
// two options about bit rate are not confused.
void TestEncoderRobustness::zeroValuesAreNamed_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("named");
    QTest::newRow("video bit rate") << QStringLiteral("-b") << QStringLiteral("-b 0");
    QTest::newRow("audio bit rate") << QStringLiteral("-ab") << QStringLiteral("-ab 0");
    QTest::newRow("channels") << QStringLiteral("-ac") << QStringLiteral("-ac 0");
    QTest::newRow("sampling rate") << QStringLiteral("-ar") << QStringLiteral("-ar 0");
}

void TestEncoderRobustness::zeroValuesAreNamed() {
    // The converter passes 0 where the source's value is unknown: the conversion goes on with a
    // value of its own, and says so in one line.
    QFETCH(QString, option);
    QFETCH(QString, named);
    const QString output = path(QStringLiteral("zero.mp4"));
    // The 0 comes after the device options, so for -ac and -ar it follows a usable value given
    // earlier and must still be the one acted on.
    const EncoderResult result = runEncoder(
        QStringList{QStringLiteral("-i"), path(QStringLiteral("source.mp4"))}
        << deviceArgs() << option << QStringLiteral("0") << QStringLiteral("-y") << output);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QStringList lines = result.messageLines();
    // One line is expected here although the status is 0: the run succeeds, but not silently.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(named), qPrintable(lines.first()));
    // ffprobe writes the channels as a number and the sampling rate as a string, so the two are
    // converted differently. Both must be above 0, which shows that the given 0 did not reach the
    // output.
    const QJsonObject audio = probeStream(ffprobeJson(output), QStringLiteral("audio"));
    QVERIFY(audio.value(QLatin1String("channels")).toInt() > 0);
    QVERIFY(audio.value(QLatin1String("sample_rate")).toString().toInt() > 0);
}

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestEncoderRobustness)
#include "tst_encoder_robustness.moc"
