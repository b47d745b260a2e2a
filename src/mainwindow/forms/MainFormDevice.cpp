// The right-hand side of the main window: device type, manufacturer and model, the quality
// levels and their values, where the outputs go, what happens to existing files, and Convert.

#include "mainwindow/forms/MainForm.h"

#include "common/helpers.h"
#include "conversion/forms/ProgressForm.h"
#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/InterfaceFieldsShot.h"
#include "mainwindow/QualityLevels.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace quenlix {

namespace {

constexpr int ExpandedGroupHeight = 187;
const QSize LogoFrame(107, 48);
const QSize DevicePictureFrame(61, 61);

// Calls `action` when the watched control loses the focus to another control of the window
// (not when the whole window loses it, for a message box or another program).
class FocusLeaveWatcher : public QObject {
public:
    FocusLeaveWatcher(QObject* parent, std::function<void()> action)
        : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                action_();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QWidget* panel(const char* name, QWidget* parent) {
    return named(new QWidget(parent), name);
}

QComboBox* dropDown(const char* name, const QStringList& items, bool sorted) {
    auto* combo = named(new QComboBox, name);
    combo->addItems(items);
    combo->setEditable(false);
    if (sorted) {
        combo->setInsertPolicy(QComboBox::InsertAlphabetically);
    }
    return combo;
}

// Gives `combo` the items `items` (nothing selected) unless it holds them already.
void setItems(QComboBox* combo, const QStringList& items) {
    QStringList current;
    for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
    if (current == items) return;
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
}

void setText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

QStringList qualityNames() {
    QStringList names;
    for (const char* name : QualityLevelNames) names << QLatin1String(name);
    return names;
}

// Shows the picture file `path` in `frame`: scaled down into the frame keeping its proportions
// when it is larger, at its own size otherwise, centred either way; never scaled up. False when
// the file cannot be read as a picture.
bool showPicture(QLabel* frame, const QString& path, QSize box) {
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        return false;
    }
    if (image.width() > box.width() || image.height() > box.height()) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    frame->setPixmap(QPixmap::fromImage(image));
    return true;
}

}  // namespace

