/*
 * Maps device types to settings group names and reads and writes remembered values through
 * QSettings, with failures turned into defaults or lost writes. A snapshot opens the settings,
 * enters its device type's group and stays in it for its whole life, so each name it reads or
 * writes falls inside that group. Its destructor leaves the group and stores the device type at
 * the top level, where ReadStoredDeviceType finds it later. Numbers and flags read from the store
 * pass through one strict conversion.
 */
#include "mainwindow/InterfaceFieldsShot.h"

#include <QSettings>
#include <QVariant>

#include <array>
#include <limits>

namespace quenlix {

namespace {

// Ordered by device type, so type 2 takes index 1, "MobilePhone". The names are also the stored
// group names: renaming one leaves the values saved under it unread.
constexpr std::array<const char*, DeviceTypeCount> KeyNames = {"MediaPlayer", "MobilePhone",
                                                               "PocketComputer", "GameConsole"};

const QString DeviceTypeValue = QStringLiteral("DeviceType");

// A stored number as a signed 32-bit integer. The native registry keeps numbers as numbers; the
// configuration file keeps them as decimal text. Anything else (a list, bytes, a fraction, a
// number out of range, a text with other characters) is no such number.
bool toInteger(const QVariant& value, int& result) {
    // `result` is written only on success, so a caller's initial value survives a failed
    // conversion.
    bool ok = false;
    qlonglong number = 0;
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            number = value.toLongLong(&ok);
            break;
        case QMetaType::ULongLong: {
            const qulonglong unsignedNumber = value.toULongLong(&ok);
            // The limit is tested before the cast to signed: 18446744073709551615 would become -1
            // there and pass the range test below.
            ok = ok && unsignedNumber <= qulonglong(std::numeric_limits<int>::max());
            number = qlonglong(unsignedNumber);
            break;
        }
        case QMetaType::QString:
            // With base 10 fixed, "010" gives 10 and "0x10" is refused; an empty text is refused
            // too.
            number = value.toString().toLongLong(&ok, 10);
            break;
        default:
            return false;
    }
    if (!ok || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return false;
    }
    result = int(number);
    return true;
}

}  // namespace

QString DeviceTypeKeyName(int deviceType) {
    if (!IsDeviceType(deviceType)) {
        return {};
    }
    return QLatin1String(KeyNames[deviceType - 1]);
}

QString DeviceTypeFileName(int deviceType) {
    // The empty key is tested so that an unknown type gives an empty name, not a bare ".dat".
    const QString key = DeviceTypeKeyName(deviceType);
    return key.isEmpty() ? QString() : key + QStringLiteral(".dat");
}

std::unique_ptr<QSettings> OpenTorlenzaSettings() {
    // Organisation "Torlenza" without an application: HKEY_CURRENT_USER\Software\Torlenza on
    // Windows, Torlenza.conf in the configuration folder elsewhere.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Torlenza"));
}

int ReadStoredDeviceType() {
    try {
        const auto settings = OpenTorlenzaSettings();
        int stored = NoDeviceType;
        if (toInteger(settings->value(DeviceTypeValue), stored) && IsDeviceType(stored)) {
            return stored;
        }
    } catch (...) {
        // Remembered settings never report failures: no device type is stored.
    }
    return NoDeviceType;
}

TInterfaceFieldsShot::TInterfaceFieldsShot(int deviceType) {
    keyName_ = DeviceTypeKeyName(deviceType);
    if (keyName_.isEmpty()) {
        return;
    }
    deviceType_ = deviceType;
    try {
        settings_ = OpenTorlenzaSettings();
        settings_->beginGroup(keyName_);
    } catch (...) {
        // A null `settings_` is the state every read and write tests first, so a failed opening
        // acts like an unknown device type.
        settings_.reset();
    }
}

TInterfaceFieldsShot::~TInterfaceFieldsShot() {
    if (!settings_) {
        return;
    }
    try {
        // The group must end first: inside it the value would land at, say,
        // "MobilePhone/DeviceType", which ReadStoredDeviceType does not read.
        settings_->endGroup();
        settings_->setValue(DeviceTypeValue, deviceType_);
        settings_->sync();
    } catch (...) {
        // A failed write is lost, never reported.
    }
}

QString TInterfaceFieldsShot::ReadText(const QString& name) const {
    if (!settings_) {
        return {};
    }
    try {
        const QVariant value = settings_->value(name);
        // An absent value is an invalid QVariant and fails this test as well, as does a text that
        // the settings file yields as a list.
        if (value.typeId() == QMetaType::QString) {
            return value.toString();
        }
    } catch (...) {
    }
    return {};
}

int TInterfaceFieldsShot::ReadInteger(const QString& name, int fallback) const {
    if (!settings_) {
        return fallback;
    }
    try {
        int result = 0;
        if (toInteger(settings_->value(name), result)) {
            return result;
        }
    } catch (...) {
    }
    return fallback;
}

bool TInterfaceFieldsShot::ReadFlag(const QString& name, bool fallback) const {
    if (!settings_) {
        return fallback;
    }
    try {
        int result = 0;
        if (toInteger(settings_->value(name), result)) {
            return result != 0;
        }
    } catch (...) {
    }
    return fallback;
}

void TInterfaceFieldsShot::WriteText(const QString& name, const QString& value) {
    if (!settings_) {
        return;
    }
    try {
        settings_->setValue(name, value);
    } catch (...) {
    }
}

void TInterfaceFieldsShot::WriteInteger(const QString& name, int value) {
    if (!settings_) {
        return;
    }
    try {
        settings_->setValue(name, value);
    } catch (...) {
    }
}

void TInterfaceFieldsShot::WriteFlag(const QString& name, bool value) {
    // Flags are stored as the numbers 1 and 0.
    WriteInteger(name, value ? 1 : 0);
}

}  // namespace quenlix
