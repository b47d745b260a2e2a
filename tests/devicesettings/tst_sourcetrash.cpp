// "Delete files after conversion" in the main window with the real encoder: Convert asks once how
// many sources go to the trash, and once more for sources on a file system without a trash (a
// tmpfs mounted by the test, where no trash folder can be made; those rows are skipped where
// mounting is refused); the answers decide what becomes of each source after its output is
// checked: moved to the trash (by a rename: the same file), deleted for good, or kept.

#include "FormProbe.h"
#include "MainWindowProbe.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "mainwindow/FileInfoManager.h"
#include "mainwindow/PlayList.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

class TestSourceTrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void convertAsksAndTrashes_data();
    void convertAsksAndTrashes();

private:
    template <typename T>
    T* get(TMainFrm& window, const char* name) {
        return NamedControl<T>(&window, name);
    }
    QTemporaryDir dir_;
    QString clip_;
    QString usb_;  // a file system where no trash can be had; empty where none could be mounted
    ScopedTmpfs tmpfs_;
};

void TestSourceTrash::initTestCase() {
    QLocale::setDefault(QLocale::c());
    QVERIFY(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    const QString program = installEncoder(dir_.filePath("program"), realEncoderPath());
    QVERIFY(!program.isEmpty());
    QVERIFY(QFile::copy(QStringLiteral(QUENLIX_BIN_DIR "/MobilePhone.dat"),
                        program + "MobilePhone.dat"));
    clip_ = dir_.filePath("clip.avi");
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-f",
                         "lavfi", "-i", "sine=duration=2", "-shortest", "-c:v", "mpeg4", clip_}));
    // A stick without a trash: its top folder holds a file where the user's trash folder would
    // be, so none can be made there, and the home trash is on another file system.
    const QString usb = dir_.filePath("usb");
    if (tmpfs_.mount(usb, QStringLiteral("16m"))) {
        QVERIFY(writeFile(usb + QStringLiteral("/.Trash-%1").arg(::getuid()), "not a folder"));
        usb_ = usb;
    }
}

void TestSourceTrash::cleanupTestCase() {
    QVERIFY(tmpfs_.unmount());
    setProgramFolder({});
}

void TestSourceTrash::convertAsksAndTrashes_data() {
    QTest::addColumn<QStringList>("places");     // of each source: "home" or "usb"
    QTest::addColumn<QList<int>>("answers");     // to the questions, in order
    QTest::addColumn<QStringList>("questions");  // "USB" stands for the stick's folder
    QTest::addColumn<QStringList>("fates");      // of each source: trashed, deleted or kept
    const int yes = Dialogs::Yes;
    const int no = Dialogs::No;
    const QString oneToTrash = QStringLiteral(
        "1 source file will be moved to the trash once its output is converted and checked. "
        "Move it to the trash? (No: it is converted and kept.)");
    const QString twoToTrash = QStringLiteral(
        "2 source files will be moved to the trash, each once its output is converted and "
        "checked. Move them to the trash? (No: they are converted and kept.)");
    const QString oneForGood = QStringLiteral(
        "1 source file is on a file system without a trash (USB): it cannot be moved to the "
        "trash, and deleting it cannot be undone. Delete it for good once its output is "
        "converted and checked? (No: it is converted and kept.)");
    QTest::newRow("to the trash") << QStringList{"home", "home"} << QList<int>{yes}
                                  << QStringList{twoToTrash} << QStringList{"trashed", "trashed"};
    QTest::newRow("No keeps the sources")
        << QStringList{"home"} << QList<int>{no} << QStringList{oneToTrash} << QStringList{"kept"};
    QTest::newRow("no trash, kept")
        << QStringList{"usb"} << QList<int>{no} << QStringList{oneForGood} << QStringList{"kept"};
    QTest::newRow("no trash, deleted for good")
        << QStringList{"usb"} << QList<int>{yes} << QStringList{oneForGood}
        << QStringList{"deleted"};
    QTest::newRow("one of each") << QStringList{"home", "usb"} << QList<int>{yes, no}
                                 << QStringList{oneToTrash, oneForGood}
                                 << QStringList{"trashed", "kept"};
    QTest::newRow("No to the trash asks nothing more")
        << QStringList{"home", "usb"} << QList<int>{no} << QStringList{oneToTrash}
        << QStringList{"kept", "kept"};
}

