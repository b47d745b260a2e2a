#include "mainwindow/DeviceSideConfig.h"

#include "common/helpers.h"
#include "devices/DeviceFileLoader.h"
#include "devices/DeviceOptionsError.h"
#include "mainwindow/InterfaceFieldsShot.h"
#include "mainwindow/LanguageSettingsStore.h"
#include "mainwindow/QualityLevels.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace quenlix {

namespace {

using S = DeviceSideSettings;
using F = TakeFromSource;

// The position of a list of fixed choices, -1 when it names none of them.
template <typename Choice>
int choiceOrNone(int position) {
    return ChoiceOf<Choice>(position) ? position : -1;
}

// `position` when it names an item of a list of `count`, -1 otherwise (what a list shows for
// a position it does not hold).
int itemOrNone(int position, qsizetype count) {
    return position >= 0 && position < count ? position : -1;
}

// The folders of the program folder that hold the device files' pictures, and the largest
// picture read. A device file is data: the pictures it names are read from these folders only,
// and only up to this size, so that no device file makes the window read a file of the system,
// or one of many gigabytes, as a picture.
const char* const kPictureFolders[] = {"Logos", "Devices"};
constexpr qint64 kMaxPictureSize = 4 * 1024 * 1024;

QString pictureFolderNames() {
    QStringList names;
    for (const char* name : kPictureFolders) names << QLatin1String(name);
    return names.join(QStringLiteral(", "));
}

// Whether `path` lies below one of the picture folders of `programFolder`, the folders and the
// path taken as they are written (`real` false) or as they are on disk, links followed.
bool inPictureFolders(const QString& programFolder, const QString& path, bool real) {
    for (const char* name : kPictureFolders) {
        QString folder = QDir::cleanPath(programFolder + QLatin1String(name));
        if (real) folder = QFileInfo(folder).canonicalFilePath();
        if (!folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'))) return true;
    }
    return false;
}

QStringList sortedWithoutCase(QStringList items) {
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return items;
}

}  // namespace

// ---- remembered values ----------------------------------------------------------------------

const std::vector<DeviceSideSetting>& DeviceSideSettingTable() {
    static const std::vector<DeviceSideSetting> table = {
        {"Manufacturer", &S::Manufacturer},
        {"Model", &S::Model},
        {"VideoQuality", &S::VideoQuality},
        {"AudioQuality", &S::AudioQuality},
        {"AudioBitRate", &S::AudioBitRate},
        {"VideoBitRate", &S::VideoBitRate},
        {"FrameRate", &S::FrameRate},
        {"Sampling", &S::Sampling},
        {"Zoom", &S::Zoom},
        // Written only while one of the channel buttons is checked.
        {"AudioChanels", &S::AudioChanels, QString()},
        {"Resolution", &S::Resolution},
        {"ResolutionX", &S::ResolutionX},
        {"ResolutionY", &S::ResolutionY},
        {"AudioVolume", &S::AudioVolume},
        {"AudioVolumeLevel", &S::AudioVolumeLevel},
        {"UseVideoBitRateFromDataBase", &F::VideoBitRate},
        {"UseAudioBitRateFromDataBase", &F::AudioBitRate},
        {"UseFrameRateFromDataBase", &F::FrameRate},
        {"UseSamplingFromDataBase", &F::Sampling},
        {"UseChannelsCountFromDataBase", &F::ChannelsCount},
        {"ShowFileInfo", &S::ShowFileInfo},
        {"PreserveFileLocation", &S::PreserveFileLocation},
        {"FilesFolder", &S::FilesFolder},
        // Written only while one of the overwrite buttons is checked.
        {"CheckOverwrites", &S::CheckOverwrites, -1},
        {"VideoConfigVisible", &S::VideoConfigVisible},
        {"AudioConfigVisible", &S::AudioConfigVisible},
        {"ConvertedFileDataAsOriginal", &S::ConvertedFileDataAsOriginal},
        {"DeleteFileAfterConversion", &S::DeleteFileAfterConversion},
    };
    return table;
}

DeviceSideSetting::DeviceSideSetting(const char* key, Member target, QVariant unset)
    : Key(key), Target(target), Unset(std::move(unset)) {
    Default = Get(DeviceSideSettings());
}

QVariant DeviceSideSetting::Read(const TInterfaceFieldsShot& shot) const {
    const QString key = QLatin1String(Key);
    return std::visit(
        [&](auto member) -> QVariant {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, int S::*>) {
                return shot.ReadInteger(key, Default.toInt());
            } else if constexpr (std::is_same_v<Member, QString S::*>) {
                return shot.ReadText(key);
            } else {
                return shot.ReadFlag(key, Default.toBool());
            }
        },
        Target);
}

