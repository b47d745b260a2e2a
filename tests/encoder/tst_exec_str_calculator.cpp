/*
 * Checks the encoder command line that TExecStrCalculator builds from a source file's data, the
 * conversion parameters and a device's limits. Nearly all tests take a fresh calculator from
 * workedExample(), change the few fields under test, and then look at the one-line text from
 * Calculate() or at the argument list from CalculateCommand(). The `_data` functions hold the
 * cases as rows, with expected values written out as literals, and the function of the same name
 * runs once for each row. The program folder is process-wide state, so it is set before each run
 * and reset afterwards.
 */
#include "TestSupport.h"
#include "common/GeneralUtils.h"
#include "common/helpers.h"
#include "encoder/ExecuteStringCalculator.h"
#include "platform/ProgramFolder.h"

#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;

namespace {

// The worked example: 640x480 into 320 by 240, MPEG-4 and AAC in MP4.
TExecStrCalculator workedExample() {
    // The source and the frame have the same 4:3 shape, so the picture fills the frame exactly and
    // the starting command has no pad options. A test that changes the resolution, the frame or
    // the zoom mode therefore sees bands that come from its own change. The calculator is returned
    // by value, so no test can disturb another one's starting point.
    TExecStrCalculator calculator;
    calculator.FileInfo.Resolution = QStringLiteral("640x480");
    TCommonConversionParameters& p = calculator.Parameters;
    p.FileFormat = QStringLiteral("mp4");
    p.VideoCodec = QStringLiteral("mpeg4");
    p.AudioCodec = QStringLiteral("aac");
    p.Width = 320;
    p.Height = 240;
    p.ZoomMode = TZoomMode::FitToScreen;
    p.VideoBitRate = 256;
    p.FrameRate = 25;
    p.AudioBitRate = 64;
    p.Channels = 2;
    p.Sampling = 22050;
    p.Volume = 100;
    calculator.SourceFile = QStringLiteral("/video/holiday.avi");
    calculator.DestinationFile = QStringLiteral("/video/holiday.mp4");
    return calculator;
}

// The argument that follows `option`, or a null text when the option is absent.
// Limits as a device file gives them: SCREEN TURNS PROFILE LEVEL WIDTH HEIGHT KBIT/S FPS RATES
// CHANNELS SQUARE MOOV SOUND, blank-separated.
TDeviceLimits limitsOf(const QString& codec, const QString& text) {
    // The split keeps empty pieces, so two blanks in a row would shift the later fields by one and
    // raise the count to 14.
    const QStringList t = text.split(QLatin1Char(' '));
    // The indexes up to t[12] below depend on this count. Q_ASSERT does nothing in builds with
    // assertions switched off, so a new or removed field has to be followed in the texts of
    // deviceLimits_data() and heldRate_data() as well.
    Q_ASSERT(t.size() == 13);
    const TDeviceLimitTexts texts{t[0], t[1], t[2], t[3],  t[4],  t[5], t[6],
                                  t[7], t[8], t[9], t[10], t[11], t[12]};
    // The codec goes in with the texts because the reader takes both. The result is optional, and
    // the return below dereferences it, so callers must pass limits that can be read for that
    // codec.
    const std::optional<TDeviceLimits> limits = ReadDeviceLimits(texts, codec);
    Q_ASSERT(limits);
    return *limits;
}

// The option is compared with whole arguments and the first match counts, so asking for `-b` finds
// neither `-bitexact` nor `-bufsize`. A null text means that the option is absent or is the last
// argument; checkBands() relies on this to tell a band that was not written from one written as 0.
QString valueAfter(const QStringList& arguments, const QString& option) {
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size()) {
        return QString();
    }
    return arguments.at(at + 1);
}

}  // namespace

// Qt Test runs every private slot as a test, except the special names: init() and cleanup() run
// around each data row, and a slot ending in `_data` fills the rows for its namesake. checkBands()
// takes parameters and is shared by two tests, so it must stay outside the slots section.
class ExecStrCalculatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected program path in the worked example is made from this folder: `/opt/Conv/`
    // becomes `/opt/Conv/encoder/encoder`. Nothing is started, so the folder need not exist.
    void init() { setProgramFolder(QStringLiteral("/opt/Conv/")); }
    // Runs after a failed row too, so the folder set above does not outlive the row that used it.
    void cleanup() { setProgramFolder(QString()); }

    void workedExample_text();
    void workedExample_arguments();
    void textAndArgumentsAgree_data();
    void textAndArgumentsAgree();
    void numberTexts_data();
    void numberTexts();
    void sourceCaps_data();
    void sourceCaps();
    void qualityOutsideRangeAppliesNoCap_data();
    void qualityOutsideRangeAppliesNoCap();
    void keepOriginalDates();
    void title_data();
    void title();
    void fullScreenIgnoresSourceSize_data();
    void fullScreenIgnoresSourceSize();
    void fitWithMalformedSourceSizeFails();
    void emptyFrameFails_data();
    void emptyFrameFails();
    void decimalSeparatorLocales_data();
    void decimalSeparatorLocales();
    void pictureWithoutAreaFails_data();
    void pictureWithoutAreaFails();
    void creationTimeUnreadable();
    void bandsFillTheFrame_data();
    void bandsFillTheFrame();
    void bandsKeepTheShownAspect_data();
    void bandsKeepTheShownAspect();
    void emptyNamesLeaveOptionEmpty();
    void deviceLimits_data();
    void deviceLimits();
    void heldRate_data();
    void heldRate();

private:
    // The command's size and bands for a source of `resolution` and `pixelAspect` into a
    // `width` x `height` frame: `size` and `padText`, the bands and picture making the frame.
    void checkBands(const QString& resolution, const QString& pixelAspect, int width, int height,
                    const QString& size, const QString& padText);
};

// Pins the whole line, including its spacing. The two blanks after `-deinterlace` are expected:
// the pad options go between them, each with its own leading blank, and here there are none. The
// program, the source, the title and the destination are in double quotes even though they contain
// no blanks.
void ExecStrCalculatorTest::workedExample_text() {
    TExecStrCalculator calculator = workedExample();
    QCOMPARE(
        calculator.Calculate(),
        QStringLiteral("\"/opt/Conv/encoder/encoder\" -i \"/video/holiday.avi\" -f mp4 -s "
                       "320x240 -vcodec mpeg4 -vol 100 -deinterlace  -r 25 -b 256k -acodec "
                       "aac -ab 64k -ac 2 -ar 22050 -async 100 -title \"holiday\" -bitexact -y "
                       "\"/video/holiday.mp4\""));
}

void ExecStrCalculatorTest::workedExample_arguments() {
    TExecStrCalculator calculator = workedExample();
    const TEncoderCommand command = calculator.CalculateCommand();
    QCOMPARE(command.Program, QStringLiteral("/opt/Conv/encoder/encoder"));
    // The list holds bare values: no quotes around paths or title, and no empty item where the pad
    // options would stand. A number and its unit form one argument, as in `256k`. The order is the
    // same as in the text.
    const QStringList expected = {"-i",
                                  "/video/holiday.avi",
                                  "-f",
                                  "mp4",
                                  "-s",
                                  "320x240",
                                  "-vcodec",
                                  "mpeg4",
                                  "-vol",
                                  "100",
                                  "-deinterlace",
                                  "-r",
                                  "25",
                                  "-b",
                                  "256k",
                                  "-acodec",
                                  "aac",
                                  "-ab",
                                  "64k",
                                  "-ac",
                                  "2",
                                  "-ar",
                                  "22050",
                                  "-async",
                                  "100",
                                  "-title",
                                  "holiday",
                                  "-bitexact",
                                  "-y",
                                  "/video/holiday.mp4"};
    QCOMPARE(command.Arguments, expected);
    // Both entry points must give the same line, otherwise the text would describe a different
    // command from the one in the argument list.
    QCOMPARE(command.Text, calculator.Calculate());
}

