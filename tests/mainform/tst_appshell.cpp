// The converter's start and close around the main window (the remembered list kept between
// starts) and its skin: the font, and the one style sheet on every window of the converter.

#include "MainFormHarness.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "app/Skin.h"
#include "conversion/forms/OverwriteFilePromtForm.h"
#include "conversion/forms/ProgressForm.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/PlayList.h"
#include "mainwindow/forms/MainForm.h"
#include "mainwindow/forms/about.h"
#include "platform/ProgramFolder.h"
#include "web/forms/ReportBug.h"
#include "web/forms/RequestDevice.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace quenlix;
using namespace quenlix::test;

class TestAppShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void closeAndStartAgain();
    void closeWithEmptyListKeepsRememberedList();
    void closeDuringStartLoadKeepsTheRest();
    void closeEmitsTerminate();
    void skinsFolder();
    void applicationFont();
    void skinOnEveryWindow_data();
    void skinOnEveryWindow();

private:
    QTemporaryDir dir_;
    MainFormFixtures fixtures_;
    QString program_;
    std::unique_ptr<ScriptedPlatform> platform_;
};

void TestAppShell::initTestCase() {
    // The window remembers its fields and list in the user's folders: keep them in the test's own.
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir_.filePath(QStringLiteral("settings")));
    QVERIFY(dir_.isValid());
    fixtures_ = makeMainFormFixtures(dir_.filePath(QStringLiteral("media")));
    QVERIFY(fixtures_.ok);
}

void TestAppShell::init() {
    platform_ = std::make_unique<ScriptedPlatform>();
    QDir(dir_.filePath(QStringLiteral("program"))).removeRecursively();
    program_ = installEncoder(dir_.filePath(QStringLiteral("program")), realEncoderPath());
    QVERIFY(!program_.isEmpty());
}

void TestAppShell::cleanup() {
    setProgramFolder({});
    platform_.reset();
}

// Close with three files, start again: the same rows in the same order, each described anew; a
// file deleted in between is missing.
void TestAppShell::closeAndStartAgain() {
    const QString gone = dir_.filePath(QStringLiteral("deleted later.avi"));
    QFile::remove(gone);
    QVERIFY(QFile::copy(fixtures_.clipB, gone));
    QStringList before;
    {
        TMainFrm window;
        window.show();
        window.FilesLvwDropFile({fixtures_.clipC, fixtures_.ntsc, gone, fixtures_.clipA});
        QVERIFY(waitForAdds(window));
        QCOMPARE(window.fileInfoManager()->Count(), 4);
        before = rowTexts(window);
        QVERIFY(window.close());
        QVERIFY(window.fileInfoManager() == nullptr);
    }
    const QString remembered = RememberedListPath();
    QCOMPARE(remembered, program_ + QStringLiteral("preview.m3u"));
    QVERIFY(QFile::exists(remembered));
    QVERIFY(QFile::remove(gone));

    TMainFrm window;
    window.show();
    QVERIFY(waitForAdds(window));
    QStringList expected = {before[0], before[1], before[3]};
    expected[2].replace(0, 1, QStringLiteral("3"));
    QCOMPARE(rowTexts(window), expected);
    QCOMPARE(window.fileInfoManager()->GetPathList(),
             (QStringList{fixtures_.clipC, fixtures_.ntsc, fixtures_.clipA}));
}

void TestAppShell::closeWithEmptyListKeepsRememberedList() {
    const QString remembered = RememberedListPath();
    QVERIFY(writeFile(remembered, (fixtures_.clipA + "\r\n" + fixtures_.clipB + "\r\n").toUtf8()));
    {
        TMainFrm window;
        QVERIFY(waitForAdds(window));
        QCOMPARE(window.fileInfoManager()->Count(), 2);
        window.fileInfoManager()->Clear();
        window.close();
    }
    QFile file(remembered);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), (fixtures_.clipA + "\r\n" + fixtures_.clipB + "\r\n").toUtf8());
}

// Closing before the remembered list has been read back loses none of it.
void TestAppShell::closeDuringStartLoadKeepsTheRest() {
    QStringList many;
    for (int i = 0; i < 60; ++i) many << (i % 3 == 0 ? fixtures_.clipA : fixtures_.clipC);
    const QString remembered = RememberedListPath();
    QVERIFY(WritePlayList(remembered, many));
    {
        TMainFrm window;
        window.show();
        QVERIFY(window.fileAdder()->IsRunning());
        QSignalSpy progressed(window.fileAdder(), &TBatchAdder::Progress);
        QVERIFY(progressed.wait(60000));
        QVERIFY(window.fileAdder()->IsRunning());  // closed in the middle of the load
        window.close();
    }
    QStringList read;
    QVERIFY(ReadPlayList(remembered, read));
    QCOMPARE(read, many);
}

void TestAppShell::closeEmitsTerminate() {
    TMainFrm window;
    QSignalSpy terminate(&window, &TMainFrm::terminateRequested);
    window.show();
    window.close();
    window.close();  // a second close does not run the close steps again
    QCOMPARE(terminate.size(), 1);
}

void TestAppShell::skinsFolder() {
    QCOMPARE(TSkinManager::SkinsFolder(), program_ + QStringLiteral("Skins"));
    TSkinManager skin;
    skin.Apply(*qApp);
    QCOMPARE(skin.SkinDirectory, program_ + QStringLiteral("Skins"));
    QVERIFY(!TSkinManager::InternalSkin().isEmpty());
    QCOMPARE(qApp->styleSheet(), TSkinManager::InternalSkin());
}

void TestAppShell::applicationFont() {
    const QFont font = TSkinManager::ApplicationFont();
    QCOMPARE(font.pixelSize(), 11);
    const bool tahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"));
    if (tahoma)
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Tahoma"));
    else
        QCOMPARE(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

void TestAppShell::skinOnEveryWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "main";
    QTest::newRow("progress window") << "progress";
    QTest::newRow("overwrite prompt") << "prompt";
    QTest::newRow("About") << "about";
    QTest::newRow("bug report") << "bug";
    QTest::newRow("device request") << "device";
}

// With the skin applied, each window is painted dark with light text, and its input fields are
// light blue-grey.
void TestAppShell::skinOnEveryWindow() {
    QFETCH(QString, window);
    TSkinManager skin;
    skin.Apply(*qApp);
    std::unique_ptr<QWidget> widget;
    if (window == "main")
        widget = std::make_unique<TMainFrm>();
    else if (window == "progress")
        widget = std::make_unique<TProgressFrm>();
    else if (window == "prompt")
        widget = std::make_unique<TOverwriteFilePromt>();
    else if (window == "about")
        widget = std::make_unique<TAboutForm>();
    else if (window == "bug")
        widget = std::make_unique<TfrmReportBug>();
    else
        widget = std::make_unique<TformRequestDevice>();
    widget->ensurePolished();
    const QImage shot = widget->grab().toImage();
    // The top left corner holds no control in any of these windows.
    const QColor corner = shot.pixelColor(2, 2);
    QVERIFY2(corner.lightness() < 60, qPrintable(corner.name()));

    const QList<QLabel*> labels = widget->findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    for (QLabel* label : labels) {
        label->ensurePolished();
        QVERIFY2(label->palette().color(label->foregroundRole()).lightness() > 140,
                 qPrintable(label->objectName()));
    }
    for (QLineEdit* edit : widget->findChildren<QLineEdit*>()) {
        if (!edit->isEnabled()) continue;  // the skin greys disabled fields on purpose
        edit->ensurePolished();
        QCOMPARE(edit->palette().color(QPalette::Base), QColor(197, 207, 235));
    }
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
