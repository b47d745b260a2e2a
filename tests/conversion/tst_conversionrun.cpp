// Conversion runs with a scripted stand-in for the encoder, mostly through the run object alone:
// which files are converted and where to, the overwrite policies and questions, progress as it
// arrives, Stop, the after-conversion actions, the output check and the failure report; a few
// through the window (its bars and labels, prompt, close box, failure box and folder).

#include "RunHarness.h"

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "conversion/ConversionRun.h"
#include "conversion/OutputNaming.h"
#include "conversion/RunResults.h"
#include "conversion/forms/ProgressForm.h"
#include "devices/DeviceFileLoader.h"
#include "devices/DeviceOptions.h"
#include "encoder/DurationParser.h"
#include "encoder/ProgressLineParser.h"
#include "platform/DesktopSession.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/ButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <csignal>
#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// The description the fake encoder prints when the destination is probed.
QByteArray description(const QString& duration, bool video = true) {
    // Two levels of escaping meet here: the doubled backslash leaves a literal \n inside the err
    // text, while the single one ends the script line. With video the result is three err lines:
    // the input with its duration, the picture stream and the sound stream. A real line break
    // inside the text would cut one command into two.
    QByteArray script = "err Input #0, mp4, from 'x':\\n  Duration: " + duration.toLatin1() +
                        ", start: 0.000000, bitrate: 300 kb/s\\n\n";
    // Without this line the description is of a file that has sound alone. The deletion test uses
    // that to show that a matching duration is not enough to accept an output.
    if (video) script += "err     Stream #0.0: Video: mpeg4, yuv420p, 320x240, 25.00 fps(r)\\n\n";
    script += "err     Stream #0.1: Audio: aac, 22050 Hz, stereo, 64 kb/s\\n\n";
    return script;
}

// A temporary program folder whose encoder is the fake one, a media folder (with a blank in its
// name) for the sources and an output folder; every encoder start appends its arguments to one
// log.
struct Scene {
    // Declared first and so destroyed last: the folder and everything written below it is removed
    // only after the other members are gone.
    QTemporaryDir tmp;
    ScriptedPlatform platform;
    // Returned by installEncoder() and used as a plain prefix, as in program +
    // "encoder/fake.script", so it has to end with a slash. An empty value means that the encoder
    // could not be installed, which ready() reports.
    QString program;
    // Like out below, this ends with a slash, so a test forms a path by appending the bare file
    // name.
    QString media;
    QString out;
    // Shared by the conversion scripts of one scene. It is only appended to, so with two runs in
    // one scene the records of both add up.
    QString argsLog;

    // The encoder is installed first because the other steps build on its folder: the default
    // script written at the end goes into program. The media and output folders are made here too,
    // so that tests can write older outputs into them before any conversion.
    Scene() {
        program = installEncoder(tmp.path() + QStringLiteral("/program folder"), fakeEncoderPath());
        media = tmp.path() + QStringLiteral("/my media/");
        out = tmp.path() + QStringLiteral("/out/");
        QDir().mkpath(media);
        QDir().mkpath(out);
        argsLog = tmp.path() + QStringLiteral("/args.log");
        // Any file without a script of its own describes itself as a 10-second video, so the
        // outputs of the conversions below check out as complete.
        writeFile(program + QStringLiteral("encoder/fake.script"), description("00:00:10.0"));
    }
    // The program folder is a setting outside this object. Handing over an empty path here keeps
    // it from pointing into the temporary folder, which is removed right after this body has run.
    ~Scene() { setProgramFolder(QString()); }

    // A QVERIFY inside the constructor could not end the test that builds the scene, so the
    // constructor goes through its steps regardless and the test asks here before it relies on any
    // path.
    bool ready() const { return tmp.isValid() && !program.isEmpty(); }

    // A source file with some bytes, and the fake encoder's script for its conversion.
    QString addSource(const QString& name, const QByteArray& script) const {
        QString path = media + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, QByteArray(2048, 'v'));
        writeFakeScript(path, script);
        return path;
    }

    // A conversion: records its arguments, writes `outputBytes` to the output (none when
    // negative), prints the progress lines and ends with `status`.
    QByteArray convert(const QStringList& times, int outputBytes = 100, int status = 0) const {
        // The order of the commands carries meaning. The arguments are logged first, so that a
        // conversion that fails later still counts as started; the output is written before any
        // progress, so a test that reacts to a bar finds the file there already; the status comes
        // last. For example, convert({"5.0"}, 100, 1) writes a full 100-byte output, reports 5
        // seconds and then fails.
        QByteArray script = "args " + argsLog.toUtf8() + "\n";
        // Zero and negative differ: 0 leaves an empty output file, -1 leaves none. The run has to
        // treat both as a failed conversion, and the tests use both.
        if (outputBytes >= 0) script += "output " + QByteArray::number(outputBytes) + "\n";
        for (const QString& time : times) script += progressScriptLine(time);
        script += "exit " + QByteArray::number(status) + "\n";
        return script;
    }

    // The outputs of the encoder runs, in order (the last argument of each).
    QStringList outputs() const {
        // Only scripts with an args command leave a record. The default script has none, so the
        // runs that merely describe an output do not show up here, and the list holds conversions
        // alone. Before the first conversion it is empty.
        QStringList result;
        for (const QStringList& record : readRecords(argsLog))
            if (!record.isEmpty()) result.append(record.last());
        return result;
    }
    // The whole argument list of every logged conversion, for the tests that look at options such
    // as -f or -i and not just at the destination.
    QList<QStringList> runs() const { return readRecords(argsLog); }
};

// The sum is in tenths of a second, the unit of TotalDuration: three files of "00:00:10.0" give
// 300. A duration that makes the parser throw adds nothing, and the files after it are still
// counted.
std::int32_t totalOf(const QList<TFileInfo>& files) {
    std::int32_t total = 0;
    for (const TFileInfo& info : files) {
        try {
            total += TDurationParser(info.Duration).TotalTenths();
        } catch (...) {
        }
    }
    return total;
}

// Hands the files over: to a run, one record per file; to a progress window as the conversion
// list does, followed by one empty closing record.
void load(ConversionRun& run, const TCommonConversionParameters& parameters,
          const QList<TFileInfo>& files) {
    run.setParameters(parameters);
    run.setFiles(files);
}
void load(TProgressFrm& form, const TCommonConversionParameters& parameters,
          const QList<TFileInfo>& files) {
    form.Parameters = parameters;
    form.Files = files;
    form.Files.append(TFileInfo{});
}

// A file that is missing, unreadable or empty gives the same empty result. Where that difference
// matters the tests ask QFileInfo::exists() or compare the size.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The encoder's temporary outputs in `folder`: hidden files ending in ".part".
QStringList temporaryOutputs(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
}

// Looked up by object name, so this string has to match the name that the form gives its button.
// The callers click the result directly.
QAbstractButton* stopButton(TProgressFrm& form) {
    return form.findChild<QAbstractButton*>(QStringLiteral("DoStopBtn"));
}

}  // namespace

class TestConversionRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void roundHalfEven_data();
    void roundHalfEven();
    void skippedFilesKeepTheirNumbers_data();
    void skippedFilesKeepTheirNumbers();
    void overwritePolicies_data();
    void overwritePolicies();
    void askAnswersOverARun_data();
    void askAnswersOverARun();
    void yesAllHoldsForOneRunOnly();
    void newNames_data();
    void newNames();
    void destinationEqualsSource_data();
    void destinationEqualsSource();
    void pspWritesMp4();
    void emptyDestinationIsAFile_data();
    void emptyDestinationIsAFile();
    void commandLineReachesEncoder_data();
    void commandLineReachesEncoder();
    void barsFollowProgress_data();
    void barsFollowProgress();
    void overallBarNeverMovesBack();
    void stopDuringSecondOfThree();
    void destinationFolderOpening_data();
    void destinationFolderOpening();
    void destinationFolderNotShownIsSaid();
    void closeBoxDuringRun();
    void deleteSourceOnlyAfterVerifiedSuccess_data();
    void deleteSourceOnlyAfterVerifiedSuccess();
    void failuresReported_data();
    void failuresReported();
    void failureBoxComesBeforeFolder();
    void missingEncoderCountsAsFailure();
    void zeroDurations_data();
    void zeroDurations();
    void keepOriginalDatesCopiesTimes();
    void outputsNeverOverwriteEachOtherOrListedSources_data();
    void outputsNeverOverwriteEachOtherOrListedSources();
    void shortOutputReportedAndKept();
    void containerNamesWriteUsualExtensions_data();
    void containerNamesWriteUsualExtensions();
    void windowShowsProgress();
    void outputCheckedOffTheRunThread();
    void startReturnsAtOnce();
    void questionAnsweredLaterThroughTheSlot();
    void noOneToAskAnswersByPolicy_data();
    void noOneToAskAnswersByPolicy();
    void stopInEveryState_data();
    void stopInEveryState();
    void eachFileReportsItsResult();
    void elapsedCountsOverManyShortFiles();
    void summaryCountsInTheWarningBox();
    void pauseWaitsBetweenFiles();
    void pauseTakenBackBeforeTheFileEnds();
    void pauseBeforeTheFirstFile();
    void stopWhilePaused();
    void pauseAfterThisFileThroughWindow();
    void pauseNowHoldsTheEncoder();
    void stopWhileHeldEndsTheEncoder();
    void stoppedRunEndBox_data();
    void stoppedRunEndBox();
    void sleepLockAndNotice_data();
    void sleepLockAndNotice();
    void stopKeepsTheFileItWasToReplace_data();
    void stopKeepsTheFileItWasToReplace();
    void stallLimit_data();
    void stallLimit();
    void endedJustAfterThePlacement_data();
    void endedJustAfterThePlacement();
    void heldLongerThanTheLimits_data();
    void heldLongerThanTheLimits();
    void pauseNowOutsideAFileWaitsBeforeTheNext();
    void reportsTheTracksTaken();

private:
    // Sources deleted after conversion go to a trash of this test's own, on the file system
    // of the scenes' temporary folders.
    QTemporaryDir trashHome_;
    std::unique_ptr<ScopedTrashHome> trash_;
};

void TestConversionRun::init() {
    if (!trash_) trash_ = std::make_unique<ScopedTrashHome>(trashHome_.path());
    QVERIFY2(QFileInfo::exists(fakeEncoderPath()), "the fake encoder is not built");
}

// Three ways for the middle file of three to be passed over. The first is the user's policy, the
// other two are sources that changed after they were listed; the test expects a report only for
// the latter.
void TestConversionRun::skippedFilesKeepTheirNumbers_data() {
    QTest::addColumn<QString>("skip");
    QTest::newRow("destination exists, Skip") << "policy";
    QTest::newRow("source missing") << "missing";
    QTest::newRow("source empty") << "empty";
}

void TestConversionRun::skippedFilesKeepTheirNumbers() {
    QFETCH(QString, skip);
    Scene scene;
    QVERIFY(scene.ready());
    const QStringList names{"a.avi", "b.avi", "c.avi"};
    QList<TFileInfo> files;
    for (const QString& name : names)
        files.append(listedFile(scene.addSource(name, scene.convert({"5.0"})), "00:00:10.0"));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::Skip;
    if (skip == QLatin1String("policy")) QVERIFY(writeFile(scene.media + "b.mp4", "old"));
    if (skip == QLatin1String("missing")) QVERIFY(QFile::remove(scene.media + "b.avi"));
    if (skip == QLatin1String("empty")) QVERIFY(writeFile(scene.media + "b.avi", QByteArray()));
    p.TotalDuration = totalOf(files);

    ConversionRun job;
    load(job, p, files);
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.filesLabels, (QStringList{"Files 1 of 3", "Files 3 of 3"}));
    QCOMPARE(run.fileNames, (QStringList{"a.avi", "c.avi"}));
    QCOMPARE(scene.outputs(), (QStringList{scene.media + "a.mp4", scene.media + "c.mp4"}));
    if (skip == QLatin1String("policy")) {
        QCOMPARE(contentOf(scene.media + "b.mp4"), QByteArray("old"));
        QCOMPARE(job.FailureReport(), QString());  // kept as the policy says: no failure
    } else {
        // A source gone or emptied before its turn is named, with why.
        const QString report = job.FailureReport();
        QVERIFY2(report.contains(scene.media + "b.avi"), qPrintable(report));
        QVERIFY2(
            report.contains(skip == QLatin1String("missing") ? "no longer exists" : "is empty"),
            qPrintable(report));
        QVERIFY(!report.contains(scene.media + "a.avi"));
    }
}

// The mode is the number stored in the parameters: 0 asks, 1 replaces, 2 skips, 3 takes a new
// name. In every row movie.mp4 exists already. oldKept tells whether its old content survives,
// which is also true when the new output goes to movie_1.mp4.
void TestConversionRun::overwritePolicies_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QString>("output");  // name written, empty when skipped
    QTest::addColumn<bool>("oldKept");

    QTest::newRow("Ask, answered Yes")
        << 0 << QStringList{"YesAnswearBtn"} << 1 << "movie.mp4" << false;
    QTest::newRow("Ask, answered No") << 0 << QStringList{"NoAnswearBtn"} << 1 << "" << true;
    QTest::newRow("Replace") << 1 << QStringList{} << 0 << "movie.mp4" << false;
    QTest::newRow("Skip") << 2 << QStringList{} << 0 << "" << true;
    QTest::newRow("New name") << 3 << QStringList{} << 0 << "movie_1.mp4" << true;
    // A number outside 0 to 3 acts like Replace: no question, and the older file is written over.
    // It neither skips the file nor fails the run.
    QTest::newRow("value without a meaning") << 7 << QStringList{} << 0 << "movie.mp4" << false;
}

void TestConversionRun::overwritePolicies() {
    QFETCH(int, mode);
    QFETCH(QStringList, answers);
    QFETCH(int, prompts);
    QFETCH(QString, output);
    QFETCH(bool, oldKept);

    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("movie.avi", scene.convert({"5.0"}));
    QVERIFY(writeFile(scene.media + "movie.mp4", "old"));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = static_cast<TOverwriteMode>(mode);
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    RunRecorder run(job);
    run.promptAnswers = answers;
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.promptedFiles.size(), prompts);
    if (prompts > 0) QCOMPARE(run.promptedFiles.first(), scene.media + "movie.mp4");
    QCOMPARE(scene.outputs(), output.isEmpty() ? QStringList() : QStringList{scene.media + output});
    QCOMPARE(contentOf(scene.media + "movie.mp4") == "old", oldKept);
    if (!output.isEmpty()) QCOMPARE(QFileInfo(scene.media + output).size(), 100);
}

