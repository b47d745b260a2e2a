// The controls of the main window's device side, their places, and the showing of a
// DeviceSideConfig in them.

#include "mainwindow/forms/DeviceSidePanel.h"

#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/InterfaceFieldsShot.h"
#include "mainwindow/QualityLevels.h"
#include "mainwindow/forms/ValueValidator.h"
#include "platform/qt/FormStyle.h"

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
#include <array>
#include <functional>
#include <utility>

namespace quenlix {

namespace {

// A floor rather than a fixed value: setSectionExpanded takes the larger of this and what the
// group asks for, so a group asking for 160 gets 187 and one asking for 210 gets 210.
constexpr int ExpandedGroupHeight = 187;
// The two picture boxes serve twice: as the fixed size of the label and as the limit showPicture
// scales to. Both uses have to stay equal, or a scaled picture would no longer fit its label.
const QSize LogoFrame(107, 48);
const QSize DevicePictureFrame(61, 61);

// Calls `action` when the watched control loses the focus to another control of the window
// (not when the whole window loses it, for a message box or another program).
class FocusLeaveWatcher : public QObject {
public:
    // The parent owns the watcher, because installing an event filter does not pass ownership. The
    // action may capture the parent for the same reason: the watcher is destroyed with it.
    FocusLeaveWatcher(QObject* parent, std::function<void()> action)
        : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Tab, a mouse click on another control or a programmatic focus change pass this test.
            // The popup reason is left out too, so opening the field's context menu does not count
            // as leaving it.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                action_();
            }
        }
        // The event is passed on whatever the action did, so the field still handles its own loss
        // of focus, such as hiding the cursor.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

// Returns the pointer with its own type, so a control can be created, named and stored in one
// expression.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QWidget* panel(const char* name, QWidget* parent) {
    return named(new QWidget(parent), name);
}

// The box is created without a parent; the widget whose layout takes it becomes its owner.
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
    // An unchanged list is left alone because clearing it would drop the selection. After a real
    // change nothing is selected, so the caller has to set the index afterwards, as showConfig
    // does.
    QStringList current;
    for (int i = 0; i < combo->count(); ++i) current << combo->itemText(i);
    if (current == items) return;
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
}

// QLineEdit::setText moves the cursor to the end and clears the undo history even for an equal
// text. Skipping it lets the fields be shown again while the user is typing in one of them.
void setText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

// The items of a list of fixed choices, in the order of their codes.
template <std::size_t Count>
QStringList choiceNames(const std::array<const char*, Count>& choices) {
    // The position in the array becomes the index in the box, and readFields stores that index as
    // the setting, so the array's order must not be changed for display alone.
    QStringList names;
    for (const char* name : choices) names << QLatin1String(name);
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
    // One side too large is enough. A 300 x 100 logo in the 107 x 48 box is limited by its width
    // and becomes 107 x 35; a 60 x 40 logo is left as it is.
    if (image.width() > box.width() || image.height() > box.height()) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    frame->setPixmap(QPixmap::fromImage(image));
    return true;
}

// Narrow margins and spacing inside a quality group, so its six rows of details and Reset fit
// the unfolded height.
void tightGroup(QBoxLayout* layout) {
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(2);
}

// Without this a layout gives the room of a hidden widget to its neighbours, which would then jump
// when the widget appears.
void keepPlaceWhenHidden(QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// Unfolds a quality group (the height 187, the details shown) or folds it to its quality row.
void setSectionExpanded(QWidget* group, QWidget* selectPanel, QWidget* details, bool expanded) {
    if (expanded) {
        // The details have to be shown before the group is measured, since a layout leaves hidden
        // widgets out of its size hint.
        details->show();
        // At least the height the groups share, more where the details need it.
        group->setMinimumHeight(0);
        // The previous call fixed the height, which set both the minimum and the maximum, so both
        // are lifted before a new height is chosen.
        group->setMaximumHeight(QWIDGETSIZE_MAX);
        // A row shown or hidden just now counts at once, not after the layout's next event.
        if (details->layout()) details->layout()->invalidate();
        group->layout()->invalidate();
        group->setFixedHeight(std::max(ExpandedGroupHeight, group->sizeHint().height()));
    } else {
        // The details are hidden before the layout is activated below, so the minimum size
        // measured there covers the quality row alone.
        details->hide();
        // The quality row plus 20, or more where the skin gives the group's frame more room,
        // so the row is never cut.
        group->setMinimumHeight(0);
        group->setMaximumHeight(QWIDGETSIZE_MAX);
        group->layout()->activate();
        // With a row hint of 26 the group gets 46, unless its frame and margins need more: a
        // minimum of 52 then gives 52.
        group->setFixedHeight(
            std::max(selectPanel->sizeHint().height() + 20, group->minimumSizeHint().height()));
    }
}

}  // namespace

