// The converter's start: the files named on the command line, and where they go in the list
// (after the remembered list, in their order, through the window's adder).

#include "MainFormHarness.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "app/ConverterApp.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/PlayList.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

class TestConverterApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startFiles_data();
    void startFiles();
    void filesFollowTheRememberedList();
    void folderAddsItsVideos();
    void goneRememberedFileNamed();
};

void TestConverterApp::startFiles_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");
    const QString here = QDir::currentPath();
    QTest::newRow("none") << QStringList{"marvessa"} << QStringList{};
    QTest::newRow("absolute, in order")
        << QStringList{"marvessa", "/v/b.avi", "/v/a.mp4"} << QStringList{"/v/b.avi", "/v/a.mp4"};
    QTest::newRow("relative") << QStringList{"marvessa", "clip one.avi", "../x/y.mp4"}
                              << QStringList{here + "/clip one.avi",
                                             QDir::cleanPath(here + "/../x/y.mp4")};
    QTest::newRow("options left out")
        << QStringList{"marvessa", "--verbose", "/v/a.avi"} << QStringList{"/v/a.avi"};
    QTest::newRow("after --, a dash is a name")
        << QStringList{"marvessa", "--", "-odd.avi", "/v/b.avi"}
        << QStringList{here + "/-odd.avi", "/v/b.avi"};
    QTest::newRow("file address") << QStringList{"marvessa", "file:///v/with%20blank.avi"}
                                  << QStringList{"/v/with blank.avi"};
}

void TestConverterApp::startFiles() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QCOMPARE(StartFiles(arguments), files);
}

void TestConverterApp::filesFollowTheRememberedList() {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MainFormFixtures fixtures = makeMainFormFixtures(dir.filePath("media"));
    QVERIFY(fixtures.ok);
    const QString program = installEncoder(dir.filePath("program"), realEncoderPath());
    QVERIFY(!program.isEmpty());
    QVERIFY(WritePlayList(program + kRememberedListName, {fixtures.clipC}));
    ScriptedPlatform platform;

    QStringList rows;
    const int status =
        RunConverter(*qApp, {fixtures.clipB, fixtures.clipA}, [&rows](TMainFrm& window) {
            waitForAdds(window);
            rows = rowTexts(window);
            window.close();
        });
    setProgramFolder({});

    QCOMPARE(status, 0);
    QCOMPARE(rows.size(), 3);
    const QStringList expected{QFileInfo(fixtures.clipC).fileName(),
                               QFileInfo(fixtures.clipB).fileName(),
                               QFileInfo(fixtures.clipA).fileName()};
    for (int i = 0; i < 3; ++i)
        QVERIFY2(rows.at(i).section(QLatin1Char('|'), 1, 1) == expected.at(i),
                 qPrintable(rows.join(QLatin1Char(' '))));
}

// `marvessa FOLDER` adds the folder's videos as the folder add does: the folder's own files in
// name order, then each subfolder's; a file that is no video is left out.
void TestConverterApp::folderAddsItsVideos() {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MainFormFixtures fixtures = makeMainFormFixtures(dir.filePath("media"));
    QVERIFY(fixtures.ok);
    QVERIFY(!installEncoder(dir.filePath("program"), realEncoderPath()).isEmpty());
    const QString folder = dir.filePath("videos");
    QVERIFY(QDir().mkpath(folder + "/sub"));
    QVERIFY(QFile::copy(fixtures.clipA, folder + "/clip10.avi"));
    QVERIFY(QFile::copy(fixtures.clipB, folder + "/clip2.avi"));
    QVERIFY(QFile::copy(fixtures.clipC, folder + "/sub/clip1.avi"));
    QVERIFY(writeFile(folder + "/notes.txt", "not a video"));
    ScriptedPlatform platform;

    QStringList paths;
    const int status = RunConverter(*qApp, {folder}, [&paths](TMainFrm& window) {
        waitForAdds(window);
        paths = window.fileInfoManager()->GetPathList();
        window.close();
    });
    setProgramFolder({});

    QCOMPARE(status, 0);
    QCOMPARE(paths, (QStringList{folder + "/clip2.avi", folder + "/clip10.avi",
                                 folder + "/sub/clip1.avi"}));
    QVERIFY(platform.dialogs.calls.isEmpty());
}

// A remembered file that has gone since the last start is named in the box after the start's
// add, with its reason; the others are in the list.
void TestConverterApp::goneRememberedFileNamed() {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const MainFormFixtures fixtures = makeMainFormFixtures(dir.filePath("media"));
    QVERIFY(fixtures.ok);
    const QString program = installEncoder(dir.filePath("program"), realEncoderPath());
    QVERIFY(!program.isEmpty());
    const QString gone = dir.filePath("moved away.avi");
    QVERIFY(WritePlayList(program + kRememberedListName, {fixtures.clipC, gone}));
    ScriptedPlatform platform;

    QStringList paths;
    const int status = RunConverter(*qApp, {}, [&paths](TMainFrm& window) {
        waitForAdds(window);
        paths = window.fileInfoManager()->GetPathList();
        window.close();
    });
    setProgramFolder({});

    QCOMPARE(status, 0);
    QCOMPARE(paths, QStringList{fixtures.clipC});
    QCOMPARE(platform.dialogs.calls.size(), 1);
    QCOMPARE(platform.dialogs.calls.first().text,
             QStringLiteral("Some files were not added to the list:"));
    QCOMPARE(
        platform.dialogs.calls.first().copyable,
        QStringLiteral("The file \"%1\" was not added.\n    the file does not exist").arg(gone));
}

QTEST_MAIN(TestConverterApp)
#include "tst_converterapp.moc"
