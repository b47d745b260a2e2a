#pragma once

#include "devices/DeviceOptions.h"
#include "encoder/ConversionParameters.h"
#include "session/ConversionLaunch.h"
#include "session/ConversionSession.h"

#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quenlix {

class TInterfaceFieldsShot;

// The remembered values of the device side for one device type, one member per stored value.
// Their names and kinds are in DeviceSideSettingTable(). Each member's initial value is its
// default, read when the value is absent or of another kind: the table and
// DefaultDeviceSideSettings() take them from here.
struct DeviceSideSettings {
    int Manufacturer = -1;  // item positions, -1 nothing chosen
    int Model = -1;
    int VideoQuality = CodeOf(TQualityLevel::Best);  // codes of the choices (Choices.h)
    int AudioQuality = CodeOf(TQualityLevel::Best);
    QString AudioBitRate;
    QString VideoBitRate;
    QString FrameRate;
    QString Sampling;
    int Zoom = CodeOf(TZoomMode::FitToScreen);
    QString AudioChanels;  // "stereo", "mono", or empty
    int Resolution = CodeOf(TResolutionType::Original);
    QString ResolutionX;
    QString ResolutionY;
    int AudioVolume = CodeOf(TVolumeChoice::Original);
    QString AudioVolumeLevel;
    // Until the user claims a value, every value of a level the profile lacks comes from the
    // source.
    TakeFromSource FromSource = {true, true, true, true, true};
    bool ShowFileInfo = false;
    bool PreserveFileLocation = true;
    QString FilesFolder;
    int CheckOverwrites = CodeOf(TOverwriteMode::Ask);
    bool VideoConfigVisible = false;
    bool AudioConfigVisible = false;
    bool ConvertedFileDataAsOriginal = false;
    bool DeleteFileAfterConversion = false;
};

// One stored value: its name in the device type's group, the member it fills, its default (the
// member's initial value in DeviceSideSettings), and the value that means "nothing to store"
// (the stored one then stays; invalid: none).
struct DeviceSideSetting {
    using Member = std::variant<int DeviceSideSettings::*, QString DeviceSideSettings::*,
                                bool DeviceSideSettings::*, bool TakeFromSource::*>;

    DeviceSideSetting(const char* key, Member target, QVariant unset = {});

    const char* Key;
    Member Target;
    QVariant Default;
    QVariant Unset;

    // The stored value of its own kind, the default when absent or of another kind.
    QVariant Read(const TInterfaceFieldsShot& shot) const;
    void Write(TInterfaceFieldsShot& shot, const QVariant& value) const;
    QVariant Get(const DeviceSideSettings& settings) const;
    void Set(DeviceSideSettings& settings, const QVariant& value) const;
};

// Every remembered value of the device side, in the order they are written.
const std::vector<DeviceSideSetting>& DeviceSideSettingTable();
DeviceSideSettings DefaultDeviceSideSettings();
DeviceSideSettings LoadDeviceSideSettings(const TInterfaceFieldsShot& shot);
void SaveDeviceSideSettings(TInterfaceFieldsShot& shot, const DeviceSideSettings& settings);

// The state of the main window's device side and its rules, without widgets: the device type
// with its file and store, the chosen manufacturer and model, the values the controls show
// (Fields), the stage, the remembered values, and the parameters of a run. The window copies
// its controls into Fields, calls an operation, and shows Fields and the stage again.
class DeviceSideConfig {
public:
    // What the device side shows: 1 the device type buttons only, 2 the manufacturer list,
    // 3 the model list too, 4 the options and Convert too.
    enum Stage { StageDeviceType = 1, StageManufacturer = 2, StageModel = 3, StageOptions = 4 };

    // Tells whether the picture file `path` can be shown; a manufacturer whose logo cannot is
    // refused with a message.
    using PictureCheck = std::function<bool(const QString& path)>;

    // `programFolder` ends in the separator and holds the device files and their pictures;
    // empty: the program folder of the moment.
    explicit DeviceSideConfig(QString programFolder, PictureCheck canShowPicture = {});
    ~DeviceSideConfig();

    DeviceSideConfig(const DeviceSideConfig&) = delete;
    DeviceSideConfig& operator=(const DeviceSideConfig&) = delete;