void ExecStrCalculatorTest::textAndArgumentsAgree_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<bool>("keepDates");
    // The number is cast to TZoomMode: 0 fits the picture into the frame with bands, 1 stretches
    // it to Full Screen. The row with the resolution `garbage` needs 1, because fitting would
    // throw on a size that cannot be read.
    QTest::addColumn<int>("zoomMode");

    QTest::newRow("worked example") << "/video/holiday.avi"
                                    << "640x480" << false << 0;
    // A 176x144 picture is not enlarged, so all four pad options appear and the comparison also
    // covers the longest form of that part of the line.
    QTest::newRow("bands on both sides") << "/video/clip.mp4"
                                         << "176x144" << false << 0;
    // The quotes inside the name stand in the text as they are, without escaping. The comparison
    // below looks for the argument's exact characters between two added quotes, so an escaped form
    // would not match.
    QTest::newRow("blanks and quotes in the path") << "/my videos/a \"quoted\" clip.avi"
                                                   << "352x288" << false << 0;
    // The title becomes `-clip`, a value that looks like an option. It must still be the argument
    // after `-title`.
    QTest::newRow("leading minus in the name") << "/v/-clip.avi"
                                               << "garbage" << false << 1;
    // An empty source asks the test to create a real file, since a creation time can be read only
    // from a file on disk.
    QTest::newRow("time stamp") << QString() << "640x360" << true << 0;
}

void ExecStrCalculatorTest::textAndArgumentsAgree() {
    QFETCH(QString, source);
    QFETCH(QString, resolution);
    QFETCH(bool, keepDates);
    QFETCH(int, zoomMode);
    // Declared outside the `if` so that the folder and the dated file in it live until both calls
    // below have read the creation time.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (source.isEmpty()) {
        source = dir.filePath(QStringLiteral("dated clip.avi"));
        QVERIFY(test::writeFile(source, "x"));
    }
    TExecStrCalculator calculator = workedExample();
    calculator.SourceFile = source;
    calculator.FileInfo.Resolution = resolution;
    calculator.Parameters.KeepOriginalDates = keepDates;
    calculator.Parameters.ZoomMode = TZoomMode(zoomMode);
    // The file's time is read anew by this call and by Calculate() below; the comparison of the
    // two texts holds because the file is not touched in between.
    const TEncoderCommand command = calculator.CalculateCommand();
    QCOMPARE(command.Text, calculator.Calculate());

    // Every argument appears in the text, in order, each after a blank (the source, the title
    // and the time stamp in double quotes), and nothing else is left over but blanks.
    QString rest = command.Text;
    // The program is not part of Arguments, so its quoted path is cut off first and the loop
    // starts at the blank before `-i`.
    const QString quotedProgram = '"' + command.Program + '"';
    QVERIFY(rest.startsWith(quotedProgram));
    rest.remove(0, quotedProgram.size());
    for (const QString& argument : command.Arguments) {
        QVERIFY2(rest.startsWith(QLatin1Char(' ')), qPrintable(rest));
        // Takes away a whole run of blanks, because the line has two in a row where the pad
        // options are empty. The check above still demands at least one between two arguments.
        while (rest.startsWith(QLatin1Char(' '))) {
            rest.remove(0, 1);
        }
        const QString quoted = '"' + argument + '"';
        // The quoted form is tried first; an argument written bare, such as `-s` or `320x240`,
        // falls to the other branch. Trying the bare form alone would stop at the opening quote of
        // the source path.
        if (rest.startsWith(quoted)) {
            rest.remove(0, quoted.size());
        } else {
            // A prefix match is enough here. If the argument were `25` and the text said `256`,
            // the leftover `6` would fail the check for a blank at the next argument, or the check
            // for an empty rest after the last one.
            QVERIFY2(rest.startsWith(argument), qPrintable(argument + " | " + rest));
            rest.remove(0, argument.size());
        }
    }
    QCOMPARE(rest, QString());
    // Index 1 is the value of `-i`. The source and the destination are compared with the
    // calculator's own fields, so quotes or changes that had crept into the list would show even
    // if the text had them too.
    QCOMPARE(command.Arguments.at(1), source);
    QCOMPARE(command.Arguments.last(), calculator.DestinationFile);
}

// Covers how fractional numbers are written: the shortest plain form, with a point, no group
// separator and no exponent, whatever the default locale is.
void ExecStrCalculatorTest::numberTexts_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("frameRate");
    QTest::addColumn<double>("videoBitRate");
    QTest::addColumn<QString>("frameRateText");
    QTest::addColumn<QString>("videoBitRateText");

    // en_US has a group separator, to show that none is written.
    QTest::newRow("whole values") << "en_US" << 25.0 << 256.0 << "25"
                                  << "256k";
    QTest::newRow("two decimals") << "en_US" << 29.97 << 12.5 << "29.97"
                                  << "12.5k";
    // Seven digits also rule out a general format with six significant digits, which would turn
    // 1234567 into 1.23457e+06.
    QTest::newRow("no group separator") << "en_US" << 1000.0 << 1234567.0 << "1000"
                                        << "1234567k";
    // Two thirds shows that the last digit is rounded and not cut: the fifteenth digit is 7. With
    // seventeen digits the binary error would show, as in 0.33333333333333331 for one third.
    QTest::newRow("fifteen significant digits")
        << "en_US" << 1.0 / 3 << 2.0 / 3 << "0.333333333333333"
        << "0.666666666666667k";
    QTest::newRow("zero") << "en_US" << 0.0 << 0.0 << "0"
                          << "0k";
    // The encoder reads numbers with a point: the user's separator never reaches it, nor a
    // locale's own digits.
    QTest::newRow("comma separator, point groups") << "de_DE" << 29.97 << 1234.5 << "29.97"
                                                   << "1234.5k";
    QTest::newRow("comma separator, apostrophe groups") << "fr_CH" << 12.5 << 1234.5 << "12.5"
                                                        << "1234.5k";
    QTest::newRow("Arabic separator and digits") << "ar_EG" << 29.97 << 12.5 << "29.97"
                                                 << "12.5k";
    QTest::newRow("Persian separator and digits") << "fa_IR" << 23.976 << 0.5 << "23.976"
                                                  << "0.5k";
}

void ExecStrCalculatorTest::numberTexts() {
    QFETCH(QString, locale);
    QFETCH(double, frameRate);
    QFETCH(double, videoBitRate);
    // Must stand before the calculator is asked for the command, since the locale is the condition
    // under test. It acts on the default locale, which every QLocale built without a name picks
    // up.
    test::ScopedDefaultLocale scopedLocale{QLocale(locale)};
    TExecStrCalculator calculator = workedExample();
    calculator.Parameters.FrameRate = frameRate;
    calculator.Parameters.VideoBitRate = videoBitRate;
    const QStringList arguments = calculator.CalculateCommand().Arguments;
    // QTEST compares with the named column of the current row, which is why the two expected texts
    // are not fetched above.
    QTEST(valueAfter(arguments, "-r"), "frameRateText");
    QTEST(valueAfter(arguments, "-b"), "videoBitRateText");
}

