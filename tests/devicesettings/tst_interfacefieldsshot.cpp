// The remembered settings of the device side: where each value goes, the defaults, values of the
// wrong kind, the stored device type, and settings that cannot be read or written.

#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/InterfaceFieldsShot.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace quenlix;

namespace {

enum class Kind { Text, Integer, Flag };

// One stored value as it must be stored: its name, kind and default. Reads and writes go
// through the device side's table row of that name.
struct Value {
    const char* name;
    Kind kind;
    QVariant fallback;

    const DeviceSideSetting& row() const {
        for (const DeviceSideSetting& setting : DeviceSideSettingTable()) {
            if (qstrcmp(setting.Key, name) == 0) return setting;
        }
        qFatal("no setting %s", name);
    }
    QVariant read(const TInterfaceFieldsShot& shot) const { return row().Read(shot); }
    void write(TInterfaceFieldsShot& shot, const QVariant& value) const {
        row().Write(shot, value);
    }
};

#define TEXT(N)                   \
    Value {                       \
#N, Kind::Text, QString() \
    }
#define INTEGER(N, D)                       \
    Value {                                 \
#N, Kind::Integer, QVariant(int(D)) \
    }
#define FLAG(N, D)                        \
    Value {                               \
#N, Kind::Flag, QVariant(bool(D)) \
    }

const QList<Value>& values() {
    static const QList<Value> list = {
        INTEGER(Manufacturer, -1),
        INTEGER(Model, -1),
        INTEGER(VideoQuality, 0),
        INTEGER(AudioQuality, 0),
        TEXT(AudioBitRate),
        TEXT(VideoBitRate),
        TEXT(FrameRate),
        TEXT(Sampling),
        INTEGER(Zoom, 0),
        TEXT(AudioChanels),
        INTEGER(Resolution, 0),
        TEXT(ResolutionX),
        TEXT(ResolutionY),
        INTEGER(AudioVolume, 0),
        TEXT(AudioVolumeLevel),
        FLAG(UseVideoBitRateFromDataBase, true),
        FLAG(UseAudioBitRateFromDataBase, true),
        FLAG(UseFrameRateFromDataBase, true),
        FLAG(UseSamplingFromDataBase, true),
        FLAG(UseChannelsCountFromDataBase, true),
        FLAG(ShowFileInfo, false),
        FLAG(PreserveFileLocation, true),
        TEXT(FilesFolder),
        INTEGER(CheckOverwrites, 0),
        FLAG(VideoConfigVisible, false),
        FLAG(AudioConfigVisible, false),
        FLAG(ConvertedFileDataAsOriginal, false),
        FLAG(DeleteFileAfterConversion, false),
    };
    return list;
}

const Value& value(const QString& name) {
    for (const Value& v : values()) {
        if (name == QLatin1String(v.name)) return v;
    }
    qFatal("unknown value %s", qPrintable(name));
}

// A value other than the default, of the value's kind.
QVariant otherThanDefault(const Value& v) {
    switch (v.kind) {
        case Kind::Text:
            return QStringLiteral("C:\\Out, \"quoted\" = %1").arg(QLatin1String(v.name));
        case Kind::Integer:
            return v.fallback.toInt() == -1 ? 7 : 3;
        case Kind::Flag:
            return !v.fallback.toBool();
    }
    return {};
}

}  // namespace

class TestInterfaceFieldsShot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartStoresNothing();
    void tableNamesEveryValue();
    void defaultsWhenAbsent();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void typesGoIntoTheirOwnGroup();
    void wrongKindReadsAsDefault_data();
    void wrongKindReadsAsDefault();
    void storedDeviceType_data();
    void storedDeviceType();
    void noDeviceTypeWritesNothing_data();
    void noDeviceTypeWritesNothing();
    void unusableSettingsGiveDefaults();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString file() const { return dir_->filePath(QStringLiteral("Torlenza.conf")); }
    // A direct view of the settings file, for writing odd values and looking at what is stored.
    std::unique_ptr<QSettings> raw() const {
        return std::make_unique<QSettings>(file(), QSettings::IniFormat);
    }
};

void TestInterfaceFieldsShot::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->path());
    // The snapshot's settings are that file.
    QCOMPARE(QFileInfo(OpenTorlenzaSettings()->fileName()).absoluteFilePath(),
             QFileInfo(file()).absoluteFilePath());
}

void TestInterfaceFieldsShot::cleanup() {
    dir_.reset();
}

