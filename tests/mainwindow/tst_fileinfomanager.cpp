#include "ListFixtures.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/forms/ListPrompts.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <tuple>

using namespace quenlix;
using namespace quenlix::test;

Q_DECLARE_METATYPE(QList<int>)

namespace {

// Selects exactly `rows` of the list.
void selectRows(TFileInfoManager& list, const QList<int>& rows) {
    list.SelectionModel()->clearSelection();
    for (int row : rows) {
        list.SelectionModel()->select(list.index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// The rows' "#" texts, top to bottom.
QStringList numberTexts(const TFileInfoManager& list) {
    QStringList texts;
    for (int row = 0; row < list.rowCount(); ++row) {
        texts.append(list.data(list.index(row, TFileInfoManager::NumberColumn)).toString());
    }
    return texts;
}

// The file names the rows show, top to bottom.
QStringList shownNames(const TFileInfoManager& list) {
    QStringList names;
    for (int row = 0; row < list.rowCount(); ++row) {
        names.append(list.data(list.index(row, TFileInfoManager::FileNameColumn)).toString());
    }
    return names;
}

QStringList oneToN(int n) {
    QStringList texts;
    for (int i = 1; i <= n; ++i) texts.append(QString::number(i));
    return texts;
}

// Fills the list with synthetic records named by `names`.
void fill(TFileInfoManager& list, const QStringList& names) {
    for (const QString& name : names) QCOMPARE(list.AddFileInfo(syntheticInfo(name)), 0);
}

// Each live entry's number is the row that shows it, and that row's info is the entry's.
void checkBindings(const TFileInfoManager& list) {
    int live = 0;
    for (const TSingleFileInfoStorage& entry : list.Store()) {
        if (entry.Number <= 0) {
            QCOMPARE(entry.Number, -1);
            continue;
        }
        ++live;
        QVERIFY(entry.Number <= list.rowCount());
        TFileInfo shown;
        list.GetFileInfo(entry.Number - 1, shown);
        QCOMPARE(shown.FilePath, entry.FileInfo.FilePath);
    }
    QCOMPARE(live, list.rowCount());
    QCOMPARE(numberTexts(list), oneToN(list.rowCount()));
}

}  // namespace

// The conversion list's model without a window: rows, numbers, bindings, removal, drag, the
// hand-off to a run, adding from files the real encoder describes, and Play.
class FileInfoManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { setProgramFolder(QString()); }

    void showsThreeColumns();
    void sameFileTwice();
    void refusedFiles_data();
    void refusedFiles();
    void parseErrorShowsErrorBox();
    void drag_data();
    void drag();
    void dragKeepsOtherSelection();
    void moveRowsBlock();
    void remove_data();
    void remove();
    void clearAnswered_data();
    void clearAnswered();
    void fileInfosClosingRecord_data();
    void fileInfosClosingRecord();
    void filesWithoutTheClosingRecord_data() { fileInfosClosingRecord_data(); }
    void filesWithoutTheClosingRecord();
    void totalDuration_data();
    void totalDuration();
    void folderAdd();
    void folderNamesNotInTheSystemEncoding();
    void droppedPaths();
    void longDroppedPathArrivesWhole();
    void play();
    void infoPanelTexts_data();
    void infoPanelTexts();
    void noSoundShowsNoAudioValues();

private:
    QString clip(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

void FileInfoManagerTest::initTestCase() {
    QVERIFY2(QFileInfo(realEncoderPath()).isExecutable(),
             qPrintable("the encoder program is not built: " + realEncoderPath()));
    QVERIFY(dir_.isValid());
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR));
    QVERIFY(makeClip(clip("two.avi"), 2));
    QVERIFY(makeClip(clip("three.mp4"), 3));
    QVERIFY(makeClip(clip("four.avi"), 4, false));
    QVERIFY(makeAudioOnly(clip("sound.mp2")));
    QVERIFY(writeFile(clip("empty.avi"), QByteArray()));
    QVERIFY(writeFile(clip("notes.avi"), QByteArray("this is not a video\n")));
}

void FileInfoManagerTest::showsThreeColumns() {
    TFileInfoManager list;
    QCOMPARE(list.AddFile(clip("three.mp4")), int(TFileInfoManager::Added));
    QCOMPARE(list.columnCount(), 3);
    QCOMPARE(list.headerData(0, Qt::Horizontal).toString(), QString("#"));
    QCOMPARE(list.headerData(1, Qt::Horizontal).toString(), QString("File Name"));
    QCOMPARE(list.headerData(2, Qt::Horizontal).toString(), QString("Duration"));
    QCOMPARE(TFileInfoManager::ColumnWidth(0), 20);
    QCOMPARE(TFileInfoManager::ColumnWidth(1), 183);
    QCOMPARE(TFileInfoManager::ColumnWidth(2), 60);

    QCOMPARE(list.data(list.index(0, 0)).toString(), QString("1"));
    QCOMPARE(list.data(list.index(0, 1)).toString(), QString("three.mp4"));
    // The probe's duration is hh:mm:ss.t; the row shows hh:mm:ss.
    TFileInfo info;
    list.GetFileInfo(0, info);
    QCOMPARE(info.Duration.size(), 10);
    QCOMPARE(list.data(list.index(0, 2)).toString(), info.Duration.left(8));
    QCOMPARE(list.data(list.index(0, 2)).toString(), QString("00:00:03"));
    QCOMPARE(list.data(list.index(0, 0), TFileInfoManager::FilePathRole).toString(),
             clip("three.mp4"));
    QCOMPARE(
        list.data(list.index(0, 0), TFileInfoManager::FileInfoRole).value<TFileInfo>().VideoCodec,
        info.VideoCodec);
}

void FileInfoManagerTest::sameFileTwice() {
    TFileInfoManager list;
    QCOMPARE(list.AddFile(clip("two.avi")), 0);
    QCOMPARE(list.AddFile(clip("two.avi")), 0);
    QCOMPARE(numberTexts(list), QStringList({"1", "2"}));
    QCOMPARE(list.GetPathList(), QStringList({clip("two.avi"), clip("two.avi")}));
    QCOMPARE(list.Store().size(), 2);
    checkBindings(list);
}

void FileInfoManagerTest::refusedFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("alone");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("probeReason");  // the encoder's, on the refusal's second line
    const QString refused =
        QStringLiteral("Sorry, the file format is unsuported or file is broken");
    const QList<std::tuple<const char*, QString, QString>> files{
        {"sound.mp2", refused, QStringLiteral("It has no video.")},
        {"empty.avi", "the file is empty", QString()},  // the encoder is not asked
        {"notes.avi", refused,
         QStringLiteral("Its header cannot be read: Invalid data found when processing input")},
        {"missing.avi", "the file does not exist", QString()}};
    for (const auto& [file, reason, probeReason] : files) {
        QTest::addRow("%s chosen alone", file) << QString(file) << true << reason << probeReason;
        QTest::addRow("%s chosen with another", file)
            << QString(file) << false << reason << probeReason;
    }
}

// A file without a video stream, an empty file, a file the encoder cannot read (no duration, no
// codec) and a missing one are refused: chosen alone with the "Warning" box that names it and
// why; chosen with others, the others are added and the adder reports it with its reason (the
// window shows that report in one box).
void FileInfoManagerTest::refusedFiles() {
    QFETCH(QString, file);
    QFETCH(bool, alone);
    QFETCH(QString, reason);
    QFETCH(QString, probeReason);
    ScriptedPlatform platform;
    TFileInfoManager list;
    TBatchAdder adder(&list);
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    QList<TLeftOut> reported;
    connect(&adder, &TBatchAdder::LeftOutFiles, &adder,
            [&reported](const QList<TLeftOut>& files) { reported += files; });

    QCOMPARE(list.AddFile(clip(file)), int(TFileInfoManager::NotAdded));
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.Store().size(), 0);
    QVERIFY(platform.dialogs.calls.isEmpty());  // AddFile itself says nothing

