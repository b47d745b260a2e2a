// The device side of the main window driven through its named controls, with scripted dialogs,
// small device files written for each test and remembered settings in a temporary folder: the
// four stages, pictures, switching device types and back, failed loads, a read-only program
// folder, quality levels and the user's claims, Reset, Browse, restoring odd stored values, and
// the launch checks and messages.

#include "FormProbe.h"
#include "MainWindowProbe.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "mainwindow/InterfaceFieldsShot.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// An empty argument leaves an empty element and does not drop it, so a model built from these
// levels still has all of its elements.
QString level(const QString& name, const QString& videoRate, const QString& frameRate,
              const QString& audioRate, const QString& sampling, const QString& channels) {
    return QStringLiteral(
               "<%1><Video><BitRate>%2</BitRate><FrameRate>%3</FrameRate></Video>"
               "<Audio><BitRate>%4</BitRate><Sampling>%5</Sampling><Channels>%6</Channels>"
               "</Audio></%1>")
        .arg(name, videoRate, frameRate, audioRate, sampling, channels);
}

// The levels are passed in, so a test can also give an empty string and get a model without any.
QString model(const QString& name, const QString& image, const QString& x, const QString& y,
              const QString& qualities) {
    return QStringLiteral(
               "<Model><Name>%1</Name><Image>%2</Image><ResolutionX>%3</ResolutionX>"
               "<ResolutionY>%4</ResolutionY><VideoCodec>mpeg4</VideoCodec>"
               "<AudioCodec>aac</AudioCodec><FileFormat>mp4</FileFormat>%5</Model>")
        .arg(name, image, x, y, qualities);
}

// Every element present, so reading the model changes nothing in the document.
QString fullQualities(const QString& tag) {
    // The tag is put before the video bit rate of "Good", which shows whose level a field was
    // filled from: "a384" can only come from the iPod video.
    return QStringLiteral("<Qualities>") + level("Best", "", "30", "128", "44100", "") +
           level("Good", tag + "384", "25", "96", "44100", "1") +
           level("Medium", "", "", "", "", "") + level("Low", "200", "15", "32", "22050", "2") +
           QStringLiteral("</Qualities>");
}

// A null logo leaves the Logo element out, while an empty but non-null string would write an empty
// one. The NoLogo maker relies on that difference.
QString maker(const QString& name, const QString& logo, const QString& models) {
    return QStringLiteral("<Manufacturer><Name>%1</Name>%2<Models>%3</Models></Manufacturer>")
        .arg(name, logo.isNull() ? QString() : QStringLiteral("<Logo>%1</Logo>").arg(logo), models);
}

QByteArray deviceFile(const QString& makers) {
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices>" + makers + "</Devices>\n")
        .toUtf8();
}

// Sorted case-insensitively the media players list Apple, Creative, zune.
QByteArray mediaPlayers() {
    // Both none.jpg pictures are named here but not written by init, so they stand for pictures
    // that do not exist. Sorting also turns Apple's models round, to iPod nano 0 and iPod video 1.
    return deviceFile(
        maker("zune", "Logos/none.jpg", model("Zune 30", "", "320", "240", fullQualities("z"))) +
        maker("Apple", "Logos/wide.jpg",
              model("iPod video", "Devices/ipod.jpg", "320", "240", fullQualities("a")) +
                  model("iPod nano", "Devices/none.jpg", "176", "132", fullQualities("n"))) +
        maker("Creative", "Logos/small.jpg",
              model("Zen", "Devices/tall.jpg", "220", "176", fullQualities("c"))));
}

// A model's Limits with `level` as its MPEG-4 Simple Profile level.
QString limits(const QString& level) {
    // Only the level varies. The other values are the ones that appear in the limits text under
    // the picture.
    return QStringLiteral(
               "<Limits><Screen>exact</Screen><Turns>no</Turns><Profile>simple</Profile>"
               "<Level>%1</Level><MaxWidth>640</MaxWidth><MaxHeight>480</MaxHeight>"
               "<MaxVideoBitRate>4000</MaxVideoBitRate><MaxFrameRate>30</MaxFrameRate>"
               "<SoundRates>48000</SoundRates><MaxChannels>2</MaxChannels>"
               "<SquarePixels>yes</SquarePixels><MoovFirst>no</MoovFirst>"
               "<SoundRequired>no</SoundRequired></Limits>")
        .arg(level);
}

// The N95 names its limits, the 6300 none (a file of the older kind), the RAZR a level MPEG-4
// does not have.
QByteArray mobilePhones() {
    return deviceFile(
        maker("Nokia", "Logos/small.jpg",
              model("N95", "Devices/ipod.jpg", "320", "240", fullQualities("n") + limits("4a")) +
                  model("6300", "", "240", "320", fullQualities("s"))) +
        maker("Motorola", "Logos/wide.jpg",
              model("RAZR", "", "176", "144", fullQualities("m") + limits("3.1"))) +
        maker("NoLogo", QString(), model("Mystery", "", "1", "1", fullQualities("x"))));
}

// Writes a plain red JPEG of the given size. It has to be a real image, because the tests compare
// the size of the pixmap that the window makes from it.
bool writePicture(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "JPG");
}

// The state of every control of the device side and the five flags, one "name=value" line each,
// so two moments of the window can be compared whole.
QStringList deviceSideState(TMainFrm& window) {
    QStringList state;
    // A bool is written as 0 or 1, so a pressed type button reads "btnMediaPlayer=1".
    for (const char* name :
         {"btnMediaPlayer", "btnMobilePhone", "btnPocketComputer", "btnGameConsole"}) {
        state << QStringLiteral("%1=%2").arg(name).arg(
            window.findChild<QPushButton*>(name)->isChecked());
    }
    // Gives position, text, all items and whether the list is enabled. With nothing chosen the
    // text is empty and two spaces meet: "ManufacturerCmb=-1  [Apple|Creative|zune] 1".
    for (auto* combo : window.findChildren<QComboBox*>()) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        state << QStringLiteral("%1=%2 %3 [%4] %5")
                     .arg(combo->objectName())
                     .arg(combo->currentIndex())
                     .arg(combo->currentText(), items.join('|'))
                     .arg(combo->isEnabled());
    }
    for (auto* edit : window.findChildren<QLineEdit*>()) {
        if (edit->objectName().isEmpty()) continue;  // a combo's own editor
        state << QStringLiteral("%1=%2 %3")
                     .arg(edit->objectName(), edit->text())
                     .arg(edit->isEnabled());
    }
    for (auto* button : window.findChildren<QAbstractButton*>()) {
        // Push buttons are left out here. The four type buttons are already listed above, and the
        // rest keep no state to compare.
        if (qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button)) {
            state << QStringLiteral("%1=%2 %3")
                         .arg(button->objectName())
                         .arg(button->isChecked())
                         .arg(button->isEnabled());
        }
    }
    // isHidden gives each panel's own state. isVisible would also be false when only the parent is
    // hidden and would blur the difference.
    for (const char* name : {"ManufacturerPanel", "ModelSelectPanel", "ManufacturerImage",
                             "DeviceImage", "OptionsPanel", "QualityOptionsPanel",
                             "VideoOptionsPanel", "AudioOptionsPanel", "ConvertBtn"}) {
        state << QStringLiteral("%1 hidden=%2")
                     .arg(name)
                     .arg(window.findChild<QWidget*>(name)->isHidden());
    }
    // The maximum height tells a folded group from an open one.
    for (const char* name : {"VideoOptionsGroup", "AudioOptionsGroup"}) {
        state << QStringLiteral("%1 height=%2")
                     .arg(name)
                     .arg(window.findChild<QWidget*>(name)->maximumHeight());
    }
    const TakeFromSource& p = window.deviceSide().Fields.FromSource;
    // One digit per flag in the order video bit rate, audio bit rate, frame rate, sampling,
    // channels. "Best" as the profile gives it reads 10001.
    state << QStringLiteral("flags=%1%2%3%4%5")
                 .arg(p.VideoBitRate)
                 .arg(p.AudioBitRate)
                 .arg(p.FrameRate)
                 .arg(p.Sampling)
                 .arg(p.ChannelsCount);
    return state;
}

}  // namespace