void TestInterfaceFieldsShot::firstStartStoresNothing() {
    QCOMPARE(ReadStoredDeviceType(), 0);
    QVERIFY(!QFile::exists(file()));

    // The first snapshot records its type and creates no value of its own.
    { TInterfaceFieldsShot shot(2); }
    const auto settings = raw();
    QCOMPARE(settings->allKeys(), QStringList{"DeviceType"});
    QCOMPARE(settings->value("DeviceType").toInt(), 2);
    QCOMPARE(ReadStoredDeviceType(), 2);
}

// The device side's table holds exactly these values, in this order, with these defaults; a
// record of the defaults and a load from empty settings agree with it.
void TestInterfaceFieldsShot::tableNamesEveryValue() {
    QStringList expected;
    for (const Value& v : values()) expected << QLatin1String(v.name);
    QStringList names;
    for (const DeviceSideSetting& setting : DeviceSideSettingTable()) {
        names << QLatin1String(setting.Key);
    }
    QCOMPARE(names, expected);
    const DeviceSideSettings defaults = DefaultDeviceSideSettings();
    TInterfaceFieldsShot shot(1);
    const DeviceSideSettings loaded = LoadDeviceSideSettings(shot);
    const DeviceSideSettings fresh;  // the record as code makes it, without the table
    for (const Value& v : values()) {
        QVERIFY2(v.row().Default == v.fallback, v.name);
        QVERIFY2(v.row().Get(defaults) == v.fallback, v.name);
        QVERIFY2(v.row().Get(loaded) == v.fallback, v.name);
        QVERIFY2(v.row().Get(fresh) == v.fallback, v.name);
    }
}

void TestInterfaceFieldsShot::defaultsWhenAbsent() {
    TInterfaceFieldsShot shot(1);
    QCOMPARE(shot.KeyName(), QStringLiteral("MediaPlayer"));
    for (const Value& v : values()) {
        QVERIFY2(v.read(shot) == v.fallback, v.name);
    }
}

void TestInterfaceFieldsShot::writtenValuesReadBack_data() {
    QTest::addColumn<QString>("name");
    for (const Value& v : values()) {
        QTest::newRow(v.name) << QString::fromLatin1(v.name);
    }
}

// Each value goes to its own name in the type's group, with its kind: texts as texts, integers
// and flags as numbers (flags 1 and 0).
void TestInterfaceFieldsShot::writtenValuesReadBack() {
    QFETCH(QString, name);
    const Value& v = value(name);
    const QVariant written = otherThanDefault(v);
    {
        TInterfaceFieldsShot shot(3);
        v.write(shot, written);
    }
    {
        TInterfaceFieldsShot shot(3);
        QCOMPARE(v.read(shot), written);
        for (const Value& other : values()) {
            if (&other != &v) QVERIFY2(other.read(shot) == other.fallback, other.name);
        }
    }
    const auto settings = raw();
    QCOMPARE(settings->allKeys(), (QStringList{"DeviceType", "PocketComputer/" + name}));
    const QString stored = settings->value("PocketComputer/" + name).toString();
    switch (v.kind) {
        case Kind::Text:
            QCOMPARE(stored, written.toString());
            break;
        case Kind::Integer:
            QCOMPARE(stored, QString::number(written.toInt()));
            break;
        case Kind::Flag:
            QCOMPARE(stored, written.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
    }
}

void TestInterfaceFieldsShot::typesGoIntoTheirOwnGroup() {
    const QStringList keys{"MediaPlayer", "MobilePhone", "PocketComputer", "GameConsole"};
    for (int type = 1; type <= 4; ++type) {
        QCOMPARE(DeviceTypeKeyName(type), keys[type - 1]);
        QCOMPARE(DeviceTypeFileName(type), keys[type - 1] + ".dat");
        TInterfaceFieldsShot shot(type);
        value("Manufacturer").write(shot, 10 + type);
        value("FilesFolder").write(shot, keys[type - 1]);
    }
    QCOMPARE(ReadStoredDeviceType(), 4);  // the last snapshot released
    for (int type = 1; type <= 4; ++type) {
        TInterfaceFieldsShot shot(type);
        QCOMPARE(shot.DeviceType(), type);
        QCOMPARE(value("Manufacturer").read(shot), QVariant(10 + type));
        QCOMPARE(value("FilesFolder").read(shot), QVariant(keys[type - 1]));
    }
    QCOMPARE(raw()->childGroups(),
             (QStringList{"GameConsole", "MediaPlayer", "MobilePhone", "PocketComputer"}));
}

void TestInterfaceFieldsShot::wrongKindReadsAsDefault_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");

    // Integers: only whole numbers of 32 bits; what they mean is the window's business.
    QTest::newRow("integer word") << "Manufacturer" << QVariant("abc") << QVariant(-1);
    QTest::newRow("integer fraction") << "VideoQuality" << QVariant("1.5") << QVariant(0);
    QTest::newRow("integer too big") << "Model" << QVariant("4294967297") << QVariant(-1);
    QTest::newRow("integer list") << "Zoom" << QVariant(QStringList{"1", "2"}) << QVariant(0);
    QTest::newRow("integer bytes")
        << "AudioVolume" << QVariant(QByteArray("\x01\x02", 2)) << QVariant(0);
    QTest::newRow("integer empty") << "Model" << QVariant("") << QVariant(-1);
    QTest::newRow("integer out of list") << "Manufacturer" << QVariant("500") << QVariant(500);
    QTest::newRow("integer negative") << "Manufacturer" << QVariant("-7") << QVariant(-7);
    QTest::newRow("integer beyond choices") << "CheckOverwrites" << QVariant("9") << QVariant(9);
    // Flags: any non-zero number is true; anything else gives the default.
    QTest::newRow("flag word, default true")
        << "UseVideoBitRateFromDataBase" << QVariant("no") << QVariant(true);
    QTest::newRow("flag word, default false")
        << "ShowFileInfo" << QVariant("yes") << QVariant(false);
    QTest::newRow("flag 2") << "VideoConfigVisible" << QVariant("2") << QVariant(true);
    QTest::newRow("flag -1") << "DeleteFileAfterConversion" << QVariant("-1") << QVariant(true);
    QTest::newRow("flag 0") << "PreserveFileLocation" << QVariant("0") << QVariant(false);
    QTest::newRow("flag list") << "PreserveFileLocation" << QVariant(QStringList{"0", "0"})
                               << QVariant(true);
    // Texts: only texts.
    QTest::newRow("text list") << "FilesFolder" << QVariant(QStringList{"a", "b"})
                               << QVariant(QString());
    QTest::newRow("text bytes") << "AudioBitRate" << QVariant(QByteArray("\xff\x00", 2))
                                << QVariant(QString());
    QTest::newRow("text number kept as text")
        << "Sampling" << QVariant("22050") << QVariant(QStringLiteral("22050"));
}

