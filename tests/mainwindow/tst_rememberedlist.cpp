#include "ListFixtures.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/PlayList.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>

using namespace quenlix;
using namespace quenlix::test;

namespace {

bool mounted = false;

// Makes `folder` read-only for this process, even for a user the permission bits do not stop
// (root): first by its mode, then, when files can still be created in it, by a read-only bind
// mount of it onto itself in a mount namespace of this process's own. Returns false when neither
// works here.
bool makeReadOnly(const QString& folder) {
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (!IsFolderWritable(folder)) return true;
    const QByteArray path = QFile::encodeName(folder);
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) return false;
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
        0) {
        return false;
    }
    mounted = true;
    return !IsFolderWritable(folder);
}

// Gives the folder back to the temporary folder's clean-up.
void makeWritableAgain(const QString& folder) {
    if (mounted) ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    mounted = false;
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

// An installed copy, whose program folder the user cannot write, remembers its list in the
// user's data folder, and finds it there at the next start.
class RememberedListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readOnlyProgramFolder();
};

void RememberedListTest::readOnlyProgramFolder() {
    QVERIFY2(QFileInfo(realEncoderPath()).isExecutable(),
             qPrintable("the encoder program is not built: " + realEncoderPath()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dataHome = dir.filePath("data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString clip = dir.filePath("clip.avi");
    QVERIFY(makeClip(clip, 1));
    const QString program = installEncoder(dir.filePath("program"), realEncoderPath());
    QVERIFY(!program.isEmpty());
    const bool readOnly = makeReadOnly(program);
    auto restore = qScopeGuard([&] {
        makeWritableAgain(program);
        setProgramFolder(QString());
    });
    if (!readOnly) QSKIP("no way to make a read-only folder on this machine");

    const QString remembered = dataHome + "/Quenlix/preview.m3u";
    QCOMPARE(RememberedListPath(), remembered);
    {
        TFileInfoManager list;
        QCOMPARE(list.AddFile(clip), 0);
        QCOMPARE(list.AddFile(clip), 0);
        ListCommands::SaveRememberedList(list);
    }
    QVERIFY(!QFileInfo::exists(program + "preview.m3u"));
    QFile file(remembered);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), (clip + "\r\n" + clip + "\r\n").toUtf8());

    TFileInfoManager list;
    TBatchAdder adder(&list);
    QSignalSpy finished(&adder, &TBatchAdder::Finished);
    ListCommands::LoadRememberedList(adder);
    QVERIFY(finished.wait(60000));
    QCOMPARE(list.GetPathList(), QStringList({clip, clip}));
}

QTEST_GUILESS_MAIN(RememberedListTest)
#include "tst_rememberedlist.moc"