// Each test gets its own program folder, settings, scripted dialogs and window. Controls are
// reached by object name, so renaming one in the form breaks the tests that use it.
class TestDeviceWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void limitsUnderThePicture();

    void firstStartShowsTheTypeButtonsOnly();
    void stages();
    void picturesScaledDownNeverUp_data();
    void picturesScaledDownNeverUp();
    void switchingAwayAndBackRestoresEverything();
    void clickingTheSelectedTypeRestoresTheWindow();
    void missingDeviceFileKeepsTheOldLists();
    void unreadableDeviceFileEmptiesTheLists();
    void readOnlyProgramFolder();
    void manufacturerWithoutLogo();
    void levelsFillTheValues();
    void userClaimsValues();
    void resolutionAndVolume();
    void valueFieldsTakeOnlyTheirValues_data();
    void valueFieldsTakeOnlyTheirValues();
    void everyControlIsNamed();
    void editExpandsAndCollapses();
    void sizeToFitTakesTheBitRatesPlace();
    void resetAsksFirst_data();
    void resetAsksFirst();
    void browse();
    void oddStoredValues_data();
    void oddStoredValues();
    void closingWithoutDeviceTypeWritesNothing();
    void convertWithEmptyList();

private:
    std::unique_ptr<TMainFrm> startWindow();
    template <typename T>
    T* get(const char* name) {
        return NamedControl<T>(window_.get(), name);
    }
    void choose(const char* comboName, const QString& text);
    // Clicks a device type button and waits for its file to be in.
    void clickType(const char* name) {
        // Reading the lists straight after the click could still find those of the previous type,
        // hence the wait. Its result is ignored, since some tests load files that fail.
        get<QPushButton>(name)->click();
        WaitForDeviceSide(*window_);
    }
    // Media Player, Apple, iPod video.
    void toStage4();
    // Named here because some tests write this file by hand before the window starts, or check
    // that it was not written.
    QString settingsFile() const { return dir_->filePath("settings/Torlenza.conf"); }

    std::unique_ptr<QTemporaryDir> dir_;
    QString program_;
    std::unique_ptr<ScriptedPlatform> platform_;
    // Declared last and so destroyed first, while the platform and the folder it uses still exist.
    std::unique_ptr<TMainFrm> window_;
};

void TestDeviceWindow::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->filePath("settings"));
    // The closing slash is kept, as file names are appended directly.
    program_ = dir_->filePath("program/");
    QVERIFY(QDir().mkpath(program_));
    // Must be set before a window is made, since the window takes its device files from here.
    setProgramFolder(program_);
    QVERIFY(writeFile(program_ + "MediaPlayer.dat", mediaPlayers()));
    // Only types 1 and 2 get a device file. The pocket computer and game console buttons exist
    // without one.
    QVERIFY(writeFile(program_ + "MobilePhone.dat", mobilePhones()));
    QVERIFY(writePicture(program_ + "Logos/wide.jpg", 200, 40));
    QVERIFY(writePicture(program_ + "Logos/small.jpg", 100, 40));
    QVERIFY(writePicture(program_ + "Devices/ipod.jpg", 120, 90));
    QVERIFY(writePicture(program_ + "Devices/tall.jpg", 30, 122));
    // In place before the window starts, so that dialogs opened during start-up are recorded too.
    platform_ = std::make_unique<ScriptedPlatform>();
}

void TestDeviceWindow::cleanup() {
    // The order is the reverse of init: the window goes before the platform that answers its
    // dialogs, and the folder goes last.
    window_.reset();
    platform_.reset();
    setProgramFolder({});
    dir_.reset();
}

// The wait covers a stored device type, whose file is loaded at start-up. Only then do the lists
// and restored values hold still.
std::unique_ptr<TMainFrm> TestDeviceWindow::startWindow() {
    auto window = std::make_unique<TMainFrm>();
    window->show();
    WaitForDeviceSide(*window);
    return window;
}

// Stands in for a user picking an entry. setCurrentIndex does not send activated, which Qt
// reserves for user choices, so the signal is sent by hand. It is also sent when the entry was
// already the current one.
void TestDeviceWindow::choose(const char* comboName, const QString& text) {
    auto* combo = get<QComboBox>(comboName);
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("%1 has no %2").arg(comboName, text)));
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

void TestDeviceWindow::toStage4() {
    clickType("btnMediaPlayer");
    choose("ManufacturerCmb", "Apple");
    choose("ModelCmb", "iPod video");
}

// Under the model's picture, what the device takes: its codec, profile and level, largest
// picture, bit rate and whether it turns, then its screen, frame rate and sound; a model
// without limits and one whose limits cannot be read say so; no model, no lines.
void TestDeviceWindow::limitsUnderThePicture() {
    // The three outcomes are tried in turn on one window, so a text left over from the model
    // before would show up.
    window_ = startWindow();
    clickType("btnMobilePhone");
    choose("ManufacturerCmb", "Nokia");
    auto* label = get<QLabel>("DeviceLimitsLbl");
    // Choosing a manufacturer is not enough; the label waits for a model.
    QVERIFY(label->isHidden());
    choose("ModelCmb", "N95");
    QVERIFY(label->isVisible());
    // The values are turned into units: 4000 becomes 4 Mbit/s and 48000 becomes 48 kHz. "exact"
    // reads as "its frame only, with bands", and the two settings that are "no" without a wording
    // of their own leave no text.
    QCOMPARE(label->text(),
             QStringLiteral("MPEG-4 Simple 4a, up to 640x480, 4 Mbit/s; turns: no\n"
                            "its frame only, with bands; 30 fps; sound up to 48 kHz, 2 channels; "
                            "square pixels"));
    choose("ModelCmb", "6300");
    QCOMPARE(label->text(), QStringLiteral("The device file gives no limits for this model."));
    choose("ManufacturerCmb", "Motorola");
    // Another manufacturer drops the chosen model, and its limits go with it.
    QVERIFY(label->isHidden());
    choose("ModelCmb", "RAZR");
    QVERIFY(label->isVisible());
    // Only the beginning is compared, which names the element and the value refused.
    QVERIFY2(label->text().startsWith(QStringLiteral(
                 "The device's limits cannot be read: the device's \"Level\" is \"3.1\"")),
             qPrintable(label->text()));
    // Limits that cannot be read are told in the label alone, without a message box.
    QVERIFY(platform_->dialogs.calls.isEmpty());
}

void TestDeviceWindow::firstStartShowsTheTypeButtonsOnly() {
    window_ = startWindow();
    for (const char* name :
         {"btnMediaPlayer", "btnMobilePhone", "btnPocketComputer", "btnGameConsole"}) {
        QVERIFY(get<QPushButton>(name)->isVisible());
        QVERIFY(!get<QPushButton>(name)->isChecked());
    }
    QCOMPARE(get<QPushButton>("btnPocketComputer")->text(), QStringLiteral("Pocket Computer"));
    QVERIFY(get<QWidget>("ManufacturerPanel")->isHidden());
    QVERIFY(get<QWidget>("OptionsPanel")->isHidden());
    QVERIFY(get<QWidget>("ConvertBtn")->isHidden());
    // 0 stands for no device type chosen.
    QCOMPARE(window_->deviceSide().DeviceType(), 0);
    QVERIFY(platform_->dialogs.calls.isEmpty());
    // Merely starting and showing the window must not write a setting.
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).allKeys(), QStringList());
}

