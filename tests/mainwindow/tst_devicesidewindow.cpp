// The main window's device side as a user meets it: the device file read away from the window's
// thread while the window keeps answering, a file that cannot be read reported, and the places of
// the controls from the first screen to a chosen model.

#include "FormProbe.h"
#include "MainWindowProbe.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "app/Skin.h"
#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/InterfaceFieldsShot.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

QByteArray players() {
    const QString level = QStringLiteral(
        "<%1><Video><BitRate>300</BitRate><FrameRate>25</FrameRate></Video><Audio><BitRate>96"
        "</BitRate><Sampling>44100</Sampling><Channels>2</Channels></Audio></%1>");
    const QString qualities = QStringLiteral("<Qualities>") + level.arg("Best") +
                              level.arg("Good") + level.arg("Medium") + level.arg("Low") +
                              QStringLiteral("</Qualities>");
    const QString model = QStringLiteral(
                              "<Model><Name>%1</Name><Image>Devices/%1.jpg</Image>"
                              "<ResolutionX>320</ResolutionX><ResolutionY>240</ResolutionY>"
                              "<VideoCodec>mpeg4</VideoCodec><AudioCodec>aac</AudioCodec>"
                              "<FileFormat>mp4</FileFormat>%2</Model>")
                              .arg("%1", qualities);
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices><Manufacturer><Name>Apple</Name>"
            "<Logo>Logos/apple.jpg</Logo><Models>" +
            model.arg("iPod") + model.arg("Nano") +
            "</Models></Manufacturer><Manufacturer><Name>Creative</Name><Models>" +
            model.arg("Zen") + "</Models></Manufacturer></Devices>\n")
        .toUtf8();
}

bool writePicture(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "JPG");
}

// Where `widget` sits in its window.
QRect placeInWindow(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Runs the window's events until a timer posted now has fired.
void runPendingEvents() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

class TestDeviceSideWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void deviceFileIsReadOffTheWindowThread();
    void unreadableDeviceFileIsReported();
    void clickWhileLoadingIsNotTaken();
    void listsKeepTheirPlaces();
    void fileInfoBoxAndPanelAgree();
    void storedFileInfoChoiceAtStart();
    void hintUntilATypeIsChosen();
    void labelsAndTitles();
    void tabFollowsTheScreen();

private:
    std::unique_ptr<TMainFrm> startWindow();
    template <typename T>
    T* get(const char* name) {
        return NamedControl<T>(window_.get(), name);
    }
    void choose(const char* comboName, const QString& text);

    std::unique_ptr<QTemporaryDir> dir_;
    QString program_;
    std::unique_ptr<ScriptedPlatform> platform_;
    std::unique_ptr<TMainFrm> window_;
};

void TestDeviceSideWindow::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->filePath("settings"));
    program_ = dir_->filePath("program/");
    QVERIFY(QDir().mkpath(program_));
    setProgramFolder(program_);
    QVERIFY(writeFile(program_ + "MediaPlayer.dat", players()));
    QVERIFY(writePicture(program_ + "Logos/apple.jpg", 100, 40));
    QVERIFY(writePicture(program_ + "Devices/iPod.jpg", 50, 60));
    platform_ = std::make_unique<ScriptedPlatform>();
}

void TestDeviceSideWindow::cleanup() {
    window_.reset();
    platform_.reset();
    setProgramFolder({});
    dir_.reset();
}

std::unique_ptr<TMainFrm> TestDeviceSideWindow::startWindow() {
    auto window = std::make_unique<TMainFrm>();
    window->show();
    WaitForDeviceSide(*window);
    return window;
}

