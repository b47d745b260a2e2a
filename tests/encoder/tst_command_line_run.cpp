#include "MediaProbeReference.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "encoder/ExecuteStringCalculator.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;

namespace {

// Runs `command` to its end; an empty text when the encoder ended well, else what went wrong.
QString runEncoder(const TEncoderCommand& command) {
    QProcess encoder;
    encoder.setProcessEnvironment(QProcessEnvironment());
    encoder.setStandardInputFile(QProcess::nullDevice());
    encoder.setStandardOutputFile(QProcess::nullDevice());
    encoder.start(command.Program, command.Arguments);
    if (!encoder.waitForFinished(120000)) {
        return QStringLiteral("the encoder did not end: ") + command.Text;
    }
    const QByteArray errors = encoder.readAllStandardError();
    if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0) {
        return command.Text + '\n' + QString::fromUtf8(errors.right(2000));
    }
    return QString();
}

}  // namespace

// Command lines the converter builds, run by the real encoder: the encoded frame is the
// device's frame, bands and all.
class CommandLineRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() {
        setProgramFolder(QString());
        Dialogs::install(nullptr);
    }
    void encodedFrameIsTheDevicesFrame_data();
    void encodedFrameIsTheDevicesFrame();
    void fractionalNumbersUnderEveryLocale_data();
    void fractionalNumbersUnderEveryLocale();

private:
    QTemporaryDir dir_;
    test::ScriptedDialogs dialogs_;
};

void CommandLineRunTest::initTestCase() {
    QVERIFY2(QFileInfo(test::realEncoderPath()).isExecutable(),
             qPrintable("the encoder program is not built: " + test::realEncoderPath()));
    QVERIFY(dir_.isValid());
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR));
    Dialogs::install(&dialogs_);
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
    const QString failure = runEncoder(calculator.CalculateCommand());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const test::ReferenceProbe output = test::ffprobe(calculator.DestinationFile);
    QVERIFY(output.ok);
    QCOMPARE(output.videoCodec, videoCodec);
    QCOMPARE(output.width, width);
    QCOMPARE(output.height, height);
}

void CommandLineRunTest::fractionalNumbersUnderEveryLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("point, comma groups (en_US)") << "en_US";
    QTest::newRow("comma, point groups (de_DE)") << "de_DE";
    QTest::newRow("Arabic decimal separator (ar_EG)") << "ar_EG";
}

// Under the user's locale a file at 29.97 frames/s is probed, so it can be listed, and converted
// with fractional rates that the encoder accepts.
void CommandLineRunTest::fractionalNumbersUnderEveryLocale() {
    QFETCH(QString, locale);
    const QString source = dir_.filePath(QStringLiteral("ntsc.mp4"));
    if (!QFile::exists(source)) {
        QVERIFY(test::makeFixture(
            {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001:duration=2", "-f", "lavfi",
             "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "libx264", "-pix_fmt",
             "yuv420p", "-c:a", "aac", "-shortest", source}));
    }
    test::ScopedDefaultLocale scopedLocale{QLocale(locale)};
    dialogs_.calls.clear();

    TFileInfo info;
    TFileInfoParser parser(source);
    parser.Probe(info);
    QVERIFY2(dialogs_.calls.isEmpty(), qPrintable(dialogs_.calls.value(0).text));
    // What the conversion list asks of a file before it takes it.
    QVERIFY(info.SizeMB > 0);
    QVERIFY(!info.Duration.isEmpty());
    QCOMPARE(info.VideoCodec, QStringLiteral("h264"));
    QCOMPARE(info.FrameRate, 29.97);

    TExecStrCalculator calculator;
    calculator.FileInfo = info;
    TCommonConversionParameters& p = calculator.Parameters;
    p.FileFormat = QStringLiteral("mp4");
    p.VideoCodec = QStringLiteral("mpeg4");
    p.AudioCodec = QStringLiteral("aac");
    p.Width = 320;
    p.Height = 240;
    p.VideoQuality = 0;
    p.UseFrameRateFromDataBase = true;  // the source's 29.97, below the Best cap
    p.VideoBitRate = 300.5;
    p.AudioBitRate = 48.5;
    p.Channels = 2;
    p.Sampling = 44100;
    p.Volume = 100;
    calculator.SourceFile = source;
    calculator.DestinationFile = dir_.filePath(QStringLiteral("out %1.mp4").arg(locale));
    const TEncoderCommand command = calculator.CalculateCommand();
    QVERIFY2(command.Text.contains(QStringLiteral(" -r 29.97 -b 300.5k ")),
             qPrintable(command.Text));
    QVERIFY2(command.Text.contains(QStringLiteral(" -ab 48.5k ")), qPrintable(command.Text));
    const QString failure = runEncoder(command);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const test::ReferenceProbe output = test::ffprobe(calculator.DestinationFile);
    QVERIFY(output.ok);
    QCOMPARE(output.videoCodec, QStringLiteral("mpeg4"));
    QVERIFY2(qAbs(output.frameRate - 30000.0 / 1001) < 0.001,
             qPrintable(QString::number(output.frameRate)));
}

QTEST_GUILESS_MAIN(CommandLineRunTest)
#include "tst_command_line_run.moc"