void TMainFrm::BuildDeviceSide(QWidget* host) {
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    // The four device type buttons.
    CmdButtonsPanel = panel("CmdButtonsPanel", host);
    auto* typeRow = new QHBoxLayout(CmdButtonsPanel);
    typeRow->setContentsMargins(0, 0, 0, 0);
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
    } types[] = {{&btnMediaPlayer, "btnMediaPlayer", "Media Player"},
                 {&btnMobilePhone, "btnMobilePhone", "Mobile Phone"},
                 {&btnPocketComputer, "btnPocketComputer", "Pocket Computer"},
                 {&btnGameConsole, "btnGameConsole", "Game Console"}};
    int tag = 0;
    for (const auto& type : types) {
        auto* button =
            named(new QPushButton(QLatin1String(type.caption), CmdButtonsPanel), type.name);
        button->setCheckable(true);
        button->setProperty("Tag", ++tag);
        button->setMinimumHeight(30);
        // The pressed state follows the current device type only, never the click itself.
        connect(button, &QPushButton::clicked, this, [this, button] {
            button->setChecked(deviceSide_->DeviceType() == button->property("Tag").toInt());
            DeviceTypeSelect();
        });
        typeRow->addWidget(button);
        *type.button = button;
    }
    outer->addWidget(CmdButtonsPanel);

    // Manufacturer and model with their pictures.
    ManufacturerPanel = panel("ManufacturerPanel", host);
    auto* makerRow = new QHBoxLayout(ManufacturerPanel);
    makerRow->setContentsMargins(0, 0, 0, 0);
    ManufacturerImage = named(new QLabel(ManufacturerPanel), "ManufacturerImage");
    ManufacturerImage->setFixedSize(LogoFrame);
    ManufacturerImage->setAlignment(Qt::AlignCenter);
    DeviceImage = named(new QLabel(ManufacturerPanel), "DeviceImage");
    DeviceImage->setFixedSize(DevicePictureFrame);
    DeviceImage->setAlignment(Qt::AlignCenter);

    // The two rows share their columns, so both lists start and end at the same place.
    ManufacturerSelectPanel = panel("ManufacturerSelectPanel", ManufacturerPanel);
    ModelSelectPanel = panel("ModelSelectPanel", ManufacturerPanel);
    ManufacturerCmb = dropDown("ManufacturerCmb", {}, true);
    ModelCmb = dropDown("ModelCmb", {}, true);
    auto selectRow = [](QWidget* row, const char* label, QComboBox* combo) {
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(QLatin1String(label));
        caption->setFixedWidth(84);
        layout->addWidget(caption);
        layout->addWidget(combo, 1);
    };
    selectRow(ManufacturerSelectPanel, "Manufacturer:", ManufacturerCmb);
    selectRow(ModelSelectPanel, "Model:", ModelCmb);

    auto* selects = new QVBoxLayout;
    selects->addWidget(ManufacturerSelectPanel);
    selects->addWidget(ModelSelectPanel);
    selects->addStretch(1);
    makerRow->addWidget(ManufacturerImage);
    makerRow->addLayout(selects, 1);
    makerRow->addWidget(DeviceImage);
    outer->addWidget(ManufacturerPanel);
    connect(ManufacturerCmb, &QComboBox::activated, this, &TMainFrm::DoSelectManufacturer);
    connect(ModelCmb, &QComboBox::activated, this, &TMainFrm::DoSelectModel);

    // Options: the two quality groups, the destination, the file options.
    OptionsPanel = panel("OptionsPanel", host);
    auto* options = new QVBoxLayout(OptionsPanel);
    options->setContentsMargins(0, 0, 0, 0);
    QualityOptionsPanel = panel("QualityOptionsPanel", OptionsPanel);
    auto* qualities = new QHBoxLayout(QualityOptionsPanel);
    qualities->setContentsMargins(0, 0, 0, 0);

    auto qualityRow = [](QWidget* parent, const char* panelName, const char* label,
                         QComboBox*& combo, const char* comboName, QPushButton*& edit,
                         const char* editName) {
        QWidget* row = panel(panelName, parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        combo = dropDown(comboName, qualityNames(), false);
        combo->setCurrentIndex(-1);
        edit = named(new QPushButton(QStringLiteral("Edit")), editName);
        layout->addWidget(new QLabel(QLatin1String(label)));
        layout->addWidget(combo, 1);
        layout->addWidget(edit);
        return row;
    };
    auto unitEdit = [](QGridLayout* grid, int row, const char* label, QLineEdit*& edit,
                       const char* name, const char* unit) {
        edit = named(new QLineEdit, name);
        grid->addWidget(new QLabel(QLatin1String(label)), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QLatin1String(unit)), row, 2);
    };

    VideoOptionsGroup = named(new QGroupBox(QualityOptionsPanel), "VideoOptionsGroup");
    auto* video = new QVBoxLayout(VideoOptionsGroup);
    VideoQualitySelectPanel =
        qualityRow(VideoOptionsGroup, "VideoQualitySelectPanel", "Video quality:", VideoQualityCmb,
                   "VideoQualityCmb", VideoConfigShowBtn, "VideoConfigShowBtn");
    VideoOptionsPanel = panel("VideoOptionsPanel", VideoOptionsGroup);
    auto* videoGrid = new QGridLayout(VideoOptionsPanel);
    videoGrid->setContentsMargins(0, 0, 0, 0);
    unitEdit(videoGrid, 0, "Bit Rate:", VideoBitRateEdt, "VideoBitRateEdt", "kbit/s");
    unitEdit(videoGrid, 1, "Frame Rate:", VideoFrameRateEdt, "VideoFrameRateEdt", "fps");
    ZoomModeCmb = dropDown("ZoomModeCmb", {"Fit to Screen", "Full Screen"}, false);
    videoGrid->addWidget(new QLabel(QStringLiteral("Zoom Mode:")), 2, 0);
    videoGrid->addWidget(ZoomModeCmb, 2, 1, 1, 2);
    ResolutionTypeCmb = dropDown("ResolutionTypeCmb", {"Original", "Custom"}, false);
    videoGrid->addWidget(new QLabel(QStringLiteral("Resolution:")), 3, 0);
    videoGrid->addWidget(ResolutionTypeCmb, 3, 1, 1, 2);
    auto* sizeRow = new QHBoxLayout;
    ResolutionXEdt = named(new QLineEdit, "ResolutionXEdt");
    ResolutionYEdt = named(new QLineEdit, "ResolutionYEdt");
    ResolutionXEdt->setEnabled(false);
    ResolutionYEdt->setEnabled(false);
    sizeRow->addWidget(ResolutionXEdt);
    sizeRow->addWidget(new QLabel(QStringLiteral("X")));
    sizeRow->addWidget(ResolutionYEdt);
    videoGrid->addLayout(sizeRow, 4, 1, 1, 2);
    ResetVideoOptionsBtn = named(new QPushButton(QStringLiteral("Reset")), "ResetVideoOptionsBtn");
    videoGrid->addWidget(ResetVideoOptionsBtn, 4, 0);
    video->addWidget(VideoQualitySelectPanel);
    video->addWidget(VideoOptionsPanel);
    video->addStretch(1);

    AudioOptionsGroup = named(new QGroupBox(QualityOptionsPanel), "AudioOptionsGroup");
    auto* audio = new QVBoxLayout(AudioOptionsGroup);
    AudioQualitySelectPanel =
        qualityRow(AudioOptionsGroup, "AudioQualitySelectPanel", "Audio quality:", AudioQualityCmb,
                   "AudioQualityCmb", AudioConfigShowBtn, "AudioConfigShowBtn");
    AudioOptionsPanel = panel("AudioOptionsPanel", AudioOptionsGroup);
    auto* audioGrid = new QGridLayout(AudioOptionsPanel);
    audioGrid->setContentsMargins(0, 0, 0, 0);
    unitEdit(audioGrid, 0, "Bit Rate:", AudioBitRateEdt, "AudioBitRateEdt", "kbit/s");
    unitEdit(audioGrid, 1, "Sampling:", SamplingEdt, "SamplingEdt", "Hz");
    auto* channels = new QWidget;
    auto* channelRow = new QHBoxLayout(channels);
    channelRow->setContentsMargins(0, 0, 0, 0);
    ChanelsStereoRdo = named(new QRadioButton(QStringLiteral("Stereo")), "ChanelsStereoRdo");
    ChanelsMonoRdo = named(new QRadioButton(QStringLiteral("Mono")), "ChanelsMonoRdo");
    channelRow->addWidget(ChanelsStereoRdo);
    channelRow->addWidget(ChanelsMonoRdo);
    audioGrid->addWidget(new QLabel(QStringLiteral("Chanels:")), 2, 0);
    audioGrid->addWidget(channels, 2, 1, 1, 2);
    VolumeSelectCmb = dropDown("VolumeSelectCmb", {"Original", "Custom"}, false);
    VolumeInputEdt = named(new QLineEdit(QStringLiteral("100")), "VolumeInputEdt");
    VolumeInputEdt->setEnabled(false);
    auto* volumeRow = new QHBoxLayout;
    volumeRow->addWidget(VolumeSelectCmb);
    volumeRow->addWidget(VolumeInputEdt);
    volumeRow->addWidget(new QLabel(QStringLiteral("%")));
    audioGrid->addWidget(new QLabel(QStringLiteral("Volume:")), 3, 0);
    audioGrid->addLayout(volumeRow, 3, 1, 1, 2);
    ResetAudioOption = named(new QPushButton(QStringLiteral("Reset")), "ResetAudioOption");
    audioGrid->addWidget(ResetAudioOption, 4, 0);
    audio->addWidget(AudioQualitySelectPanel);
    audio->addWidget(AudioOptionsPanel);
    audio->addStretch(1);

    qualities->addWidget(VideoOptionsGroup, 1, Qt::AlignTop);
    qualities->addWidget(AudioOptionsGroup, 1, Qt::AlignTop);
    options->addWidget(QualityOptionsPanel);

    DestinationGroup = named(new QGroupBox(OptionsPanel), "DestinationGroup");
    auto* destination = new QGridLayout(DestinationGroup);
    PreserveFilesLocationRdo = named(new QRadioButton(QStringLiteral("Preserve files location")),
                                     "PreserveFilesLocationRdo");
    PreserveFilesLocationRdo->setChecked(true);
    SaveFilesToFolderRdo =
        named(new QRadioButton(QStringLiteral("Save files to folder")), "SaveFilesToFolderRdo");
    DestPathEdt = named(new QLineEdit, "DestPathEdt");
    DestPathEdt->setEnabled(false);
    BrowseBtn = named(new QPushButton(QStringLiteral("Browse")), "BrowseBtn");
    BrowseBtn->setEnabled(false);
    destination->addWidget(PreserveFilesLocationRdo, 0, 0);
    destination->addWidget(SaveFilesToFolderRdo, 0, 1);
    destination->addWidget(DestPathEdt, 1, 0, 1, 2);
    destination->addWidget(BrowseBtn, 1, 2);
    options->addWidget(DestinationGroup);

    FileOptionsGroup = named(new QGroupBox(OptionsPanel), "FileOptionsGroup");
    auto* fileOptions = new QGridLayout(FileOptionsGroup);
    AskOverwriteRdo = named(new QRadioButton(QStringLiteral("Ask")), "AskOverwriteRdo");
    AskOverwriteRdo->setChecked(true);
    ReplaceOverwriteRdo = named(new QRadioButton(QStringLiteral("Replace")), "ReplaceOverwriteRdo");
    SkipOverwriteRdo = named(new QRadioButton(QStringLiteral("Skip")), "SkipOverwriteRdo");
    NoOverwriteRdo =
        named(new QRadioButton(QStringLiteral("No, generate new name")), "NoOverwriteRdo");
    auto* overwriteRow = new QHBoxLayout;
    overwriteRow->addWidget(new QLabel(QStringLiteral("Overwrite exesting file:")));
    overwriteRow->addWidget(AskOverwriteRdo);
    overwriteRow->addWidget(ReplaceOverwriteRdo);
    overwriteRow->addWidget(SkipOverwriteRdo);
    overwriteRow->addWidget(NoOverwriteRdo);
    overwriteRow->addStretch(1);
    fileOptions->addLayout(overwriteRow, 0, 0, 1, 2);
    DeleteAfterConversionChk = named(new QCheckBox(QStringLiteral("Delete files after conversion")),
                                     "DeleteAfterConversionChk");
    SetConvertedAsOriginalChk =
        named(new QCheckBox(QStringLiteral("Set converted file data as original")),
              "SetConvertedAsOriginalChk");
    fileOptions->addWidget(DeleteAfterConversionChk, 1, 0);
    fileOptions->addWidget(SetConvertedAsOriginalChk, 1, 1);
    options->addWidget(FileOptionsGroup);
    outer->addWidget(OptionsPanel);

    outer->addStretch(1);
    CmdPanel = panel("CmdPanel", host);
    auto* commands = new QHBoxLayout(CmdPanel);
    commands->setContentsMargins(0, 0, 0, 0);
    ConvertBtn = named(new QPushButton(QStringLiteral("Convert")), "ConvertBtn");
    ConvertBtn->setMinimumSize(120, 32);
    commands->addStretch(1);
    commands->addWidget(ConvertBtn);
    outer->addWidget(CmdPanel);

    // Handlers.
    connect(VideoQualityCmb, &QComboBox::activated, this, &TMainFrm::DoSelectVideoQuality);
    connect(AudioQualityCmb, &QComboBox::activated, this, &TMainFrm::DoSelectAudioQuality);
    connect(VideoConfigShowBtn, &QPushButton::clicked, this,
            &TMainFrm::DoManageVideoSectionVisible);
    connect(AudioConfigShowBtn, &QPushButton::clicked, this,
            &TMainFrm::DoManageAudioSectionVisible);
    connect(ResetVideoOptionsBtn, &QPushButton::clicked, this, &TMainFrm::DoResetVideoOptions);
    connect(ResetAudioOption, &QPushButton::clicked, this, &TMainFrm::DoResetAudioOption);
    VideoBitRateEdt->installEventFilter(
        new FocusLeaveWatcher(this, [this] { VideoBitRateChange(); }));
    VideoFrameRateEdt->installEventFilter(
        new FocusLeaveWatcher(this, [this] { VideoFrameRateEdtChange(); }));
    AudioBitRateEdt->installEventFilter(
        new FocusLeaveWatcher(this, [this] { AudioBitRateEdtChange(); }));
    SamplingEdt->installEventFilter(new FocusLeaveWatcher(this, [this] { SamplingEdtChange(); }));
    // clicked is the user's click only; programmatic changes do not emit it.
    connect(ChanelsStereoRdo, &QRadioButton::clicked, this, &TMainFrm::ChanelsStereoRdoClick);
    connect(ChanelsMonoRdo, &QRadioButton::clicked, this, &TMainFrm::ChanelsMonoRdoClick);
    connect(ResolutionTypeCmb, &QComboBox::activated, this, &TMainFrm::ResolutionTypeCmbClick);
    connect(VolumeSelectCmb, &QComboBox::activated, this, &TMainFrm::VolumeSelectCmbChange);
    connect(PreserveFilesLocationRdo, &QRadioButton::clicked, this,
            &TMainFrm::PreserveFilesLocationRdoClick);
    connect(SaveFilesToFolderRdo, &QRadioButton::clicked, this,
            &TMainFrm::SaveFilesToFolderRdoClick);
    connect(BrowseBtn, &QPushButton::clicked, this, &TMainFrm::DoBrowseForDestinationFolder);
    connect(ConvertBtn, &QPushButton::clicked, this, &TMainFrm::DoConvert);

    // Stage 1 until a device type is applied.
    showFields();
}