void TestDeviceSideWindow::choose(const char* comboName, const QString& text) {
    auto* combo = get<QComboBox>(comboName);
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("%1 has no %2").arg(comboName, text)));
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// The reader is held on its thread until the test lets it go: meanwhile the click has returned,
// the pressed button shows and the window's events run; the result then arrives by the signal.
void TestDeviceSideWindow::deviceFileIsReadOffTheWindowThread() {
    window_ = startWindow();
    QSemaphore gate;
    // A check that fails while the reader waits still lets it go before the gate goes.
    const auto letGo = qScopeGuard([&] {
        gate.release();
        WaitForDeviceSide(*window_);
    });
    std::atomic<QThread*> readerThread = nullptr;
    window_->setDeviceFileReader([&](const QString& path) {
        readerThread = QThread::currentThread();
        gate.acquire();
        return DeviceSideConfig::ReadDeviceFile(path);
    });
    QSignalSpy applied(window_.get(), &TMainFrm::deviceTypeApplied);

    get<QPushButton>("btnMediaPlayer")->click();
    QVERIFY(window_->deviceSide().Loading());
    QVERIFY(get<QPushButton>("btnMediaPlayer")->isChecked());
    runPendingEvents();
    window_->repaint();
    QVERIFY(window_->deviceSide().Loading());
    QCOMPARE(applied.size(), 0);
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->count(), 0);

    gate.release();
    QCOMPARE(WaitForDeviceSide(*window_), QString());
    QCOMPARE(applied.size(), 1);
    QCOMPARE(applied[0][0].toString(), QString());
    QVERIFY(readerThread.load() != nullptr);
    QVERIFY(readerThread.load() != QThread::currentThread());
    QVERIFY(!window_->deviceSide().Loading());
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->count(), 2);
    QVERIFY(get<QComboBox>("ManufacturerCmb")->isVisible());
    QCOMPARE(platform_->dialogs.calls.size(), 0);
}

void TestDeviceSideWindow::unreadableDeviceFileIsReported() {
    QVERIFY(writeFile(program_ + "MediaPlayer.dat", "<Devices><Manufacturer>"));
    window_ = startWindow();
    QSignalSpy applied(window_.get(), &TMainFrm::deviceTypeApplied);
    get<QPushButton>("btnMediaPlayer")->click();
    QCOMPARE(WaitForDeviceSide(*window_), QStringLiteral("Error on load from MediaPlayer.dat"));
    QCOMPARE(applied.size(), 1);
    QCOMPARE(platform_->dialogs.calls.size(), 1);
    const auto& box = platform_->dialogs.calls[0];
    QCOMPARE(box.kind, QStringLiteral("messageBox"));
    QCOMPARE(box.text, QStringLiteral("Error on load from MediaPlayer.dat"));
    QCOMPARE(box.caption, QStringLiteral("Quenlix"));
    QVERIFY(!window_->deviceSide().HasStore());
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->count(), 0);
}

// A second choice made while a file loads is not taken; the controls keep showing the load's.
void TestDeviceSideWindow::clickWhileLoadingIsNotTaken() {
    QVERIFY(writeFile(program_ + "MobilePhone.dat", players()));
    window_ = startWindow();
    QSemaphore gate;
    const auto letGo = qScopeGuard([&] {
        gate.release();
        WaitForDeviceSide(*window_);
    });
    window_->setDeviceFileReader([&](const QString& path) {
        gate.acquire();
        return DeviceSideConfig::ReadDeviceFile(path);
    });
    get<QPushButton>("btnMediaPlayer")->click();
    get<QPushButton>("btnMobilePhone")->click();
    QCOMPARE(window_->deviceSide().DeviceType(), 1);
    QVERIFY(get<QPushButton>("btnMediaPlayer")->isChecked());
    QVERIFY(!get<QPushButton>("btnMobilePhone")->isChecked());
    gate.release();
    QCOMPARE(WaitForDeviceSide(*window_), QString());
    QCOMPARE(window_->deviceSide().DeviceType(), 1);
    QCOMPARE(window_->deviceSide().DeviceFile(), QStringLiteral("MediaPlayer.dat"));
}

