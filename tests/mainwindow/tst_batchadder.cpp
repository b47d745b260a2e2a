#include "ListFixtures.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/PlayList.h"
#include "platform/ProgramFolder.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// A description the probe accepts, as the fake encoder prints it, after `delayMs`.
QByteArray describing(int delayMs) {
    QByteArray script;
    if (delayMs > 0) script += "sleep " + QByteArray::number(delayMs) + "\n";
    script += "err   Duration: 00:00:05.0, start: 0.000000, bitrate: 100 kb/s\\n\n";
    script += "err     Stream #0.0: Video: mpeg4, yuv420p, 160x120, 10 fps(r)\\n\n";
    return script;
}

// Records on which thread each box was asked for.
class ThreadCheckingDialogs : public ScriptedDialogs {
public:
    int messageBox(QObject* owner, const QString& text, const QString& caption, Icon icon,
                   int buttons) override {
        threads.append(QThread::currentThread());
        return ScriptedDialogs::messageBox(owner, text, caption, icon, buttons);
    }
    QList<QThread*> threads;
};

QStringList fileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) names.append(QFileInfo(path).fileName());
    return names;
}

}  // namespace

// The ordered adder: probes on two workers, rows in the order given, progress, cancel, and a
// description that cannot be read reported on the owner's thread.
class BatchAdderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { setProgramFolder(QString()); }
    void progressText_data();
    void progressText();
    void rowsArriveInOrder_data();
    void rowsArriveInOrder();
    void finishedOnceWhenProbesEndTogether();
    void addWhileRunningAppends();
    void cancelKeepsWhatWasAdded();
    void parseErrorReportedOnOwnerThread();
    void inputsLeftOutReportedWithTheBatch();
    void missingFilesStartNoEncoder();
    void cancelledRememberedLoadKeepsItsRows();

private:
    // Makes `count` files named f<i>.avi; `delays[i]` (when given) delays that file's description.
    QStringList makeFiles(const QString& prefix, int count, const QList<int>& delays = {});

    QTemporaryDir dir_;
};

void BatchAdderTest::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(!installEncoder(dir_.filePath("program"), fakeEncoderPath()).isEmpty());
}

QStringList BatchAdderTest::makeFiles(const QString& prefix, int count, const QList<int>& delays) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir_.filePath(QStringLiteral("%1%2.avi").arg(prefix).arg(i));
        writeFile(path, "x");
        writeFakeScript(path, describing(i < delays.size() ? delays[i] : 0));
        paths.append(path);
    }
    return paths;
}

void BatchAdderTest::progressText_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 1 << 200 << "1 of 200";
    QTest::newRow("last") << 200 << 200 << "200 of 200";
}

void BatchAdderTest::progressText() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, text);
    QCOMPARE(TBatchAdder::ProgressText(done, total), text);
}

void BatchAdderTest::rowsArriveInOrder_data() {
    QTest::addColumn<int>("parallel");
    QTest::addColumn<QList<int>>("delays");
    QTest::newRow("first file slow, two probes") << 2 << QList<int>{600, 0, 0, 0, 0, 0};
    QTest::newRow("alternate slow files, three probes") << 3 << QList<int>{0, 400, 0, 400, 0, 0};
    QTest::newRow("one probe") << 1 << QList<int>{0, 0, 0};
}

// Whatever order the descriptions finish in, the rows are the paths' order, progress counts up
// to the total one path at a time, and Finished reports the rows added.
void BatchAdderTest::rowsArriveInOrder() {
    QFETCH(int, parallel);
    QFETCH(QList<int>, delays);
    ScriptedPlatform platform;
    TFileInfoManager list;
    TBatchAdder adder(&list);
    adder.SetParallelProbes(parallel);
    const QStringList paths =
        makeFiles(QStringLiteral("order%1_").arg(parallel), delays.size(), delays);
    QSignalSpy started(&adder, &TBatchAdder::Started);
    QSignalSpy progress(&adder, &TBatchAdder::Progress);
    QSignalSpy finished(&adder, &TBatchAdder::Finished);

    adder.Add(paths);
    QVERIFY(adder.IsRunning());
    QVERIFY(finished.wait(60000));

    QCOMPARE(list.GetPathList(), paths);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().at(0).toInt(), paths.size());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toInt(), paths.size());
    QCOMPARE(finished.first().at(1).toBool(), false);
    QList<int> done;
    for (const QList<QVariant>& args : progress) {
        done.append(args.at(0).toInt());
        QCOMPARE(args.at(1).toInt(), paths.size());
    }
    QList<int> expected;
    for (int i = 0; i <= paths.size(); ++i) expected.append(i);
    QCOMPARE(done, expected);
    QVERIFY(!adder.IsRunning());
    QVERIFY(platform.dialogs.calls.isEmpty());
}

