// Conversion runs with a scripted stand-in for the encoder: which files are converted and where
// to, the overwrite policies and the prompt, the bars and labels as progress arrives, Stop, the
// destination folder, the after-conversion actions and the failure report.

#include "RunHarness.h"

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "conversion/ProgressForm.h"
#include "encoder/DurationParser.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// A temporary program folder whose encoder is the fake one, a media folder (with a blank in its
// name) for the sources and an output folder; every encoder start appends its arguments to one
// log.
struct Scene {
    QTemporaryDir tmp;
    ScriptedPlatform platform;
    QString program;
    QString media;
    QString out;
    QString argsLog;

    Scene() {
        program = installEncoder(tmp.path() + QStringLiteral("/program folder"), fakeEncoderPath());
        media = tmp.path() + QStringLiteral("/my media/");
        out = tmp.path() + QStringLiteral("/out/");
        QDir().mkpath(media);
        QDir().mkpath(out);
        argsLog = tmp.path() + QStringLiteral("/args.log");
    }
    ~Scene() { setProgramFolder(QString()); }

    bool ready() const { return tmp.isValid() && !program.isEmpty(); }

    // A source file with some bytes, and the fake encoder's script for its conversion.
    QString addSource(const QString& name, const QByteArray& script) const {
        const QString path = media + name;
        writeFile(path, QByteArray(2048, 'v'));
        writeFakeScript(path, script);
        return path;
    }

    // A conversion: records its arguments, writes `outputBytes` to the output (none when
    // negative), prints the progress lines and ends with `status`.
    QByteArray convert(const QStringList& times, int outputBytes = 100, int status = 0) const {
        QByteArray script = "args " + argsLog.toUtf8() + "\n";
        if (outputBytes >= 0) script += "output " + QByteArray::number(outputBytes) + "\n";
        for (const QString& time : times) script += progressScriptLine(time);
        script += "exit " + QByteArray::number(status) + "\n";
        return script;
    }

    // The outputs of the encoder runs, in order (the last argument of each).
    QStringList outputs() const {
        QStringList result;
        for (const QStringList& record : readRecords(argsLog))
            if (!record.isEmpty()) result.append(record.last());
        return result;
    }
    QList<QStringList> runs() const { return readRecords(argsLog); }

    int messageBoxes() const {
        int count = 0;
        for (const auto& call : platform.dialogs.calls)
            if (call.kind == QLatin1String("messageBox")) ++count;
        return count;
    }
};

// The description the fake encoder prints when the destination is probed.
QByteArray description(const QString& duration, bool video = true) {
    QByteArray script = "err Input #0, mp4, from 'x':\\n  Duration: " + duration.toLatin1() +
                        ", start: 0.000000, bitrate: 300 kb/s\\n\n";
    if (video) script += "err     Stream #0.0: Video: mpeg4, yuv420p, 320x240, 25.00 fps(r)\\n\n";
    script += "err     Stream #0.1: Audio: aac, 22050 Hz, stereo, 64 kb/s\\n\n";
    return script;
}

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

// Hands the files over as the conversion list does: followed by one empty closing record.
void load(TProgressFrm& form, const TCommonConversionParameters& parameters,
          const QList<TFileInfo>& files) {
    form.Parameters = parameters;
    form.Files = files;
    form.Files.append(TFileInfo{});
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QAbstractButton* stopButton(TProgressFrm& form) {
    return form.findChild<QAbstractButton*>(QStringLiteral("DoStopBtn"));
}

}  // namespace

class TestConversionRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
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
    void emptyDestinationOverwrittenWithoutQuestion();
    void commandLineReachesEncoder();
    void barsFollowProgress_data();
    void barsFollowProgress();
    void overallBarNeverMovesBack();
    void stopDuringSecondOfThree();
    void destinationFolderOpening_data();
    void destinationFolderOpening();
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
};

