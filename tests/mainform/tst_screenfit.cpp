// The main window on screens of every size and scale: at its designed size where the screen has
// room, as large as the screen holds where it has not, every control reachable by Tab (scrolled
// into sight), and the conversion list and the file information growing with a larger window.
// Run once per screen and scale factor (CMakeLists.txt: tests/screens, QT_SCALE_FACTOR).

#include "FormProbe.h"
#include "MainWindowProbe.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "app/Skin.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

const QSize kDesign(856, 643);

bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
    }
    return true;
}

QRect availableArea(const QWidget& window) {
    return window.screen()->availableGeometry();
}

}  // namespace

class TestScreenFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensToFit();
    void everyControlReachableByTab();
    void growsWithTheWindow();

private:
    // The window with a model chosen and both groups of values open: the most the device side
    // shows.
    std::unique_ptr<TMainFrm> fullWindow();

    QTemporaryDir dir_;
    std::unique_ptr<ScriptedPlatform> platform_;
};

void TestScreenFit::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    TSkinManager skin;
    skin.Apply(*qApp);
    qInfo("screen %s, available %dx%d, scale %s",
          qPrintable(QGuiApplication::primaryScreen()->name()),
          QGuiApplication::primaryScreen()->availableGeometry().width(),
          QGuiApplication::primaryScreen()->availableGeometry().height(),
          qgetenv("QT_SCALE_FACTOR").constData());
}

void TestScreenFit::init() {
    platform_ = std::make_unique<ScriptedPlatform>();
    QDir(dir_.filePath("program")).removeRecursively();
    QFile::remove(dir_.filePath("settings/Torlenza.conf"));
    const QString program = installEncoder(dir_.filePath("program"), realEncoderPath());
    QVERIFY(!program.isEmpty());
    const QString shipped = QStringLiteral(QUENLIX_BIN_DIR "/");
    QVERIFY(QFile::copy(shipped + "MobilePhone.dat", program + "MobilePhone.dat"));
    QVERIFY(copyTree(shipped + "Logos", program + "Logos/"));
    QVERIFY(copyTree(shipped + "Devices", program + "Devices/"));
}

void TestScreenFit::cleanup() {
    setProgramFolder({});
    platform_.reset();
}

std::unique_ptr<TMainFrm> TestScreenFit::fullWindow() {
    auto window = std::make_unique<TMainFrm>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    NamedControl<QPushButton>(window.get(), "btnMobilePhone")->click();
    WaitForDeviceSide(*window);
    ChooseInCombo(*window, "ManufacturerCmb", QStringLiteral("Nokia"));
    ChooseInCombo(*window, "ModelCmb", QStringLiteral("N95"));
    NamedControl<QPushButton>(window.get(), "VideoConfigShowBtn")->click();
    NamedControl<QPushButton>(window.get(), "AudioConfigShowBtn")->click();
    QTest::qWait(50);  // the layouts settle
    return window;
}

// The whole window, frame included, lies inside the screen's available area; it has its
// designed size wherever the area holds it, and is resizable.
void TestScreenFit::opensToFit() {
    TMainFrm window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const QRect area = availableArea(window);
    const QRect frame = window.frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())
                                                  .arg(area.width())
                                                  .arg(area.height())));
    const QSize frameExtra = frame.size() - window.size();
    const bool designFits = kDesign.width() + frameExtra.width() <= area.width() &&
                            kDesign.height() + frameExtra.height() <= area.height();
    if (designFits)
        QCOMPARE(window.size(), kDesign);
    else
        QVERIFY(window.width() < kDesign.width() || window.height() < kDesign.height());
    QVERIFY(window.minimumWidth() < window.maximumWidth());
    QVERIFY(window.minimumHeight() < window.maximumHeight());
}

