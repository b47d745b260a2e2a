#include "ListFixtures.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/PlayList.h"
#include "mainwindow/forms/ListPrompts.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<cannot open>";
    return file.readAll();
}

// Runs `adder` until its batch has ended.
bool waitForBatch(TBatchAdder& adder) {
    if (!adder.IsRunning()) return true;
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    return finished.wait(60000);
}

}  // namespace

// Play lists: writing, reading (relative paths, extended M3U, line ends), the save and load
// commands, and the remembered list between a close and the next start, with the real encoder.
class PlayListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineBreaksInNamesReadBack();
    void initTestCase();
    void cleanupTestCase() { setProgramFolder(QString()); }
    void init();

    void savesThreeRowsAsCrLfLines();
    void saveName_data();
    void saveName();
    void saveCommand_data();
    void saveCommand();
    void saveEmptyListQuestion_data();
    void saveEmptyListQuestion();
    void readLines_data();
    void readLines();
    void extendedListInAnotherFolder();
    void loadAppendsToTwoRows();
    void unreadableListNamesTheFile();
    void writeFailureIsReported();
    void closeAndStartAgain();
    void closingEmptyKeepsRememberedList();

private:
    QString clip(const QString& name) const { return dir_.filePath("clips/" + name); }

    QTemporaryDir dir_;
    QString work_;  // emptied before each test
};

void PlayListTest::initTestCase() {
    QVERIFY2(QFileInfo(realEncoderPath()).isExecutable(),
             qPrintable("the encoder program is not built: " + realEncoderPath()));
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkpath("clips"));
    QVERIFY(makeClip(clip("one.avi"), 1));
    QVERIFY(makeClip(clip("two.mp4"), 2));
    QVERIFY(makeClip(clip("three.avi"), 3));
    QVERIFY(makeClip(clip("four.mp4"), 1));
}

void PlayListTest::init() {
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR));
    work_ = dir_.filePath("work");
    QDir(work_).removeRecursively();
    QVERIFY(QDir().mkpath(work_));
}

void PlayListTest::savesThreeRowsAsCrLfLines() {
    TFileInfoManager list;
    for (const char* name : {"two.mp4", "one.avi", "three.avi"}) {
        QCOMPARE(list.AddFile(clip(name)), 0);
    }
    const QString file = work_ + "/three.m3u";
    QVERIFY(list.SaveToFile(file));
    QCOMPARE(readAll(file),
             (clip("two.mp4") + "\r\n" + clip("one.avi") + "\r\n" + clip("three.avi") + "\r\n")
                 .toUtf8());
}

void PlayListTest::saveName_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("used");
    QTest::newRow("no extension") << "/tmp/list"
                                  << "/tmp/list.m3u";
    QTest::newRow("m3u") << "/tmp/list.m3u"
                         << "/tmp/list.m3u";
    QTest::newRow("another extension") << "/tmp/list.txt"
                                       << "/tmp/list.txt";
    QTest::newRow("dotted folder, no extension") << "/tmp/a.b/list"
                                                 << "/tmp/a.b/list.m3u";
}

void PlayListTest::saveName() {
    QFETCH(QString, chosen);
    QFETCH(QString, used);
    QCOMPARE(PlayListSaveName(chosen), used);
}

void PlayListTest::saveCommand_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("extension appended") << "saved"
                                        << "saved.m3u";
    QTest::newRow("other extension kept") << "saved.txt"
                                          << "saved.txt";
}

// "Save..." with rows: the save dialog (title, filter, default suffix), then the list under the
// name with ".m3u" appended only when it has no extension, replacing an existing file unasked.
void PlayListTest::saveCommand() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    ScriptedPlatform platform;
    platform.dialogs.fileAnswers.enqueue({work_ + "/" + chosen});
    QVERIFY(writeFile(work_ + "/" + written, "old content\r\n"));
    QObject owner;
    TFileInfoManager list;
    QCOMPARE(list.AddFile(clip("one.avi")), 0);

    QVERIFY(ListPrompts::SavePlaylist(list, &owner));

    QCOMPARE(platform.dialogs.calls.size(), 1);
    const auto& call = platform.dialogs.calls.first();
    QCOMPARE(call.kind, QString("saveFile"));
    QCOMPARE(call.text, QString("Save list"));
    QCOMPARE(call.caption, QString("Play List(*.m3u)|*.m3u"));
    QCOMPARE(call.defaultSuffix, QString("m3u"));
    QCOMPARE(call.owner, &owner);
    QCOMPARE(readAll(work_ + "/" + written), (clip("one.avi") + "\r\n").toUtf8());
    // Nothing was written under another name.
    QCOMPARE(QDir(work_).entryList(QDir::Files), QStringList({written}));
}

void PlayListTest::saveEmptyListQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(Dialogs::No);
    QTest::newRow("Yes") << int(Dialogs::Yes);
}