// For a value taken from the source, the result is the smaller of the source's number and the cap
// of the chosen quality. The rows lie just above, at or just below a cap, so a cap shifted by one
// level or a comparison turned round gives a wrong text. For instance 29.97 stays 29.97 at quality
// 0, where the cap is 30, but becomes 15 at quality 1.
void ExecStrCalculatorTest::sourceCaps_data() {
    QTest::addColumn<QString>("value");  // which value is taken from the source
    QTest::addColumn<int>("quality");
    // One numeric column serves all five values; sourceCaps() converts it to the type of the field
    // it fills.
    QTest::addColumn<double>("source");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");

    // Frame rate, capped by the video quality: 30, 15, 8, 4.
    QTest::newRow("fps best above") << "fps" << 0 << 60.0 << "-r"
                                    << "30";
    QTest::newRow("fps best at") << "fps" << 0 << 30.0 << "-r"
                                 << "30";
    QTest::newRow("fps best below") << "fps" << 0 << 29.97 << "-r"
                                    << "29.97";
    QTest::newRow("fps good above") << "fps" << 1 << 29.97 << "-r"
                                    << "15";
    QTest::newRow("fps good below") << "fps" << 1 << 14.5 << "-r"
                                    << "14.5";
    QTest::newRow("fps medium above") << "fps" << 2 << 8.01 << "-r"
                                      << "8";
    QTest::newRow("fps medium below") << "fps" << 2 << 7.99 << "-r"
                                      << "7.99";
    QTest::newRow("fps low at") << "fps" << 3 << 4.0 << "-r"
                                << "4";
    QTest::newRow("fps low below") << "fps" << 3 << 3.0 << "-r"
                                   << "3";

    // Video bit rate (the source's overall rate): 256, 128, 64, 32.
    QTest::newRow("vbr best above") << "vbr" << 0 << 1234.0 << "-b"
                                    << "256k";
    QTest::newRow("vbr best below") << "vbr" << 0 << 255.0 << "-b"
                                    << "255k";
    QTest::newRow("vbr good at") << "vbr" << 1 << 128.0 << "-b"
                                 << "128k";
    QTest::newRow("vbr good below") << "vbr" << 1 << 127.0 << "-b"
                                    << "127k";
    QTest::newRow("vbr medium above") << "vbr" << 2 << 65.0 << "-b"
                                      << "64k";
    QTest::newRow("vbr medium below") << "vbr" << 2 << 63.0 << "-b"
                                      << "63k";
    QTest::newRow("vbr low above") << "vbr" << 3 << 33.0 << "-b"
                                   << "32k";
    QTest::newRow("vbr low below") << "vbr" << 3 << 31.0 << "-b"
                                   << "31k";

    // Audio bit rate: 64, 32, 24, 16.
    QTest::newRow("abr best above") << "abr" << 0 << 128.0 << "-ab"
                                    << "64k";
    QTest::newRow("abr best below") << "abr" << 0 << 48.0 << "-ab"
                                    << "48k";
    QTest::newRow("abr good at") << "abr" << 1 << 32.0 << "-ab"
                                 << "32k";
    QTest::newRow("abr good below") << "abr" << 1 << 31.0 << "-ab"
                                    << "31k";
    QTest::newRow("abr medium above") << "abr" << 2 << 25.0 << "-ab"
                                      << "24k";
    QTest::newRow("abr medium below") << "abr" << 2 << 23.0 << "-ab"
                                      << "23k";
    QTest::newRow("abr low above") << "abr" << 3 << 17.0 << "-ab"
                                   << "16k";
    // There is no lower bound: a source rate of 0 is below the cap of 16 and goes through as `0k`.
    QTest::newRow("abr low below") << "abr" << 3 << 0.0 << "-ab"
                                   << "0k";

    // Sampling rate: 22050, 8000, 8000, 8000.
    QTest::newRow("hz best above") << "hz" << 0 << 44100.0 << "-ar"
                                   << "22050";
    QTest::newRow("hz best below") << "hz" << 0 << 16000.0 << "-ar"
                                   << "16000";
    QTest::newRow("hz good above") << "hz" << 1 << 16000.0 << "-ar"
                                   << "8000";
    // Qualities 1 to 3 share the cap of 8000, so these rows differ from one another mainly in the
    // quality index. A rate under the cap is not raised to it: 7999 stays 7999.
    QTest::newRow("hz good below") << "hz" << 1 << 7999.0 << "-ar"
                                   << "7999";
    QTest::newRow("hz medium at") << "hz" << 2 << 8000.0 << "-ar"
                                  << "8000";
    QTest::newRow("hz medium below") << "hz" << 2 << 6000.0 << "-ar"
                                     << "6000";
    QTest::newRow("hz low above") << "hz" << 3 << 11025.0 << "-ar"
                                  << "8000";
    QTest::newRow("hz low below") << "hz" << 3 << 4000.0 << "-ar"
                                  << "4000";

    // Channels: a mono source stays mono; a stereo source is capped at 2, 1, 1, 1; an unknown
    // layout (0) passes as 0.
    QTest::newRow("mono best") << "ch" << 0 << 1.0 << "-ac"
                               << "1";
    QTest::newRow("mono good") << "ch" << 1 << 1.0 << "-ac"
                               << "1";
    QTest::newRow("mono medium") << "ch" << 2 << 1.0 << "-ac"
                                 << "1";
    QTest::newRow("mono low") << "ch" << 3 << 1.0 << "-ac"
                              << "1";
    QTest::newRow("stereo best") << "ch" << 0 << 2.0 << "-ac"
                                 << "2";
    QTest::newRow("stereo good") << "ch" << 1 << 2.0 << "-ac"
                                 << "1";
    QTest::newRow("stereo medium") << "ch" << 2 << 2.0 << "-ac"
                                   << "1";
    QTest::newRow("stereo low") << "ch" << 3 << 2.0 << "-ac"
                                << "1";
    QTest::newRow("unknown layout best") << "ch" << 0 << 0.0 << "-ac"
                                         << "0";
}

