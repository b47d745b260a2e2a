#pragma once

#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/ListCommands.h"
#include "session/ConversionLaunch.h"

#include <QFutureWatcher>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QItemSelection;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class QTimer;

namespace quenlix {

class DeviceSidePanel;
class ConversionRun;
class TAddProgressForm;
class TBatchAdder;
class TFileInfoManager;
class TListBoxDragExt;
class TTrackInfoPanel;

// The converter's main window: the conversion list on the left ("Input"), the device side on the
// right ("Output"), the Help menu and "Request Device" at the top right. It lives for the whole
// run of the program; creating it runs DoAppInitialize, closing it runs DoAppClose.
class TMainFrm : public QWidget {
    Q_OBJECT

public:
    explicit TMainFrm(QWidget* parent = nullptr);
    ~TMainFrm() override;

    // The conversion list model, owned by the window from DoAppInitialize to DoAppClose.
    TFileInfoManager* fileInfoManager() const { return FileInfoManager; }

    // Adds several files at a time (folder, several chosen files, a drop, a play list, the
    // remembered list) while the window keeps painting.
    TBatchAdder* fileAdder() const { return FileAdder; }
    // Adds paths and folders handed to the window (a drop, the command line): a folder's videos
    // as the folder add takes them; what is left out is named in one box once they are in.
    void AddPaths(const QStringList& paths);

    // Reads and parses a device file; runs on a worker thread.
    using DeviceFileReader = std::function<DeviceSideConfig::DeviceFileRead(const QString& path)>;
    // Replaces the reader of device files (DeviceSideConfig::ReadDeviceFile).
    void setDeviceFileReader(DeviceFileReader reader);
    // Shows each file's result on its row of the list as `run` reports it; the last run's marks
    // go now. Called as a run is launched, before it starts.
    void ShowRunResults(ConversionRun& run);

Q_SIGNALS:
    // DoAppClose has finished: the program asks the application to end.
    void terminateRequested();
    // A device type's file was loaded and its values restored, or its load failed with `error`
    // (shown in its box already); empty on success.
    void deviceTypeApplied(const QString& error);

public Q_SLOTS:
    // ---- life cycle and shell ------------------------------------------------------------------
    void DoAppInitialize();
    void DoAppClose();
    void InterfaceInteractiveTimer();
    void About1Click();
    void Reportabug1Click();
    void HomePage1Click();
    void Forum1Click();
    void btnRequestDeviceClick();

    // ---- conversion list -----------------------------------------------------------------------
    void DoAddFile();
    void DoAddFolder();
    void DoRemoveSelected();
    void DoClear();
    // A key pressed in the list: Delete (with any modifiers) removes the selected rows.
    void FilesLvwKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Files dropped from the desktop's file manager, full paths in drop order.
    void FilesLvwDropFile(const QStringList& DropedFiles);
    // Rows of the list dragged within it: accepted only when the list itself is the source.
    bool FilesLvwDragOver(QObject* source) const;
    // The selected rows dropped before `targetRow` (0-based), or at the end when it is -1.
    void FilesLvwDragDrop(QObject* source, int targetRow);
    // The selection changed for `row` (0-based), selected or deselected.
    void FilesLvwSelectItem(int row, bool selected);
    void ShowFileInfoChkClick();

    // ---- play lists and preview ----------------------------------------------------------------
    void DoSavePlaylist();
    void DoLoadPlaylist();
    void DoPlay();

    // ---- sound and subtitles (MainFormTracks.cpp) ----------------------------------------------
    // "Sound and Subtitles...": the preferred languages and the subtitles burnt in, remembered.
    void DoLanguageSettings();
    // A sound track chosen for `row`'s file in the list's menu (a stream of the file).
    void DoChooseSound(int row, int stream);

    // =============================================================================================
    // Device side (the "Output" panel): device type, manufacturer and model, quality levels,
    // destination and file options, Convert, and the per-device-type settings. Its members and
    // slots are declared in this block; its implementation lives in MainFormDevice.cpp.
    // =============================================================================================
public Q_SLOTS:
    // A device type button clicked: `tag` is its type, 1 to 4.
    void DeviceTypeSelect(int tag);
    void ApplyDeviceType();
    bool LoadDeviceTypeFile();
    void SaveInterfaceFields();
    void DoSelectManufacturer();
    void DoSelectModel();
    void DoSelectVideoQuality();
    void DoSelectAudioQuality();
    void DoManageVideoSectionVisible();
    void DoManageAudioSectionVisible();
    void DoResetVideoOptions();
    void DoResetAudioOption();
    void VideoBitRateChange();
    void VideoFrameRateEdtChange();
    void AudioBitRateEdtChange();
    void SamplingEdtChange();
    void ChanelsStereoRdoClick();
    void ChanelsMonoRdoClick();
    void ResolutionTypeCmbClick();
    void VolumeSelectCmbChange();
    void PreserveFilesLocationRdoClick();
    void SaveFilesToFolderRdoClick();
    void DoBrowseForDestinationFolder();
    void DoConvert();
    // At start: a run that was interrupted (a crash, a kill, a power cut) is offered to be gone
    // on with; Yes goes on with it in a progress window, No removes what it left.
    void OfferInterruptedRun();

public:
    void UnselectDeviceButtons();
    void HideDeviceDetails();
    void HideOptionsSection();
    void ShowOptionsSection();
    // The launch checks over the window's fields; shows the first failure's message.
    bool CheckConversionFields();
    // The device side's controls (and the list's row count) as a record.
    TDeviceSideFields DeviceSideFields();