void TestDeviceWindow::stages() {
    window_ = startWindow();
    clickType("btnMediaPlayer");
    // Stage 2: the manufacturers, sorted without regard to case, nothing chosen.
    auto* makers = get<QComboBox>("ManufacturerCmb");
    QCOMPARE(makers->count(), 3);
    QCOMPARE(makers->itemText(0), QStringLiteral("Apple"));
    QCOMPARE(makers->itemText(2), QStringLiteral("zune"));
    // Nothing is preselected, so the user has to choose before the next stage opens.
    QCOMPARE(makers->currentIndex(), -1);
    QVERIFY(get<QWidget>("ManufacturerPanel")->isVisible());
    for (const char* hidden :
         {"ModelSelectPanel", "ManufacturerImage", "DeviceImage", "OptionsPanel", "ConvertBtn"}) {
        QVERIFY2(get<QWidget>(hidden)->isHidden(), hidden);
    }
    QVERIFY(get<QPushButton>("btnMediaPlayer")->isChecked());
    // The type is recorded as soon as its file is in, without waiting for the window to close.
    QCOMPARE(ReadStoredDeviceType(), 1);

    // Stage 3: the model row, the logo when its file exists.
    choose("ManufacturerCmb", "zune");
    QVERIFY(get<QWidget>("ModelSelectPanel")->isVisible());
    QVERIFY(get<QWidget>("ManufacturerImage")->isHidden());  // Logos/none.jpg does not exist
    choose("ManufacturerCmb", "Apple");
    QVERIFY(get<QWidget>("ManufacturerImage")->isVisible());
    QCOMPARE(get<QComboBox>("ModelCmb")->count(), 2);
    QCOMPARE(get<QComboBox>("ModelCmb")->itemText(0), QStringLiteral("iPod nano"));
    // As with the manufacturers, the first model is not chosen on its own, and the options stay
    // hidden.
    QCOMPARE(get<QComboBox>("ModelCmb")->currentIndex(), -1);
    QVERIFY(get<QWidget>("OptionsPanel")->isHidden());

    // Stage 4: a model without a picture file, then one with.
    choose("ModelCmb", "iPod nano");
    QVERIFY(get<QWidget>("DeviceImage")->isHidden());
    choose("ModelCmb", "iPod video");
    QVERIFY(get<QWidget>("DeviceImage")->isVisible());
    for (const char* shown : {"OptionsPanel", "QualityOptionsPanel", "ConvertBtn"}) {
        QVERIFY2(get<QWidget>(shown)->isVisible(), shown);
    }
    // The detailed values start folded; only the quality rows show.
    QVERIFY(get<QWidget>("VideoOptionsPanel")->isHidden());
    QVERIFY(get<QWidget>("AudioOptionsPanel")->isHidden());
    QCOMPARE(get<QComboBox>("VideoQualityCmb")->currentText(), QStringLiteral("Best"));
    QCOMPARE(get<QComboBox>("AudioQualityCmb")->currentText(), QStringLiteral("Best"));
    QCOMPARE(window_->deviceSide().Model().Name, QStringLiteral("iPod video"));

    // Another manufacturer goes back to stage 3.
    choose("ManufacturerCmb", "Creative");
    // The options, the button and the old model's picture must all go, because they belong to a
    // model that is no longer chosen.
    QVERIFY(get<QWidget>("OptionsPanel")->isHidden());
    QVERIFY(get<QWidget>("ConvertBtn")->isHidden());
    QVERIFY(get<QWidget>("DeviceImage")->isHidden());
    QCOMPARE(get<QComboBox>("ModelCmb")->itemText(0), QStringLiteral("Zen"));
    QVERIFY(platform_->dialogs.calls.isEmpty());
}

void TestDeviceWindow::picturesScaledDownNeverUp_data() {
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<QSize>("logo");
    QTest::addColumn<QSize>("picture");
    // 200 x 40 into 107 x 48 keeps 5:1; 100 x 40 fits and stays; 120 x 90 into 61 x 61 keeps 4:3;
    // 30 x 122 into 61 x 61 is limited by its height.
    QTest::newRow("wide logo, wide picture") << "Apple"
                                             << "iPod video" << QSize(107, 21) << QSize(61, 45);
    QTest::newRow("small logo, tall picture") << "Creative"
                                              << "Zen" << QSize(100, 40) << QSize(15, 61);
}

void TestDeviceWindow::picturesScaledDownNeverUp() {
    QFETCH(QString, manufacturer);
    QFETCH(QString, modelName);
    QFETCH(QSize, logo);
    QFETCH(QSize, picture);
    window_ = startWindow();
    clickType("btnMediaPlayer");
    choose("ManufacturerCmb", manufacturer);
    choose("ModelCmb", modelName);
    auto* logoFrame = get<QLabel>("ManufacturerImage");
    auto* pictureFrame = get<QLabel>("DeviceImage");
    // The frames keep their size whatever they show. The smaller pixmap sits in the middle.
    QCOMPARE(logoFrame->size(), QSize(107, 48));
    QCOMPARE(pictureFrame->size(), QSize(61, 61));
    // Fractions are dropped: 107 x 40 / 200 = 21.4 gives a height of 21, and 61 x 90 / 120 = 45.75
    // gives 45. The tall picture comes out even, as 30 x 61 / 122 = 15.
    QCOMPARE(logoFrame->pixmap().size(), logo);
    QCOMPARE(pictureFrame->pixmap().size(), picture);
    QCOMPARE(logoFrame->alignment(), Qt::AlignCenter);
    QCOMPARE(pictureFrame->alignment(), Qt::AlignCenter);
}

void TestDeviceWindow::switchingAwayAndBackRestoresEverything() {
    QVERIFY(QDir().mkpath(dir_->filePath("out")));
    window_ = startWindow();
    toStage4();
    // The levels come before the typed values, since choosing a level fills in the bit rate and
    // the size again.
    choose("VideoQualityCmb", "Good");
    choose("AudioQualityCmb", "Low");
    get<QLineEdit>("VideoBitRateEdt")->setText("512");
    // setText does not send the signals of a user's edit, so the handler that claims the value is
    // called by hand.
    window_->VideoBitRateChange();
    choose("ZoomModeCmb", "Full Screen");
    choose("ResolutionTypeCmb", "Custom");
    get<QLineEdit>("ResolutionXEdt")->setText("300");
    get<QLineEdit>("ResolutionYEdt")->setText("200");
    choose("VolumeSelectCmb", "Custom");
    get<QLineEdit>("VolumeInputEdt")->setText("150");
    get<QRadioButton>("ChanelsMonoRdo")->click();
    get<QPushButton>("VideoConfigShowBtn")->click();
    get<QRadioButton>("SaveFilesToFolderRdo")->click();
    get<QLineEdit>("DestPathEdt")->setText(dir_->filePath("out"));
    get<QRadioButton>("ReplaceOverwriteRdo")->click();
    get<QCheckBox>("DeleteAfterConversionChk")->click();
    get<QCheckBox>("SetConvertedAsOriginalChk")->click();
    get<QCheckBox>("ShowFileInfoChk")->click();
    const QStringList mediaPlayer = deviceSideState(*window_);
    // Makes sure the snapshot really holds the typed folder and an open field, so the later
    // comparisons are not between two untouched states.
    QVERIFY(mediaPlayer.contains("DestPathEdt=" + dir_->filePath("out") + " 1"));

    clickType("btnMobilePhone");
    QCOMPARE(window_->deviceSide().DeviceType(), 2);
    // Nothing has been stored for the phones yet, so they begin without a manufacturer and do not
    // take over the media player's choice.
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->currentIndex(), -1);
    choose("ManufacturerCmb", "Nokia");
    choose("ModelCmb", "6300");
    // Differs from the media player's overwrite choice and unfolds the other group, so values
    // mixed up between the two types would be noticed.
    get<QRadioButton>("AskOverwriteRdo")->click();
    get<QPushButton>("AudioConfigShowBtn")->click();
    const QStringList mobilePhone = deviceSideState(*window_);

    clickType("btnMediaPlayer");
    // The comparison covers each listed control and flag at once. A value stored under the wrong
    // type, or not stored at all, shows here.
    QCOMPARE(deviceSideState(*window_), mediaPlayer);
    clickType("btnMobilePhone");
    QCOMPARE(deviceSideState(*window_), mobilePhone);
    clickType("btnMediaPlayer");
    // The second return checks that a restored state is saved again without change.
    QCOMPARE(deviceSideState(*window_), mediaPlayer);
    QVERIFY(platform_->dialogs.calls.isEmpty());

    // Closed and started again: the type used last, as it was left.
    window_->close();
    // The new window is built before the assignment destroys the old one. What it reads was
    // written by the close just before.
    window_ = startWindow();
    QCOMPARE(deviceSideState(*window_), mediaPlayer);
}