// Tab goes through every control of the window, Convert included; each one it reaches is in
// sight, scrolled into the window where the window is smaller than its contents.
void TestScreenFit::everyControlReachableByTab() {
    auto window = fullWindow();
    QVERIFY(window);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* scroll = NamedControl<QScrollArea>(window.get(), "ClientScroll");
    QWidget* viewport = scroll->viewport();
    auto* convert = NamedControl<QPushButton>(window.get(), "ConvertBtn");
    QVERIFY(convert->isVisible());
    // From the list, the first control of the window, to Convert, the last.
    NamedControl<QWidget>(window.get(), "FilesLvw")->setFocus(Qt::TabFocusReason);

    QStringList reached{QStringLiteral("FilesLvw")};
    for (int presses = 0; presses < 120 && !convert->hasFocus(); ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        if (!viewport->isAncestorOf(focused)) continue;  // outside the scrolling area
        reached << focused->objectName();
        // The control's place in the scrolling area's visible part: all of it, or as much of it
        // as the visible part can hold.
        const QRect place(focused->mapTo(viewport, QPoint(0, 0)), focused->size());
        const QRect shown = place.intersected(viewport->rect());
        QVERIFY2(shown.width() >= std::min(place.width(), viewport->width()) &&
                     shown.height() >= std::min(place.height(), viewport->height()),
                 qPrintable(QStringLiteral("%1 out of sight").arg(focused->objectName())));
    }
    QVERIFY2(convert->hasFocus(), qPrintable(reached.join(' ')));
    for (const char* name : {"btnMediaPlayer", "ManufacturerCmb", "SamplingEdt", "AskOverwriteRdo",
                             "SetConvertedAsOriginalChk", "ConvertBtn"})
        QVERIFY2(reached.contains(QLatin1String(name)), name);
    // Where the window is smaller than its contents can be, they scroll; otherwise they fit.
    const QWidget* client = NamedControl<QWidget>(window.get(), "ClientArea");
    const bool smaller =
        window->width() < client->minimumWidth() || window->height() < client->minimumHeight();
    const bool scrolls =
        scroll->horizontalScrollBar()->maximum() > 0 || scroll->verticalScrollBar()->maximum() > 0;
    QCOMPARE(scrolls, smaller);
    if (!smaller) QCOMPARE(client->size(), scroll->viewport()->size());
}

// A larger window gives the list and the file information more room; the device side keeps its
// width and Convert stays in sight at its bottom right.
void TestScreenFit::growsWithTheWindow() {
    auto window = fullWindow();
    QVERIFY(window);
    NamedControl<QWidget>(window.get(), "ShowFileInfoChk");
    auto* list = NamedControl<QTreeView>(window.get(), "FilesLvw");
    auto* info = NamedControl<QWidget>(window.get(), "FileInfoPanelWrap");
    auto* path = NamedControl<QLabel>(window.get(), "lblPath");
    auto* sampling = NamedControl<QLabel>(window.get(), "SamplingInfo");
    auto* output = NamedControl<QWidget>(window.get(), "OutputPanel");
    auto* convert = NamedControl<QPushButton>(window.get(), "ConvertBtn");
    const QSize before = window->size();
    const QSize listBefore = list->size();
    const int nameBefore = list->header()->sectionSize(1);
    const int infoBefore = info->width();
    const int pathBefore = path->width();
    const int samplingBefore = sampling->width();

    window->resize(before + QSize(300, 200));
    QTRY_COMPARE(window->size(), before + QSize(300, 200));
    QTRY_VERIFY(list->width() > listBefore.width());
    const int wider = window->width() - std::max(before.width(), kDesign.width());
    QCOMPARE(info->width() - infoBefore, list->width() - listBefore.width());
    QVERIFY(list->height() > listBefore.height());
    // The file names get the list's extra width.
    QCOMPARE(list->header()->sectionSize(1) - nameBefore, list->width() - listBefore.width());
    QCOMPARE(path->width() - pathBefore, info->width() - infoBefore);
    QCOMPARE(sampling->width() - samplingBefore, info->width() - infoBefore);
    if (before.width() >= kDesign.width()) QCOMPARE(list->width() - listBefore.width(), wider);
    QCOMPARE(output->width(), 571);
    // Convert at the bottom right of the device side, all of it in the window.
    auto* scroll = NamedControl<QScrollArea>(window.get(), "ClientScroll");
    if (window->height() >= kDesign.height()) {
        const QRect place(convert->mapTo(scroll->viewport(), QPoint(0, 0)), convert->size());
        QVERIFY(scroll->viewport()->rect().contains(place));
        QVERIFY(place.bottom() > scroll->viewport()->height() - 60);
    }
}

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
