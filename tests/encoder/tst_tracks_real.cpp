// The choice of sound and subtitles from end to end: a film described by the real encoder, its
// tracks chosen by the rule under a table of settings, the converter's command line run by the
// encoder, and the output checked for the tone of the sound taken and for the subtitles burnt in
// where they should show and nowhere else (against the same command without the burning).
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "conversion/ConversionRun.h"
#include "encoder/FileInfoParser.h"
#include "encoder/TrackChoice.h"
#include "platform/ProgramFolder.h"
#include "transcoder/EncoderTestKit.h"
#include "transcoder/TrackFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;

namespace {

// Runs the encoder with `program` and `arguments`; an empty text when it ended well.
QString run(const QString& program, const QStringList& arguments) {
    QProcess encoder;
    encoder.setProcessEnvironment(QProcessEnvironment());
    // With nothing to read, the encoder cannot wait for a key or an answer.
    encoder.setStandardInputFile(QProcess::nullDevice());
    encoder.setStandardOutputFile(QProcess::nullDevice());
    encoder.start(program, arguments);
    // Two minutes at most. An encoder that could not be started ends here too, as
    // `waitForFinished` then also gives false.
    if (!encoder.waitForFinished(120000)) return QStringLiteral("the encoder did not end");
    // A crash is asked for separately, because the exit code means nothing after one. The reason
    // for a failure stands at the end of the encoder's messages, so the last 2000 bytes are
    // enough.
    if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0)
        return QString::fromUtf8(encoder.readAllStandardError().right(2000));
    return {};
}

// The arguments without the options that burn subtitles in.
QStringList withoutBurning(QStringList arguments) {
    for (const char* option : {"-burn_subtitles", "-burn_subtitles_file"}) {
        // Compares whole arguments, so "-burn_subtitles" does not match "-burn_subtitles_file".
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        // Removes the option and its value, such as "-burn_subtitles" and "4". A value left behind
        // would be read as an argument of its own.
        if (at >= 0) arguments.remove(at, 2);
    }
    arguments.removeAll(QStringLiteral("-forced_subtitles_only"));
    return arguments;
}

}  // namespace

// The fixtures are made once and used by every row. The program folder and the dialogs are set for
// the whole process, so they are set before the first row and put back after the last.
class TracksRealTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() {
        setProgramFolder(QString());
        // The dialogs were installed by address, so they are taken out while `dialogs_` still
        // exists.
        Dialogs::install(nullptr);
    }
    void choosesAndConverts_data();
    void choosesAndConverts();

private:
    QTemporaryDir dir_;
    test::ScriptedDialogs dialogs_;
};

void TracksRealTest::initTestCase() {
    QVERIFY(QFileInfo(test::realEncoderPath()).isExecutable());
    QVERIFY(dir_.isValid());
    // The converter builds the encoder's path from this folder, so it must be set before the first
    // probe or command.
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR));
    Dialogs::install(&dialogs_);
    QVERIFY(!test::makeFilm(dir_.path()).isEmpty());
    // A video without subtitles of its own, an English SubRip file beside it.
    QStringList args = test::lavfi(test::picture(QStringLiteral("640x360"), 6));
    args += test::lavfi(test::tone(440, 6));
    // No language is written for the sound, which is why the holiday row expects "track 1" and not
    // a name.
    args += {QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-threads"),
             QStringLiteral("1"),
             QStringLiteral("-preset"),
             QStringLiteral("veryfast"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"),
             QStringLiteral("aac"),
             dir_.filePath(QStringLiteral("holiday.mp4"))};
    QVERIFY(test::makeFixture(args));
    // The name ties the text to holiday.mp4 and makes it English. It shows from 1 to 3 s, frames
    // 25 to 75 at 25 frames a second, so the row looks for it at 30 and 70 and expects nothing at
    // 10 and 90.
    QVERIFY(test::writeText(dir_.filePath(QStringLiteral("holiday.en.srt")),
                            "1\n00:00:01,000 --> 00:00:03,000\nWe went to the sea\n"));
}

