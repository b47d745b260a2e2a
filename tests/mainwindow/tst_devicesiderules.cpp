// Decisions of the main window that need no screen: the rate texts of the file information
// panel, the first-screen hint, and the file information box across device type changes.

#include "TestSupport.h"

#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/InterfaceFieldsShot.h"
#include "mainwindow/ListCommands.h"

#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

QByteArray oneMaker() {
    return QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices><Manufacturer>"
        "<Name>Apple</Name><Models><Model><Name>iPod</Name></Model></Models>"
        "</Manufacturer></Devices>\n");
}

}  // namespace

class TestDeviceSideRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rateText_data();
    void rateText();
    void typeHint_data();
    void typeHint();
    void fileInfoBox_data();
    void fileInfoBox();
    void claimsClearOneFlagEach_data();
    void claimsClearOneFlagEach();
    void editTogglesItsGroupOnly();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString program_;
};

void TestDeviceSideRules::init() {
    QLocale::setDefault(QLocale::c());
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->filePath("settings"));
    program_ = dir_->filePath("program/");
    QVERIFY(QDir().mkpath(program_));
    QVERIFY(writeFile(program_ + "MediaPlayer.dat", oneMaker()));
    QVERIFY(writeFile(program_ + "MobilePhone.dat", oneMaker()));
}

void TestDeviceSideRules::cleanup() {
    dir_.reset();
}

void TestDeviceSideRules::rateText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("video bit rate") << 1234.0 << "kbit/s"
                                    << "1234 kbit/s";
    QTest::newRow("unknown video bit rate") << 0.0 << "kbit/s"
                                            << "N/A";
    QTest::newRow("unknown audio bit rate") << 0.0 << "kbit/s"
                                            << "N/A";
    QTest::newRow("negative is unknown") << -1.0 << "kbit/s"
                                         << "N/A";
    QTest::newRow("frame rate") << 29.97 << "fps"
                                << "29.97 fps";
    QTest::newRow("unknown frame rate") << 0.0 << "fps"
                                        << "N/A";
    QTest::newRow("sampling") << 44100.0 << "Hz"
                              << "44100 Hz";
    QTest::newRow("unknown sampling") << 0.0 << "Hz"
                                      << "N/A";
}

void TestDeviceSideRules::rateText() {
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    QCOMPARE(ListCommands::RateText(value, unit.toLatin1().constData()), text);
}

// The hint shows until a device type is chosen, whether by a click or taken from the store at
// start; a number that is no device type changes nothing.
void TestDeviceSideRules::typeHint_data() {
    QTest::addColumn<int>("stored");   // the type stored before the start, 0 none
    QTest::addColumn<int>("clicked");  // the type clicked after the start, 0 none
    QTest::addColumn<bool>("hint");
    QTest::newRow("first start") << 0 << 0 << true;
    QTest::newRow("first start, a type clicked") << 0 << 2 << false;
    QTest::newRow("first start, no such type") << 0 << 7 << true;
    QTest::newRow("a type stored") << 1 << 0 << false;
    QTest::newRow("a type stored, another clicked") << 1 << 2 << false;
}

void TestDeviceSideRules::typeHint() {
    QFETCH(int, stored);
    QFETCH(int, clicked);
    QFETCH(bool, hint);
    if (stored != 0) {
        TInterfaceFieldsShot shot(stored);
    }
    DeviceSideConfig side(program_);
    QVERIFY(side.ShowsTypeHint());
    side.TakeStoredDeviceType();
    if (side.DeviceType() != 0) QVERIFY(!side.LoadDeviceTypeFile().has_value());
    if (clicked != 0) side.SelectDeviceType(clicked);
    QCOMPARE(side.ShowsTypeHint(), hint);
}