void DeviceSideSetting::Write(TInterfaceFieldsShot& shot, const QVariant& value) const {
    const QString key = QLatin1String(Key);
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            if constexpr (std::is_same_v<Member, int S::*>) {
                shot.WriteInteger(key, value.toInt());
            } else if constexpr (std::is_same_v<Member, QString S::*>) {
                shot.WriteText(key, value.toString());
            } else {
                shot.WriteFlag(key, value.toBool());
            }
        },
        Target);
}

QVariant DeviceSideSetting::Get(const DeviceSideSettings& settings) const {
    return std::visit(
        [&](auto member) -> QVariant {
            if constexpr (std::is_same_v<decltype(member), bool F::*>) {
                return settings.FromSource.*member;
            } else {
                return QVariant::fromValue(settings.*member);
            }
        },
        Target);
}

void DeviceSideSetting::Set(DeviceSideSettings& settings, const QVariant& value) const {
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), bool F::*>) {
                settings.FromSource.*member = value.toBool();
            } else {
                using Value = std::remove_cvref_t<decltype(settings.*member)>;
                settings.*member = value.value<Value>();
            }
        },
        Target);
}

DeviceSideSettings DefaultDeviceSideSettings() {
    return DeviceSideSettings();
}

DeviceSideSettings LoadDeviceSideSettings(const TInterfaceFieldsShot& shot) {
    DeviceSideSettings settings;
    for (const DeviceSideSetting& setting : DeviceSideSettingTable()) {
        setting.Set(settings, setting.Read(shot));
    }
    return settings;
}

void SaveDeviceSideSettings(TInterfaceFieldsShot& shot, const DeviceSideSettings& settings) {
    for (const DeviceSideSetting& setting : DeviceSideSettingTable()) {
        const QVariant value = setting.Get(settings);
        if (setting.Unset.isValid() && value == setting.Unset) continue;
        setting.Write(shot, value);
    }
}

// ---- the device side ------------------------------------------------------------------------

DeviceSideConfig::DeviceSideConfig(QString programFolder, PictureCheck canShowPicture)
    : programFolder_(std::move(programFolder)), canShowPicture_(std::move(canShowPicture)) {}

DeviceSideConfig::~DeviceSideConfig() = default;

QString DeviceSideConfig::folder() const {
    return programFolder_.isEmpty() ? programFolder() : programFolder_;
}

QString DeviceSideConfig::pictureFile(const QString& name, const QString& element,
                                      const QString& owner) const {
    if (name.isEmpty()) return {};
    const auto refuse = [&](const QString& why) {
        return EDeviceOptionsError(
            QStringLiteral("The element \"%1\" of %2 %3: \"%4\"").arg(element, owner, why, name));
    };
    QString path = QDir::cleanPath(folder() + name);
    const QString outside =
        QStringLiteral("names a picture outside the program's picture folders (%1)")
            .arg(pictureFolderNames());
    if (!inPictureFolders(folder(), path, false)) throw refuse(outside);
    if (FileSizeByName(path) <= 0) return {};
    // A link in a picture folder is followed only to a file in the picture folders.
    const QFileInfo file(path);
    if (!inPictureFolders(folder(), file.canonicalFilePath(), true)) throw refuse(outside);
    if (file.size() > kMaxPictureSize)
        throw refuse(QStringLiteral("names a picture larger than %1 bytes").arg(kMaxPictureSize));
    return path;
}

