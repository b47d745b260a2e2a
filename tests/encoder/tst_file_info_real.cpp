#include "MediaProbeReference.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "encoder/DurationParser.h"
#include "encoder/FileInfoParser.h"
#include "encoder/MediaDescriber.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace quenlix;

namespace {

QStringList lavfiVideo(const QString& size, const QString& rate) {
    return {"-f", "lavfi", "-i",
            QStringLiteral("testsrc=size=%1:rate=%2:duration=3").arg(size, rate)};
}

QStringList lavfiAudio(int sampleRate, const QString& layout) {
    return {"-f",
            "lavfi",
            "-i",
            QStringLiteral("sine=frequency=440:sample_rate=%1:duration=3").arg(sampleRate),
            "-channel_layout",
            layout};
}

}  // namespace

// The real encoder's description of files made by ffmpeg, read by the probe, agrees with
// ffprobe on the same files.
class FileInfoRealTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { setProgramFolder(QString()); }
    void agreesWithReference_data();
    void agreesWithReference();
    void refusedFilesGiveTheirReason_data();
    void refusedFilesGiveTheirReason();

private:
    QTemporaryDir dir_;
};

void FileInfoRealTest::initTestCase() {
    QVERIFY2(QFileInfo(test::realEncoderPath()).isExecutable(),
             qPrintable("the encoder program is not built: " + test::realEncoderPath()));
    QVERIFY(dir_.isValid());
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR));
    QCOMPARE(encoderPath(), test::realEncoderPath());
}

void FileInfoRealTest::agreesWithReference_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("ffmpegArgs");  // without the output

    QStringList a;
    a = lavfiVideo("320x240", "25") + lavfiAudio(44100, "stereo") +
        QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame", "-ac", "2", "-shortest"};
    QTest::newRow("MPEG-4 and MP3 in AVI") << "mpeg4 mp3.avi" << a;

    a = lavfiVideo("640x360", "30000/1001") + lavfiAudio(48000, "stereo") +
        QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
    QTest::newRow("H.264 and AAC in MP4 at 29.97 with stream bit rates") << "h264 aac.mp4" << a;

    a = lavfiVideo("720x576", "25") + lavfiAudio(48000, "stereo") +
        QStringList{"-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top",     "1",
                    "-c:a", "mp2",        "-b:a",   "192k",        "-shortest"};
    QTest::newRow("interlaced MPEG-2 and MP2 in MPEG-PS") << "interlaced.mpg" << a;

    a = lavfiVideo("176x144", "15") + lavfiAudio(22050, "mono") +
        QStringList{"-c:v", "mpeg4", "-c:a", "aac", "-ac", "1", "-shortest"};
    QTest::newRow("mono audio in 3GP") << "mono.3gp" << a;

    a = lavfiVideo("352x288", "25") + lavfiAudio(48000, "5.1") +
        QStringList{"-c:v", "mpeg4", "-c:a", "ac3", "-ac", "6", "-shortest"};
    QTest::newRow("5.1 audio in Matroska") << "surround.mkv" << a;

    a = lavfiAudio(44100, "stereo") + QStringList{"-f",
                                                  "lavfi",
                                                  "-i",
                                                  "testsrc=size=320x240:duration=1",
                                                  "-map",
                                                  "0:a",
                                                  "-map",
                                                  "1:v",
                                                  "-frames:v",
                                                  "1",
                                                  "-c:v",
                                                  "mjpeg",
                                                  "-disposition:v",
                                                  "attached_pic",
                                                  "-c:a",
                                                  "libmp3lame",
                                                  "-ac",
                                                  "2"};
    QTest::newRow("MP3 with cover art") << "cover.mp3" << a;

    a = lavfiVideo("480x272", "24") + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    QTest::newRow("video without audio") << "silent.mkv" << a;
}