// ---- Fields and stages ----

void TMainFrm::readDeviceFields() {
    TDeviceSideFields& f = deviceSide_->Fields;
    f.ManufacturerText = ManufacturerCmb->currentText();
    f.ManufacturerIndex = ManufacturerCmb->currentIndex();
    f.ModelText = ModelCmb->currentText();
    f.ModelIndex = ModelCmb->currentIndex();
    f.VideoQuality = VideoQualityCmb->currentIndex();
    f.AudioQuality = AudioQualityCmb->currentIndex();
    f.VideoBitRate = VideoBitRateEdt->text();
    f.FrameRate = VideoFrameRateEdt->text();
    f.AudioBitRate = AudioBitRateEdt->text();
    f.Sampling = SamplingEdt->text();
    f.StereoChecked = ChanelsStereoRdo->isChecked();
    f.MonoChecked = ChanelsMonoRdo->isChecked();
    f.ZoomIndex = ZoomModeCmb->currentIndex();
    f.ZoomText = ZoomModeCmb->currentText();
    f.ResolutionType = ResolutionTypeCmb->currentIndex();
    f.ResolutionX = ResolutionXEdt->text();
    f.ResolutionY = ResolutionYEdt->text();
    f.VolumeSelect = VolumeSelectCmb->currentIndex();
    f.VolumeLevel = VolumeInputEdt->text();
    f.PreserveFilesLocation = PreserveFilesLocationRdo->isChecked();
    f.SaveFilesToFolder = SaveFilesToFolderRdo->isChecked();
    f.DestPath = DestPathEdt->text();
    const QRadioButton* overwrite[] = {AskOverwriteRdo, ReplaceOverwriteRdo, SkipOverwriteRdo,
                                       NoOverwriteRdo};
    f.OverwriteChoice = -1;
    for (int i = 0; i < 4; ++i) {
        if (overwrite[i]->isChecked()) f.OverwriteChoice = i;
    }
    f.DeleteAfterConversion = DeleteAfterConversionChk->isChecked();
    f.SetConvertedAsOriginal = SetConvertedAsOriginalChk->isChecked();
    f.ShowFileInfo = ShowFileInfoChk->isChecked();
    f.VideoConfigVisible = !VideoOptionsPanel->isHidden();
    f.AudioConfigVisible = !AudioOptionsPanel->isHidden();
}

