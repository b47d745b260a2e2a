// Where an installed copy keeps the remembered list: never in its program folder when that
// folder belongs to someone else or lies under a system prefix, even when the running user
// (root) could write there.

#include "mainwindow/PlayList.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace quenlix;

class TestInstalledCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { setProgramFolder({}); }

    void systemPrefixes_data();
    void systemPrefixes();
    void rememberedListLocation_data();
    void rememberedListLocation();
};

void TestInstalledCopy::systemPrefixes_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("installed");
    QTest::newRow("/usr/lib/quenlix") << "/usr/lib/quenlix/" << true;
    QTest::newRow("/usr/local/lib/quenlix") << "/usr/local/lib/quenlix" << true;
    QTest::newRow("/opt/quenlix") << "/opt/quenlix/" << true;
}

void TestInstalledCopy::systemPrefixes() {
    QFETCH(QString, folder);
    QFETCH(bool, installed);
    QCOMPARE(IsInstalledCopy(folder), installed);
}

void TestInstalledCopy::rememberedListLocation_data() {
    QTest::addColumn<bool>("foreignOwner");
    QTest::addColumn<bool>("inProgramFolder");
    QTest::newRow("the user's own program folder (build tree, portable copy)") << false << true;
    QTest::newRow("a program folder owned by another user") << true << false;
}

void TestInstalledCopy::rememberedListLocation() {
    QFETCH(bool, foreignOwner);
    QFETCH(bool, inProgramFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath("program");
    QVERIFY(QDir().mkpath(program));
    if (foreignOwner) {
        if (::geteuid() != 0) QSKIP("giving a folder to another user needs root");
        // An unused uid: the folder is someone else's, and root can still write into it.
        QVERIFY(::chown(QFile::encodeName(program).constData(), 52017, 52017) == 0);
        QVERIFY(IsFolderWritable(program));
    }
    setProgramFolder(program);
    const QString path = RememberedListPath();
    const QString userData =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quenlix/";
    QCOMPARE(path, (inProgramFolder ? programFolder() : userData) + kRememberedListName);
}

QTEST_GUILESS_MAIN(TestInstalledCopy)
#include "tst_installedcopy.moc"