void TestDeviceWindow::clickingTheSelectedTypeRestoresTheWindow() {
    window_ = startWindow();
    toStage4();
    choose("AudioQualityCmb", "Medium");
    // "Medium" has put 8000 here as a placeholder. The typed 16000 and its cleared flag must
    // outlast the click below.
    get<QLineEdit>("SamplingEdt")->setText("16000");
    window_->SamplingEdtChange();
    get<QPushButton>("AudioConfigShowBtn")->click();
    const QStringList before = deviceSideState(*window_);
    // Guards against an empty proof: the panel has to be open before the click for its restoring
    // to mean anything.
    QVERIFY(before.contains("AudioOptionsPanel hidden=0"));
    // A click on the type already chosen loads it again, so the current values must be stored
    // first and put back after.
    clickType("btnMediaPlayer");
    QCOMPARE(deviceSideState(*window_), before);
    // The button must not pop out like an ordinary toggle, which would leave no type marked.
    QVERIFY(get<QPushButton>("btnMediaPlayer")->isChecked());
}

void TestDeviceWindow::missingDeviceFileKeepsTheOldLists() {
    QVERIFY(QFile::remove(program_ + "MobilePhone.dat"));
    window_ = startWindow();
    toStage4();
    clickType("btnMobilePhone");
    // One failed load gives one message.
    QCOMPARE(platform_->dialogs.calls.size(), 1);
    const auto call = platform_->dialogs.calls.first();
    QCOMPARE(call.text, QStringLiteral("Error on load from MobilePhone.dat"));
    QCOMPARE(call.icon, Dialogs::Icon::None);
    QCOMPARE(call.buttons, int(Dialogs::Ok));
    QCOMPARE(call.owner, window_.get());
    // The buttons follow the click and not the load: the phone stays marked although its lists
    // could not be read.
    QVERIFY(get<QPushButton>("btnMobilePhone")->isChecked());
    QVERIFY(!get<QPushButton>("btnMediaPlayer")->isChecked());
    QCOMPARE(window_->deviceSide().DeviceType(), 2);
    // The media players are still listed; the details are hidden as the switch began.
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->itemText(0), QStringLiteral("Apple"));
    QVERIFY(get<QWidget>("OptionsPanel")->isHidden());
    QVERIFY(get<QWidget>("ConvertBtn")->isHidden());
    // The type recorded is still the one that was left.
    QCOMPARE(ReadStoredDeviceType(), 1);
    // The old lists still answer.
    choose("ManufacturerCmb", "Creative");
    // The store of the media players is still there behind the lists, so choosing a manufacturer
    // fills in its models.
    QCOMPARE(get<QComboBox>("ModelCmb")->itemText(0), QStringLiteral("Zen"));
}

void TestDeviceWindow::unreadableDeviceFileEmptiesTheLists() {
    // An unclosed element, so the file is found but cannot be parsed. The outcome is stricter than
    // for a missing file.
    QVERIFY(writeFile(program_ + "MobilePhone.dat", "<Devices><Manufacturer>"));
    window_ = startWindow();
    toStage4();
    clickType("btnMobilePhone");
    QCOMPARE(platform_->dialogs.calls.size(), 1);
    QCOMPARE(platform_->dialogs.calls.first().text,
             QStringLiteral("Error on load from MobilePhone.dat"));
    // Stage 2 of a type with nothing listed: the previous store is gone with its lists.
    QVERIFY(get<QWidget>("ManufacturerPanel")->isVisible());
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->count(), 0);
    QCOMPARE(get<QComboBox>("ModelCmb")->count(), 0);
    // The old logo must go as well, since its manufacturer is no longer listed.
    QVERIFY(get<QLabel>("ManufacturerImage")->pixmap().isNull());
    QVERIFY(get<QWidget>("OptionsPanel")->isHidden());
    QVERIFY(get<QWidget>("ModelSelectPanel")->isHidden());
    // Handlers run on the empty lists without a store do nothing harmful.
    window_->DoSelectManufacturer();
    window_->DoSelectModel();
    // Still the one message of the failed load: neither handler added another.
    QCOMPARE(platform_->dialogs.calls.size(), 1);
    // Another type loads as usual.
    clickType("btnMediaPlayer");
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->count(), 3);
    // The media players' choice had been stored when the type was left, so it comes back with the
    // list.
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->currentText(), QStringLiteral("Apple"));
}