    const QStringList chosen = alone ? QStringList{clip(file)}
                                     : QStringList{clip("two.avi"), clip(file), clip("three.mp4")};
    ListPrompts::AddFileList(list, adder, chosen, nullptr);
    if (!alone) QVERIFY(finished.wait(60000));

    if (alone) {
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(platform.dialogs.calls.size(), 1);
        const auto& call = platform.dialogs.calls.first();
        const QString refusal("Sorry, the file format is unsuported or file is broken");
        QCOMPARE(call.text,
                 probeReason.isEmpty() ? refusal : refusal + QLatin1Char('\n') + probeReason);
        QCOMPARE(call.caption, QString("Warning"));
        QCOMPARE(call.icon, Dialogs::Icon::Warning);
        QCOMPARE(call.buttons, int(Dialogs::Ok));
        QVERIFY2(
            call.copyable.startsWith(
                QStringLiteral("The file \"%1\" was not added.\n    %2").arg(clip(file), reason)),
            qPrintable(call.copyable));
        QVERIFY(reported.isEmpty());
    } else {
        QVERIFY(platform.dialogs.calls.isEmpty());  // the adder shows nothing itself
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first().Path, clip(file));
        QVERIFY2(reported.first().Reason.startsWith(reason), qPrintable(reported.first().Reason));
        if (!probeReason.isEmpty()) {
            QVERIFY2(reported.first().Reason.endsWith(QLatin1Char('\n') + probeReason),
                     qPrintable(reported.first().Reason));
        }
        QCOMPARE(shownNames(list), QStringList({"two.avi", "three.mp4"}));
        QCOMPARE(finished.first().at(0).toInt(), 2);
        checkBindings(list);
    }
}