void TMainFrm::showFields() {
    const DeviceSideConfig& side = *deviceSide_;
    const TDeviceSideFields& f = side.Fields;
    QPushButton* buttons[] = {btnMediaPlayer, btnMobilePhone, btnPocketComputer, btnGameConsole};
    for (int i = 0; i < DeviceTypeCount; ++i) buttons[i]->setChecked(side.DeviceType() == i + 1);

    setItems(ManufacturerCmb, side.Manufacturers());
    ManufacturerCmb->setCurrentIndex(f.ManufacturerIndex);
    setItems(ModelCmb, side.Models());
    ModelCmb->setCurrentIndex(f.ModelIndex);
    VideoQualityCmb->setCurrentIndex(f.VideoQuality);
    AudioQualityCmb->setCurrentIndex(f.AudioQuality);
    setText(VideoBitRateEdt, f.VideoBitRate);
    setText(VideoFrameRateEdt, f.FrameRate);
    setText(AudioBitRateEdt, f.AudioBitRate);
    setText(SamplingEdt, f.Sampling);
    if (ChanelsStereoRdo->isChecked() != f.StereoChecked ||
        ChanelsMonoRdo->isChecked() != f.MonoChecked) {
        SetChannelButtons(f.StereoChecked, f.MonoChecked);
    }
    ZoomModeCmb->setCurrentIndex(f.ZoomIndex);
    ResolutionTypeCmb->setCurrentIndex(f.ResolutionType);
    setText(ResolutionXEdt, f.ResolutionX);
    setText(ResolutionYEdt, f.ResolutionY);
    ResolutionXEdt->setEnabled(side.ResolutionEditable());
    ResolutionYEdt->setEnabled(side.ResolutionEditable());
    VolumeSelectCmb->setCurrentIndex(f.VolumeSelect);
    setText(VolumeInputEdt, f.VolumeLevel);
    VolumeInputEdt->setEnabled(side.VolumeEditable());
    PreserveFilesLocationRdo->setChecked(f.PreserveFilesLocation);
    SaveFilesToFolderRdo->setChecked(f.SaveFilesToFolder);
    setText(DestPathEdt, f.DestPath);
    DestPathEdt->setEnabled(side.DestinationEditable());
    BrowseBtn->setEnabled(side.DestinationEditable());
    QRadioButton* overwrite[] = {AskOverwriteRdo, ReplaceOverwriteRdo, SkipOverwriteRdo,
                                 NoOverwriteRdo};
    if (f.OverwriteChoice >= 0 && f.OverwriteChoice <= 3) {
        overwrite[f.OverwriteChoice]->setChecked(true);
    }
    DeleteAfterConversionChk->setChecked(f.DeleteAfterConversion);
    SetConvertedAsOriginalChk->setChecked(f.SetConvertedAsOriginal);
    if (ShowFileInfoChk->isChecked() != f.ShowFileInfo) {
        ShowFileInfoChk->setChecked(f.ShowFileInfo);
        ShowFileInfoChkClick();
    }
    SetSectionExpanded(VideoOptionsGroup, VideoQualitySelectPanel, VideoOptionsPanel,
                       f.VideoConfigVisible);
    SetSectionExpanded(AudioOptionsGroup, AudioQualitySelectPanel, AudioOptionsPanel,
                       f.AudioConfigVisible);
    showStage();
}