// Each sound track has a tone of its own, so the tone in the output tells which was taken: 440
// English, 660 French, 880 German. `shownAt` and `hiddenAt` are frame numbers of the output.
void TracksRealTest::choosesAndConverts_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("burnIn");
    QTest::addColumn<int>("ownChoice");  // the file's sound chosen in the list; -1 none
    QTest::addColumn<int>("tone");       // of the sound taken
    QTest::addColumn<QList<int>>("shownAt");
    QTest::addColumn<QList<int>>("hiddenAt");
    QTest::addColumn<QString>("said");

    const QString movie = QStringLiteral("movie.mkv");
    const QList<int> forcedEnglish = {40, 55, 110};  // 1.0-2.5 s and 4.0-5.0 s at 25 fps
    // One frame before the first forced text, one between the two and one after the last.
    const QList<int> betweenForced = {10, 75, 135};
    QTest::newRow("nothing preferred: the default English, its forced text burnt in")
        << movie << QStringList{} << QString() << -1 << 440 << forcedEnglish << betweenForced
        << QStringLiteral("Sound: English; subtitles: forced English burnt in");
    QTest::newRow("Dutch preferred, none there: the default")
        << movie << QStringList{"nld"} << QString() << -1 << 440 << forcedEnglish << betweenForced
        << QStringLiteral("Sound: English; subtitles: forced English burnt in");
    // Frames 40 and 110 are those where the forced English would show, so finding them unchanged
    // proves that it was left out.
    QTest::newRow("French preferred: French, no forced French to burn in")
        << movie << QStringList{"fra", "eng"} << QString() << -1 << 660 << QList<int>{}
        << QList<int>{40, 110} << QStringLiteral("Sound: French; subtitles: none burnt in");
    QTest::newRow("German, then French")
        << movie << QStringList{"deu", "fra"} << QString() << -1 << 880 << QList<int>{}
        << QList<int>{40, 110} << QStringLiteral("Sound: German; subtitles: none burnt in");
    QTest::newRow("the file's own French over the preferred English")
        << movie << QStringList{"eng"} << QString() << 2 << 660 << QList<int>{}
        << QList<int>{40, 110} << QStringLiteral("Sound: French; subtitles: none burnt in");
    // Frame 70, at 2.8 s, lies between the two forced English texts, so what shows there can only
    // be the French.
    QTest::newRow("French subtitles asked for, English sound")
        << movie << QStringList{"eng"} << QStringLiteral("fra") << -1 << 440
        << QList<int>{30, 70, 115} << QList<int>{10, 135}
        << QStringLiteral("Sound: English; subtitles: French burnt in");
    // Frames 80 and 95 lie outside the forced text's times and 60 and 120 inside them. The first
    // two show that the pictures were burnt in, the other two that the forced text was not.
    QTest::newRow("English subtitles asked for: the English pictures")
        << movie << QStringList{"eng"} << QStringLiteral("eng") << -1 << 440
        << QList<int>{30, 45, 80, 95} << QList<int>{10, 60, 120}
        << QStringLiteral("Sound: English; subtitles: English burnt in");
    QTest::newRow("English asked for, a file beside the video")
        << QStringLiteral("holiday.mp4") << QStringList{"eng"} << QStringLiteral("eng") << -1 << 440
        << QList<int>{30, 70} << QList<int>{10, 90}
        << QStringLiteral("Sound: track 1; subtitles: English burnt in");
}

void TracksRealTest::choosesAndConverts() {
    QFETCH(QString, input);
    QFETCH(QStringList, preferred);
    QFETCH(QString, burnIn);
    QFETCH(int, ownChoice);
    QFETCH(int, tone);
    QFETCH(QList<int>, shownAt);
    QFETCH(QList<int>, hiddenAt);
    QFETCH(QString, said);

    const QString source = dir_.filePath(input);
    TFileInfo info;
    TFileInfoParser probe(source);
    QVERIFY(!probe.Probe(info));
    QVERIFY(info.IsConvertible());
    // Set after the probe, which fills `info`. The value is a stream number, and -1 leaves the
    // choice to the rule.
    info.SoundChoice = ownChoice;

    TCommonConversionParameters p;
    p.FileFormat = QStringLiteral("mp4");
    p.VideoCodec = QStringLiteral("mpeg4");
    p.AudioCodec = QStringLiteral("aac");
    p.Width = 320;
    p.Height = 180;
    p.VideoBitRate = 600;
    p.FrameRate = 25;
    p.AudioBitRate = 64;
    p.Channels = 2;
    p.Sampling = 22050;
    p.Volume = 100;
    // The same settings give the words checked next and the command run after them, so the two are
    // held to one choice.
    p.Languages = TLanguageSettings{preferred, burnIn};
    QCOMPARE(TrackChoiceText(info, ChooseTracks(info, p.Languages)), said);

    const QString with = dir_.filePath(QStringLiteral("with.mp4"));
    const QString without = dir_.filePath(QStringLiteral("without.mp4"));
    const TEncoderCommand command = ConversionRun::BuildCommandLine(info, p, source, with);
    // A sound other than the encoder's own is asked for by its stream; the encoder's own is not.
    const TTrackChoice choice = ChooseTracks(info, p.Languages);
    QCOMPARE(command.Arguments.contains(QStringLiteral("-sound_track")),
             info.SoundTracks[choice.Sound].Stream != info.AudioStream);
    // `run` gives the encoder's messages on a failure, so comparing with an empty text prints them
    // in the test's report.
    QCOMPARE(run(command.Program, command.Arguments), QString());
    QStringList reference = withoutBurning(command.Arguments);
    // The output is the last argument. It gets another name, or the second run would write over
    // the film to be compared.
    reference.last() = without;
    QCOMPARE(run(command.Program, reference), QString());
    QCOMPARE(test::toneOf(with), tone);

    // Subtitles belong in the lower half of the picture.
    const QRect lower(0, 90, 320, 90);
    const QRect upper(0, 0, 320, 90);
    for (const int frame : shownAt) {
        const QByteArray a = test::decodeGreyFrame(with, frame, 320, 180);
        const QByteArray b = test::decodeGreyFrame(without, frame, 320, 180);
        const int inside = test::changedPixels(a, b, 320, lower);
        // A change of more than 160 of the 28800 pixels in the lower half counts as text, so a few
        // stray pixels do not pass for a subtitle.
        QVERIFY2(inside > 160, qPrintable(QStringLiteral("frame %1: %2").arg(frame).arg(inside)));
        // Both films come from the same command but for the burning, so the upper half must match
        // to the pixel.
        QCOMPARE(test::changedPixels(a, b, 320, upper), 0);
    }
    for (const int frame : hiddenAt) {
        const QByteArray a = test::decodeGreyFrame(with, frame, 320, 180);
        const QByteArray b = test::decodeGreyFrame(without, frame, 320, 180);
        // The whole frame must match here, which also shows that a subtitle is gone once its time
        // is over.
        QCOMPARE(test::changedPixels(a, b, 320, QRect(0, 0, 320, 180)), 0);
    }
}

QTEST_GUILESS_MAIN(TracksRealTest)
#include "tst_tracks_real.moc"