// Builds the controls once, from top to bottom, and connects them; it decides little about what is
// seen. Values, enabled states and the visible stage come from showConfig, and readFields takes
// the values back out. The order inside matters in one respect: the validators, the connections
// and the tab order at the end use the member pointers, so a control has to be created before
// them.
DeviceSidePanel::DeviceSidePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DeviceSidePanel"));
    QWidget* host = this;
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    // The four device type buttons.
    CmdButtonsPanel = panel("CmdButtonsPanel", host);
    auto* typeRow = new QHBoxLayout(CmdButtonsPanel);
    typeRow->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* name;
        const char* caption;
    } types[] = {{"btnMediaPlayer", "Media Player"},
                 {"btnMobilePhone", "Mobile Phone"},
                 {"btnPocketComputer", "Pocket Computer"},
                 {"btnGameConsole", "Game Console"}};
    int tag = 0;
    for (const auto& type : types) {
        auto* button =
            named(new QPushButton(QLatin1String(type.caption), CmdButtonsPanel), type.name);
        button->setCheckable(true);
        // The tag is raised before it is stored, so the buttons carry 1 to 4 and sit in
        // typeButtons_ at 0 to 3. showConfig relies on the same shift when it compares the shown
        // type with i + 1.
        button->setProperty("Tag", ++tag);
        button->setMinimumHeight(30);
        // The pressed state follows the current device type only, never the click itself.
        connect(button, &QPushButton::clicked, this, [this, button] {
            const int clicked = button->property("Tag").toInt();
            // A checkable button has already toggled itself when clicked arrives, so its state is
            // put back before the signal goes out. With type 1 shown, a click on the third button
            // unchecks it again and reports 3; it stays pressed only once showConfig has been
            // given a side whose type is 3.
            button->setChecked(shownType_ == clicked);
            Q_EMIT deviceTypeClicked(clicked);
        });
        typeRow->addWidget(button);
        typeButtons_[tag - 1] = button;
    }
    outer->addWidget(CmdButtonsPanel);

    // What a newcomer does first, on the empty side until a device type is chosen.
    TypeHintLbl =
        named(new QLabel(QStringLiteral("Choose your device type above"), host), "TypeHintLbl");
    TypeHintLbl->setAlignment(Qt::AlignCenter);
    TypeHintLbl->setContentsMargins(0, 24, 0, 0);
    outer->addWidget(TypeHintLbl);

    // Manufacturer and model with their pictures.
    ManufacturerPanel = panel("ManufacturerPanel", host);
    auto* makerColumn = new QVBoxLayout(ManufacturerPanel);
    makerColumn->setContentsMargins(0, 0, 0, 0);
    auto* makerRow = new QHBoxLayout;
    makerRow->setContentsMargins(0, 0, 0, 0);
    ManufacturerImage = named(new QLabel(ManufacturerPanel), "ManufacturerImage");
    // The fixed size keeps the row steady whatever picture is loaded, since a label would
    // otherwise take the size of its pixmap.
    ManufacturerImage->setFixedSize(LogoFrame);
    // Both pictures keep their places while hidden, so the lists between them never move.
    keepPlaceWhenHidden(ManufacturerImage);
    ManufacturerImage->setAlignment(Qt::AlignCenter);
    DeviceImage = named(new QLabel(ManufacturerPanel), "DeviceImage");
    DeviceImage->setFixedSize(DevicePictureFrame);
    keepPlaceWhenHidden(DeviceImage);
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
        LinkLabel(caption, combo);
        // Each row has a layout of its own, so nothing but this equal caption width lines the two
        // lists up. A longer caption needs a larger number here, for both rows.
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
    makerColumn->addLayout(makerRow);
    // What the chosen device takes, under its picture: the codec, the largest picture, the bit
    // rate and whether it turns, then its screen, frame rate and sound.
    DeviceLimitsLbl = named(new QLabel(ManufacturerPanel), "DeviceLimitsLbl");
    DeviceLimitsLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DeviceLimitsLbl->setWordWrap(true);
    // Plain text keeps characters such as < in a device's data from being read as markup, and it
    // keeps the line breaks that showStage puts between the limits.
    DeviceLimitsLbl->setTextFormat(Qt::PlainText);
    DeviceLimitsLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DeviceLimitsLbl->setVisible(false);
    makerColumn->addWidget(DeviceLimitsLbl);
    outer->addWidget(ManufacturerPanel);
    // activated is sent for the user's choice only, also when the same item is chosen again. The
    // setCurrentIndex calls in showConfig do not send it, so showing a configuration does not come
    // back as a choice.
    connect(ManufacturerCmb, &QComboBox::activated, this, &DeviceSidePanel::manufacturerChosen);
    connect(ModelCmb, &QComboBox::activated, this, &DeviceSidePanel::modelChosen);

    // Options: the two quality groups, the destination, the file options.
    OptionsPanel = panel("OptionsPanel", host);
    auto* options = new QVBoxLayout(OptionsPanel);
    options->setContentsMargins(0, 0, 0, 0);
    QualityOptionsPanel = panel("QualityOptionsPanel", OptionsPanel);
    auto* qualities = new QHBoxLayout(QualityOptionsPanel);
    qualities->setContentsMargins(0, 0, 0, 0);

    // Makes the row that stays visible when a group is folded. The box and the button are handed
    // back through the reference parameters, which are the panel's members; the row itself is the
    // return value, because setSectionExpanded needs its height.
    auto qualityRow = [](QWidget* parent, const char* panelName, const char* label,
                         QComboBox*& combo, const char* comboName, QPushButton*& edit,
                         const char* editName) {
        QWidget* row = panel(panelName, parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        combo = dropDown(comboName, choiceNames(QualityLevelNames), false);
        // No level is selected at first: adding items to an empty box selects the first one, which
        // would look like a choice already made.
        combo->setCurrentIndex(-1);
        edit = named(new QPushButton(QStringLiteral("Edit")), editName);
        auto* caption = new QLabel(QLatin1String(label));
        LinkLabel(caption, combo);
        layout->addWidget(caption);
        layout->addWidget(combo, 1);
        layout->addWidget(edit);
        return row;
    };
    // A value field with its caption and unit; `spoken` is its accessible name, the unit its
    // description.
    auto unitEdit = [](QGridLayout* grid, int row, const char* label, QLineEdit*& edit,
                       const char* name, const char* unit, const char* spoken) {
        // The field is stored in the member through the reference and gets its parent when the
        // grid takes it. The grid must therefore already belong to a panel, as both callers
        // arrange.
        edit = named(new QLineEdit, name);
        auto* caption = new QLabel(QLatin1String(label));
        LinkLabel(caption, edit, QLatin1String(spoken));
        edit->setAccessibleDescription(QLatin1String(unit));
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QLatin1String(unit)), row, 2);
    };

    VideoOptionsGroup = named(new QGroupBox(QualityOptionsPanel), "VideoOptionsGroup");
    auto* video = new QVBoxLayout(VideoOptionsGroup);
    tightGroup(video);
    VideoQualitySelectPanel =
        qualityRow(VideoOptionsGroup, "VideoQualitySelectPanel", "Video quality:", VideoQualityCmb,
                   "VideoQualityCmb", VideoConfigShowBtn, "VideoConfigShowBtn");
    VideoOptionsPanel = panel("VideoOptionsPanel", VideoOptionsGroup);
    auto* videoGrid = new QGridLayout(VideoOptionsPanel);
    videoGrid->setContentsMargins(0, 0, 0, 0);
    videoGrid->setVerticalSpacing(2);
    unitEdit(videoGrid, 0, "Bit Rate:", VideoBitRateEdt, "VideoBitRateEdt", "kbit/s",
             "Video bit rate");
    // The size to keep the outputs to, beside the bit rate it then decides: for the whole list
    // or for each file, or the room on the removable device the outputs go to.
    unitEdit(videoGrid, 1, "Fit into:", FitSizeEdt, "FitSizeEdt", "MB", "Fit into");
    FitSizeEdt->setPlaceholderText(QStringLiteral("no size"));
    FitSizeEdt->setToolTip(
        QStringLiteral("A size the outputs keep to (700, 1.5G): each file's video bit rate is "
                       "chosen for it"));
    // The order is a contract: readFields takes index 1 as a size for each file, and showConfig
    // sets 1 or 0 from the same flag.
    FitScopeCmb = dropDown("FitScopeCmb", {"the whole list", "each file"}, false);
    FitScopeCmb->setAccessibleName(QStringLiteral("Fit into, for"));
    // As narrow as the fields above it, so the group keeps its width.
    FitScopeCmb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FitScopeCmb->setMinimumContentsLength(6);
    auto* scopeCaption = new QLabel(QStringLiteral("for:"));
    scopeCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LinkLabel(scopeCaption, FitScopeCmb, QStringLiteral("Fit into, for"));
    videoGrid->addWidget(scopeCaption, 2, 0);
    videoGrid->addWidget(FitScopeCmb, 2, 1, 1, 2);
    unitEdit(videoGrid, 3, "Frame Rate:", VideoFrameRateEdt, "VideoFrameRateEdt", "fps",
             "Frame rate");
    ZoomModeCmb = dropDown("ZoomModeCmb", choiceNames(ZoomModeNames), false);
    auto* zoomCaption = new QLabel(QStringLiteral("Zoom Mode:"));
    LinkLabel(zoomCaption, ZoomModeCmb);
    videoGrid->addWidget(zoomCaption, 4, 0);
    videoGrid->addWidget(ZoomModeCmb, 4, 1, 1, 2);
    // The index goes into ResolutionType unchanged, so these two items must keep their places.
    ResolutionTypeCmb = dropDown("ResolutionTypeCmb", {"Original", "Custom"}, false);
    auto* resolutionCaption = new QLabel(QStringLiteral("Resolution:"));
    LinkLabel(resolutionCaption, ResolutionTypeCmb);
    videoGrid->addWidget(resolutionCaption, 5, 0);
    videoGrid->addWidget(ResolutionTypeCmb, 5, 1, 1, 2);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(4);
    ResolutionXEdt = named(new QLineEdit, "ResolutionXEdt");
    ResolutionYEdt = named(new QLineEdit, "ResolutionYEdt");
    // Both size fields start locked; showConfig opens them when the configuration says that the
    // resolution can be edited.
    ResolutionXEdt->setEnabled(false);
    ResolutionYEdt->setEnabled(false);
    sizeRow->addWidget(ResolutionXEdt);
    sizeRow->addWidget(new QLabel(QStringLiteral("X")));
    sizeRow->addWidget(ResolutionYEdt);
    auto* sizeCaption = new QLabel(QStringLiteral("Size:"));
    LinkLabel(sizeCaption, ResolutionXEdt, QStringLiteral("Width"));
    ResolutionYEdt->setAccessibleName(QStringLiteral("Height"));
    ResolutionXEdt->setAccessibleDescription(QStringLiteral("pixels"));
    ResolutionYEdt->setAccessibleDescription(QStringLiteral("pixels"));
    videoGrid->addWidget(sizeCaption, 6, 0);
    videoGrid->addLayout(sizeRow, 6, 1, 1, 2);
    ResetVideoOptionsBtn = named(new QPushButton(QStringLiteral("Reset")), "ResetVideoOptionsBtn");
    videoGrid->addWidget(ResetVideoOptionsBtn, 7, 0);
    video->addWidget(VideoQualitySelectPanel);
    video->addWidget(VideoOptionsPanel);
    // Takes up the spare height when the group is taller than its rows, as happens where the 187
    // floor exceeds what the details need, so the rows stay together at the top.
    video->addStretch(1);

    AudioOptionsGroup = named(new QGroupBox(QualityOptionsPanel), "AudioOptionsGroup");
    auto* audio = new QVBoxLayout(AudioOptionsGroup);
    tightGroup(audio);
    AudioQualitySelectPanel =
        qualityRow(AudioOptionsGroup, "AudioQualitySelectPanel", "Audio quality:", AudioQualityCmb,
                   "AudioQualityCmb", AudioConfigShowBtn, "AudioConfigShowBtn");
    AudioOptionsPanel = panel("AudioOptionsPanel", AudioOptionsGroup);
    auto* audioGrid = new QGridLayout(AudioOptionsPanel);
    audioGrid->setContentsMargins(0, 0, 0, 0);
    audioGrid->setVerticalSpacing(2);
    unitEdit(audioGrid, 0, "Bit Rate:", AudioBitRateEdt, "AudioBitRateEdt", "kbit/s",
             "Audio bit rate");
    unitEdit(audioGrid, 1, "Sampling:", SamplingEdt, "SamplingEdt", "Hz", "Sampling");
    // Radio buttons exclude one another among those with the same parent. This small widget
    // becomes the parent of Stereo and Mono, so the pair forms a group of its own.
    auto* channels = new QWidget;
    auto* channelRow = new QHBoxLayout(channels);
    channelRow->setContentsMargins(0, 0, 0, 0);
    ChanelsStereoRdo = named(new QRadioButton(QStringLiteral("Stereo")), "ChanelsStereoRdo");
    ChanelsMonoRdo = named(new QRadioButton(QStringLiteral("Mono")), "ChanelsMonoRdo");
    channelRow->addWidget(ChanelsStereoRdo);
    channelRow->addWidget(ChanelsMonoRdo);
    audioGrid->addWidget(new QLabel(QStringLiteral("Chanels:")), 2, 0);
    audioGrid->addWidget(channels, 2, 1, 1, 2);
    // As with the resolution, the index is the stored setting; the percentage beside it is a
    // separate field and is read whether or not it is enabled.
    VolumeSelectCmb = dropDown("VolumeSelectCmb", {"Original", "Custom"}, false);
    VolumeInputEdt = named(new QLineEdit(QLatin1String(OriginalVolumeText)), "VolumeInputEdt");
    VolumeInputEdt->setEnabled(false);
    auto* volumeRow = new QHBoxLayout;
    volumeRow->addWidget(VolumeSelectCmb);
    volumeRow->addWidget(VolumeInputEdt);
    volumeRow->addWidget(new QLabel(QStringLiteral("%")));
    auto* volumeCaption = new QLabel(QStringLiteral("Volume:"));
    LinkLabel(volumeCaption, VolumeSelectCmb);
    VolumeInputEdt->setAccessibleName(QStringLiteral("Volume level"));
    VolumeInputEdt->setAccessibleDescription(QStringLiteral("%"));
    audioGrid->addWidget(volumeCaption, 3, 0);
    audioGrid->addLayout(volumeRow, 3, 1, 1, 2);
    ResetAudioOption = named(new QPushButton(QStringLiteral("Reset")), "ResetAudioOption");
    audioGrid->addWidget(ResetAudioOption, 4, 0);
    audio->addWidget(AudioQualitySelectPanel);
    audio->addWidget(AudioOptionsPanel);
    audio->addStretch(1);

    // Top alignment lets the groups differ in height. With the video group unfolded and the audio
    // group folded, the folded one stays level with the top of the other instead of being centred
    // beside it.
    qualities->addWidget(VideoOptionsGroup, 1, Qt::AlignTop);
    qualities->addWidget(AudioOptionsGroup, 1, Qt::AlignTop);
    options->addWidget(QualityOptionsPanel);

    DestinationGroup =
        named(new QGroupBox(QStringLiteral("Destination"), OptionsPanel), "DestinationGroup");
    auto* destination = new QGridLayout(DestinationGroup);
    PreserveFilesLocationRdo = named(new QRadioButton(QStringLiteral("Preserve files location")),
                                     "PreserveFilesLocationRdo");
    // This default matches the disabled folder field and Browse button below: both are of use only
    // with the other choice.
    PreserveFilesLocationRdo->setChecked(true);
    SaveFilesToFolderRdo =
        named(new QRadioButton(QStringLiteral("Save files to folder")), "SaveFilesToFolderRdo");
    DestPathEdt = named(new QLineEdit, "DestPathEdt");
    DestPathEdt->setAccessibleName(QStringLiteral("Destination folder"));
    DestPathEdt->setEnabled(false);
    BrowseBtn = named(new QPushButton(QStringLiteral("Browse")), "BrowseBtn");
    BrowseBtn->setEnabled(false);
    destination->addWidget(PreserveFilesLocationRdo, 0, 0);
    destination->addWidget(SaveFilesToFolderRdo, 0, 1);
    destination->addWidget(DestPathEdt, 1, 0, 1, 2);
    destination->addWidget(BrowseBtn, 1, 2);
    // Where the folder is on a removable device: the room there as the size to fit into.
    FitDeviceChk = named(new QCheckBox(QStringLiteral("Fit on the device")), "FitDeviceChk");
    // Stays hidden until showDeviceRoom is given a text, and readFields counts a hidden box as not
    // ticked.
    FitDeviceChk->setVisible(false);
    destination->addWidget(FitDeviceChk, 2, 0, 1, 3);
    options->addWidget(DestinationGroup);

    FileOptionsGroup =
        named(new QGroupBox(QStringLiteral("File options"), OptionsPanel), "FileOptionsGroup");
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
    // The row has no widget of its own, so its buttons get FileOptionsGroup as their parent here.
    // That puts the four overwrite choices in one exclusive group, apart from the two destination
    // choices, whose parent is DestinationGroup.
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

    // Absorbs the spare height above the command row, so Convert keeps to the bottom edge while
    // the stages above appear and disappear.
    outer->addStretch(1);
    CmdPanel = panel("CmdPanel", host);
    auto* commands = new QHBoxLayout(CmdPanel);
    commands->setContentsMargins(0, 0, 0, 0);
    ConvertBtn = named(new QPushButton(QStringLiteral("Convert")), "ConvertBtn");
    ConvertBtn->setMinimumSize(120, 32);
    commands->addStretch(1);
    commands->addWidget(ConvertBtn);
    outer->addWidget(CmdPanel);

    // The two groups' buttons share their captions; their names tell them apart.
    VideoConfigShowBtn->setAccessibleName(QStringLiteral("Edit video values"));
    AudioConfigShowBtn->setAccessibleName(QStringLiteral("Edit audio values"));
    ResetVideoOptionsBtn->setAccessibleName(QStringLiteral("Reset video values"));
    ResetAudioOption->setAccessibleName(QStringLiteral("Reset audio values"));

    // Each value field takes only what its setting can be.
    const std::pair<QLineEdit*, TValueField> valueFields[] = {
        {VideoBitRateEdt, TValueField::VideoBitRate}, {VideoFrameRateEdt, TValueField::FrameRate},
        {ResolutionXEdt, TValueField::Width},         {ResolutionYEdt, TValueField::Height},
        {AudioBitRateEdt, TValueField::AudioBitRate}, {SamplingEdt, TValueField::Sampling},
        {VolumeInputEdt, TValueField::Volume}};
    // Each validator belongs to its field and goes with it. It restrains typing only: setText from
    // showConfig is not refused by it. The size to fit into is not in this table, as it also takes
    // a text with a unit such as 1.5G.
    for (const auto& [edit, field] : valueFields)
        edit->setValidator(new TValueValidator(field, edit));

    // Handlers.
    connect(VideoQualityCmb, &QComboBox::activated, this, &DeviceSidePanel::videoQualityChosen);
    connect(AudioQualityCmb, &QComboBox::activated, this, &DeviceSidePanel::audioQualityChosen);
    connect(VideoConfigShowBtn, &QPushButton::clicked, this, &DeviceSidePanel::videoEditClicked);
    connect(AudioConfigShowBtn, &QPushButton::clicked, this, &DeviceSidePanel::audioEditClicked);
    connect(ResetVideoOptionsBtn, &QPushButton::clicked, this, &DeviceSidePanel::videoResetClicked);
    connect(ResetAudioOption, &QPushButton::clicked, this, &DeviceSidePanel::audioResetClicked);
    // These four fields report when the focus leaves them, not at each key, so a half typed number
    // such as the 1 of 1500 is not reported while the user is still in the field.
    VideoBitRateEdt->installEventFilter(
        new FocusLeaveWatcher(this, [this] { Q_EMIT videoBitRateLeft(); }));
    VideoFrameRateEdt->installEventFilter(
        new FocusLeaveWatcher(this, [this] { Q_EMIT frameRateLeft(); }));
    AudioBitRateEdt->installEventFilter(
        new FocusLeaveWatcher(this, [this] { Q_EMIT audioBitRateLeft(); }));
    SamplingEdt->installEventFilter(new FocusLeaveWatcher(this, [this] { Q_EMIT samplingLeft(); }));
    // clicked is the user's click only; programmatic changes do not emit it.
    connect(ChanelsStereoRdo, &QRadioButton::clicked, this, &DeviceSidePanel::stereoClicked);
    connect(ChanelsMonoRdo, &QRadioButton::clicked, this, &DeviceSidePanel::monoClicked);
    connect(ResolutionTypeCmb, &QComboBox::activated, this, &DeviceSidePanel::resolutionTypeChosen);
    connect(VolumeSelectCmb, &QComboBox::activated, this, &DeviceSidePanel::volumeChosen);
    connect(PreserveFilesLocationRdo, &QRadioButton::clicked, this,
            &DeviceSidePanel::preserveLocationClicked);
    connect(SaveFilesToFolderRdo, &QRadioButton::clicked, this,
            &DeviceSidePanel::saveToFolderClicked);
    connect(BrowseBtn, &QPushButton::clicked, this, &DeviceSidePanel::browseClicked);
    connect(ConvertBtn, &QPushButton::clicked, this, &DeviceSidePanel::convertClicked);
    // textEdited, unlike textChanged, is silent for setText, so filling the field from a
    // configuration does not report a change. Here each key counts, in contrast to the four fields
    // watched for the loss of focus.
    connect(FitSizeEdt, &QLineEdit::textEdited, this, &DeviceSidePanel::fitChanged);
    connect(FitScopeCmb, &QComboBox::activated, this, &DeviceSidePanel::fitChanged);
    connect(FitDeviceChk, &QCheckBox::clicked, this, &DeviceSidePanel::fitChanged);

    // Tab follows the screen: left to right, top to bottom, the video group before the audio
    // group beside it.
    const QList<QWidget*> reading = {typeButtons_[0],
                                     typeButtons_[1],
                                     typeButtons_[2],
                                     typeButtons_[3],
                                     ManufacturerCmb,
                                     ModelCmb,
                                     VideoQualityCmb,
                                     VideoConfigShowBtn,
                                     VideoBitRateEdt,
                                     FitSizeEdt,
                                     FitScopeCmb,
                                     VideoFrameRateEdt,
                                     ZoomModeCmb,
                                     ResolutionTypeCmb,
                                     ResolutionXEdt,
                                     ResolutionYEdt,
                                     ResetVideoOptionsBtn,
                                     AudioQualityCmb,
                                     AudioConfigShowBtn,
                                     AudioBitRateEdt,
                                     SamplingEdt,
                                     ChanelsStereoRdo,
                                     ChanelsMonoRdo,
                                     VolumeSelectCmb,
                                     VolumeInputEdt,
                                     ResetAudioOption,
                                     PreserveFilesLocationRdo,
                                     SaveFilesToFolderRdo,
                                     DestPathEdt,
                                     BrowseBtn,
                                     FitDeviceChk,
                                     AskOverwriteRdo,
                                     ReplaceOverwriteRdo,
                                     SkipOverwriteRdo,
                                     NoOverwriteRdo,
                                     DeleteAfterConversionChk,
                                     SetConvertedAsOriginalChk,
                                     ConvertBtn};
    // Each call places a control directly after the one before it, so the pairs have to be linked
    // from first to last. The loop starts at 1 because it looks back by one. A new control has to
    // be entered in the list above at its place on the screen, or Tab reaches it out of turn.
    for (qsizetype i = 1; i < reading.size(); ++i) setTabOrder(reading[i - 1], reading[i]);
}