void TestConversionRun::init() {
    if (!QFileInfo::exists(fakeEncoderPath())) QSKIP("the fake encoder is not built");
}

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
    p.OverwriteMode = 2;
    if (skip == QLatin1String("policy")) QVERIFY(writeFile(scene.media + "b.mp4", "old"));
    if (skip == QLatin1String("missing")) QVERIFY(QFile::remove(scene.media + "b.avi"));
    if (skip == QLatin1String("empty")) QVERIFY(writeFile(scene.media + "b.avi", QByteArray()));
    p.TotalDuration = totalOf(files);

    TProgressFrm form;
    load(form, p, files);
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.filesLabels, (QStringList{"Files 1 of 3", "Files 3 of 3"}));
    QCOMPARE(run.fileNames, (QStringList{"a.avi", "c.avi"}));
    QCOMPARE(scene.outputs(), (QStringList{scene.media + "a.mp4", scene.media + "c.mp4"}));
    if (skip == QLatin1String("policy"))
        QCOMPARE(contentOf(scene.media + "b.mp4"), QByteArray("old"));
    QCOMPARE(scene.messageBoxes(), 0);
    QVERIFY(!form.isVisible());
}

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
    p.OverwriteMode = static_cast<std::uint8_t>(mode);
    p.TotalDuration = 100;

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    RunHarness run(form);
    run.promptAnswers = answers;
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.promptedFiles.size(), prompts);
    if (prompts > 0) QCOMPARE(run.promptedFiles.first(), scene.media + "movie.mp4");
    QCOMPARE(scene.outputs(), output.isEmpty() ? QStringList() : QStringList{scene.media + output});
    QCOMPARE(contentOf(scene.media + "movie.mp4") == "old", oldKept);
    if (!output.isEmpty()) QCOMPARE(QFileInfo(scene.media + output).size(), 100);
}

void TestConversionRun::askAnswersOverARun_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("prompted");
    QTest::addColumn<QStringList>("converted");

    QTest::newRow("Yes, No, Yes") << QStringList{"YesAnswearBtn", "NoAnswearBtn", "YesAnswearBtn"}
                                  << QStringList{"a", "b", "c"} << QStringList{"a", "c"};
    QTest::newRow("Yes All") << QStringList{"YesAllAnswearBtn"} << QStringList{"a"}
                             << QStringList{"a", "b", "c"};
    QTest::newRow("No All") << QStringList{"NoAllAnswearBtn"} << QStringList{"a"} << QStringList{};
    QTest::newRow("No, then Yes All") << QStringList{"NoAnswearBtn", "YesAllAnswearBtn"}
                                      << QStringList{"a", "b"} << QStringList{"b", "c"};
    QTest::newRow("Yes, then No All") << QStringList{"YesAnswearBtn", "NoAllAnswearBtn"}
                                      << QStringList{"a", "b"} << QStringList{"a"};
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
    p.OverwriteMode = 0;
    p.TotalDuration = totalOf(files);

    TProgressFrm form;
    load(form, p, files);
    RunHarness run(form);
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
    p.OverwriteMode = 0;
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
    QTest::newRow("an empty file counts as free")
        << "mp4" << QStringList{"movie.mp4", "movie_1.mp4:empty"} << "movie_1.mp4";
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
    for (const QString& entry : existing) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        const bool empty = entry.endsWith(QLatin1String(":empty"));
        QVERIFY(writeFile(scene.media + name, empty ? QByteArray() : QByteArray("old")));
        if (!empty) kept.append(name);
    }
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = 3;
    p.FileFormat = format;
    p.TotalDuration = 100;

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(scene.outputs(), QStringList{scene.media + output});
    QCOMPARE(QFileInfo(scene.media + output).size(), 100);
    for (const QString& name : kept) QCOMPARE(contentOf(scene.media + name), QByteArray("old"));
    QVERIFY(run.promptedFiles.isEmpty());
}