void TMainFrm::showStage() {
    const DeviceSideConfig& side = *deviceSide_;
    const int stage = side.CurrentStage();
    ManufacturerPanel->setVisible(stage >= DeviceSideConfig::StageManufacturer);
    ModelSelectPanel->setVisible(stage >= DeviceSideConfig::StageModel);
    const bool options = stage >= DeviceSideConfig::StageOptions;
    OptionsPanel->setVisible(options);
    QualityOptionsPanel->setVisible(options);
    ConvertBtn->setVisible(options);

    // The pictures: read again only when they change.
    if (side.ManufacturerLogo() != shownLogo_) {
        shownLogo_ = side.ManufacturerLogo();
        ManufacturerImage->clear();
        if (!shownLogo_.isEmpty() && !showPicture(ManufacturerImage, shownLogo_, LogoFrame)) {
            shownLogo_.clear();
        }
    }
    ManufacturerImage->setVisible(stage >= DeviceSideConfig::StageModel && !shownLogo_.isEmpty());
    if (side.ModelPicture() != shownPicture_) {
        shownPicture_ = side.ModelPicture();
        DeviceImage->clear();
        if (!shownPicture_.isEmpty() &&
            !showPicture(DeviceImage, shownPicture_, DevicePictureFrame)) {
            shownPicture_.clear();
        }
    }
    DeviceImage->setVisible(options && !shownPicture_.isEmpty());
}