// The counterpart of showConfig: copies what the controls hold into the caller's record, without
// checking or converting the texts. It changes no control, and an index of -1 stands for a box
// with nothing selected.
void DeviceSidePanel::readFields(TDeviceSideFields& f) const {
    f.ManufacturerText = ManufacturerCmb->currentText();
    f.ManufacturerIndex = ManufacturerCmb->currentIndex();
    f.ModelText = ModelCmb->currentText();
    f.ModelIndex = ModelCmb->currentIndex();
    f.VideoQuality = VideoQualityCmb->currentIndex();
    f.AudioQuality = AudioQualityCmb->currentIndex();
    f.VideoBitRate = VideoBitRateEdt->text();
    f.FitSize = FitSizeEdt->text();
    f.FitEachFile = FitScopeCmb->currentIndex() == 1;
    // isHidden asks about the box's own state. isVisible would also be false while a parent panel
    // or the whole window is not shown, and a ticked box would then be read as unticked.
    f.FitOnDevice = !FitDeviceChk->isHidden() && FitDeviceChk->isChecked();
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
    // Stays -1 when none of the four buttons is checked; otherwise the code of the checked one
    // replaces it. The buttons exclude one another, so the order of the modes in the loop has no
    // effect.
    f.OverwriteChoice = -1;
    for (const TOverwriteMode mode : {TOverwriteMode::Ask, TOverwriteMode::Replace,
                                      TOverwriteMode::Skip, TOverwriteMode::NewName}) {
        if (overwriteButton(mode)->isChecked()) f.OverwriteChoice = CodeOf(mode);
    }
    f.DeleteAfterConversion = DeleteAfterConversionChk->isChecked();
    f.SetConvertedAsOriginal = SetConvertedAsOriginalChk->isChecked();
    // The unfolded state is read from the details panels themselves, again with isHidden, so a
    // section counts as unfolded even while the options around it are hidden.
    f.VideoConfigVisible = !VideoOptionsPanel->isHidden();
    f.AudioConfigVisible = !AudioOptionsPanel->isHidden();
}

