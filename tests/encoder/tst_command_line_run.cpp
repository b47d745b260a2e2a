/*
 * Checks the calculator's command lines by running them: short test sources go in, the real
 * encoder converts them, and ffprobe and decoded pixels judge what comes out. A test makes its
 * source in a shared temporary folder, fills the calculator's FileInfo by hand or from the parser,
 * sets the device's parameters, and hands the calculated command to runEncoder. Sources are kept
 * under fixed names, so rows that name the same source share one file. The program folder and the
 * dialogs are set for the whole run before the first test and taken back after the last.
 */
#include "MediaProbeReference.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "encoder/ExecuteStringCalculator.h"
#include "encoder/FileInfoParser.h"
#include "encoder/PadCalculator.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace quenlix;

namespace {

// Runs `command` to its end; an empty text when the encoder ended well, else what went wrong.
QString runEncoder(const TEncoderCommand& command) {
    // Standard output is thrown away and standard error is kept by QProcess, so the failure text
    // can quote it. Input comes from the null device, so the encoder cannot wait for keys from the
    // terminal that runs the tests.
    QProcess encoder;
    encoder.setProcessEnvironment(QProcessEnvironment());
    encoder.setStandardInputFile(QProcess::nullDevice());
    encoder.setStandardOutputFile(QProcess::nullDevice());
    encoder.start(command.Program, command.Arguments);
    // waitForFinished also returns false when the program could not be started, so this message
    // covers a missing program as well as a run beyond two minutes. QProcess kills a child that is
    // still running when it is destroyed on return.
    if (!encoder.waitForFinished(120000)) {
        return QStringLiteral("the encoder did not end: ") + command.Text;
    }
    const QByteArray errors = encoder.readAllStandardError();
    // The exit status is asked first because the exit code means nothing after a crash. Only the
    // last 2000 bytes of the errors are kept, as an encoder's reason for giving up usually stands
    // at the end.
    if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0) {
        return command.Text + '\n' + QString::fromUtf8(errors.right(2000));
    }
    return QString();
}

// The `frame`-th picture of a file's video as 8-bit grey, width*height bytes (empty when it
// cannot be had at that size).
QByteArray greyFrame(const QString& path, int frame, int width, int height) {
    // The select filter counts pictures from 0, and its comma is escaped because a bare one would
    // end the filter. No shell is involved, so the backslash reaches ffmpeg as it stands.
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", path, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(frame),
                  "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (!ffmpeg.waitForFinished(60000)) return {};
    const QByteArray grey = ffmpeg.readAllStandardOutput();
    // Raw grey video has no header and one byte a pixel, so a 320x240 picture is exactly 76800
    // bytes. Any other length, such as nothing at all for a picture past the end, gives an empty
    // array, which callers must check for.
    return grey.size() == width * height ? grey : QByteArray();
}

// The likeness of two grey pictures in decibels, higher being closer. If every pixel is off by 10,
// the mean squared error is 100 and the result is 10*log10(65025/100), about 28.1 dB. Empty
// pictures or pictures of different sizes give 0, the value for no likeness.
double greyPsnr(const QByteArray& a, const QByteArray& b) {
    if (a.isEmpty() || a.size() != b.size()) return 0;
    double sum = 0;
    for (qsizetype k = 0; k < a.size(); ++k) {
        // Plain char may be signed, and a grey of 200 would then read as -56; the casts keep both
        // values within 0 to 255.
        const double e = static_cast<unsigned char>(a[k]) - static_cast<unsigned char>(b[k]);
        sum += e * e;
    }
    // Equal pictures have no error to divide by, so they get a fixed 99 in place of infinity.
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

}  // namespace

// Command lines the converter builds, run by the real encoder: the encoded frame is the
// device's frame, bands and all.
class CommandLineRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() {
        // The dialogs are a member of this object, so the installed pointer is withdrawn here,
        // before the object goes.
        setProgramFolder(QString());
        Dialogs::install(nullptr);
    }
    void encodedFrameIsTheDevicesFrame_data();
    void encodedFrameIsTheDevicesFrame();
    void fractionalNumbersUnderEveryLocale_data();
    void fractionalNumbersUnderEveryLocale();
    void pictureKeepsTheShapeItIsShown_data();
    void pictureKeepsTheShapeItIsShown();