// Device files that lookups change (a model without levels) in a program folder nobody may
// write to: switching back and forth works, without a message, and the files stay as they were.
void TestDeviceWindow::readOnlyProgramFolder() {
    // A model without levels makes a lookup find elements missing, the case in which the document
    // in memory may change and be due for saving.
    const QByteArray players =
        deviceFile(maker("Sony", "Logos/small.jpg", model("Walkman", "", "320", "240", "")));
    QVERIFY(writeFile(program_ + "MediaPlayer.dat", players));
    // QProcess::execute returns a negative number when the program cannot be started, so a system
    // without chattr counts as a failure and leads to the skip.
    auto run = [](const QStringList& args) {
        return QProcess::execute(QStringLiteral("chattr"), args) == 0;
    };
    QVERIFY(QFile::setPermissions(program_, QFile::ReadOwner | QFile::ExeOwner));
    // Set up before anything below can leave the test, since the folder must be writable again for
    // cleanup to delete it. The immutable mark goes first, because permissions cannot be changed
    // while it stands.
    auto restore = qScopeGuard([&] {
        run({"-i", program_});
        QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // Permissions do not stop the super-user; an immutable folder does, where the file system
    // supports it.
    if (QFile probe(program_ + "probe"); probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        // Tries to write once more, as chattr may report success without the folder being
        // protected. If neither way holds, the test is skipped, for it would show nothing.
        if (!run({"+i", program_}) || QFile(program_ + "probe").open(QIODevice::WriteOnly)) {
            QSKIP("the program folder cannot be made read-only here");
        }
    }

    window_ = startWindow();
    clickType("btnMediaPlayer");
    choose("ManufacturerCmb", "Sony");
    choose("ModelCmb", "Walkman");
    // The model has no levels, so the field shows the placeholder.
    QCOMPARE(get<QLineEdit>("VideoBitRateEdt")->text(), QStringLiteral("256"));
    clickType("btnMobilePhone");
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->itemText(0), QStringLiteral("Motorola"));
    clickType("btnMediaPlayer");
    // The choice survives the switch because settings are kept outside the program folder.
    QCOMPARE(get<QComboBox>("ModelCmb")->currentText(), QStringLiteral("Walkman"));
    QVERIFY(get<QWidget>("ConvertBtn")->isVisible());
    QVERIFY(platform_->dialogs.calls.isEmpty());
    QFile file(program_ + "MediaPlayer.dat");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte with what was written, so even a rewrite with the same meaning would
    // fail.
    QCOMPARE(file.readAll(), players);
}

// A manufacturer without a Logo: the error box, the model row with an empty list; stored
// fields behind it are not restored.
void TestDeviceWindow::manufacturerWithoutLogo() {
    window_ = startWindow();
    clickType("btnMobilePhone");
    choose("ManufacturerCmb", "NoLogo");
    QCOMPARE(platform_->dialogs.calls.size(), 1);
    QCOMPARE(platform_->dialogs.calls.first().caption, QStringLiteral("Error"));
    QVERIFY(platform_->dialogs.calls.first().text.contains("NoLogo"));
    QVERIFY(get<QWidget>("ModelSelectPanel")->isVisible());
    // The row appears but offers nothing: the missing logo stops the manufacturer before its
    // models are listed.
    QCOMPARE(get<QComboBox>("ModelCmb")->count(), 0);

    // Ticked and stored on purpose, so that there is a value the next start could restore.
    get<QCheckBox>("DeleteAfterConversionChk")->setChecked(true);
    window_->SaveInterfaceFields();
    window_->close();
    window_ = startWindow();
    // One message from the choice and one from the restart, which meets the same missing logo.
    QCOMPARE(platform_->dialogs.calls.size(), 2);
    QCOMPARE(get<QComboBox>("ManufacturerCmb")->currentText(), QStringLiteral("NoLogo"));
    // Restoring stops at the manufacturer that fails, so the stored tick behind it is not applied.
    QVERIFY(!get<QCheckBox>("DeleteAfterConversionChk")->isChecked());
}

void TestDeviceWindow::levelsFillTheValues() {
    window_ = startWindow();
    toStage4();
    auto text = [this](const char* name) { return get<QLineEdit>(name)->text(); };
    // Refers to the window's own fields, so it follows each later choice without being read again.
    // It holds only as long as this window does.
    const TakeFromSource& p = window_->deviceSide().Fields.FromSource;
    // Best: no video bit rate and no channel count in the profile.
    QCOMPARE(text("VideoBitRateEdt"), QStringLiteral("256"));
    QVERIFY(p.VideoBitRate);
    QCOMPARE(text("VideoFrameRateEdt"), QStringLiteral("30"));
    QVERIFY(!p.FrameRate);
    QCOMPARE(text("AudioBitRateEdt"), QStringLiteral("128"));
    QCOMPARE(text("SamplingEdt"), QStringLiteral("44100"));
    QVERIFY(get<QRadioButton>("ChanelsStereoRdo")->isChecked());
    QVERIFY(p.ChannelsCount);
    QCOMPARE(text("ResolutionXEdt"), QStringLiteral("320"));
    // The size can be read but not edited while the resolution stays "Original".
    QVERIFY(!get<QLineEdit>("ResolutionXEdt")->isEnabled());

    choose("AudioQualityCmb", "Medium");  // nothing in the profile
    // 24, 8000 and mono are the placeholders for sound values a level does not give. The three
    // flags below say that they are not the profile's.
    QCOMPARE(text("AudioBitRateEdt"), QStringLiteral("24"));
    QCOMPARE(text("SamplingEdt"), QStringLiteral("8000"));
    QVERIFY(get<QRadioButton>("ChanelsMonoRdo")->isChecked());
    QVERIFY(!get<QRadioButton>("ChanelsStereoRdo")->isChecked());
    QVERIFY(p.AudioBitRate && p.Sampling && p.ChannelsCount);
    choose("AudioQualityCmb", "Good");  // channel count 1 after a level without one
    QVERIFY(get<QRadioButton>("ChanelsMonoRdo")->isChecked());
    QVERIFY(!p.ChannelsCount);
    // Two channels bring stereo back after two mono levels, and the sampling is the profile's
    // again, so its flag is cleared.
    choose("AudioQualityCmb", "Low");
    QVERIFY(get<QRadioButton>("ChanelsStereoRdo")->isChecked());
    QCOMPARE(text("SamplingEdt"), QStringLiteral("22050"));
    QVERIFY(!p.Sampling);

    choose("VideoQualityCmb", "Good");
    // The leading "a" proves that the level of this very model was used. Such text could not be
    // typed into the field, but setText does not pass through the filter on keys.
    QCOMPARE(text("VideoBitRateEdt"), QStringLiteral("a384"));
    QVERIFY(!p.VideoBitRate);

    // Selecting a model puts both levels back to "Best" and folds the details.
    get<QPushButton>("VideoConfigShowBtn")->click();
    // The typed or chosen levels belong to the model before, so the new one starts from "Best" and
    // its own width of 176.
    choose("ModelCmb", "iPod nano");
    QCOMPARE(get<QComboBox>("VideoQualityCmb")->currentIndex(), 0);
    QCOMPARE(get<QComboBox>("AudioQualityCmb")->currentIndex(), 0);
    QVERIFY(get<QWidget>("VideoOptionsPanel")->isHidden());
    QCOMPARE(text("ResolutionXEdt"), QStringLiteral("176"));
}

void TestDeviceWindow::userClaimsValues() {
    window_ = startWindow();
    toStage4();
    get<QPushButton>("VideoConfigShowBtn")->click();
    get<QPushButton>("AudioConfigShowBtn")->click();
    // Focus events reach the edits only in an active window, and the claims below depend on them.
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    const TakeFromSource& p = window_->deviceSide().Fields.FromSource;
    QVERIFY(p.VideoBitRate);

    // Leaving the edit without typing claims the placeholder as the user's value.
    auto* videoRate = get<QLineEdit>("VideoBitRateEdt");
    videoRate->setFocus();
    QTRY_VERIFY(videoRate->hasFocus());
    // Entering the field does not claim it; the flag falls when the focus leaves.
    QVERIFY(p.VideoBitRate);
    get<QLineEdit>("VideoFrameRateEdt")->setFocus();
    // Retried for a while, because the focus change may be handled later than the call that asks
    // for it.
    QTRY_VERIFY(!p.VideoBitRate);
    QCOMPARE(videoRate->text(), QStringLiteral("256"));

    // A click on a channel button is the user's choice; the level's own setting is not.
    QVERIFY(p.ChannelsCount);
    // Stereo is checked already as the placeholder, so the click changes nothing visible. It still
    // counts as the user's choice and clears the flag.
    QTest::mouseClick(get<QRadioButton>("ChanelsStereoRdo"), Qt::LeftButton);
    QVERIFY(!p.ChannelsCount);
    choose("AudioQualityCmb", "Medium");
    // A new level takes the claim back, since "Medium" gives no channel count of its own.
    QVERIFY(p.ChannelsCount);
    QTest::mouseClick(get<QRadioButton>("ChanelsStereoRdo"), Qt::LeftButton);
    QVERIFY(get<QRadioButton>("ChanelsStereoRdo")->isChecked());
    QVERIFY(!p.ChannelsCount);

    // The other three edits.
    choose("AudioQualityCmb", "Medium");
    QVERIFY(p.AudioBitRate && p.Sampling);
    get<QLineEdit>("AudioBitRateEdt")->setFocus();
    // Moving on to the next edit is what claims the one before: this step claims the audio bit
    // rate, and the one after it the sampling.
    get<QLineEdit>("SamplingEdt")->setFocus();
    QTRY_VERIFY(!p.AudioBitRate);
    get<QLineEdit>("VideoFrameRateEdt")->setFocus();
    QTRY_VERIFY(!p.Sampling);

    // The run takes the claimed placeholder as typed.
    TDeviceSideFields fields = window_->DeviceSideFields();
    // With the flag cleared, 256 goes to the run as a real value, though it began as a placeholder
    // and nobody typed it.
    QVERIFY(!fields.FromSource.VideoBitRate);
    QCOMPARE(fields.VideoBitRate, QStringLiteral("256"));
}

void TestDeviceWindow::resolutionAndVolume() {
    window_ = startWindow();
    toStage4();
    auto* x = get<QLineEdit>("ResolutionXEdt");
    choose("ResolutionTypeCmb", "Custom");
    QVERIFY(x->isEnabled());
    x->setText("999");
    // A level change puts the model's size back; the edits stay open while "Custom" stays.
    choose("VideoQualityCmb", "Low");
    QCOMPARE(x->text(), QStringLiteral("320"));
    QVERIFY(x->isEnabled());
    x->setText("640");
    // Going back to "Original" drops the typed 640 for the model's width and closes the field.
    choose("ResolutionTypeCmb", "Original");
    QCOMPARE(x->text(), QStringLiteral("320"));
    QVERIFY(!x->isEnabled());

    auto* volume = get<QLineEdit>("VolumeInputEdt");
    QCOMPARE(volume->text(), QStringLiteral("100"));
    QVERIFY(!volume->isEnabled());
    choose("VolumeSelectCmb", "Custom");
    QVERIFY(volume->isEnabled());
    volume->setText("250");
    // Works like the resolution: the typed 250 is lost and the field shows 100 again.
    choose("VolumeSelectCmb", "Original");
    QCOMPARE(volume->text(), QStringLiteral("100"));
    QVERIFY(!volume->isEnabled());
}

void TestDeviceWindow::valueFieldsTakeOnlyTheirValues_data() {
    // Each row gives the keys sent and the text that remains. A refused key is left out and typing
    // goes on with the next one.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // The letters and the minus are refused; the digits and the single point stay.
    QTest::newRow("bit rate in words") << "VideoBitRateEdt"
                                       << "abc-1.5x"
                                       << "1.5";
    QTest::newRow("bit rate with a comma") << "VideoBitRateEdt"
                                           << "128,5"
                                           << "128,5";
    // Only the second point is refused, so the digits around it close up to 12.22.
    QTest::newRow("bit rate with two points") << "AudioBitRateEdt"
                                              << "12.2.2"
                                              << "12.22";
    // The third zero would make 1000 and is refused, which leaves 100.
    QTest::newRow("frame rate 1000") << "VideoFrameRateEdt"
                                     << "1000"
                                     << "100";
    QTest::newRow("frame rate -5") << "VideoFrameRateEdt"
                                   << "-5"
                                   << "5";
    // Three decimals are taken and the fourth is refused.
    QTest::newRow("frame rate decimals") << "VideoFrameRateEdt"
                                         << "23.9761"
                                         << "23.976";
    // The point is refused, and so is the 5 after it, which would have made 220505.
    QTest::newRow("sampling with a point") << "SamplingEdt"
                                           << "22050.5"
                                           << "22050";
    QTest::newRow("width in pixels") << "ResolutionXEdt"
                                     << "320px"
                                     << "320";
    // 2000 is accepted on the way, and the last zero, which would make 20000, is refused.
    QTest::newRow("height too large") << "ResolutionYEdt"
                                      << "20000"
                                      << "2000";
    QTest::newRow("volume with a sign") << "VolumeInputEdt"
                                        << "+150%"
                                        << "150";
}

// Each value field takes, key by key, only what its setting can be.
void TestDeviceWindow::valueFieldsTakeOnlyTheirValues() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    window_ = startWindow();
    toStage4();
    get<QPushButton>("VideoConfigShowBtn")->click();
    get<QPushButton>("AudioConfigShowBtn")->click();
    // Both "Custom" choices open fields that are closed otherwise. A disabled or hidden field
    // would take no keys, and the test would compare an empty text.
    choose("ResolutionTypeCmb", "Custom");
    choose("VolumeSelectCmb", "Custom");
    auto* field = get<QLineEdit>(qPrintable(edit));
    QVERIFY(field->isEnabled() && field->isVisible());
    field->setFocus();
    field->clear();
    // Sends one key at a time through the field's filter. setText would put the whole text in and
    // test nothing.
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), shown);
}

