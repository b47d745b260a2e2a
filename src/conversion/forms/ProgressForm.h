#pragma once

#include "conversion/ConversionRun.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;

namespace quenlix {

class TOverwriteFilePromt;

// The window of one conversion run. The caller fills Parameters and Files (one record per file
// followed by one empty closing record) and shows the window modally; 100 ms after it is shown
// the run (a ConversionRun, Conversion()) starts, and the window closes itself when the run is
// over. The window only drives the run: it shows what the run reports, asks the run's overwrite
// questions and passes Stop on. A new window is made for every run.
class TProgressFrm : public QDialog {
    Q_OBJECT

public:
    explicit TProgressFrm(QWidget* parent = nullptr);
    ~TProgressFrm() override;

    // What the run converts, handed to the run when it starts.
    TCommonConversionParameters Parameters;
    TFileInfoArray Files;

    ConversionRun& Conversion() { return *run_; }
    const ConversionRun& Conversion() const { return *run_; }

    // Hands Parameters and Files to the run and starts it; called once by the start timer.
    void BeginConversion();
    // Asks whether the existing `destination` may be overwritten, with the overwrite prompt
    // (not blocking), and gives the run the answer.
    void CheckOverwrites(int index, const QString& source, const QString& destination);
    TFileInfo CurrentFileInfo() const;
    // The encoder command of the current file. Throws EConvertError when it cannot be built.
    TEncoderCommand BuildCommandLine() const;
    // Shows an estimate given in 100 ms ticks, never less than the elapsed time shown.
    void ShowEstimatedTime(std::int64_t estimateTicks);

    // "m:ss": whole minutes without an upper limit, then the seconds in two digits (1:05).
    static QString TimeText(std::int64_t seconds);

public Q_SLOTS:
    void DoStopBtnClick();
    // Pause (now: the encoder is held where it is), or Resume once the run is paused: passed on
    // to the run.
    void DoPauseBtnClick();
    // "Pause after this file", a toggle: the run finishes the file it converts and then waits;
    // taken back before that, the run goes on.
    void DoPauseAfterFileBtnToggled(bool checked);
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
    void runFinished();
    // The Pause buttons and the pause line follow the run.
    void showPauseState();
    // The computer may not suspend while the run converts: held from the start, let go while
    // the run waits in a pause, and at its end.
    void followSleepLock(ConversionRun::State state);
    // This window, the window it belongs to (the main window) or a window of theirs is the
    // active one: the user sees the run end.
    bool inFront() const;

    ConversionRun* const run_;
    QLabel* FileNameLabel;
    QLabel* CurrentConversingLabel;
    QProgressBar* FileConversionProgress;
    QLabel* TotalProgressLabel;
    QProgressBar* FilesConversionProgress;
    QPushButton* DoStopBtn;
    QPushButton* PauseBtn;
    QPushButton* PauseAfterFileBtn;
    QLabel* PauseStateLabel;
    QLabel* TimeElapsedLabel;
    QLabel* EstimatedTimeLabel;
    QTimer* ExecuteTaskTimer;
    QPointer<TOverwriteFilePromt> prompt_;  // the open overwrite question, if any
    int shownElapsed_ = 0;                  // the elapsed seconds last shown
    // What the run last said of itself (through its signals).
    ConversionRun::State shownState_ = ConversionRun::State::Idle;
    bool pauseAsked_ = false;
    bool stopped_ = false;
    bool lastFile_ = false;  // the file converted now is the run's last
};

}  // namespace quenlix