private:
    // Holds the sources and outputs of all tests, and is removed with its contents when the test
    // object is destroyed.
    QTemporaryDir dir_;
    test::ScriptedDialogs dialogs_;
};

// QtTest runs this before the other tests and skips them when it fails, so an encoder that was not
// built is reported once, by its path, and not as a failed conversion in every row.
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
    // 352x288 is 11:9, narrower than 4:3: at 240 lines it is about 293 columns wide, so the bands
    // stand at the sides. The row above has them over and under, its picture being 99 of 144 lines
    // high.
    QTest::newRow("352x288 as MPEG-4 320x240 in MP4") << 352 << 288 << 320 << 240 << "mp4"
                                                      << "mpeg4"
                                                      << "aac";
    // 1280x720 at 368 columns needs 207 lines, one short of the frame, so this row hardly has room
    // for bands.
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
    // The name carries the size, so the two 1280x720 rows share one source and only the first of
    // them makes it.
    if (!QFile::exists(source)) {
        QVERIFY(test::makeFixture(
            {"-f", "lavfi", "-i",
             QStringLiteral("testsrc=size=%1x%2:rate=30:duration=2")
                 .arg(sourceWidth)
                 .arg(sourceHeight),
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v",
             "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", source}));
    }

    // Only the resolution is filled in, by hand and without the parser, so a fault in probing
    // cannot fail this test.
    TExecStrCalculator calculator;
    calculator.FileInfo.Resolution = QStringLiteral("%1x%2").arg(sourceWidth).arg(sourceHeight);
    TCommonConversionParameters& p = calculator.Parameters;
    p.FileFormat = format;
    p.VideoCodec = videoCodec;
    p.AudioCodec = audioCodec;
    p.Width = width;
    p.Height = height;
    p.ZoomMode = TZoomMode::FitToScreen;
    p.VideoBitRate = 128;
    p.FrameRate = 15;
    p.AudioBitRate = 32;
    p.Channels = 1;
    p.Sampling = 8000;
    p.Volume = 100;
    calculator.SourceFile = source;
    // Frame and format are in the name, so no row writes over another's output.
    calculator.DestinationFile =
        dir_.filePath(QStringLiteral("out %1x%2.%3").arg(width).arg(height).arg(format));
    const QString failure = runEncoder(calculator.CalculateCommand());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const test::ReferenceProbe output = test::ffprobe(calculator.DestinationFile);
    QVERIFY(output.ok);
    // The row's codec name serves twice, as the converter's parameter and as the name ffprobe
    // reports; a new row needs a codec for which the two agree.
    QCOMPARE(output.videoCodec, videoCodec);
    QCOMPARE(output.width, width);
    QCOMPARE(output.height, height);
}

