#pragma once

#include "encoder/Choices.h"

#include <QString>

#include <cstdint>
#include <memory>

class QSettings;

namespace quenlix {

// "MediaPlayer", "MobilePhone", "PocketComputer", "GameConsole" for 1 to 4; empty otherwise.
QString DeviceTypeKeyName(int deviceType);
// "MediaPlayer.dat" ... "GameConsole.dat" for 1 to 4; empty otherwise.
QString DeviceTypeFileName(int deviceType);

// The user's remembered settings: "Software\Torlenza" (the registry key on Windows, the file
// Torlenza.conf in the user's configuration folder elsewhere). Tests move it with
// QSettings::setPath for the native format and user scope.
std::unique_ptr<QSettings> OpenTorlenzaSettings();

// The device type saved or restored last: 1 to 4, or 0 when none is stored or the stored value
// is anything else. Never fails.
int ReadStoredDeviceType();

// The remembered values of the main window's device side for one device type, in that type's
// group of the settings. Reads of absent values, and of values of another kind than the one
// written, give the defaults; writes that fail are lost; nothing is ever thrown. Destroying the
// snapshot records its device type as "DeviceType".
class TInterfaceFieldsShot {
public:
    // `deviceType` 1 to 4. Any other number gives a snapshot that reads the defaults, writes
    // nothing and records nothing.
    explicit TInterfaceFieldsShot(int deviceType);
    ~TInterfaceFieldsShot();

    TInterfaceFieldsShot(const TInterfaceFieldsShot&) = delete;
    TInterfaceFieldsShot& operator=(const TInterfaceFieldsShot&) = delete;

    const QString& KeyName() const { return keyName_; }
    int DeviceType() const { return deviceType_; }

    // The values by name; the device side's table (DeviceSideSettings.h) names them, with their
    // kinds and defaults.
    // Text values: the stored text, empty when absent or not a text.
    QString ReadText(const QString& name) const;
    // Integer values: a signed 32-bit number, `fallback` when absent or not such a number.
    int ReadInteger(const QString& name, int fallback) const;
    // Flags: any non-zero number is true; `fallback` when absent or not a number.
    bool ReadFlag(const QString& name, bool fallback) const;
    void WriteText(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    // Flags are stored as the numbers 1 and 0.
    void WriteFlag(const QString& name, bool value);

private:
    QString keyName_;
    int deviceType_ = NoDeviceType;
    std::unique_ptr<QSettings> settings_;  // null when the device type is not one of 1 to 4
};

}  // namespace quenlix
