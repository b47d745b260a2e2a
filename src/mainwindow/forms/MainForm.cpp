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
#include "platform/qt/ScreenFit.h"
#include "platform/qt/SkinColours.h"
#include "web/RequestAddress.h"
#include "web/forms/BrowserOpen.h"
#include "web/forms/ReportBug.h"
#include "web/forms/RequestDevice.h"

#include <QAction>
#include <QApplication>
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
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quenlix {

namespace {

constexpr int kClientWidth = 856;
constexpr int kClientHeight = 643;
// The designed place of the window's frame on the screen.
const QPoint kDesignPosition(88, 47);
// The panels' places in the designed client area; a larger window gives its extra width to the
// conversion list's panel and its extra height to both panels.
constexpr int kPanelTop = 33;
constexpr int kInputLeft = 5;
constexpr int kInputWidth = 272 - 5;
constexpr int kPanelGap = 280 - 272;
constexpr int kOutputWidth = 851 - 280;
constexpr int kPanelHeight = 635 - 33;
// The least size the window can be made: below the client area's own least size, its contents
// scroll.
constexpr int kLeastWidth = 320;
constexpr int kLeastHeight = 240;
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
    // At its designed size where the screen has room, as large as the screen holds where it has
    // not (a large scale factor, a small screen), and resizable: the contents scroll below their
    // least size and grow above the designed one.
    setMinimumSize(kLeastWidth, kLeastHeight);
    resize(kClientWidth, kClientHeight);
    move(kDesignPosition);
    FitToScreenWhenShown(this, QSize(kClientWidth, kClientHeight), kDesignPosition);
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
    // The client area scrolls inside the window when the window is smaller than it can be.
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    ClientScroll = new QScrollArea(this);
    ClientScroll->setObjectName(QStringLiteral("ClientScroll"));
    ClientScroll->setFrameShape(QFrame::NoFrame);
    ClientScroll->setWidgetResizable(true);
    ClientScroll->setFocusPolicy(Qt::NoFocus);
    ClientScroll->viewport()->setAutoFillBackground(false);
    frameLayout->addWidget(ClientScroll);
    ClientArea = new QWidget(ClientScroll);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    ClientArea->setMinimumSize(kClientWidth, kClientHeight);
    ClientArea->installEventFilter(this);
    ClientScroll->setWidget(ClientArea);
    // The window's own dark background shows through (the scroll area would paint its own).
    ClientArea->setAutoFillBackground(false);
    // A control that takes the keyboard is scrolled into sight.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && ClientArea->isAncestorOf(now)) ClientScroll->ensureWidgetVisible(now);
    });

    QWidget* client = ClientArea;
    InputLbl = makeHeading(client, "InputLbl", QStringLiteral("Input"), 16, 8);
    OutputLbl = makeHeading(client, "OutputLbl", QStringLiteral("Output"), 289, 8);

    InputPanel = makePanel(client, "InputPanel");
    OutputPanel = makePanel(client, "OutputPanel");
    OutputPanel->installEventFilter(this);

    buildInputPanel();
    BuildDeviceSide(OutputPanel);
    buildHelp();
    placeClientArea();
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
    FilesLvw->setAccessibleName(QStringLiteral("Conversion list"));
    FilesLvw->setContextMenuPolicy(Qt::CustomContextMenu);
    FilesLvw->installEventFilter(this);
    FilesLvw->viewport()->installEventFilter(this);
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
    // The caption keeps its blanks, which widen the button; the name has none.
    makeMenuButton(FilesCmdBar, "RemoveBtn", QStringLiteral("  Remove  "), miRemovePopup)
        ->setAccessibleName(QStringLiteral("Remove"));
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
    FileInfoPanel->installEventFilter(this);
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
    btnRequestDevice = new QToolButton(ClientArea);
    btnRequestDevice->setObjectName(QStringLiteral("btnRequestDevice"));
    btnRequestDevice->setText(QStringLiteral("Request Device"));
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

    sSpeedButton1 = new QToolButton(ClientArea);
    sSpeedButton1->setObjectName(QStringLiteral("sSpeedButton1"));
    sSpeedButton1->setText(QStringLiteral("Help"));
    sSpeedButton1->setMenu(menuHelp);
    sSpeedButton1->setPopupMode(QToolButton::InstantPopup);
}