// Three files a, b and c, each with an older output in the way, so the questions stop early only
// through an answer for all. prompted holds the files that are asked about and converted those
// that are written, both in list order.
void TestConversionRun::askAnswersOverARun_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("prompted");
    QTest::addColumn<QStringList>("converted");

    QTest::newRow("Yes, No, Yes") << QStringList{"YesAnswearBtn", "NoAnswearBtn", "YesAnswearBtn"}
                                  << QStringList{"a", "b", "c"} << QStringList{"a", "c"};
    // One question settles the rest: a is asked about and replaced, then b and c are replaced
    // without a word.
    QTest::newRow("Yes All") << QStringList{"YesAllAnswearBtn"} << QStringList{"a"}
                             << QStringList{"a", "b", "c"};
    QTest::newRow("No All") << QStringList{"NoAllAnswearBtn"} << QStringList{"a"} << QStringList{};
    // An answer for all does not reach back. The No for a stands, b is asked about and answered
    // with Yes All, and c follows without a question, so b and c are converted.
    QTest::newRow("No, then Yes All") << QStringList{"NoAnswearBtn", "YesAllAnswearBtn"}
                                      << QStringList{"a", "b"} << QStringList{"b", "c"};
    QTest::newRow("Yes, then No All") << QStringList{"YesAnswearBtn", "NoAllAnswearBtn"}
                                      << QStringList{"a", "b"} << QStringList{"a"};
    // Closing the prompt without a button counts as No for that file alone. Here a is kept, but b
    // is still asked about; had it counted as No to all, the questions would have ended after a.
    QTest::newRow("close box, then Yes, then No")
        << QStringList{"close", "YesAnswearBtn", "NoAnswearBtn"} << QStringList{"a", "b", "c"}
        << QStringList{"b"};
    QTest::newRow("close box every time")
        << QStringList{"close", "close", "close"} << QStringList{"a", "b", "c"} << QStringList{};
}

void TestConversionRun::askAnswersOverARun() {
    QFETCH(QStringList, answers);
    QFETCH(QStringList, prompted);
    QFETCH(QStringList, converted);

    Scene scene;
    QVERIFY(scene.ready());
    QList<TFileInfo> files;
    for (const QString stem : {"a", "b", "c"}) {
        files.append(listedFile(
            scene.addSource(stem + QStringLiteral(".avi"), scene.convert({"5.0"})), "00:00:10.0"));
        QVERIFY(writeFile(scene.media + stem + ".mp4", "old"));
    }
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::Ask;
    p.TotalDuration = totalOf(files);

    ConversionRun job;
    load(job, p, files);
    RunRecorder run(job);
    run.promptAnswers = answers;
    run.exec();
    QVERIFY(!run.timedOut);

    QStringList expectedPrompts, expectedOutputs;
    for (const QString& stem : prompted) expectedPrompts.append(scene.media + stem + ".mp4");
    for (const QString& stem : converted) expectedOutputs.append(scene.media + stem + ".mp4");
    QCOMPARE(run.promptedFiles, expectedPrompts);
    QCOMPARE(scene.outputs(), expectedOutputs);
    for (const QString stem : {"a", "b", "c"})
        QCOMPARE(contentOf(scene.media + stem + ".mp4") == "old", !converted.contains(stem));
}

void TestConversionRun::yesAllHoldsForOneRunOnly() {
    Scene scene;
    QVERIFY(scene.ready());
    QList<TFileInfo> files;
    for (const QString stem : {"a", "b"})
        files.append(listedFile(
            scene.addSource(stem + QStringLiteral(".avi"), scene.convert({"5.0"})), "00:00:10.0"));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::Ask;
    p.TotalDuration = totalOf(files);
    for (const QString stem : {"a", "b"}) QVERIFY(writeFile(scene.media + stem + ".mp4", "old"));

    {
        TProgressFrm first;
        load(first, p, files);
        RunHarness run(first);
        run.promptAnswers = {"YesAllAnswearBtn"};
        run.exec();
        QVERIFY(!run.timedOut);
        QCOMPARE(run.promptedFiles.size(), 1);
        QCOMPARE(scene.outputs().size(), 2);
    }
    {
        // Both destinations exist now; a new run asks again.
        TProgressFrm second;
        load(second, p, files);
        RunHarness run(second);
        run.promptAnswers = {"NoAllAnswearBtn"};
        run.exec();
        QVERIFY(!run.timedOut);
        QCOMPARE(run.promptedFiles, QStringList{scene.media + "a.mp4"});
        QCOMPARE(scene.outputs().size(), 2);  // nothing converted in the second run
    }
}

void TestConversionRun::newNames_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("existing");  // name, or name followed by ":empty"
    QTest::addColumn<QString>("output");

    QTest::newRow("first free name") << "mp4" << QStringList{"movie.mp4"} << "movie_1.mp4";
    QTest::newRow("movie_1_1.mp4")
        << "mp4" << QStringList{"movie.mp4", "movie_1.mp4"} << "movie_1_1.mp4";
    // An empty file is a file of the user's: its name is taken like any other.
    QTest::newRow("an empty file is taken too")
        << "mp4" << QStringList{"movie.mp4", "movie_1.mp4:empty"} << "movie_1_1.mp4";
    QTest::newRow("psp keeps its mp4 extension")
        << "psp" << QStringList{"movie.mp4"} << "movie_1.mp4";
}

void TestConversionRun::newNames() {
    QFETCH(QString, format);
    QFETCH(QStringList, existing);
    QFETCH(QString, output);

    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("movie.avi", scene.convert({"5.0"}));
    QStringList kept;
    QStringList keptEmpty;
    for (const QString& entry : existing) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        const bool empty = entry.endsWith(QLatin1String(":empty"));
        QVERIFY(writeFile(scene.media + name, empty ? QByteArray() : QByteArray("old")));
        (empty ? keptEmpty : kept).append(name);
    }
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::NewName;
    p.FileFormat = format;
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(scene.outputs(), QStringList{scene.media + output});
    QCOMPARE(QFileInfo(scene.media + output).size(), 100);
    for (const QString& name : kept) QCOMPARE(contentOf(scene.media + name), QByteArray("old"));
    for (const QString& name : keptEmpty) {
        QVERIFY(QFileInfo::exists(scene.media + name));
        QCOMPARE(QFileInfo(scene.media + name).size(), 0);
    }
    QVERIFY(run.promptedFiles.isEmpty());
}

// The third column sends the output to the source's own folder, but written differently, so that
// comparing the paths as text would not notice that source and destination are one file.
void TestConversionRun::destinationEqualsSource_data() {
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("folderSpelledOtherwise");
    QTest::addColumn<QString>("output");  // empty: skipped

    // The source is never written over; its output takes a new name under every policy, so
    // the run never does nothing without a word.
    QTest::newRow("same name, Ask") << "clip.mp4" << 0 << false << "clip_1.mp4";
    QTest::newRow("same name, Replace") << "clip.mp4" << 1 << false << "clip_1.mp4";
    QTest::newRow("same name, Skip") << "clip.mp4" << 2 << false << "clip_1.mp4";
    QTest::newRow("same name, New name") << "clip.mp4" << 3 << false << "clip_1.mp4";
    // Here the two spellings are two files, so no policy finds a file in the way.
    QTest::newRow("other letter case, Ask") << "clip.MP4" << 0 << false << "clip.mp4";
    // The stem keeps its capital and only the extension is replaced: Clip.Mp4 gives Clip.mp4.
    // These rows count on a file system that tells upper and lower case apart, as there the new
    // name is free.
    QTest::newRow("other letter case, Replace") << "Clip.Mp4" << 1 << false << "Clip.mp4";
    QTest::newRow("other letter case, Skip") << "clip.MP4" << 2 << false << "clip.mp4";
    QTest::newRow("other letter case, New name") << "clip.MP4" << 3 << false << "clip.mp4";
    QTest::newRow("same file through another spelling of its folder, Ask")
        << "clip.mp4" << 0 << true << "clip_1.mp4";
    QTest::newRow("same file through another spelling of its folder, Replace")
        << "clip.mp4" << 1 << true << "clip_1.mp4";
}

void TestConversionRun::destinationEqualsSource() {
    QFETCH(QString, sourceName);
    QFETCH(int, mode);
    QFETCH(bool, folderSpelledOtherwise);
    QFETCH(QString, output);

    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource(sourceName, scene.convert({"5.0"}));
    const QByteArray original = contentOf(source);
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = static_cast<TOverwriteMode>(mode);
    p.TotalDuration = 100;
    if (folderSpelledOtherwise) {
        p.DestinationMode = TDestinationMode::DestinationFolder;
        p.DestinationFolder = scene.media + QStringLiteral("./");
    }

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QVERIFY(run.promptedFiles.isEmpty());
    QStringList written;
    for (const QString& path : scene.outputs()) written.append(QDir::cleanPath(path));
    QCOMPARE(written, output.isEmpty() ? QStringList() : QStringList{scene.media + output});
    QCOMPARE(contentOf(source), original);
}

// For this format the container name and the file extension differ. The encoder must be told psp,
// while the file is called game.mp4, so both ends of the command line are checked.
void TestConversionRun::pspWritesMp4() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("game.avi", scene.convert({"5.0"}));
    TCommonConversionParameters p = baseParameters();
    p.FileFormat = QStringLiteral("psp");
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    const QList<QStringList> runs = scene.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().last(), scene.media + "game.mp4");
    // The value of an option is the argument after it. The position is verified first, because for
    // a missing option the search gives -1 and the next line would then read argument 0.
    const qsizetype format = runs.first().indexOf(QStringLiteral("-f"));
    QVERIFY(format >= 0);
    QCOMPARE(runs.first().value(format + 1), QStringLiteral("psp"));
    QCOMPARE(QFileInfo(scene.media + "game.mp4").size(), 100);
}

void TestConversionRun::emptyDestinationIsAFile_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("answer");  // the prompt's button, empty when none is expected
    QTest::addColumn<QString>("output");  // where the encoder writes, empty when it does not run
    // An existing empty file is an existing file: the policy decides about it as about any.
    QTest::newRow("ask, answered no") << 0 << "NoAnswearBtn" << QString();
    QTest::newRow("ask, answered yes") << 0 << "YesAnswearBtn"
                                       << "movie.mp4";
    QTest::newRow("replace") << 1 << QString() << "movie.mp4";
    QTest::newRow("skip") << 2 << QString() << QString();
    QTest::newRow("new name") << 3 << QString() << "movie_1.mp4";
}

void TestConversionRun::emptyDestinationIsAFile() {
    QFETCH(int, mode);
    QFETCH(QString, answer);
    QFETCH(QString, output);
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("movie.avi", scene.convert({"5.0"}));
    const QString empty = scene.media + "movie.mp4";
    QVERIFY(writeFile(empty, QByteArray()));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = static_cast<TOverwriteMode>(mode);
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    RunRecorder run(job);
    if (!answer.isEmpty()) run.promptAnswers = {answer};
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.promptedFiles, answer.isEmpty() ? QStringList() : QStringList{empty});
    QCOMPARE(scene.outputs(), output.isEmpty() ? QStringList() : QStringList{scene.media + output});
    // Replaced only where the policy or the answer said so; kept, still empty, otherwise.
    QVERIFY(QFileInfo::exists(empty));
    QCOMPARE(QFileInfo(empty).size(), output == QLatin1String("movie.mp4") ? 100 : 0);
    if (output.isEmpty()) {
        QCOMPARE(job.reports().first().result, ConversionRun::FileResult::Skipped);
        QCOMPARE(job.reports().first().why, ConversionRun::Reason::DestinationKept);
    }
}

void TestConversionRun::commandLineReachesEncoder_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("older");      // a file is at the destination before the run
    QTest::addColumn<QString>("output");  // the name the encoder is given
    QTest::addColumn<bool>("replaces");   // it is told it may replace that file
    QTest::newRow("free name") << 1 << false << "my clip.mp4" << false;
    QTest::newRow("replacing the older file") << 1 << true << "my clip.mp4" << true;
    QTest::newRow("new name beside the older file") << 3 << true << "my clip_1.mp4" << false;
}

void TestConversionRun::commandLineReachesEncoder() {
    // The encoder gets the command built for the file as separate arguments, paths with blanks
    // intact; before the output path come the run's own terms, which the command's text does not
    // show: the tag of the temporary output, and the one file the output may replace (by its
    // device, inode and change time, as the run examined it) or none.
    QFETCH(int, mode);
    QFETCH(bool, older);
    QFETCH(QString, output);
    QFETCH(bool, replaces);
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("my clip.avi", scene.convert({"5.0"}));
    const QString destination = scene.out + output;
    QString identity = QStringLiteral("none");
    if (older) {
        QVERIFY(writeFile(scene.out + "my clip.mp4", "older"));
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(scene.out + "my clip.mp4").constData(), &info), 0);
        if (replaces)
            identity = QStringLiteral("%1:%2:%3")
                           .arg(quint64(info.st_dev))
                           .arg(quint64(info.st_ino))
                           .arg(qint64(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec);
    }
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = static_cast<TOverwriteMode>(mode);
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = scene.out;
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    const TEncoderCommand expected =
        ConversionRun::BuildCommandLine(listedFile(source, "00:00:10.0"), p, source, destination);
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(expected.Program, scene.program + "encoder/encoder");
    QVERIFY(!expected.Text.contains(QStringLiteral("-part-tag")));
    QVERIFY(!expected.Text.contains(QStringLiteral("-replaces")));
    const QList<QStringList> runs = scene.runs();
    QCOMPARE(runs.size(), 1);
    QStringList given = runs.first();
    const qsizetype terms = given.indexOf(QStringLiteral("-part-tag"));
    QCOMPARE(terms, expected.Arguments.size() - 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{10}$"))
                 .match(given.value(terms + 1))
                 .hasMatch(),
             qPrintable(given.value(terms + 1)));
    QCOMPARE(given.value(terms + 2), QStringLiteral("-replaces"));
    QCOMPARE(given.value(terms + 3), identity);
    given.remove(terms, 4);
    QCOMPARE(given, expected.Arguments);
    QCOMPARE(given.value(given.indexOf(QStringLiteral("-i")) + 1), source);
    QCOMPARE(given.last(), destination);
}