void ExecStrCalculatorTest::sourceCaps() {
    QFETCH(QString, value);
    QFETCH(int, quality);
    QFETCH(double, source);
    QFETCH(QString, option);
    QFETCH(QString, expected);

    TExecStrCalculator calculator = workedExample();
    TCommonConversionParameters& p = calculator.Parameters;
    TFileInfo& info = calculator.FileInfo;
    // While a flag is set, the record's own number is 0 and not used; the other quality index
    // is set out of range so that only the flag under test can change anything.
    p.VideoQuality = TQualityLevel(9);
    p.AudioQuality = TQualityLevel(9);
    if (value == "fps") {
        // With the record's own number at 0, an expected text such as `29.97` can only have come
        // from the source, and a result of 0 would show that the flag was ignored.
        p.UseFrameRateFromDataBase = true;
        p.FrameRate = 0;
        p.VideoQuality = TQualityLevel(quality);
        info.FrameRate = source;
    } else if (value == "vbr") {
        p.UseVideoBitRateFromDataBase = true;
        p.VideoBitRate = 0;
        p.VideoQuality = TQualityLevel(quality);
        info.BitRate = source;
    } else if (value == "abr") {
        p.UseAudioBitRateFromDataBase = true;
        p.AudioBitRate = 0;
        p.AudioQuality = TQualityLevel(quality);
        info.AudioBitRate = source;
    } else if (value == "hz") {
        p.UseSamplingFromDataBase = true;
        p.Sampling = 0;
        p.AudioQuality = TQualityLevel(quality);
        // The sampling rows hold whole numbers, so the cast loses nothing. A fractional rate added
        // to the rows would be cut without notice.
        info.Sampling = std::int32_t(source);
    } else {
        // The remaining rows are those marked `ch`. Channels keeps the 2 of the worked example, so
        // the mono rows, which expect 1, prove that the source's count is used.
        p.UseChannelsCountFromDataBase = true;
        p.AudioQuality = TQualityLevel(quality);
        info.Channels = std::uint8_t(source);
    }
    const TEncoderCommand command = calculator.CalculateCommand();
    QCOMPARE(valueAfter(command.Arguments, option), expected);
    // The text carries the same value, after the option and one blank.
    QVERIFY(command.Text.contains(' ' + option + ' ' + expected + ' '));
}

void ExecStrCalculatorTest::qualityOutsideRangeAppliesNoCap_data() {
    QTest::addColumn<int>("quality");
    // 4 is the first index after the four quality levels, 255 one far beyond them.
    QTest::newRow("4") << 4;
    QTest::newRow("255") << 255;
}

// With an index outside the four levels, the flags alone do not bring in the source's values: the
// record's own numbers are written. The source numbers set below all differ from the record's, so
// a value taken over with or without a cap would be noticed: 29.97 or a capped rate instead of 0,
// one channel instead of 2.
void ExecStrCalculatorTest::qualityOutsideRangeAppliesNoCap() {
    QFETCH(int, quality);
    TExecStrCalculator calculator = workedExample();
    TCommonConversionParameters& p = calculator.Parameters;
    TFileInfo& info = calculator.FileInfo;
    p.VideoQuality = TQualityLevel(quality);
    p.AudioQuality = TQualityLevel(quality);
    p.UseFrameRateFromDataBase = p.UseVideoBitRateFromDataBase = true;
    p.UseAudioBitRateFromDataBase = p.UseSamplingFromDataBase = true;
    p.UseChannelsCountFromDataBase = true;
    // The record holds 0 for each value taken from the source, and keeps the previous channels.
    p.FrameRate = p.VideoBitRate = p.AudioBitRate = 0;
    p.Sampling = 0;
    p.Channels = 2;
    info.FrameRate = 29.97;
    info.BitRate = 900;
    info.AudioBitRate = 128;
    info.Sampling = 44100;
    info.Channels = 1;
    const QStringList arguments = calculator.CalculateCommand().Arguments;
    QCOMPARE(valueAfter(arguments, "-r"), QStringLiteral("0"));
    QCOMPARE(valueAfter(arguments, "-b"), QStringLiteral("0k"));
    QCOMPARE(valueAfter(arguments, "-ab"), QStringLiteral("0k"));
    QCOMPARE(valueAfter(arguments, "-ar"), QStringLiteral("0"));
    QCOMPARE(valueAfter(arguments, "-ac"), QStringLiteral("2"));
}

void ExecStrCalculatorTest::keepOriginalDates() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("clip.avi"));
    QVERIFY(test::writeFile(source, "x"));
    TExecStrCalculator calculator = workedExample();
    calculator.SourceFile = source;

    calculator.Parameters.KeepOriginalDates = false;
    QString text = calculator.Calculate();
    QVERIFY(!text.contains(QStringLiteral("-timestamp")));
    // The neighbours of the title are part of the match, so an option slipped in between `-title`
    // and `-bitexact` fails here, not just one named `-timestamp`.
    QVERIFY(text.contains(QStringLiteral(" -title \"clip\" -bitexact -y \"")));
    QVERIFY(!calculator.CalculateCommand().Arguments.contains(QStringLiteral("-timestamp")));

    calculator.Parameters.KeepOriginalDates = true;
    const QString stamp = FileCreationTimeText(source);
    // The line is compared below with what FileCreationTimeText() gives, which would hold for any
    // text. This check pins the form separately: four-digit year, month and day, one blank, then
    // hours, minutes and seconds, as in `2001-02-03 04:05:06`.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                 .match(stamp)
                 .hasMatch(),
             qPrintable(stamp));
    text = calculator.Calculate();
    QVERIFY2(text.contains(" -title \"clip\" -timestamp \"" + stamp + "\" -bitexact -y \""),
             qPrintable(text));
    // As an argument the stamp has no quotes, although it contains a blank.
    QCOMPARE(valueAfter(calculator.CalculateCommand().Arguments, "-timestamp"), stamp);
}

// The title is the file name without its folder, cut at the first point.
void ExecStrCalculatorTest::title_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("title");
    QTest::newRow("one point") << "/video/holiday.avi"
                               << "holiday";
    // The first point counts, not the last: `my.clip.avi` gives `my`, where cutting just the
    // extension would give `my.clip`.
    QTest::newRow("several points") << "/video/my.clip.avi"
                                    << "my";
    QTest::newRow("no point") << "/video/clip"
                              << "clip";
    // The folder has to be removed before a point is looked for; the other way round,
    // `/my.videos/clip` would be cut inside the folder's name.
    QTest::newRow("point only in the folder") << "/my.videos/clip"
                                              << "clip";
    QTest::newRow("blanks") << "/video/summer holiday.mp4"
                            << "summer holiday";
    // The first point is also the first character, so nothing is left of the name. The option is
    // still written, as ` -title ""`, and its value stays in the argument list as an empty item.
    QTest::newRow("leading point") << "/video/.hidden.avi"
                                   << "";
}

void ExecStrCalculatorTest::title() {
    QFETCH(QString, source);
    QFETCH(QString, title);
    TExecStrCalculator calculator = workedExample();
    calculator.SourceFile = source;
    QVERIFY(calculator.Calculate().contains(" -title \"" + title + "\" -bitexact"));
    QCOMPARE(valueAfter(calculator.CalculateCommand().Arguments, "-title"), title);
}

void ExecStrCalculatorTest::fullScreenIgnoresSourceSize_data() {
    QTest::addColumn<QString>("resolution");
    QTest::newRow("empty") << "";
    QTest::newRow("malformed") << "garbage";
    // Fitting would make 320x180 with bands of 30 rows from this source. Full Screen must give
    // 320x240 and no bands.
    QTest::newRow("wide source") << "640x360";
}

void ExecStrCalculatorTest::fullScreenIgnoresSourceSize() {
    QFETCH(QString, resolution);
    TExecStrCalculator calculator = workedExample();
    calculator.FileInfo.Resolution = resolution;
    calculator.Parameters.ZoomMode = TZoomMode::FullScreen;
    const QString text = calculator.Calculate();
    QVERIFY(text.contains(QStringLiteral(" -s 320x240 -vcodec ")));
    // The two blanks show that the place of the pad options is there but empty.
    QVERIFY(text.contains(QStringLiteral(" -deinterlace  -r 25 ")));
    QVERIFY(!text.contains(QStringLiteral("-pad")));
}