void FileInfoRealTest::agreesWithReference() {
    QFETCH(QString, fileName);
    QFETCH(QStringList, ffmpegArgs);
    const QString path = dir_.filePath(fileName);
    QVERIFY(test::makeFixture(ffmpegArgs + QStringList{path}));
    const test::ReferenceProbe reference = test::ffprobe(path);
    QVERIFY(reference.ok);

    test::ScriptedPlatform platform;
    TFileInfoParser parser(path);
    TFileInfo info;
    parser.Probe(info);
    QCOMPARE(platform.dialogs.calls.size(), 0);
    const QString description = parser.Output.join(QLatin1Char('\n'));

    QCOMPARE(info.FilePath, path);
    QCOMPARE(info.FileName, fileName);
    QCOMPARE(info.SizeMB, QFileInfo(path).size() / 1048576.0);

    QVERIFY2(!info.Duration.isEmpty(), qPrintable(description));
    const int tenths = TDurationParser(info.Duration).TotalTenths();
    QVERIFY2(std::abs(tenths - int(reference.durationSeconds * 10)) <= 1,
             qPrintable(info.Duration + " vs " + QString::number(reference.durationSeconds)));
    QVERIFY2(info.BitRate > 0, qPrintable(description));
    QVERIFY2(std::abs(info.BitRate - reference.bitRateKbps) <= 0.1 * reference.bitRateKbps + 1,
             qPrintable(QString::number(info.BitRate) + " vs " +
                        QString::number(reference.bitRateKbps)));

    QCOMPARE(info.VideoCodec, reference.videoCodec);
    if (reference.videoCodec.isEmpty()) {
        QCOMPARE(info.Resolution, QString());
        QVERIFY(!info.IsConvertible());
    } else {
        QCOMPARE(info.Resolution,
                 QStringLiteral("%1x%2").arg(reference.width).arg(reference.height));
        QVERIFY2(std::abs(info.FrameRate - reference.frameRate) < 0.006,
                 qPrintable(QString::number(info.FrameRate) + " vs " +
                            QString::number(reference.frameRate)));
        QVERIFY(info.IsConvertible());
    }

    QCOMPARE(info.AudioCodec, reference.audioCodec);
    QCOMPARE(info.Sampling, reference.sampleRate);
    const int channels =
        reference.channels == 1 || reference.channels == 2 ? reference.channels : 0;
    QCOMPARE(int(info.Channels), channels);
}

void FileInfoRealTest::refusedFilesGiveTheirReason_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("ffmpegArgs");  // without the output; empty: `bytes` instead
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("keptPart");  // of the file, for a recording cut off
    QTest::addColumn<QString>("message");

    const QString refusal =
        QStringLiteral("Sorry, the file format is unsuported or file is broken");
    const QString header = refusal + QStringLiteral(
                                         "\nIts header cannot be read: Invalid data found when "
                                         "processing input");
    QTest::newRow("a phone's voice memo")
        << "memo.m4a" << lavfiAudio(48000, "mono") + QStringList{"-c:a", "aac"} << QByteArray()
        << 1.0 << refusal + QStringLiteral("\nIt has no video.");
    QTest::newRow("a song with cover art")
        << "song.mp3"
        << lavfiAudio(44100, "stereo") + QStringList{"-f",
                                                     "lavfi",
                                                     "-i",
                                                     "testsrc=size=300x300:duration=1",
                                                     "-map",
                                                     "0:a",
                                                     "-map",
                                                     "1:v",
                                                     "-frames:v",
                                                     "1",
                                                     "-c:v",
                                                     "mjpeg",
                                                     "-disposition:v",
                                                     "attached_pic",
                                                     "-c:a",
                                                     "libmp3lame"}
        << QByteArray() << 1.0 << refusal + QStringLiteral("\nIt has no video.");
    QTest::newRow("a recording cut before its index")
        << "cut.mp4"
        << lavfiVideo("640x360", "30") + lavfiAudio(48000, "stereo") +
               QStringList{"-c:v", "libx264", "-threads", "1", "-pix_fmt", "yuv420p", "-c:a", "aac"}
        << QByteArray() << 0.6
        << refusal + QStringLiteral(
                         "\nIt cannot be read: the recording was never finished: its "
                         "index is missing");
    QTest::newRow("a text file named as a video")
        << "notes.avi" << QStringList() << QByteArray("shopping: milk, eggs\n") << 1.0 << header;
}

// A file the encoder cannot convert is refused with its reason on the message's second line,
// by a probe of its own and by one through the encoder kept running alike.
void FileInfoRealTest::refusedFilesGiveTheirReason() {
    QFETCH(QString, fileName);
    QFETCH(QStringList, ffmpegArgs);
    QFETCH(QByteArray, bytes);
    QFETCH(double, keptPart);
    QFETCH(QString, message);
    const QString path = dir_.filePath(fileName);
    if (ffmpegArgs.isEmpty())
        QVERIFY(test::writeFile(path, bytes));
    else
        QVERIFY(test::makeFixture(ffmpegArgs + QStringList{path}));
    if (keptPart < 1) {
        QFile file(path);
        QVERIFY(file.resize(static_cast<qint64>(static_cast<double>(file.size()) * keptPart)));
    }
    test::ScriptedPlatform platform;

    TFileInfo alone;
    TFileInfoParser(path).Probe(alone);
    QVERIFY(!alone.IsConvertible());
    QCOMPARE(UnsupportedFileMessage(alone), message);

    MediaDescriber describer;
    TFileInfo kept;
    TFileInfoParser(path).Probe(kept, describer);
    QVERIFY(!kept.IsConvertible());
    QCOMPARE(UnsupportedFileMessage(kept), message);
    QCOMPARE(platform.dialogs.calls.size(), 0);
}

QTEST_GUILESS_MAIN(FileInfoRealTest)
#include "tst_file_info_real.moc"