void TestConversionRun::destinationEqualsSource_data() {
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("folderSpelledOtherwise");
    QTest::addColumn<QString>("output");  // empty: skipped

    QTest::newRow("same name, Ask") << "clip.mp4" << 0 << false << "";
    QTest::newRow("same name, Replace") << "clip.mp4" << 1 << false << "";
    QTest::newRow("same name, Skip") << "clip.mp4" << 2 << false << "";
    QTest::newRow("same name, New name") << "clip.mp4" << 3 << false << "clip_1.mp4";
    QTest::newRow("other letter case, Ask") << "clip.MP4" << 0 << false << "";
    QTest::newRow("other letter case, Replace") << "Clip.Mp4" << 1 << false << "";
    // Here the two spellings are two files, so Skip and New name find no file in the way.
    QTest::newRow("other letter case, Skip") << "clip.MP4" << 2 << false << "clip.mp4";
    QTest::newRow("other letter case, New name") << "clip.MP4" << 3 << false << "clip.mp4";
    QTest::newRow("same file through another spelling of its folder, Ask")
        << "clip.mp4" << 0 << true << "";
    QTest::newRow("same file through another spelling of its folder, Replace")
        << "clip.mp4" << 1 << true << "";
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
    p.OverwriteMode = static_cast<std::uint8_t>(mode);
    p.TotalDuration = 100;
    if (folderSpelledOtherwise) {
        p.DestinationMode = 1;
        p.DestinationFolder = scene.media + QStringLiteral("./");
    }

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QVERIFY(run.promptedFiles.isEmpty());
    QCOMPARE(scene.outputs(), output.isEmpty() ? QStringList() : QStringList{scene.media + output});
    QCOMPARE(contentOf(source), original);
}

void TestConversionRun::pspWritesMp4() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("game.avi", scene.convert({"5.0"}));
    TCommonConversionParameters p = baseParameters();
    p.FileFormat = QStringLiteral("psp");
    p.TotalDuration = 100;

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    const QList<QStringList> runs = scene.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().last(), scene.media + "game.mp4");
    const qsizetype format = runs.first().indexOf(QStringLiteral("-f"));
    QVERIFY(format >= 0);
    QCOMPARE(runs.first().value(format + 1), QStringLiteral("psp"));
    QCOMPARE(QFileInfo(scene.media + "game.mp4").size(), 100);
}

void TestConversionRun::emptyDestinationOverwrittenWithoutQuestion() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("movie.avi", scene.convert({"5.0"}));
    QVERIFY(writeFile(scene.media + "movie.mp4", QByteArray()));
    TCommonConversionParameters p = baseParameters();
    p.OverwriteMode = 0;
    p.TotalDuration = 100;

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QVERIFY(run.promptedFiles.isEmpty());
    QCOMPARE(scene.outputs(), QStringList{scene.media + "movie.mp4"});
    QCOMPARE(QFileInfo(scene.media + "movie.mp4").size(), 100);
}

void TestConversionRun::commandLineReachesEncoder() {
    // The encoder gets the command built for the file as separate arguments, paths with blanks
    // intact.
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("my clip.avi", scene.convert({"5.0"}));
    TCommonConversionParameters p = baseParameters();
    p.DestinationMode = 1;
    p.DestinationFolder = scene.out;
    p.TotalDuration = 100;

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    form.CurrentIndex = 0;
    form.SourceFile = source;
    form.DestinationFile = scene.out + "my clip.mp4";
    const TEncoderCommand expected = form.BuildCommandLine();
    form.SourceFile.clear();
    form.DestinationFile.clear();
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(expected.Program, scene.program + "encoder/encoder");
    const QList<QStringList> runs = scene.runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first(), expected.Arguments);
    QCOMPARE(runs.first().value(runs.first().indexOf(QStringLiteral("-i")) + 1), source);
    QCOMPARE(runs.first().last(), scene.out + "my clip.mp4");
}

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
    QTest::newRow("one file of a longer run, halves to even")
        << "00:00:10.0" << 400 << QStringList{"5.0", "10.0"} << QList<int>{50, 100}
        << QList<int>{12, 25} << "Total: 25%";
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

    TProgressFrm form;
    load(form, p, {listedFile(source, duration)});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.fileBarValues, fileBar);
    QCOMPARE(run.totalBarValues, totalBar);
    QCOMPARE(labelOf(&form, "TotalProgressLabel")->text(), totalLabel);
    QCOMPARE(labelOf(&form, "FileNameLabel")->text(), QStringLiteral("clip.avi"));
    QCOMPARE(labelOf(&form, "CurrentConversingLabel")->text(), QStringLiteral("Files 1 of 1"));
}