    // The device side's state and rules: device type, file and store, model, values, stage,
    // the remembered values and the parameters of a run.
    DeviceSideConfig& deviceSide() { return *deviceSide_; }
    const DeviceSideConfig& deviceSide() const { return *deviceSide_; }

protected:
    // The empty panel the device side is built in: 280, 33 to 851, 635 of the client area.
    QFrame* OutputPanel = nullptr;

private:
    // Builds the controls of the device side into `host`.
    void BuildDeviceSide(QWidget* host);
    // Copies the controls into deviceSide().Fields.
    void readDeviceFields();
    // A launch check that failed, in its "Warning" box.
    void showLaunchCheck(const TLaunchCheck& check);
    // Shows deviceSide(): its Fields in the controls, then its stage.
    void showFields();
    void showDeviceError(const QString& message);
    void showLoadError(const QString& message);
    // The device file read on the worker: the rest of the load and the restore.
    void deviceFileRead();
    // True while a device file loads: the device side takes no new choice then.
    bool deviceSideBusy();

    std::unique_ptr<DeviceSideConfig> deviceSide_;
    DeviceFileReader deviceFileReader_;
    QFutureWatcher<DeviceSideConfig::DeviceFileRead>* deviceFileWatcher_ = nullptr;
    DeviceSidePanel* DevicePanel = nullptr;
    // ==== end of the device side =================================================================

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFrame();
    // Places the headings, the two panels and the buttons in the client area for its size.
    void placeClientArea();
    // The file name column takes the list's width beyond its designed one.
    void widenNameColumn();
    void buildInputPanel();
    void buildFileInfoPanel(QFrame* parent);
    void buildHelp();
    QMenu* buildListMenus();
    void showFileInfo(int row);
    void clearFileInfo();
    // The wrap's height for the panel and its tracks' lines, while the panel is shown.
    void fitFileInfoWrap();
    // The list's context menu opened on `row` (-1: on no row): its items that choose the row's
    // sound and open "Sound and Subtitles...", added anew each time.
    void showTrackItems(int row);
    void bindList();
    void FilesLvwSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

    TFileInfoManager* FileInfoManager = nullptr;
    TBatchAdder* FileAdder = nullptr;
    TAddProgressForm* AddProgress = nullptr;
    // The remembered list's load at start.
    ListCommands::RememberedLoad remembered_;
    bool closed_ = false;

    QScrollArea* ClientScroll = nullptr;
    QWidget* ClientArea = nullptr;
    QLabel* InputLbl = nullptr;
    QLabel* OutputLbl = nullptr;
    QFrame* InputPanel = nullptr;
    QToolBar* FilesCmdBar = nullptr;
    QToolButton* PlayBtn = nullptr;
    QMenu* miAddPopup = nullptr;
    QMenu* miRemovePopup = nullptr;
    QMenu* miListPopup = nullptr;
    QMenu* FilesWorksMnu = nullptr;
    TListBoxDragExt* FilesLvw = nullptr;

    QFrame* FileInfoPanelWrap = nullptr;
    QFrame* FileInfoCaptionPanel = nullptr;
    QCheckBox* ShowFileInfoChk = nullptr;
    QFrame* FileInfoPanel = nullptr;
    QLabel* DurationInfo = nullptr;
    QLabel* VideoCodecInfo = nullptr;
    QLabel* VideoBitRateInfo = nullptr;
    QLabel* ResolutionInfo = nullptr;
    QLabel* FrameRateInfo = nullptr;
    QLabel* ChanelsInfo = nullptr;
    QLabel* AudioCodecInfo = nullptr;
    QLabel* AudioBitRateInfo = nullptr;
    QLabel* SamplingInfo = nullptr;
    QLabel* SizeInfo = nullptr;
    QLabel* lblPath = nullptr;
    TTrackInfoPanel* TracksPanel = nullptr;

    QToolButton* btnRequestDevice = nullptr;
    QToolButton* sSpeedButton1 = nullptr;
    QMenu* menuHelp = nullptr;
    QTimer* InterfaceInteractive = nullptr;
};

}  // namespace quenlix