    int DeviceType() const { return deviceType_; }
    // The device file of the type ("MediaPlayer.dat"), relative to the program folder.
    const QString& DeviceFile() const { return deviceFile_; }
    Stage CurrentStage() const { return stage_; }
    bool HasStore() const { return store_ != nullptr; }
    TDeviceOptionsStorage* Store() const { return store_.get(); }

    // The lists' items, sorted without regard to case.
    const QStringList& Manufacturers() const { return manufacturers_; }
    const QStringList& Models() const { return models_; }
    // The chosen model's data (an empty record before one is chosen).
    const TDeviceModel& Model() const { return model_; }
    // Why the last model selected could not be read (Model() then still holds the one chosen
    // before); empty when it was read.
    const QString& ModelError() const { return modelError_; }
    // The chosen model's limits as the lines under its picture ("H.264 Baseline 3.0, up to
    // 640x480, 2.5 Mbit/s; turns: no", then the screen, frame rate and sound); one line saying
    // why when they cannot be read; none before a model is chosen.
    QStringList ModelLimitsLines() const;
    // The pictures to show: full paths of existing files, empty for none.
    const QString& ManufacturerLogo() const { return logo_; }
    const QString& ModelPicture() const { return picture_; }
    // Whether the width and height, the volume, and the destination folder can be edited.
    bool ResolutionEditable() const { return resolutionEditable_; }
    bool VolumeEditable() const { return volumeEditable_; }
    bool DestinationEditable() const { return Fields.SaveFilesToFolder; }
    // A size to fit into decides each file's video bit rate: the bit rate field then stands
    // aside. The room on the device takes the place of a typed size, and of its scope.
    bool FitsToSize() const { return Fields.FitOnDevice || !Fields.FitSize.trimmed().isEmpty(); }
    bool VideoBitRateEditable() const { return !FitsToSize(); }
    bool FitSizeEditable() const { return !Fields.FitOnDevice; }
    // Whether the empty side tells a newcomer to choose a device type: until one is chosen.
    bool ShowsTypeHint() const { return deviceType_ == NoDeviceType; }

    // The controls' values. Item positions outside a list read as -1 once an operation ran.
    TDeviceSideFields Fields;
    // The parameters of the last run built (kept between runs).
    TCommonConversionParameters Parameters;

    // ---- device type ----
    // Hides what follows the manufacturer list (the stage goes back to 2, or stays 1).
    void HideDetails();
    // Stage 3 at most: the options and Convert go.
    void HideOptions();
    // Stage 4: the options and Convert show.
    void ShowOptions() { stage_ = StageOptions; }
    // Records the values of the current type (nothing before a type is chosen), then makes
    // `deviceType` (1 to 4) current with its details hidden. Any other number does nothing and
    // returns false.
    bool SelectDeviceType(int deviceType);
    // When no type is current, takes the stored one. False when there is none.
    bool TakeStoredDeviceType();
    // Loads the current type's device file, writing back the previous store first. Stage 2 with
    // the sorted manufacturers on success. A file that is absent or empty changes nothing; one
    // that cannot be read leaves no store and empty lists. Both return the message
    // "Error on load from <file>". The same as BeginDeviceTypeLoad, ReadDeviceFile and
    // FinishDeviceTypeLoad in a row.
    std::optional<QString> LoadDeviceTypeFile();

    // A device file read and parsed, away from any config.
    struct DeviceFileRead {
        QDomDocument Document;
        bool Ok = false;
    };
    // The full path of the current type's device file.
    QString DeviceFilePath() const;
    // The first half of a load, on the config's thread: the message when the file is absent or
    // empty (nothing changes then); otherwise writes back and releases the previous store, and
    // the config is loading until FinishDeviceTypeLoad.
    std::optional<QString> BeginDeviceTypeLoad();
    // Reads and parses `path`. Touches no config, so it may run on any thread.
    static DeviceFileRead ReadDeviceFile(const QString& path);
    // The second half, on the config's thread, with what ReadDeviceFile gave for
    // DeviceFilePath(): the new store and its sorted manufacturers, stage 2; or the message, with
    // no store and empty lists.
    std::optional<QString> FinishDeviceTypeLoad(const DeviceFileRead& read);
    // Between BeginDeviceTypeLoad and FinishDeviceTypeLoad: the values shown are still those of
    // the type left, so nothing is saved for the new one meanwhile.
    bool Loading() const { return loading_; }
    // Restores the current type's remembered values over its loaded file (RestoreSettings) and
    // records the type as the one used last. The file information box is restored with the type
    // taken at start only; once the user has the window, a type change keeps the box as it is.
    std::optional<QString> RestoreStoredSettings();