void TestSourceTrash::convertAsksAndTrashes() {
    QFETCH(QStringList, places);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, fates);
    if (places.contains("usb") && usb_.isEmpty())
        QSKIP("no tmpfs can be mounted here for a file system without a trash");

    static int round = 0;
    ++round;
    const QString home = dir_.filePath(QStringLiteral("home%1").arg(round));
    ScopedTrashHome trash(home);
    const QString out = dir_.filePath(QStringLiteral("out%1").arg(round));
    QVERIFY(QDir().mkpath(out));
    QStringList sources;
    QStringList identities;
    for (int i = 0; i < places.size(); ++i) {
        const QString folder = places.at(i) == "usb" ? usb_ : home + QStringLiteral("/Videos");
        QVERIFY(QDir().mkpath(folder));
        const QString source = folder + QStringLiteral("/clip%1-%2.avi").arg(round).arg(i);
        QVERIFY(QFile::copy(clip_, source));
        sources << source;
        identities << fileIdentity(source);
    }
    for (QString& question : questions) question.replace(QStringLiteral("USB"), usb_);

    // Each window starts with an empty list, not the one the last row's window left.
    QFile::remove(RememberedListPath());
    ScriptedPlatform platform;
    auto window = std::make_unique<TMainFrm>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const QString& source : sources) {
        platform.dialogs.fileAnswers.enqueue({source});
        window->DoAddFile();
    }
    QCOMPARE(window->fileInfoManager()->Count(), sources.size());
    get<QPushButton>(*window, "btnMobilePhone")->click();
    QCOMPARE(WaitForDeviceSide(*window), QString());
    ChooseInCombo(*window, "ManufacturerCmb", "Nokia");
    ChooseInCombo(*window, "ModelCmb", "N95");
    ChooseInCombo(*window, "VideoQualityCmb", "Low");
    ChooseInCombo(*window, "AudioQualityCmb", "Low");
    get<QRadioButton>(*window, "SaveFilesToFolderRdo")->click();
    get<QLineEdit>(*window, "DestPathEdt")->setText(out);
    get<QCheckBox>(*window, "DeleteAfterConversionChk")->setChecked(true);

    for (const int answer : answers) platform.dialogs.messageAnswers.enqueue(answer);
    platform.dialogs.calls.clear();
    get<QPushButton>(*window, "ConvertBtn")->click();

    QStringList asked;
    for (const ScriptedDialogs::Call& call : platform.dialogs.calls) {
        if (!(call.buttons & Dialogs::Yes)) continue;
        asked << call.text;
        QCOMPARE(call.buttons, Dialogs::Yes | Dialogs::No | Dialogs::NoIsDefault);
        QCOMPARE(call.owner, window.get());
    }
    QCOMPARE(asked, questions);

    for (int i = 0; i < sources.size(); ++i) {
        const QString& source = sources.at(i);
        const QString name = QFileInfo(source).fileName();
        QVERIFY2(QFileInfo(out + "/" + QFileInfo(source).completeBaseName() + ".mp4").size() > 1000,
                 qPrintable(source));
        const QString& fate = fates.at(i);
        if (fate == "kept") {
            QCOMPARE(fileIdentity(source), identities.at(i));
            QVERIFY(!trash.trashed().contains(name));
        } else if (fate == "trashed") {
            QVERIFY(!QFileInfo::exists(source));
            QVERIFY2(trash.trashed().contains(name), qPrintable(trash.trashed().join(' ')));
            // Moved, not copied: the file in the trash is the source itself.
            QCOMPARE(fileIdentity(trash.filesFolder() + "/" + name), identities.at(i));
            QCOMPARE(trash.originalPathOf(name), source);
        } else {  // deleted for good: nowhere
            QVERIFY(!QFileInfo::exists(source));
            QVERIFY(!trash.trashed().contains(name));
        }
    }
    if (!usb_.isEmpty()) {
        // Nothing was put on the stick but what the test put there.
        QVERIFY(QFileInfo(usb_ + QStringLiteral("/.Trash-%1").arg(::getuid())).isFile());
        QVERIFY(!QFileInfo::exists(usb_ + "/.Trash"));
    }
    window->close();
}

QTEST_MAIN(TestSourceTrash)
#include "tst_sourcetrash.moc"