void ExecStrCalculatorTest::fitWithMalformedSourceSizeFails() {
    TExecStrCalculator calculator = workedExample();
    // A minus sign stands where the `x` should be, so no width and height can be read. Fitting
    // needs both to scale the picture, and the calculator throws instead of assuming a size.
    calculator.FileInfo.Resolution = QStringLiteral("640-480");
    QVERIFY_THROWS_EXCEPTION(EConvertError, calculator.Calculate());
    QVERIFY_THROWS_EXCEPTION(EConvertError, calculator.CalculateCommand());
}

// The source stays a readable 640x480, so the failure comes from the frame alone. Each side is
// tried at 0 and below 0 while the other stays valid, so checking just one side, or testing for 0
// alone, would not be enough.
void ExecStrCalculatorTest::emptyFrameFails_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("width 0") << 0 << 240;
    QTest::newRow("height 0") << 320 << 0;
    QTest::newRow("negative width") << -320 << 240;
    QTest::newRow("negative height") << 320 << -240;
}

void ExecStrCalculatorTest::emptyFrameFails() {
    QFETCH(int, width);
    QFETCH(int, height);
    TExecStrCalculator calculator = workedExample();
    calculator.Parameters.Width = width;
    calculator.Parameters.Height = height;
    QVERIFY_THROWS_EXCEPTION(EConvertError, calculator.Calculate());
    QVERIFY_THROWS_EXCEPTION(EConvertError, calculator.CalculateCommand());

    // Full Screen stretches the picture to the frame: a frame without area is no picture either.
    calculator.Parameters.ZoomMode = TZoomMode::FullScreen;
    QVERIFY_THROWS_EXCEPTION(EConvertError, calculator.Calculate());
    QVERIFY_THROWS_EXCEPTION(EConvertError, calculator.CalculateCommand());
}

// These sizes can be read, but scaling leaves nothing to show. A 1920x1 source shrinks to a sixth
// to fit 320 columns, and its single row becomes about 0.17 of a pixel. A 640x480 source in a
// frame one pixel wide would be 0.75 of a row high.
void ExecStrCalculatorTest::pictureWithoutAreaFails_data() {
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("source 0x0") << "0x0" << 320 << 240;
    QTest::newRow("source 1x1") << "1x1" << 320 << 240;
    QTest::newRow("source one row high") << "1920x1" << 320 << 240;
    QTest::newRow("source one column wide") << "1x1080" << 320 << 240;
    QTest::newRow("frame one pixel wide") << "640x480" << 1 << 240;
}

// A picture that would have a side of 0 pixels is a conversion error: no line is built.
void ExecStrCalculatorTest::pictureWithoutAreaFails() {
    QFETCH(QString, resolution);
    QFETCH(int, width);
    QFETCH(int, height);
    TExecStrCalculator calculator = workedExample();
    calculator.FileInfo.Resolution = resolution;
    calculator.Parameters.Width = width;
    calculator.Parameters.Height = height;
    QVERIFY_THROWS_EXCEPTION(EConvertError, calculator.Calculate());
    QVERIFY_THROWS_EXCEPTION(EConvertError, calculator.CalculateCommand());
}

// The source's creation time cannot be read (here: the file went away after it was listed):
// the line carries no time stamp rather than an empty one, which the encoder refuses.
void ExecStrCalculatorTest::creationTimeUnreadable() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("gone.avi"));
    // The file is never created in the temporary folder. This line first makes sure that the
    // condition is met: a time that cannot be read comes back as an empty text, not as an
    // exception.
    QCOMPARE(FileCreationTimeText(source), QString());
    TExecStrCalculator calculator = workedExample();
    calculator.SourceFile = source;
    calculator.Parameters.KeepOriginalDates = true;
    const TEncoderCommand command = calculator.CalculateCommand();
    QVERIFY2(command.Text.contains(QStringLiteral(" -title \"gone\" -bitexact -y \"")),
             qPrintable(command.Text));
    QVERIFY(!command.Text.contains(QStringLiteral("-timestamp")));
    QVERIFY(!command.Arguments.contains(QStringLiteral("-timestamp")));
}

// The first three locales write decimals with something other than a point, and two of them have
// digits of their own; en_US is the row where the locale and the encoder agree.
void ExecStrCalculatorTest::decimalSeparatorLocales_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("de_DE") << "de_DE";
    QTest::newRow("ar_EG") << "ar_EG";
    QTest::newRow("fa_IR") << "fa_IR";
    QTest::newRow("en_US") << "en_US";
}

void ExecStrCalculatorTest::decimalSeparatorLocales() {
    QFETCH(QString, locale);
    test::ScopedDefaultLocale scopedLocale{QLocale(locale)};
    TExecStrCalculator calculator = workedExample();
    calculator.Parameters.FrameRate = 29.97;
    calculator.Parameters.VideoBitRate = 12.5;
    calculator.Parameters.AudioBitRate = 24.5;
    // Four digits make a group separator visible: under de_DE a grouped 1500 would be `1.500`,
    // which reads as one and a half.
    calculator.Parameters.Volume = 1500;
    QString text = calculator.Calculate();
    // Every number on the line carries a point, whatever the user's separator.
    QVERIFY2(text.contains(QStringLiteral(" -r 29.97 -b 12.5k -acodec aac -ab 24.5k ")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral(" -vol 1500 ")));

    // Values taken from the source below the Best caps as well.
    TCommonConversionParameters& p = calculator.Parameters;
    p.VideoQuality = p.AudioQuality = TQualityLevel::Best;
    p.UseFrameRateFromDataBase = p.UseVideoBitRateFromDataBase = true;
    p.UseAudioBitRateFromDataBase = true;
    p.FrameRate = p.VideoBitRate = p.AudioBitRate = 0;
    // All three lie under the Best caps of 30, 256 and 64, so they pass with their fractions, and
    // the path through the caps is tested for the separator too.
    calculator.FileInfo.FrameRate = 23.976;
    calculator.FileInfo.BitRate = 200.5;
    calculator.FileInfo.AudioBitRate = 48.5;
    text = calculator.Calculate();
    QVERIFY2(text.contains(QStringLiteral(" -r 23.976 -b 200.5k -acodec aac -ab 48.5k ")),
             qPrintable(text));
}

