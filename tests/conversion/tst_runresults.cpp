// A run's results on the conversion list, without a window: the mark and tool tip of each kind of
// report, the notice at the end of a run, and the list model holding the results until the list
// changes or the next run begins.

#include "conversion/ConversionRun.h"
#include "conversion/RunResults.h"
#include "mainwindow/FileInfoManager.h"

#include <QSignalSpy>
#include <QtTest>

using namespace quenlix;

namespace {

using R = ConversionRun::FileResult;
using Why = ConversionRun::Reason;

ConversionRun::FileReport reportOf(R result, Why why, const QString& message = QString()) {
    ConversionRun::FileReport report;
    report.index = 0;
    report.source = QStringLiteral("/home/ann/Videos/holiday.avi");
    report.destination = QStringLiteral("/media/player/holiday.mp4");
    report.result = result;
    report.why = why;
    report.encoderMessage = message;
    report.detail = message;
    report.sourceTenths = 1800;
    report.outputTenths = result == R::Incomplete ? 1712 : -1;
    report.encoderSignal = why == Why::EncoderKilled ? 9 : 0;
    report.reason = ConversionRun::ReasonText(report);
    return report;
}

TFileInfo listed(const QString& name) {
    TFileInfo info;
    info.FilePath = QStringLiteral("/home/ann/Videos/") + name;
    info.FileName = name;
    info.SizeMB = 1.5;
    info.Duration = QStringLiteral("00:00:10.0");
    info.VideoCodec = QStringLiteral("mpeg4");
    return info;
}

}  // namespace

Q_DECLARE_METATYPE(quenlix::RowMark)

class TestRunResults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markAndToolTip_data();
    void markAndToolTip();
    void sourceFateInToolTip_data();
    void sourceFateInToolTip();
    void notice_data();
    void notice();
    void listHoldsResults();
    void listChangesDropResults_data();
    void listChangesDropResults();
    void staleRunTakesNoResults();

private:
    // A list of three rows with results from one run: converted, failed, skipped.
    static void fillWithResults(TFileInfoManager& list, int& token);
};

void TestRunResults::markAndToolTip_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("why");
    QTest::addColumn<QString>("message");
    QTest::addColumn<RowMark>("mark");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("converted: the output's path")
        << int(R::Converted) << int(Why::None) << QString() << RowMark::Converted
        << "Converted\n/media/player/holiday.mp4";
    QTest::newRow("incomplete: the output's path and how much of it there is")
        << int(R::Incomplete) << int(Why::OutputShort) << QString() << RowMark::Incomplete
        << "Converted incompletely\n/media/player/holiday.mp4\nthe output is 171 s of 180 s";
    QTest::newRow("converted, but the source could not be deleted")
        << int(R::Converted) << int(Why::SourceNotDeleted) << "Read-only file system"
        << RowMark::Incomplete
        << "Converted\n/media/player/holiday.mp4\nThe source could not be deleted: Read-only "
           "file system.";
    QTest::newRow("complete but not verified: stopped during the check")
        << int(R::Incomplete) << int(Why::StoppedDuringCheck) << QString() << RowMark::Incomplete
        << "Converted, not verified\n/media/player/holiday.mp4\nconverted, not verified: the run "
           "was stopped during the check";
    QTest::newRow("failed: the encoder was killed")
        << int(R::Failed) << int(Why::EncoderKilled) << QString() << RowMark::Failed
        << "Not converted\nThe encoder was killed (signal 9)";
    QTest::newRow("failed: the encoder's words")
        << int(R::Failed) << int(Why::EncoderFailed) << "Invalid data found when processing input"
        << RowMark::Failed << "Not converted\nInvalid data found when processing input";
    QTest::newRow("failed: no encoder")
        << int(R::Failed) << int(Why::EncoderNotStarted) << QString() << RowMark::Failed
        << "Not converted\nThe encoder could not be started.";
    QTest::newRow("skipped: the destination was kept")
        << int(R::Skipped) << int(Why::DestinationKept) << QString() << RowMark::Skipped
        << "Skipped\n\"/media/player/holiday.mp4\" already exists and was kept.";
    QTest::newRow("skipped: the source was gone")
        << int(R::Skipped) << int(Why::SourceMissing) << QString() << RowMark::Skipped
        << "Skipped\nThe file no longer exists.";
    QTest::newRow("stopped") << int(R::Stopped) << int(Why::Stopped) << QString()
                             << RowMark::Stopped << "Stopped\nThe run was stopped.";
}

void TestRunResults::markAndToolTip() {
    QFETCH(int, result);
    QFETCH(int, why);
    QFETCH(QString, message);
    QFETCH(RowMark, mark);
    QFETCH(QString, toolTip);
    const RowResult row =
        RowResultOf(reportOf(static_cast<R>(result), static_cast<Why>(why), message));
    QCOMPARE(row.Mark, mark);
    QCOMPARE(row.ToolTip, toolTip);
}