void TestConversionRun::overallBarNeverMovesBack() {
    Scene scene;
    QVERIFY(scene.ready());
    // File 1 falls back from 20 to 5 seconds; file 2 starts below what file 1 reached.
    const QString first = scene.addSource("a.avi", scene.convert({"10.0", "2.5", "15.0"}));
    const QString second = scene.addSource("b.avi", scene.convert({"0.0", "2.0", "1.0", "10.0"}));
    TCommonConversionParameters p = baseParameters();
    p.TotalDuration = 200;  // the list says 20 s though file 1 runs for 15

    TProgressFrm form;
    load(form, p, {listedFile(first, "00:00:15.0"), listedFile(second, "00:00:05.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    // 10 s of 20 -> 50; 2.5 s would be 12; 15 s -> 75 (file 1 complete, the run continues
    // from 75); 0 s and 1 s of file 2 would not raise it; 2 s -> 85; 10 s -> 125, held at 100.
    QCOMPARE(run.totalBarValues, (QList<int>{50, 75, 85, 100}));
    QCOMPARE(labelOf(&form, "TotalProgressLabel")->text(), QStringLiteral("Total: 100%"));
    // The file bar itself follows the encoder, down as well as up.
    QCOMPARE(run.fileBarValues, (QList<int>{67, 17, 100, 0, 40, 20, 100}));
}

void TestConversionRun::stopDuringSecondOfThree() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString a = scene.addSource("a.avi", scene.convert({"10.0"}));
    const QString b = scene.addSource("b.avi", "args " + scene.argsLog.toUtf8() + "\noutput 500\n" +
                                                   progressScriptLine("1.0") + "hang\n");
    const QString c = scene.addSource("c.avi", scene.convert({"10.0"}));
    // The output of file 1 describes itself well, so its source is deleted after it.
    QVERIFY(writeFakeScript(scene.out + "a.mp4", description("00:00:10.0")));
    QVERIFY(writeFile(scene.out + "b.mp4.log", "log"));
    TCommonConversionParameters p = baseParameters();
    p.DeleteSource = true;
    p.DestinationMode = 1;
    p.DestinationFolder = scene.out;
    p.TotalDuration = 300;

    TProgressFrm form;
    load(form, p,
         {listedFile(a, "00:00:10.0"), listedFile(b, "00:00:10.0"), listedFile(c, "00:00:10.0")});
    RunHarness run(form);
    bool stopClicked = false;
    run.onFileBarChange = [&] {
        if (!stopClicked &&
            labelOf(&form, "CurrentConversingLabel")->text() == QLatin1String("Files 2 of 3") &&
            barOf(&form, "FileConversionProgress")->value() > 0) {
            stopClicked = true;
            stopButton(form)->click();
        }
    };
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(stopClicked);

    QVERIFY(form.Stopped);
    QVERIFY(!form.isVisible());
    QCOMPARE(scene.outputs(), (QStringList{scene.out + "a.mp4", scene.out + "b.mp4"}));
    QCOMPARE(QFileInfo(scene.out + "a.mp4").size(), 100);  // file 1's output stays
    QVERIFY(!QFileInfo::exists(scene.out + "b.mp4"));      // the partial output goes
    QVERIFY(!QFileInfo::exists(scene.out + "b.mp4.log"));
    QVERIFY(!QFileInfo::exists(scene.out + "c.mp4"));
    QVERIFY(!QFileInfo::exists(a));  // verified and deleted
    QVERIFY(QFileInfo::exists(b));   // the stopped file's source stays
    QVERIFY(QFileInfo::exists(c));
    QVERIFY(scene.platform.shell.calls.isEmpty());
    QCOMPARE(scene.messageBoxes(), 0);
}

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
    p.DestinationMode = static_cast<std::uint8_t>(destinationMode);
    p.DestinationFolder = scene.out;
    p.TotalDuration = 100;
    if (scenario == QLatin1String("skipped")) {
        p.OverwriteMode = 2;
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
        if (attempts > 0) return;
        ++attempts;
        form.close();
        QTest::keyClick(&form, Qt::Key_Escape);
        stayedOpen = form.isVisible();
    };
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(attempts, 1);
    QVERIFY(stayedOpen);
    QVERIFY(!form.Stopped);
    QCOMPARE(scene.outputs(), (QStringList{scene.media + "a.mp4", scene.media + "b.mp4"}));
    QVERIFY(!form.isVisible());  // closed by the run at its end
}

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
    QTest::newRow("output 1.1 s short")
        << "00:00:10.0" << 0 << 100 << description("00:00:08.9") << false;
    QTest::newRow("output 1 s short")
        << "00:00:10.0" << 0 << 100 << description("00:00:09.0") << true;
    QTest::newRow("output 1 s long")
        << "00:00:10.0" << 0 << 100 << description("00:00:11.0") << true;
    QTest::newRow("long file, 2 % short")
        << "00:01:40.0" << 0 << 100 << description("00:01:38.0") << true;
    QTest::newRow("long file, more than 2 % short")
        << "00:01:40.0" << 0 << 100 << description("00:01:37.9") << false;
    QTest::newRow("output says nothing")
        << "00:00:10.0" << 0 << 100 << QByteArray("exit 1\n") << false;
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
    QVERIFY(writeFakeScript(scene.media + "clip.mp4", probe));
    TCommonConversionParameters p = baseParameters();
    p.DeleteSource = true;
    p.TotalDuration = 100;

    TProgressFrm form;
    load(form, p, {listedFile(source, duration)});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(scene.outputs().size(), 1);
    QCOMPARE(!QFileInfo::exists(source), deleted);
}

