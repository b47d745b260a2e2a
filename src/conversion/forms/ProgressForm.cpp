#include "conversion/forms/ProgressForm.h"

#include "conversion/RunResults.h"
#include "conversion/forms/OverwriteFilePromtForm.h"
#include "platform/DesktopSession.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "platform/qt/ShellPrompts.h"
#include "platform/qt/SkinColours.h"
#include "platform/qt/WindowFocus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

namespace quenlix {

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  int width) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(left, top, width, 13);
    // Light blue-grey text, as in the rest of the converter's skin.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, skin::TextColour());
    label->setPalette(palette);
    return label;
}

QProgressBar* makeBar(QWidget* parent, const char* name, int top) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setGeometry(24, top, 457, 17);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

TProgressFrm::TProgressFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      run_(new ConversionRun(this)) {
    setObjectName(QStringLiteral("ProgressFrm"));
    setWindowTitle(QStringLiteral("Progress"));
    setFont(skin::Font());
    setFixedSize(505, 237);
    // Pause and Stop by keyboard: the window keeps the keyboard while the main window waits.
    KeepKeyboard(this);
    // The labels are light blue-grey, as in the converter's dark skin: the window keeps a dark
    // panel of its own so they stay readable wherever it is shown.
    QPalette panel = palette();
    panel.setColor(QPalette::Window, skin::WindowBackground());
    setPalette(panel);
    setAutoFillBackground(true);

    FileNameLabel = makeLabel(this, "FileNameLabel", QString(), 24, 24, 177);
    CurrentConversingLabel = makeLabel(this, "CurrentConversingLabel", QString(), 216, 24, 265);
    FileConversionProgress = makeBar(this, "FileConversionProgress", 43);
    TotalProgressLabel = makeLabel(this, "TotalProgressLabel", QString(), 216, 88, 265);
    FilesConversionProgress = makeBar(this, "FilesConversionProgress", 107);
    // Pause stands left of Stop and "Pause after this file" right of it, in the row's free
    // space, so no other control moves; the pause line uses the free space left of the total.
    // Made first, Pause comes first in the keyboard order, as it stands: the window opens with
    // Pause focused, so a stray Return does not end the run.
    PauseBtn = new QPushButton(QStringLiteral("Pause"), this);
    PauseBtn->setObjectName(QStringLiteral("PauseBtn"));
    PauseBtn->setGeometry(93, 144, 99, 41);
    PauseBtn->setAutoDefault(false);
    DoStopBtn = new QPushButton(QStringLiteral("Stop"), this);
    DoStopBtn->setObjectName(QStringLiteral("DoStopBtn"));
    DoStopBtn->setGeometry(200, 144, 99, 41);
    DoStopBtn->setAutoDefault(false);
    // Only for a run of more than one file: with one, after this file is the end.
    PauseAfterFileBtn = new QPushButton(QStringLiteral("Pause after\nthis file"), this);
    PauseAfterFileBtn->setObjectName(QStringLiteral("PauseAfterFileBtn"));
    PauseAfterFileBtn->setAccessibleName(QStringLiteral("Pause after this file"));
    PauseAfterFileBtn->setGeometry(307, 144, 99, 41);
    PauseAfterFileBtn->setAutoDefault(false);
    PauseAfterFileBtn->setCheckable(true);
    PauseAfterFileBtn->setEnabled(false);
    PauseAfterFileBtn->hide();
    PauseStateLabel = makeLabel(this, "PauseStateLabel", QString(), 24, 88, 185);
    TimeElapsedLabel =
        makeLabel(this, "TimeElapsedLabel", QStringLiteral("Time Elapsed:"), 24, 206, 160);
    EstimatedTimeLabel =
        makeLabel(this, "EstimatedTimeLabel", QStringLiteral("Estimated Time:"), 192, 206, 289);

    // The estimate and elapsed timers belong to the run, which counts its own time.
    ExecuteTaskTimer = new QTimer(this);
    ExecuteTaskTimer->setObjectName(QStringLiteral("ExecuteTaskTimer"));
    ExecuteTaskTimer->setInterval(100);

    connect(DoStopBtn, &QPushButton::clicked, this, &TProgressFrm::DoStopBtnClick);
    connect(PauseBtn, &QPushButton::clicked, this, &TProgressFrm::DoPauseBtnClick);
    connect(PauseAfterFileBtn, &QPushButton::toggled, this,
            &TProgressFrm::DoPauseAfterFileBtnToggled);
    connect(ExecuteTaskTimer, &QTimer::timeout, this, &TProgressFrm::ExecuteTaskTimerTimer);

    connect(run_, &ConversionRun::overwriteQuestion, this, &TProgressFrm::CheckOverwrites);
    connect(run_, &ConversionRun::finished, this, &TProgressFrm::runFinished);
    connect(run_, &ConversionRun::pauseRequestChanged, this, [this](bool requested) {
        pauseAsked_ = requested;
        showPauseState();
    });
    connect(run_, &ConversionRun::stateChanged, this, [this](ConversionRun::State state) {
        shownState_ = state;
        showPauseState();
    });
    connect(run_, &ConversionRun::stateChanged, this, &TProgressFrm::followSleepLock);
    connect(run_, &ConversionRun::fileStarted, this,
            [this](int index, int count, const QString& fileName) {
                FileNameLabel->setText(fileName);
                CurrentConversingLabel->setText(
                    QStringLiteral("Files %1 of %2").arg(index + 1).arg(count));
                PauseAfterFileBtn->setVisible(count > 1);
                lastFile_ = index + 1 >= count;
                showPauseState();
            });
    connect(run_, &ConversionRun::fileProgress, FileConversionProgress, &QProgressBar::setValue);
    connect(run_, &ConversionRun::totalProgress, this, [this](int percent) {
        FilesConversionProgress->setValue(percent);
        TotalProgressLabel->setText(QStringLiteral("Total: %1%").arg(percent));
    });
    connect(run_, &ConversionRun::elapsedChanged, this, [this](int seconds) {
        shownElapsed_ = seconds;
        TimeElapsedLabel->setText(QStringLiteral("Time Elapsed: ") + TimeText(seconds));
    });
    connect(run_, &ConversionRun::estimateChanged, this,
            [this](qint64 ticks) { ShowEstimatedTime(ticks); });
}