// The box and the panel agree from the first start; a type change keeps what the user chose;
// the stored choice comes back only with the type taken at start.
void TestDeviceSideRules::fileInfoBox_data() {
    QTest::addColumn<int>("stored");        // the stored "ShowFileInfo" of both types: 0, 1, or
                                            // -1 for nothing stored
    QTest::addColumn<bool>("shownBefore");  // the box when the type is changed
    QTest::addColumn<bool>("afterStart");   // the box once the stored type is restored
    QTest::addColumn<bool>("afterSwitch");  // the box after a change to the other type
    QTest::newRow("nothing stored: shown, kept shown") << -1 << true << true << true;
    QTest::newRow("nothing stored: the user hid it") << -1 << false << true << false;
    QTest::newRow("stored hidden, the user shows it") << 0 << true << false << true;
    QTest::newRow("stored shown, the user hides it") << 1 << false << true << false;
    QTest::newRow("stored hidden, left hidden") << 0 << false << false << false;
}

void TestDeviceSideRules::fileInfoBox() {
    QFETCH(int, stored);
    QFETCH(bool, shownBefore);
    QFETCH(bool, afterStart);
    QFETCH(bool, afterSwitch);
    if (stored >= 0) {
        for (int type : {2, 1}) {
            TInterfaceFieldsShot shot(type);
            shot.WriteFlag(QStringLiteral("ShowFileInfo"), stored == 1);
        }
    }
    DeviceSideConfig side(program_);
    // The first screen shows the panel, and the box is ticked with it.
    QVERIFY(side.Fields.ShowFileInfo);
    if (side.TakeStoredDeviceType()) {
        QVERIFY(!side.LoadDeviceTypeFile().has_value());
        QVERIFY(!side.RestoreStoredSettings().has_value());
    }
    QCOMPARE(side.Fields.ShowFileInfo, afterStart);

    side.Fields.ShowFileInfo = shownBefore;
    QVERIFY(side.SelectDeviceType(2));
    QVERIFY(!side.LoadDeviceTypeFile().has_value());
    QVERIFY(!side.RestoreStoredSettings().has_value());
    QCOMPARE(side.Fields.ShowFileInfo, afterSwitch);
}

using Flag = bool TakeFromSource::*;
Q_DECLARE_METATYPE(Flag)

// A claim clears its own flag and leaves the four others as they were.
void TestDeviceSideRules::claimsClearOneFlagEach_data() {
    QTest::addColumn<Flag>("flag");
    QTest::newRow("video bit rate") << &TakeFromSource::VideoBitRate;
    QTest::newRow("frame rate") << &TakeFromSource::FrameRate;
    QTest::newRow("audio bit rate") << &TakeFromSource::AudioBitRate;
    QTest::newRow("sampling") << &TakeFromSource::Sampling;
    QTest::newRow("channels") << &TakeFromSource::ChannelsCount;
}

void TestDeviceSideRules::claimsClearOneFlagEach() {
    QFETCH(Flag, flag);
    DeviceSideConfig side(program_);
    side.Fields.FromSource = {true, true, true, true, true};
    TakeFromSource expected = side.Fields.FromSource;
    expected.*flag = false;
    side.ClaimValue(flag);
    QCOMPARE(side.Fields.FromSource, expected);
    // A second claim of an already claimed value changes nothing.
    side.ClaimValue(flag);
    QCOMPARE(side.Fields.FromSource, expected);
}

void TestDeviceSideRules::editTogglesItsGroupOnly() {
    DeviceSideConfig side(program_);
    QVERIFY(!side.Fields.VideoConfigVisible);
    QVERIFY(!side.Fields.AudioConfigVisible);
    side.ToggleVideoDetails();
    QVERIFY(side.Fields.VideoConfigVisible);
    QVERIFY(!side.Fields.AudioConfigVisible);
    side.ToggleAudioDetails();
    side.ToggleVideoDetails();
    QVERIFY(!side.Fields.VideoConfigVisible);
    QVERIFY(side.Fields.AudioConfigVisible);
}

QTEST_GUILESS_MAIN(TestDeviceSideRules)
#include "tst_devicesiderules.moc"