void TestConversionRun::failuresReported_data() {
    QTest::addColumn<QStringList>("kinds");  // one per file
    QTest::addColumn<QList<int>>("failed");  // file numbers, from 1

    QTest::newRow("all converted") << QStringList{"ok", "ok"} << QList<int>{};
    QTest::newRow("status not 0, no output")
        << QStringList{"ok", "status", "nooutput", "ok"} << QList<int>{2, 3};
    QTest::newRow("empty output") << QStringList{"empty"} << QList<int>{1};
    QTest::newRow("no command line") << QStringList{"nocommand", "ok"} << QList<int>{1};
    QTest::newRow("skipped files are no failures")
        << QStringList{"skip", "missing", "ok"} << QList<int>{};
}

void TestConversionRun::failuresReported() {
    QFETCH(QStringList, kinds);
    QFETCH(QList<int>, failed);

    Scene scene;
    QVERIFY(scene.ready());
    QList<TFileInfo> files;
    QStringList sources;
    for (int i = 0; i < kinds.size(); ++i) {
        const QString kind = kinds.at(i);
        // A source named like its own destination is skipped under Replace.
        const QString name =
            QStringLiteral("file%1.%2").arg(i + 1).arg(kind == "skip" ? "mp4" : "avi");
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

    TProgressFrm form;
    load(form, p, files);
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    // The run went on after every failure: each file with an encoder run got it.
    int expectedRuns = 0;
    for (const QString& kind : kinds)
        if (kind != "nocommand" && kind != "skip" && kind != "missing") ++expectedRuns;
    QCOMPARE(scene.runs().size(), expectedRuns);

    QStringList failedSources;
    for (int number : failed) failedSources.append(sources.at(number - 1));
    QCOMPARE(form.FailedFiles, failedSources);
    if (failed.isEmpty()) {
        QCOMPARE(scene.messageBoxes(), 0);
        return;
    }
    QCOMPARE(scene.platform.dialogs.calls.size(), 1);
    const auto& box = scene.platform.dialogs.calls.first();
    QCOMPARE(box.kind, QStringLiteral("messageBox"));
    QCOMPARE(box.caption, QStringLiteral("Warning"));
    QCOMPARE(box.owner, &form);
    QCOMPARE(box.icon, Dialogs::Icon::Warning);
    QCOMPARE(box.buttons, int{Dialogs::Ok});
    QCOMPARE(box.text.count(QStringLiteral("could not be converted")), failed.size());
    for (int i = 0; i < sources.size(); ++i)
        QCOMPARE(box.text.contains(sources.at(i)), failed.contains(i + 1));
}

void TestConversionRun::failureBoxComesBeforeFolder() {
    // The box is up while the folder is still closed.
    struct OrderedDialogs : ScriptedDialogs {
        const ScriptedShell* shell = nullptr;
        int shellCallsAtBox = -1;
        int messageBox(QObject* owner, const QString& text, const QString& caption, Icon icon,
                       int buttons) override {
            shellCallsAtBox = static_cast<int>(shell->calls.size());
            return ScriptedDialogs::messageBox(owner, text, caption, icon, buttons);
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
    p.DestinationMode = 1;
    p.DestinationFolder = scene.out;
    p.TotalDuration = 200;

    TProgressFrm form;
    load(form, p, {listedFile(good, "00:00:10.0"), listedFile(bad, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    Dialogs::install(&scene.platform.dialogs);
    QVERIFY(!run.timedOut);

    QCOMPARE(dialogs.calls.size(), 1);
    QVERIFY(dialogs.calls.first().text.contains(bad));
    QVERIFY(!dialogs.calls.first().text.contains(good));
    QCOMPARE(dialogs.shellCallsAtBox, 0);
    QCOMPARE(scene.platform.shell.calls.size(), 1);
}

void TestConversionRun::missingEncoderCountsAsFailure() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert({"5.0"}));
    setProgramFolder(scene.tmp.path() + QStringLiteral("/no such folder/"));
    TCommonConversionParameters p = baseParameters();
    p.DeleteSource = true;
    p.TotalDuration = 100;

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(form.FailedFiles, QStringList{source});
    QCOMPARE(scene.messageBoxes(), 1);
    QVERIFY(QFileInfo::exists(source));
}

void TestConversionRun::zeroDurations_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("fileBar");
    QTest::addColumn<QList<int>>("totalBar");
    QTest::addColumn<QString>("totalLabel");

    QTest::newRow("file of 0 tenths")
        << "00:00:00.0" << 100 << QList<int>{} << QList<int>{50} << "Total: 50%";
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

    TProgressFrm form;
    load(form, p, {listedFile(source, duration)});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(run.fileBarValues, fileBar);
    QCOMPARE(run.totalBarValues, totalBar);
    QCOMPARE(labelOf(&form, "TotalProgressLabel")->text(), totalLabel);
    QVERIFY(form.FailedFiles.isEmpty());
}

void TestConversionRun::keepOriginalDatesCopiesTimes() {
    Scene scene;
    QVERIFY(scene.ready());
    const QString source = scene.addSource("clip.avi", scene.convert({"5.0"}));
    const QDateTime past(QDate(2007, 12, 29), QTime(14, 5, 9));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
        QVERIFY(file.setFileTime(past, QFileDevice::FileAccessTime));
    }
    TCommonConversionParameters p = baseParameters();
    p.KeepOriginalDates = true;
    p.TotalDuration = 100;

    TProgressFrm form;
    load(form, p, {listedFile(source, "00:00:10.0")});
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(QFileInfo(scene.media + "clip.mp4").lastModified(), past);
    QVERIFY(scene.runs().value(0).contains(QStringLiteral("-timestamp")));
}

QTEST_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