// Durations, times and totals use different units: the progress times are in seconds and the total
// is in tenths. In the first row 12.3 seconds are 123 of 246 tenths, so both bars stand at 50.
void TestConversionRun::barsFollowProgress_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<int>("total");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QList<int>>("fileBar");
    QTest::addColumn<QList<int>>("totalBar");
    QTest::addColumn<QString>("totalLabel");

    QTest::newRow("time=12.3 of a 24.6-second file")
        << "00:00:24.6" << 246 << QStringList{"12.3"} << QList<int>{50} << QList<int>{50}
        << "Total: 50%";
    QTest::newRow("to the end") << "00:00:24.6" << 246 << QStringList{"12.3", "24.6"}
                                << QList<int>{50, 100} << QList<int>{50, 100} << "Total: 100%";
    QTest::newRow("beyond the end counts as the end")
        << "00:00:10.0" << 100 << QStringList{"12.0"} << QList<int>{100} << QList<int>{100}
        << "Total: 100%";
    // The run is four times as long as this file: 5 seconds are 50 of 400 tenths, or 12.5 percent,
    // which goes to the even 12, and the whole file makes 100 of 400, or 25.
    QTest::newRow("one file of a longer run, halves to even")
        << "00:00:10.0" << 400 << QStringList{"5.0", "10.0"} << QList<int>{50, 100}
        << QList<int>{12, 25} << "Total: 25%";
    // Without a single progress line neither bar moves and the total is never written, not even as
    // 0%. The label differs here from a run of zero length, where a line does arrive.
    QTest::newRow("no progress lines")
        << "00:00:10.0" << 100 << QStringList{} << QList<int>{} << QList<int>{} << "";
}

void TestConversionRun::barsFollowProgress() {
    QFETCH(QString, duration);
    QFETCH(int, total);
    QFETCH(QStringList, times);
    QFETCH(QList<int>, fileBar);
    QFETCH(QList<int>, totalBar);
    QFETCH(QString, totalLabel);

    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert(times));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = total;

    ConversionRun job;
    load(job, p, {listedFile(source, duration)});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.fileBarValues, fileBar);
    QCOMPARE(run.totalBarValues, totalBar);
    QCOMPARE(run.totalLabel(), totalLabel);
    // The name and the number do not depend on progress: they are set when the file starts and so
    // are right in the row without progress lines too.
    QCOMPARE(run.currentName, QStringLiteral("clip.avi"));
    QCOMPARE(run.currentFiles, QStringLiteral("Files 1 of 1"));
}

// The overall bar is held at the highest value reached so far, while the bar of the current file
// shows what the encoder says. Both files report a time lower than the one before, and the second
// also runs past its end.
void TestConversionRun::overallBarNeverMovesBack() {
    Scene scene;
    QVERIFY(scene.ready());
    // File 1 falls back from 20 to 5 seconds; file 2 starts below what file 1 reached.
    const QString first = scene.addSource("a.avi", scene.convert({"10.0", "2.5", "15.0"}));
    const QString second = scene.addSource("b.avi", scene.convert({"0.0", "2.0", "1.0", "10.0"}));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = 200;  // the list says 20 s though file 1 runs for 15

    ConversionRun job;
    // The file bar is measured against each file's own length. For the first, 10, 2.5 and 15 of 15
    // seconds give 67, 17 and 100; for the second, 0, 2, 1 and 10 of 5 seconds give 0, 40, 20 and
    // 100, the last one held at the end.
    load(job, p, {listedFile(first, "00:00:15.0"), listedFile(second, "00:00:05.0")});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    // 10 s of 20 -> 50; 2.5 s would be 12; 15 s -> 75 (file 1 complete, the run continues
    // from 75); 0 s and 1 s of file 2 would not raise it; 2 s -> 85; 10 s -> 125, held at 100.
    QCOMPARE(run.totalBarValues, (QList<int>{50, 75, 85, 100}));
    QCOMPARE(run.totalLabel(), QStringLiteral("Total: 100%"));
    // The file bar itself follows the encoder, down as well as up.
    QCOMPARE(run.fileBarValues, (QList<int>{67, 17, 100, 0, 40, 20, 100}));
}

void TestConversionRun::stopDuringSecondOfThree() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString a = scene.addSource("a.avi", scene.convert({"10.0"}));
    // File 2 writes its partial output as the encoder does, under its temporary name.
    const QString b = scene.addSource("b.avi", "args " + scene.argsLog.toUtf8() + "\npart 500\n" +
                                                   progressScriptLine("1.0") + "hang\n");
    const QString c = scene.addSource("c.avi", scene.convert({"10.0"}));
    // The output of file 1 describes itself well, so its source is deleted after it.
    QVERIFY(writeFakeScript(scene.out + "a.mp4", description("00:00:10.0")));
    QVERIFY(writeFile(scene.out + "b.mp4.log", "log"));
    TCommonConversionParameters p = baseParameters();
    p.DeleteSource = true;
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = scene.out;
    p.TotalDuration = 300;

    ConversionRun job;
    load(job, p,
         {listedFile(a, "00:00:10.0"), listedFile(b, "00:00:10.0"), listedFile(c, "00:00:10.0")});
    RunRecorder run(job);
    bool stopClicked = false;
    run.onFileBarChange = [&] {
        if (!stopClicked && run.currentFiles == QLatin1String("Files 2 of 3") && run.fileBar > 0) {
            stopClicked = true;
            job.stop();
        }
    };
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(stopClicked);

    QVERIFY(job.isStopped());
    QCOMPARE(scene.outputs(), (QStringList{scene.out + "a.mp4", scene.out + "b.mp4"}));
    QCOMPARE(QFileInfo(scene.out + "a.mp4").size(), 100);  // file 1's output stays
    QVERIFY(!QFileInfo::exists(scene.out + "b.mp4"));
    QCOMPARE(temporaryOutputs(scene.out), QStringList());  // the partial output goes
    // A file beside it is the user's, whatever its name.
    QCOMPARE(contentOf(scene.out + "b.mp4.log"), QByteArray("log"));
    QVERIFY(!QFileInfo::exists(scene.out + "c.mp4"));
    QVERIFY(!QFileInfo::exists(a));  // verified and deleted
    QVERIFY(QFileInfo::exists(b));   // the stopped file's source stays
    QVERIFY(QFileInfo::exists(c));
    QVERIFY(!job.OpensDestinationFolder());
    QCOMPARE(job.FailureReport(), QString());
}

// The folder opens only when the outputs go to a chosen one (mode 1), the encoder was used for at
// least one file, and the user did not stop. A failed conversion still counts as use, while a run
// that skipped everything put nothing new there to look at.
void TestConversionRun::destinationFolderOpening_data() {
    QTest::addColumn<int>("destinationMode");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("opened");

    QTest::newRow("beside the sources") << 0 << "converted" << false;
    QTest::newRow("to the folder") << 1 << "converted" << true;
    QTest::newRow("to the folder, conversion failed") << 1 << "failed" << true;
    QTest::newRow("to the folder, every file skipped") << 1 << "skipped" << false;
    QTest::newRow("to the folder, stopped") << 1 << "stopped" << false;
    QTest::newRow("beside the sources, stopped") << 0 << "stopped" << false;
}

void TestConversionRun::destinationFolderOpening() {
    QFETCH(int, destinationMode);
    QFETCH(QString, scenario);
    QFETCH(bool, opened);

    Scene scene;
    QVERIFY(scene.ready());
    QByteArray script = scene.convert({"5.0"}, 100, scenario == QLatin1String("failed") ? 1 : 0);
    if (scenario == QLatin1String("stopped"))
        script = "output 10\n" + progressScriptLine("5.0") + "hang\n";
    const QString source = scene.addSource("clip.avi", script);
    TCommonConversionParameters p = baseParameters();
    p.DestinationMode = static_cast<TDestinationMode>(destinationMode);
    p.DestinationFolder = scene.out;
    p.TotalDuration = 100;
    if (scenario == QLatin1String("skipped")) {
        p.OverwriteMode = TOverwriteMode::Skip;
        QVERIFY(writeFile((destinationMode == 1 ? scene.out : scene.media) + "clip.mp4", "old"));
    }

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    RunHarness run(form);
    if (scenario == QLatin1String("stopped"))
        run.onFileBarChange = [&] {
            if (barOf(&form, "FileConversionProgress")->value() > 0) stopButton(form)->click();
        };
    run.exec();
    QVERIFY(!run.timedOut);

    const auto& calls = scene.platform.shell.calls;
    QCOMPARE(calls.size(), opened ? 1 : 0);
    if (opened) {
        QCOMPARE(calls.first().kind, QStringLiteral("exploreFolder"));
        QCOMPARE(calls.first().target, scene.out);
        QCOMPARE(calls.first().owner, &form);
    }
}

// The destination folder the run would show, with no file manager to show it: said at the end,
// with the folder to copy.
void TestConversionRun::destinationFolderNotShownIsSaid() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert({"5.0"}));
    TCommonConversionParameters p = baseParameters();
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = scene.out;
    p.TotalDuration = 100;
    scene.platform.shell.openAnswers.enqueue(false);

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(QFileInfo::exists(scene.out + "clip.mp4"));

    QCOMPARE(scene.platform.shell.calls.size(), 1);
    QCOMPARE(scene.platform.shell.calls.first().kind, QStringLiteral("exploreFolder"));
    const auto& calls = scene.platform.dialogs.calls;
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().kind, QStringLiteral("copyableMessageBox"));
    QCOMPARE(calls.first().caption, QStringLiteral("Warning"));
    QCOMPARE(calls.first().copyable, scene.out);
    QVERIFY2(calls.first().text.contains(QStringLiteral("folder could not be shown")),
             qPrintable(calls.first().text));
}

// Neither the close box nor Escape may end a conversion, as only the Stop button does. The window
// stays up, both files are converted, and only then does it close.
void TestConversionRun::closeBoxDuringRun() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString a = scene.addSource("a.avi", scene.convert({"5.0", "10.0"}));
    const QString b = scene.addSource("b.avi", scene.convert({"5.0", "10.0"}));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = 200;

    TProgressFrm form;
    load(form, p, {listedFile(a, "00:00:10.0"), listedFile(b, "00:00:10.0")});
    RunHarness run(form);
    int attempts = 0;
    bool stayedOpen = true;
    run.onFileBarChange = [&] {
        // The bar moves several times in this run, and one attempt is enough. The count also
        // proves at the end that the attempt was made at all, without which the other checks would
        // pass for nothing.
        if (attempts > 0) return;
        ++attempts;
        form.close();
        QTest::keyClick(&form, Qt::Key_Escape);
        // Read inside the handler, right after both attempts, because later the window is closed
        // by the run itself and the two cases could not be told apart.
        stayedOpen = form.isVisible();
    };
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(attempts, 1);
    QVERIFY(stayedOpen);
    // A visible window is not enough: the attempt to close it must not have passed a stop on to
    // the run behind it either.
    QVERIFY(!form.Conversion().isStopped());
    QCOMPARE(scene.outputs(), (QStringList{scene.media + "a.mp4", scene.media + "b.mp4"}));
    QVERIFY(!form.isVisible());  // closed by the run at its end
}

// A source may be deleted only if the encoder ended with 0, the output has content, its
// description can be read and shows a picture, and its length is within one second of the listed
// one. Most rows break one of these conditions and leave the others whole, so a dropped check
// shows up by name.
void TestConversionRun::deleteSourceOnlyAfterVerifiedSuccess_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("outputBytes");   // negative: no output written
    QTest::addColumn<QByteArray>("probe");  // what the output's description says
    QTest::addColumn<bool>("deleted");

    QTest::newRow("verified") << "00:00:10.0" << 0 << 100 << description("00:00:10.0") << true;
    QTest::newRow("encoder status not 0")
        << "00:00:10.0" << 1 << 100 << description("00:00:10.0") << false;
    QTest::newRow("no output") << "00:00:10.0" << 0 << -1 << description("00:00:10.0") << false;
    QTest::newRow("empty output") << "00:00:10.0" << 0 << 0 << description("00:00:10.0") << false;
    QTest::newRow("output without a picture")
        << "00:00:10.0" << 0 << 100 << description("00:00:10.0", false) << false;
    // With this row and the next the limit is closed in from both sides: of 10.0 seconds listed,
    // 8.9 is 1.1 too short and the source stays, while 9.0 is exactly one second off and is
    // accepted.
    QTest::newRow("output 1.1 s short")
        << "00:00:10.0" << 0 << 100 << description("00:00:08.9") << false;
    QTest::newRow("output 1 s short")
        << "00:00:10.0" << 0 << 100 << description("00:00:09.0") << true;
    // The difference counts in both directions, and an output that is one second longer than its
    // source is accepted as well.
    QTest::newRow("output 1 s long")
        << "00:00:10.0" << 0 << 100 << description("00:00:11.0") << true;
    // Only an output within a second of its source licenses deleting it, however long the file.
    QTest::newRow("long file, 1 s short")
        << "00:01:40.0" << 0 << 100 << description("00:01:39.0") << true;
    // The limit does not grow with the file. Of 100 seconds listed 98 are there, only 2 percent
    // less, but two whole seconds, so the source stays.
    QTest::newRow("long file, 2 % short")
        << "00:01:40.0" << 0 << 100 << description("00:01:38.0") << false;
    QTest::newRow("long file, more than 2 % short")
        << "00:01:40.0" << 0 << 100 << description("00:01:37.9") << false;
    // Without a listed duration to measure against, nothing shows that the output is whole.
    QTest::newRow("listed duration unreadable")
        << "unknown" << 0 << 100 << description("00:00:03.0") << false;
    QTest::newRow("listed duration unreadable, output without a picture")
        << "unknown" << 0 << 100 << description("00:00:10.0", false) << false;
    // Here the encoder has nothing to say about the output and fails. That must be taken as not
    // verified, not as nothing wrong.
    QTest::newRow("output says nothing")
        << "00:00:10.0" << 0 << 100 << QByteArray("exit 1\n") << false;
    // The duration and the picture stream are both there, but the line that introduces the input
    // is missing. A description in this incomplete form must not be trusted for deleting, though
    // its figures would fit.
    QTest::newRow("unreadable description")
        << "00:00:10.0" << 0 << 100
        << QByteArray(
               "err   Duration: 00:00:10.0, start: 0.0, bitrate: N/A\\n\n"
               "err     Stream #0.0: Video: mpeg4, yuv420p, 320x240, 25.00 fps(r)\\n\n")
        << false;
}

