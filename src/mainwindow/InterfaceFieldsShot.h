#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QSettings;

namespace quenlix {

// The device types, as the device type buttons number them (0: none chosen yet).
inline constexpr int DeviceTypeCount = 4;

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

    // Item positions (-1: nothing chosen).
    int ReadManufacturer() const { return readInteger(QStringLiteral("Manufacturer"), -1); }
    void WriteManufacturer(int value) { writeInteger(QStringLiteral("Manufacturer"), value); }
    int ReadModel() const { return readInteger(QStringLiteral("Model"), -1); }
    void WriteModel(int value) { writeInteger(QStringLiteral("Model"), value); }
    int ReadVideoQuality() const { return readInteger(QStringLiteral("VideoQuality"), 0); }
    void WriteVideoQuality(int value) { writeInteger(QStringLiteral("VideoQuality"), value); }
    int ReadAudioQuality() const { return readInteger(QStringLiteral("AudioQuality"), 0); }
    void WriteAudioQuality(int value) { writeInteger(QStringLiteral("AudioQuality"), value); }

    QString ReadAudioBitRate() const { return readText(QStringLiteral("AudioBitRate")); }
    void WriteAudioBitRate(const QString& value) {
        writeText(QStringLiteral("AudioBitRate"), value);
    }
    QString ReadVideoBitRate() const { return readText(QStringLiteral("VideoBitRate")); }
    void WriteVideoBitRate(const QString& value) {
        writeText(QStringLiteral("VideoBitRate"), value);
    }
    QString ReadFrameRate() const { return readText(QStringLiteral("FrameRate")); }
    void WriteFrameRate(const QString& value) { writeText(QStringLiteral("FrameRate"), value); }
    QString ReadSampling() const { return readText(QStringLiteral("Sampling")); }
    void WriteSampling(const QString& value) { writeText(QStringLiteral("Sampling"), value); }

    int ReadZoom() const { return readInteger(QStringLiteral("Zoom"), 0); }
    void WriteZoom(int value) { writeInteger(QStringLiteral("Zoom"), value); }
    // "stereo" or "mono"; empty when absent.
    QString ReadAudioChanels() const { return readText(QStringLiteral("AudioChanels")); }
    void WriteAudioChanels(const QString& value) {
        writeText(QStringLiteral("AudioChanels"), value);
    }
    int ReadResolution() const { return readInteger(QStringLiteral("Resolution"), 0); }
    void WriteResolution(int value) { writeInteger(QStringLiteral("Resolution"), value); }
    QString ReadResolutionX() const { return readText(QStringLiteral("ResolutionX")); }
    void WriteResolutionX(const QString& value) { writeText(QStringLiteral("ResolutionX"), value); }
    QString ReadResolutionY() const { return readText(QStringLiteral("ResolutionY")); }
    void WriteResolutionY(const QString& value) { writeText(QStringLiteral("ResolutionY"), value); }
    int ReadAudioVolume() const { return readInteger(QStringLiteral("AudioVolume"), 0); }
    void WriteAudioVolume(int value) { writeInteger(QStringLiteral("AudioVolume"), value); }
    QString ReadAudioVolumeLevel() const { return readText(QStringLiteral("AudioVolumeLevel")); }
    void WriteAudioVolumeLevel(const QString& value) {
        writeText(QStringLiteral("AudioVolumeLevel"), value);
    }

    bool ReadUseVideoBitRateFromDataBase() const {
        return readFlag(QStringLiteral("UseVideoBitRateFromDataBase"), true);
    }
    void WriteUseVideoBitRateFromDataBase(bool value) {
        writeFlag(QStringLiteral("UseVideoBitRateFromDataBase"), value);
    }
    bool ReadUseAudioBitRateFromDataBase() const {
        return readFlag(QStringLiteral("UseAudioBitRateFromDataBase"), true);
    }
    void WriteUseAudioBitRateFromDataBase(bool value) {
        writeFlag(QStringLiteral("UseAudioBitRateFromDataBase"), value);
    }
    bool ReadUseFrameRateFromDataBase() const {
        return readFlag(QStringLiteral("UseFrameRateFromDataBase"), true);
    }
    void WriteUseFrameRateFromDataBase(bool value) {
        writeFlag(QStringLiteral("UseFrameRateFromDataBase"), value);
    }
    bool ReadUseSamplingFromDataBase() const {
        return readFlag(QStringLiteral("UseSamplingFromDataBase"), true);
    }
    void WriteUseSamplingFromDataBase(bool value) {
        writeFlag(QStringLiteral("UseSamplingFromDataBase"), value);
    }
    bool ReadUseChannelsCountFromDataBase() const {
        return readFlag(QStringLiteral("UseChannelsCountFromDataBase"), true);
    }
    void WriteUseChannelsCountFromDataBase(bool value) {
        writeFlag(QStringLiteral("UseChannelsCountFromDataBase"), value);
    }

    bool ReadShowFileInfo() const { return readFlag(QStringLiteral("ShowFileInfo"), false); }
    void WriteShowFileInfo(bool value) { writeFlag(QStringLiteral("ShowFileInfo"), value); }
    bool ReadPreserveFileLocation() const {
        return readFlag(QStringLiteral("PreserveFileLocation"), true);
    }
    void WritePreserveFileLocation(bool value) {
        writeFlag(QStringLiteral("PreserveFileLocation"), value);
    }
    QString ReadFilesFolder() const { return readText(QStringLiteral("FilesFolder")); }
    void WriteFilesFolder(const QString& value) { writeText(QStringLiteral("FilesFolder"), value); }
    // 0 Ask, 1 Replace, 2 Skip, 3 new name.
    int ReadCheckOverwrites() const { return readInteger(QStringLiteral("CheckOverwrites"), 0); }
    void WriteCheckOverwrites(int value) { writeInteger(QStringLiteral("CheckOverwrites"), value); }
    bool ReadVideoConfigVisible() const {
        return readFlag(QStringLiteral("VideoConfigVisible"), false);
    }
    void WriteVideoConfigVisible(bool value) {
        writeFlag(QStringLiteral("VideoConfigVisible"), value);
    }
    bool ReadAudioConfigVisible() const {
        return readFlag(QStringLiteral("AudioConfigVisible"), false);
    }
    void WriteAudioConfigVisible(bool value) {
        writeFlag(QStringLiteral("AudioConfigVisible"), value);
    }
    bool ReadConvertedFileDataAsOriginal() const {
        return readFlag(QStringLiteral("ConvertedFileDataAsOriginal"), false);
    }
    void WriteConvertedFileDataAsOriginal(bool value) {
        writeFlag(QStringLiteral("ConvertedFileDataAsOriginal"), value);
    }
    bool ReadDeleteFileAfterConversion() const {
        return readFlag(QStringLiteral("DeleteFileAfterConversion"), false);
    }
    void WriteDeleteFileAfterConversion(bool value) {
        writeFlag(QStringLiteral("DeleteFileAfterConversion"), value);
    }

private:
    // Text values: the stored text, empty when absent or not a text.
    QString readText(const QString& name) const;
    // Integer values: a signed 32-bit number, `fallback` when absent or not such a number.
    int readInteger(const QString& name, int fallback) const;
    // Flags: any non-zero number is true; `fallback` when absent or not a number.
    bool readFlag(const QString& name, bool fallback) const;
    void writeText(const QString& name, const QString& value);
    void writeInteger(const QString& name, int value);
    void writeFlag(const QString& name, bool value);

    QString keyName_;
    int deviceType_ = 0;
    std::unique_ptr<QSettings> settings_;  // null when the device type is not one of 1 to 4
};

}  // namespace quenlix