    // ---- manufacturer and model ----
    // Selects Fields.ManufacturerIndex: its logo, its sorted models, stage 3. Returns the
    // message when the store cannot read it or its logo cannot be shown (no models then).
    std::optional<QString> SelectManufacturer();
    // Selects Fields.ModelIndex: its data and picture, width and height, the levels "Best" with
    // their values, both sections folded, stage 4. Data that cannot be read keeps the model
    // chosen before.
    void SelectModel();

    // ---- levels and values ----
    void ApplyVideoLevel();
    void ApplyAudioLevel();
    // The user claimed a value (left its field, or clicked a channel button): it is no longer
    // taken from each source, whether or not it was changed. `flag` is one of the members of
    // TakeFromSource.
    void ClaimValue(bool TakeFromSource::*flag) { Fields.FromSource.*flag = false; }
    // An "Edit" button: unfolds its group's details, or folds them.
    void ToggleVideoDetails() { Fields.VideoConfigVisible = !Fields.VideoConfigVisible; }
    void ToggleAudioDetails() { Fields.AudioConfigVisible = !Fields.AudioConfigVisible; }
    // Fields.ResolutionType chosen: "Original" shows the model's size, not editable; "Custom"
    // makes it editable.
    void ApplyResolutionType();
    // Fields.VolumeSelect chosen: "Original" shows 100, not editable; "Custom" makes it editable.
    void ApplyVolumeSelect();
    // Fields.PreserveFilesLocation / SaveFilesToFolder chosen (one of them).
    void ChooseDestination(bool preserveLocation);

    // ---- remembered values ----
    // Writes the current type's values (nothing before a type is chosen, nor while its file
    // loads).
    void SaveSettings() const;
    DeviceSideSettings CurrentSettings() const;
    // Restores `settings` over the loaded file, in this order: manufacturer and model, file
    // options, levels, values, sections, flags. The message when the manufacturer cannot be
    // selected; the rest is not restored then.
    std::optional<QString> RestoreSettings(const DeviceSideSettings& settings);

    // ---- Convert ----
    // The launch checks over Fields with `fileCount` rows in the list.
    TLaunchCheck Check(int fileCount) const;
    // Builds Parameters for a run of `totalDuration` tenths of a second from Fields and the
    // chosen model, with the remembered choice of sound and subtitles (ReadLanguageSettings).
    // The message when the model cannot be read or a value is not a whole number.
    std::optional<QString> BuildParameters(std::int32_t totalDuration);
    // What a conversion session plans a run with: Fields, the type, the chosen model (or why it
    // cannot be read) and Parameters as the last run left them.
    TSessionSettings SessionSettings() const;

private:
    void clearLists();
    void normalisePositions();
    QString folder() const;
    // The full path of the picture that `name`, the text of `element` of `owner`, names: empty
    // when it names none or its file is missing or empty. Throws the device file's error when
    // the path leaves the program folder's picture folders or the file is too large to read.
    QString pictureFile(const QString& name, const QString& element, const QString& owner) const;

    QString programFolder_;
    PictureCheck canShowPicture_;
    int deviceType_ = NoDeviceType;
    QString deviceFile_;
    Stage stage_ = StageDeviceType;
    // The loaded device file; declared before the store over it, so the store goes first.
    QDomDocument document_;
    std::unique_ptr<TDeviceOptionsStorage> store_;
    QStringList manufacturers_;
    QStringList models_;
    TDeviceModel model_;
    // Why the chosen model's data could not be read; empty when it was.
    QString modelError_;
    QString logo_;
    QString picture_;
    bool resolutionEditable_ = false;
    bool volumeEditable_ = false;
    bool loading_ = false;
    // The type is the stored one taken at start, not yet changed by the user.
    bool startType_ = false;
};

}  // namespace quenlix