void TestConversionRun::deleteSourceOnlyAfterVerifiedSuccess() {
    QFETCH(QString, duration);
    QFETCH(int, status);
    QFETCH(int, outputBytes);
    QFETCH(QByteArray, probe);
    QFETCH(bool, deleted);

    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert({"5.0"}, outputBytes, status));
    // This script belongs to the path of the output, not to that of the source. It is laid down
    // before the output exists and replaces the default description when the run has the output
    // described.
    QVERIFY(writeFakeScript(scene.media + "clip.mp4", probe));
    TCommonConversionParameters p = baseParameters();
    p.DeleteSource = true;
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, duration)});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(scene.outputs().size(), 1);
    QCOMPARE(!QFileInfo::exists(source), deleted);
    // An output that was made but is not the whole file is reported as such, and kept.
    const bool made = status == 0 && outputBytes > 0;
    // A source lands in at most one of the two lists: failed when the encoder gave another status
    // or left no content, incomplete when there is an output that did not pass the check. The same
    // values decide both expectations here.
    QCOMPARE(job.failedFiles(), made ? QStringList() : QStringList{source});
    QCOMPARE(job.incompleteFiles(), made && !deleted ? QStringList{source} : QStringList());
    if (made) QCOMPARE(QFileInfo(scene.media + "clip.mp4").size(), 100);
}

// The kinds are turned into scripts and file changes by the test, one file for each. The second
// column counts from 1, so {2, 3} are the files file2.avi and file3.avi.
void TestConversionRun::failuresReported_data() {
    QTest::addColumn<QStringList>("kinds");  // one per file
    QTest::addColumn<QList<int>>("failed");  // file numbers, from 1

    QTest::newRow("all converted") << QStringList{"ok", "ok"} << QList<int>{};
    QTest::newRow("status not 0, no output")
        << QStringList{"ok", "status", "nooutput", "ok"} << QList<int>{2, 3};
    QTest::newRow("empty output") << QStringList{"empty"} << QList<int>{1};
    QTest::newRow("no command line") << QStringList{"nocommand", "ok"} << QList<int>{1};
    QTest::newRow("files kept by the policy are no failures")
        << QStringList{"skip", "ok"} << QList<int>{};
}

void TestConversionRun::failuresReported() {
    QFETCH(QStringList, kinds);
    QFETCH(QList<int>, failed);

    Scene scene;
    QVERIFY(scene.ready());
    QList<TFileInfo> files;
    QStringList sources;
    for (int i = 0; i < kinds.size(); ++i) {
        const QString& kind = kinds.at(i);
        const QString name = QStringLiteral("file%1.avi").arg(i + 1);
        // An existing destination, kept under Skip.
        if (kind == QLatin1String("skip"))
            QVERIFY(writeFile(scene.media + QStringLiteral("file%1.mp4").arg(i + 1), "old"));
        QByteArray script = scene.convert({"5.0"});
        if (kind == QLatin1String("status")) script = scene.convert({"5.0"}, 100, 1);
        if (kind == QLatin1String("nooutput")) script = scene.convert({"5.0"}, -1, 0);
        if (kind == QLatin1String("empty")) script = scene.convert({"5.0"}, 0, 0);
        const QString source = scene.addSource(name, script);
        TFileInfo info = listedFile(source, "00:00:10.0");
        if (kind == QLatin1String("nocommand")) info.Resolution = QStringLiteral("unknown");
        if (kind == QLatin1String("missing")) QVERIFY(QFile::remove(source));
        files.append(info);
        sources.append(source);
    }
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    if (kinds.contains(QStringLiteral("skip"))) p.OverwriteMode = TOverwriteMode::Skip;

    ConversionRun job;
    load(job, p, files);
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    // The run went on after every failure: each file with an encoder run got it.
    int expectedRuns = 0;
    for (const QString& kind : kinds)
        if (kind != "nocommand" && kind != "skip" && kind != "missing") ++expectedRuns;
    QCOMPARE(scene.runs().size(), expectedRuns);

    QStringList failedSources;
    for (int number : failed) failedSources.append(sources.at(number - 1));
    QCOMPARE(job.failedFiles(), failedSources);
    QVERIFY(job.incompleteFiles().isEmpty());
    // One line per failed file, in run order, each followed by its reason.
    const QStringList lines = job.FailureReport().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2 * failedSources.size());
    for (int i = 0; i < failedSources.size(); ++i) {
        const QString& line = lines.at(2 * i);
        QVERIFY2(line.contains(QLatin1Char('"') + failedSources.at(i) + QLatin1Char('"')),
                 qPrintable(line));
        QVERIFY(line.contains(QStringLiteral("could not be converted")));
        QVERIFY2(lines.at(2 * i + 1).startsWith(QLatin1String("    ")) &&
                     lines.at(2 * i + 1).trimmed().size() > 3,
                 qPrintable(lines.at(2 * i + 1)));
    }
}

void TestConversionRun::failureBoxComesBeforeFolder() {
    // The box is up while the folder is still closed.
    struct OrderedDialogs : ScriptedDialogs {
        const ScriptedShell* shell = nullptr;
        int shellCallsAtBox = -1;
        int copyableMessageBox(QObject* owner, const QString& text, const QString& copyable,
                               const QString& caption, Icon icon, int buttons) override {
            shellCallsAtBox = static_cast<int>(shell->calls.size());
            return ScriptedDialogs::copyableMessageBox(owner, text, copyable, caption, icon,
                                                       buttons);
        }
    };
    Scene scene;
    QVERIFY(scene.ready());
    OrderedDialogs dialogs;
    dialogs.shell = &scene.platform.shell;
    Dialogs::install(&dialogs);
    const QString good = scene.addSource("good.avi", scene.convert({"5.0"}));
    const QString bad = scene.addSource("bad.avi", scene.convert({"5.0"}, 100, 3));
    TCommonConversionParameters p = baseParameters();
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = scene.out;
    p.TotalDuration = 200;

    TProgressFrm form;
    load(form, p, {listedFile(good, "00:00:10.0"), listedFile(bad, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    Dialogs::install(&scene.platform.dialogs);
    QVERIFY(!run.timedOut);

    QCOMPARE(dialogs.calls.size(), 1);
    const auto& box = dialogs.calls.first();
    // The box opens with one sentence; the files and their reasons scroll below it.
    QCOMPARE(box.kind, QStringLiteral("copyableMessageBox"));
    QVERIFY2(box.text.startsWith(ConversionRun::FailureReportHeading()), qPrintable(box.text));
    QCOMPARE(box.caption, QStringLiteral("Warning"));
    QCOMPARE(box.owner, &form);
    QCOMPARE(box.icon, Dialogs::Icon::Warning);
    QCOMPARE(box.buttons, int{Dialogs::Ok});
    QCOMPARE(box.copyable, form.Conversion().FailureReport());
    QVERIFY(box.copyable.contains(bad));
    QVERIFY(!box.copyable.contains(good));
    QCOMPARE(dialogs.shellCallsAtBox, 0);
    QCOMPARE(scene.platform.shell.calls.size(), 1);
}

// The encoder cannot even be started. That must end as an ordinary failure of the file, with a
// report, and the run has to come to its end without waiting for a process that never ran.
void TestConversionRun::missingEncoderCountsAsFailure() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert({"5.0"}));
    // Set after the scene has installed its encoder, so the run looks in a folder that does not
    // exist. The destructor of the scene clears the setting again.
    setProgramFolder(scene.tmp.path() + QStringLiteral("/no such folder/"));
    TCommonConversionParameters p = baseParameters();
    // Deleting is switched on so that the last check means something: without a conversion the
    // source has to be there still.
    p.DeleteSource = true;
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(job.failedFiles(), QStringList{source});
    QVERIFY(job.FailureReport().contains(source));
    QVERIFY(QFileInfo::exists(source));
}

// Both bars divide by a length, and either length can be 0. A bar with no length to measure
// against must stay where it is, while the other goes on working.
void TestConversionRun::zeroDurations_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("fileBar");
    QTest::addColumn<QList<int>>("totalBar");
    QTest::addColumn<QString>("totalLabel");

    // The file has no length, so its own bar never moves. The 5 seconds reported still count for
    // the run: 50 of 100 tenths, or 50%.
    QTest::newRow("file of 0 tenths")
        << "00:00:00.0" << 100 << QList<int>{} << QList<int>{50} << "Total: 50%";
    // The other way round: the file stands at 5 of 10 seconds, and the run has no length to divide
    // by. Its bar does not move, but the label is written, with 0%.
    QTest::newRow("run of 0 tenths")
        << "00:00:10.0" << 0 << QList<int>{50} << QList<int>{} << "Total: 0%";
    QTest::newRow("both 0") << "00:00:00.0" << 0 << QList<int>{} << QList<int>{} << "Total: 0%";
}

void TestConversionRun::zeroDurations() {
    QFETCH(QString, duration);
    QFETCH(int, total);
    QFETCH(QList<int>, fileBar);
    QFETCH(QList<int>, totalBar);
    QFETCH(QString, totalLabel);

    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert({"5.0"}));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = total;

    ConversionRun job;
    load(job, p, {listedFile(source, duration)});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.fileBarValues, fileBar);
    QCOMPARE(run.totalBarValues, totalBar);
    QCOMPARE(run.totalLabel(), totalLabel);
    // A length of 0 is a gap in what is known about the file, not a reason to refuse it. The
    // conversion itself has to succeed.
    QVERIFY(job.failedFiles().isEmpty());
}

// The date of the source must reach the output in two ways: as the time of the file on disk, and
// as an argument for the encoder, which is told through -timestamp.
void TestConversionRun::keepOriginalDatesCopiesTimes() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert({"5.0"}));
    const QDateTime past(QDate(2007, 12, 29), QTime(14, 5, 9));
    {
        // The block closes the file before the run starts, so that nothing written by closing it
        // can change the times just set. The date lies far back, which rules out a match with a
        // file written a moment ago.
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
        QVERIFY(file.setFileTime(past, QFileDevice::FileAccessTime));
    }
    TCommonConversionParameters p = baseParameters();
    p.KeepOriginalDates = true;
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(QFileInfo(scene.media + "clip.mp4").lastModified(), past);
    // Taking the first record with value() gives an empty list if the encoder never ran, so this
    // fails as a check instead of reading past the end.
    QVERIFY(scene.runs().value(0).contains(QStringLiteral("-timestamp")));
}

// The policies are about files from earlier. An output made in this run and a source still on the
// list are protected under all of them, so the names expected here are the same for Ask, Replace,
// Skip and New name.
void TestConversionRun::outputsNeverOverwriteEachOtherOrListedSources_data() {
    QTest::addColumn<QStringList>("sources");  // in list order, below the media folder
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("destinationMode");
    QTest::addColumn<QStringList>("outputs");  // written, in order
    QTest::addColumn<QStringList>("deleted");  // sources gone after the run

    // Both names lose their extension and then want movie.mp4. The first one gets it; the second
    // finds an output of the same run there and goes to movie_1.mp4. If it replaced the first, one
    // of the two videos would be lost, as both sources are deleted.
    const QStringList both{"movie.avi", "movie.mkv"};
    const QStringList outputs{"movie.mp4", "movie_1.mp4"};
    QTest::newRow("one name from two sources, Ask") << both << 0 << 0 << outputs << both;
    QTest::newRow("one name from two sources, Replace") << both << 1 << 0 << outputs << both;
    QTest::newRow("one name from two sources, Skip") << both << 2 << 0 << outputs << both;
    QTest::newRow("one name from two sources, New name") << both << 3 << 0 << outputs << both;
    // The prefix "out:" marks names in the output folder instead of the media folder. Two sources
    // that are called the same in different folders meet when both are written to one.
    QTest::newRow("two folders into one") << QStringList{"movie.avi", "sub/movie.avi"} << 1 << 1
                                          << QStringList{"out:movie.mp4", "out:movie_1.mp4"}
                                          << QStringList{"movie.avi", "sub/movie.avi"};

    // a.mp4 is its own destination: under every policy it gets the next free name after the
    // a_1.mp4 that a.avi took.
    const QStringList listed{"a.avi", "a.mp4"};
    // The name a.mp4 is never used as an output here, since it is a source on the list. a.avi
    // therefore takes a_1.mp4, and a.mp4, after trying itself and a_1.mp4, ends at a_1_1.mp4.
    const QStringList twoNewNames{"a_1.mp4", "a_1_1.mp4"};
    QTest::newRow("listed source later, Ask") << listed << 0 << 0 << twoNewNames << listed;
    QTest::newRow("listed source later, Replace") << listed << 1 << 0 << twoNewNames << listed;
    QTest::newRow("listed source later, Skip") << listed << 2 << 0 << twoNewNames << listed;
    QTest::newRow("listed source later, New name") << listed << 3 << 0 << twoNewNames << listed;
    // In the other order a.mp4 is converted first and deleted once its output is found whole. Its
    // name stays out of reach for a.avi even so, which gets a_1_1.mp4.
    QTest::newRow("listed source earlier, Replace")
        << QStringList{"a.mp4", "a.avi"} << 1 << 0 << twoNewNames << QStringList{"a.mp4", "a.avi"};
}

void TestConversionRun::outputsNeverOverwriteEachOtherOrListedSources() {
    QFETCH(QStringList, sources);
    QFETCH(int, mode);
    QFETCH(int, destinationMode);
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, deleted);

    Scene scene;
    QVERIFY(scene.ready());
    QList<TFileInfo> files;
    QList<QByteArray> originals;
    for (const QString& name : sources) {
        files.append(listedFile(scene.addSource(name, scene.convert({"5.0"})), "00:00:10.0"));
        originals.append(contentOf(scene.media + name));
    }
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = static_cast<TOverwriteMode>(mode);
    p.DestinationMode = static_cast<TDestinationMode>(destinationMode);
    p.DestinationFolder = scene.out;
    p.DeleteSource = true;
    p.TotalDuration = totalOf(files);

    ConversionRun job;
    load(job, p, files);
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QStringList expected;
    for (const QString& output : outputs)
        expected.append(output.startsWith(QLatin1String("out:")) ? scene.out + output.mid(4)
                                                                 : scene.media + output);
    QCOMPARE(scene.outputs(), expected);
    for (const QString& output : expected) QCOMPARE(QFileInfo(output).size(), 100);
    QVERIFY(run.promptedFiles.isEmpty());
    for (int i = 0; i < sources.size(); ++i) {
        const QString path = scene.media + sources.at(i);
        if (deleted.contains(sources.at(i))) {
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        } else {
            QCOMPARE(contentOf(path), originals.at(i));
        }
    }
    QCOMPARE(job.FailureReport(), QString());
}