// A description the probe cannot read comes back as the probe's "error" message and adds nothing;
// the next file of the batch is still added. The list itself shows nothing.
void FileInfoManagerTest::parseErrorShowsErrorBox() {
    QTemporaryDir fakeDir;
    QVERIFY(fakeDir.isValid());
    QVERIFY(!installEncoder(fakeDir.path(), fakeEncoderPath()).isEmpty());
    const QString bad = fakeDir.filePath("bad.avi");
    const QString good = fakeDir.filePath("good.avi");
    QVERIFY(writeFile(bad, "x"));
    QVERIFY(writeFile(good, "x"));
    QVERIFY(writeFakeScript(bad, "err   Duration: 00:00:05.0, start: 0.0, bitrate: N/A\\n\n"));
    QVERIFY(writeFakeScript(good,
                            "err   Duration: 00:00:05.0, start: 0.0, bitrate: 100 kb/s\\n\n"
                            "err     Stream #0.0: Video: mpeg4, yuv420p, 160x120, 10 fps(r)\\n\n"));
    ScriptedPlatform platform;
    TFileInfoManager list;
    QList<TFileInfoManager::ReadError> errors;
    list.AddFiles({bad, good}, &errors);
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR));

    QCOMPARE(shownNames(list), QStringList({"good.avi"}));
    QVERIFY(platform.dialogs.calls.isEmpty());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().Caption, QString("error"));
    QVERIFY(errors.first().Message.contains("N/A"));
}

void FileInfoManagerTest::drag_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("order");
    const QList<int> none;
    QTest::newRow("row 3 onto row 1") << QList<int>{2} << 0 << QStringList{"c", "a", "b", "d", "e"};
    QTest::newRow("row 1 onto row 4") << QList<int>{0} << 3 << QStringList{"b", "c", "a", "d", "e"};
    QTest::newRow("row 2 to the end")
        << QList<int>{1} << -1 << QStringList{"a", "c", "d", "e", "b"};
    QTest::newRow("rows 1 and 4 onto row 3, as a block in their order")
        << QList<int>{0, 3} << 2 << QStringList{"b", "a", "d", "c", "e"};
    QTest::newRow("rows 5 and 2 onto row 1")
        << QList<int>{4, 1} << 0 << QStringList{"b", "e", "a", "c", "d"};
    // A target that moves itself stands for the first row after it that stays.
    QTest::newRow("onto a selected row followed by selected rows")
        << QList<int>{1, 2, 4} << 2 << QStringList{"a", "b", "c", "e", "d"};
    QTest::newRow("nothing selected") << none << 0 << QStringList{"a", "b", "c", "d", "e"};
}