void TestRunResults::sourceFateInToolTip_data() {
    QTest::addColumn<int>("fate");
    QTest::addColumn<int>("why");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<RowMark>("mark");
    QTest::addColumn<QString>("toolTip");
    using F = ConversionRun::SourceFate;
    const QString converted = QStringLiteral("Converted\n/media/player/holiday.mp4");
    QTest::newRow("to the trash") << int(F::Trashed) << int(Why::None) << QString()
                                  << RowMark::Converted
                                  << converted + "\nThe source was moved to the trash.";
    QTest::newRow("deleted for good")
        << int(F::Deleted) << int(Why::None) << QString() << RowMark::Converted
        << converted + "\nThe source was deleted for good.";
    QTest::newRow("kept: no trash")
        << int(F::KeptNoTrash) << int(Why::None) << QString() << RowMark::Converted
        << converted + "\nThe source is kept: its file system has no trash.";
    QTest::newRow("the trash refused it")
        << int(F::Kept) << int(Why::SourceNotTrashed) << "Permission denied" << RowMark::Incomplete
        << converted +
               "\nThe source could not be moved to the trash (Permission denied); it "
               "is kept.";
}

void TestRunResults::sourceFateInToolTip() {
    // Where a converted file's source went when the run was to delete it: said on its row; a
    // source the trash refused marks the row as not all done.
    QFETCH(int, fate);
    QFETCH(int, why);
    QFETCH(QString, detail);
    QFETCH(RowMark, mark);
    QFETCH(QString, toolTip);
    ConversionRun::FileReport report = reportOf(R::Converted, static_cast<Why>(why), detail);
    report.sourceFate = static_cast<ConversionRun::SourceFate>(fate);
    const RowResult row = RowResultOf(report);
    QCOMPARE(row.Mark, mark);
    QCOMPARE(row.ToolTip, toolTip);
}

void TestRunResults::notice_data() {
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("notConverted");
    QTest::addColumn<int>("trashed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    const QString counts = QStringLiteral("Converted: 3, incomplete: 1, failed: 2, skipped: 4.");
    QTest::newRow("over") << false << 0 << 0 << "Conversion finished" << counts;
    QTest::newRow("stopped") << true << 2 << 0 << "Conversion stopped"
                             << counts + " The run was stopped: 2 files were not converted.";
    QTest::newRow("stopped after one file") << true << 1 << 0 << "Conversion stopped"
                                            << counts +
                                                   " The run was stopped: 1 file was not "
                                                   "converted.";
    QTest::newRow("sources to the trash") << false << 0 << 3 << "Conversion finished"
                                          << counts + " 3 source files were moved to the trash.";
}

void TestRunResults::notice() {
    QFETCH(bool, stopped);
    QFETCH(int, notConverted);
    QFETCH(int, trashed);
    QFETCH(QString, title);
    QFETCH(QString, body);
    ConversionRun::Summary summary;
    summary.converted = 3;
    summary.incomplete = 1;
    summary.failed = 2;
    summary.skipped = 4;
    summary.stopped = stopped;
    summary.notConverted = notConverted;
    summary.trashed = trashed;
    const RunNotice notice = RunNoticeOf(summary);
    QCOMPARE(notice.Title, title);
    QCOMPARE(notice.Body, body);
}

void TestRunResults::fillWithResults(TFileInfoManager& list, int& token) {
    for (const char* name : {"a.avi", "b.avi", "c.avi"})
        list.AddFileInfo(listed(QLatin1String(name)));
    list.SetMarkDecorations({QVariant(), QStringLiteral("tick"), QStringLiteral("amber"),
                             QStringLiteral("cross"), QStringLiteral("dash"),
                             QStringLiteral("square")});
    token = list.BeginRunResults();
    list.SetRowResult(token, 0, RowResultOf(reportOf(R::Converted, Why::None)));
    list.SetRowResult(token, 1, RowResultOf(reportOf(R::Failed, Why::EncoderFailed, "Bad data")));
    list.SetRowResult(token, 2, RowResultOf(reportOf(R::Skipped, Why::DestinationKept)));
}

void TestRunResults::listHoldsResults() {
    TFileInfoManager list;
    QSignalSpy changed(&list, &TFileInfoManager::RowResultsChanged);
    int token = 0;
    fillWithResults(list, token);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toBool(), true);
    QVERIFY(list.HasRowResults());

    const QStringList decorations{"tick", "cross", "dash"};
    const QList<RowMark> marks{RowMark::Converted, RowMark::Failed, RowMark::Skipped};
    for (int row = 0; row < 3; ++row) {
        const QModelIndex number = list.index(row, TFileInfoManager::NumberColumn);
        QCOMPARE(list.data(number, Qt::DecorationRole).toString(), decorations.at(row));
        QCOMPARE(list.data(number, TFileInfoManager::RowMarkRole).toInt(), int(marks.at(row)));
        // Only the start of the row carries the mark; the texts of the three columns stay.
        QVERIFY(!list.data(list.index(row, 1), Qt::DecorationRole).isValid());
        QVERIFY(!list.data(list.index(row, 2), Qt::DecorationRole).isValid());
        QCOMPARE(list.data(number).toString(), QString::number(row + 1));
        QCOMPARE(list.data(list.index(row, 1)).toString(),
                 QStringLiteral("abc").mid(row, 1) + ".avi");
        QCOMPARE(list.data(list.index(row, 2)).toString(), QStringLiteral("00:00:10"));
    }
    QCOMPARE(list.data(list.index(0, 0), Qt::ToolTipRole).toString(),
             QStringLiteral("Converted\n/media/player/holiday.mp4"));
    QCOMPARE(list.data(list.index(1, 1), Qt::ToolTipRole).toString(),
             QStringLiteral("/home/ann/Videos/b.avi\nNot converted\nBad data"));
    QCOMPARE(list.data(list.index(2, 2), Qt::ToolTipRole).toString(),
             QStringLiteral("Skipped\n\"/media/player/holiday.mp4\" already exists and was kept."));

    // The next run begins: the marks go at once, before any of its files is done.
    list.BeginRunResults();
    QVERIFY(!list.HasRowResults());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().first().toBool(), false);
    QVERIFY(!list.data(list.index(0, 0), Qt::DecorationRole).isValid());
    QCOMPARE(list.data(list.index(0, 0), Qt::ToolTipRole).toString(), QStringLiteral("1"));
    QCOMPARE(list.data(list.index(0, 1), Qt::ToolTipRole).toString(),
             QStringLiteral("/home/ann/Videos/a.avi"));
}