void DeviceSideConfig::normalisePositions() {
    TDeviceSideFields& f = Fields;
    f.ManufacturerIndex = itemOrNone(f.ManufacturerIndex, manufacturers_.size());
    f.ManufacturerText = f.ManufacturerIndex < 0 ? QString() : manufacturers_[f.ManufacturerIndex];
    f.ModelIndex = itemOrNone(f.ModelIndex, models_.size());
    f.ModelText = f.ModelIndex < 0 ? QString() : models_[f.ModelIndex];
    f.VideoQuality = choiceOrNone<TQualityLevel>(f.VideoQuality);
    f.AudioQuality = choiceOrNone<TQualityLevel>(f.AudioQuality);
    f.ZoomIndex = choiceOrNone<TZoomMode>(f.ZoomIndex);
    const std::optional<TZoomMode> zoom = f.Zoom();
    f.ZoomText = zoom ? QLatin1String(ZoomModeNames[CodeOf(*zoom)]) : QString();
    f.ResolutionType = choiceOrNone<TResolutionType>(f.ResolutionType);
    f.VolumeSelect = choiceOrNone<TVolumeChoice>(f.VolumeSelect);
}

void DeviceSideConfig::clearLists() {
    manufacturers_.clear();
    models_.clear();
    logo_.clear();
    picture_.clear();
    normalisePositions();
}

void DeviceSideConfig::HideDetails() {
    if (stage_ > StageManufacturer) stage_ = StageManufacturer;
}

void DeviceSideConfig::HideOptions() {
    if (stage_ > StageModel) stage_ = StageModel;
}

bool DeviceSideConfig::SelectDeviceType(int deviceType) {
    if (!IsDeviceType(deviceType)) return false;
    SaveSettings();
    HideDetails();
    startType_ = false;
    deviceType_ = deviceType;
    Fields.CurrentDeviceType = deviceType;
    deviceFile_ = DeviceTypeFileName(deviceType);
    return true;
}

bool DeviceSideConfig::TakeStoredDeviceType() {
    if (deviceType_ == NoDeviceType) {
        deviceType_ = ReadStoredDeviceType();
        startType_ = deviceType_ != NoDeviceType;
        Fields.CurrentDeviceType = deviceType_;
        deviceFile_ = DeviceTypeFileName(deviceType_);
    }
    return deviceType_ != NoDeviceType;
}

QString DeviceSideConfig::DeviceFilePath() const {
    return folder() + deviceFile_;
}

std::optional<QString> DeviceSideConfig::LoadDeviceTypeFile() {
    if (auto error = BeginDeviceTypeLoad()) return error;
    return FinishDeviceTypeLoad(ReadDeviceFile(DeviceFilePath()));
}

std::optional<QString> DeviceSideConfig::BeginDeviceTypeLoad() {
    if (FileSizeByName(DeviceFilePath()) <= 0) {
        return QStringLiteral("Error on load from ") + deviceFile_;
    }
    if (store_) {
        // The store only ever adds empty elements; writing them back is a courtesy that a
        // program folder without write access must not turn into a failed switch, and that an
        // installed copy never gets: nothing is written into the installed program folder, even
        // when the user running it could write there (root).
        if (!IsInstalledCopy(folder())) {
            try {
                store_->SaveDocument();
            } catch (const std::exception&) {
            }
        }
        store_.reset();
    }
    loading_ = true;
    return std::nullopt;
}

DeviceSideConfig::DeviceFileRead DeviceSideConfig::ReadDeviceFile(const QString& path) {
    DeviceFileRead read;
    try {
        LoadDeviceFile(path, read.Document);
        read.Ok = true;
    } catch (const std::exception&) {
        read.Document.clear();
    }
    return read;
}