// The selection moves as a block, in display order, before the target row (or to the end);
// the rows keep showing, handing on and converting the files they showed before, numbered 1 to n.
void FileInfoManagerTest::drag() {
    QFETCH(QList<int>, selected);
    QFETCH(int, target);
    QFETCH(QStringList, order);
    TFileInfoManager list;
    fill(list, {"a", "b", "c", "d", "e"});
    selectRows(list, selected);

    list.MoveSelected(target);

    QCOMPARE(shownNames(list), order);
    QCOMPARE(namesOf(list.GetFileInfos()), order + QStringList{QString()});
    QStringList paths;
    for (const QString& name : order) paths.append("/nowhere/" + name);
    QCOMPARE(list.GetPathList(), paths);
    for (int row = 0; row < order.size(); ++row) {
        TFileInfo info;
        list.GetFileInfo(row, info);
        QCOMPARE(info.FileName, order[row]);
    }
    QVERIFY(list.SelectedRows().isEmpty());
    checkBindings(list);
}

// Rows moved by MoveRows end up unselected; a selected row that did not move stays selected.
void FileInfoManagerTest::dragKeepsOtherSelection() {
    TFileInfoManager list;
    fill(list, {"a", "b", "c", "d"});
    selectRows(list, {0, 3});
    QVERIFY(list.MoveRows({3}, 0));
    QCOMPARE(shownNames(list), QStringList({"d", "a", "b", "c"}));
    QCOMPARE(list.SelectedRows(), QList<int>({1}));  // "a", now the second row
    checkBindings(list);
}

// The item model's own move of a contiguous block (what a view's internal move asks for).
void FileInfoManagerTest::moveRowsBlock() {
    TFileInfoManager list;
    fill(list, {"a", "b", "c", "d"});
    QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
    QVERIFY(list.moveRows(QModelIndex(), 2, 2, QModelIndex(), 0));
    QCOMPARE(shownNames(list), QStringList({"c", "d", "a", "b"}));
    QVERIFY(list.moveRows(QModelIndex(), 0, 1, QModelIndex(), 4));
    QCOMPARE(shownNames(list), QStringList({"d", "a", "b", "c"}));
    QVERIFY(!list.moveRows(QModelIndex(), 1, 2, QModelIndex(), 2));  // onto itself
    QVERIFY(!list.moveRows(QModelIndex(), 3, 2, QModelIndex(), 0));  // past the end
    QCOMPARE(moved.size(), 2);
    checkBindings(list);
}

void FileInfoManagerTest::remove_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("rows 2 and 4 of five") << 5 << QList<int>{1, 3} << QStringList{"r1", "r3", "r5"};
    QTest::newRow("nothing selected")
        << 5 << QList<int>{} << QStringList{"r1", "r2", "r3", "r4", "r5"};
    QTest::newRow("all") << 3 << QList<int>{0, 1, 2} << QStringList{};
    QTest::newRow("last") << 3 << QList<int>{2} << QStringList{"r1", "r2"};
    // Many separate blocks take the model's reset path.
    QList<int> everyOther;
    QStringList odd;
    for (int i = 0; i < 100; ++i) {
        if (i % 2 == 1)
            everyOther.append(i);
        else
            odd.append(QStringLiteral("r%1").arg(i + 1));
    }
    QTest::newRow("every other row of 100") << 100 << everyOther << odd;
}

// Removed rows' entries stay in the store with -1 until the list is cleared; the rows left are
// numbered 1 to n and still bound to their files.
void FileInfoManagerTest::remove() {
    QFETCH(int, rows);
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, left);
    TFileInfoManager list;
    QStringList names;
    for (int i = 1; i <= rows; ++i) names.append(QStringLiteral("r%1").arg(i));
    fill(list, names);
    selectRows(list, selected);

    list.RemoveSelected();

    QCOMPARE(shownNames(list), left);
    QCOMPARE(namesOf(list.GetFileInfos()), left + QStringList{QString()});
    QCOMPARE(list.Store().size(), rows);
    int removed = 0;
    for (const TSingleFileInfoStorage& entry : list.Store()) removed += entry.Number == -1;
    QCOMPARE(removed, selected.size());
    checkBindings(list);

    // The next file gets the next number after the rows left.
    fill(list, {"new"});
    QCOMPARE(numberTexts(list).last(), QString::number(left.size() + 1));
    checkBindings(list);
}

void FileInfoManagerTest::clearAnswered_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(Dialogs::No);
    QTest::newRow("Yes") << int(Dialogs::Yes);
}