void TestConversionRun::shortOutputReportedAndKept() {
    // The source was cut after it was listed: the encoder ends well, but the output is short.
    Scene scene;
    QVERIFY(scene.ready());
    const QString good = scene.addSource("good.avi", scene.convert({"5.0"}));
    const QString cut = scene.addSource("cut.avi", scene.convert({"2.9"}));
    // The description matches the progress of this script: 2.9 seconds where 10 were listed. The
    // first file has no script for its output and gets the default 10 seconds, so it passes.
    QVERIFY(writeFakeScript(scene.media + "cut.mp4", description("00:00:02.9")));
    TCommonConversionParameters p = baseParameters();
    p.DeleteSource = true;
    p.TotalDuration = 200;

    ConversionRun job;
    load(job, p, {listedFile(good, "00:00:10.0"), listedFile(cut, "00:00:10.0")});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QVERIFY(!QFileInfo::exists(good));
    QVERIFY(QFileInfo::exists(cut));                           // never deleted
    QCOMPARE(QFileInfo(scene.media + "cut.mp4").size(), 100);  // kept for the user
    QCOMPARE(job.incompleteFiles(), QStringList{cut});
    // Incomplete is kept apart from failed: the encoder ended well and there is an output, so the
    // user can decide whether it is of use.
    QVERIFY(job.failedFiles().isEmpty());
    // The short one alone is named, and the line after it says how short its output is.
    const QStringList lines = job.FailureReport().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.first().contains(cut) && lines.first().contains(QStringLiteral("incompletely")),
             qPrintable(lines.first()));
    // The lengths are given in whole seconds: 2.9 is shown as 3.
    QCOMPARE(lines.at(1).trimmed(), QStringLiteral("the output is 3 s of 10 s"));
}

// Some containers have a name that is not the usual extension: ipod gives .m4v, matroska .mkv and
// mpegts .ts. The policies have to look for an older file under the final name, which the last
// three rows check for New name, Ask and Skip.
void TestConversionRun::containerNamesWriteUsualExtensions_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("existing");  // an older output in the way, or empty
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("prompted");

    QTest::newRow("ipod") << "ipod" << 1 << QStringList{} << ""
                          << "movie.m4v"
                          << "";
    QTest::newRow("matroska") << "matroska" << 1 << QStringList{} << ""
                              << "movie.mkv"
                              << "";
    QTest::newRow("mpegts") << "mpegts" << 1 << QStringList{} << ""
                            << "movie.ts"
                            << "";
    // The suffix is put before the real extension, so the new name is movie_1.mkv.
    QTest::newRow("matroska, New name") << "matroska" << 3 << QStringList{} << "movie.mkv"
                                        << "movie_1.mkv"
                                        << "";
    QTest::newRow("ipod, Ask") << "ipod" << 0 << QStringList{"YesAnswearBtn"} << "movie.m4v"
                               << "movie.m4v"
                               << "movie.m4v";
    // An older movie.m4v is found and kept. Had the run looked for movie.ipod, it would have seen
    // nothing in the way and written over the file.
    QTest::newRow("ipod, Skip") << "ipod" << 2 << QStringList{} << "movie.m4v"
                                << ""
                                << "";
}

void TestConversionRun::containerNamesWriteUsualExtensions() {
    QFETCH(QString, format);
    QFETCH(int, mode);
    QFETCH(QStringList, answers);
    QFETCH(QString, existing);
    QFETCH(QString, output);
    QFETCH(QString, prompted);

    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("movie.avi", scene.convert({"5.0"}));
    if (!existing.isEmpty()) QVERIFY(writeFile(scene.media + existing, "old"));
    TCommonConversionParameters p = baseParameters();
    p.FileFormat = format;
    p.OverwriteMode = static_cast<TOverwriteMode>(mode);
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    RunRecorder run(job);
    run.promptAnswers = answers;
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(scene.outputs(), output.isEmpty() ? QStringList() : QStringList{scene.media + output});
    QCOMPARE(run.promptedFiles,
             prompted.isEmpty() ? QStringList() : QStringList{scene.media + prompted});
    if (!output.isEmpty()) {
        // The encoder still gets the container's own name.
        const QStringList args = scene.runs().first();
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-f")) + 1), format);
    }
}

void TestConversionRun::windowShowsProgress() {
    // The window shows what the run reports: the bars, the total, the file and its number.
    Scene scene;
    QVERIFY(scene.ready());
    const QString first = scene.addSource("a.avi", scene.convert({"10.0", "2.5", "15.0"}));
    const QString second = scene.addSource("b.avi", scene.convert({"0.0", "2.0", "10.0"}));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = 200;

    TProgressFrm form;
    // The totals follow from 20 seconds for the whole run: 10 are 50%, the complete first file is
    // 75%, and 15 plus 2 seconds are 85%. The fall to 2.5 and the 0.0 at the start of the second
    // file do not lower the bar, and the last report is held at 100.
    load(form, p, {listedFile(first, "00:00:15.0"), listedFile(second, "00:00:05.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.totalBarValues, (QList<int>{50, 75, 85, 100}));
    QCOMPARE(run.fileBarValues, (QList<int>{67, 17, 100, 0, 40, 100}));
    QCOMPARE(run.filesLabels, (QStringList{"Files 1 of 2", "Files 1 of 2", "Files 1 of 2",
                                           "Files 2 of 2", "Files 2 of 2"}));
    QCOMPARE(run.fileNames.last(), QStringLiteral("b.avi"));
    QCOMPARE(labelOf(&form, "TotalProgressLabel")->text(), QStringLiteral("Total: 100%"));
    // At the end the window closes by itself; the harness does not click anything for it.
    QVERIFY(!form.isVisible());
}

void TestConversionRun::outputCheckedOffTheRunThread() {
    // Describing the output takes its time (here the stand-in waits before it answers); the
    // run's thread keeps serving its events meanwhile.
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert({"5.0"}));
    const QString probeLog = scene.tmp.path() + QStringLiteral("/probe.log");
    // The description is logged to a file of its own, so it does not mix with the conversions in
    // the scene's log. The entry is written before the wait of 1500 ms, and thus its existence
    // marks the moment at which the description is under way.
    QVERIFY(writeFakeScript(
        scene.media + "clip.mp4",
        "args " + probeLog.toUtf8() + "\nsleep 1500\n" + description("00:00:10.0")));
    TCommonConversionParameters p = baseParameters();
    p.DeleteSource = true;
    p.TotalDuration = 100;

    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    RunRecorder run(job);
    // Counts the turns of the run's event loop taken while the description is awaited.
    int servedWhileProbing = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Both conditions are needed: the log shows that the description has begun, and the state
        // that the run has not yet ended. Ticks before and after this stretch say nothing about
        // the wait and are not counted.
        if (QFileInfo::exists(probeLog) && job.isRunning()) ++servedWhileProbing;
    });
    // At 20 ms a free thread has time for dozens of turns during the 1.5 seconds, whereas a
    // blocked one has none. The test asks only for one, so a slow machine does not make it fail.
    poll.start(20);
    run.exec();
    poll.stop();
    QVERIFY(!run.timedOut);

    QCOMPARE(readRecords(probeLog).size(), 1);  // the output was described once
    QVERIFY(!QFileInfo::exists(source));        // and found whole
    QVERIFY2(servedWhileProbing > 0, "the run's thread waited for the description");
}

void TestConversionRun::startReturnsAtOnce() {
    // start() only sets the run going: the first file is named and converted from the event
    // loop, after start() has returned.
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert({"5.0", "10.0"}));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = 100;
    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    // Both spies are connected before start(), so a signal sent from inside start() would be seen
    // and would fail the count of 0 below.
    QSignalSpy started(&job, &ConversionRun::fileStarted);
    QSignalSpy finished(&job, &ConversionRun::finished);
    job.start();
    QCOMPARE(started.count(), 0);
    // The run already counts as running although no file has been named. Callers can rely on this
    // directly after start(), without waiting for a signal.
    QVERIFY(job.isRunning());
    QVERIFY(scene.outputs().isEmpty());
    // Waiting lets the event loop turn, which is what drives the run. It returns as soon as the
    // signal comes, so the 60 seconds are only the limit for a run that hangs.
    QVERIFY(finished.wait(60000));
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(job.state(), ConversionRun::State::Finished);
    QCOMPARE(scene.outputs(), QStringList{scene.media + "clip.mp4"});
    job.start();  // one run per object
    // A second run, if one were started by mistake, needs the event loop to show itself. The short
    // wait gives it the chance before the counts are compared again.
    QTest::qWait(50);
    QCOMPARE(scene.outputs().size(), 1);
    QCOMPARE(finished.count(), 1);
}

void TestConversionRun::questionAnsweredLaterThroughTheSlot() {
    // The question is a signal with the file and its destination; the run waits, converting
    // nothing, until the answer comes through answerOverwrite().
    Scene scene;
    QVERIFY(scene.ready());
    const QString a = scene.addSource("a.avi", scene.convert({"5.0"}));
    const QString b = scene.addSource("b.avi", scene.convert({"5.0"}));
    QVERIFY(writeFile(scene.media + "a.mp4", "old"));
    QVERIFY(writeFile(scene.media + "b.mp4", "old"));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::Ask;
    p.TotalDuration = 200;
    ConversionRun job;
    load(job, p, {listedFile(a, "00:00:10.0"), listedFile(b, "00:00:10.0")});
    QSignalSpy questions(&job, &ConversionRun::overwriteQuestion);
    QSignalSpy finished(&job, &ConversionRun::finished);
    job.answerOverwrite(ConversionRun::AnswerYes);  // no question open: ignored
    job.start();
    QVERIFY(questions.wait(10000));
    QCOMPARE(questions.count(), 1);
    QCOMPARE(questions.first().at(0).toInt(), 0);
    QCOMPARE(questions.first().at(1).toString(), a);
    QCOMPARE(questions.first().at(2).toString(), scene.media + "a.mp4");
    QCOMPARE(job.state(), ConversionRun::State::Asking);
    QTest::qWait(300);  // nobody answers yet: the run waits
    QCOMPARE(job.state(), ConversionRun::State::Asking);
    QVERIFY(scene.outputs().isEmpty());
    job.answerOverwrite(ConversionRun::AnswerNo);
    QVERIFY(questions.wait(10000));
    QCOMPARE(questions.at(1).at(2).toString(), scene.media + "b.mp4");
    job.answerOverwrite(ConversionRun::AnswerYes);
    QVERIFY(finished.wait(60000));
    QCOMPARE(scene.outputs(), QStringList{scene.media + "b.mp4"});
    QCOMPARE(contentOf(scene.media + "a.mp4"), QByteArray("old"));
    QCOMPARE(QFileInfo(scene.media + "b.mp4").size(), 100);
    QCOMPARE(job.overwriteAnswer(), std::uint8_t{ConversionRun::AnswerYes});
}

// Nobody is connected to the question, so the run has to answer it alone or it would wait forever.
// Without a set answer it takes No, the one that loses no file.
void TestConversionRun::noOneToAskAnswersByPolicy_data() {
    QTest::addColumn<int>("unattended");
    QTest::addColumn<QStringList>("converted");
    QTest::newRow("no receiver, no policy: No") << int{ConversionRun::AnswerNone} << QStringList{};
    QTest::newRow("policy Yes All") << int{ConversionRun::AnswerYesAll} << QStringList{"a", "b"};
    QTest::newRow("policy No All") << int{ConversionRun::AnswerNoAll} << QStringList{};
}

void TestConversionRun::noOneToAskAnswersByPolicy() {
    QFETCH(int, unattended);
    QFETCH(QStringList, converted);
    Scene scene;
    QVERIFY(scene.ready());
    QList<TFileInfo> files;
    for (const QString stem : {"a", "b"}) {
        files.append(listedFile(
            scene.addSource(stem + QStringLiteral(".avi"), scene.convert({"5.0"})), "00:00:10.0"));
        QVERIFY(writeFile(scene.media + stem + ".mp4", "old"));
    }
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::Ask;
    p.TotalDuration = totalOf(files);
    ConversionRun job;
    load(job, p, files);
    job.setUnattendedAnswer(static_cast<std::uint8_t>(unattended));
    QSignalSpy finished(&job, &ConversionRun::finished);
    job.start();
    QVERIFY(finished.wait(60000));
    QStringList expected;
    for (const QString& stem : converted) expected.append(scene.media + stem + ".mp4");
    QCOMPARE(scene.outputs(), expected);
    for (const QString stem : {"a", "b"})
        QCOMPARE(contentOf(scene.media + stem + ".mp4") == "old", !converted.contains(stem));
}

// The states are named after what the run is waiting for when the stop comes: nothing yet, the
// user, the encoder, or the description of the output.
void TestConversionRun::stopInEveryState_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("before start") << "idle";
    QTest::newRow("asking") << "asking";
    QTest::newRow("converting") << "converting";
    QTest::newRow("checking the output") << "checking";
}