// The locales differ in how they write 29.97: de_DE, for one, writes 29,97, which must never reach
// the encoder's command line.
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
    // Set once the source exists and kept to the end of the function, so probing, building the
    // command and converting all happen under the row's locale.
    test::ScopedDefaultLocale scopedLocale{QLocale(locale)};
    // The recorder is shared by all rows, so it is emptied first; the check after Probe then
    // speaks for this probe alone.
    dialogs_.calls.clear();

    TFileInfo info;
    TFileInfoParser parser(source);
    parser.Probe(info);
    // value(0) gives a default entry when the list is empty, so the message can be formed even
    // when no dialog was shown.
    QVERIFY2(dialogs_.calls.isEmpty(), qPrintable(dialogs_.calls.value(0).text));
    // What the conversion list asks of a file before it takes it.
    QVERIFY(info.SizeMB > 0);
    QVERIFY(!info.Duration.isEmpty());
    QCOMPARE(info.VideoCodec, QStringLiteral("h264"));
    // The source runs at 30000/1001, which is 29.97003. QCOMPARE's tolerance for doubles is far
    // finer than that difference, so the parser has to give the rate rounded to two decimals.
    QCOMPARE(info.FrameRate, 29.97);

    TExecStrCalculator calculator;
    calculator.FileInfo = info;
    TCommonConversionParameters& p = calculator.Parameters;
    p.FileFormat = QStringLiteral("mp4");
    p.VideoCodec = QStringLiteral("mpeg4");
    p.AudioCodec = QStringLiteral("aac");
    p.Width = 320;
    p.Height = 240;
    p.VideoQuality = TQualityLevel::Best;
    p.UseFrameRateFromDataBase = true;  // the source's 29.97, below the Best cap
    // Both bit rates have a fraction, so together with the frame rate three options of the command
    // carry a decimal separator.
    p.VideoBitRate = 300.5;
    p.AudioBitRate = 48.5;
    p.Channels = 2;
    p.Sampling = 44100;
    p.Volume = 100;
    calculator.SourceFile = source;
    calculator.DestinationFile = dir_.filePath(QStringLiteral("out %1.mp4").arg(locale));
    const TEncoderCommand command = calculator.CalculateCommand();
    // The spaces at both ends make the numbers match as whole arguments: 300,5k or 300.50k would
    // fail. The text also fixes that -b directly follows -r.
    QVERIFY2(command.Text.contains(QStringLiteral(" -r 29.97 -b 300.5k ")),
             qPrintable(command.Text));
    QVERIFY2(command.Text.contains(QStringLiteral(" -ab 48.5k ")), qPrintable(command.Text));
    const QString failure = runEncoder(command);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const test::ReferenceProbe output = test::ffprobe(calculator.DestinationFile);
    QVERIFY(output.ok);
    QCOMPARE(output.videoCodec, QStringLiteral("mpeg4"));
    // The option says 29.97 and the exact rate is 30000/1001, about 0.00003 apart, which the
    // tolerance allows. An output at 30 would be off by 0.03 and fail.
    QVERIFY2(qAbs(output.frameRate - 30000.0 / 1001) < 0.001,
             qPrintable(QString::number(output.frameRate)));
}

// Each expected picture follows from the stored size and the pixel aspect. For 720x576 with 64:45
// pixels the shown width is 720*64/45 = 1024, so the shape is 16:9; in 320x240 that gives 320x180,
// with 30 lines of band above and below.
void CommandLineRunTest::pictureKeepsTheShapeItIsShown_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("making");  // ffmpeg's options after the picture source
    QTest::addColumn<QString>("stored");      // the stored size
    QTest::addColumn<QString>("pixelAspect");
    QTest::addColumn<QString>("frame");  // the device's frame
    QTest::addColumn<QRect>("picture");  // where the picture lies in it

    const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-threads", "1"};
    // DVDs: MPEG-2 with its display aspect in the sequence header, as DVD authoring writes it.
    QTest::newRow("PAL 16:9 DVD, MPEG-2 in MPEG-PS, for a Nokia N95")
        << "pal169.vob" << QStringList{"-c:v", "mpeg2video", "-threads", "1",  "-q:v",
                                       "2",    "-aspect",    "16:9",     "-f", "vob"}
        << "720x576"
        << "64:45"
        << "320x240" << QRect(0, 30, 320, 180);
    // With 16:15 pixels the same 720x576 is shown as 768x576, which is 4:3 and fills the frame.
    // Fitted by its stored 5:4 shape it would be only 300 columns wide.
    QTest::newRow("PAL 4:3 DVD, MPEG-2 in MPEG-PS, for a Nokia N95")
        << "pal43.vob" << QStringList{"-c:v", "mpeg2video", "-threads", "1",  "-q:v",
                                      "2",    "-aspect",    "4:3",      "-f", "vob"}
        << "720x576"
        << "16:15"
        << "320x240" << QRect(0, 0, 320, 240);
    // Uses the first row's pal169.vob again. Rows with the same name must have the same making and
    // stored size, since only the first one to run makes the file. The exact fit is 480x270; the
    // row expects 272 lines, so no bands remain.
    QTest::newRow("PAL 16:9 DVD, MPEG-2 in MPEG-PS, for a PSP")
        << "pal169.vob" << QStringList{"-c:v", "mpeg2video", "-threads", "1",  "-q:v",
                                       "2",    "-aspect",    "16:9",     "-f", "vob"}
        << "720x576"
        << "64:45"
        << "480x272" << QRect(0, 0, 480, 272);
    // Television recordings: H.264 with the pixel shape in its stream header.
    QTest::newRow("NTSC 16:9, H.264 in MPEG-TS, for a Nokia N95")
        << "ntsc169.ts" << (QStringList{"-vf", "setsar=40/33"} + x264 + QStringList{"-f", "mpegts"})
        << "720x480"
        << "40:33"
        << "320x240" << QRect(0, 32, 320, 176);
    // 720*10/11 is about 654.5 columns to 480 lines, which at 320 columns gives 234.7 lines. The
    // row expects 236, a multiple of four, with 2 lines of band above and below.
    QTest::newRow("NTSC 4:3, H.264 in MP4, for a Nokia N95")
        << "ntsc43.mp4" << (QStringList{"-vf", "setsar=10/11"} + x264) << "720x480"
        << "10:11"
        << "320x240" << QRect(0, 2, 320, 236);
    // 1440 columns of 4:3 pixels are shown as 1920, so the stored 4:3 shape is really 16:9.
    QTest::newRow("HDV 1440x1080, H.264 in MPEG-TS, for a Nokia N95")
        << "hdv.m2ts" << (QStringList{"-vf", "setsar=4/3"} + x264 + QStringList{"-f", "mpegts"})
        << "1440x1080"
        << "4:3"
        << "320x240" << QRect(0, 30, 320, 180);
    // A 4:3 stream whose container says 16:9: players show it 16:9.
    QTest::newRow("container's 16:9 over the stream's 4:3, Matroska, for a Nokia N95")
        << "container169.mkv"
        << (QStringList{"-vf", "setsar=16/15"} + x264 + QStringList{"-aspect", "16:9"}) << "720x576"
        << "64:45"
        << "320x240" << QRect(0, 30, 320, 180);
}