// "Clear" asks first: No changes nothing; Yes empties the store, so the next file is number 1.
void FileInfoManagerTest::clearAnswered() {
    QFETCH(int, answer);
    ScriptedPlatform platform;
    platform.dialogs.messageAnswers.enqueue(answer);
    QObject owner;
    TFileInfoManager list;
    fill(list, {"a", "b", "c"});
    selectRows(list, {1});
    list.RemoveSelected();

    const bool cleared = ListPrompts::ConfirmClear(list, &owner);

    QCOMPARE(platform.dialogs.calls.size(), 1);
    const auto& call = platform.dialogs.calls.first();
    QCOMPARE(call.text, QString("Are you sure you want to clear the list"));
    QCOMPARE(call.caption, QString("Warning"));
    QCOMPARE(call.icon, Dialogs::Icon::Question);
    QCOMPARE(call.buttons, int(Dialogs::Yes | Dialogs::No));
    QCOMPARE(call.owner, &owner);
    QCOMPARE(cleared, answer == Dialogs::Yes);
    if (answer == Dialogs::Yes) {
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.Store().size(), 0);
        QCOMPARE(list.AddFile(clip("two.avi")), 0);
        QCOMPARE(numberTexts(list), QStringList({"1"}));
    } else {
        QCOMPARE(shownNames(list), QStringList({"a", "c"}));
        QCOMPARE(list.Store().size(), 3);
    }
}

void FileInfoManagerTest::fileInfosClosingRecord_data() {
    QTest::addColumn<QStringList>("files");
    QTest::newRow("empty list") << QStringList{};
    QTest::newRow("three rows") << QStringList{"two.avi", "three.mp4", "four.avi"};
}

// The hand-off to a run: the rows' records in display order and one empty closing record.
void FileInfoManagerTest::fileInfosClosingRecord() {
    QFETCH(QStringList, files);
    TFileInfoManager list;
    for (const QString& file : files) QCOMPARE(list.AddFile(clip(file)), 0);
    const TFileInfoArray infos = list.GetFileInfos();
    QCOMPARE(infos.size(), files.size() + 1);
    QCOMPARE(namesOf(infos), files + QStringList{QString()});
    const TFileInfo& closing = infos.last();
    QVERIFY(closing.FilePath.isEmpty() && closing.Duration.isEmpty());
    QCOMPARE(closing.SizeMB, 0.0);
    QCOMPARE(closing.Sampling, 0);
    for (qsizetype i = 0; i < files.size(); ++i) {
        QCOMPARE(infos[i].FilePath, clip(files[i]));
        QVERIFY(!infos[i].VideoCodec.isEmpty());
    }
}

// Inside, the files go alone: Files() is GetFileInfos() without its closing record, and the
// progress window's crossing back (WithoutClosingRecord) gives the same files. An array that
// ends in a file, not in a closing record, loses none of its files that way.
void FileInfoManagerTest::filesWithoutTheClosingRecord() {
    QFETCH(QStringList, files);
    TFileInfoManager list;
    for (const QString& file : files) QCOMPARE(list.AddFile(clip(file)), 0);
    QCOMPARE(namesOf(list.Files()), files);
    QCOMPARE(namesOf(WithoutClosingRecord(list.GetFileInfos())), files);
    QCOMPARE(namesOf(WithClosingRecord(list.Files())), namesOf(list.GetFileInfos()));
    QCOMPARE(namesOf(WithoutClosingRecord(list.Files())), files);
    QCOMPARE(WithoutClosingRecord(list.Files()).size(), files.size());
}

void FileInfoManagerTest::totalDuration_data() {
    QTest::addColumn<QStringList>("durations");
    QTest::addColumn<QList<int>>("removedRows");
    QTest::addColumn<int>("total");
    QTest::newRow("two files") << QStringList{"00:01:23.4", "01:00:00.0"} << QList<int>{}
                               << 834 + 36000;
    QTest::newRow("an unreadable duration counts as 0")
        << QStringList{"00:00:09.5", "N/A", "00:00:01.0"} << QList<int>{} << 105;
    QTest::newRow("removed rows do not count")
        << QStringList{"00:00:09.5", "00:10:00.0", "00:00:01.0"} << QList<int>{1} << 105;
    QTest::newRow("empty list") << QStringList{} << QList<int>{} << 0;
}

