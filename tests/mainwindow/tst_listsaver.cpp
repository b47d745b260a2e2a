// The remembered list's saver: changes are gathered into one write, taken on the owner's thread
// and written on a worker; a later list replaces a write not yet begun; Finish leaves the last
// word to the caller; failures are reported once; the real write is whole and atomic.

#include "TestSupport.h"
#include "mainwindow/ListSaver.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>
#include <thread>

using namespace quenlix;

namespace {

// A writer that records what it was given and, when gated, waits inside its first write until
// the test lets it go.
struct RecordingWriter {
    std::mutex mutex;
    QList<QStringList> written;
    QSemaphore entered;
    QSemaphore gate;
    bool gated = false;

    TListSaver::Writer writer() {
        return [this](const QString&, const QStringList& paths, QString*) {
            bool wait = false;
            {
                std::lock_guard lock(mutex);
                written.append(paths);
                wait = gated && written.size() == 1;
            }
            entered.release();
            if (wait) gate.acquire();
            return true;
        };
    }
    QList<QStringList> all() {
        std::lock_guard lock(mutex);
        return written;
    }
};

// Delays no test waits for: only WriteNow() writes.
constexpr int kNever = 24 * 3600 * 1000;

}  // namespace

class TestListSaver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changesAreGatheredIntoOneWriteOfTheLatestList();
    void aLaterListReplacesAWriteNotYetBegun();
    void nothingToWriteLeavesTheFile();
    void finishDropsWaitingWritesAndWaitsForTheOneInFlight();
    void quietMomentWritesByItself();
    void aLongBurstOfChangesIsWrittenOnTheWay();
    void modelChangesScheduleAWrite_data();
    void modelChangesScheduleAWrite();
    void writesTheFileWholeAndReportsFailuresOnce();
};

void TestListSaver::changesAreGatheredIntoOneWriteOfTheLatestList() {
    QStringList current{QStringLiteral("/a")};
    RecordingWriter rec;
    TListSaver saver(QStringLiteral("unused.m3u"),
                     [&current] { return std::optional<QStringList>(current); });
    saver.SetWriter(rec.writer());
    saver.SetDelays(kNever, kNever);

    for (int i = 0; i < 5; ++i) {
        current.append(QStringLiteral("/f%1").arg(i));
        saver.ListChanged();
    }
    QVERIFY(saver.IsScheduled());
    QVERIFY(saver.WaitForIdle());
    QCOMPARE(rec.all().size(), 0);  // nothing written before its moment

    saver.WriteNow();  // the moment: what the timer does when the list has been quiet
    QVERIFY(!saver.IsScheduled());
    QVERIFY(saver.WaitForIdle());
    QCOMPARE(rec.all(), QList<QStringList>{current});
    QCOMPARE(saver.WritesDone(), 1);
}

void TestListSaver::aLaterListReplacesAWriteNotYetBegun() {
    QStringList current{QStringLiteral("/A")};
    RecordingWriter rec;
    rec.gated = true;
    TListSaver saver(QStringLiteral("unused.m3u"),
                     [&current] { return std::optional<QStringList>(current); });
    saver.SetWriter(rec.writer());
    saver.SetDelays(kNever, kNever);

    saver.WriteNow();
    QVERIFY(rec.entered.tryAcquire(1, 30000));  // the first write is on the disk's side now
    current = {QStringLiteral("/B")};
    saver.WriteNow();
    current = {QStringLiteral("/C"), QStringLiteral("/D")};
    saver.WriteNow();
    rec.gate.release();
    QVERIFY(saver.WaitForIdle());

    const QList<QStringList> expected{{QStringLiteral("/A")},
                                      {QStringLiteral("/C"), QStringLiteral("/D")}};
    QCOMPARE(rec.all(), expected);
}

void TestListSaver::nothingToWriteLeavesTheFile() {
    RecordingWriter rec;
    TListSaver saver(QStringLiteral("unused.m3u"), [] { return std::optional<QStringList>(); });
    saver.SetWriter(rec.writer());
    saver.SetDelays(kNever, kNever);
    saver.ListChanged();
    saver.WriteNow();
    QVERIFY(saver.WaitForIdle());
    QCOMPARE(rec.all().size(), 0);
    QCOMPARE(saver.WritesDone(), 0);
}

