// The main window's frame: the two panels with their headings, the conversion list with its
// toolbar and menus, the file information panel, the Help button and "Request Device", the
// housekeeping timer, and the window's start and close.

#include "mainwindow/forms/MainForm.h"

#include "common/helpers.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/ListSaver.h"
#include "mainwindow/OutputSizeView.h"
#include "mainwindow/PlayList.h"
#include "mainwindow/forms/AddProgressForm.h"
#include "mainwindow/forms/DeviceSidePanel.h"
#include "mainwindow/forms/ListBoxDragExt.h"
#include "mainwindow/forms/PathLabel.h"
#include "mainwindow/forms/TrackInfoPanel.h"
#include "mainwindow/forms/about.h"
#include "platform/Dialogs.h"
#include "platform/qt/FormFont.h"
#include "platform/qt/SkinColours.h"
#include "web/BrowserOpen.h"
#include "web/RequestAddress.h"
#include "web/forms/ReportBug.h"
#include "web/forms/RequestDevice.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quenlix {

namespace {

constexpr int kClientWidth = 856;
constexpr int kClientHeight = 643;
// The file information panel's wrap: as created, with the panel shown, and with it folded.
constexpr int kInfoWrapCreated = 202;
constexpr int kInfoWrapShown = 208;
constexpr int kCaptionStrip = 29;
// The light blue-grey of the headings.
const QColor kHeadingColour = skin::TextColour();

QLabel* makeHeading(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("heading", true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kHeadingColour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QFrame* makePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

QAction* addItem(QMenu* menu, const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Gives the commands `actions` (a menu item and its copy in the context menu) the key `key`, shown
// in both menus; the first one is added to `owner` so that the key works wherever `context`
// says, the menus being closed.
void bindKey(QWidget* owner, const QList<QAction*>& actions, const QKeySequence& key,
             Qt::ShortcutContext context = Qt::WindowShortcut) {
    for (QAction* action : actions) action->setShortcut(key);
    actions.first()->setShortcutContext(context);
    owner->addAction(actions.first());
}

QToolButton* makeMenuButton(QToolBar* bar, const char* name, const QString& text, QMenu* menu) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

}  // namespace

TMainFrm::TMainFrm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      deviceSide_(std::make_unique<DeviceSideConfig>(
          QString(), [](const QString& path) { return !QImageReader(path).read().isNull(); })) {
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QStringLiteral("Quenlix"));
    setFont(FormFont());
    setFixedSize(kClientWidth, kClientHeight);
    move(88, 47);
    // Dark of its own, as the skin paints it, so the light headings read even without the skin.
    QPalette panel = palette();
    panel.setColor(QPalette::Window, skin::WindowBackground());
    setPalette(panel);
    setAutoFillBackground(true);
    buildFrame();
    // Keys with no menu item: Convert, quit, and select all in the list (a text field that has
    // the focus keeps Ctrl+A for its own text).
    auto* convertKey = new QAction(this);
    convertKey->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(convertKey, &QAction::triggered, this, [this] {
        QPushButton* convert = DevicePanel->convertButton();
        if (convert->isVisible() && convert->isEnabled()) convert->click();
    });
    auto* quitKey = new QAction(this);
    quitKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitKey, &QAction::triggered, this, &QWidget::close);
    auto* selectAllKey = new QAction(this);
    selectAllKey->setShortcut(QKeySequence::SelectAll);
    connect(selectAllKey, &QAction::triggered, this, [this] { FilesLvw->selectAll(); });
    addActions({convertKey, quitKey, selectAllKey});
    // The list's commands' keys, shown in the toolbar's menus and in the context menu.
    const auto item = [this](const char* name) {
        return findChild<QAction*>(QString::fromLatin1(name));
    };
    bindKey(this, {item("miAddFile"), item("FilesWorksAddFile")}, QKeySequence::Open);
    bindKey(this, {item("miAddFolder"), item("FilesWorksAddFolder")},
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // Delete removes rows only while the list has the focus; elsewhere it edits text.
    bindKey(FilesLvw, {item("miRemoveSelected"), item("FilesWorksRemoveSelected")},
            QKeySequence::Delete, Qt::WidgetWithChildrenShortcut);
    bindKey(this, {item("miSaveList"), item("FilesWorksSaveList")}, QKeySequence::Save);
    bindKey(this, {item("miLoadList"), item("FilesWorksLoadList")},
            QKeySequence(Qt::CTRL | Qt::Key_L));
    DoAppInitialize();
}

TMainFrm::~TMainFrm() {
    // The adder waits for the probes in flight and must go before the list it fills.
    delete AddProgress;
    delete FileAdder;
}

void TMainFrm::buildFrame() {
    InputLbl = makeHeading(this, "InputLbl", QStringLiteral("Input"), 16, 8);
    OutputLbl = makeHeading(this, "OutputLbl", QStringLiteral("Output"), 289, 8);

    InputPanel = makePanel(this, "InputPanel");
    InputPanel->setGeometry(5, 33, 272 - 5, 635 - 33);
    OutputPanel = makePanel(this, "OutputPanel");
    OutputPanel->setGeometry(280, 33, 851 - 280, 635 - 33);

    buildInputPanel();
    BuildDeviceSide(OutputPanel);
    buildHelp();
    // The run's output size estimate, just left of Convert.
    QPushButton* convert = DevicePanel->convertButton();
    auto* outputSize = new QLabel(convert->parentWidget());
    outputSize->setObjectName(QStringLiteral("OutputSizeLbl"));
    if (auto* commands = qobject_cast<QBoxLayout*>(convert->parentWidget()->layout()))
        commands->insertWidget(commands->indexOf(convert), outputSize);

    InterfaceInteractive = new QTimer(this);
    InterfaceInteractive->setObjectName(QStringLiteral("InterfaceInteractive"));
    InterfaceInteractive->setInterval(100);
    connect(InterfaceInteractive, &QTimer::timeout, this, &TMainFrm::InterfaceInteractiveTimer);
    InterfaceInteractive->start();
}

void TMainFrm::buildInputPanel() {
    auto* layout = new QVBoxLayout(InputPanel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    FilesCmdBar = new QToolBar(InputPanel);
    FilesCmdBar->setObjectName(QStringLiteral("FilesCmdBar"));
    FilesCmdBar->setMovable(false);
    FilesCmdBar->setFloatable(false);
    layout->addWidget(FilesCmdBar);

    FilesWorksMnu = buildListMenus();

    FilesLvw = new TListBoxDragExt(InputPanel);
    FilesLvw->setObjectName(QStringLiteral("FilesLvw"));
    FilesLvw->setContextMenuPolicy(Qt::CustomContextMenu);
    FilesLvw->installEventFilter(this);
    connect(FilesLvw, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Opened on a row (by the keyboard: on the current one), the menu chooses its sound.
        QModelIndex index = FilesLvw->indexAt(at);
        if (!index.isValid() && FilesLvw->currentIndex().isValid() &&
            FilesLvw->selectionModel()->isSelected(FilesLvw->currentIndex()))
            index = FilesLvw->currentIndex();
        showTrackItems(index.isValid() ? index.row() : -1);
        FilesWorksMnu->popup(FilesLvw->viewport()->mapToGlobal(at));
    });
    connect(FilesLvw, &TListBoxDragExt::OnDropFile, this, &TMainFrm::FilesLvwDropFile);
    connect(FilesLvw, &TListBoxDragExt::OnDragDrop, this, &TMainFrm::FilesLvwDragDrop);
    connect(FilesLvw, &TListBoxDragExt::OnDragOver, this,
            [this](QObject* source, bool& accept) { accept = FilesLvwDragOver(source); });
    connect(FilesLvw, &QAbstractItemView::doubleClicked, this, &TMainFrm::DoPlay);
    layout->addWidget(FilesLvw, 1);

    FileInfoPanelWrap = new QFrame(InputPanel);
    FileInfoPanelWrap->setObjectName(QStringLiteral("FileInfoPanelWrap"));
    FileInfoPanelWrap->setFixedHeight(kInfoWrapCreated);
    layout->addWidget(FileInfoPanelWrap);
    buildFileInfoPanel(FileInfoPanelWrap);
}

// The toolbar's drop-down menus and the list's context menu, which offers the same commands.
QMenu* TMainFrm::buildListMenus() {
    miAddPopup = new QMenu(this);
    miAddPopup->setObjectName(QStringLiteral("miAddPopup"));
    connect(addItem(miAddPopup, "miAddFile", QStringLiteral("File...")), &QAction::triggered, this,
            &TMainFrm::DoAddFile);
    connect(addItem(miAddPopup, "miAddFolder", QStringLiteral("Folder...")), &QAction::triggered,
            this, &TMainFrm::DoAddFolder);

    miRemovePopup = new QMenu(this);
    miRemovePopup->setObjectName(QStringLiteral("miRemovePopup"));
    connect(addItem(miRemovePopup, "miRemoveSelected", QStringLiteral("Selected")),
            &QAction::triggered, this, &TMainFrm::DoRemoveSelected);
    connect(addItem(miRemovePopup, "miClear", QStringLiteral("Clear")), &QAction::triggered, this,
            &TMainFrm::DoClear);

    miListPopup = new QMenu(this);
    miListPopup->setObjectName(QStringLiteral("miListPopup"));
    connect(addItem(miListPopup, "miSaveList", QStringLiteral("Save...")), &QAction::triggered,
            this, &TMainFrm::DoSavePlaylist);
    connect(addItem(miListPopup, "miLoadList", QStringLiteral("Load...")), &QAction::triggered,
            this, &TMainFrm::DoLoadPlaylist);

    makeMenuButton(FilesCmdBar, "AddBtn", QStringLiteral("Add"), miAddPopup);
    FilesCmdBar->addSeparator();
    makeMenuButton(FilesCmdBar, "RemoveBtn", QStringLiteral("  Remove  "), miRemovePopup);
    FilesCmdBar->addSeparator();
    makeMenuButton(FilesCmdBar, "ListBtn", QStringLiteral("List"), miListPopup);
    FilesCmdBar->addSeparator();
    PlayBtn = new QToolButton(FilesCmdBar);
    PlayBtn->setObjectName(QStringLiteral("PlayBtn"));
    PlayBtn->setText(QStringLiteral("Play"));
    PlayBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PlayBtn->setEnabled(false);
    connect(PlayBtn, &QToolButton::clicked, this, &TMainFrm::DoPlay);
    FilesCmdBar->addWidget(PlayBtn);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("FilesWorksMnu"));
    QMenu* add = menu->addMenu(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("FilesWorksAddMnu"));
    connect(addItem(add, "FilesWorksAddFile", QStringLiteral("File..")), &QAction::triggered, this,
            &TMainFrm::DoAddFile);
    connect(addItem(add, "FilesWorksAddFolder", QStringLiteral("Folder...")), &QAction::triggered,
            this, &TMainFrm::DoAddFolder);
    QMenu* remove = menu->addMenu(QStringLiteral("Remove"));
    remove->setObjectName(QStringLiteral("FilesWorksRemoveMnu"));
    connect(addItem(remove, "FilesWorksRemoveSelected", QStringLiteral("Selected")),
            &QAction::triggered, this, &TMainFrm::DoRemoveSelected);
    connect(addItem(remove, "FilesWorksClear", QStringLiteral("Clear")), &QAction::triggered, this,
            &TMainFrm::DoClear);
    QMenu* list = menu->addMenu(QStringLiteral("List"));
    list->setObjectName(QStringLiteral("FilesWorksListMnu"));
    connect(addItem(list, "FilesWorksSaveList", QStringLiteral("Save...")), &QAction::triggered,
            this, &TMainFrm::DoSavePlaylist);
    connect(addItem(list, "FilesWorksLoadList", QStringLiteral("Load...")), &QAction::triggered,
            this, &TMainFrm::DoLoadPlaylist);
    connect(addItem(menu, "FilesWorksPlay", QStringLiteral("Play")), &QAction::triggered, this,
            &TMainFrm::DoPlay);
    return menu;
}

void TMainFrm::buildFileInfoPanel(QFrame* wrap) {
    auto* layout = new QVBoxLayout(wrap);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FileInfoCaptionPanel = new QFrame(wrap);
    FileInfoCaptionPanel->setObjectName(QStringLiteral("FileInfoCaptionPanel"));
    FileInfoCaptionPanel->setFixedHeight(kCaptionStrip);
    ShowFileInfoChk = new QCheckBox(QStringLiteral("Show File Info"), FileInfoCaptionPanel);
    ShowFileInfoChk->setObjectName(QStringLiteral("ShowFileInfoChk"));
    ShowFileInfoChk->setGeometry(8, 0, 200, kCaptionStrip);
    connect(ShowFileInfoChk, &QCheckBox::clicked, this, &TMainFrm::ShowFileInfoChkClick);
    layout->addWidget(FileInfoCaptionPanel);

    FileInfoPanel = new QFrame(wrap);
    FileInfoPanel->setObjectName(QStringLiteral("FileInfoPanel"));
    layout->addWidget(FileInfoPanel, 1);

    // Two columns: the video values on the left, the audio values and the size on the right; the
    // path below them over the whole width.
    constexpr int kRow = 15;
    constexpr int kTop = 4;
    constexpr int kLeftCaption = 8;
    constexpr int kLeftValue = 72;
    constexpr int kLeftValueWidth = 68;
    constexpr int kRightCaption = 146;
    constexpr int kRightValue = 200;
    constexpr int kRightValueWidth = 62;

    auto sectionHeading = [this](const QString& text, int left, int top) {
        auto* label = new QLabel(text, FileInfoPanel);
        label->setProperty("infoHeading", true);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->setGeometry(left, top, 110, kRow);
        return label;
    };
    auto valueRow = [this](const char* name, const QString& caption, int captionLeft, int valueLeft,
                           int valueWidth, int top) {
        auto* captionLabel = new QLabel(caption, FileInfoPanel);
        captionLabel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
        captionLabel->setProperty("infoCaption", true);
        captionLabel->setGeometry(captionLeft, top, valueLeft - captionLeft, kRow);
        auto* value = new QLabel(FileInfoPanel);
        value->setObjectName(QString::fromLatin1(name));
        value->setProperty("infoValue", true);
        value->setGeometry(valueLeft, top, valueWidth, kRow);
        return value;
    };

    sectionHeading(QStringLiteral("Video"), kLeftCaption, kTop);
    int top = kTop + kRow + 2;
    DurationInfo = valueRow("DurationInfo", QStringLiteral("Duration:"), kLeftCaption, kLeftValue,
                            kLeftValueWidth, top);
    VideoCodecInfo = valueRow("VideoCodecInfo", QStringLiteral("Codec:"), kLeftCaption, kLeftValue,
                              kLeftValueWidth, top += kRow);
    VideoBitRateInfo = valueRow("VideoBitRateInfo", QStringLiteral("Bit Rate:"), kLeftCaption,
                                kLeftValue, kLeftValueWidth, top += kRow);
    ResolutionInfo = valueRow("ResolutionInfo", QStringLiteral("Resolution:"), kLeftCaption,
                              kLeftValue, kLeftValueWidth, top += kRow);
    FrameRateInfo = valueRow("FrameRateInfo", QStringLiteral("Frame Rate:"), kLeftCaption,
                             kLeftValue, kLeftValueWidth, top += kRow);

    sectionHeading(QStringLiteral("Audio"), kRightCaption, kTop);
    top = kTop + kRow + 2;
    ChanelsInfo = valueRow("ChanelsInfo", QStringLiteral("Chanels:"), kRightCaption, kRightValue,
                           kRightValueWidth, top);
    AudioCodecInfo = valueRow("AudioCodecInfo", QStringLiteral("Codec:"), kRightCaption,
                              kRightValue, kRightValueWidth, top += kRow);
    AudioBitRateInfo = valueRow("AudioBitRateInfo", QStringLiteral("Bit Rate:"), kRightCaption,
                                kRightValue, kRightValueWidth, top += kRow);
    SamplingInfo = valueRow("SamplingInfo", QStringLiteral("Sampling:"), kRightCaption, kRightValue,
                            kRightValueWidth, top += kRow);
    sectionHeading(QStringLiteral("Size"), kRightCaption, top += kRow + 2);
    SizeInfo = valueRow("SizeInfo", QStringLiteral("Size:"), kRightCaption, kRightValue,
                        kRightValueWidth, top += kRow);
    // The selected file's output size estimate, on the row of its size.
    valueRow("OutputSizeInfo", QStringLiteral("Output:"), kLeftCaption, kLeftValue,
             kRightCaption - kLeftValue, top);

    sectionHeading(QStringLiteral("Path"), kLeftCaption, top += kRow + 6);
    auto* path = new TPathLabel(FileInfoPanel);
    path->setObjectName(QStringLiteral("lblPath"));
    path->setProperty("infoValue", true);
    path->setGeometry(kLeftCaption, top + kRow + 1, 265 - 2 * kLeftCaption, 3 * kRow);
    lblPath = path;

    // The file's sound and subtitle tracks, below the path, when it has some to choose from; the
    // wrap grows by their height.
    TracksPanel = new TTrackInfoPanel(FileInfoPanel);
    TracksPanel->move(0, top + 4 * kRow + 4);
    TracksPanel->setFixedWidth(265);
}

void TMainFrm::buildHelp() {
    btnRequestDevice = new QToolButton(this);
    btnRequestDevice->setObjectName(QStringLiteral("btnRequestDevice"));
    btnRequestDevice->setText(QStringLiteral("Request Device"));
    btnRequestDevice->setGeometry(698, 5, 90, 22);
    connect(btnRequestDevice, &QToolButton::clicked, this, &TMainFrm::btnRequestDeviceClick);

    menuHelp = new QMenu(this);
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    QAction* about = addItem(menuHelp, "About1", QStringLiteral("About"));
    connect(about, &QAction::triggered, this, &TMainFrm::About1Click);
    bindKey(this, {about}, QKeySequence(Qt::Key_F1));
    connect(addItem(menuHelp, "Reportabug1", QStringLiteral("Report a bug")), &QAction::triggered,
            this, &TMainFrm::Reportabug1Click);
    connect(addItem(menuHelp, "HomePage1", QStringLiteral("Home Page")), &QAction::triggered, this,
            &TMainFrm::HomePage1Click);
    connect(addItem(menuHelp, "Forum1", QStringLiteral("Forum")), &QAction::triggered, this,
            &TMainFrm::Forum1Click);

    sSpeedButton1 = new QToolButton(this);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Help"));
    sSpeedButton1->setMenu(menuHelp);
    sSpeedButton1->setPopupMode(QToolButton::InstantPopup);
    sSpeedButton1->setGeometry(789, 5, 59, 22);
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FilesLvw && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            FilesLvwKeyDown(key->key(), key->modifiers());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    DoAppClose();
    QWidget::closeEvent(event);
}

// ---- start and close ------------------------------------------------------------------------

void TMainFrm::DoAppInitialize() {
    // Files dropped from the desktop's file manager land on the list.
    FilesLvw->setAcceptDrops(true);
    bindList();
    // The remembered list fills in while the window shows, with the progress of any long add.
    remembered_.Start(*FileAdder);
    HideDeviceDetails();
    ApplyDeviceType();
}

void TMainFrm::DoAppClose() {
    if (closed_) return;
    closed_ = true;
    // No write of the list after this point but the final one below.
    if (auto* saver = findChild<TListSaver*>()) saver->Finish();
    SaveInterfaceFields();

    // An add still running stops here; what it added stays. When the remembered list itself
    // was not read to its end, the files it did not reach are kept in it for the next start.
    const QStringList unreached = remembered_.Unreached(*FileAdder);
    if (FileAdder->IsRunning()) FileAdder->Cancel();
    delete AddProgress;
    AddProgress = nullptr;
    delete FileAdder;
    FileAdder = nullptr;

    QString error;
    if (!ListCommands::SaveRememberedList(*FileInfoManager, unreached, &error)) {
        Dialogs::instance().messageBox(this, error, QStringLiteral("Error"), Dialogs::Icon::Error,
                                       Dialogs::Ok);
    }

    FilesLvw->setModel(nullptr);
    delete FileInfoManager;
    FileInfoManager = nullptr;
    Q_EMIT terminateRequested();
}

// ---- shell ----------------------------------------------------------------------------------

void TMainFrm::About1Click() {
    TAboutForm about(this);
    about.exec();
}

void TMainFrm::Reportabug1Click() {
    TfrmReportBug form(this);
    form.exec();
}

void TMainFrm::btnRequestDeviceClick() {
    TformRequestDevice form(this);
    form.exec();
}

void TMainFrm::HomePage1Click() {
    OpenInBrowserOrWarn(this, WebSiteBase());
}

void TMainFrm::Forum1Click() {
    OpenInBrowserOrWarn(this, WebSiteBase() + QStringLiteral("forum/"));
}

void TMainFrm::InterfaceInteractiveTimer() {
    // The output size estimates follow the list and the device side as they change.
    if (auto* sizes = findChild<TOutputSizeView*>(); sizes && FileInfoManager) {
        const auto parameters =
            PreviewParameters(deviceSide_->Fields, deviceSide_->Model(), deviceSide_->Parameters);
        if (auto* total = findChild<QLabel*>(QStringLiteral("OutputSizeLbl")))
            total->setText(sizes->TotalText(parameters));
        if (auto* file = findChild<QLabel*>(QStringLiteral("OutputSizeInfo"))) {
            file->setText(sizes->FileText(parameters, FileInfoManager->FirstSelectedRow()));
            // A file shown with no estimate (no model chosen yet): no caption over an empty
            // value beside the file's filled rows. With no file shown every row is empty.
            if (auto* caption = findChild<QLabel*>(QStringLiteral("OutputSizeInfoCaption")))
                caption->setVisible(!file->text().isEmpty() ||
                                    FileInfoManager->FirstSelectedRow() < 0);
        }
    }
    if (FileInfoManager && FileInfoManager->FirstSelectedRow() != -1) return;
    clearFileInfo();
}

void TMainFrm::clearFileInfo() {
    for (QLabel* label :
         {DurationInfo, VideoCodecInfo, AudioCodecInfo, VideoBitRateInfo, FrameRateInfo,
          ResolutionInfo, lblPath, ChanelsInfo, AudioBitRateInfo, SamplingInfo, SizeInfo})
        label->clear();
    if (!TracksPanel->Lines().isEmpty()) {
        TracksPanel->ShowLines({});
        fitFileInfoWrap();
    }
    PlayBtn->setEnabled(false);
}

void TMainFrm::ShowFileInfoChkClick() {
    const bool shown = ShowFileInfoChk->isChecked();
    FileInfoPanelWrap->setFixedHeight(shown ? kInfoWrapShown : kCaptionStrip);
    FileInfoPanel->setVisible(shown);
    fitFileInfoWrap();
}

void TMainFrm::fitFileInfoWrap() {
    // The panel shows as the box says, or as created before any settings were applied.
    if (!FileInfoPanel->isVisibleTo(this)) {
        TracksPanel->hide();
        return;
    }
    const int tracks = TracksPanel->WantedHeight();
    TracksPanel->setVisible(tracks > 0);
    const int base = ShowFileInfoChk->isChecked() ? kInfoWrapShown : kInfoWrapCreated;
    FileInfoPanelWrap->setFixedHeight(
        tracks > 0 ? std::max(base, kCaptionStrip + TracksPanel->y() + tracks) : base);
}

}  // namespace quenlix