std::optional<QString> DeviceSideConfig::FinishDeviceTypeLoad(const DeviceFileRead& read) {
    loading_ = false;
    store_.reset();
    stage_ = StageManufacturer;
    try {
        if (!read.Ok) throw std::runtime_error("unreadable device file");
        document_ = read.Document;
        auto store = std::make_unique<TDeviceOptionsStorage>(document_, DeviceFilePath());
        const QStringList names = store->GetManufacturerNames();
        store_ = std::move(store);
        clearLists();
        manufacturers_ = sortedWithoutCase(names);
        Fields.ManufacturerIndex = -1;
        normalisePositions();
    } catch (const std::exception&) {
        // The previous store is gone: nothing may be offered that no store answers for.
        store_.reset();
        clearLists();
        return QStringLiteral("Error on load from ") + deviceFile_;
    }
    return std::nullopt;
}

std::optional<QString> DeviceSideConfig::RestoreStoredSettings() {
    if (deviceType_ == NoDeviceType) return std::nullopt;
    // The snapshot records the device type when it goes, whatever the restore did.
    const TInterfaceFieldsShot shot(deviceType_);
    const bool shownInfo = Fields.ShowFileInfo;
    auto error = RestoreSettings(LoadDeviceSideSettings(shot));
    if (!startType_) Fields.ShowFileInfo = shownInfo;
    return error;
}

std::optional<QString> DeviceSideConfig::SelectManufacturer() {
    HideDetails();
    models_.clear();
    logo_.clear();
    picture_.clear();
    Fields.ModelIndex = -1;
    normalisePositions();
    std::optional<QString> error;
    try {
        TDeviceManufacturer manufacturer;
        if (store_) store_->GetManufacturerInfo(Fields.ManufacturerText, manufacturer);
        const QString logo =
            pictureFile(manufacturer.Logo, QStringLiteral("Logo"),
                        QStringLiteral("the manufacturer \"%1\"").arg(Fields.ManufacturerText));
        if (!logo.isEmpty()) {
            if (canShowPicture_ && !canShowPicture_(logo)) {
                throw EDeviceOptionsError(
                    QStringLiteral("The picture \"%1\" cannot be loaded").arg(logo));
            }
            logo_ = logo;
        }
        if (store_) models_ = sortedWithoutCase(store_->GetModelNames(Fields.ManufacturerText));
    } catch (const EDeviceOptionsError& e) {
        error = e.message();
    }
    normalisePositions();
    stage_ = StageModel;
    return error;
}

QStringList DeviceSideConfig::ModelLimitsLines() const {
    if (model_.IsEmpty()) return {};
    QString error;
    const std::optional<TDeviceLimits> limits =
        ReadDeviceLimits(model_.Limits, model_.VideoCodec, &error);
    if (!limits) return {QStringLiteral("The device's limits cannot be read: %1").arg(error)};
    return LimitsLines(*limits, model_.VideoCodec);
}

void DeviceSideConfig::SelectModel() {
    try {
        TDeviceModel model;
        if (store_) store_->GetModelInfo(Fields.ModelText, Fields.ManufacturerText, model);
        const QString picture =
            pictureFile(model.Image, QStringLiteral("Image"),
                        QStringLiteral("the model \"%1\" of the manufacturer \"%2\"")
                            .arg(Fields.ModelText, Fields.ManufacturerText));
        model_ = model;
        modelError_.clear();
        picture_ = picture;
    } catch (const EDeviceOptionsError& e) {
        // The options are filled from the model chosen before; Convert reports why.
        modelError_ = e.message();
    } catch (const std::exception&) {
    }
    Fields.ResolutionX = model_.ResolutionX;
    Fields.ResolutionY = model_.ResolutionY;
    Fields.VideoQuality = CodeOf(TQualityLevel::Best);
    ApplyVideoLevel();
    Fields.AudioQuality = CodeOf(TQualityLevel::Best);
    ApplyAudioLevel();
    Fields.VideoConfigVisible = false;
    Fields.AudioConfigVisible = false;
    stage_ = StageOptions;
}