void TestRunResults::listChangesDropResults_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("a file added") << "add";
    QTest::newRow("a row removed") << "remove";
    QTest::newRow("a row dragged") << "move";
    QTest::newRow("a block moved") << "moveRows";
    QTest::newRow("cleared") << "clear";
}

void TestRunResults::listChangesDropResults() {
    QFETCH(QString, change);
    TFileInfoManager list;
    int token = 0;
    fillWithResults(list, token);
    QSignalSpy changed(&list, &TFileInfoManager::RowResultsChanged);
    QSignalSpy data(&list, &QAbstractItemModel::dataChanged);
    if (change == QLatin1String("add")) list.AddFileInfo(listed(QStringLiteral("d.avi")));
    if (change == QLatin1String("remove")) {
        list.SelectionModel()->select(list.index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list.RemoveSelected();
    }
    if (change == QLatin1String("move")) QVERIFY(list.MoveRows({2}, 0));
    if (change == QLatin1String("moveRows"))
        QVERIFY(list.moveRow(QModelIndex(), 0, QModelIndex(), 3));
    if (change == QLatin1String("clear")) list.Clear();
    QVERIFY(!list.HasRowResults());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toBool(), false);
    for (int row = 0; row < list.Count(); ++row) {
        QCOMPARE(list.data(list.index(row, 0), TFileInfoManager::RowMarkRole).toInt(),
                 int(RowMark::None));
        QVERIFY(!list.data(list.index(row, 0), Qt::DecorationRole).isValid());
    }
    // A file of the run that finishes after the change no longer lands on a row.
    list.SetRowResult(token, 0, RowResultOf(reportOf(R::Converted, Why::None)));
    QVERIFY(!list.HasRowResults());
}

void TestRunResults::staleRunTakesNoResults() {
    // Rows selected but nothing removed, and a drag onto the rows' own place, change nothing:
    // the marks stay.
    TFileInfoManager list;
    int token = 0;
    fillWithResults(list, token);
    list.RemoveSelected();  // nothing selected
    QVERIFY(!list.MoveRows({}, 0));
    list.Renumber();
    QVERIFY(list.HasRowResults());
    QCOMPARE(list.RowResultAt(1).Mark, RowMark::Failed);
    // A second run began; the first run's late reports are not shown on its rows.
    const int second = list.BeginRunResults();
    list.SetRowResult(token, 1, RowResultOf(reportOf(R::Failed, Why::EncoderFailed)));
    QVERIFY(!list.HasRowResults());
    list.SetRowResult(second, 1, RowResultOf(reportOf(R::Stopped, Why::Stopped)));
    QCOMPARE(list.RowResultAt(1).Mark, RowMark::Stopped);
    QCOMPARE(list.RowResultAt(0).Mark, RowMark::None);
}

QTEST_GUILESS_MAIN(TestRunResults)
#include "tst_runresults.moc"