void TMainFrm::showDeviceError(const QString& message) {
    Dialogs::instance().messageBox(this, message, QStringLiteral("Error"), Dialogs::Icon::Error,
                                   Dialogs::Ok);
}

// ---- Sections ----

void TMainFrm::UnselectDeviceButtons() {
    for (QPushButton* button :
         {btnMediaPlayer, btnMobilePhone, btnPocketComputer, btnGameConsole}) {
        button->setChecked(false);
    }
}

void TMainFrm::HideDeviceDetails() {
    deviceSide_->HideDetails();
    showStage();
}

void TMainFrm::HideOptionsSection() {
    deviceSide_->HideOptions();
    showStage();
}

void TMainFrm::ShowOptionsSection() {
    deviceSide_->ShowOptions();
    showStage();
}

void TMainFrm::SetSectionExpanded(QWidget* group, QWidget* selectPanel, QWidget* details,
                                  bool expanded) {
    if (expanded) {
        group->setFixedHeight(ExpandedGroupHeight);
        details->show();
    } else {
        details->hide();
        // The quality row plus 20, or more where the skin gives the group's frame more room,
        // so the row is never cut.
        group->setMinimumHeight(0);
        group->setMaximumHeight(QWIDGETSIZE_MAX);
        group->layout()->activate();
        group->setFixedHeight(
            std::max(selectPanel->sizeHint().height() + 20, group->minimumSizeHint().height()));
    }
}