// Every probe stores its description before the owner hears that it ended; when all of them end
// while the owner is busy, the first notice finds every row ready. The batch is over only when
// the last notice is in: one Finished, not one per late notice.
void BatchAdderTest::finishedOnceWhenProbesEndTogether() {
    ScriptedPlatform platform;
    TFileInfoManager list;
    TBatchAdder adder(&list);
    adder.SetParallelProbes(3);
    const QStringList paths = makeFiles(QStringLiteral("together_"), 3);
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    adder.Add(paths);
    // The owner's thread busy while the probes run (no events handled).
    QThread::msleep(3000);
    QVERIFY(finished.wait(60000));
    QTest::qWait(300);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toInt(), paths.size());
    QCOMPARE(list.GetPathList(), paths);
    QVERIFY(!adder.IsRunning());
}

// A second Add while a batch runs joins it: its files come after the first ones, one Finished.
void BatchAdderTest::addWhileRunningAppends() {
    ScriptedPlatform platform;
    TFileInfoManager list;
    TBatchAdder adder(&list);
    const QStringList first = makeFiles("first", 3, {300, 0, 0});
    const QStringList second = makeFiles("second", 2);
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    adder.Add(first);
    adder.Add(second);
    QCOMPARE(adder.Total(), 5);
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(list.GetPathList(), first + second);
}

// Cancel keeps the rows added so far (a prefix, in order) and adds nothing afterwards; the
// adder takes a new batch after that.
void BatchAdderTest::cancelKeepsWhatWasAdded() {
    ScriptedPlatform platform;
    TFileInfoManager list;
    TBatchAdder adder(&list);
    const QStringList paths = makeFiles("cancel", 12, QList<int>(12, 150));
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    connect(&adder, &TBatchAdder::Progress, &adder, [&adder](int done, int) {
        if (done == 3) adder.Cancel();
    });
    adder.Add(paths);
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(1).toBool(), true);
    QCOMPARE(list.GetPathList(), paths.mid(0, 3));
    QCOMPARE(finished.first().at(0).toInt(), 3);
    QVERIFY(!adder.IsRunning());

    // Probes that were in flight add nothing once they end.
    QTest::qWait(500);
    QCOMPARE(list.rowCount(), 3);

    const QStringList more = makeFiles("after", 2);
    adder.Add(more);
    QVERIFY(finished.wait(60000));
    QCOMPARE(fileNames(list.GetPathList()), fileNames(paths.mid(0, 3) + more));
}

// A description whose bit rate cannot be read is reported with the probe's "error" text, on the
// adder's thread, after the batch; the adder shows no box itself, and the batch goes on.
void BatchAdderTest::parseErrorReportedOnOwnerThread() {
    ThreadCheckingDialogs dialogs;
    Dialogs::install(&dialogs);
    TFileInfoManager list;
    TBatchAdder adder(&list);
    QStringList paths = makeFiles("err", 3);
    writeFakeScript(paths[1], "err   Duration: 00:00:05.0, start: 0.0, bitrate: N/A\\n\n");
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    QList<TLeftOut> reported;
    QList<QThread*> threads;
    connect(&adder, &TBatchAdder::LeftOutFiles, &adder, [&](const QList<TLeftOut>& files) {
        reported += files;
        threads.append(QThread::currentThread());
        QCOMPARE(finished.size(), 1);  // after the batch's end
    });
    adder.Add(paths);
    QVERIFY(finished.wait(60000));
    Dialogs::install(nullptr);

    QCOMPARE(list.GetPathList(), QStringList({paths[0], paths[2]}));
    QVERIFY(dialogs.calls.isEmpty());
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().Path, paths[1]);
    QVERIFY2(reported.first().Reason.startsWith(
                 QStringLiteral("The description of \"%1\" cannot be read").arg(paths[1])),
             qPrintable(reported.first().Reason));
    QCOMPARE(threads, QList<QThread*>({QThread::currentThread()}));
}