// The logo and the device picture have their places from the start: the two lists neither move
// nor shrink when a manufacturer and a model are chosen.
void TestDeviceSideWindow::listsKeepTheirPlaces() {
    window_ = startWindow();
    get<QPushButton>("btnMediaPlayer")->click();
    QCOMPARE(WaitForDeviceSide(*window_), QString());
    runPendingEvents();
    auto* makers = get<QComboBox>("ManufacturerCmb");
    auto* models = get<QComboBox>("ModelCmb");
    QVERIFY(makers->isVisible());
    const QRect makersAtStage2 = placeInWindow(makers);

    choose("ManufacturerCmb", "Apple");
    runPendingEvents();
    QVERIFY(get<QLabel>("ManufacturerImage")->isVisible());
    QVERIFY(models->isVisible());
    QCOMPARE(placeInWindow(makers), makersAtStage2);
    const QRect modelsAtStage3 = placeInWindow(models);

    choose("ModelCmb", "iPod");
    runPendingEvents();
    QVERIFY(get<QLabel>("DeviceImage")->isVisible());
    QVERIFY(get<QPushButton>("ConvertBtn")->isVisible());
    QCOMPARE(placeInWindow(makers), makersAtStage2);
    QCOMPARE(placeInWindow(models), modelsAtStage3);

    // Details opened below do not push them either.
    get<QPushButton>("VideoConfigShowBtn")->click();
    get<QPushButton>("AudioConfigShowBtn")->click();
    runPendingEvents();
    QCOMPARE(placeInWindow(makers), makersAtStage2);
    QCOMPARE(placeInWindow(models), modelsAtStage3);
}

// The "Show File Info" box and the panel say the same thing at first start, after each click and
// across device type changes, which keep what the user chose.
void TestDeviceSideWindow::fileInfoBoxAndPanelAgree() {
    QVERIFY(writeFile(program_ + "MobilePhone.dat", players()));
    window_ = startWindow();
    auto* box = get<QCheckBox>("ShowFileInfoChk");
    auto* panel = get<QFrame>("FileInfoPanel");
    QVERIFY(box->isChecked());
    QVERIFY(panel->isVisible());

    box->click();
    QVERIFY(!box->isChecked());
    QVERIFY(!panel->isVisible());
    get<QPushButton>("btnMediaPlayer")->click();
    QCOMPARE(WaitForDeviceSide(*window_), QString());
    QVERIFY(!box->isChecked());
    QVERIFY(!panel->isVisible());

    box->click();
    QVERIFY(box->isChecked());
    QVERIFY(panel->isVisible());
    get<QPushButton>("btnMobilePhone")->click();
    QCOMPARE(WaitForDeviceSide(*window_), QString());
    QVERIFY(box->isChecked());
    QVERIFY(panel->isVisible());

    // Back to the first type, whose remembered box was unticked: the user's choice stays.
    get<QPushButton>("btnMediaPlayer")->click();
    QCOMPARE(WaitForDeviceSide(*window_), QString());
    QVERIFY(box->isChecked());
    QVERIFY(panel->isVisible());
}

// At start the remembered box comes back with its type, and the panel follows it.
void TestDeviceSideWindow::storedFileInfoChoiceAtStart() {
    {
        TInterfaceFieldsShot shot(1);
        shot.WriteFlag(QStringLiteral("ShowFileInfo"), false);
    }
    window_ = startWindow();
    QCOMPARE(window_->deviceSide().DeviceType(), 1);
    QVERIFY(!get<QCheckBox>("ShowFileInfoChk")->isChecked());
    QVERIFY(!get<QFrame>("FileInfoPanel")->isVisible());
}

void TestDeviceSideWindow::hintUntilATypeIsChosen() {
    window_ = startWindow();
    auto* hint = get<QLabel>("TypeHintLbl");
    QCOMPARE(hint->text(), QStringLiteral("Choose your device type above"));
    QVERIFY(hint->isVisible());
    // On the empty right side, below the type buttons.
    QVERIFY(get<QWidget>("OutputPanel")->geometry().contains(placeInWindow(hint).center()));
    QVERIFY(placeInWindow(hint).top() > placeInWindow(get<QPushButton>("btnMediaPlayer")).bottom());
    get<QPushButton>("btnMediaPlayer")->click();
    QVERIFY(!hint->isVisible());
    QCOMPARE(WaitForDeviceSide(*window_), QString());
    QVERIFY(!hint->isVisible());
}