void TMainFrm::DoManageVideoSectionVisible() {
    readDeviceFields();
    deviceSide_->Fields.VideoConfigVisible = !deviceSide_->Fields.VideoConfigVisible;
    showFields();
}

void TMainFrm::DoManageAudioSectionVisible() {
    readDeviceFields();
    deviceSide_->Fields.AudioConfigVisible = !deviceSide_->Fields.AudioConfigVisible;
    showFields();
}

// ---- Device type ----

void TMainFrm::DeviceTypeSelect() {
    auto* button = qobject_cast<QPushButton*>(sender());
    const int tag = button != nullptr ? button->property("Tag").toInt() : 0;
    readDeviceFields();
    if (!deviceSide_->SelectDeviceType(tag)) return;
    showFields();
    ApplyDeviceType();
}

void TMainFrm::ApplyDeviceType() {
    readDeviceFields();
    if (!deviceSide_->TakeStoredDeviceType()) return;
    // Paint the pressed button and the hidden sections before the file is read.
    showFields();
    if (isVisible()) repaint();
    if (!LoadDeviceTypeFile()) return;
    const auto error = deviceSide_->RestoreStoredSettings();
    showFields();
    // The rest of the restore did not run; the shot still records the device type.
    if (error) showDeviceError(*error);
}

bool TMainFrm::LoadDeviceTypeFile() {
    readDeviceFields();
    const auto error = deviceSide_->LoadDeviceTypeFile();
    showFields();
    if (error) {
        Dialogs::instance().messageBox(this, *error, QStringLiteral("Quenlix"),
                                       Dialogs::Icon::None, Dialogs::Ok);
    }
    return !error;
}

void TMainFrm::SaveInterfaceFields() {
    readDeviceFields();
    deviceSide_->SaveSettings();
}

// ---- Manufacturer and model ----

void TMainFrm::DoSelectManufacturer() {
    readDeviceFields();
    const auto error = deviceSide_->SelectManufacturer();
    showFields();
    if (error) showDeviceError(*error);
}

void TMainFrm::DoSelectModel() {
    readDeviceFields();
    deviceSide_->SelectModel();
    showFields();
}

// ---- Quality levels and the user's claims ----

void TMainFrm::DoSelectVideoQuality() {
    readDeviceFields();
    deviceSide_->ApplyVideoLevel();
    showFields();
}

void TMainFrm::DoSelectAudioQuality() {
    readDeviceFields();
    deviceSide_->ApplyAudioLevel();
    showFields();
}