void TestConversionRun::stopInEveryState() {
    // Stop ends the run from any state: finished comes once, the file in hand is not converted
    // or its partial output goes (a complete one being checked stays, not verified), its
    // source stays, and no later file is touched.
    QFETCH(QString, state);
    Scene scene;
    QVERIFY(scene.ready());
    const QByteArray script = state == QLatin1String("converting")
                                  ? "args " + scene.argsLog.toUtf8() + "\npart 50\n" +
                                        progressScriptLine("2.0") + "hang\n"
                                  : scene.convert({"5.0", "10.0"});
    const QString a = scene.addSource("a.avi", script);
    const QString b = scene.addSource("b.avi", scene.convert({"10.0"}));
    if (state == QLatin1String("asking")) QVERIFY(writeFile(scene.media + "a.mp4", "old"));
    // The description of a's output never comes.
    if (state == QLatin1String("checking"))
        QVERIFY(writeFakeScript(scene.media + "a.mp4", "hang\n"));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::Ask;
    p.DeleteSource = true;
    p.TotalDuration = 200;
    ConversionRun job;
    load(job, p, {listedFile(a, "00:00:10.0"), listedFile(b, "00:00:10.0")});
    QSignalSpy finished(&job, &ConversionRun::finished);
    QSignalSpy questions(&job, &ConversionRun::overwriteQuestion);
    QStringList states;
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State now) {
        const bool stopHere =
            (state == QLatin1String("converting") && now == ConversionRun::State::Converting) ||
            (state == QLatin1String("checking") && now == ConversionRun::State::Checking);
        // Converting: once the encoder has said where it is; checking: while it blocks.
        if (stopHere) QTimer::singleShot(300, &job, &ConversionRun::stop);
    });
    connect(&job, &ConversionRun::overwriteQuestion, &job,
            [&] { QTimer::singleShot(100, &job, &ConversionRun::stop); });
    if (state == QLatin1String("idle")) job.stop();
    job.start();
    if (finished.isEmpty()) QVERIFY(finished.wait(60000));
    QTest::qWait(100);

    QCOMPARE(finished.count(), 1);
    QCOMPARE(job.state(), ConversionRun::State::Finished);
    QVERIFY(job.isStopped());
    QVERIFY(finished.first().at(0).value<ConversionRun::Summary>().stopped);
    QCOMPARE(questions.count(), state == QLatin1String("asking") ? 1 : 0);
    QVERIFY(QFileInfo::exists(a));
    QVERIFY(QFileInfo::exists(b));
    QVERIFY(!QFileInfo::exists(scene.media + "b.mp4"));
    QCOMPARE(temporaryOutputs(scene.media), QStringList());
    if (state == QLatin1String("asking")) {
        QCOMPARE(contentOf(scene.media + "a.mp4"), QByteArray("old"));
        job.answerOverwrite(ConversionRun::AnswerYes);  // too late: ignored
        QTest::qWait(100);
    } else if (state == QLatin1String("checking")) {
        QCOMPARE(QFileInfo(scene.media + "a.mp4").size(), 100);
        QCOMPARE(job.reports().first().result, ConversionRun::FileResult::Incomplete);
        QCOMPARE(job.reports().first().why, ConversionRun::Reason::StoppedDuringCheck);
    } else {
        QVERIFY(!QFileInfo::exists(scene.media + "a.mp4"));
    }
    const bool encoderRan =
        state == QLatin1String("converting") || state == QLatin1String("checking");
    QCOMPARE(scene.outputs(), encoderRan ? QStringList{scene.media + "a.mp4"} : QStringList{});
    if (state == QLatin1String("checking"))
        QVERIFY(job.FailureReport().contains(scene.media + "a.mp4"));
    else
        QCOMPARE(job.FailureReport(), QString());
}

void TestConversionRun::eachFileReportsItsResult() {
    // Every listed file ends with one report, in order, and the summary counts them.
    Scene scene;
    QVERIFY(scene.ready());
    const QString good = scene.addSource("good.avi", scene.convert({"10.0"}));
    const QString bad = scene.addSource("bad.avi", scene.convert({"1.0"}, -1, 1));
    const QString kept = scene.addSource("kept.avi", scene.convert({"10.0"}));
    QVERIFY(writeFile(scene.media + "kept.mp4", "old"));
    const QString gone = scene.addSource("gone.avi", scene.convert({"10.0"}));
    QVERIFY(QFile::remove(gone));
    const QString cut = scene.addSource("cut.avi", scene.convert({"10.0"}));
    QVERIFY(writeFakeScript(scene.media + "cut.mp4", description("00:00:04.0")));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::Skip;
    const QList<TFileInfo> files{listedFile(good, "00:00:10.0"), listedFile(bad, "00:00:10.0"),
                                 listedFile(kept, "00:00:10.0"), listedFile(gone, "00:00:10.0"),
                                 listedFile(cut, "00:00:10.0")};
    p.TotalDuration = totalOf(files);
    ConversionRun job;
    load(job, p, files);
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    using R = ConversionRun::FileResult;
    const QList<R> expected{R::Converted, R::Failed, R::Skipped, R::Skipped, R::Incomplete};
    QCOMPARE(run.reports.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(run.reports.at(i).index, i);
        QCOMPARE(run.reports.at(i).source, files.at(i).FilePath);
        QCOMPARE(run.reports.at(i).result, expected.at(i));
        QCOMPARE(run.reports.at(i).reason.isEmpty(), expected.at(i) == R::Converted);
    }
    QCOMPARE(run.reports.at(0).destination, scene.media + "good.mp4");
    QCOMPARE(run.finishedCount, 1);
    QCOMPARE(run.lastSummary.converted, 1);
    QCOMPARE(run.lastSummary.failed, 1);
    QCOMPARE(run.lastSummary.skipped, 2);
    QCOMPARE(run.lastSummary.incomplete, 1);
    QVERIFY(!run.lastSummary.stopped);
    QCOMPARE(job.failedFiles(), QStringList{bad});
    QCOMPARE(job.incompleteFiles(), QStringList{cut});
}

void TestConversionRun::elapsedCountsOverManyShortFiles() {
    // Eight files of 0.4 s each: no file lasts a second, yet the run converts for more than
    // three, and the elapsed time shows it while the run goes on.
    Scene scene;
    QVERIFY(scene.ready());
    QList<TFileInfo> files;
    for (int i = 0; i < 8; ++i) {
        const QByteArray script = "args " + scene.argsLog.toUtf8() + "\nsleep 400\noutput 100\n" +
                                  progressScriptLine("10.0") + "exit 0\n";
        files.append(
            listedFile(scene.addSource(QStringLiteral("f%1.avi").arg(i), script), "00:00:10.0"));
    }
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    ConversionRun job;
    load(job, p, files);
    QList<int> shown;
    connect(&job, &ConversionRun::elapsedChanged, &job,
            [&](int seconds) { shown.append(seconds); });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QCOMPARE(scene.outputs().size(), 8);
    QVERIFY2(job.elapsedSeconds() >= 3, qPrintable(QString::number(job.elapsedSeconds())));
    // The ticks come every second of the run; by the later ones converting time has been shown.
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.last() >= 1, qPrintable(QString::number(shown.last())));
    for (int i = 1; i < shown.size(); ++i) QVERIFY(shown.at(i) >= shown.at(i - 1));
}

void TestConversionRun::summaryCountsInTheWarningBox() {
    // With more than one file handled, the box that reports failures opens with the counts.
    Scene scene;
    QVERIFY(scene.ready());
    const QString good = scene.addSource("good.avi", scene.convert({"10.0"}));
    const QString bad = scene.addSource("bad.avi", scene.convert({"5.0"}, 100, 3));
    const QString kept = scene.addSource("kept.avi", scene.convert({"10.0"}));
    QVERIFY(writeFile(scene.media + "kept.mp4", "old"));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::Skip;
    p.TotalDuration = 300;
    TProgressFrm form;
    load(form, p,
         {listedFile(good, "00:00:10.0"), listedFile(bad, "00:00:10.0"),
          listedFile(kept, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);
    const auto& calls = scene.platform.dialogs.calls;
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().caption, QStringLiteral("Warning"));
    QVERIFY2(calls.first().text.startsWith(ConversionRun::FailureReportHeading()),
             qPrintable(calls.first().text));
    QVERIFY2(calls.first().text.contains(
                 QStringLiteral("Converted: 1, incomplete: 0, failed: 1, skipped: 1.")),
             qPrintable(calls.first().text));
    QVERIFY(calls.first().copyable.contains(bad));
}

namespace {

// Three files of which each conversion takes a moment, so a pause asked for while the first
// is converted comes before it ends.
QList<TFileInfo> threeSlowFiles(const Scene& scene) {
    // Each conversion logs its arguments as it begins, so outputs().size() tells how many files
    // have been started, not how many are finished. The pause tests rely on this to see that no
    // further file has begun.
    QList<TFileInfo> files;
    for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
        // Half-way the file bar moves while the encoder still has 300 ms to go: a test that acts
        // on the first move acts on a running conversion.
        const QByteArray script = "args " + scene.argsLog.toUtf8() + "\noutput 100\n" +
                                  progressScriptLine("5.0") + "sleep 300\n" +
                                  progressScriptLine("10.0") + "exit 0\n";
        files.append(listedFile(scene.addSource(QLatin1String(name), script), "00:00:10.0"));
    }
    return files;
}

}  // namespace

void TestConversionRun::pauseWaitsBetweenFiles() {
    // Paused while the first file converts: that file finishes, the second does not start
    // until resume(), and neither the elapsed time nor the estimate counts the wait. The clock
    // is the test's: each conversion takes five seconds of it, the pause an hour.
    Scene scene;
    QVERIFY(scene.ready());
    const QList<TFileInfo> files = threeSlowFiles(scene);
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    ConversionRun job;
    load(job, p, files);
    qint64 now = 1000;
    job.setClock([&now] { return now; });

    QList<int> started;
    QList<bool> requests;
    struct AtPause {
        int started = -1;
        int reports = -1;
        int elapsed = -1;
        int ticks = -1;
        int outputs = -1;
    } atPause, beforeResume;
    int pauses = 0;
    connect(&job, &ConversionRun::fileStarted, &job, [&](int index, int, const QString&) {
        started.append(index);
        if (index == 0) job.pause();
    });
    connect(&job, &ConversionRun::fileFinished, &job,
            [&](const ConversionRun::FileReport&) { now += 5000; });
    connect(&job, &ConversionRun::pauseRequestChanged, &job,
            [&](bool requested) { requests.append(requested); });
    RunRecorder run(job);
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
        if (state != ConversionRun::State::Paused) return;
        ++pauses;
        atPause = {int(started.size()), int(run.reports.size()), job.elapsedSeconds(),
                   job.estimateTicks(), int(scene.outputs().size())};
        now += 3600 * 1000;                                      // an hour goes by
        for (int i = 0; i < 50; ++i) job.EstimatedTimerTimer();  // five seconds of ticks
        QTimer::singleShot(400, &job, [&] {
            beforeResume = {int(started.size()), int(run.reports.size()), job.elapsedSeconds(),
                            job.estimateTicks(), int(scene.outputs().size())};
            QVERIFY(job.isPaused());
            QCOMPARE(job.state(), ConversionRun::State::Paused);
            QVERIFY(job.isRunning());
            job.resume();
        });
    });
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(pauses, 1);
    QCOMPARE(requests, (QList<bool>{true, false}));
    QCOMPARE(atPause.started, 1);
    QCOMPARE(atPause.reports, 1);
    QCOMPARE(atPause.outputs, 1);
    QCOMPARE(beforeResume.started, 1);  // the second file waited for resume()
    QCOMPARE(beforeResume.outputs, 1);
    QCOMPARE(atPause.elapsed, 5);
    QCOMPARE(beforeResume.elapsed, 5);
    QCOMPARE(beforeResume.ticks, atPause.ticks);
    QCOMPARE(started, (QList<int>{0, 1, 2}));
    QCOMPARE(run.lastSummary.converted, 3);
    QVERIFY(!run.lastSummary.stopped);
    QCOMPARE(job.elapsedSeconds(), 15);  // three conversions of five seconds, no pause
    QVERIFY(!job.isPauseRequested());
}

void TestConversionRun::pauseTakenBackBeforeTheFileEnds() {
    // Resume while the file before the pause still converts: the run never waits.
    Scene scene;
    QVERIFY(scene.ready());
    const QList<TFileInfo> files = threeSlowFiles(scene);
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    ConversionRun job;
    load(job, p, files);
    QList<ConversionRun::State> states;
    connect(&job, &ConversionRun::stateChanged, &job,
            [&](ConversionRun::State state) { states.append(state); });
    connect(&job, &ConversionRun::fileStarted, &job, [&](int index, int, const QString&) {
        if (index != 0) return;
        // Asking for a pause and being paused are two things: directly after pause() the request
        // is there while the file still converts. A caller that wants to know whether the run is
        // waiting has to ask isPaused().
        job.pause();
        QVERIFY(job.isPauseRequested());
        QVERIFY(!job.isPaused());
        // After 50 ms the encoder still has most of its 300 ms wait ahead of it, so the request is
        // gone again before the run gets to the point between two files where it would look for
        // one.
        QTimer::singleShot(50, &job, &ConversionRun::resume);
    });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    // The state must not appear even for a moment, since the window and the sleep lock react to
    // it.
    QVERIFY(!states.contains(ConversionRun::State::Paused));
    QCOMPARE(scene.outputs().size(), 3);
    QCOMPARE(run.lastSummary.converted, 3);
}

void TestConversionRun::pauseBeforeTheFirstFile() {
    // Paused before it starts, the run waits before its first file.
    Scene scene;
    QVERIFY(scene.ready());
    const QList<TFileInfo> files = threeSlowFiles(scene);
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    ConversionRun job;
    load(job, p, files);
    int outputsWhilePaused = -1;
    // The check is made 300 ms into the pause, enough for the first file to be started if the
    // request had been lost. Only then does resume() let the run go on.
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
        if (state != ConversionRun::State::Paused) return;
        QTimer::singleShot(300, &job, [&] {
            outputsWhilePaused = int(scene.outputs().size());
            job.resume();
        });
    });
    // The request is made while the run has not been started, and has to outlast the start.
    job.pause();
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QCOMPARE(outputsWhilePaused, 0);
    QCOMPARE(scene.outputs().size(), 3);
}

void TestConversionRun::stopWhilePaused() {
    // Stop while the run waits ends it at once and cleanly: the file converted before the pause
    // stays converted and counted, no later file is touched, finished comes once.
    Scene scene;
    QVERIFY(scene.ready());
    const QList<TFileInfo> files = threeSlowFiles(scene);
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = scene.out;
    ConversionRun job;
    load(job, p, files);
    connect(&job, &ConversionRun::fileStarted, &job, [&](int index, int, const QString&) {
        if (index == 0) job.pause();
    });
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
        if (state == ConversionRun::State::Paused)
            QTimer::singleShot(100, &job, &ConversionRun::stop);
    });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QTest::qWait(100);
    QCOMPARE(run.finishedCount, 1);
    QCOMPARE(job.state(), ConversionRun::State::Finished);
    QVERIFY(!job.isRunning());
    QCOMPARE(scene.outputs(), QStringList{scene.out + "a.mp4"});
    QVERIFY(QFileInfo::exists(scene.out + "a.mp4"));
    QCOMPARE(run.reports.size(), 1);
    QCOMPARE(run.reports.first().result, ConversionRun::FileResult::Converted);
    QCOMPARE(run.lastSummary.converted, 1);
    QCOMPARE(run.lastSummary.failed + run.lastSummary.incomplete + run.lastSummary.skipped, 0);
    QVERIFY(run.lastSummary.stopped);
    QVERIFY(!job.OpensDestinationFolder());
    QCOMPARE(job.FailureReport(), QString());
}