// The bands are what the frame has left after scaling. In these rows the picture's sides are even,
// and the near band (left or top) is half of the rest, lowered to an even number if need be; the
// far band takes what remains. A direction without any rest has no pad options.
void ExecStrCalculatorTest::bandsFillTheFrame_data() {
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("padText");  // the pad options between -deinterlace and -r

    QTest::newRow("640x480 into 320x240") << "640x480" << 320 << 240 << "320x240"
                                          << "";
    // Halving 640x360 gives 320x180, which leaves 60 rows: 30 above and 30 below.
    QTest::newRow("640x360 into 320x240") << "640x360" << 320 << 240 << "320x180"
                                          << " -padtop 30 -padbottom 30";
    // The height decides: 288 rows become 240, and 352 columns scale to about 293.3, written as
    // 294. The remaining 26 columns cannot be split into equal even halves of 13, so they become
    // 12 and 14.
    QTest::newRow("352x288 into 320x240") << "352x288" << 320 << 240 << "294x240"
                                          << " -padleft 12 -padright 14";
    QTest::newRow("720x576 into 320x240") << "720x576" << 320 << 240 << "300x240"
                                          << " -padleft 10 -padright 10";
    // A source smaller than the frame keeps its size and gets bands on all four sides: (320 - 176)
    // / 2 = 72 and (240 - 144) / 2 = 48.
    QTest::newRow("176x144 into 320x240") << "176x144" << 320 << 240 << "176x144"
                                          << " -padleft 72 -padright 72 -padtop 48 -padbottom 48";
    // The odd width of 175 is made 174, which leaves 146 columns: 72 on the left and 74 on the
    // right.
    QTest::newRow("175x144 into 320x240") << "175x144" << 320 << 240 << "174x144"
                                          << " -padleft 72 -padright 74 -padtop 48 -padbottom 48";
    QTest::newRow("1920x1080 into 176x144") << "1920x1080" << 176 << 144 << "176x98"
                                            << " -padtop 22 -padbottom 24";
    QTest::newRow("720x480 into 320x240") << "720x480" << 320 << 240 << "320x214"
                                          << " -padtop 12 -padbottom 14";
    QTest::newRow("352x288 into 128x96") << "352x288" << 128 << 96 << "118x96"
                                         << " -padleft 4 -padright 6";
    QTest::newRow("640x480 into 368x208") << "640x480" << 368 << 208 << "278x208"
                                          << " -padleft 44 -padright 46";
    // The near band rounds to 0 while the picture is made 2 rows short: the far band still
    // fills the frame.
    QTest::newRow("1280x720 into 368x208") << "1280x720" << 368 << 208 << "368x206"
                                           << " -padtop 0 -padbottom 2";
    QTest::newRow("175x144 into 176x144") << "175x144" << 176 << 144 << "174x144"
                                          << " -padleft 0 -padright 2";
    // Odd frames: the picture rounds up past the frame unless it is held inside it.
    QTest::newRow("596x990 into 301x501") << "596x990" << 301 << 501 << "300x500"
                                          << " -padleft 0 -padright 1 -padtop 0 -padbottom 1";
    QTest::newRow("990x596 into 501x301") << "990x596" << 501 << 301 << "500x300"
                                          << " -padleft 0 -padright 1 -padtop 0 -padbottom 1";
}

void ExecStrCalculatorTest::bandsFillTheFrame() {
    QFETCH(QString, resolution);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, size);
    QFETCH(QString, padText);
    // A picture size given without a pixel aspect is fitted by its stored pixels. The helper is
    // the last step on purpose: a failed check inside it returns from the helper, not from this
    // function.
    checkBands(resolution, QString(), width, height, size, padText);
}

// The stored width is multiplied by the pixel aspect before fitting. For 720x576 with 64:45 the
// shown width is 720 * 64 / 45 = 1024, a 16:9 picture, so it fills 320 columns with 180 rows. The
// same stored size with 16:15 is shown 768 wide, which is 4:3 and fills the frame.
void ExecStrCalculatorTest::bandsKeepTheShownAspect_data() {
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("pixelAspect");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("padText");

    // DVD and television pictures, and HDV, into a Nokia N95's 320x240 frame and a PSP's 480x272:
    // fitted as they are shown, not as their pixels are stored.
    QTest::newRow("PAL 16:9 into 320x240") << "720x576"
                                           << "64:45" << 320 << 240 << "320x180"
                                           << " -padtop 30 -padbottom 30";
    QTest::newRow("PAL 4:3 into 320x240") << "720x576"
                                          << "16:15" << 320 << 240 << "320x240"
                                          << "";
    // The shown width is 720 * 40 / 33, about 872.7. Brought down to 320 columns, the 480 rows
    // become 176, and the remaining 64 give two bands of 32.
    QTest::newRow("NTSC 16:9 into 320x240") << "720x480"
                                            << "40:33" << 320 << 240 << "320x176"
                                            << " -padtop 32 -padbottom 32";
    QTest::newRow("NTSC 4:3 into 320x240") << "720x480"
                                           << "10:11" << 320 << 240 << "320x236"
                                           << " -padtop 2 -padbottom 2";
    // Here 1440 * 4 / 3 = 1920, so the picture is fitted like one of 1920x1080.
    QTest::newRow("HDV into 320x240") << "1440x1080"
                                      << "4:3" << 320 << 240 << "320x180"
                                      << " -padtop 30 -padbottom 30";
    QTest::newRow("PAL 16:9 into 480x272") << "720x576"
                                           << "64:45" << 480 << 272 << "480x272"
                                           << "";
    // The shown 768x576 is narrower than the frame, so the bands go to the sides: 480 - 364 = 116,
    // or 58 on each.
    QTest::newRow("PAL 4:3 into 480x272") << "720x576"
                                          << "16:15" << 480 << 272 << "364x272"
                                          << " -padleft 58 -padright 58";
    // An aspect of 1:1 has the same result as none given: bandsFillTheFrame_data() expects the
    // same size and bands for 720x576.
    QTest::newRow("square pixels said") << "720x576"
                                        << "1:1" << 320 << 240 << "300x240"
                                        << " -padleft 10 -padright 10";
}

void ExecStrCalculatorTest::bandsKeepTheShownAspect() {
    QFETCH(QString, resolution);
    QFETCH(QString, pixelAspect);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, size);
    QFETCH(QString, padText);
    checkBands(resolution, pixelAspect, width, height, size, padText);
}

// Checks a case in two ways: the exact text against the literals of the row, then the arithmetic
// of the argument list against the frame. The second part also catches a row whose expected
// numbers do not add up.
void ExecStrCalculatorTest::checkBands(const QString& resolution, const QString& pixelAspect,
                                       int width, int height, const QString& size,
                                       const QString& padText) {
    TExecStrCalculator calculator = workedExample();
    calculator.FileInfo.Resolution = resolution;
    calculator.FileInfo.PixelAspect = pixelAspect;
    calculator.Parameters.Width = width;
    calculator.Parameters.Height = height;
    const TEncoderCommand command = calculator.CalculateCommand();
    QVERIFY2(command.Text.contains(" -s " + size + " -vcodec "), qPrintable(command.Text));
    // `padText` brings its own leading blank, and the fixed text around it has one on each side.
    // An empty `padText` therefore demands the two blanks in a row, and any unexpected pad option
    // breaks the match.
    QVERIFY2(command.Text.contains(" -deinterlace " + padText + " -r 25 "),
             qPrintable(command.Text));

    // The scaled picture and its two bands make exactly the device's frame on each side.
    const QStringList scaled = valueAfter(command.Arguments, "-s").split('x');
    QCOMPARE(scaled.size(), 2);
    // A pair of bands that is not needed is absent from the command, and counts as 0 so that the
    // sums below hold for every row.
    const auto band = [&](const char* option) {
        const QString value = valueAfter(command.Arguments, option);
        return value.isNull() ? 0 : value.toInt();
    };
    QCOMPARE(scaled.at(0).toInt() + band("-padleft") + band("-padright"), width);
    QCOMPARE(scaled.at(1).toInt() + band("-padtop") + band("-padbottom"), height);
    for (const char* option : {"-padleft", "-padright", "-padtop", "-padbottom"}) {
        // The sums alone would accept a picture larger than the frame if a negative band made up
        // for it, such as 322 columns with a band of -2 in a frame of 320.
        QVERIFY2(band(option) >= 0, option);
    }
}