// Each control the keyboard reaches has a name for a screen reader, at every stage: the empty
// lists by their captions, the fields by what they hold, the two groups' buttons apart.
void TestDeviceWindow::everyControlIsNamed() {
    window_ = startWindow();
    // Expects an empty list of controls without a name. The check is repeated at later stages,
    // because controls hidden here are reachable only there.
    QCOMPARE(UnnamedControls(window_.get()), QStringList());
    clickType("btnMediaPlayer");
    // An empty list has no text that could serve as its name, so the name must come from the
    // caption.
    QVERIFY(get<QComboBox>("ManufacturerCmb")->currentText().isEmpty());
    QCOMPARE(UnnamedControls(window_.get()), QStringList());
    choose("ManufacturerCmb", "Apple");
    choose("ModelCmb", "iPod video");
    get<QPushButton>("VideoConfigShowBtn")->click();
    get<QPushButton>("AudioConfigShowBtn")->click();
    QVERIFY(get<QLineEdit>("SamplingEdt")->isVisible());
    QCOMPARE(UnnamedControls(window_.get()), QStringList());
    const auto name = [this](const char* control) {
        // Asks the accessibility interface, the source a screen reader uses.
        return QAccessible::queryAccessibleInterface(get<QWidget>(control))
            ->text(QAccessible::Name);
    };
    // The two bit rates look alike on the form, so the names have to tell video from audio.
    QCOMPARE(name("VideoBitRateEdt"), QStringLiteral("Video bit rate"));
    QCOMPARE(name("AudioBitRateEdt"), QStringLiteral("Audio bit rate"));
    QCOMPARE(name("ResolutionYEdt"), QStringLiteral("Height"));
    QCOMPARE(name("VideoConfigShowBtn"), QStringLiteral("Edit video values"));
    QCOMPARE(name("RemoveBtn"), QStringLiteral("Remove"));
    QCOMPARE(name("FilesLvw"), QStringLiteral("Conversion list"));
}

void TestDeviceWindow::editExpandsAndCollapses() {
    window_ = startWindow();
    toStage4();
    auto* group = get<QGroupBox>("VideoOptionsGroup");
    auto* details = get<QWidget>("VideoOptionsPanel");
    auto* row = get<QWidget>("VideoQualitySelectPanel");
    auto* button = get<QPushButton>("VideoConfigShowBtn");
    // Folded: the quality row plus 20 (more where the skin's frame needs it), the row uncut.
    auto folded = [&] {
        // Heights changed just before are applied only when the layout runs, so it is run now and
        // the positions are not read too early.
        group->layout()->activate();
        return group->maximumHeight() >= row->sizeHint().height() + 20 &&
               group->maximumHeight() < 187 &&
               row->geometry().bottom() <= group->contentsRect().bottom();
    };
    QVERIFY(folded());
    button->click();
    QVERIFY(details->isVisible());
    // Open: the height both groups share, or more where the details need it (the video values
    // hold the size to fit into as well), each of their controls whole inside the group.
    QVERIFY(group->maximumHeight() >= 187);
    // Equal limits fix the height, so the surrounding layout cannot squeeze the open group.
    QCOMPARE(group->minimumHeight(), group->maximumHeight());
    group->layout()->activate();
    for (QWidget* control : details->findChildren<QWidget*>()) {
        // Only direct children that are shown count. Deeper ones, such as the parts inside a combo
        // box, lie within their own parent.
        if (control->isHidden() || control->parentWidget() != details) continue;
        // The position is translated into the group's coordinates, since the control's own are
        // relative to the panel.
        const QRect place(control->mapTo(group, QPoint(0, 0)), control->size());
        QVERIFY2(group->contentsRect().contains(place), qPrintable(control->objectName()));
    }
    QCOMPARE(button->text(), QStringLiteral("Edit"));
    button->click();
    QVERIFY(details->isHidden());
    QVERIFY(folded());
    // The audio side is its own.
    get<QPushButton>("AudioConfigShowBtn")->click();
    QVERIFY(get<QWidget>("AudioOptionsPanel")->isVisible());
    // The audio values fit into the shared height of 187, so this group needs no more.
    QCOMPARE(get<QGroupBox>("AudioOptionsGroup")->maximumHeight(), 187);
    // Opening the audio group leaves the video group folded.
    QVERIFY(details->isHidden());
}

