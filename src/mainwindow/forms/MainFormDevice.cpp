// The right-hand side of the main window: device type, manufacturer and model, the quality
// levels and their values, where the outputs go, what happens to existing files, and Convert.

#include "mainwindow/forms/MainForm.h"

#include "common/helpers.h"
#include "conversion/forms/ProgressForm.h"
#include "devices/DeviceFileLoader.h"
#include "mainwindow/ConversionLaunch.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/InterfaceFieldsShot.h"
#include "mainwindow/QualityLevels.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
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

// Fills a sorted list: letters compared without case, nothing selected.
void fillSorted(QComboBox* combo, QStringList items) {
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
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
        // The pressed state follows CurrentDeviceType only, never the click itself.
        connect(button, &QPushButton::clicked, this, [this, button] {
            button->setChecked(CurrentDeviceType == button->property("Tag").toInt());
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
    ManufacturerPanel->hide();
    SetSectionExpanded(VideoOptionsGroup, VideoQualitySelectPanel, VideoOptionsPanel, false);
    SetSectionExpanded(AudioOptionsGroup, AudioQualitySelectPanel, AudioOptionsPanel, false);
    HideDeviceDetails();
}

// ---- Sections ----

void TMainFrm::UnselectDeviceButtons() {
    for (QPushButton* button :
         {btnMediaPlayer, btnMobilePhone, btnPocketComputer, btnGameConsole}) {
        button->setChecked(false);
    }
}

void TMainFrm::HideDeviceDetails() {
    ModelSelectPanel->hide();
    ManufacturerImage->hide();
    DeviceImage->hide();
    HideOptionsSection();
}

void TMainFrm::HideOptionsSection() {
    OptionsPanel->hide();
    QualityOptionsPanel->hide();
    ConvertBtn->hide();
}

void TMainFrm::ShowOptionsSection() {
    QualityOptionsPanel->show();
    OptionsPanel->show();
    ConvertBtn->show();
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
    SetSectionExpanded(VideoOptionsGroup, VideoQualitySelectPanel, VideoOptionsPanel,
                       VideoOptionsPanel->isHidden());
}

void TMainFrm::DoManageAudioSectionVisible() {
    SetSectionExpanded(AudioOptionsGroup, AudioQualitySelectPanel, AudioOptionsPanel,
                       AudioOptionsPanel->isHidden());
}

// ---- Device type ----

void TMainFrm::DeviceTypeSelect() {
    auto* button = qobject_cast<QPushButton*>(sender());
    const int tag = button != nullptr ? button->property("Tag").toInt() : 0;
    if (tag < 1 || tag > DeviceTypeCount) {
        return;
    }
    SaveInterfaceFields();
    HideDeviceDetails();
    CurrentDeviceType = static_cast<std::uint8_t>(tag);
    ApplyDeviceType();
}

void TMainFrm::ApplyDeviceType() {
    if (CurrentDeviceType == 0) {
        CurrentDeviceType = static_cast<std::uint8_t>(ReadStoredDeviceType());
    }
    if (CurrentDeviceType == 0) {
        return;
    }
    UnselectDeviceButtons();
    CurrentDeviceFile = DeviceTypeFileName(CurrentDeviceType);
    QPushButton* buttons[] = {btnMediaPlayer, btnMobilePhone, btnPocketComputer, btnGameConsole};
    buttons[CurrentDeviceType - 1]->setChecked(true);
    // Paint the pressed button and the hidden sections before the file is read; user input
    // waits until the switch is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!LoadDeviceTypeFile()) {
        return;
    }

    TInterfaceFieldsShot shot(CurrentDeviceType);
    const int manufacturer = shot.ReadManufacturer();
    if (ManufacturerCmb->count() > 0 && manufacturer >= 0 &&
        manufacturer < ManufacturerCmb->count()) {
        ManufacturerCmb->setCurrentIndex(manufacturer);
        QString error;
        if (!SelectManufacturer(&error)) {
            // The rest of the restore does not run; the shot still records the device type.
            Dialogs::instance().messageBox(this, error, QStringLiteral("Error"),
                                           Dialogs::Icon::Error, Dialogs::Ok);
            return;
        }
        const int model = shot.ReadModel();
        if (ModelCmb->count() > 0 && model >= 0 && model < ModelCmb->count()) {
            ModelCmb->setCurrentIndex(model);
            DoSelectModel();
        }
    }
    SetConvertedAsOriginalChk->setChecked(shot.ReadConvertedFileDataAsOriginal());
    DeleteAfterConversionChk->setChecked(shot.ReadDeleteFileAfterConversion());
    ShowFileInfoChk->setChecked(shot.ReadShowFileInfo());
    ShowFileInfoChkClick();

    const bool preserve = shot.ReadPreserveFileLocation();
    PreserveFilesLocationRdo->setChecked(preserve);
    PreserveFilesLocationRdoClick();
    SaveFilesToFolderRdo->setChecked(!preserve);
    SaveFilesToFolderRdoClick();
    DestPathEdt->setText(shot.ReadFilesFolder());

    QRadioButton* overwrite[] = {AskOverwriteRdo, ReplaceOverwriteRdo, SkipOverwriteRdo,
                                 NoOverwriteRdo};
    const int checkOverwrites = shot.ReadCheckOverwrites();
    if (checkOverwrites >= 0 && checkOverwrites <= 3) {
        overwrite[checkOverwrites]->setChecked(true);
    }

    VideoQualityCmb->setCurrentIndex(shot.ReadVideoQuality());
    DoSelectVideoQuality();
    AudioQualityCmb->setCurrentIndex(shot.ReadAudioQuality());
    DoSelectAudioQuality();

    const std::pair<QLineEdit*, QString> texts[] = {{AudioBitRateEdt, shot.ReadAudioBitRate()},
                                                    {VideoBitRateEdt, shot.ReadVideoBitRate()},
                                                    {VideoFrameRateEdt, shot.ReadFrameRate()},
                                                    {SamplingEdt, shot.ReadSampling()}};
    for (const auto& [edit, text] : texts) {
        if (!text.isEmpty()) edit->setText(text);
    }
    ZoomModeCmb->setCurrentIndex(shot.ReadZoom());
    const QString chanels = shot.ReadAudioChanels();
    if (!chanels.isEmpty()) {
        SetChannelButtons(chanels == QLatin1String("stereo"), chanels == QLatin1String("mono"));
    }
    ResolutionTypeCmb->setCurrentIndex(shot.ReadResolution());
    ResolutionTypeCmbClick();
    ResolutionXEdt->setText(shot.ReadResolutionX());
    ResolutionYEdt->setText(shot.ReadResolutionY());
    VolumeSelectCmb->setCurrentIndex(shot.ReadAudioVolume());
    VolumeSelectCmbChange();
    const QString level = shot.ReadAudioVolumeLevel();
    if (VolumeSelectCmb->currentIndex() == 1 && !level.isEmpty()) {
        VolumeInputEdt->setText(level);
    }
    SetSectionExpanded(VideoOptionsGroup, VideoQualitySelectPanel, VideoOptionsPanel,
                       shot.ReadVideoConfigVisible());
    SetSectionExpanded(AudioOptionsGroup, AudioQualitySelectPanel, AudioOptionsPanel,
                       shot.ReadAudioConfigVisible());
    CommonParameters.UseVideoBitRateFromDataBase = shot.ReadUseVideoBitRateFromDataBase();
    CommonParameters.UseAudioBitRateFromDataBase = shot.ReadUseAudioBitRateFromDataBase();
    CommonParameters.UseFrameRateFromDataBase = shot.ReadUseFrameRateFromDataBase();
    CommonParameters.UseSamplingFromDataBase = shot.ReadUseSamplingFromDataBase();
    CommonParameters.UseChannelsCountFromDataBase = shot.ReadUseChannelsCountFromDataBase();
}

void TMainFrm::ClearDeviceLists() {
    ManufacturerCmb->clear();
    ModelCmb->clear();
    ManufacturerImage->clear();
    DeviceImage->clear();
}

bool TMainFrm::LoadDeviceTypeFile() {
    const QString path = programFolder() + CurrentDeviceFile;
    auto fail = [this] {
        Dialogs::instance().messageBox(this,
                                       QStringLiteral("Error on load from ") + CurrentDeviceFile,
                                       QStringLiteral("Quenlix"), Dialogs::Icon::None, Dialogs::Ok);
        return false;
    };
    if (FileSizeByName(path) <= 0) {
        return fail();
    }
    if (DeviceOptionsStore) {
        // The store only ever adds empty elements; writing them back is a courtesy that a
        // program folder without write access must not turn into a failed switch.
        try {
            DeviceOptionsStore->SaveDocument();
        } catch (const std::exception&) {
        }
        DeviceOptionsStore.reset();
    }
    try {
        LoadDeviceFile(path, DeviceDocument);
        auto store = std::make_unique<TDeviceOptionsStorage>(DeviceDocument, path);
        const QStringList names = store->GetManufacturerNames();
        DeviceOptionsStore = std::move(store);
        ModelCmb->clear();
        fillSorted(ManufacturerCmb, names);
    } catch (const std::exception&) {
        // The previous store is gone: nothing may be offered that no store answers for.
        DeviceOptionsStore.reset();
        ClearDeviceLists();
        HideDeviceDetails();
        ManufacturerPanel->show();
        return fail();
    }
    ManufacturerImage->clear();
    DeviceImage->clear();
    OptionsPanel->hide();
    ManufacturerPanel->show();
    return true;
}

void TMainFrm::SaveInterfaceFields() {
    if (CurrentDeviceType == 0) {
        return;
    }
    TInterfaceFieldsShot shot(CurrentDeviceType);
    shot.WriteManufacturer(ManufacturerCmb->currentIndex());
    shot.WriteModel(ModelCmb->currentIndex());
    shot.WriteVideoQuality(VideoQualityCmb->currentIndex());
    shot.WriteAudioQuality(AudioQualityCmb->currentIndex());
    shot.WriteAudioBitRate(AudioBitRateEdt->text());
    shot.WriteVideoBitRate(VideoBitRateEdt->text());
    shot.WriteFrameRate(VideoFrameRateEdt->text());
    shot.WriteSampling(SamplingEdt->text());
    shot.WriteZoom(ZoomModeCmb->currentIndex());
    if (ChanelsStereoRdo->isChecked()) {
        shot.WriteAudioChanels(QStringLiteral("stereo"));
    } else if (ChanelsMonoRdo->isChecked()) {
        shot.WriteAudioChanels(QStringLiteral("mono"));
    }
    shot.WriteResolution(ResolutionTypeCmb->currentIndex());
    shot.WriteResolutionX(ResolutionXEdt->text());
    shot.WriteResolutionY(ResolutionYEdt->text());
    shot.WriteAudioVolume(VolumeSelectCmb->currentIndex());
    shot.WriteAudioVolumeLevel(VolumeInputEdt->text());
    shot.WriteUseVideoBitRateFromDataBase(CommonParameters.UseVideoBitRateFromDataBase);
    shot.WriteUseAudioBitRateFromDataBase(CommonParameters.UseAudioBitRateFromDataBase);
    shot.WriteUseFrameRateFromDataBase(CommonParameters.UseFrameRateFromDataBase);
    shot.WriteUseSamplingFromDataBase(CommonParameters.UseSamplingFromDataBase);
    shot.WriteUseChannelsCountFromDataBase(CommonParameters.UseChannelsCountFromDataBase);
    shot.WriteShowFileInfo(ShowFileInfoChk->isChecked());
    shot.WritePreserveFileLocation(PreserveFilesLocationRdo->isChecked());
    shot.WriteFilesFolder(DestPathEdt->text());
    const QRadioButton* overwrite[] = {AskOverwriteRdo, ReplaceOverwriteRdo, SkipOverwriteRdo,
                                       NoOverwriteRdo};
    for (int i = 0; i < 4; ++i) {
        if (overwrite[i]->isChecked()) {
            shot.WriteCheckOverwrites(i);
            break;
        }
    }
    shot.WriteVideoConfigVisible(!VideoOptionsPanel->isHidden());
    shot.WriteAudioConfigVisible(!AudioOptionsPanel->isHidden());
    shot.WriteConvertedFileDataAsOriginal(SetConvertedAsOriginalChk->isChecked());
    shot.WriteDeleteFileAfterConversion(DeleteAfterConversionChk->isChecked());
}

// ---- Manufacturer and model ----

bool TMainFrm::SelectManufacturer(QString* error) {
    HideDeviceDetails();
    ModelCmb->clear();
    DeviceImage->clear();
    DeviceImage->hide();
    bool ok = true;
    try {
        TDeviceManufacturer manufacturer;
        if (DeviceOptionsStore) {
            DeviceOptionsStore->GetManufacturerInfo(ManufacturerCmb->currentText(), manufacturer);
        }
        const QString logo = programFolder() + manufacturer.Logo;
        if (manufacturer.Logo.isEmpty() || FileSizeByName(logo) <= 0) {
            ManufacturerImage->hide();
        } else {
            if (!showPicture(ManufacturerImage, logo, LogoFrame)) {
                throw EDeviceOptionsError(
                    QStringLiteral("The picture \"%1\" cannot be loaded").arg(logo));
            }
            ManufacturerImage->show();
        }
        if (DeviceOptionsStore) {
            fillSorted(ModelCmb, DeviceOptionsStore->GetModelNames(ManufacturerCmb->currentText()));
        }
    } catch (const EDeviceOptionsError& e) {
        ok = false;
        if (error) *error = e.message();
    }
    ModelSelectPanel->show();
    return ok;
}

void TMainFrm::DoSelectManufacturer() {
    QString error;
    if (!SelectManufacturer(&error)) {
        Dialogs::instance().messageBox(this, error, QStringLiteral("Error"), Dialogs::Icon::Error,
                                       Dialogs::Ok);
    }
}

void TMainFrm::DoSelectModel() {
    try {
        TDeviceModel model;
        if (DeviceOptionsStore) {
            DeviceOptionsStore->GetModelInfo(ModelCmb->currentText(),
                                             ManufacturerCmb->currentText(), model);
        }
        CurrentDeviceModel = model;
        const QString picture = programFolder() + CurrentDeviceModel.Image;
        if (CurrentDeviceModel.Image.isEmpty() || FileSizeByName(picture) <= 0 ||
            !showPicture(DeviceImage, picture, DevicePictureFrame)) {
            DeviceImage->hide();
        } else {
            DeviceImage->show();
        }
    } catch (const std::exception&) {
        // The model's data or picture cannot be read: the options are filled from the model
        // that was current before.
    }
    ResolutionXEdt->setText(CurrentDeviceModel.ResolutionX);
    ResolutionYEdt->setText(CurrentDeviceModel.ResolutionY);
    VideoQualityCmb->setCurrentIndex(0);
    DoSelectVideoQuality();
    AudioQualityCmb->setCurrentIndex(0);
    DoSelectAudioQuality();
    SetSectionExpanded(VideoOptionsGroup, VideoQualitySelectPanel, VideoOptionsPanel, false);
    SetSectionExpanded(AudioOptionsGroup, AudioQualitySelectPanel, AudioOptionsPanel, false);
    ShowOptionsSection();
}

// ---- Quality levels and the user's claims ----

void TMainFrm::DoSelectVideoQuality() {
    ResolutionXEdt->setText(CurrentDeviceModel.ResolutionX);
    ResolutionYEdt->setText(CurrentDeviceModel.ResolutionY);
    const auto values = VideoLevelValues(CurrentDeviceModel, VideoQualityCmb->currentIndex());
    if (!values) return;
    VideoBitRateEdt->setText(values->BitRate);
    CommonParameters.UseVideoBitRateFromDataBase = values->UseVideoBitRateFromDataBase;
    VideoFrameRateEdt->setText(values->FrameRate);
    CommonParameters.UseFrameRateFromDataBase = values->UseFrameRateFromDataBase;
}

void TMainFrm::DoSelectAudioQuality() {
    const auto values = AudioLevelValues(CurrentDeviceModel, AudioQualityCmb->currentIndex());
    if (!values) return;
    AudioBitRateEdt->setText(values->BitRate);
    CommonParameters.UseAudioBitRateFromDataBase = values->UseAudioBitRateFromDataBase;
    SamplingEdt->setText(values->Sampling);
    CommonParameters.UseSamplingFromDataBase = values->UseSamplingFromDataBase;
    switch (values->Channels) {
        case TChannelChoice::Stereo:
            SetChannelButtons(true, false);
            break;
        case TChannelChoice::Mono:
            SetChannelButtons(false, true);
            break;
        case TChannelChoice::Keep:
            break;
    }
    CommonParameters.UseChannelsCountFromDataBase = values->UseChannelsCountFromDataBase;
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
    CommonParameters.UseVideoBitRateFromDataBase = false;
}

void TMainFrm::VideoFrameRateEdtChange() {
    CommonParameters.UseFrameRateFromDataBase = false;
}

void TMainFrm::AudioBitRateEdtChange() {
    CommonParameters.UseAudioBitRateFromDataBase = false;
}

void TMainFrm::SamplingEdtChange() {
    CommonParameters.UseSamplingFromDataBase = false;
}

void TMainFrm::ChanelsStereoRdoClick() {
    CommonParameters.UseChannelsCountFromDataBase = false;
}

void TMainFrm::ChanelsMonoRdoClick() {
    CommonParameters.UseChannelsCountFromDataBase = false;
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
    switch (ResolutionTypeCmb->currentIndex()) {
        case 0:
            ResolutionXEdt->setEnabled(false);
            ResolutionYEdt->setEnabled(false);
            ResolutionXEdt->setText(CurrentDeviceModel.ResolutionX);
            ResolutionYEdt->setText(CurrentDeviceModel.ResolutionY);
            break;
        case 1:
            ResolutionXEdt->setEnabled(true);
            ResolutionYEdt->setEnabled(true);
            break;
        default:
            break;
    }
}

void TMainFrm::VolumeSelectCmbChange() {
    switch (VolumeSelectCmb->currentIndex()) {
        case 0:
            VolumeInputEdt->setText(QStringLiteral("100"));
            VolumeInputEdt->setEnabled(false);
            break;
        case 1:
            VolumeInputEdt->setEnabled(true);
            break;
        default:
            break;
    }
}

// ---- Destination ----

void TMainFrm::PreserveFilesLocationRdoClick() {
    const bool enable = !PreserveFilesLocationRdo->isChecked();
    DestPathEdt->setEnabled(enable);
    BrowseBtn->setEnabled(enable);
}

void TMainFrm::SaveFilesToFolderRdoClick() {
    const bool enable = SaveFilesToFolderRdo->isChecked();
    DestPathEdt->setEnabled(enable);
    BrowseBtn->setEnabled(enable);
}

void TMainFrm::DoBrowseForDestinationFolder() {
    DestPathEdt->setText(BrowseForFolder());
}

// ---- Convert ----

TDeviceSideFields TMainFrm::DeviceSideFields() const {
    TDeviceSideFields f;
    f.FileCount = FileInfoManager ? FileInfoManager->Count() : 0;
    f.CurrentDeviceType = CurrentDeviceType;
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
    f.UseVideoBitRateFromDataBase = CommonParameters.UseVideoBitRateFromDataBase;
    f.UseAudioBitRateFromDataBase = CommonParameters.UseAudioBitRateFromDataBase;
    f.UseFrameRateFromDataBase = CommonParameters.UseFrameRateFromDataBase;
    f.UseSamplingFromDataBase = CommonParameters.UseSamplingFromDataBase;
    f.UseChannelsCountFromDataBase = CommonParameters.UseChannelsCountFromDataBase;
    return f;
}

bool TMainFrm::CheckConversionFields() {
    const TLaunchCheck check = quenlix::CheckConversionFields(DeviceSideFields());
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
    auto warn = [this](const QString& message) {
        Dialogs::instance().messageBox(this, message, QStringLiteral("Warning"),
                                       Dialogs::Icon::Warning, Dialogs::Ok);
    };
    TDeviceModel model;
    try {
        if (DeviceOptionsStore) {
            DeviceOptionsStore->GetModelInfo(ModelCmb->currentText(),
                                             ManufacturerCmb->currentText(), model);
        }
    } catch (const EDeviceOptionsError& e) {
        warn(e.message());
        return;
    }
    const std::int32_t total = FileInfoManager->GetTotalDuration();
    if (const auto error =
            FillConversionParameters(DeviceSideFields(), model, total, CommonParameters)) {
        warn(*error);
        return;
    }
    TProgressFrm progress(this);
    progress.Parameters = CommonParameters;
    progress.Files = FileInfoManager->GetFileInfos();
    progress.exec();
}

}  // namespace quenlix