void TMainFrm::widenNameColumn() {
    if (FileInfoManager == nullptr) return;
    QHeaderView* header = FilesLvw->header();
    // The width the "#" column took for the rows' marks comes off the name, as designed; the
    // list's width beyond its designed one goes to the name.
    const int room = header->sectionSize(TFileInfoManager::NumberColumn) -
                     TFileInfoManager::ColumnWidth(TFileInfoManager::NumberColumn);
    const int extra = std::max(InputPanel->width() - kInputWidth, 0);
    header->resizeSection(
        TFileInfoManager::FileNameColumn,
        TFileInfoManager::ColumnWidth(TFileInfoManager::FileNameColumn) - room + extra);
}

void TMainFrm::placeClientArea() {
    // The least client area: the designed width, less what the device side can give up, and the
    // designed height, less what both panels can give up.
    const int outputLeast = std::min(kOutputWidth, OutputPanel->minimumSizeHint().width());
    const int panelsLeast = std::min(
        kPanelHeight,
        std::max(OutputPanel->minimumSizeHint().height(), InputPanel->minimumSizeHint().height()));
    const QSize least(kClientWidth - (kOutputWidth - outputLeast),
                      kClientHeight - (kPanelHeight - panelsLeast));
    if (ClientArea->minimumSize() != least) ClientArea->setMinimumSize(least);

    const int width = std::max(ClientArea->width(), least.width());
    const int height = std::max(ClientArea->height(), least.height());
    // Extra width goes to the list; missing width comes off the device side.
    const int extra = width - kClientWidth;
    const int inputWidth = kInputWidth + std::max(extra, 0);
    const int outputWidth = kOutputWidth + std::min(extra, 0);
    const int panelHeight = kPanelHeight + (height - kClientHeight);
    const int outputLeft = kInputLeft + inputWidth + kPanelGap;
    InputPanel->setGeometry(kInputLeft, kPanelTop, inputWidth, panelHeight);
    OutputPanel->setGeometry(outputLeft, kPanelTop, outputWidth, panelHeight);
    // The heading and the buttons above the device side keep their places over it.
    OutputLbl->move(outputLeft + 9, 8);
    const int right = outputLeft + outputWidth;
    btnRequestDevice->setGeometry(right - (851 - 698), 5, 90, 22);
    sSpeedButton1->setGeometry(right - (851 - 789), 5, 59, 22);
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == ClientArea && event->type() == QEvent::Resize) ||
        (watched == OutputPanel && event->type() == QEvent::LayoutRequest)) {
        placeClientArea();
    }
    if (FilesLvw != nullptr && watched == FilesLvw->viewport() && event->type() == QEvent::Resize)
        widenNameColumn();
    if (watched == FileInfoPanel && event->type() == QEvent::Resize) {
        // A wider panel widens the values of the right-hand column and the path.
        const int width = FileInfoPanel->width();
        for (QLabel* value :
             {ChanelsInfo, AudioCodecInfo, AudioBitRateInfo, SamplingInfo, SizeInfo})
            value->resize(std::max(width - value->x() - 3, 0), value->height());
        lblPath->resize(std::max(width - 2 * lblPath->x(), 0), lblPath->height());
    }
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
    // The name column keeps the list's extra width also when the rows' marks change it.
    connect(FileInfoManager, &TFileInfoManager::RowResultsChanged, this,
            &TMainFrm::widenNameColumn);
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
    // The window is going: an add it cancels here opens no box any more.
    disconnect(FileAdder, &TBatchAdder::LeftOutFiles, this, nullptr);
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
