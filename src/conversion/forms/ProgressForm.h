#pragma once

#include "conversion/ConversionRun.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <thread>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;

namespace quenlix {

// The window of one conversion run. The caller fills Parameters and Files (one record per file
// followed by one empty closing record) and shows the window modally; 100 ms after it is shown
// the run starts, converts every file, and closes the window when it is over. The run itself is
// a ConversionRun (Conversion()); the window asks its overwrite questions, shows what it reports
// and offers Stop. A new window is made for every run.
class TProgressFrm : public QDialog {
    Q_OBJECT

private:
    // Declared first: the run state below refers into it.
    ConversionRun* const run_;

public:
    explicit TProgressFrm(QWidget* parent = nullptr);
    ~TProgressFrm() override;

    // The run state, held by the run (see ConversionRun).
    std::uint8_t& OverwriteAnswer;
    std::int32_t& CurrentIndex;
    std::thread& WorkerThread;
    QString& DestinationFile;
    QString& SourceFile;
    std::atomic<bool>& Stopped;
    std::atomic<bool>& Finished;
    std::int32_t& ElapsedSeconds;
    std::int32_t& EstimateTicks;
    std::int32_t& TotalProgressBase;
    TCommonConversionParameters& Parameters;
    TFileInfoArray& Files;
    // Source paths of the files that could not be converted, and of those converted
    // incompletely, in run order.
    QStringList& FailedFiles;
    QStringList& IncompleteFiles;

    ConversionRun& Conversion() { return *run_; }

    // Runs the whole job; called once by the start timer.
    void BeginConversion();
    // True when the current file must be skipped because of its destination; may give
    // DestinationFile a new name and change OverwriteAnswer. Asks through the overwrite prompt.
    bool CheckOverwrites();
    TFileInfo CurrentFileInfo() const;
    // The encoder command of the current file. Throws EConvertError when it cannot be built.
    TEncoderCommand BuildCommandLine() const;
    // Shows an estimate given in 100 ms ticks, never less than the time already spent.
    void ShowEstimatedTime(std::int64_t estimateTicks);

    // "m:s": whole minutes without an upper limit, then the seconds without a leading zero.
    static QString TimeText(std::int64_t seconds);

public Q_SLOTS:
    void DoStopBtnClick();
    void ExecuteTaskTimerTimer();
    void ElapsedTimerTimer();
    void EstimatedTimerTimer();

protected:
    void showEvent(QShowEvent* event) override;  // FormShow
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormShow();
    bool runPending() const;  // the run is about to start or on
    std::uint8_t askOverwrite(const QString& destination);

    QLabel* FileNameLabel;
    QLabel* CurrentConversingLabel;
    QProgressBar* FileConversionProgress;
    QLabel* TotalProgressLabel;
    QProgressBar* FilesConversionProgress;
    QPushButton* DoStopBtn;
    QLabel* TimeElapsedLabel;
    QLabel* EstimatedTimeLabel;
    QTimer* ExecuteTaskTimer;

    bool runStarted_ = false;
    bool running_ = false;
};

}  // namespace quenlix