void TestListSaver::finishDropsWaitingWritesAndWaitsForTheOneInFlight() {
    QStringList current{QStringLiteral("/A")};
    RecordingWriter rec;
    rec.gated = true;
    TListSaver saver(QStringLiteral("unused.m3u"),
                     [&current] { return std::optional<QStringList>(current); });
    saver.SetWriter(rec.writer());
    saver.SetDelays(kNever, kNever);

    saver.WriteNow();
    QVERIFY(rec.entered.tryAcquire(1, 30000));
    current = {QStringLiteral("/B")};
    saver.WriteNow();     // waits behind the first
    saver.ListChanged();  // and one more scheduled
    // The write in flight ends a little later, while Finish waits for it.
    std::thread releaser([&rec] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rec.gate.release();
    });
    saver.Finish();
    releaser.join();

    QVERIFY(!saver.IsScheduled());
    QCOMPARE(saver.WritesDone(), 1);  // the one in flight ended before Finish returned
    QCOMPARE(rec.all(), QList<QStringList>{{QStringLiteral("/A")}});
    // After Finish nothing more is written: the caller's own write is the last word.
    saver.ListChanged();
    QVERIFY(!saver.IsScheduled());
    saver.WriteNow();
    QVERIFY(saver.WaitForIdle());
    QCOMPARE(rec.all().size(), 1);
}

void TestListSaver::quietMomentWritesByItself() {
    QStringList current{QStringLiteral("/x")};
    RecordingWriter rec;
    TListSaver saver(QStringLiteral("unused.m3u"),
                     [&current] { return std::optional<QStringList>(current); });
    saver.SetWriter(rec.writer());
    saver.SetDelays(50, 5000);
    saver.ListChanged();
    current.append(QStringLiteral("/y"));
    saver.ListChanged();
    QTRY_COMPARE_WITH_TIMEOUT(saver.WritesDone(), 1, 30000);
    QCOMPARE(rec.all(), QList<QStringList>{current});
}

void TestListSaver::aLongBurstOfChangesIsWrittenOnTheWay() {
    int changes = 0;
    RecordingWriter rec;
    TListSaver saver(QStringLiteral("unused.m3u"), [&changes] {
        return std::optional<QStringList>(QStringList{QString::number(changes)});
    });
    saver.SetWriter(rec.writer());
    // The quiet moment never comes while the list keeps changing; the longest wait does.
    saver.SetDelays(400, 600);
    QElapsedTimer burst;
    burst.start();
    while (burst.elapsed() < 3000) {
        ++changes;
        saver.ListChanged();
        QTest::qWait(20);
    }
    QVERIFY(saver.WaitForIdle());
    QVERIFY2(saver.WritesDone() >= 1, "a list that keeps changing is still written");
}

void TestListSaver::modelChangesScheduleAWrite_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("rows added") << QStringLiteral("insert");
    QTest::newRow("rows removed") << QStringLiteral("remove");
    QTest::newRow("rows moved") << QStringLiteral("move");
    QTest::newRow("reset") << QStringLiteral("reset");
    QTest::newRow("data") << QStringLiteral("data");
}

void TestListSaver::modelChangesScheduleAWrite() {
    QFETCH(QString, change);
    QStringListModel model(QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
    TListSaver saver(QStringLiteral("unused.m3u"), [] { return std::optional<QStringList>(); });
    saver.SetDelays(kNever, kNever);
    saver.Watch(&model);
    QVERIFY(!saver.IsScheduled());
    if (change == QLatin1String("insert")) model.insertRows(0, 1);
    if (change == QLatin1String("remove")) model.removeRows(0, 1);
    if (change == QLatin1String("move")) model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 2);
    if (change == QLatin1String("reset")) model.setStringList({QStringLiteral("/c")});
    if (change == QLatin1String("data")) model.setData(model.index(0), QStringLiteral("/z"));
    QVERIFY(saver.IsScheduled());
}

void TestListSaver::writesTheFileWholeAndReportsFailuresOnce() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A regular file where the list's folder should be: every write fails.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QVERIFY(quenlix::test::writeFile(blocker, "not a folder"));
    QStringList current{QStringLiteral("/m/one.avi"), QStringLiteral("/m/two.mp4")};

    TListSaver failing(blocker + QStringLiteral("/preview.m3u"),
                       [&current] { return std::optional<QStringList>(current); });
    failing.SetDelays(kNever, kNever);
    QSignalSpy failed(&failing, &TListSaver::WriteFailed);
    failing.WriteNow();
    QVERIFY(failing.WaitForIdle());
    failing.WriteNow();
    QVERIFY(failing.WaitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(failing.WritesDone(), 2);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(blocker));

    const QString list = dir.filePath(QStringLiteral("data/preview.m3u"));
    TListSaver saver(list, [&current] { return std::optional<QStringList>(current); });
    saver.SetDelays(kNever, kNever);
    QSignalSpy written(&saver, &TListSaver::Written);
    saver.WriteNow();
    QVERIFY(saver.WaitForIdle());
    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("/m/one.avi\r\n/m/two.mp4\r\n"));
    QTRY_COMPARE(written.count(), 1);
    // Nothing is left beside it: the write went through a temporary file renamed into place.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("preview.m3u")});
}

QTEST_GUILESS_MAIN(TestListSaver)
#include "tst_listsaver.moc"
