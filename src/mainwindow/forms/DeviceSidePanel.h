#pragma once

#include "session/ConversionLaunch.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quenlix {

class DeviceSideConfig;

// The controls of the main window's device side ("Output"): the device type buttons, the
// manufacturer and model lists with their pictures, the two quality groups, the destination and
// file options, and Convert. It holds no state of its own beyond what it shows: the window reads
// it into a DeviceSideConfig (readFields), lets the config decide, and shows the answer
// (showConfig). Every user action is passed on as a signal.
class DeviceSidePanel : public QWidget {
    Q_OBJECT

public:
    explicit DeviceSidePanel(QWidget* parent = nullptr);

    // Copies the controls into `fields`; the file information box is the list's and stays as it is.
    void readFields(TDeviceSideFields& fields) const;
    // Shows `side`: its Fields in the controls, then the sections and pictures of its stage.
    void showConfig(const DeviceSideConfig& side);
    // "Fit on the device (N MB free)" beside its box where the destination is a removable
    // device (`text`); the box hidden and cleared where it is not (empty).
    void showDeviceRoom(const QString& text);

    QPushButton* convertButton() const { return ConvertBtn; }

Q_SIGNALS:
    // A device type button was clicked: its tag, 1 to 4. Its pressed state is left as the last
    // shown config had it.
    void deviceTypeClicked(int deviceType);
    void manufacturerChosen();
    void modelChosen();
    void videoQualityChosen();
    void audioQualityChosen();
    void videoEditClicked();
    void audioEditClicked();
    void videoResetClicked();
    void audioResetClicked();
    // The focus left one of the four value edits for another control of the window.
    void videoBitRateLeft();
    void frameRateLeft();
    void audioBitRateLeft();
    void samplingLeft();
    void stereoClicked();
    void monoClicked();
    void resolutionTypeChosen();
    void volumeChosen();
    void preserveLocationClicked();
    void saveToFolderClicked();
    void browseClicked();
    void convertClicked();
    // The size to fit into was typed, its scope chosen, or the device's box clicked.
    void fitChanged();

private:
    void showStage(const DeviceSideConfig& side);
    void setChannelButtons(bool stereo, bool mono);
    // The radio button of an overwrite choice.
    QRadioButton* overwriteButton(TOverwriteMode mode) const;

    // The device type the buttons showed pressed last.
    int shownType_ = 0;
    // The picture files the two picture frames show (empty: none).
    QString shownLogo_;
    QString shownPicture_;

    QWidget* CmdButtonsPanel = nullptr;
    QLabel* TypeHintLbl = nullptr;
    QPushButton* typeButtons_[4] = {};
    QWidget* ManufacturerPanel = nullptr;
    QLabel* ManufacturerImage = nullptr;
    QLabel* DeviceImage = nullptr;
    QLabel* DeviceLimitsLbl = nullptr;
    QWidget* ManufacturerSelectPanel = nullptr;
    QComboBox* ManufacturerCmb = nullptr;
    QWidget* ModelSelectPanel = nullptr;
    QComboBox* ModelCmb = nullptr;
    QWidget* OptionsPanel = nullptr;
    QWidget* QualityOptionsPanel = nullptr;
    QGroupBox* VideoOptionsGroup = nullptr;
    QWidget* VideoQualitySelectPanel = nullptr;
    QComboBox* VideoQualityCmb = nullptr;
    QPushButton* VideoConfigShowBtn = nullptr;
    QWidget* VideoOptionsPanel = nullptr;
    QLineEdit* VideoBitRateEdt = nullptr;
    QLineEdit* FitSizeEdt = nullptr;
    QComboBox* FitScopeCmb = nullptr;
    QCheckBox* FitDeviceChk = nullptr;
    QLineEdit* VideoFrameRateEdt = nullptr;
    QComboBox* ZoomModeCmb = nullptr;
    QComboBox* ResolutionTypeCmb = nullptr;
    QLineEdit* ResolutionXEdt = nullptr;
    QLineEdit* ResolutionYEdt = nullptr;
    QPushButton* ResetVideoOptionsBtn = nullptr;
    QGroupBox* AudioOptionsGroup = nullptr;
    QWidget* AudioQualitySelectPanel = nullptr;
    QComboBox* AudioQualityCmb = nullptr;
    QPushButton* AudioConfigShowBtn = nullptr;
    QWidget* AudioOptionsPanel = nullptr;
    QLineEdit* AudioBitRateEdt = nullptr;
    QLineEdit* SamplingEdt = nullptr;
    QRadioButton* ChanelsStereoRdo = nullptr;
    QRadioButton* ChanelsMonoRdo = nullptr;
    QComboBox* VolumeSelectCmb = nullptr;
    QLineEdit* VolumeInputEdt = nullptr;
    QPushButton* ResetAudioOption = nullptr;
    QGroupBox* DestinationGroup = nullptr;
    QRadioButton* PreserveFilesLocationRdo = nullptr;
    QRadioButton* SaveFilesToFolderRdo = nullptr;
    QLineEdit* DestPathEdt = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QGroupBox* FileOptionsGroup = nullptr;
    QRadioButton* AskOverwriteRdo = nullptr;
    QRadioButton* ReplaceOverwriteRdo = nullptr;
    QRadioButton* SkipOverwriteRdo = nullptr;
    QRadioButton* NoOverwriteRdo = nullptr;
    QCheckBox* DeleteAfterConversionChk = nullptr;
    QCheckBox* SetConvertedAsOriginalChk = nullptr;
    QWidget* CmdPanel = nullptr;
    QPushButton* ConvertBtn = nullptr;
};

}  // namespace quenlix