void TestConversionRun::pauseAfterThisFileThroughWindow() {
    // "Pause after this file", reached by Tab from Pause and pressed with Space while the first of
    // three files converts: it stays down and the line beside the total says the run will wait,
    // while Pause still offers to pause at once; the file is finished, then the run waits, Pause
    // reads Resume and the line says so; the second file starts only after Resume is clicked. On
    // the last file there is nothing after it to pause before.
    Scene scene;
    QVERIFY(scene.ready());
    ButtonKeys::install(qApp);
    const QList<TFileInfo> files = threeSlowFiles(scene);
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    TProgressFrm form;
    load(form, p, files);
    auto* pause = form.findChild<QPushButton*>(QStringLiteral("PauseBtn"));
    auto* after = form.findChild<QPushButton*>(QStringLiteral("PauseAfterFileBtn"));
    QVERIFY(pause != nullptr && after != nullptr);
    QCOMPARE(after->accessibleName(), QStringLiteral("Pause after this file"));
    QLabel* line = labelOf(&form, "PauseStateLabel");
    QVERIFY(line != nullptr);
    QStringList captions;
    QStringList lines;
    QList<bool> afterDown;
    QStringList labelsWhilePaused;
    int outputsWhilePaused = -1;
    bool enabledOnTheLast = true;
    RunHarness run(form);
    bool pressed = false;
    run.onFileBarChange = [&] {
        if (run.filesLabels.contains(QStringLiteral("Files 3 of 3")))
            enabledOnTheLast = enabledOnTheLast && after->isEnabled() && after->isVisible();
        if (pressed) return;
        pressed = true;
        // The window opens with Pause focused; Tab goes on to Stop, then to this one.
        QCOMPARE(QApplication::focusWidget(), pause);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Space);
        captions.append(pause->text());
        lines.append(line->text());
        afterDown.append(after->isChecked());
    };
    connect(&form.Conversion(), &ConversionRun::stateChanged, &form,
            [&](ConversionRun::State state) {
                if (state != ConversionRun::State::Paused) return;
                QTimer::singleShot(300, &form, [&] {
                    captions.append(pause->text());
                    lines.append(line->text());
                    afterDown.append(after->isChecked() || after->isEnabled());
                    labelsWhilePaused = run.filesLabels;
                    outputsWhilePaused = int(scene.outputs().size());
                    QTest::mouseClick(pause, Qt::LeftButton);
                    captions.append(pause->text());
                    lines.append(line->text());
                });
            });
    run.exec();
    QVERIFY(!run.timedOut);
    QCOMPARE(captions, (QStringList{"Pause", "Resume", "Pause"}));
    QCOMPARE(lines, (QStringList{"Pausing after this file", "Paused", ""}));
    QCOMPARE(afterDown, (QList<bool>{true, false}));
    labelsWhilePaused.removeDuplicates();
    QCOMPARE(labelsWhilePaused, QStringList{"Files 1 of 3"});
    QCOMPARE(outputsWhilePaused, 1);
    QCOMPARE(scene.outputs().size(), 3);
    QVERIFY(!enabledOnTheLast);
    QVERIFY(scene.platform.dialogs.calls.isEmpty());

    // A run of one file has no "after this file".
    TProgressFrm single;
    load(single, p, {files.first()});
    auto* none = single.findChild<QPushButton*>(QStringLiteral("PauseAfterFileBtn"));
    QVERIFY(none != nullptr);
    RunHarness one(single);
    bool shown = true;
    one.onFileBarChange = [&] { shown = none->isVisible(); };
    one.exec();
    QVERIFY(!one.timedOut);
    QVERIFY(!shown);
}

namespace {

// Two files whose stand-in encoder works about two seconds each: it writes its temporary output
// in twenty steps, a progress line after each, then puts it in place. A SIGTERM is noted in
// `termLog` (the stand-in then removes its temporary output and ends, as the encoder does).
QList<TFileInfo> twoSteadyFiles(const Scene& scene, const QString& termLog) {
    QList<TFileInfo> files;
    for (const char* name : {"a.avi", "b.avi"}) {
        QByteArray script =
            "args " + scene.argsLog.toUtf8() + "\nonterm " + termLog.toUtf8() + "\n";
        for (int step = 1; step <= 20; ++step) {
            script += "part 100\nsleep 100\n" +
                      progressScriptLine(QStringLiteral("%1.%2").arg(step / 2).arg(step % 2 * 5));
        }
        script += "place\nexit 0\n";
        files.append(listedFile(scene.addSource(QLatin1String(name), script), "00:00:10.0"));
    }
    return files;
}

// The states of the stand-in encoders that convert `source`, one letter each ("T": stopped).
QString encoderStates(const QString& source) {
    QString states;
    for (const qint64 pid : childProcessesWith(source)) states += QLatin1Char(processState(pid));
    return states;
}

qint64 partSize(const QString& folder) {
    const QStringList parts = temporaryOutputs(folder);
    return parts.isEmpty() ? -1 : QFileInfo(folder + parts.first()).size();
}

}  // namespace

void TestConversionRun::pauseNowHoldsTheEncoder() {
    // Pause, pressed by keyboard while a file converts, holds the encoder where it is: the
    // kernel shows its process stopped, its temporary output stops growing, and the elapsed
    // time stands still however long the pause lasts (the test's clock moves an hour). Resume,
    // pressed again, lets it go on from there, and both files are converted whole.
    Scene scene;
    QVERIFY(scene.ready());
    ButtonKeys::install(qApp);
    const QList<TFileInfo> files = twoSteadyFiles(scene, scene.tmp.filePath("term.log"));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    TProgressFrm form;
    load(form, p, files);
    qint64 now = 1000;
    form.Conversion().setClock([&now] { return now; });
    auto* pause = form.findChild<QPushButton*>(QStringLiteral("PauseBtn"));
    QVERIFY(pause != nullptr);
    QLabel* line = labelOf(&form, "PauseStateLabel");
    QVERIFY(line != nullptr);
    struct Seen {
        QString states;
        qint64 part = -1;
        int elapsed = -1;
        QString caption;
        QString line;
    };
    const auto seen = [&] {
        return Seen{encoderStates(files.first().FilePath), partSize(scene.media),
                    form.Conversion().elapsedSeconds(), pause->text(), line->text()};
    };
    Seen held;
    Seen later;
    Seen resumed;
    RunHarness run(form);
    bool pressed = false;
    run.onFileBarChange = [&] {
        if (pressed || run.fileBarValues.size() < 3) return;  // a few steps in
        pressed = true;
        QCOMPARE(QApplication::focusWidget(), pause);
        QTest::keyClick(pause, Qt::Key_Space);
        QTimer::singleShot(0, &form, [&] {
            QTRY_COMPARE(encoderStates(files.first().FilePath), QStringLiteral("T"));
            held = seen();
            now += 3600 * 1000;
            QTest::qWait(600);
            later = seen();
            QTest::keyClick(pause, Qt::Key_Space);
            QTRY_VERIFY(!encoderStates(files.first().FilePath).contains(QLatin1Char('T')));
            resumed = seen();
        });
    };
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(pressed);
    QCOMPARE(held.caption, QStringLiteral("Resume"));
    QCOMPARE(held.line, QStringLiteral("Paused"));
    QVERIFY(held.part > 0);
    QCOMPARE(later.part, held.part);  // nothing written while held
    QCOMPARE(later.elapsed, held.elapsed);
    QCOMPARE(resumed.caption, QStringLiteral("Pause"));
    QCOMPARE(resumed.line, QString());
    QCOMPARE(form.Conversion().summary().converted, 2);
    QCOMPARE(scene.outputs(), (QStringList{scene.media + "a.mp4", scene.media + "b.mp4"}));
    QCOMPARE(QFileInfo(scene.media + "a.mp4").size(), 2000);
    // The hour held counts for nothing; the clock moved at no other time.
    QCOMPARE(form.Conversion().elapsedSeconds(), 0);
    QVERIFY(!QFileInfo::exists(scene.tmp.filePath("term.log")));
}

void TestConversionRun::stopWhileHeldEndsTheEncoder() {
    // Stop while the encoder is held ends it at once: it is let go to take the request to end
    // (it notes the SIGTERM and removes its temporary output itself), rather than being left
    // held until it is killed; the file is reported stopped, nothing of it is left, and the
    // second file is not started.
    Scene scene;
    QVERIFY(scene.ready());
    const QString termLog = scene.tmp.filePath("term.log");
    const QList<TFileInfo> files = twoSteadyFiles(scene, termLog);
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    TProgressFrm form;
    load(form, p, files);
    auto* pause = form.findChild<QPushButton*>(QStringLiteral("PauseBtn"));
    QVERIFY(pause != nullptr);
    RunHarness run(form);
    bool pressed = false;
    qint64 heldPart = -1;
    run.onFileBarChange = [&] {
        if (pressed || run.fileBarValues.size() < 3) return;
        pressed = true;
        QTest::mouseClick(pause, Qt::LeftButton);
        QTimer::singleShot(0, &form, [&] {
            QTRY_COMPARE(encoderStates(files.first().FilePath), QStringLiteral("T"));
            heldPart = partSize(scene.media);
            stopButton(form)->click();
        });
    };
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(heldPart > 0);
    QCOMPARE(contentOf(termLog), QByteArray("term\n"));
    QCOMPARE(temporaryOutputs(scene.media), QStringList());
    QCOMPARE(scene.runs().size(), 1);
    QVERIFY(!QFileInfo::exists(scene.media + "a.mp4"));
    const QList<ConversionRun::FileReport> reports = form.Conversion().reports();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().result, ConversionRun::FileResult::Stopped);
    QVERIFY(form.Conversion().isStopped());
}

void TestConversionRun::stoppedRunEndBox_data() {
    QTest::addColumn<QByteArray>("first");  // the first file's script; the second hangs
    QTest::addColumn<QString>("kind");      // the end box
    QTest::addColumn<QString>("text");
    QTest::newRow("stopped during the second of three")
        << QByteArray() << "messageBox"
        << "The run was stopped: 2 files were not converted.\n"
           "Converted: 1, incomplete: 0, failed: 0, skipped: 0.";
    QTest::newRow("a failure, then stopped")
        << QByteArray("err boom\nexit 1\n") << "copyableMessageBox"
        << ConversionRun::FailureReportHeading() +
               "\nConverted: 0, incomplete: 0, failed: 1, skipped: 0."
               "\nThe run was stopped: 2 files were not converted.";
}

void TestConversionRun::stoppedRunEndBox() {
    // After Stop the end box says the run was stopped and how many files it did not convert (the
    // stopped one and those after it), beside the counts; with a failure, the failure box says
    // the same above its list.
    QFETCH(QByteArray, first);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    Scene scene;
    QVERIFY(scene.ready());
    const QString a = scene.addSource("a.avi", first.isEmpty() ? scene.convert({"10.0"}) : first);
    const QString b = scene.addSource("b.avi", "args " + scene.argsLog.toUtf8() + "\npart 500\n" +
                                                   progressScriptLine("1.0") + "hang\n");
    const QString c = scene.addSource("c.avi", scene.convert({"10.0"}));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = 300;
    TProgressFrm form;
    load(form, p,
         {listedFile(a, "00:00:10.0"), listedFile(b, "00:00:10.0"), listedFile(c, "00:00:10.0")});
    RunHarness run(form);
    run.onFileBarChange = [&] {
        if (run.filesLabels.contains(QStringLiteral("Files 2 of 3"))) stopButton(form)->click();
    };
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(form.Conversion().isStopped());
    const QList<ScriptedDialogs::Call> calls = scene.platform.dialogs.calls;
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().kind, kind);
    QCOMPARE(calls.first().text, text);
    QCOMPARE(calls.first().owner, &form);
    if (kind == QLatin1String("copyableMessageBox"))
        QVERIFY2(calls.first().copyable.contains(a), qPrintable(calls.first().copyable));
    QCOMPARE(temporaryOutputs(scene.media), QStringList());
}

namespace {

// Records what the progress window asks of the desktop: the sleep lock taken and let go, and
// each notice.
class RecordingSession : public DesktopSession {
public:
    // Takes the place of the desktop for exactly as long as the object lives. It has to be made
    // before the window whose calls it records, and so outlives it.
    RecordingSession() { DesktopSession::install(this); }
    ~RecordingSession() override { DesktopSession::install(nullptr); }
    void notify(const QString& title, const QString& body) override {
        calls.append(QStringLiteral("notify ") + title + QLatin1Char('|') + body);
    }
    void inhibitSleep(const QString& why) override {
        // Since repeated calls leave no entry, the list holds real changes only, and the tests can
        // compare it as a strict alternation of taking and letting go.
        if (held) return;  // held already: nothing changes
        held = true;
        calls.append(QStringLiteral("inhibit ") + why);
    }
    void releaseSleep() override {
        if (!held) return;
        held = false;
        calls.append(QStringLiteral("release"));
    }
    QStringList calls;
    // False at the end of a run means that the lock was given back. One left behind would keep the
    // computer awake after the conversion.
    bool held = false;
};

}  // namespace

void TestConversionRun::sleepLockAndNotice_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("calls");
    const QString inhibit = QStringLiteral("inhibit Converting videos");
    const QString release = QStringLiteral("release");
    QTest::newRow("ends in front") << "front" << QStringList{inhibit, release};
    QTest::newRow("ends while the user looks elsewhere")
        << "elsewhere"
        << QStringList{inhibit, release,
                       "notify Conversion finished|Converted: 3, incomplete: 0, failed: 0, "
                       "skipped: 0."};
    QTest::newRow("stopped") << "stop" << QStringList{inhibit, release};
    QTest::newRow("stopped while elsewhere")
        << "stop elsewhere"
        << QStringList{inhibit, release,
                       "notify Conversion stopped|Converted: 0, incomplete: 0, failed: 0, "
                       "skipped: 0. The run was stopped: 3 files were not converted."};
    QTest::newRow("paused and resumed")
        << "pause" << QStringList{inhibit, release, inhibit, release};
    QTest::newRow("paused after the file and resumed")
        << "pause after" << QStringList{inhibit, release, inhibit, release};
}

