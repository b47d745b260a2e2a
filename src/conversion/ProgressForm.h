#pragma once

#include "encoder/ConversionParameters.h"
#include "encoder/ExecuteStringCalculator.h"
#include "encoder/FileInfoParser.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QCloseEvent;
class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;

namespace quenlix {

class Process;

// The window of one conversion run. The caller fills Parameters and Files (one record per file
// followed by one empty closing record) and shows the window modally; 100 ms after it is shown
// the run starts, converts every file with one worker thread per file, and closes the window when
// it is over. A new window is made for every run.
class TProgressFrm : public QDialog {
    Q_OBJECT

public:
    explicit TProgressFrm(QWidget* parent = nullptr);
    ~TProgressFrm() override;

    // The run state. Everything except Finished and Stopped belongs to the user-interface thread;
    // the worker only reads the file fields while the run loop waits for it.
    std::uint8_t OverwriteAnswer = 0;  // 0 none, 1 Yes, 2 No, 3 Yes All, 4 No All
    std::int32_t CurrentIndex = 0;
    std::thread WorkerThread;
    QString DestinationFile;
    QString SourceFile;
    std::atomic<bool> Stopped{false};   // written by the Stop button only
    std::atomic<bool> Finished{false};  // written by the worker only, at its end
    std::int32_t ElapsedSeconds = 0;
    std::int32_t EstimateTicks = 0;
    std::int32_t TotalProgressBase = 0;
    TCommonConversionParameters Parameters;
    TFileInfoArray Files;

    // Source paths of the files that could not be converted in this run, in run order.
    QStringList FailedFiles;

    // Runs the whole job; called once by the start timer.
    void BeginConversion();
    // True when the current file must be skipped because of its destination; may give
    // DestinationFile a new name and change OverwriteAnswer.
    bool CheckOverwrites();
    TFileInfo CurrentFileInfo() const;
    // The encoder command of the current file. Throws EConvertError when it cannot be built.
    TEncoderCommand BuildCommandLine() const;
    // Shows an estimate given in 100 ms ticks, never less than the time already spent.
    void ShowEstimatedTime(std::int64_t estimateTicks);

    // "m:s": whole minutes without an upper limit, then the seconds without a leading zero.
    static QString TimeText(std::int64_t seconds);
    // Nearest integer, a half going to the even neighbour.
    static std::int64_t RoundHalfEven(double value);
    // The output path of `source`: its name with the format as extension ("psp" writes ".mp4"),
    // beside the source or in the destination folder.
    static QString DestinationFileFor(const QString& source,
                                      const TCommonConversionParameters& parameters);
    // Reads the encoder position of one chunk of its progress output (text up to the first NUL).
    // Returns false when the chunk has no "time=" marker or no value after it; else sets
    // `tenths` to the position in tenths of a second.
    static bool ParseProgressTenths(const QByteArray& chunk, std::int64_t& tenths);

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
    // What the worker learnt about its file, published before Finished.
    struct WorkerOutcome {
        bool commandBuilt = false;
        bool started = false;
        int exitStatus = -1;
    };

    void FormShow();
    bool runPending() const;  // the run is about to start or on
    void ConversionThreadProc();
    WorkerOutcome runWorker();
    void waitForWorker(bool untilFinished);
    void wakeWaiter();
    void handOver(std::function<void()> change);
    void afterConversion(const WorkerOutcome& outcome);
    bool conversionVerified(const WorkerOutcome& outcome);
    bool conversionFailed(const WorkerOutcome& outcome) const;
    QString newNameFor(const QString& destination) const;
    void reportFailures();

    QLabel* FileNameLabel;
    QLabel* CurrentConversingLabel;
    QProgressBar* FileConversionProgress;
    QLabel* TotalProgressLabel;
    QProgressBar* FilesConversionProgress;
    QPushButton* DoStopBtn;
    QLabel* TimeElapsedLabel;
    QLabel* EstimatedTimeLabel;
    QTimer* ExecuteTaskTimer;
    QTimer* EstimatedTimer;
    QTimer* ElapsedTimer;

    // The encoder of the running conversion: made and destroyed by the run loop, started, read
    // and reaped by the worker, ended early only by Stop.
    std::unique_ptr<Process> EncoderProcess;
    WorkerOutcome workerOutcome_;
    // The overall bar's position when the current file's worker started.
    std::int32_t workerTotalStart_ = 0;

    bool estimateCounting_ = false;  // switched by the worker's hand-overs
    bool workerDoneSeen_ = false;    // the worker's last hand-over has been carried out
    QEventLoop* waitLoop_ = nullptr;
    bool runStarted_ = false;
    bool running_ = false;
};

}  // namespace quenlix