// Saving an empty list asks first; No writes nothing, Yes and a name make an empty file in
// place of an existing one.
void PlayListTest::saveEmptyListQuestion() {
    QFETCH(int, answer);
    ScriptedPlatform platform;
    platform.dialogs.messageAnswers.enqueue(answer);
    const QString file = work_ + "/empty.m3u";
    QVERIFY(writeFile(file, "old\r\n"));
    platform.dialogs.fileAnswers.enqueue({file});
    TFileInfoManager list;

    const bool saved = ListPrompts::SavePlaylist(list, nullptr);

    QCOMPARE(platform.dialogs.calls.first().text,
             QString("List is Empty. Are you sure you want to save list"));
    QCOMPARE(platform.dialogs.calls.first().caption, QString("Warning"));
    QCOMPARE(platform.dialogs.calls.first().icon, Dialogs::Icon::Question);
    QCOMPARE(platform.dialogs.calls.first().buttons, int(Dialogs::Yes | Dialogs::No));
    QCOMPARE(saved, answer == Dialogs::Yes);
    if (answer == Dialogs::Yes) {
        QCOMPARE(platform.dialogs.calls.size(), 2);
        QCOMPARE(readAll(file), QByteArray());
    } else {
        QCOMPARE(platform.dialogs.calls.size(), 1);  // no save dialog
        QCOMPARE(readAll(file), QByteArray("old\r\n"));
    }
}

void PlayListTest::readLines_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("paths");  // relative to the list's folder
    QTest::newRow("CR LF") << QByteArray("a.avi\r\nb.avi\r\n") << QStringList{"a.avi", "b.avi"};
    QTest::newRow("LF, CR, last line without an end")
        << QByteArray("a.avi\nb.avi\rc.avi") << QStringList{"a.avi", "b.avi", "c.avi"};
    QTest::newRow("blank lines") << QByteArray("\r\na.avi\r\n\r\n   \r\nb.avi\r\n\r\n")
                                 << QStringList{"a.avi", "b.avi"};
    QTest::newRow("extended M3U") << QByteArray(
                                         "#EXTM3U\r\n#EXTINF:12,Title\r\nsub/a.avi\r\n"
                                         "#EXTINF:-1,Other\r\n../b.avi\r\n")
                                  << QStringList{"sub/a.avi", "../b.avi"};
    QTest::newRow("UTF-8 with byte order mark")
        << QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9.avi\r\n") << QStringList{"\u00E9t\u00E9.avi"};
    QTest::newRow("a single-byte code page")
        << QByteArray("\xE9t\xE9.avi\r\n") << QStringList{"\u00E9t\u00E9.avi"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
}

// Lines end at CR LF, CR or LF; blank and "#" lines never become paths; relative paths are taken
// from the list's own folder, whatever the current folder is.
void PlayListTest::readLines() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, paths);
    const QString listFolder = work_ + "/lists";
    QVERIFY(QDir().mkpath(listFolder));
    const QString file = listFolder + "/list.m3u";
    QVERIFY(writeFile(file, content));
    ScopedCurrentDir keep;
    QVERIFY(QDir::setCurrent(dir_.path()));

    QStringList read;
    QVERIFY(ReadPlayList(file, read));
    QStringList expected;
    for (const QString& path : paths) expected.append(QDir::cleanPath(listFolder + "/" + path));
    QCOMPARE(read, expected);
}

// An extended M3U list in another folder, with relative paths, a blank line and an absolute
// path, loaded through "Load...": the files are added (under their absolute paths) and the
// header and information lines never reach the encoder.
void PlayListTest::extendedListInAnotherFolder() {
    const QString listFolder = work_ + "/elsewhere/lists";
    QVERIFY(QDir().mkpath(listFolder));
    const QString file = listFolder + "/extended.m3u";
    const QByteArray content =
        "#EXTM3U\r\n"
        "#EXTINF:1,One\r\n"
        "../../../clips/one.avi\r\n"
        "\r\n"
        "#EXTINF:2,Two\r\n" +
        clip("two.mp4").toUtf8() + "\r\n";
    QVERIFY(writeFile(file, content));
    ScopedCurrentDir keep;
    QVERIFY(QDir::setCurrent(QDir::rootPath()));

    ScriptedPlatform platform;
    platform.dialogs.fileAnswers.enqueue({file});
    TFileInfoManager list;
    TBatchAdder adder(&list);
    QSignalSpy started(&adder, &TBatchAdder::Started);
    ListPrompts::LoadPlaylist(adder, nullptr);
    QVERIFY(waitForBatch(adder));

    QCOMPARE(platform.dialogs.calls.size(), 1);
    QCOMPARE(platform.dialogs.calls.first().kind, QString("openFile"));
    QCOMPARE(platform.dialogs.calls.first().text, QString("Open files list"));
    QCOMPARE(list.GetPathList(), QStringList({clip("one.avi"), clip("two.mp4")}));
    // Only the two paths were handed to the probe.
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().at(0).toInt(), 2);
}