// A source of pixels that are not square, probed, fitted into the device's frame by the command
// line and converted by the real encoder: the picture has the shape it is shown in, in square
// pixels, as ffmpeg shows the source scaled to that place in the frame.
void CommandLineRunTest::pictureKeepsTheShapeItIsShown() {
    QFETCH(QString, name);
    QFETCH(QStringList, making);
    QFETCH(QString, stored);
    QFETCH(QString, pixelAspect);
    QFETCH(QString, frame);
    QFETCH(QRect, picture);
    const int width = frame.section('x', 0, 0).toInt();
    const int height = frame.section('x', 1, 1).toInt();

    const QString source = dir_.filePath(name);
    if (!QFile::exists(source)) {
        QVERIFY(test::makeFixture(
            QStringList{"-f", "lavfi", "-i",
                        QStringLiteral("testsrc2=size=%1:rate=25:duration=1").arg(stored)} +
            making + QStringList{source}));
    }
    TFileInfo info;
    TFileInfoParser parser(source);
    // Probe must return an empty optional here; a value in it counts as a failure.
    QVERIFY(!parser.Probe(info).has_value());
    // The resolution stays the stored one and the pixels' shape is given apart. The calculator
    // needs both to work out the shown shape.
    QCOMPARE(info.Resolution, stored);
    QCOMPARE(info.PixelAspect, pixelAspect);

    TExecStrCalculator calculator;
    calculator.FileInfo = info;
    TCommonConversionParameters& p = calculator.Parameters;
    p.FileFormat = QStringLiteral("mp4");
    p.VideoCodec = QStringLiteral("mpeg4");
    p.AudioCodec = QStringLiteral("aac");
    p.Width = width;
    p.Height = height;
    p.ZoomMode = TZoomMode::FitToScreen;
    // About 80 kbit for each picture, roughly one bit a pixel at 320x240, so coding loss stays
    // small beside the differences in shape measured below.
    p.VideoBitRate = 2000;
    p.FrameRate = 25;
    p.AudioBitRate = 64;
    p.Channels = 2;
    p.Sampling = 44100;
    p.Volume = 100;
    calculator.SourceFile = source;
    // The source's name and the frame are both needed: pal169.vob is converted for two devices.
    calculator.DestinationFile = dir_.filePath(name + QStringLiteral(" %1.mp4").arg(frame));
    const TEncoderCommand command = calculator.CalculateCommand();
    // The size given to -s is that of the picture without its bands, not the device's frame.
    QVERIFY2(command.Text.contains(
                 QStringLiteral(" -s %1x%2 ").arg(picture.width()).arg(picture.height())),
             qPrintable(command.Text));
    const QString failure = runEncoder(command);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The device's frame, in square pixels: players that ignore the pixels' shape show it right.
    const QJsonObject probed = test::ffprobeJson(calculator.DestinationFile);
    // Stays empty when the output has no video stream; its width then reads as 0 and the next
    // check fails.
    QJsonObject video;
    for (const QJsonValue stream : probed.value(QStringLiteral("streams")).toArray())
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == "video")
            video = stream.toObject();
    QCOMPARE(video.value(QStringLiteral("width")).toInt(), width);
    QCOMPARE(video.value(QStringLiteral("height")).toInt(), height);
    QCOMPARE(video.value(QStringLiteral("sample_aspect_ratio")).toString(), QStringLiteral("1:1"));

    // The picture as ffmpeg shows the source, put where the bands leave room, against the same
    // picture fitted from its stored size, squashed or stretched.
    const auto reference = [&](const QString& file, const QString& filters) {
        const QString path = dir_.filePath(file);
        // Every row writes the same reference names, so the file of the row before is removed;
        // left in place, it could be compared with the wrong source.
        QFile::remove(path);
        // FFV1 is lossless, so the references add no coding loss of their own. An empty path tells
        // the caller that the file could not be made.
        return test::makeFixture({"-i", source, "-vf", filters, "-c:v", "ffv1", path}) ? path
                                                                                       : QString();
    };
    // For the first row this is scale=320:180 and then pad=320:240:0:30. The scale filter adjusts
    // the pixel aspect to keep the display shape, so setsar=1 marks the pixels as square after it.
    const QString shown =
        reference(QStringLiteral("shown.mkv"),
                  QStringLiteral("scale=%1:%2:flags=bicubic,setsar=1,pad=%3:%4:%5:%6:black")
                      .arg(picture.width())
                      .arg(picture.height())
                      .arg(width)
                      .arg(height)
                      .arg(picture.x())
                      .arg(picture.y()));
    // Given the stored size without the pixel aspect, so it fits the wrong shape on purpose:
    // 720x576 taken as 5:4 is 300x240 in a 320x240 frame, not 320x180.
    TPadCalculator storedFit(stored, width, height);
    const TPadResult squashed = storedFit.Calculate();
    const QString asStored =
        reference(QStringLiteral("stored.mkv"),
                  QStringLiteral("scale=%1:%2:flags=bicubic,setsar=1,pad=%3:%4:%5:%6:black")
                      .arg(squashed.ScaledWidth)
                      .arg(squashed.ScaledHeight)
                      .arg(width)
                      .arg(height)
                      .arg(squashed.PadHorizontal)
                      .arg(squashed.PadVertical));
    QVERIFY(!shown.isEmpty() && !asStored.isEmpty());
    // One second at 25 frames/s has pictures 0 to 24; these are the first, the middle and the
    // last.
    for (const int n : {0, 12, 24}) {
        const QByteArray ours = greyFrame(calculator.DestinationFile, n, width, height);
        QVERIFY(!ours.isEmpty());
        const double right = greyPsnr(ours, greyFrame(shown, n, width, height));
        // 28 dB is a root mean square error of about 10 grey levels in 255, which leaves room for
        // the encoder's loss and for another scaler.
        QVERIFY2(right >= 28, qPrintable(QStringLiteral("frame %1: %2 dB").arg(n).arg(right)));
        // A source whose stored shape is its shown one has nothing to tell apart.
        if (QSize(squashed.ScaledWidth, squashed.ScaledHeight) != picture.size()) {
            // 6 dB less means about four times the mean squared error, so the output must be
            // clearly nearer to the shown shape than to the stored one, whatever the encoder lost.
            const double wrong = greyPsnr(ours, greyFrame(asStored, n, width, height));
            QVERIFY2(wrong < right - 6, qPrintable(QStringLiteral("frame %1: %2 dB, %3 dB squashed")
                                                       .arg(n)
                                                       .arg(right)
                                                       .arg(wrong)));
        }
    }
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(CommandLineRunTest)
#include "tst_command_line_run.moc"