void TestConversionRun::sleepLockAndNotice() {
    // The computer may not sleep while the run converts: the lock is taken as the run starts,
    // let go while it waits in a pause and at its end, Stop included. A run that ends while none
    // of the converter's windows is active tells the desktop, with its counts.
    QFETCH(QString, how);
    QFETCH(QStringList, calls);
    Scene scene;
    QVERIFY(scene.ready());
    RecordingSession session;
    const QList<TFileInfo> files = threeSlowFiles(scene);
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    TProgressFrm form;
    load(form, p, files);
    RunHarness run(form);
    QStringList whileConverting;
    bool acted = false;
    run.onFileBarChange = [&] {
        if (acted) return;
        acted = true;
        whileConverting = session.calls;
        if (how.contains(QLatin1String("elsewhere"))) QApplication::setActiveWindow(nullptr);
        if (how.startsWith(QLatin1String("stop"))) stopButton(form)->click();
        if (how.startsWith(QLatin1String("pause"))) {
            // Held in the file, or waiting after it: nothing converts, the computer may sleep.
            connect(&form.Conversion(), &ConversionRun::stateChanged, &form,
                    [&](ConversionRun::State state) {
                        if (state == ConversionRun::State::Paused ||
                            state == ConversionRun::State::Suspended)
                            QTimer::singleShot(100, &form, &TProgressFrm::DoPauseBtnClick);
                    });
            if (how == QLatin1String("pause"))
                form.DoPauseBtnClick();
            else
                form.DoPauseAfterFileBtnToggled(true);
        }
    };
    run.exec();
    QVERIFY(!run.timedOut);
    QCOMPARE(whileConverting, QStringList{"inhibit Converting videos"});
    QCOMPARE(session.calls, calls);
    QVERIFY(!session.held);
}

void TestConversionRun::stopKeepsTheFileItWasToReplace_data() {
    QTest::addColumn<QByteArray>("script");
    // The encoder puts its output in place only when it is complete: stopped before that, the
    // older file it was to replace is still whole and stays, and the partial output it wrote
    // under its temporary name goes.
    QTest::newRow("stopped before anything was written") << QByteArray("hang\n");
    QTest::newRow("partial output under the temporary name") << QByteArray("part 100\nhang\n");
}

void TestConversionRun::stopKeepsTheFileItWasToReplace() {
    QFETCH(QByteArray, script);
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("movie.avi", script);
    const QString destination = scene.media + "movie.mp4";
    QVERIFY(writeFile(destination, "the older output the user chose to replace"));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = TOverwriteMode::Replace;
    p.TotalDuration = 100;
    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
        if (state == ConversionRun::State::Converting)
            QTimer::singleShot(300, &job, &ConversionRun::stop);
    });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QCOMPARE(job.reports().size(), 1);
    QCOMPARE(job.reports().first().result, ConversionRun::FileResult::Stopped);
    QCOMPARE(contentOf(destination), QByteArray("the older output the user chose to replace"));
    QCOMPARE(temporaryOutputs(scene.media), QStringList());
}

void TestConversionRun::stallLimit_data() {
    QTest::addColumn<QByteArray>("script");  // of the first file; the second converts at once
    QTest::addColumn<bool>("stalled");
    // The limit is 1.5 s; each stand-in takes longer than that in all, but only the first goes
    // quiet for longer.
    QByteArray lines;
    QByteArray growth;
    for (int i = 1; i <= 6; ++i) {
        lines += "sleep 300\n" + progressScriptLine(QStringLiteral("%1.0").arg(i));
        growth += "sleep 300\npart 1000\n";
    }
    QTest::newRow("no progress and no growth") << QByteArray("part 100\nhang\n") << true;
    QTest::newRow("progress lines now and then") << lines + "output 100\n" << false;
    QTest::newRow("an output that grows, without lines") << growth + "output 100\n" << false;
}

void TestConversionRun::stallLimit() {
    QFETCH(QByteArray, script);
    QFETCH(bool, stalled);
    Scene scene;
    QVERIFY(scene.ready());
    const QString first =
        scene.addSource("first.avi", "args " + scene.argsLog.toUtf8() + "\n" + script);
    const QString second = scene.addSource("second.avi", scene.convert({"10.0"}));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = 200;
    ConversionRun job;
    load(job, p, {listedFile(first, "00:00:10.0"), listedFile(second, "00:00:10.0")});
    job.setStallTimeLimit(1500);
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    const QList<ConversionRun::FileReport> reports = job.reports();
    QCOMPARE(reports.size(), 2);
    if (stalled) {
        QCOMPARE(reports.at(0).result, ConversionRun::FileResult::Failed);
        QCOMPARE(reports.at(0).why, ConversionRun::Reason::Stalled);
        QCOMPARE(reports.at(0).reason,
                 QStringLiteral("The conversion made no progress for 2 s; the encoder was ended "
                                "and its partial output removed."));
        QVERIFY(job.FailureReport().contains(first));
    } else {
        QCOMPARE(reports.at(0).result, ConversionRun::FileResult::Converted);
    }
    QCOMPARE(temporaryOutputs(scene.media), QStringList());
    QCOMPARE(reports.at(1).result, ConversionRun::FileResult::Converted);
    QVERIFY(!job.isStopped());
}

void TestConversionRun::endedJustAfterThePlacement_data() {
    QTest::addColumn<bool>("stop");  // Stop, or a kill from outside
    QTest::newRow("stopped") << true;
    QTest::newRow("killed") << false;
}

void TestConversionRun::endedJustAfterThePlacement() {
    // The encoder has put its complete output in place and is ended before it exits: the file
    // at the destination is the temporary output the run saw it write, so it is kept and the run
    // says it was not verified; its source stays.
    QFETCH(bool, stop);
    Scene scene;
    QVERIFY(scene.ready());
    const QString a = scene.addSource(
        "a.avi", "args " + scene.argsLog.toUtf8() + "\npart 100\nsleep 300\nplace\nhang\n");
    const QString b = scene.addSource("b.avi", scene.convert({"10.0"}));
    const QString destination = scene.media + "a.mp4";
    TCommonConversionParameters p = baseParameters();
    p.DeleteSource = true;
    p.TotalDuration = 200;
    ConversionRun job;
    load(job, p, {listedFile(a, "00:00:10.0"), listedFile(b, "00:00:10.0")});
    QTimer poll;
    bool ended = false;
    connect(&poll, &QTimer::timeout, &job, [&] {
        if (ended || !QFileInfo::exists(destination)) return;
        ended = true;
        if (stop) {
            job.stop();
        } else {
            for (const qint64 pid : childProcessesWith(a)) ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    });
    poll.start(10);
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(ended);

    QCOMPARE(QFileInfo(destination).size(), 100);
    QCOMPARE(temporaryOutputs(scene.media), QStringList());
    QVERIFY(QFileInfo::exists(a));
    const QList<ConversionRun::FileReport> reports = job.reports();
    QCOMPARE(reports.size(), stop ? 1 : 2);
    QCOMPARE(reports.first().result, ConversionRun::FileResult::Incomplete);
    QCOMPARE(reports.first().destination, destination);
    QCOMPARE(reports.first().why, stop ? ConversionRun::Reason::StoppedDuringCheck
                                       : ConversionRun::Reason::EncoderKilled);
    if (!stop)
        QCOMPARE(reports.first().reason, QStringLiteral("The encoder was killed (signal 9)"));
    QVERIFY(job.FailureReport().contains(destination));
}

// A half goes to the even neighbour: 72.5 becomes 72 and 73.5 becomes 74, while ordinary rounding
// would give 73 and 74. The values beside a half, 49.4 and 49.6, go to the nearer number. The bars
// depend on this, as in the 12.5 percent that are shown as 12.
void TestConversionRun::roundHalfEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");
    QTest::newRow("0.5") << 0.5 << qint64{0};
    QTest::newRow("1.5") << 1.5 << qint64{2};
    QTest::newRow("2.5") << 2.5 << qint64{2};
    QTest::newRow("72.5") << 72.5 << qint64{72};
    QTest::newRow("73.5") << 73.5 << qint64{74};
    QTest::newRow("49.4") << 49.4 << qint64{49};
    QTest::newRow("49.6") << 49.6 << qint64{50};
    QTest::newRow("100") << 100.0 << qint64{100};
}

void TestConversionRun::roundHalfEven() {
    QFETCH(double, value);
    QFETCH(qint64, rounded);
    QCOMPARE(ConversionRun::RoundHalfEven(value), rounded);
}

void TestConversionRun::heldLongerThanTheLimits_data() {
    QTest::addColumn<QString>("moment");  // "converting" or "checking": when the run is held
    QTest::newRow("held while it converts, longer than the stall limit") << "converting";
    QTest::newRow("held while its output is checked, longer than the check's limit") << "checking";
}

void TestConversionRun::heldLongerThanTheLimits() {
    // Time held by pauseNow() counts toward neither the stall limit nor the output check's time
    // limit: held for twice as long as the limit, the file is converted and verified once let
    // go. The estimate does not count the hold either.
    QFETCH(QString, moment);
    Scene scene;
    QVERIFY(scene.ready());
    // After its third line the encoder goes quiet, as an encoder may between two lines: a
    // second before the hold, 1.2 s after it. Quiet for 2.2 s in all, it is within the limit;
    // with the six seconds held it would be far over.
    QByteArray script = "args " + scene.argsLog.toUtf8() + "\n";
    for (int step = 1; step <= 10; ++step) {
        script += "part 50\nsleep 80\n" + progressScriptLine(QStringLiteral("%1.0").arg(step));
        // The first sleep's end passes during the hold, so it ends as the hold does; the
        // second is the quiet after it.
        if (step == 3) script += "sleep 2000\nsleep 1200\n";
    }
    script += "place\nexit 0\n";
    const QString source = scene.addSource("a.avi", script);
    // The output describes itself after a while: the check takes that long.
    QVERIFY(writeFakeScript(scene.media + "a.mp4", "sleep 300\n" + description("00:00:10.0")));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = 100;
    ConversionRun job;
    load(job, p, {listedFile(source, "00:00:10.0")});
    job.setStallTimeLimit(3000);
    job.setOutputCheckTimeLimit(3000);
    const bool checking = moment == QLatin1String("checking");
    bool held = false;
    int ticksHeld = -1;
    int ticksLater = -1;
    const auto holdFor = [&] {
        held = true;
        job.pauseNow();
        QCOMPARE(job.state(), ConversionRun::State::Suspended);
        QVERIFY(job.isPaused());
        ticksHeld = job.estimateTicks();
        for (int i = 0; i < 20; ++i) job.EstimatedTimerTimer();
        ticksLater = job.estimateTicks();
        QTimer::singleShot(6000, &job, &ConversionRun::resume);
    };
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
        if (held) return;
        if (checking && state == ConversionRun::State::Checking) holdFor();
    });
    RunRecorder run(job);
    bool third = false;
    run.onFileBarChange = [&] {
        if (checking || third || run.fileBar < 30) return;
        third = true;
        QTimer::singleShot(1000, &job, holdFor);
    };
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(held);
    QCOMPARE(ticksLater, ticksHeld);
    const QList<ConversionRun::FileReport> reports = job.reports();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().why, ConversionRun::Reason::None);
    QCOMPARE(reports.first().result, ConversionRun::FileResult::Converted);
    QCOMPARE(QFileInfo(scene.media + "a.mp4").size(), 500);
}

void TestConversionRun::pauseNowOutsideAFileWaitsBeforeTheNext() {
    // Asked for before the run starts (no file converts yet), Pause now waits before the first
    // file as a pause does, and nothing is held: Resume starts it.
    Scene scene;
    QVERIFY(scene.ready());
    const QList<TFileInfo> files = threeSlowFiles(scene);
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = totalOf(files);
    ConversionRun job;
    load(job, p, files);
    QList<ConversionRun::State> states;
    int outputsWhilePaused = -1;
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
        states.append(state);
        if (state != ConversionRun::State::Paused) return;
        QTimer::singleShot(300, &job, [&] {
            outputsWhilePaused = int(scene.outputs().size());
            job.resume();
        });
    });
    job.pauseNow();
    QVERIFY(job.isPauseRequested());
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QCOMPARE(outputsWhilePaused, 0);
    QVERIFY(!states.contains(ConversionRun::State::Suspended));
    QCOMPARE(scene.outputs().size(), 3);
}

void TestConversionRun::reportsTheTracksTaken() {
    // A film of two sound tracks and a forced subtitle track: the run takes the preferred French
    // sound, asks the encoder for it, and its report and the row's tool tip say what was taken;
    // a clip with nothing to choose says nothing of it.
    Scene scene;
    QVERIFY(scene.ready());
    const QString film = scene.addSource("film.mkv", scene.convert({"10.0"}));
    const QString clip = scene.addSource("clip.avi", scene.convert({"10.0"}));
    TFileInfo filmInfo = listedFile(film, "00:00:10.0");
    filmInfo.AudioStream = 1;
    TSoundTrack english;
    english.Stream = 1;
    english.Codec = QStringLiteral("ac3");
    english.Channels = 6;
    english.Language = QStringLiteral("eng");
    english.Default = true;
    TSoundTrack french = english;
    french.Stream = 2;
    french.Codec = QStringLiteral("aac");
    french.Channels = 2;
    french.Language = QStringLiteral("fra");
    french.Default = false;
    TSubtitleTrack forced;
    forced.Stream = 3;
    forced.Codec = QStringLiteral("subrip");
    forced.Language = QStringLiteral("eng");
    forced.Forced = true;
    filmInfo.SoundTracks = {english, french};
    filmInfo.SubtitleTracks = {forced};
    TCommonConversionParameters p = baseParameters();
    p.Languages.PreferredLanguages = {QStringLiteral("fra")};
    const QList<TFileInfo> files{filmInfo, listedFile(clip, "00:00:10.0")};
    p.TotalDuration = totalOf(files);
    ConversionRun job;
    load(job, p, files);
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    const QList<QStringList> runs = scene.runs();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.first().value(runs.first().indexOf(QStringLiteral("-sound_track")) + 1),
             QStringLiteral("2"));
    QVERIFY(!runs.first().contains(QStringLiteral("-burn_subtitles")));
    QVERIFY(!runs.last().contains(QStringLiteral("-sound_track")));
    QCOMPARE(run.reports.size(), 2);
    QCOMPARE(run.reports.first().result, ConversionRun::FileResult::Converted);
    QCOMPARE(run.reports.first().tracks, QStringLiteral("Sound: French; subtitles: none burnt in"));
    QVERIFY(RowResultOf(run.reports.first())
                .ToolTip.endsWith(QLatin1String("\nSound: French; subtitles: none burnt in")));
    QCOMPARE(run.reports.last().tracks, QString());
    QCOMPARE(RowResultOf(run.reports.last()).ToolTip.count(QLatin1Char('\n')), 1);
}

// Provides main() with an application object, which the tests that open a window need. The include
// after it brings in the generated code for the Q_OBJECT class, which is declared in this source
// and not in a header.
QTEST_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
