// A run's results on the main window's list, with the real encoder: a run of three listed files
// of which one converts, one fails (a broken file the list had accepted) and one is skipped (its
// destination exists, policy Skip) leaves a mark on each row, drawn in the mark's colour at the
// start of the row, with the output's path or the reason as the row's tool tip. The marks go
// when the list changes and when the next run begins.

#include "RunHarness.h"

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "conversion/RunResults.h"
#include "conversion/forms/ProgressForm.h"
#include "conversion/forms/ResultMarks.h"
#include "encoder/DurationParser.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/ListBoxDragExt.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// Whether the row's first `width` pixels hold a pixel near `colour`: the mark is there.
bool rowShows(const QImage& picture, const QRect& row, int width, const QColor& colour) {
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x < row.left() + width && x < picture.width(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            if (qAbs(seen.red() - colour.red()) <= 12 &&
                qAbs(seen.green() - colour.green()) <= 12 &&
                qAbs(seen.blue() - colour.blue()) <= 12)
                return true;
        }
    }
    return false;
}

QColor markColour(RowMark mark) {
    return ResultMarks::Colour(mark);
}

}  // namespace

class TestRunMarks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mixedRunMarksEachRow();

private:
    QTemporaryDir dir_;
    QString media_;
};

void TestRunMarks::initTestCase() {
    QVERIFY2(QFileInfo::exists(realEncoderPath()),
             qPrintable("the encoder program is not built: " + realEncoderPath()));
    QVERIFY(dir_.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    media_ = dir_.filePath("media") + QLatin1Char('/');
    QVERIFY(QDir().mkpath(media_));
    for (const char* name : {"good.avi", "broken.avi", "kept.avi"}) {
        QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=15:duration=1", "-f",
                             "lavfi", "-i", "sine=frequency=440:duration=1", "-c:v", "mpeg4",
                             "-c:a", "libmp3lame", "-shortest", media_ + QLatin1String(name)}));
    }
}

void TestRunMarks::mixedRunMarksEachRow() {
    ScriptedPlatform platform;
    QVERIFY(!installEncoder(dir_.filePath("program"), realEncoderPath()).isEmpty());
    const QString out = dir_.filePath("out") + QLatin1Char('/');
    QVERIFY(QDir().mkpath(out));
    QVERIFY(writeFile(out + "kept.mp4", "kept by the Skip policy"));

    TMainFrm window;
    window.show();
    TFileInfoManager& list = *window.fileInfoManager();
    for (const char* name : {"good.avi", "broken.avi", "kept.avi"})
        QCOMPARE(list.AddFile(media_ + QLatin1String(name)), int(TFileInfoManager::Added));
    // Listed whole, broken since: the encoder cannot read it.
    QVERIFY(writeFile(media_ + "broken.avi", QByteArray(64 * 1024, '\x5a')));
    auto* view = window.findChild<TListBoxDragExt*>(QStringLiteral("FilesLvw"));
    QVERIFY(view != nullptr);
    QCOMPARE(view->header()->sectionSize(0), 20);
    QCOMPARE(view->header()->sectionSize(1), 183);

    TProgressFrm form(&window);
    form.Parameters = baseParameters();
    form.Parameters.Width = 160;
    form.Parameters.Height = 120;
    form.Parameters.OverwriteMode = TOverwriteMode::Skip;
    form.Parameters.DestinationMode = TDestinationMode::DestinationFolder;
    form.Parameters.DestinationFolder = out;
    form.Parameters.TotalDuration = list.GetTotalDuration();
    form.Files = list.GetFileInfos();
    window.ShowRunResults(form.Conversion());
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    const QList<RowMark> marks{RowMark::Converted, RowMark::Failed, RowMark::Skipped};
    for (int row = 0; row < 3; ++row)
        QCOMPARE(list.data(list.index(row, 0), TFileInfoManager::RowMarkRole).toInt(),
                 int(marks.at(row)));
    QCOMPARE(list.data(list.index(0, 0), Qt::ToolTipRole).toString(),
             QStringLiteral("Converted\n") + out + "good.mp4");
    const QString failed = list.data(list.index(1, 0), Qt::ToolTipRole).toString();
    QVERIFY2(failed.startsWith(QStringLiteral("Not converted\n")), qPrintable(failed));
    QVERIFY2(failed.section(QLatin1Char('\n'), 1).size() > 0, qPrintable(failed));
    QCOMPARE(list.data(list.index(2, 1), Qt::ToolTipRole).toString(),
             media_ + "kept.avi\nSkipped\n\"" + out + "kept.mp4\" already exists and was kept.");
    // The three columns keep their texts.
    QCOMPARE(list.data(list.index(1, 0)).toString(), QStringLiteral("2"));
    QCOMPARE(list.data(list.index(1, 1)).toString(), QStringLiteral("broken.avi"));

    // On the screen: the "#" column makes room for the mark out of the name's, and each row
    // shows its mark's colour at its start.
    QCOMPARE(view->header()->sectionSize(0), 20 + ResultMarks::kSize + 4);
    QCOMPARE(view->header()->sectionSize(1), 183 - ResultMarks::kSize - 4);
    QCOMPARE(view->iconSize(), QSize(ResultMarks::kSize, ResultMarks::kSize));
    const QImage picture = view->viewport()->grab().toImage();
    const int markRoom = ResultMarks::kSize + 3;  // the mark, before the number's text
    for (int row = 0; row < 3; ++row) {
        const QRect rect = view->visualRect(list.index(row, 0));
        QVERIFY2(rowShows(picture, rect, markRoom, markColour(marks.at(row))),
                 qPrintable(QString::number(row)));
        // The green and the red belong to one mark each (the blue-grey is the text's too).
        for (const RowMark other : {RowMark::Converted, RowMark::Failed})
            if (other != marks.at(row))
                QVERIFY(!rowShows(picture, rect, markRoom, markColour(other)));
    }

    // The list changes: the marks go and the columns take their widths again.
    list.AddFile(media_ + "good.avi");
    QCOMPARE(list.data(list.index(0, 0), TFileInfoManager::RowMarkRole).toInt(),
             int(RowMark::None));
    QCOMPARE(view->header()->sectionSize(0), 20);
    QCOMPARE(view->header()->sectionSize(1), 183);
    setProgramFolder(QString());
}

QTEST_MAIN(TestRunMarks)
#include "tst_runmarks.moc"