// A size typed into "Fit into" decides the video bit rate: the bit rate field stands aside
// until the size is cleared, the scope is read with it, and the device's box is not offered
// where the outputs go beside their sources on a fixed disk.
void TestDeviceWindow::sizeToFitTakesTheBitRatesPlace() {
    window_ = startWindow();
    toStage4();
    get<QPushButton>("VideoConfigShowBtn")->click();
    auto* size = get<QLineEdit>("FitSizeEdt");
    auto* rate = get<QLineEdit>("VideoBitRateEdt");
    QVERIFY(size->isVisible());
    QVERIFY(rate->isEnabled());
    QVERIFY(get<QCheckBox>("FitDeviceChk")->isHidden());
    size->setFocus();
    // Typed key by key, as the bit rate field reacts to the edit itself.
    QTest::keyClicks(size, QStringLiteral("700M"));
    QVERIFY(!rate->isEnabled());
    // The closed field has to say why in its tool tip.
    QVERIFY(!rate->toolTip().isEmpty());
    choose("FitScopeCmb", QStringLiteral("each file"));
    const TDeviceSideFields fields = window_->DeviceSideFields();
    QCOMPARE(fields.FitSize, QStringLiteral("700M"));
    QVERIFY(fields.FitEachFile);
    // The box for the device is hidden in this setup, so the run must not be told to fit the
    // device.
    QVERIFY(!fields.FitOnDevice);
    // Emptied with the keyboard as a user would do it, after which the bit rate counts again.
    size->selectAll();
    QTest::keyClick(size, Qt::Key_Delete);
    QVERIFY(rate->isEnabled());
}

void TestDeviceWindow::resetAsksFirst_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("answer");
    QTest::newRow("video, No") << "ResetVideoOptionsBtn"
                               << "Are you sure you want to reset quality settings?"
                               << int(Dialogs::No);
    QTest::newRow("video, Yes") << "ResetVideoOptionsBtn"
                                << "Are you sure you want to reset quality settings?"
                                << int(Dialogs::Yes);
    // The audio question differs from the video one only by its missing question mark, and the
    // test compares it exactly.
    QTest::newRow("audio, No") << "ResetAudioOption"
                               << "Are you sure you want to reset quality settings"
                               << int(Dialogs::No);
    QTest::newRow("audio, Yes") << "ResetAudioOption"
                                << "Are you sure you want to reset quality settings"
                                << int(Dialogs::Yes);
}

void TestDeviceWindow::resetAsksFirst() {
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(int, answer);
    window_ = startWindow();
    toStage4();
    get<QPushButton>("VideoConfigShowBtn")->click();
    get<QPushButton>("AudioConfigShowBtn")->click();
    // Opens the size and volume fields and gives them values of their own, to see which of them a
    // reset touches.
    choose("ResolutionTypeCmb", "Custom");
    choose("VolumeSelectCmb", "Custom");
    get<QLineEdit>("VolumeInputEdt")->setText("80");
    get<QLineEdit>("ResolutionXEdt")->setText("640");
    get<QLineEdit>("VideoBitRateEdt")->setText("1000");
    // The handlers are called because setText alone does not claim a value as the user's.
    window_->VideoBitRateChange();
    get<QLineEdit>("AudioBitRateEdt")->setText("48");
    window_->AudioBitRateEdtChange();
    const QStringList before = deviceSideState(*window_);
    // With the file gone, its presence after the click shows that something was stored.
    QFile::remove(settingsFile());

    // Queued first, because the click opens the question and reads the answer before it returns.
    platform_->dialogs.messageAnswers.enqueue(answer);
    get<QPushButton>(qPrintable(button))->click();
    QCOMPARE(platform_->dialogs.calls.size(), 1);
    const auto call = platform_->dialogs.calls.first();
    QCOMPARE(call.text, question);
    QCOMPARE(call.caption, QStringLiteral("Warning"));
    QCOMPARE(call.icon, Dialogs::Icon::Question);
    QCOMPARE(call.buttons, int(Dialogs::Yes | Dialogs::No));

    // After "No" the window must be the same in each listed control and flag, and no settings file
    // may have been written.
    if (answer == Dialogs::No) {
        QCOMPARE(deviceSideState(*window_), before);
        QVERIFY(!QFile::exists(settingsFile()));
        return;
    }
    const bool video = button == "ResetVideoOptionsBtn";
    const TakeFromSource& p = window_->deviceSide().Fields.FromSource;
    // The reset side is back at its level, the other side and the other choices untouched.
    QCOMPARE(get<QLineEdit>("VideoBitRateEdt")->text(), video ? "256" : "1000");
    // Resetting the video side brings the open bit rate of "Best" back and with it the flag.
    // Resetting the audio side leaves the user's 1000 claimed.
    QCOMPARE(p.VideoBitRate, video);
    QCOMPARE(get<QLineEdit>("ResolutionXEdt")->text(), video ? "320" : "640");
    QCOMPARE(get<QLineEdit>("AudioBitRateEdt")->text(), video ? "48" : "128");
    // False in both cases, for two reasons: the user's 48 is claimed, and the 128 that a reset
    // brings is the profile's own.
    QCOMPARE(p.AudioBitRate, false);
    // The width goes back to 320, but the choice "Custom" stays and the field remains open.
    QCOMPARE(get<QComboBox>("ResolutionTypeCmb")->currentText(), QStringLiteral("Custom"));
    QCOMPARE(get<QLineEdit>("VolumeInputEdt")->text(), QStringLiteral("80"));
    // And stored.
    TInterfaceFieldsShot shot(1);
    // Reads the settings of type 1 directly: a confirmed reset is stored at once, without closing
    // the window.
    QCOMPARE(shot.ReadText("VideoBitRate"), video ? "256" : "1000");
    QCOMPARE(shot.ReadText("AudioBitRate"), video ? "48" : "128");
}

void TestDeviceWindow::browse() {
    window_ = startWindow();
    toStage4();
    auto* path = get<QLineEdit>("DestPathEdt");
    auto* browseButton = get<QPushButton>("BrowseBtn");
    QVERIFY(!path->isEnabled() && !browseButton->isEnabled());
    get<QRadioButton>("SaveFilesToFolderRdo")->click();
    QVERIFY(path->isEnabled() && browseButton->isEnabled());
    // One answer for two clicks: the first gets this folder, and the second finds the queue empty,
    // which counts as cancelled.
    platform_->dialogs.folderAnswers.enqueue(dir_->path());
    browseButton->click();
    QCOMPARE(path->text(), dir_->path());
    QCOMPARE(platform_->dialogs.calls.last().kind, QStringLiteral("chooseFolder"));
    QCOMPARE(platform_->dialogs.calls.last().text, QStringLiteral("Please specify a directory"));
    browseButton->click();  // cancelled
    // Cancelling does not keep the folder chosen before; the field is emptied.
    QCOMPARE(path->text(), QString());
    get<QRadioButton>("PreserveFilesLocationRdo")->click();
    QVERIFY(!path->isEnabled() && !browseButton->isEnabled());
}

