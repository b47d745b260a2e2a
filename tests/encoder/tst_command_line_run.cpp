#include "MediaProbeReference.h"
#include "TestSupport.h"
#include "encoder/ExecuteStringCalculator.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;

// Command lines the converter builds, run by the real encoder: the encoded frame is the
// device's frame, bands and all.
class CommandLineRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { setProgramFolder(QString()); }
    void encodedFrameIsTheDevicesFrame_data();
    void encodedFrameIsTheDevicesFrame();

private:
    QTemporaryDir dir_;
};

void CommandLineRunTest::initTestCase() {
    if (!QFileInfo(test::realEncoderPath()).isExecutable()) {
        QSKIP("the encoder program is not built in this build tree");
    }
    QVERIFY(dir_.isValid());
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR));
}

void CommandLineRunTest::encodedFrameIsTheDevicesFrame_data() {
    QTest::addColumn<int>("sourceWidth");
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");

    // H.263 encodes only a few fixed frame sizes: a 16:9 source must come out as 176x144.
    QTest::newRow("1280x720 as H.263 176x144 in 3GP") << 1280 << 720 << 176 << 144 << "3gp"
                                                      << "h263"
                                                      << "aac";
    QTest::newRow("352x288 as MPEG-4 320x240 in MP4") << 352 << 288 << 320 << 240 << "mp4"
                                                      << "mpeg4"
                                                      << "aac";
    QTest::newRow("1280x720 as MPEG-4 368x208 in MP4") << 1280 << 720 << 368 << 208 << "mp4"
                                                       << "mpeg4"
                                                       << "aac";
}

void CommandLineRunTest::encodedFrameIsTheDevicesFrame() {
    QFETCH(int, sourceWidth);
    QFETCH(int, sourceHeight);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, format);
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);

    const QString source =
        dir_.filePath(QStringLiteral("source %1x%2.mp4").arg(sourceWidth).arg(sourceHeight));
    if (!QFile::exists(source)) {
        QVERIFY(test::makeFixture(
            {"-f", "lavfi", "-i",
             QStringLiteral("testsrc=size=%1x%2:rate=30:duration=2")
                 .arg(sourceWidth)
                 .arg(sourceHeight),
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v",
             "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", source}));
    }

    TExecStrCalculator calculator;
    calculator.FileInfo.Resolution = QStringLiteral("%1x%2").arg(sourceWidth).arg(sourceHeight);
    TCommonConversionParameters& p = calculator.Parameters;
    p.FileFormat = format;
    p.VideoCodec = videoCodec;
    p.AudioCodec = audioCodec;
    p.Width = width;
    p.Height = height;
    p.ZoomMode = 0;
    p.VideoBitRate = 128;
    p.FrameRate = 15;
    p.AudioBitRate = 32;
    p.Channels = 1;
    p.Sampling = 8000;
    p.Volume = 100;
    calculator.SourceFile = source;
    calculator.DestinationFile =
        dir_.filePath(QStringLiteral("out %1x%2.%3").arg(width).arg(height).arg(format));
    const TEncoderCommand command = calculator.CalculateCommand();

    QProcess encoder;
    encoder.setProcessEnvironment(QProcessEnvironment());
    encoder.setStandardInputFile(QProcess::nullDevice());
    encoder.setStandardOutputFile(QProcess::nullDevice());
    encoder.start(command.Program, command.Arguments);
    QVERIFY2(encoder.waitForFinished(120000), qPrintable(command.Text));
    const QByteArray errors = encoder.readAllStandardError();
    QVERIFY2(encoder.exitStatus() == QProcess::NormalExit && encoder.exitCode() == 0,
             qPrintable(command.Text + "\n" + QString::fromUtf8(errors.right(2000))));

    const test::ReferenceProbe output = test::ffprobe(calculator.DestinationFile);
    QVERIFY(output.ok);
    QCOMPARE(output.videoCodec, videoCodec);
    QCOMPARE(output.width, width);
    QCOMPARE(output.height, height);
}

QTEST_GUILESS_MAIN(CommandLineRunTest)
#include "tst_command_line_run.moc"