void FileInfoManagerTest::totalDuration() {
    QFETCH(QStringList, durations);
    QFETCH(QList<int>, removedRows);
    QFETCH(int, total);
    TFileInfoManager list;
    for (int i = 0; i < durations.size(); ++i) {
        QCOMPARE(list.AddFileInfo(syntheticInfo(QString::number(i), durations[i])), 0);
    }
    selectRows(list, removedRows);
    list.RemoveSelected();
    QCOMPARE(list.GetTotalDuration(), total);
}

// A folder add walks subfolders and adds the files as a person reads the folder, whatever their
// extensions: the folder's own files in name order, then each subfolder's; on the batch adder,
// rows in that order, and the file the probe refuses reported with its reason.
void FileInfoManagerTest::folderAdd() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString root = folder.path();
    QVERIFY(QDir(root).mkpath("inner/deeper"));
    QVERIFY(QFile::copy(clip("three.mp4"), root + "/a.mp4"));
    QVERIFY(QFile::copy(clip("two.avi"), root + "/z.avi"));
    QVERIFY(QFile::copy(clip("two.avi"), root + "/inner/b.avi"));
    QVERIFY(QFile::copy(clip("three.mp4"), root + "/inner/deeper/c.3gp"));
    QVERIFY(QFile::copy(clip("three.mp4"), root + "/inner/m.mov"));
    QVERIFY(QFile::copy(clip("two.avi"), root + "/inner/deeper/n.mkv"));
    QVERIFY(QFile::copy(clip("sound.mp2"), root + "/inner/s.wmv"));

    ScriptedPlatform platform;
    platform.dialogs.folderAnswers.enqueue(root);
    TFileInfoManager list;
    TBatchAdder adder(&list);
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    QList<TLeftOut> reported;
    connect(&adder, &TBatchAdder::LeftOutFiles, &adder,
            [&reported](const QList<TLeftOut>& files) { reported += files; });
    ListPrompts::AddFolder(adder);
    QVERIFY(finished.wait(60000));

    const QStringList found = ListCommands::FolderFiles(root);
    QCOMPARE(found, (QStringList{root + "/a.mp4", root + "/z.avi", root + "/inner/b.avi",
                                 root + "/inner/m.mov", root + "/inner/s.wmv",
                                 root + "/inner/deeper/c.3gp", root + "/inner/deeper/n.mkv"}));
    for (const QString& path : found) QVERIFY2(QFileInfo(path).isAbsolute(), qPrintable(path));

    // The audio-only file is reported; the rest arrive in the found order.
    QVERIFY(platform.dialogs.calls.size() == 1);  // the folder question only
    QCOMPARE(platform.dialogs.calls.first().kind, QString("chooseFolder"));
    QCOMPARE(list.GetPathList(), found.mid(0, 4) + found.mid(5));  // without s.wmv
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().Path, root + "/inner/s.wmv");
    QVERIFY2(reported.first().Reason.startsWith(
                 QStringLiteral("Sorry, the file format is unsuported or file is broken")),
             qPrintable(reported.first().Reason));
    checkBindings(list);
}