// Brings the controls in line with a configuration and may be called as often as needed, as equal
// texts and lists are not set again. The setters used here do not send clicked, activated or
// textEdited, so the handlers tied to those stay quiet. The stage is shown last, after the values
// and the group heights are in place.
void DeviceSidePanel::showConfig(const DeviceSideConfig& side) {
    const TDeviceSideFields& f = side.Fields;
    shownType_ = side.DeviceType();
    // With type 2 shown, the button at index 1 is checked and the other three are not. A type
    // outside the buttons' range leaves all of them up.
    for (int i = 0; i < DeviceTypeCount; ++i) typeButtons_[i]->setChecked(shownType_ == i + 1);

    // The items have to come before the index, since setItems leaves nothing selected when the
    // list changed. The same holds for the models below, whose list can differ from one
    // manufacturer to the next.
    setItems(ManufacturerCmb, side.Manufacturers());
    ManufacturerCmb->setCurrentIndex(f.ManufacturerIndex);
    setItems(ModelCmb, side.Models());
    ModelCmb->setCurrentIndex(f.ModelIndex);
    VideoQualityCmb->setCurrentIndex(f.VideoQuality);
    AudioQualityCmb->setCurrentIndex(f.AudioQuality);
    setText(VideoBitRateEdt, f.VideoBitRate);
    VideoBitRateEdt->setEnabled(side.VideoBitRateEditable());
    // The tooltip explains why the field is locked, and is emptied again once it can be edited, so
    // the explanation does not outlast its cause.
    VideoBitRateEdt->setToolTip(side.VideoBitRateEditable()
                                    ? QString()
                                    : QStringLiteral("Each file's video bit rate is chosen for "
                                                     "the size to fit into"));
    setText(FitSizeEdt, f.FitSize);
    FitSizeEdt->setEnabled(side.FitSizeEditable());
    FitScopeCmb->setCurrentIndex(f.FitEachFile ? 1 : 0);
    FitScopeCmb->setEnabled(side.FitSizeEditable());
    FitDeviceChk->setChecked(f.FitOnDevice);
    setText(VideoFrameRateEdt, f.FrameRate);
    setText(AudioBitRateEdt, f.AudioBitRate);
    setText(SamplingEdt, f.Sampling);
    // The buttons are touched only when one of them differs, because setChannelButtons has to
    // suspend their exclusivity to do its work.
    if (ChanelsStereoRdo->isChecked() != f.StereoChecked ||
        ChanelsMonoRdo->isChecked() != f.MonoChecked) {
        setChannelButtons(f.StereoChecked, f.MonoChecked);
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
    // Qt does not uncheck the checked button of an exclusive group directly. When the choice moves
    // to the folder, this line has no effect and the next one, by checking the other button,
    // unchecks this one.
    PreserveFilesLocationRdo->setChecked(f.PreserveFilesLocation);
    SaveFilesToFolderRdo->setChecked(f.SaveFilesToFolder);
    setText(DestPathEdt, f.DestPath);
    DestPathEdt->setEnabled(side.DestinationEditable());
    BrowseBtn->setEnabled(side.DestinationEditable());
    // Without a valid overwrite choice the buttons stay as they are; there is no fallback to Ask
    // here.
    if (const std::optional<TOverwriteMode> mode = f.Overwrite()) {
        overwriteButton(*mode)->setChecked(true);
    }
    DeleteAfterConversionChk->setChecked(f.DeleteAfterConversion);
    SetConvertedAsOriginalChk->setChecked(f.SetConvertedAsOriginal);
    // The heights are set on every call, also for an unchanged section, so a group is measured
    // anew after a change of skin or font.
    setSectionExpanded(VideoOptionsGroup, VideoQualitySelectPanel, VideoOptionsPanel,
                       f.VideoConfigVisible);
    setSectionExpanded(AudioOptionsGroup, AudioQualitySelectPanel, AudioOptionsPanel,
                       f.AudioConfigVisible);
    showStage(side);
}

// A text means that there is a device to fit on, and it becomes the caption; an empty one takes
// the offer away. The tick is removed before the box is hidden, so it does not reappear ticked for
// the next device. That goes unreported, since fitChanged is tied to the user's click.
void DeviceSidePanel::showDeviceRoom(const QString& text) {
    if (text.isEmpty()) FitDeviceChk->setChecked(false);
    FitDeviceChk->setText(text.isEmpty() ? QStringLiteral("Fit on the device") : text);
    FitDeviceChk->setVisible(!text.isEmpty());
}

// The stages build on one another, hence the >= comparisons: at the model stage the manufacturer
// list remains and the model list joins it, while the options still wait. Going back to an earlier
// stage hides the later parts by the same tests, without clearing their values.
void DeviceSidePanel::showStage(const DeviceSideConfig& side) {
    const int stage = side.CurrentStage();
    TypeHintLbl->setVisible(side.ShowsTypeHint());
    ManufacturerPanel->setVisible(stage >= DeviceSideConfig::StageManufacturer);
    ModelSelectPanel->setVisible(stage >= DeviceSideConfig::StageModel);
    const bool options = stage >= DeviceSideConfig::StageOptions;
    OptionsPanel->setVisible(options);
    QualityOptionsPanel->setVisible(options);
    // The button lies in the command row, outside OptionsPanel, so hiding the options does not
    // hide it.
    ConvertBtn->setVisible(options);

    // The pictures: read again only when they change.
    if (side.ManufacturerLogo() != shownLogo_) {
        shownLogo_ = side.ManufacturerLogo();
        ManufacturerImage->clear();
        // The old picture is cleared first, so a failed read leaves no picture of another
        // manufacturer. The path is then forgotten as well, which hides the label below and, as
        // the paths still differ at the next call, makes that call try the file again.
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
    // Waits for the options stage, one step after the logo. While it is hidden the label keeps its
    // place, so the lists beside it do not shift.
    DeviceImage->setVisible(options && !shownPicture_.isEmpty());
    // Before the options stage an empty list is used, which both empties and hides the label, so
    // the limits of a model chosen earlier do not linger.
    const QStringList limits = options ? side.ModelLimitsLines() : QStringList();
    DeviceLimitsLbl->setText(limits.join(QLatin1Char('\n')));
    DeviceLimitsLbl->setVisible(!limits.isEmpty());
}

// Used in both directions, by readFields to find the checked mode and by showConfig to check one,
// so a mode and its button are paired in this place alone. The switch has no default, which lets a
// compiler warn when a mode is added without a button.
QRadioButton* DeviceSidePanel::overwriteButton(TOverwriteMode mode) const {
    switch (mode) {
        case TOverwriteMode::Ask:
            return AskOverwriteRdo;
        case TOverwriteMode::Replace:
            return ReplaceOverwriteRdo;
        case TOverwriteMode::Skip:
            return SkipOverwriteRdo;
        case TOverwriteMode::NewName:
            return NoOverwriteRdo;
    }
    // Reached only by a value outside the enumeration; it keeps the result from being null, as the
    // callers use it without a test.
    return AskOverwriteRdo;
}

void DeviceSidePanel::setChannelButtons(bool stereo, bool mono) {
    // Both may end unchecked, which an exclusive pair of buttons would not allow.
    ChanelsStereoRdo->setAutoExclusive(false);
    // With exclusivity on, going from Stereo to neither would leave Stereo checked, as Qt refuses
    // to uncheck the last checked button of a group.
    ChanelsMonoRdo->setAutoExclusive(false);
    ChanelsStereoRdo->setChecked(stereo);
    ChanelsMonoRdo->setChecked(mono);
    // Turning exclusivity on again checks nothing by itself, so a pair left empty stays empty
    // until the user's next click, which then behaves as usual.
    ChanelsStereoRdo->setAutoExclusive(true);
    ChanelsMonoRdo->setAutoExclusive(true);
}

}  // namespace quenlix