void DeviceSideConfig::ApplyVideoLevel() {
    Fields.ResolutionX = model_.ResolutionX;
    Fields.ResolutionY = model_.ResolutionY;
    const auto values = VideoLevelValues(model_, Fields.VideoQuality);
    if (!values) return;
    Fields.VideoBitRate = values->BitRate;
    Fields.FromSource.VideoBitRate = values->UseVideoBitRateFromDataBase;
    Fields.FrameRate = values->FrameRate;
    Fields.FromSource.FrameRate = values->UseFrameRateFromDataBase;
}

void DeviceSideConfig::ApplyAudioLevel() {
    const auto values = AudioLevelValues(model_, Fields.AudioQuality);
    if (!values) return;
    Fields.AudioBitRate = values->BitRate;
    Fields.FromSource.AudioBitRate = values->UseAudioBitRateFromDataBase;
    Fields.Sampling = values->Sampling;
    Fields.FromSource.Sampling = values->UseSamplingFromDataBase;
    switch (values->Channels) {
        case TChannelChoice::Stereo:
            Fields.StereoChecked = true;
            Fields.MonoChecked = false;
            break;
        case TChannelChoice::Mono:
            Fields.StereoChecked = false;
            Fields.MonoChecked = true;
            break;
        case TChannelChoice::Keep:
            break;
    }
    Fields.FromSource.ChannelsCount = values->UseChannelsCountFromDataBase;
}

void DeviceSideConfig::ApplyResolutionType() {
    const std::optional<TResolutionType> type = Fields.Resolution();
    if (!type) return;
    switch (*type) {
        case TResolutionType::Original:
            resolutionEditable_ = false;
            Fields.ResolutionX = model_.ResolutionX;
            Fields.ResolutionY = model_.ResolutionY;
            break;
        case TResolutionType::Custom:
            resolutionEditable_ = true;
            break;
    }
}

void DeviceSideConfig::ApplyVolumeSelect() {
    const std::optional<TVolumeChoice> volume = Fields.Volume();
    if (!volume) return;
    switch (*volume) {
        case TVolumeChoice::Original:
            Fields.VolumeLevel = QLatin1String(OriginalVolumeText);
            volumeEditable_ = false;
            break;
        case TVolumeChoice::Custom:
            volumeEditable_ = true;
            break;
    }
}

void DeviceSideConfig::ChooseDestination(bool preserveLocation) {
    Fields.PreserveFilesLocation = preserveLocation;
    Fields.SaveFilesToFolder = !preserveLocation;
}

DeviceSideSettings DeviceSideConfig::CurrentSettings() const {
    const TDeviceSideFields& f = Fields;
    DeviceSideSettings s;
    s.Manufacturer = f.ManufacturerIndex;
    s.Model = f.ModelIndex;
    s.VideoQuality = f.VideoQuality;
    s.AudioQuality = f.AudioQuality;
    s.AudioBitRate = f.AudioBitRate;
    s.VideoBitRate = f.VideoBitRate;
    s.FrameRate = f.FrameRate;
    s.Sampling = f.Sampling;
    s.Zoom = f.ZoomIndex;
    if (f.StereoChecked) {
        s.AudioChanels = QStringLiteral("stereo");
    } else if (f.MonoChecked) {
        s.AudioChanels = QStringLiteral("mono");
    }
    s.Resolution = f.ResolutionType;
    s.ResolutionX = f.ResolutionX;
    s.ResolutionY = f.ResolutionY;
    s.AudioVolume = f.VolumeSelect;
    s.AudioVolumeLevel = f.VolumeLevel;
    s.FromSource = f.FromSource;
    s.ShowFileInfo = f.ShowFileInfo;
    s.PreserveFileLocation = f.PreserveFilesLocation;
    s.FilesFolder = f.DestPath;
    s.CheckOverwrites = f.OverwriteChoice;
    s.VideoConfigVisible = f.VideoConfigVisible;
    s.AudioConfigVisible = f.AudioConfigVisible;
    s.ConvertedFileDataAsOriginal = f.SetConvertedAsOriginal;
    s.DeleteFileAfterConversion = f.DeleteAfterConversion;
    return s;
}