// A file whose name is not valid UTF-8 cannot be named by the list: it is left out and reported
// with the reason, and the encoder is never asked for a name that does not exist.
void FileInfoManagerTest::folderNamesNotInTheSystemEncoding() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString root = folder.path();
    QVERIFY(QFile::copy(clip("two.avi"), root + "/good.avi"));
    const QByteArray bad = QFile::encodeName(root) + "/bad\xff\xfe.avi";
    {
        QFile source(clip("two.avi"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }

    auto removeBad = qScopeGuard([&bad] { ::unlink(bad.constData()); });

    QList<TLeftOut> walked;
    const QStringList found = ListCommands::FolderFiles(root, &walked);
    for (const QString& path : found) QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QCOMPARE(found, QStringList{root + "/good.avi"});
    const QList<TLeftOut> expected{{QFile::decodeName(bad), NotUtf8NameReason()}};
    QCOMPARE(walked, expected);

    ScriptedPlatform platform;
    platform.dialogs.folderAnswers.enqueue(root);
    TFileInfoManager list;
    TBatchAdder adder(&list);
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    QList<TLeftOut> reported;
    connect(&adder, &TBatchAdder::LeftOutFiles, &adder,
            [&reported](const QList<TLeftOut>& files) { reported += files; });
    ListPrompts::AddFolder(adder);
    QVERIFY(finished.wait(60000));
    QCOMPARE(list.GetPathList(), QStringList{root + "/good.avi"});
    QCOMPARE(platform.dialogs.calls.size(), 1);  // the folder question; the window shows the rest
    QCOMPARE(reported, expected);
}

// Dropped local files and folders arrive whole, addresses that are not local files as their text
// (the list names them as such).
void FileInfoManagerTest::droppedPaths() {
    const QList<QUrl> urls{QUrl::fromLocalFile(clip("two.avi")), QUrl::fromLocalFile(dir_.path()),
                           QUrl("https://www.example.com/clip.avi"),
                           QUrl::fromLocalFile(clip("with space #1.avi")),
                           QUrl::fromLocalFile(clip("three.mp4"))};
    QCOMPARE(ListCommands::DroppedPaths(urls),
             QStringList({clip("two.avi"), dir_.path(), "https://www.example.com/clip.avi",
                          clip("with space #1.avi"), clip("three.mp4")}));
    QCOMPARE(SourceFileProblem("https://www.example.com/clip.avi"), AddressReason());
}

// A dropped path of 300 characters is added under its whole path.
void FileInfoManagerTest::longDroppedPathArrivesWhole() {
    QString folder = dir_.path();
    while (folder.size() < 200) folder += "/" + QString(40, QLatin1Char('d'));
    QVERIFY(QDir().mkpath(folder));
    QString path = folder + "/";
    path += QString(300 - path.size() - 4, QLatin1Char('f')) + ".avi";
    QCOMPARE(path.size(), 300);
    QVERIFY(QFile::copy(clip("two.avi"), path));

    TFileInfoManager list;
    list.AddFiles(ListCommands::DroppedPaths({QUrl::fromLocalFile(path)}));
    QCOMPARE(list.GetPathList(), QStringList({path}));
    TFileInfo info;
    list.GetFileInfo(0, info);
    QCOMPARE(info.FileName, QFileInfo(path).fileName());
}

// Play opens the first selected row's file with the user's player; a file that has gone is
// reported in a "Warning" box owned by the window instead.
void FileInfoManagerTest::play() {
    const QString gone = dir_.filePath("gone.avi");
    QVERIFY(QFile::copy(clip("two.avi"), gone));
    ScriptedPlatform platform;
    QObject owner;
    TFileInfoManager list;
    for (const QString& file : {clip("three.mp4"), clip("two.avi"), gone}) {
        QCOMPARE(list.AddFile(file), 0);
    }

    ListPrompts::PlaySelected(list, &owner);  // nothing selected: nothing
    QVERIFY(platform.shell.calls.isEmpty());

    selectRows(list, {2, 1});
    ListPrompts::PlaySelected(list, &owner);
    QCOMPARE(platform.shell.calls.size(), 1);
    QCOMPARE(platform.shell.calls.first().kind, QString("openFile"));
    QCOMPARE(platform.shell.calls.first().target, clip("two.avi"));
    QVERIFY(platform.dialogs.calls.isEmpty());

    QVERIFY(QFile::remove(gone));
    selectRows(list, {2});
    ListPrompts::PlaySelected(list, &owner);
    QCOMPARE(platform.shell.calls.size(), 1);
    QCOMPARE(platform.dialogs.calls.size(), 1);
    const auto& call = platform.dialogs.calls.first();
    QCOMPARE(call.caption, QString("Warning"));
    QCOMPARE(call.icon, Dialogs::Icon::Warning);
    QCOMPARE(call.owner, &owner);
    QVERIFY2(call.text.contains(gone), qPrintable(call.text));

    // No program for the file's kind: said in a box with the path to copy.
    platform.dialogs.calls.clear();
    platform.shell.openAnswers.enqueue(false);
    selectRows(list, {0});
    ListPrompts::PlaySelected(list, &owner);
    QCOMPARE(platform.shell.calls.size(), 2);
    QCOMPARE(platform.shell.calls.last().target, clip("three.mp4"));
    QCOMPARE(platform.dialogs.calls.size(), 1);
    const auto& notPlayed = platform.dialogs.calls.first();
    QCOMPARE(notPlayed.kind, QString("copyableMessageBox"));
    QCOMPARE(notPlayed.caption, QString("Warning"));
    QCOMPARE(notPlayed.icon, Dialogs::Icon::Warning);
    QCOMPARE(notPlayed.owner, &owner);
    QCOMPARE(notPlayed.copyable, clip("three.mp4"));
    QVERIFY2(notPlayed.text.contains("could not be played"), qPrintable(notPlayed.text));
}

void FileInfoManagerTest::infoPanelTexts_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("frameRate");
    QTest::addColumn<double>("sizeMB");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("frameRateText");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("channelsText");
    QTest::newRow("29.97 fps, 12.3 mb, mono") << "C" << 29.97 << 12.3456 << 1 << "29.97 fps"
                                              << "12.3 mb"
                                              << "mono";
    QTest::newRow("German separator") << "de_DE" << 29.97 << 12.3456 << 2 << "29,97 fps"
                                      << "12,3 mb"
                                      << "stereo";
    QTest::newRow("whole numbers, unknown layout") << "C" << 25.0 << 1234.5 << 0 << "25 fps"
                                                   << "1234 mb"
                                                   << "stereo";
}