// What the inputs left out (a folder's unreadable names) comes with the batch's own report, the
// inputs' first; with nothing to describe, at once.
void BatchAdderTest::inputsLeftOutReportedWithTheBatch() {
    ScriptedPlatform platform;
    TFileInfoManager list;
    TBatchAdder adder(&list);
    const QStringList paths = makeFiles("inputs", 2);
    const QString missing = dir_.filePath("inputs-missing.avi");
    QList<QList<TLeftOut>> reports;
    connect(&adder, &TBatchAdder::LeftOutFiles, &adder,
            [&reports](const QList<TLeftOut>& files) { reports.append(files); });
    QSignalSpy finished(&adder, &TBatchAdder::Finished);

    TSessionInputs inputs;
    inputs.Files = paths + QStringList{missing};
    inputs.LeftOut = {{dir_.filePath("bad.avi"), NotUtf8NameReason()}};
    adder.Add(inputs);
    QVERIFY(finished.wait(60000));
    QCOMPARE(list.GetPathList(), paths);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first(), (QList<TLeftOut>{{dir_.filePath("bad.avi"), NotUtf8NameReason()},
                                               {missing, MissingFileReason()}}));

    TSessionInputs nothing;
    nothing.LeftOut = {{dir_.filePath("locked.avi"), QStringLiteral("the file cannot be read")}};
    adder.Add(nothing);
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.last(), nothing.LeftOut);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!adder.IsRunning());
}

// A list of paths that do not exist is refused without starting the encoder for any of them.
void BatchAdderTest::missingFilesStartNoEncoder() {
    const QString log = dir_.filePath("started.log");
    const QString script = dir_.filePath("program/encoder/fake.script");
    QVERIFY(writeFile(script, "args " + QFile::encodeName(log) + "\n"));
    auto remove = qScopeGuard([&] { QFile::remove(script); });
    QStringList missing;
    for (int i = 0; i < 1000; ++i) missing << dir_.filePath(QStringLiteral("gone/m%1.avi").arg(i));

    TFileInfoManager list;
    TBatchAdder adder(&list);
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    adder.Add(missing);
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QCOMPARE(list.AddFile(missing.first()), int(TFileInfoManager::NotAdded));
    QVERIFY2(!QFile::exists(log), "the encoder was started for a file that does not exist");
}

// Cancelling the start-up load of the remembered list, then closing, keeps the rows it did not
// reach: the list written holds every remembered file.
void BatchAdderTest::cancelledRememberedLoadKeepsItsRows() {
    const QStringList paths = makeFiles("r", 12, {0, 0, 0, 300, 300, 300, 300, 300, 300});
    const QString remembered = RememberedListPath();
    QVERIFY(WritePlayList(remembered, paths));
    auto remove = qScopeGuard([&] { QFile::remove(remembered); });

    TFileInfoManager list;
    TBatchAdder adder(&list);
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    ListCommands::RememberedLoad load;
    load.Start(adder);
    QTRY_VERIFY_WITH_TIMEOUT(list.Count() >= 2, 60000);
    adder.Cancel();
    QVERIFY(finished.count() == 1 || finished.wait(60000));
    QVERIFY(list.Count() < paths.size());

    QString error;
    QVERIFY(ListCommands::SaveRememberedList(list, load.Unreached(adder), &error));
    QStringList written;
    QVERIFY(ReadPlayList(remembered, written));
    QCOMPARE(written, paths);
}

QTEST_GUILESS_MAIN(BatchAdderTest)
#include "tst_batchadder.moc"