// Loading into a list of two rows appends the list's files as rows 3 and 4.
void PlayListTest::loadAppendsToTwoRows() {
    const QString file = work_ + "/two.m3u";
    QVERIFY(WritePlayList(file, {clip("three.avi"), clip("four.mp4")}));
    TFileInfoManager list;
    QCOMPARE(list.AddFile(clip("one.avi")), 0);
    QCOMPARE(list.AddFile(clip("two.mp4")), 0);
    QVERIFY(list.LoadFromFile(file));
    QCOMPARE(list.GetPathList(),
             QStringList({clip("one.avi"), clip("two.mp4"), clip("three.avi"), clip("four.mp4")}));
    QCOMPARE(list.data(list.index(3, 0)).toString(), QString("4"));
}

// A list that cannot be opened is reported to the caller with a message naming it; the list is
// unchanged and shows nothing itself.
void PlayListTest::unreadableListNamesTheFile() {
    ScriptedPlatform platform;
    TFileInfoManager list;
    QCOMPARE(list.AddFile(clip("one.avi")), 0);
    const QString missing = work_ + "/missing.m3u";
    QString error;
    QVERIFY(!list.LoadFromFile(missing, &error));
    QCOMPARE(list.rowCount(), 1);
    QVERIFY(platform.dialogs.calls.isEmpty());
    QVERIFY2(error.contains(missing), qPrintable(error));
}

// A list that cannot be written is reported to the caller with a message naming it, and leaves
// nothing half-written behind; "Save..." shows it in the "Error" box.
void PlayListTest::writeFailureIsReported() {
    ScriptedPlatform platform;
    TFileInfoManager list;
    QCOMPARE(list.AddFile(clip("one.avi")), 0);
    // The name is taken by a folder: the new list cannot replace it.
    const QString taken = work_ + "/taken.m3u";
    QVERIFY(QDir().mkpath(taken));
    QString error;
    QVERIFY(!list.SaveToFile(taken, &error));
    QVERIFY(QFileInfo(taken).isDir());
    QVERIFY(platform.dialogs.calls.isEmpty());
    QVERIFY2(error.contains(taken), qPrintable(error));
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(work_).entryList(QDir::Files | QDir::Hidden), QStringList());

    QObject owner;
    platform.dialogs.fileAnswers.enqueue({taken});
    QVERIFY(!ListPrompts::SavePlaylist(list, &owner));
    QCOMPARE(platform.dialogs.calls.size(), 2);  // the save dialog, then the box
    const auto& call = platform.dialogs.calls.last();
    QCOMPARE(call.caption, QString("Error"));
    QCOMPARE(call.icon, Dialogs::Icon::Error);
    QCOMPARE(call.owner, &owner);
    QCOMPARE(call.text, error);
}

// Close with three files, start again: the same rows in the same order, from the remembered
// list in the (writable) program folder.
void PlayListTest::closeAndStartAgain() {
    const QString program = work_ + "/program";
    QVERIFY(!installEncoder(program, realEncoderPath()).isEmpty());
    QCOMPARE(RememberedListPath(), program + "/preview.m3u");
    const QStringList files{clip("three.avi"), clip("one.avi"), clip("two.mp4")};
    {
        TFileInfoManager list;
        list.AddFiles(files);
        ListCommands::SaveRememberedList(list);
    }
    QCOMPARE(readAll(program + "/preview.m3u"), (files.join("\r\n") + "\r\n").toUtf8());
    TFileInfoManager list;
    TBatchAdder adder(&list);
    ListCommands::LoadRememberedList(adder);
    QVERIFY(waitForBatch(adder));
    QCOMPARE(list.GetPathList(), files);
    QCOMPARE(list.data(list.index(2, 0)).toString(), QString("3"));
}

// Closing with an empty list leaves the remembered list of an earlier run; the next start shows
// its files.
void PlayListTest::closingEmptyKeepsRememberedList() {
    const QString program = work_ + "/program";
    QVERIFY(!installEncoder(program, realEncoderPath()).isEmpty());
    const QByteArray earlier = (clip("four.mp4") + "\r\n").toUtf8();
    QVERIFY(writeFile(program + "/preview.m3u", earlier));
    {
        TFileInfoManager list;
        ListCommands::SaveRememberedList(list);
    }
    QCOMPARE(readAll(program + "/preview.m3u"), earlier);
    TFileInfoManager list;
    TBatchAdder adder(&list);
    ListCommands::LoadRememberedList(adder);
    QVERIFY(waitForBatch(adder));
    QCOMPARE(list.GetPathList(), QStringList({clip("four.mp4")}));
}

// Names holding a line break (CR or LF) are written so that they read back whole; the other
// names stay as they were.
void PlayListTest::lineBreaksInNamesReadBack() {
    const QString file = work_ + "/breaks.m3u";
    const QStringList paths{work_ + "/plain.avi", work_ + "/two\nlines.avi",
                            work_ + "/carriage\rreturn.avi", work_ + "/both\r\n%41 #.avi"};
    QString error;
    QVERIFY2(WritePlayList(file, paths, &error), qPrintable(error));
    QStringList read;
    QVERIFY(ReadPlayList(file, read));
    QCOMPARE(read, paths);
    QCOMPARE(readAll(file).left(paths.first().toUtf8().size() + 2),
             paths.first().toUtf8() + "\r\n");
}

QTEST_GUILESS_MAIN(PlayListTest)
#include "tst_playlist.moc"