// An empty format or codec name leaves its option in place with an empty value. In the argument
// list the empty item has to be kept: without it, the value of `-f` would be the next option,
// `-s`, and the rest of the line would be read wrongly.
void ExecStrCalculatorTest::emptyNamesLeaveOptionEmpty() {
    TExecStrCalculator calculator = workedExample();
    calculator.Parameters.FileFormat.clear();
    calculator.Parameters.AudioCodec.clear();
    const TEncoderCommand command = calculator.CalculateCommand();
    QVERIFY(command.Text.contains(QStringLiteral(" -f  -s 320x240 ")));
    QVERIFY(command.Text.contains(QStringLiteral(" -acodec  -ab 64k ")));
    QCOMPARE(valueAfter(command.Arguments, "-f"), QString(""));
    QCOMPARE(valueAfter(command.Arguments, "-acodec"), QString(""));
}

void ExecStrCalculatorTest::deviceLimits_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("limits");
    // The frame of the conversion, which may be smaller than the largest picture in `limits`: one
    // row asks the 1920x1080 phone for 1280x720.
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("pixelAspect");
    QTest::addColumn<int>("zoomMode");
    // The pieces of the line that the device decides: from " -s" to " -r", from " -b" to
    // " -acodec", from " -async 100" to " -title".
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("coding");
    QTest::addColumn<QString>("file");

    // The first word decides about bands: with `exact` the output must have the size of the frame,
    // with `any` it may be smaller. The second says whether the frame may be turned for a portrait
    // picture. The fields are in the order that limitsOf() expects.
    const QString ipod = "exact no baseline 1.3 320 240 768 30 48000 2 yes no no";
    const QString phone = "any yes high 4.2 1920 1080 62500 60 48000 2 no no no";
    const QString tv = "any no high 4.2 1920 1080 62500 60 48000 2 yes yes no";
    const QString psp = "exact no main 3.0 480 272 10000 30 24000 2 yes no yes";
    const QString feature = "exact no baseline 10 176 144 64 15 8000 1 yes no no";
    const QString wmv = "any yes none none 1920 1080 10000 30 48000 2 no no no";
    const QString mpeg4 = "exact no simple 4a 640 480 4000 30 48000 2 yes no no";

    // An exact frame keeps its bands; the encoder is given the profile, the level and three
    // quarters of the device's rate, with a quarter as the buffer.
    QTest::newRow("iPod: 16:9 gets bands")
        << "libx264"
        << "ipod" << ipod << QSize(320, 240) << "640x360"
        << "" << 0
        << " -s 320x180 -vcodec libx264 -vol 100 -deinterlace  -padtop 30 -padbottom 30 -r"
        << " -b 256k -profile:v baseline -level 1.3 -maxrate 576k -bufsize 192k -acodec"
        << " -async 100 -title";
    QTest::newRow("iPod: a small picture centred") << "libx264"
                                                   << "ipod" << ipod << QSize(320, 240) << "176x144"
                                                   << "" << 0
                                                   << " -s 176x144 -vcodec libx264 -vol 100 "
                                                      "-deinterlace  -padleft 72 -padright 72 "
                                                      "-padtop 48 -padbottom 48 -r"
                                                   << " -b 256k -profile:v baseline -level 1.3 "
                                                      "-maxrate 576k -bufsize 192k -acodec"
                                                   << " -async 100 -title";
    // Any picture up to the frame: its own size, no bands; a portrait picture turns the frame.
    QTest::newRow("phone: QCIF as it is")
        << "libx264"
        << "mp4" << phone << QSize(1920, 1080) << "176x144"
        << "" << 0 << " -s 176x144 -vcodec libx264 -vol 100 -deinterlace  -r"
        << " -b 256k -profile:v high -level 4.2 -maxrate 46875k -bufsize 15625k -acodec"
        << " -async 100 -title";
    QTest::newRow("phone: portrait in the turned frame")
        << "libx264"
        << "mp4" << phone << QSize(1920, 1080) << "1080x1920"
        << "" << 0 << " -s 1080x1920 -vcodec libx264 -vol 100 -deinterlace  -r"
        << " -b 256k -profile:v high -level 4.2 -maxrate 46875k -bufsize 15625k -acodec"
        << " -async 100 -title";
    // The asked frame is turned, not the device's largest one: 1280x720 becomes 720x1280, and
    // 1080x1920 shrinks to two thirds to fit it exactly.
    QTest::newRow("phone: portrait larger than the turned frame")
        << "libx264"
        << "mp4" << phone << QSize(1280, 720) << "1080x1920"
        << "" << 0 << " -s 720x1280 -vcodec libx264 -vol 100 -deinterlace  -r"
        << " -b 256k -profile:v high -level 4.2 -maxrate 46875k -bufsize 15625k -acodec"
        << " -async 100 -title";
    // The height is kept and the width becomes 720 * 10 / 11, about 654.5, written as 654, so the
    // picture has the right shape with square pixels.
    QTest::newRow("phone: DV's 10:11 pixels made square")
        << "libx264"
        << "mp4" << phone << QSize(1920, 1080) << "720x480"
        << "10:11" << 0 << " -s 654x480 -vcodec libx264 -vol 100 -deinterlace  -r"
        << " -b 256k -profile:v high -level 4.2 -maxrate 46875k -bufsize 15625k -acodec"
        << " -async 100 -title";
    QTest::newRow("phone: Full Screen stretches to the turned frame")
        << "libx264"
        << "mp4" << phone << QSize(1920, 1080) << "1080x1920"
        << "" << 1 << " -s 1080x1920 -vcodec libx264 -vol 100 -deinterlace  -r"
        << " -b 256k -profile:v high -level 4.2 -maxrate 46875k -bufsize 15625k -acodec"
        << " -async 100 -title";
    // A device that does not turn: the portrait picture fits the landscape frame, no bands.
    QTest::newRow("TV stick: portrait not turned, the index first")
        << "libx264"
        << "mp4" << tv << QSize(1920, 1080) << "1080x1920"
        << "" << 0 << " -s 608x1080 -vcodec libx264 -vol 100 -deinterlace  -r"
        << " -b 256k -profile:v high -level 4.2 -maxrate 46875k -bufsize 15625k -acodec"
        << " -async 100 -movflags +faststart -title";
    // The same device limits as above with another container: the option depends on the file
    // format as well as on the device.
    QTest::newRow("TV stick in Matroska: no MP4 index to move")
        << "libx264"
        << "matroska" << tv << QSize(1920, 1080) << "640x480"
        << "" << 0 << " -s 640x480 -vcodec libx264 -vol 100 -deinterlace  -r"
        << " -b 256k -profile:v high -level 4.2 -maxrate 46875k -bufsize 15625k -acodec"
        << " -async 100 -title";
    // The level is handed on as text. As a number, 3.0 could lose its zero, and the `4a` of a
    // later row could not be held at all.
    QTest::newRow("PSP: needs sound")
        << "libx264"
        << "psp" << psp << QSize(480, 272) << "480x272"
        << "" << 0 << " -s 480x272 -vcodec libx264 -vol 100 -deinterlace  -r"
        << " -b 256k -profile:v main -level 3.0 -maxrate 7500k "
           "-bufsize 2500k -acodec"
        << " -async 100 -needsound -title";
    // H.263 and WMV 8 write no profile or level: only the rate.
    QTest::newRow("feature phone: H.263")
        << "h263"
        << "3gp" << feature << QSize(176, 144) << "176x144"
        << "" << 0 << " -s 176x144 -vcodec h263 -vol 100 -deinterlace  -r"
        << " -b 256k -maxrate 48k -bufsize 16k -acodec"
        << " -async 100 -title";
    QTest::newRow("Windows tablet: WMV 8")
        << "wmv2"
        << "asf" << wmv << QSize(1366, 768) << "640x480"
        << "" << 0 << " -s 640x480 -vcodec wmv2 -vol 100 -deinterlace  -r"
        << " -b 256k -maxrate 7500k -bufsize 2500k -acodec"
        << " -async 100 -title";
    QTest::newRow("MPEG-4 phone: level 4a")
        << "mpeg4"
        << "mp4" << mpeg4 << QSize(320, 240) << "640x480"
        << "" << 0 << " -s 320x240 -vcodec mpeg4 -vol 100 -deinterlace  -r"
        << " -b 256k -profile:v simple -level 4a -maxrate 3000k -bufsize 1000k -acodec"
        << " -async 100 -title";
}