void DeviceSideConfig::SaveSettings() const {
    if (deviceType_ == NoDeviceType || loading_) return;
    TInterfaceFieldsShot shot(deviceType_);
    SaveDeviceSideSettings(shot, CurrentSettings());
}

std::optional<QString> DeviceSideConfig::RestoreSettings(const DeviceSideSettings& s) {
    TDeviceSideFields& f = Fields;
    if (itemOrNone(s.Manufacturer, manufacturers_.size()) >= 0) {
        f.ManufacturerIndex = s.Manufacturer;
        normalisePositions();
        // The rest of the restore does not run when the manufacturer cannot be selected.
        if (auto error = SelectManufacturer()) return error;
        if (itemOrNone(s.Model, models_.size()) >= 0) {
            f.ModelIndex = s.Model;
            normalisePositions();
            SelectModel();
        }
    }
    f.SetConvertedAsOriginal = s.ConvertedFileDataAsOriginal;
    f.DeleteAfterConversion = s.DeleteFileAfterConversion;
    f.ShowFileInfo = s.ShowFileInfo;
    ChooseDestination(s.PreserveFileLocation);
    f.DestPath = s.FilesFolder;
    // A stored number that names no overwrite choice leaves the buttons as they are.
    if (ChoiceOf<TOverwriteMode>(s.CheckOverwrites)) f.OverwriteChoice = s.CheckOverwrites;

    f.VideoQuality = s.VideoQuality;
    f.AudioQuality = s.AudioQuality;
    normalisePositions();
    ApplyVideoLevel();
    ApplyAudioLevel();
    // Remembered texts replace the level's values; absent ones leave them.
    for (const auto& [field, text] :
         {std::pair{&f.AudioBitRate, &s.AudioBitRate}, std::pair{&f.VideoBitRate, &s.VideoBitRate},
          std::pair{&f.FrameRate, &s.FrameRate}, std::pair{&f.Sampling, &s.Sampling}}) {
        if (!text->isEmpty()) *field = *text;
    }
    f.ZoomIndex = s.Zoom;
    if (!s.AudioChanels.isEmpty()) {
        f.StereoChecked = s.AudioChanels == QLatin1String("stereo");
        f.MonoChecked = s.AudioChanels == QLatin1String("mono");
    }
    f.ResolutionType = s.Resolution;
    f.VolumeSelect = s.AudioVolume;
    normalisePositions();
    ApplyResolutionType();
    f.ResolutionX = s.ResolutionX;
    f.ResolutionY = s.ResolutionY;
    ApplyVolumeSelect();
    if (f.Volume() == TVolumeChoice::Custom && !s.AudioVolumeLevel.isEmpty()) {
        f.VolumeLevel = s.AudioVolumeLevel;
    }
    f.VideoConfigVisible = s.VideoConfigVisible;
    f.AudioConfigVisible = s.AudioConfigVisible;
    f.FromSource = s.FromSource;
    return std::nullopt;
}

TLaunchCheck DeviceSideConfig::Check(int fileCount) const {
    TDeviceSideFields fields = Fields;
    fields.FileCount = fileCount;
    fields.CurrentDeviceType = deviceType_;
    return CheckConversionFields(fields, model_);
}

std::optional<QString> DeviceSideConfig::BuildParameters(std::int32_t totalDuration) {
    if (!modelError_.isEmpty()) return modelError_;
    Parameters.Languages = ReadLanguageSettings();
    return FillConversionParameters(Fields, model_, totalDuration, Parameters);
}

TSessionSettings DeviceSideConfig::SessionSettings() const {
    TSessionSettings settings;
    settings.Fields = Fields;
    settings.DeviceType = deviceType_;
    settings.Model = model_;
    settings.ModelError = modelError_;
    settings.Parameters = Parameters;
    settings.Parameters.Languages = ReadLanguageSettings();
    return settings;
}

}  // namespace quenlix