void TestInterfaceFieldsShot::wrongKindReadsAsDefault() {
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    raw()->setValue("GameConsole/" + name, stored);
    TInterfaceFieldsShot shot(4);
    QCOMPARE(value(name).read(shot), expected);
}

void TestInterfaceFieldsShot::storedDeviceType_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("1") << QVariant("1") << 1;
    QTest::newRow("4") << QVariant("4") << 4;
    QTest::newRow("0") << QVariant("0") << 0;
    QTest::newRow("7") << QVariant("7") << 0;
    QTest::newRow("-1") << QVariant("-1") << 0;
    QTest::newRow("word") << QVariant("MediaPlayer") << 0;
    QTest::newRow("list") << QVariant(QStringList{"2", "3"}) << 0;
}

void TestInterfaceFieldsShot::storedDeviceType() {
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    raw()->setValue("DeviceType", stored);
    QCOMPARE(ReadStoredDeviceType(), expected);
}

void TestInterfaceFieldsShot::noDeviceTypeWritesNothing_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("0") << 0;
    QTest::newRow("5") << 5;
    QTest::newRow("-1") << -1;
}

void TestInterfaceFieldsShot::noDeviceTypeWritesNothing() {
    QFETCH(int, type);
    {
        TInterfaceFieldsShot shot(type);
        QVERIFY(shot.KeyName().isEmpty());
        for (const Value& v : values()) {
            v.write(shot, otherThanDefault(v));
            QVERIFY2(v.read(shot) == v.fallback, v.name);
        }
    }
    QVERIFY(!QFile::exists(file()));
}

// Settings that cannot be opened (the file's place is taken by a folder) read as defaults and
// lose their writes, without an error.
void TestInterfaceFieldsShot::unusableSettingsGiveDefaults() {
    QVERIFY(QDir().mkpath(file()));
    {
        TInterfaceFieldsShot shot(1);
        for (const Value& v : values()) {
            v.write(shot, otherThanDefault(v));
        }
    }
    TInterfaceFieldsShot shot(1);
    for (const Value& v : values()) {
        QVERIFY2(v.read(shot) == v.fallback, v.name);
    }
    QCOMPARE(ReadStoredDeviceType(), 0);
    QVERIFY(QFileInfo(file()).isDir());
}

QTEST_GUILESS_MAIN(TestInterfaceFieldsShot)
#include "tst_interfacefieldsshot.moc"