TProgressFrm::~TProgressFrm() {
    // A window that goes while its run is on (the program ends) lets the computer sleep again.
    if (run_->isRunning()) DesktopSession::instance().releaseSleep();
    // The run, a child, ends its own worker.
}

// ---- window events --------------------------------------------------------------------------

void TProgressFrm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TProgressFrm::FormShow() {
    // The overwrite answers start afresh with every run, and every run has a new window.
    if (run_->state() == ConversionRun::State::Idle) ExecuteTaskTimer->start();
}

void TProgressFrm::closeEvent(QCloseEvent* event) {
    // Only Stop interrupts a run; the window closes itself when the run is over.
    if (runPending()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TProgressFrm::reject() {
    if (runPending()) return;  // Escape does not end a run either
    QDialog::reject();
}

bool TProgressFrm::runPending() const {
    return ExecuteTaskTimer->isActive() || run_->isRunning();
}

void TProgressFrm::ExecuteTaskTimerTimer() {
    ExecuteTaskTimer->stop();
    BeginConversion();
}

void TProgressFrm::ElapsedTimerTimer() {
    run_->ElapsedTimerTimer();
}

void TProgressFrm::EstimatedTimerTimer() {
    run_->EstimatedTimerTimer();
}

void TProgressFrm::ShowEstimatedTime(std::int64_t estimateTicks) {
    EstimatedTimeLabel->setText(
        QStringLiteral("Estimated Time: ") +
        TimeText(ConversionRun::EstimatedSeconds(estimateTicks, shownElapsed_)));
}

void TProgressFrm::DoStopBtnClick() {
    stopped_ = true;
    run_->stop();
    showPauseState();
}

void TProgressFrm::DoPauseBtnClick() {
    if (run_->isPaused())
        run_->resume();
    else
        run_->pauseNow();
}

void TProgressFrm::DoPauseAfterFileBtnToggled(bool checked) {
    // The button follows the run (showPauseState): only what the user changed is passed on.
    if (checked == run_->isPauseRequested() || run_->isPaused()) return;
    if (checked)
        run_->pause();
    else
        run_->resume();
}

void TProgressFrm::showPauseState() {
    using S = ConversionRun::State;
    const bool over = stopped_ || shownState_ == S::Finished;
    const bool paused = !over && (shownState_ == S::Paused || shownState_ == S::Suspended);
    const bool pending = !over && !paused && pauseAsked_;
    const bool converting = shownState_ == S::Converting || shownState_ == S::Checking;
    PauseBtn->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    PauseBtn->setEnabled(!over);  // a stopped run neither pauses nor resumes
    {
        const QSignalBlocker quiet(PauseAfterFileBtn);
        PauseAfterFileBtn->setChecked(pending);
    }
    // After this file: while a file converts that is not the last, or to take the wish back.
    PauseAfterFileBtn->setEnabled(!over && !paused && (pending || (converting && !lastFile_)));
    if (paused)
        PauseStateLabel->setText(QStringLiteral("Paused"));
    else if (pending)
        PauseStateLabel->setText(QStringLiteral("Pausing after this file"));
    else
        PauseStateLabel->clear();
}

QString TProgressFrm::TimeText(std::int64_t seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---- the run --------------------------------------------------------------------------------

TFileInfo TProgressFrm::CurrentFileInfo() const {
    return run_->CurrentFileInfo();
}

TEncoderCommand TProgressFrm::BuildCommandLine() const {
    return run_->BuildCommandLine();
}

void TProgressFrm::CheckOverwrites(int /*index*/, const QString& /*source*/,
                                   const QString& destination) {
    // Window-modal but not blocking: the answer reaches the run when the prompt closes.
    auto* prompt = new TOverwriteFilePromt(this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->FileName = destination;
    prompt_ = prompt;
    connect(prompt, &QDialog::finished, this,
            [this, prompt](int) { run_->answerOverwrite(prompt->Answer); });
    prompt->open();
}

void TProgressFrm::BeginConversion() {
    if (run_->state() != ConversionRun::State::Idle) return;  // one run per window
    run_->setParameters(Parameters);
    run_->setFiles(WithoutClosingRecord(Files));
    run_->start();
}

void TProgressFrm::followSleepLock(ConversionRun::State state) {
    switch (state) {
        case ConversionRun::State::Idle:
            break;
        case ConversionRun::State::Paused:
        case ConversionRun::State::Suspended:
        case ConversionRun::State::Finished:
            DesktopSession::instance().releaseSleep();
            break;
        default:  // the run examines, asks or converts
            DesktopSession::instance().inhibitSleep(QStringLiteral("Converting videos"));
            break;
    }
}

bool TProgressFrm::inFront() const {
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    for (const QWidget* window = QApplication::activeWindow(); window != nullptr;
         window = window->parentWidget()) {
        if (window == this || window == owner) return true;
    }
    return false;
}

void TProgressFrm::runFinished() {
    // A question still open when the run was stopped is not answered any more.
    if (prompt_) prompt_->close();
    // The user looks elsewhere: the desktop tells them the run is over, before any box waits
    // for them.
    if (!inFront()) {
        const RunNotice notice = RunNoticeOf(run_->summary());
        DesktopSession::instance().notify(notice.Title, notice.Body);
    }
    // The files and their reasons go into a scrolling list, so the box fits the screen however
    // many there are; a run stopped with no file gone wrong says only what the stop left.
    const ConversionRun::EndMessage end = run_->endMessage();
    if (!end.details.isEmpty()) {
        Dialogs::instance().copyableMessageBox(this, end.text, end.details,
                                               QStringLiteral("Warning"), Dialogs::Icon::Warning,
                                               Dialogs::Ok);
    } else if (!end.text.isEmpty()) {
        Dialogs::instance().messageBox(
            this, end.text, end.caption,
            end.warning ? Dialogs::Icon::Warning : Dialogs::Icon::Information, Dialogs::Ok);
    }
    hide();
    if (run_->OpensDestinationFolder())
        ExploreFolderOrSay(this, run_->parameters().DestinationFolder);
    done(run_->isStopped() ? QDialog::Rejected : QDialog::Accepted);
}

}  // namespace quenlix