void TMainFrm::SetChannelButtons(bool stereo, bool mono) {
    // Both may end unchecked, which an exclusive pair of buttons would not allow.
    ChanelsStereoRdo->setAutoExclusive(false);
    ChanelsMonoRdo->setAutoExclusive(false);
    ChanelsStereoRdo->setChecked(stereo);
    ChanelsMonoRdo->setChecked(mono);
    ChanelsStereoRdo->setAutoExclusive(true);
    ChanelsMonoRdo->setAutoExclusive(true);
}

void TMainFrm::VideoBitRateChange() {
    deviceSide_->Fields.FromSource.VideoBitRate = false;
}

void TMainFrm::VideoFrameRateEdtChange() {
    deviceSide_->Fields.FromSource.FrameRate = false;
}

void TMainFrm::AudioBitRateEdtChange() {
    deviceSide_->Fields.FromSource.AudioBitRate = false;
}

void TMainFrm::SamplingEdtChange() {
    deviceSide_->Fields.FromSource.Sampling = false;
}

void TMainFrm::ChanelsStereoRdoClick() {
    deviceSide_->Fields.FromSource.ChannelsCount = false;
}

void TMainFrm::ChanelsMonoRdoClick() {
    deviceSide_->Fields.FromSource.ChannelsCount = false;
}

void TMainFrm::DoResetVideoOptions() {
    if (Dialogs::instance().messageBox(
            this, QStringLiteral("Are you sure you want to reset quality settings?"),
            QStringLiteral("Warning"), Dialogs::Icon::Question,
            Dialogs::Yes | Dialogs::No) != Dialogs::Yes) {
        return;
    }
    DoSelectVideoQuality();
    SaveInterfaceFields();
}

void TMainFrm::DoResetAudioOption() {
    if (Dialogs::instance().messageBox(
            this, QStringLiteral("Are you sure you want to reset quality settings"),
            QStringLiteral("Warning"), Dialogs::Icon::Question,
            Dialogs::Yes | Dialogs::No) != Dialogs::Yes) {
        return;
    }
    DoSelectAudioQuality();
    SaveInterfaceFields();
}

void TMainFrm::ResolutionTypeCmbClick() {
    readDeviceFields();
    deviceSide_->ApplyResolutionType();
    showFields();
}

void TMainFrm::VolumeSelectCmbChange() {
    readDeviceFields();
    deviceSide_->ApplyVolumeSelect();
    showFields();
}

// ---- Destination ----

void TMainFrm::PreserveFilesLocationRdoClick() {
    readDeviceFields();
    showFields();
}

void TMainFrm::SaveFilesToFolderRdoClick() {
    readDeviceFields();
    showFields();
}

void TMainFrm::DoBrowseForDestinationFolder() {
    DestPathEdt->setText(BrowseForFolder());
}

// ---- Convert ----

TDeviceSideFields TMainFrm::DeviceSideFields() {
    readDeviceFields();
    TDeviceSideFields fields = deviceSide_->Fields;
    fields.FileCount = FileInfoManager ? FileInfoManager->Count() : 0;
    return fields;
}

bool TMainFrm::CheckConversionFields() {
    readDeviceFields();
    const TLaunchCheck check =
        deviceSide_->Check(FileInfoManager ? FileInfoManager->Count() : 0);
    if (check.Passed()) {
        return true;
    }
    Dialogs::instance().messageBox(
        this, check.Message, QStringLiteral("Warning"),
        check.QuestionIcon ? Dialogs::Icon::Question : Dialogs::Icon::Warning, Dialogs::Ok);
    return false;
}

void TMainFrm::DoConvert() {
    if (!CheckConversionFields()) {
        return;
    }
    if (const auto error = deviceSide_->BuildParameters(FileInfoManager->GetTotalDuration())) {
        Dialogs::instance().messageBox(this, *error, QStringLiteral("Warning"),
                                       Dialogs::Icon::Warning, Dialogs::Ok);
        return;
    }
    const TCommonConversionParameters& CommonParameters = deviceSide_->Parameters;
    if (!ConfirmSpace(this, FileInfoManager->GetFileInfos(), CommonParameters)) return;
    TProgressFrm progress(this);
    progress.Parameters = CommonParameters;
    progress.Files = FileInfoManager->GetFileInfos();
    progress.exec();
}

}  // namespace quenlix