void TestDeviceWindow::oddStoredValues_data() {
    QTest::addColumn<QStringList>("stored");    // "key=value" in the settings file
    QTest::addColumn<QStringList>("expected");  // lines of deviceSideState that must be there

    // With no valid type the window stays at its first stage, although a manufacturer is stored
    // for the media players.
    QTest::newRow("DeviceType 7") << QStringList{"DeviceType=7", "MediaPlayer/Manufacturer=0"}
                                  << QStringList{"btnMediaPlayer=0", "ManufacturerPanel hidden=1"};
    QTest::newRow("DeviceType -1") << QStringList{"DeviceType=-1"}
                                   << QStringList{"btnGameConsole=0", "ManufacturerPanel hidden=1"};
    QTest::newRow("Manufacturer 500")
        << QStringList{"DeviceType=1", "MediaPlayer/Manufacturer=500", "MediaPlayer/Model=0"}
        << QStringList{"btnMediaPlayer=1", "ManufacturerCmb=-1  [Apple|Creative|zune] 1",
                       "ModelSelectPanel hidden=1", "ManufacturerPanel hidden=0"};
    // A negative position is treated like one that is too large: nothing is chosen, and the stored
    // model is not tried.
    QTest::newRow("Manufacturer -7")
        << QStringList{"DeviceType=1", "MediaPlayer/Manufacturer=-7", "MediaPlayer/Model=0"}
        << QStringList{"ManufacturerCmb=-1  [Apple|Creative|zune] 1", "ModelSelectPanel hidden=1"};
    // The manufacturer is good, so the restore gets as far as the models and stops there with none
    // chosen.
    QTest::newRow("Model 9") << QStringList{"DeviceType=1", "MediaPlayer/Manufacturer=0",
                                            "MediaPlayer/Model=9"}
                             << QStringList{"ModelCmb=-1  [iPod nano|iPod video] 1",
                                            "ModelSelectPanel hidden=0", "OptionsPanel hidden=1"};
    // 9 is no overwrite choice, so the preset "ask" stays. The next row shows that 3 is one.
    QTest::newRow("CheckOverwrites 9")
        << QStringList{"DeviceType=1", "MediaPlayer/CheckOverwrites=9"}
        << QStringList{"AskOverwriteRdo=1 1", "ReplaceOverwriteRdo=0 1"};
    QTest::newRow("CheckOverwrites 3")
        << QStringList{"DeviceType=1", "MediaPlayer/CheckOverwrites=3"}
        << QStringList{"AskOverwriteRdo=0 1", "NoOverwriteRdo=1 1"};
    // With "Original" the stored level is ignored and 100 is shown in a closed field. The next row
    // stores "Custom", and there the same 250 counts.
    QTest::newRow("volume Original with a level of 250")
        << QStringList{"DeviceType=1", "MediaPlayer/AudioVolume=0",
                       "MediaPlayer/AudioVolumeLevel=250"}
        << QStringList{"VolumeInputEdt=100 0"};
    QTest::newRow("volume Custom with a level of 250")
        << QStringList{"DeviceType=1", "MediaPlayer/AudioVolume=1",
                       "MediaPlayer/AudioVolumeLevel=250"}
        << QStringList{"VolumeInputEdt=250 1"};
    // The stored word is compared with regard to case, so "Stereo" matches neither button and both
    // stay empty.
    QTest::newRow("channels in capitals")
        << QStringList{"DeviceType=1", "MediaPlayer/Manufacturer=0", "MediaPlayer/Model=1",
                       "MediaPlayer/AudioChanels=Stereo"}
        << QStringList{"ChanelsStereoRdo=0 1", "ChanelsMonoRdo=0 1"};
    // "Best" alone would give 10001. The stored flags replace it: video 0, frame rate 1 and
    // channels 0 are given, while the audio bit rate and sampling are not stored and come out as
    // 1. That makes 01110.
    QTest::newRow("flags win over the levels")
        << QStringList{"DeviceType=1",
                       "MediaPlayer/Manufacturer=0",
                       "MediaPlayer/Model=1",
                       "MediaPlayer/UseVideoBitRateFromDataBase=0",
                       "MediaPlayer/UseFrameRateFromDataBase=1",
                       "MediaPlayer/UseChannelsCountFromDataBase=0",
                       "MediaPlayer/VideoBitRate=900"}
        << QStringList{"flags=01110", "VideoBitRateEdt=900 1"};
    // A name where a number belongs chooses nothing, and "no" does not turn the setting off. The
    // comma makes QSettings read the folder as a list of two, which has no single text, so the
    // field stays empty.
    QTest::newRow("settings of another kind")
        << QStringList{"DeviceType=1", "MediaPlayer/Manufacturer=Apple",
                       "MediaPlayer/PreserveFileLocation=no", "MediaPlayer/FilesFolder=a, b"}
        << QStringList{"ManufacturerCmb=-1  [Apple|Creative|zune] 1",
                       "PreserveFilesLocationRdo=1 1", "DestPathEdt= 0"};
}

void TestDeviceWindow::oddStoredValues() {
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);
    {
        QVERIFY(QDir().mkpath(dir_->filePath("settings")));
        // Written as plain text rather than through QSettings, so that the values arrive exactly
        // as a damaged or hand-edited file would hold them.
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QString general = "[General]\n";
        QMap<QString, QStringList> groups;
        for (const QString& line : stored) {
            // A key with a slash goes into the section named before it: "MediaPlayer/Model=0"
            // becomes "Model=0" under [MediaPlayer]. A key without one goes to [General].
            const QString key = line.section('=', 0, 0);
            if (key.contains('/')) {
                groups[key.section('/', 0, 0)] << key.section('/', 1) + "=" + line.section('=', 1);
            } else {
                general += line + "\n";
            }
        }
        QByteArray text = general.toUtf8();
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            text += "[" + it.key().toUtf8() + "]\n" + it.value().join('\n').toUtf8() + "\n";
        }
        // The file is closed at the end of this block, so its text is on disk before the window
        // reads it.
        file.write(text);
    }
    window_ = startWindow();
    const QStringList state = deviceSideState(*window_);
    for (const QString& line : expected) {
        // Prints the whole state when a line is missing, which shows what the window has in its
        // place.
        QVERIFY2(state.contains(line), qPrintable(line + "\n  in\n" + state.join('\n')));
    }
    // Odd values are passed over in silence, so a damaged settings file does not greet the user
    // with messages.
    QVERIFY(platform_->dialogs.calls.isEmpty());
}

void TestDeviceWindow::closingWithoutDeviceTypeWritesNothing() {
    window_ = startWindow();
    // Gives the window something it could store, yet without a device type there is no group to
    // store it under.
    get<QCheckBox>("DeleteAfterConversionChk")->setChecked(true);
    window_->close();
    window_.reset();
    QVERIFY(!QFile::exists(settingsFile()));
}

// Convert with an empty list: only the first check's message, and nothing filled.
void TestDeviceWindow::convertWithEmptyList() {
    window_ = startWindow();
    toStage4();
    get<QRadioButton>("SaveFilesToFolderRdo")->click();  // no folder given: check 14 would fail
    // Put in with setText, because the field would refuse these letters from the keyboard. Like
    // the missing folder, it would cause a complaint if the run got past the first check.
    get<QLineEdit>("VideoBitRateEdt")->setText("fast");
    // A copy and not a reference, so it keeps the values from before the click.
    const TCommonConversionParameters before = window_->deviceSide().Parameters;
    get<QPushButton>("ConvertBtn")->click();
    // The checks stop at the first failure, so the other two problems raise no message of their
    // own.
    QCOMPARE(platform_->dialogs.calls.size(), 1);
    const auto call = platform_->dialogs.calls.first();
    QCOMPARE(call.text, QStringLiteral("Please add files to conversion list"));
    QCOMPARE(call.caption, QStringLiteral("Warning"));
    QCOMPARE(call.icon, Dialogs::Icon::Question);
    QCOMPARE(call.owner, window_.get());
    // The parameters are filled only after the checks pass, so a refused start leaves them as they
    // were.
    QCOMPARE(window_->deviceSide().Parameters.VideoBitRate, before.VideoBitRate);
    QCOMPARE(window_->deviceSide().Parameters.DestinationMode, before.DestinationMode);
}

// Needs the full QApplication, as the tests build real widgets, move the focus and send keys and
// clicks.
QTEST_MAIN(TestDeviceWindow)
#include "tst_devicewindow.moc"
