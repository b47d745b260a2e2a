// The main window's device side in its four stages (no device type; a device type's
// manufacturers; a manufacturer chosen; a model chosen, video details open), and a conversion
// run: the main window with files on a phone, Convert pressed, and the progress window while it
// converts (written as progress-run.png beside the other pictures). Each shot starts from empty
// remembered settings of its own and the shipped device files in a program folder of its own.

#include "Screenshots.h"

#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace quenlix::screenshots {

namespace {

void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
}

// A program folder with the build's encoder, the shipped device files and their pictures, and
// one clip; made once.
const QString& deviceFolder() {
    static QTemporaryDir dir;
    static QString folder;
    if (!folder.isEmpty() || !dir.isValid()) return folder;
    const QString root = dir.path() + QLatin1Char('/');
    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/");
    copyTree(bin + QStringLiteral("encoder"), root + QStringLiteral("encoder/"));
    QFile::setPermissions(root + QStringLiteral("encoder/encoder"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* file :
         {"MediaPlayer.dat", "MobilePhone.dat", "PocketComputer.dat", "GameConsole.dat"}) {
        QFile::copy(bin + QLatin1String(file), root + QLatin1String(file));
    }
    copyTree(bin + QStringLiteral("Logos"), root + QStringLiteral("Logos/"));
    copyTree(bin + QStringLiteral("Devices"), root + QStringLiteral("Devices/"));
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=120",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=120", "-ac", "2",
         "-shortest", root + QStringLiteral("Summer trip.avi")});
    ffmpeg.waitForFinished(120000);
    folder = root;
    return folder;
}

void choose(QWidget& window, const char* comboName, const QString& text) {
    auto* combo = window.findChild<QComboBox*>(QLatin1String(comboName));
    const int index = combo ? combo->findText(text) : -1;
    if (index < 0) return;
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

void click(QWidget& window, const char* name) {
    if (auto* button = window.findChild<QPushButton*>(QLatin1String(name))) button->click();
}

// Runs the window's events until the device file it loads is in.
void waitForDeviceSide(TMainFrm& window) {
    if (!window.deviceSide().Loading()) return;
    QEventLoop loop;
    QObject::connect(&window, &TMainFrm::deviceTypeApplied, &loop, &QEventLoop::quit);
    loop.exec();
}

// A main window on empty settings of its own, brought to `stage` (1 to 4).
std::unique_ptr<TMainFrm> windowAtStage(int stage) {
    static std::unique_ptr<QTemporaryDir> settings;
    settings = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings->path());
    setProgramFolder(deviceFolder());
    QFile::remove(deviceFolder() + QStringLiteral("preview.m3u"));
    auto window = std::make_unique<TMainFrm>();
    if (stage >= 2) {
        click(*window, "btnMobilePhone");
        waitForDeviceSide(*window);
    }
    if (stage >= 3) choose(*window, "ManufacturerCmb", QStringLiteral("Nokia"));
    if (stage >= 4) {
        choose(*window, "ModelCmb", QStringLiteral("N95"));
        click(*window, "VideoConfigShowBtn");
    }
    return window;
}

const Registration stage1{{QStringLiteral("device-stage1-no-type"), Look::Converter,
                           [] { return std::unique_ptr<QWidget>(windowAtStage(1)); }}};
const Registration stage2{{QStringLiteral("device-stage2-type"), Look::Converter,
                           [] { return std::unique_ptr<QWidget>(windowAtStage(2)); }}};
const Registration stage3{{QStringLiteral("device-stage3-manufacturer"), Look::Converter,
                           [] { return std::unique_ptr<QWidget>(windowAtStage(3)); }}};
const Registration stage4{{QStringLiteral("device-stage4-model"), Look::Converter,
                           [] { return std::unique_ptr<QWidget>(windowAtStage(4)); }}};

// A size to fit into typed beside the video bit rate, the outputs going to a folder that
// QUENLIX_SHOT_DEVICE names (a removable device's, to show "Fit on the device"; the program
// folder without it). "device-fit-device" also ticks the device's box.
std::unique_ptr<QWidget> fitWindow(bool onDevice) {
    auto window = windowAtStage(4);
    const QString folder = qEnvironmentVariableIsSet("QUENLIX_SHOT_DEVICE")
                               ? qEnvironmentVariable("QUENLIX_SHOT_DEVICE")
                               : deviceFolder();
    if (auto* button = window->findChild<QRadioButton*>(QStringLiteral("SaveFilesToFolderRdo")))
        button->click();
    if (auto* path = window->findChild<QLineEdit*>(QStringLiteral("DestPathEdt")))
        path->setText(folder);
    if (auto* size = window->findChild<QLineEdit*>(QStringLiteral("FitSizeEdt"))) {
        size->setText(onDevice ? QString() : QStringLiteral("700"));
        Q_EMIT size->textEdited(size->text());
    }
    if (onDevice) {
        if (auto* box = window->findChild<QCheckBox*>(QStringLiteral("FitDeviceChk"))) box->click();
    }
    return std::unique_ptr<QWidget>(std::move(window));
}

const Registration fit{
    {QStringLiteral("device-fit"), Look::Converter, [] { return fitWindow(false); }}};
const Registration fitDevice{
    {QStringLiteral("device-fit-device"), Look::Converter, [] { return fitWindow(true); }}};

// A model chosen with both groups' details open, the focus on the video quality list as Tab
// leaves it.
const Registration stage4Focus{
    {QStringLiteral("device-stage4-focus"), Look::Converter, [] {
         auto window = windowAtStage(4);
         click(*window, "AudioConfigShowBtn");
         TMainFrm* frame = window.get();
         QTimer::singleShot(300, frame, [frame] {
             frame->activateWindow();
             if (auto* list = frame->findChild<QComboBox*>(QStringLiteral("VideoQualityCmb")))
                 list->setFocus(Qt::TabFocusReason);
         });
         return std::unique_ptr<QWidget>(std::move(window));
     }}};

// Convert is pressed once the window shows; while the run converts, the progress window is
// photographed on its own into the same folder.
const Registration run{
    {QStringLiteral("device-run"), Look::Converter, [] {
         auto window = windowAtStage(4);
         window->fileInfoManager()->AddFile(deviceFolder() + QStringLiteral("Summer trip.avi"));
         TMainFrm* frame = window.get();
         QTimer::singleShot(100, frame, [frame] {
             QTimer::singleShot(1500, [] {
                 QWidget* progress = QApplication::activeModalWidget();
                 if (!progress) return;
                 QPixmap picture = progress->screen()->grabWindow(progress->winId());
                 if (picture.isNull()) picture = progress->grab();
                 const QString out = QDir(QCoreApplication::arguments().value(1))
                                         .filePath(QStringLiteral("progress-run.png"));
                 picture.save(out, "PNG");
             });
             click(*frame, "ConvertBtn");
         });
         return std::unique_ptr<QWidget>(std::move(window));
     }}};

}  // namespace

}  // namespace quenlix::screenshots