void TestDeviceSideWindow::labelsAndTitles() {
    window_ = startWindow();
    get<QPushButton>("btnMediaPlayer")->click();
    QCOMPARE(WaitForDeviceSide(*window_), QString());
    choose("ManufacturerCmb", "Apple");
    choose("ModelCmb", "iPod");
    get<QPushButton>("VideoConfigShowBtn")->click();
    runPendingEvents();
    QCOMPARE(get<QGroupBox>("DestinationGroup")->title(), QStringLiteral("Destination"));
    QCOMPARE(get<QGroupBox>("FileOptionsGroup")->title(), QStringLiteral("File options"));

    // "Size:" stands on the row of the two size boxes, left of them.
    const QRect width = placeInWindow(get<QLineEdit>("ResolutionXEdt"));
    const QRect height = placeInWindow(get<QLineEdit>("ResolutionYEdt"));
    QCOMPARE(width.top(), height.top());
    QLabel* size = nullptr;
    for (auto* label : get<QWidget>("VideoOptionsPanel")->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Size:")) size = label;
    QVERIFY(size != nullptr);
    QVERIFY(size->isVisible());
    const QRect sizePlace = placeInWindow(size);
    QVERIFY(sizePlace.right() < width.left());
    QVERIFY(sizePlace.center().y() >= width.top() && sizePlace.center().y() <= width.bottom());
    // In the converter's skin, every control of the unfolded groups is whole: inside the panel that
    // holds it and inside its group, none cut by either.
    QApplication::setFont(TSkinManager::ApplicationFont());
    qApp->setStyleSheet(TSkinManager::InternalSkin());
    const auto plain = qScopeGuard([] {
        qApp->setStyleSheet(QString());
        QApplication::setFont(QFont());
    });
    get<QPushButton>("AudioConfigShowBtn")->click();
    runPendingEvents();
    for (const char* groupName : {"VideoOptionsGroup", "AudioOptionsGroup"}) {
        auto* group = get<QGroupBox>(groupName);
        for (auto* control : group->findChildren<QWidget*>()) {
            if (!control->isVisible() || control->parentWidget() == nullptr) continue;
            const QString name = control->objectName().isEmpty()
                                     ? QString::fromLatin1(control->metaObject()->className())
                                     : control->objectName();
            QVERIFY2(placeInWindow(control->parentWidget()).contains(placeInWindow(control)),
                     qPrintable(name));
            QVERIFY2(placeInWindow(group).contains(placeInWindow(control)), qPrintable(name));
        }
    }
}

// Tab goes left to right, top to bottom: the type buttons, the lists, the video group, the audio
// group beside it, the destination, the file options, Convert.
void TestDeviceSideWindow::tabFollowsTheScreen() {
    window_ = startWindow();
    const QStringList reading = {"btnMediaPlayer",
                                 "btnMobilePhone",
                                 "btnPocketComputer",
                                 "btnGameConsole",
                                 "ManufacturerCmb",
                                 "ModelCmb",
                                 "VideoQualityCmb",
                                 "VideoConfigShowBtn",
                                 "VideoBitRateEdt",
                                 "VideoFrameRateEdt",
                                 "ZoomModeCmb",
                                 "ResolutionTypeCmb",
                                 "ResolutionXEdt",
                                 "ResolutionYEdt",
                                 "ResetVideoOptionsBtn",
                                 "AudioQualityCmb",
                                 "AudioConfigShowBtn",
                                 "AudioBitRateEdt",
                                 "SamplingEdt",
                                 "ChanelsStereoRdo",
                                 "ChanelsMonoRdo",
                                 "VolumeSelectCmb",
                                 "VolumeInputEdt",
                                 "ResetAudioOption",
                                 "PreserveFilesLocationRdo",
                                 "SaveFilesToFolderRdo",
                                 "DestPathEdt",
                                 "BrowseBtn",
                                 "AskOverwriteRdo",
                                 "ReplaceOverwriteRdo",
                                 "SkipOverwriteRdo",
                                 "NoOverwriteRdo",
                                 "DeleteAfterConversionChk",
                                 "SetConvertedAsOriginalChk",
                                 "ConvertBtn"};
    QCOMPARE(TabOrder(window_.get(), reading), reading);
}

QTEST_MAIN(TestDeviceSideWindow)
#include "tst_devicesidewindow.moc"