void FileInfoManagerTest::infoPanelTexts() {
    QFETCH(QString, locale);
    QFETCH(double, frameRate);
    QFETCH(double, sizeMB);
    QFETCH(int, channels);
    QFETCH(QString, frameRateText);
    QFETCH(QString, sizeText);
    QFETCH(QString, channelsText);
    ScopedDefaultLocale scoped{QLocale(locale)};
    TFileInfo info = syntheticInfo("x.avi", "00:00:03.5");
    info.FrameRate = frameRate;
    info.SizeMB = sizeMB;
    info.Channels = static_cast<std::uint8_t>(channels);
    info.AudioCodec = QStringLiteral("aac");
    info.BitRate = 1234;
    info.AudioBitRate = 128;
    info.Sampling = 44100;
    const ListCommands::TFileInfoTexts texts = ListCommands::FileInfoTexts(info);
    QCOMPARE(texts.FrameRate, frameRateText);
    QCOMPARE(texts.Size, sizeText);
    QCOMPARE(texts.Chanels, channelsText);
    QCOMPARE(texts.Duration, QString("00:00:03.5"));
    QCOMPARE(texts.VideoBitRate, QString("1234 kbit/s"));
    QCOMPARE(texts.AudioBitRate, QString("128 kbit/s"));
    QCOMPARE(texts.Sampling, QString("44100 Hz"));
    QCOMPARE(texts.Path, QString("/nowhere/x.avi"));
}

// A file without sound shows no audio values: the codec reads "none", the rest is empty; the
// command line's one line says "none" alone. A file with sound, even of an unknown layout, shows
// its values.
void FileInfoManagerTest::noSoundShowsNoAudioValues() {
    ScopedDefaultLocale scoped{QLocale::c()};
    TFileInfo silent = syntheticInfo("silent.avi", "00:00:03.5");
    silent.BitRate = 300;
    silent.FrameRate = 25;
    const ListCommands::TFileInfoTexts none = ListCommands::FileInfoTexts(silent);
    QCOMPARE(none.AudioCodec, QStringLiteral("none"));
    QCOMPARE(none.Chanels, QString());
    QCOMPARE(none.AudioBitRate, QString());
    QCOMPARE(none.Sampling, QString());
    QCOMPARE(ListCommands::AudioSummary(none), QStringLiteral("none"));
    QCOMPARE(none.VideoBitRate, QStringLiteral("300 kbit/s"));
    QCOMPARE(none.FrameRate, QStringLiteral("25 fps"));

    TFileInfo sound = silent;
    sound.AudioCodec = QStringLiteral("mp2");
    sound.Sampling = 44100;
    const ListCommands::TFileInfoTexts some = ListCommands::FileInfoTexts(sound);
    QCOMPARE(some.AudioCodec, QStringLiteral("mp2"));
    QCOMPARE(some.Chanels, QStringLiteral("stereo"));
    QCOMPARE(ListCommands::AudioSummary(some), QStringLiteral("mp2, N/A, 44100 Hz, stereo"));
}

QTEST_GUILESS_MAIN(FileInfoManagerTest)
#include "tst_fileinfomanager.moc"