// What the device takes decides the picture and adds the options that keep the output to it;
// the text and the argument list say the same.
void ExecStrCalculatorTest::deviceLimits() {
    QFETCH(QString, codec);
    QFETCH(QString, format);
    QFETCH(QString, limits);
    QFETCH(QSize, frame);
    QFETCH(QString, resolution);
    QFETCH(QString, pixelAspect);
    QFETCH(int, zoomMode);
    QFETCH(QString, picture);
    QFETCH(QString, coding);
    QFETCH(QString, file);
    TExecStrCalculator calculator = workedExample();
    TCommonConversionParameters& p = calculator.Parameters;
    p.VideoCodec = codec;
    p.FileFormat = format;
    p.Width = frame.width();
    p.Height = frame.height();
    p.ZoomMode = TZoomMode(zoomMode);
    // The codec goes to the reader and to the parameters alike, so the limits always belong to the
    // codec that the command names.
    p.DeviceLimits = limitsOf(codec, limits);
    calculator.FileInfo.Resolution = resolution;
    calculator.FileInfo.PixelAspect = pixelAspect;
    const QString text = calculator.Calculate();
    // Each piece is a continuous stretch of the line, so an extra option, a missing one or a
    // changed order inside it fails the match. The pieces end at the name of the next option,
    // which also shows that nothing was added at their end.
    QVERIFY2(text.contains(picture), qPrintable(text));
    QVERIFY2(text.contains(coding), qPrintable(text));
    QVERIFY2(text.contains(file), qPrintable(text));
    const TEncoderCommand command = calculator.CalculateCommand();
    QCOMPARE(command.Text, text);
    // Every option of the text is an argument of its own, its value the next one.
    const QString size = picture.section(QLatin1Char(' '), 2, 2);
    QCOMPARE(valueAfter(command.Arguments, QStringLiteral("-s")), size);
    // Profile and level go together: a codec that is given no profile must have no level in the
    // list either.
    if (coding.contains(QLatin1String("-profile:v"))) {
        QCOMPARE(valueAfter(command.Arguments, QStringLiteral("-level")), p.DeviceLimits.Level);
    } else {
        QVERIFY(!command.Arguments.contains(QStringLiteral("-level")));
    }
    QCOMPARE(command.Arguments.contains(QStringLiteral("-needsound")),
             file.contains(QLatin1String("-needsound")));
    // Where the option is not expected, valueAfter() finds nothing and gives a null text, which
    // equals the null text on the other side.
    QCOMPARE(valueAfter(command.Arguments, QStringLiteral("-movflags")),
             file.contains(QLatin1String("faststart")) ? QStringLiteral("+faststart") : QString());
}

// A rate held for a size: the encoder keeps every two seconds within it, under the device's own
// highest rate and buffer where those are smaller; without the hold, only the device's.
void ExecStrCalculatorTest::heldRate_data() {
    QTest::addColumn<bool>("hold");
    QTest::addColumn<QString>("limits");  // empty: none known
    QTest::addColumn<QString>("coding");  // from " -b" to " -acodec"
    const QString feature = "exact no baseline 10 176 144 64 15 8000 1 yes no no";
    const QString mpeg4 = "exact no simple 4a 640 480 4000 30 48000 2 yes no no";
    QTest::newRow("no device, not held") << false << ""
                                         << " -b 256k -acodec";
    QTest::newRow("no device, held") << true << ""
                                     << " -b 256k -maxrate 256k -bufsize 512k -acodec";
    QTest::newRow("held under the device's rate and buffer")
        << true << mpeg4
        << " -b 256k -profile:v simple -level 4a -maxrate 256k -bufsize 512k -acodec";
    QTest::newRow("device, not held")
        << false << mpeg4
        << " -b 256k -profile:v simple -level 4a -maxrate 3000k -bufsize 1000k -acodec";
    // A device whose rate is below the one asked: its own highest rate and buffer stand.
    QTest::newRow("held above the device's rate")
        << true << feature << " -b 256k -maxrate 48k -bufsize 16k -acodec";
}

void ExecStrCalculatorTest::heldRate() {
    QFETCH(bool, hold);
    QFETCH(QString, limits);
    QFETCH(QString, coding);
    TExecStrCalculator calculator = workedExample();
    TCommonConversionParameters& p = calculator.Parameters;
    // The rows carry no codec, so it is derived from the start of the limits text: level 10 stands
    // for the H.263 device, other limits for the MPEG-4 one, and no limits keep the codec of the
    // worked example. A new device in the rows needs a branch here.
    const QString codec = limits.isEmpty() ? p.VideoCodec
                          : limits.startsWith(QLatin1String("exact no baseline 10"))
                              ? QStringLiteral("h263")
                              : QStringLiteral("mpeg4");
    p.VideoCodec = codec;
    p.VideoBitRate = 256;
    // The asked rate has to be the record's own 256, since the expected `-b 256k` and the held
    // numbers are worked out from it.
    p.UseVideoBitRateFromDataBase = false;
    p.HoldVideoBitRate = hold;
    // This device takes an exact frame of 176x144, so the format and the frame are changed to suit
    // it. The bands that follow from this are not looked at: the row compares just the part from
    // `-b` to `-acodec`.
    if (codec == QLatin1String("h263")) {
        p.FileFormat = QStringLiteral("3gp");
        p.Width = 176;
        p.Height = 144;
    }
    // An empty text must not reach limitsOf(): it would split into one piece instead of thirteen.
    // Leaving DeviceLimits as it was built stands for a device about which nothing is known.
    if (!limits.isEmpty()) p.DeviceLimits = limitsOf(codec, limits);
    const QString text = calculator.Calculate();
    QVERIFY2(text.contains(coding), qPrintable(text));
}

// Supplies a main() with a QCoreApplication, so the tests run without a display. The include after
// it brings in the meta-object code, which Q_OBJECT needs here because the class is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(ExecStrCalculatorTest)
#include "tst_exec_str_calculator.moc"
