#include "conversion/ConversionRun.h"

#include "common/GeneralUtils.h"
#include "common/ThreadHandOver.h"
#include "common/Trash.h"
#include "common/helpers.h"
#include "conversion/DeviceCheck.h"
#include "conversion/OutputNaming.h"
#include "encoder/DurationParser.h"
#include "encoder/MediaDescriber.h"
#include "encoder/OutputSizeEstimate.h"
#include "encoder/PipeParser.h"
#include "encoder/ProgressLineParser.h"
#include "encoder/TrackChoice.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QTimer>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <exception>
#include <limits>

namespace quenlix {

namespace {

// How long a stopped encoder may take to remove its unfinished output and end before it is
// killed.
constexpr int kStopGraceMs = 5000;
constexpr qint64 kChunkSize = 256;  // the encoder's output is read in chunks of at most this
// How often the stall watch looks at the temporary output until it has seen it, in ms.
constexpr int kFirstWatchMs = 20;

QTimer* makeTimer(QObject* parent, const char* name, int interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

// Tenths of a duration text, or -1 when it cannot be read.
std::int64_t durationTenths(const QString& duration) {
    try {
        return TDurationParser(duration).TotalTenths();
    } catch (const std::exception&) {
        return -1;
    }
}

// The last line of the encoder's error output that is not a progress line: what it said last
// before it gave up. Kept from chunk to chunk, at most one line long.
class LastLine {
public:
    void feed(const QByteArray& chunk) {
        for (char c : chunk) {
            if (c == '\r' || c == '\n' || c == '\0') {
                endLine();
            } else if (pending_.size() < 1000) {
                pending_.append(c);
            }
        }
    }
    QString text() {
        endLine();
        return last_;
    }

private:
    void endLine() {
        const QByteArray line = pending_.trimmed();
        pending_.clear();
        if (!line.isEmpty() && !line.contains("time=")) last_ = QString::fromUtf8(line);
    }
    QByteArray pending_;
    QString last_;
};

// Writes a file, or a folder's entries, through to the disk. False when that cannot be done.
bool syncPath(const QString& path, bool folder) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Milliseconds on the system's monotonic clock, from the first reading on.
qint64 monotonicMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// "N s" for a duration in tenths, whole seconds rounded.
QString secondsText(std::int64_t tenths) {
    return QStringLiteral("%1 s").arg((tenths + 5) / 10);
}

// The signals by which a program ends itself when it goes wrong, as against one sent to it.
bool isCrashSignal(int signal) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGABRT:
        case SIGTRAP:
        case SIGSYS:
            return true;
        default:
            return false;
    }
}

// A new tag for an encoder's temporary output: letters and digits that no other conversion, of
// this run or another, will choose.
QString newPartTag() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tag;
    for (int i = 0; i < 10; ++i)
        tag.append(QLatin1Char(kLetters[QRandomGenerator::system()->bounded(62)]));
    return tag;
}

// The system's words for an error number.
QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

ConversionRun::ConversionRun(QObject* parent) : QObject(parent), clock_(monotonicMs) {
    EstimatedTimer = makeTimer(this, "EstimatedTimer", 100);
    ElapsedTimer = makeTimer(this, "ElapsedTimer", 1000);
    connect(EstimatedTimer, &QTimer::timeout, this, &ConversionRun::EstimatedTimerTimer);
    connect(ElapsedTimer, &QTimer::timeout, this, &ConversionRun::ElapsedTimerTimer);
    CheckTimer = new QTimer(this);
    CheckTimer->setSingleShot(true);
    connect(CheckTimer, &QTimer::timeout, this, &ConversionRun::checkTimeLimitReached);
    StallTimer = new QTimer(this);
    connect(StallTimer, &QTimer::timeout, this, &ConversionRun::watchForStall);
}

ConversionRun::~ConversionRun() {
    // A run destroyed in the middle of a conversion must not leave a worker or a program behind.
    if (WorkerThread.joinable()) {
        stopped_ = true;
        if (EncoderProcess) EncoderProcess->kill();
        if (Describer) Describer->kill();
        WorkerThread.join();
        // The encoder is gone: what it left under its temporary name goes with it.
        removeOwnPart();
    }
}

// ---- set-up and reading -----------------------------------------------------------------------

void ConversionRun::setParameters(const TCommonConversionParameters& parameters) {
    if (state_ == State::Idle) parameters_ = parameters;
}

void ConversionRun::setFiles(const TFileInfoArray& files) {
    if (state_ == State::Idle) files_ = files;
}

void ConversionRun::setUnattendedAnswer(std::uint8_t answer) {
    unattendedAnswer_ = answer;
}

void ConversionRun::setOutputCheckTimeLimit(int milliseconds) {
    checkTimeLimit_ = std::max(1, milliseconds);
}

void ConversionRun::setStallTimeLimit(int milliseconds) {
    stallLimit_ = std::max(1, milliseconds);
}

void ConversionRun::setDeleteWithoutTrash(bool deleteForGood) {
    if (state_ == State::Idle) deleteWithoutTrash_ = deleteForGood;
}

void ConversionRun::setOutputCheckProgram(const QString& program) {
    checkProgram_ = program;
}

void ConversionRun::setClock(Clock clock) {
    if (state_ == State::Idle && clock) clock_ = std::move(clock);
}

void ConversionRun::setSizeFit(const TSizeFit& fit) {
    if (state_ == State::Idle) sizeFit_ = fit;
}

TCommonConversionParameters ConversionRun::CurrentParameters() const {
    return sizeFit_ ? sizeFit_->ParametersFor(currentIndex_, parameters_) : parameters_;
}

void ConversionRun::setResume(const QList<FileReport>& earlier, int placedIndex,
                              const QString& placedDestination) {
    if (state_ != State::Idle) return;
    earlier_ = earlier;
    placedIndex_ = placedDestination.isEmpty() ? -1 : placedIndex;
    placedDestination_ = placedDestination;
    // The earlier outputs are this run's own: no later file of it takes their names.
    for (const FileReport& report : earlier_)
        if (!report.destination.isEmpty() && report.result != FileResult::Skipped)
            writtenFiles_.append(report.destination);
}

int ConversionRun::fileCount() const {
    return static_cast<int>(files_.size());
}

ConversionRun::Summary ConversionRun::summary() const {
    Summary result;
    result.stopped = stopped_;
    result.device = parameters_.DeviceName;
    if (sizeFit_) {
        result.sizeFit = sizeFit_->SummaryText();
        result.sizeMissed = !sizeFit_->Missed().isEmpty();
    }
    for (const FileReport& report : reports_) {
        switch (report.result) {
            case FileResult::Converted:
                ++result.converted;
                if (report.why == Reason::DeviceMayNotPlay) ++result.mayNotPlay;
                break;
            case FileResult::Incomplete:
                ++result.incomplete;
                break;
            case FileResult::Failed:
                ++result.failed;
                break;
            case FileResult::Skipped:
                ++result.skipped;
                break;
            case FileResult::Stopped:
                break;
        }
        switch (report.sourceFate) {
            case SourceFate::Trashed:
                ++result.trashed;
                break;
            case SourceFate::Deleted:
                ++result.deleted;
                break;
            case SourceFate::KeptNoTrash:
                ++result.keptWithoutTrash;
                break;
            case SourceFate::Untouched:
            case SourceFate::Kept:
                break;
        }
    }
    if (stopped_) {
        result.notConverted = std::max(
            0, fileCount() - result.converted - result.incomplete - result.failed - result.skipped);
    }
    return result;
}

QStringList ConversionRun::failedFiles() const {
    QStringList result;
    for (const FileReport& report : reports_)
        if (report.result == FileResult::Failed) result.append(report.source);
    return result;
}

QStringList ConversionRun::incompleteFiles() const {
    QStringList result;
    for (const FileReport& report : reports_)
        if (report.result == FileResult::Incomplete) result.append(report.source);
    return result;
}

bool ConversionRun::OpensDestinationFolder() const {
    return startedConversions_ > 0 && !stopped_ &&
           parameters_.DestinationMode == TDestinationMode::DestinationFolder;
}

QString ConversionRun::ReasonText(const FileReport& report) {
    switch (report.why) {
        case Reason::None:
            return QString();
        case Reason::SourceMissing:
            return QStringLiteral("The file no longer exists.");
        case Reason::SourceEmpty:
            return QStringLiteral("The file is empty.");
        case Reason::DestinationKept:
            return QStringLiteral("\"%1\" already exists and was kept.").arg(report.destination);
        case Reason::NoCommandLine:
            return QStringLiteral("The settings give no encoder command for this file.");
        case Reason::EncoderNotStarted:
            return QStringLiteral("The encoder could not be started.");
        case Reason::EncoderFailed:
            return report.encoderMessage.isEmpty()
                       ? QStringLiteral("The encoder ended with an error.")
                       : report.encoderMessage;
        case Reason::NoOutput:
            return report.encoderMessage.isEmpty()
                       ? QStringLiteral("The encoder wrote no output.")
                       : QStringLiteral("The encoder wrote no output: %1")
                             .arg(report.encoderMessage);
        case Reason::OutputUnreadable:
            return QStringLiteral("The output cannot be read as a video.");
        case Reason::OutputShort:
            if (report.outputTenths < 0 || report.sourceTenths < 0)
                return QStringLiteral("The output's length could not be measured.");
            return QStringLiteral("the output is %1 of %2")
                .arg(secondsText(report.outputTenths), secondsText(report.sourceTenths));
        case Reason::SourceChanged:
            return QStringLiteral("The file changed while it was converted.");
        case Reason::CheckUnfinished:
            return QStringLiteral("The output could not be checked in time; it is not verified.");
        case Reason::NotFlushed:
            return QStringLiteral("The output could not be written through to the disk.");
        case Reason::Stopped:
            return QStringLiteral("The run was stopped.");
        case Reason::DiskFull:
            return QStringLiteral("The disk is full; the partial output was removed.");
        case Reason::NoSpace:
            return QStringLiteral("Not converted: the disk is still too full for its output.");
        case Reason::StoppedDuringCheck:
            return QStringLiteral("converted, not verified: the run was stopped during the check");
        case Reason::Stalled:
            return QStringLiteral(
                       "The conversion made no progress for %1 s; the encoder was ended and its "
                       "partial output removed.")
                .arg(report.stalledSeconds);
        case Reason::EncoderKilled:
            return QStringLiteral("The encoder was killed (signal %1)").arg(report.encoderSignal);
        case Reason::EncoderCrashed:
            return QStringLiteral("The encoder crashed (signal %1)").arg(report.encoderSignal);
        case Reason::SourceCutShort:
            return report.encoderMessage.startsWith(QLatin1String("converted incompletely"))
                       ? report.encoderMessage
                       : QStringLiteral(
                             "converted incompletely: the source ends before its stated length");
        case Reason::SourceNotDeleted:
            return report.detail.isEmpty()
                       ? QStringLiteral("The source could not be deleted.")
                       : QStringLiteral("The source could not be deleted: %1.").arg(report.detail);
        case Reason::SourceNotTrashed:
            return report.detail.isEmpty()
                       ? QStringLiteral("The source could not be moved to the trash; it is kept.")
                       : QStringLiteral(
                             "The source could not be moved to the trash (%1); it is "
                             "kept.")
                             .arg(report.detail);
        case Reason::DeviceMayNotPlay:
            return DeviceCheck::MayNotPlayText(report.deviceName, report.deviceProblems) +
                   (report.sourceKept ? QStringLiteral("; the source is kept") : QString());
    }
    return QString();
}

QString ConversionRun::SummaryText(const Summary& summary) {
    // Converted files the device may not play are said among the converted ones.
    QString converted = QString::number(summary.converted);
    if (summary.mayNotPlay > 0) {
        converted += QStringLiteral(" (%1 of them %2 may not play)")
                         .arg(summary.mayNotPlay)
                         .arg(summary.device.isEmpty() ? QStringLiteral("the device")
                                                       : QStringLiteral("the ") + summary.device);
    }
    return QStringLiteral("Converted: %1, incomplete: %2, failed: %3, skipped: %4.")
        .arg(converted)
        .arg(summary.incomplete)
        .arg(summary.failed)
        .arg(summary.skipped);
}

QStringList ConversionRun::SummaryNotes(const Summary& summary) {
    QStringList notes;
    if (summary.stopped) {
        if (summary.notConverted == 0)
            notes << QStringLiteral("The run was stopped.");
        else if (summary.notConverted == 1)
            notes << QStringLiteral("The run was stopped: 1 file was not converted.");
        else
            notes << QStringLiteral("The run was stopped: %1 files were not converted.")
                         .arg(summary.notConverted);
    }
    const auto sources = [&notes](int count, const char* one, const char* many) {
        if (count == 1)
            notes << QString::fromLatin1(one);
        else if (count > 1)
            notes << QString::fromLatin1(many).arg(count);
    };
    sources(summary.trashed, "1 source file was moved to the trash.",
            "%1 source files were moved to the trash.");
    sources(summary.deleted, "1 source file was deleted for good.",
            "%1 source files were deleted for good.");
    sources(summary.keptWithoutTrash, "1 source file was kept: its file system has no trash.",
            "%1 source files were kept: their file system has no trash.");
    return notes;
}

ConversionRun::EndMessage ConversionRun::EndMessageOf(const Summary& summary, int fileCount,
                                                      const QString& failureReport) {
    EndMessage message;
    QStringList lines;
    const QStringList notes = SummaryNotes(summary);
    if (!failureReport.isEmpty()) {
        message.warning = true;
        message.details = failureReport;
        lines << FailureReportHeading();
        if (fileCount > 1) lines << SummaryText(summary);
        lines += notes;
    } else if (summary.stopped) {
        // The stop first, as that is what the user did; then the counts and the sources.
        lines << notes.first() << SummaryText(summary) << notes.mid(1);
    }
    // A run kept to a size always says what became of it; going over it is a warning.
    if (!summary.sizeFit.isEmpty()) {
        lines << summary.sizeFit;
        if (summary.sizeMissed) message.warning = true;
    }
    message.caption = message.warning   ? QStringLiteral("Warning")
                      : summary.stopped ? QStringLiteral("Conversion stopped")
                                        : QStringLiteral("Conversion finished");
    message.text = lines.join(QLatin1Char('\n'));
    return message;
}

ConversionRun::EndMessage ConversionRun::endMessage() const {
    return EndMessageOf(summary(), fileCount(), FailureReport());
}

QString ConversionRun::FailureReportHeading() {
    return QStringLiteral("Some files were not converted as they should be:");
}

QString ConversionRun::FailureReport() const {
    QStringList lines;
    for (const FileReport& report : reports_) {
        if (report.result == FileResult::Converted && report.why == Reason::DeviceMayNotPlay) {
            lines.append(QStringLiteral("The file \"%1\" was converted to \"%2\".")
                             .arg(report.source, report.destination));
        } else if (report.result == FileResult::Converted &&
                   report.why == Reason::SourceNotDeleted) {
            lines.append(QStringLiteral("The file \"%1\" was converted to \"%2\" but could not be "
                                        "deleted.")
                             .arg(report.source, report.destination));
        } else if (report.result == FileResult::Converted &&
                   report.why == Reason::SourceNotTrashed) {
            lines.append(QStringLiteral("The file \"%1\" was converted to \"%2\" but could not be "
                                        "moved to the trash.")
                             .arg(report.source, report.destination));
        } else if (report.result == FileResult::Incomplete &&
                   report.why == Reason::StoppedDuringCheck) {
            lines.append(QStringLiteral("The file \"%1\" was converted; \"%2\" is kept.")
                             .arg(report.source, report.destination));
        } else if (report.result == FileResult::Failed) {
            lines.append(
                QStringLiteral("The file \"%1\" could not be converted.").arg(report.source));
        } else if (report.result == FileResult::Incomplete) {
            lines.append(
                QStringLiteral("The file \"%1\" was converted incompletely; \"%2\" is kept.")
                    .arg(report.source, report.destination));
        } else if (report.result == FileResult::Skipped &&
                   (report.why == Reason::SourceMissing || report.why == Reason::SourceEmpty ||
                    report.why == Reason::NoSpace)) {
            lines.append(QStringLiteral("The file \"%1\" was not converted.").arg(report.source));
        } else {
            continue;
        }
        lines.append(QStringLiteral("    ") + report.reason);
    }
    return lines.join(QLatin1Char('\n'));
}

TFileInfo ConversionRun::CurrentFileInfo() const {
    if (currentIndex_ < 0 || currentIndex_ >= files_.size()) return TFileInfo{};
    return files_.at(currentIndex_);
}

TEncoderCommand ConversionRun::BuildCommandLine() const {
    return BuildCommandLine(CurrentFileInfo(), CurrentParameters(), sourceFile_, destinationFile_);
}

TEncoderCommand ConversionRun::BuildCommandLine(const TFileInfo& info,
                                                const TCommonConversionParameters& parameters,
                                                const QString& source, const QString& destination) {
    TExecStrCalculator calculator;
    calculator.FileInfo = info;
    calculator.Parameters = parameters;
    calculator.SourceFile = source;
    calculator.DestinationFile = destination;
    return calculator.CalculateCommand();
}

std::int64_t ConversionRun::RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto result = static_cast<std::int64_t>(floor);
    if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0))) ++result;
    return result;
}

std::int64_t ConversionRun::EstimatedSeconds(std::int64_t estimateTicks,
                                             std::int64_t elapsedSeconds) {
    return estimateTicks >= elapsedSeconds * 10
               ? RoundHalfEven(static_cast<double>(estimateTicks) / 10.0)
               : elapsedSeconds;
}

// ---- timers -------------------------------------------------------------------------------

int ConversionRun::elapsedSeconds() const {
    return static_cast<int>(elapsedMilliseconds() / 1000);
}

qint64 ConversionRun::elapsedMilliseconds() const {
    return convertedMs_ + (clockRunning_ ? clock_() - clockStartMs_ : 0);
}

void ConversionRun::ElapsedTimerTimer() {
    Q_EMIT elapsedChanged(elapsedSeconds());
}

void ConversionRun::startClock() {
    if (clockRunning_) return;
    clockStartMs_ = clock_();
    clockRunning_ = true;
}

void ConversionRun::stopClock() {
    if (!clockRunning_) return;
    convertedMs_ += clock_() - clockStartMs_;
    clockRunning_ = false;
}

void ConversionRun::EstimatedTimerTimer() {
    // A held encoder is awaited by the worker, but the wait is the user's, not the encoder's.
    if (estimateCounting_ && state_ != State::Suspended) ++estimateTicks_;
}

// ---- the run ------------------------------------------------------------------------------

void ConversionRun::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    Q_EMIT stateChanged(state);
}

void ConversionRun::start() {
    if (state_ != State::Idle) return;  // one run per object
    setState(State::Examining);
    EstimatedTimer->start();
    // Ticks through the whole run, whatever the files' lengths; the clock it reads counts only
    // the converting periods.
    ElapsedTimer->start();
    QMetaObject::invokeMethod(this, &ConversionRun::advance, Qt::QueuedConnection);
}

void ConversionRun::stop() {
    // Stopped first, then the kills: a worker that starts a program after the kill found none
    // still sees the flag and ends that program itself.
    stopped_ = true;
    if (EncoderProcess) {
        // Asked first, so that the encoder removes its unfinished hidden output itself (a kill
        // would leave it behind); killed if it has not ended after a grace period.
        EncoderProcess->terminate();
        QTimer::singleShot(kStopGraceMs, this, [this] {
            if (EncoderProcess) EncoderProcess->kill();
        });
    }
    if (Describer) Describer->kill();
    switch (state_) {
        case State::Idle:
        case State::Asking:
        case State::Paused:
            finish();  // no worker to wait for
            break;
        case State::Examining:
            // advance() or resumeAfterAnswer() is on its way and finishes the run.
        case State::Converting:
        case State::Checking:
        case State::Suspended:
            // workerDone() removes the partial output and finishes the run. A held encoder
            // was let go by terminate() to take the request to end.
        case State::Finished:
            break;
    }
}

void ConversionRun::pause() {
    if (pauseRequested_ || stopped_ || state_ == State::Finished) return;
    pauseRequested_ = true;
    Q_EMIT pauseRequestChanged(true);
    // The run waits at its next step from one file to another (advance()); a file that is
    // being converted, or asked about, is seen through first.
}

void ConversionRun::pauseNow() {
    if (stopped_ || state_ == State::Finished || state_ == State::Suspended) return;
    // Held or not, the run waits before its next file until resume().
    if (!pauseRequested_) {
        pauseRequested_ = true;
        Q_EMIT pauseRequestChanged(true);
    }
    if (state_ == State::Converting || state_ == State::Checking) suspendFile();
}

void ConversionRun::suspendFile() {
    // The encoder, and the program that checks outputs (idle or not: the worker may be handing
    // it the output this very moment), stop where they are.
    if (EncoderProcess) EncoderProcess->suspend();
    if (Describer) Describer->suspend();
    suspendedFrom_ = state_;
    suspendedAtMs_ = monotonicMs();
    stopClock();
    StallTimer->stop();
    checkRemainingMs_ = -1;
    if (CheckTimer->isActive()) {
        checkRemainingMs_ = std::max(1, CheckTimer->remainingTime());
        CheckTimer->stop();
    }
    setState(State::Suspended);
}

void ConversionRun::continueFile() {
    // The time held counts toward no limit: the stall watch's silence and the check's time
    // begin again from where they were.
    const qint64 now = monotonicMs();
    lastActivityMs_ += now - suspendedAtMs_;
    lastWatchMs_ = now;
    startClock();
    setState(suspendedFrom_);
    if (checkRemainingMs_ >= 0) CheckTimer->start(checkRemainingMs_);
    checkRemainingMs_ = -1;
    if (state_ == State::Converting && !workerFinished_) StallTimer->start();
    if (Describer) Describer->resume();
    if (EncoderProcess) EncoderProcess->resume();
}

void ConversionRun::resume() {
    if (!pauseRequested_) return;
    pauseRequested_ = false;
    Q_EMIT pauseRequestChanged(false);
    if (state_ == State::Suspended) {
        continueFile();
        return;
    }
    if (state_ != State::Paused) return;  // the file before the pause is still on
    setState(State::Examining);
    QMetaObject::invokeMethod(this, &ConversionRun::advance, Qt::QueuedConnection);
}

void ConversionRun::enterPause() {
    // Nothing is converted while the run waits: the elapsed clock and the estimate stand still.
    stopClock();
    estimateCounting_ = false;
    setState(State::Paused);
}

void ConversionRun::advance() {
    if (state_ == State::Finished || state_ == State::Paused) return;
    const std::int32_t count = fileCount();
    while (currentIndex_ < count && !stopped_) {
        if (pauseRequested_) {
            enterPause();
            return;
        }
        setState(State::Examining);
        const TFileInfo info = CurrentFileInfo();
        sourceFile_ = info.FilePath;
        // A file an interrupted run had handled is reported as it was then.
        const auto earlier = std::find_if(
            earlier_.cbegin(), earlier_.cend(),
            [this](const FileReport& report) { return report.index == currentIndex_; });
        if (earlier != earlier_.cend()) {
            reports_.append(*earlier);
            Q_EMIT fileFinished(*earlier);
            const std::int64_t tenths = durationTenths(info.Duration);
            if (parameters_.TotalDuration > 0 && tenths > 0) {
                totalPosition_ = static_cast<std::int32_t>(std::min<std::int64_t>(
                    100, totalPosition_ + RoundHalfEven(static_cast<double>(tenths) * 100.0 /
                                                        parameters_.TotalDuration)));
                totalProgressBase_ = totalPosition_;
            }
            ++currentIndex_;
            continue;
        }
        // Its output in place but not checked when the run was interrupted: checked now, even
        // where its source has gone meanwhile (to the trash, after that check).
        checkOnly_ = currentIndex_ == placedIndex_;
        if (checkOnly_) {
            destinationFile_ = placedDestination_;
            Q_EMIT fileProgress(0);
            stopClock();
            startConversion();
            return;
        }
        destinationFile_ = OutputNaming::DestinationFor(sourceFile_, parameters_);

        if (FileSizeByName(sourceFile_) == 0) {  // gone or empty since it was listed
            skipCurrent(QFileInfo::exists(sourceFile_) ? Reason::SourceEmpty
                                                       : Reason::SourceMissing);
            continue;
        }
        // After a file failed on a full disk, a file goes on only when there is room for it
        // again; otherwise the run ends here, the rest reported with the reason.
        if (diskFull_ && !HasRoomFor(info, parameters_, destinationFile_)) {
            for (;;) {
                skipCurrent(Reason::NoSpace);
                if (currentIndex_ >= count) break;
                sourceFile_ = CurrentFileInfo().FilePath;
                destinationFile_ = OutputNaming::DestinationFor(sourceFile_, parameters_);
            }
            break;
        }
        Q_EMIT fileProgress(0);
        stopClock();
        switch (examineDestination()) {
            case Decision::Skip:
                skipCurrent(Reason::DestinationKept);
                continue;
            case Decision::Convert:
                if (stopped_) break;  // stopped by a receiver of the signals above
                startConversion();
                return;
            case Decision::Ask:
                if (stopped_) break;
                setState(State::Asking);
                if (unattendedAnswer_ != AnswerNone || !isSignalConnected(QMetaMethod::fromSignal(
                                                           &ConversionRun::overwriteQuestion))) {
                    answerOverwrite(unattendedAnswer_ != AnswerNone ? unattendedAnswer_
                                                                    : std::uint8_t{AnswerNo});
                } else {
                    Q_EMIT overwriteQuestion(currentIndex_, sourceFile_, destinationFile_);
                }
                return;
        }
    }
    finish();
}

void ConversionRun::skipCurrent(Reason why) {
    // Not converted: its room in the size goes to the files still to come.
    if (sizeFit_) sizeFit_->Finish(currentIndex_, 0, false);
    record(FileResult::Skipped, why);
    ++currentIndex_;
}

bool ConversionRun::reserved(const QString& path) const {
    for (const QString& written : writtenFiles_)
        if (OutputNaming::SameFile(path, written)) return true;
    const std::int32_t count = fileCount();
    for (std::int32_t i = 0; i < count; ++i)
        if (i != currentIndex_ && OutputNaming::SameFile(path, files_.at(i).FilePath)) return true;
    return false;
}

QString ConversionRun::freeNewName(const QString& destination) const {
    return OutputNaming::FreeName(destination, parameters_.FileFormat, [this](const QString& name) {
        return OutputNaming::Exists(name) || reserved(name);
    });
}

ConversionRun::Decision ConversionRun::examineDestination() {
    const TOverwriteMode mode = parameters_.OverwriteMode;
    replaceable_.reset();
    // A destination that is the source itself is never written: the output takes a new name
    // by the new-name rule, whatever the policy, rather than the file being left out unsaid.
    if (OutputNaming::SameFile(destinationFile_, sourceFile_)) {
        destinationFile_ = freeNewName(destinationFile_);
        return Decision::Convert;
    }
    // Another file of this run owns the name (its output, or its source still to be
    // converted): whatever the policy, this file takes a new name rather than destroy it.
    if (reserved(destinationFile_)) {
        destinationFile_ = freeNewName(destinationFile_);
        return Decision::Convert;
    }
    // Whatever stands at the name, an empty file or a link included, is a file of the user's:
    // the policy decides about it. Only a free name is converted to without one.
    if (!OutputNaming::Exists(destinationFile_)) return Decision::Convert;

    switch (mode) {
        case TOverwriteMode::Skip:
            return Decision::Skip;
        case TOverwriteMode::NewName:
            destinationFile_ = freeNewName(destinationFile_);
            return Decision::Convert;
        default:
            break;
    }
    // Ask, Replace and any value without a meaning of its own may replace this very file, the
    // one examined now, and no other that takes its place later.
    replaceable_ = entryOf(destinationFile_);
    if (mode == TOverwriteMode::Ask) {
        if (overwriteAnswer_ == AnswerYesAll) return Decision::Convert;
        if (overwriteAnswer_ == AnswerNoAll) return Decision::Skip;
        return Decision::Ask;
    }
    return Decision::Convert;
}

void ConversionRun::answerOverwrite(std::uint8_t answer) {
    if (state_ != State::Asking) return;
    // A question closed without an answer counts as No.
    overwriteAnswer_ =
        answer == AnswerNone || answer > AnswerNoAll ? std::uint8_t{AnswerNo} : answer;
    setState(State::Examining);
    // Carried on from the event loop, so an answer given from inside the question's signal
    // does not nest one file's handling inside another's.
    QMetaObject::invokeMethod(this, &ConversionRun::resumeAfterAnswer, Qt::QueuedConnection);
}

void ConversionRun::resumeAfterAnswer() {
    if (state_ != State::Examining) return;
    if (stopped_) {
        finish();
        return;
    }
    if (overwriteAnswer_ == AnswerNo || overwriteAnswer_ == AnswerNoAll) {
        skipCurrent(Reason::DestinationKept);
        advance();
        return;
    }
    startConversion();
}

void ConversionRun::startConversion() {
    startClock();
    workerFinished_ = false;
    ++startedConversions_;
    writtenFiles_.append(destinationFile_);
    setState(State::Converting);
    sourceBefore_ = identityOf(sourceFile_);
    partTag_ = newPartTag();
    partPath_ = OutputNaming::TemporaryName(destinationFile_, partTag_);
    partSeen_.reset();
    lastPartSize_ = -1;
    lastActivityMs_ = monotonicMs();
    stalled_ = false;
    lastWatchMs_ = lastActivityMs_;
    // Often at first, until the temporary output is seen (see watchForStall()).
    StallTimer->start(kFirstWatchMs);
    checkTimedOut_ = false;
    // Its rate is fixed from here on (a second attempt has its own already).
    if (sizeFit_) sizeFit_->Start(currentIndex_);
    Q_EMIT fileStarted(currentIndex_, fileCount(), CurrentFileInfo().FileName);

    EncoderProcess = std::make_unique<Process>();
    // One describing encoder serves the checks of the whole run; started with the first
    // conversion, it is ready by the time the first output is checked.
    if (!Describer) {
        Describer = std::make_unique<MediaDescriber>(checkProgram_, parameters_.DeviceLimits.Known);
        Describer->prepare();
    }
    try {
        WorkerThread = std::thread(
            checkOnly_ ? &ConversionRun::CheckThreadProc : &ConversionRun::ConversionThreadProc,
            this);
    } catch (const std::exception&) {
        // No worker: nothing was converted; the run goes on with the next file.
        QMetaObject::invokeMethod(
            this, [this] { workerDone(WorkerOutcome{}); }, Qt::QueuedConnection);
    }
}

std::optional<ConversionRun::EntryIdentity> ConversionRun::entryOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return EntryIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec};
}

QStringList ConversionRun::encoderArguments(const TEncoderCommand& command) const {
    QStringList arguments = command.Arguments;
    // Not part of the command's text: the run's own terms for this one conversion. The encoder
    // writes to the temporary name of this tag, which the run removes if the encoder cannot;
    // it replaces only the file the run examined, and otherwise takes the name only while it
    // is free, leaving the complete output to the run when it is not.
    QString replaces = QStringLiteral("none");
    if (replaceable_) {
        replaces = QStringLiteral("%1:%2:%3")
                       .arg(replaceable_->device)
                       .arg(replaceable_->inode)
                       .arg(replaceable_->changedNs);
    }
    const qsizetype output = std::max<qsizetype>(0, arguments.size() - 1);
    arguments.insert(output, replaces);
    arguments.insert(output, QStringLiteral("-replaces"));
    arguments.insert(output, partTag_);
    arguments.insert(output, QStringLiteral("-part-tag"));
    return arguments;
}

QString ConversionRun::placeUnderFreeName(const QString& part, const QString& destination,
                                          QString& error) {
    const QByteArray from = QFile::encodeName(part);
    QString name = destination;
    // A name taken again between the look and the rename is passed over like one taken before.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = freeNewName(name);
        const QByteArray to = QFile::encodeName(name);
        int moved =
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that kind of rename: a hard link fails as well when the name
            // is taken.
            moved = ::link(from.constData(), to.constData());
            if (moved == 0) ::unlink(from.constData());
        }
        if (moved == 0) {
            syncPath(QFileInfo(name).absolutePath(), true);
            return name;
        }
        if (errno != EEXIST) {
            error =
                QStringLiteral("The output could not be put in place: %1").arg(errorText(errno));
            return QString();
        }
    }
    error = QStringLiteral("The output could not be put in place: no free name was found");
    return QString();
}

void ConversionRun::removeOwnPart() {
    if (partPath_.isEmpty()) return;
    // Only a file: the tag is this conversion's own, so whatever file bears it is the encoder's.
    struct stat info {};
    const QByteArray path = QFile::encodeName(partPath_);
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.constData());
}

void ConversionRun::watchForStall() {
    if (state_ != State::Converting || stopped_ || workerFinished_) {
        StallTimer->stop();
        return;
    }
    const qint64 now = monotonicMs();
    // A long gap since the last look means this program itself was held (a terminal's Ctrl-Z):
    // the encoder's silence meanwhile is not its own.
    if (now - lastWatchMs_ > 4 * StallTimer->interval() + 2000) lastActivityMs_ = now;
    lastWatchMs_ = now;
    // The output growing is progress too: an encoder may work a long while between two lines.
    struct stat info {};
    std::int64_t size = -1;
    if (::lstat(QFile::encodeName(partPath_).constData(), &info) == 0) {
        size = static_cast<std::int64_t>(info.st_size);
        // Its identity tells, should the encoder be ended by a signal in the moment after it
        // put the output in place, that the file then at the destination is this one.
        if (!partSeen_) {
            partSeen_ = entryOf(partPath_);
            StallTimer->setInterval(std::clamp(stallLimit_ / 4, kFirstWatchMs, 1000));
        }
    }
    if (size != lastPartSize_) {
        lastPartSize_ = size;
        lastActivityMs_ = now;
    }
    if (now - lastActivityMs_ < stallLimit_) return;
    // Stalled: ended at once (a stalled program may not heed a request to end); the worker then
    // reports the file and the run goes on.
    StallTimer->stop();
    stalled_ = true;
    if (EncoderProcess) EncoderProcess->kill();
}

ConversionRun::FileIdentity ConversionRun::identityOf(const QString& path) {
    FileIdentity identity;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return identity;
    identity.exists = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return identity;
}

void ConversionRun::checkTimeLimitReached() {
    // The check's program is ended; the worker then reports the output as not verified.
    checkTimedOut_ = true;
    if (Describer) Describer->kill();
}

void ConversionRun::joinWorker() {
    if (WorkerThread.joinable()) WorkerThread.join();
    EncoderProcess.reset();
}

void ConversionRun::workerDone(const WorkerOutcome& given) {
    CheckTimer->stop();
    StallTimer->stop();
    joinWorker();
    if (state_ == State::Suspended) {
        // The file ended while held (its check done before the hold reached the checking
        // program, or the encoder ended from outside): the programs are let go, and the run
        // waits before the next file, as the pause asked.
        checkRemainingMs_ = -1;
        if (Describer) Describer->resume();
    }
    estimateCounting_ = false;
    WorkerOutcome outcome = given;
    // An encoder ended by a signal in the moment after it put its output in place: the file at
    // the destination is then the temporary output the run saw it write.
    const std::optional<EntryIdentity> atDestination = entryOf(destinationFile_);
    if (!outcome.placed && outcome.started && partSeen_ && atDestination &&
        atDestination->device == partSeen_->device && atDestination->inode == partSeen_->inode) {
        outcome.placed = true;
        outcome.destination = destinationFile_;
        outcome.result = FileResult::Incomplete;  // in place, but never checked
    }
    if (outcome.placed && !outcome.destination.isEmpty() &&
        outcome.destination != destinationFile_) {
        destinationFile_ = outcome.destination;
        writtenFiles_.append(destinationFile_);
    }
    // The only file the run ever removes: its own encoder's temporary output, which is never a
    // complete output in place and never a file of the user's or of another run.
    removeOwnPart();
    if (stopped_) {
        if (firstAttempt_ && !outcome.placed && entryOf(destinationFile_) == firstOutput_) {
            // Stopped while converted again for the size: the first output, verified, stands;
            // its source is not touched after a stop.
            const WorkerOutcome first = *firstAttempt_;
            firstAttempt_.reset();
            sizeFit_->Finish(currentIndex_, FileSizeByName(destinationFile_), true);
            record(first.result, first.why == Reason::DeviceMayNotPlay ? first.why : Reason::None,
                   &first);
            finish();
            return;
        }
        firstAttempt_.reset();
        if (sizeFit_)
            sizeFit_->Finish(currentIndex_, outcome.placed ? FileSizeByName(destinationFile_) : 0,
                             false);
        if (outcome.placed) {
            // Complete, in place, but not verified: kept, and its source is not touched.
            record(FileResult::Incomplete, Reason::StoppedDuringCheck, &outcome);
        } else {
            record(FileResult::Stopped, Reason::Stopped);
        }
        finish();
        return;
    }
    if (fitRedo(outcome)) {
        startConversion();
        return;
    }
    afterConversion(outcome);
    ++currentIndex_;
    totalProgressBase_ = totalPosition_;
    advance();
}

bool ConversionRun::fitRedo(WorkerOutcome& outcome) {
    if (!sizeFit_ || !sizeFit_->Holds(currentIndex_)) return false;
    // A conversion at the planned rate, whole, of a source that stayed as it was.
    const bool converted =
        outcome.result == FileResult::Converted && identityOf(sourceFile_) == sourceBefore_;
    if (firstAttempt_) {
        // The second attempt: where it gave no output in place, the first one stands, as long
        // as it is still the file the run put there.
        if (!converted && !outcome.placed && entryOf(destinationFile_) == firstOutput_) {
            const QString secondMessage = outcome.lastMessage;
            outcome = *firstAttempt_;
            if (outcome.lastMessage.isEmpty()) outcome.lastMessage = secondMessage;
            sizeFit_->Finish(currentIndex_, FileSizeByName(destinationFile_), true);
        } else {
            sizeFit_->Finish(currentIndex_, outcome.placed ? FileSizeByName(destinationFile_) : 0,
                             converted);
        }
        firstAttempt_.reset();
        firstOutput_.reset();
        return false;
    }
    const TSizeFit::Verdict verdict = sizeFit_->Finish(
        currentIndex_, outcome.placed ? FileSizeByName(destinationFile_) : 0, converted);
    if (!verdict.Redo) return false;
    // Converted again at the corrected rate into the same name: the encoder may replace this
    // output, the run's own, and no other file; until then the first output stays.
    firstAttempt_ = outcome;
    firstOutput_ = entryOf(destinationFile_);
    replaceable_ = firstOutput_;
    return true;
}

void ConversionRun::afterConversion(const WorkerOutcome& given) {
    WorkerOutcome outcome = given;
    if (outcome.why == Reason::EncoderFailed && IsDiskFullMessage(outcome.lastMessage)) {
        outcome.why = Reason::DiskFull;
        diskFull_ = true;
    }
    // An output is only trusted when its source is as it was when the conversion started: a
    // source that grew, shrank or was rewritten meanwhile may not be in the output whole.
    if (outcome.result != FileResult::Failed && !(identityOf(sourceFile_) == sourceBefore_)) {
        outcome.result = FileResult::Incomplete;
        outcome.why = Reason::SourceChanged;
    }
    if (outcome.result == FileResult::Converted) {
        // The times are copied before the source may go, because the copy reads the source;
        // only a verified output gets them, so a broken one never looks like the original.
        if (parameters_.KeepOriginalDates) CopyFileTimes(sourceFile_, destinationFile_);
        // An output the device may not play is whole but may be of no use: its source stays.
        if (parameters_.DeleteSource && outcome.why == Reason::DeviceMayNotPlay) {
            sourceKept_ = true;
        } else if (parameters_.DeleteSource && checkOnly_ && !QFileInfo::exists(sourceFile_)) {
            // Checked after an interruption that came once its source had gone already: there is
            // nothing left to remove.
        } else if (parameters_.DeleteSource) {
            // The output is on the disk before its source goes.
            const QString folder = QFileInfo(destinationFile_).absolutePath();
            if (syncPath(destinationFile_, false) && syncPath(folder, true)) {
                // To the trash where its file system has one (a rename, never a copy), else
                // deleted for good only if that was agreed, else kept.
                const TRemovalResult removal = RemoveSource(sourceFile_, deleteWithoutTrash_);
                switch (removal.Outcome) {
                    case TRemoval::Trashed:
                        outcome.sourceFate = SourceFate::Trashed;
                        outcome.trashedAs = removal.TrashedAs;
                        break;
                    case TRemoval::Deleted:
                        outcome.sourceFate = SourceFate::Deleted;
                        break;
                    case TRemoval::KeptNoTrash:
                        outcome.sourceFate = SourceFate::KeptNoTrash;
                        break;
                    case TRemoval::Failed:
                        // The output stands; the source the user wanted gone is still there.
                        outcome.sourceFate = SourceFate::Kept;
                        outcome.why =
                            removal.ToTrash ? Reason::SourceNotTrashed : Reason::SourceNotDeleted;
                        outcome.detail = removal.Error;
                        break;
                }
            } else {
                outcome.result = FileResult::Incomplete;
                outcome.why = Reason::NotFlushed;
            }
        }
    }
    const bool said =
        outcome.result != FileResult::Converted || outcome.why == Reason::SourceNotDeleted ||
        outcome.why == Reason::SourceNotTrashed || outcome.why == Reason::DeviceMayNotPlay;
    record(outcome.result, said ? outcome.why : Reason::None, &outcome);
}

void ConversionRun::record(FileResult result, Reason why, const WorkerOutcome* outcome) {
    FileReport report;
    report.index = currentIndex_;
    report.source = sourceFile_;
    report.destination = destinationFile_;
    report.result = result;
    report.why = why;
    if (outcome) {
        report.encoderMessage = outcome->lastMessage;
        report.outputTenths = outcome->outputTenths;
        report.encoderSignal = outcome->exitSignal;
    }
    if (why == Reason::Stalled) report.stalledSeconds = (stallLimit_ + 999) / 1000;
    if (outcome) {
        report.detail = outcome->detail;
        report.sourceFate = outcome->sourceFate;
        report.trashedAs = outcome->trashedAs;
    }
    if (why == Reason::DeviceMayNotPlay && outcome) {
        report.deviceProblems = outcome->deviceProblems;
        report.deviceName = parameters_.DeviceName;
        report.sourceKept = sourceKept_;
    }
    sourceKept_ = false;
    report.sourceTenths = durationTenths(CurrentFileInfo().Duration);
    report.reason = ReasonText(report);
    // What the file's command took, by the rule that built it.
    const TFileInfo info = CurrentFileInfo();
    report.tracks = TrackChoiceText(info, ChooseTracks(info, parameters_.Languages));
    if (sizeFit_ && sizeFit_->Holds(currentIndex_)) {
        report.fitVideoKbps = sizeFit_->VideoKbps(currentIndex_);
        report.fitShareBytes = sizeFit_->ShareBytes(currentIndex_);
        report.fitRedone = sizeFit_->Redone(currentIndex_);
    }
    if (result == FileResult::Converted || result == FileResult::Incomplete)
        report.outputBytes = FileSizeByName(destinationFile_);
    reports_.append(report);
    Q_EMIT fileFinished(report);
}

void ConversionRun::finish() {
    if (state_ == State::Finished) return;
    stopClock();
    ElapsedTimer->stop();
    EstimatedTimer->stop();
    estimateCounting_ = false;
    // No worker runs any more: the describing encoder is not left waiting after the run.
    if (!WorkerThread.joinable()) Describer.reset();
    setState(State::Finished);
    Q_EMIT finished(summary());
}

// ---- the worker ---------------------------------------------------------------------------

void ConversionRun::handOver(std::function<void()> change) {
    MarkHandOver();
    QMetaObject::invokeMethod(
        this,
        [change = std::move(change)] {
            TakeHandOver();
            change();
        },
        Qt::QueuedConnection);
}

bool ConversionRun::checkOutput(const QString& output, bool& video, std::int64_t& tenths,
                                QStringList& deviceProblems) {
    // The output is described as any listed file is, by an encoder that stop() and the time
    // limit can end; where the device's limits are known, it is measured as well and checked
    // against them.
    video = false;
    tenths = -1;
    deviceProblems.clear();
    const MediaDescriber::Answer answer =
        Describer->describe(output, [this] { return stopped_ || checkTimedOut_; });
    if (!answer.finished || stopped_ || checkTimedOut_) return false;
    TFileInfoParser probe(output);
    probe.Output = TPipeParser::SplitLines(answer.text);
    TFileInfo described;
    probe.ParseOutput(described);
    video = !described.VideoCodec.isEmpty();
    tenths = durationTenths(described.Duration);
    deviceProblems = DeviceCheck::ProblemsOf(probe.Output, parameters_);
    return true;
}

void ConversionRun::ConversionThreadProc() {
    WorkerOutcome outcome;
    try {
        const TFileInfo info = CurrentFileInfo();
        // A duration that cannot be read leaves the file bar where it is, like a duration of 0.
        const std::int64_t fileTenths = std::max<std::int64_t>(0, durationTenths(info.Duration));
        const std::int64_t totalTenths = parameters_.TotalDuration;
        const std::int64_t totalBase = totalProgressBase_;
        QString destination = destinationFile_;
        const QString part = partPath_;

        TEncoderCommand command;
        try {
            command = BuildCommandLine();
            outcome.commandBuilt = true;
        } catch (const std::exception&) {
            // No command line for this file: it counts as failed and the run goes on.
            outcome.why = Reason::NoCommandLine;
        }

        if (outcome.commandBuilt && !stopped_ &&
            EncoderProcess->start(command.Program, encoderArguments(command),
                                  Process::Stream::StdErr)) {
            outcome.started = true;
            if (stopped_) EncoderProcess->kill();

            // The worker's own copies of the positions.
            std::int64_t filePosition = 0;
            std::int64_t totalPosition = totalPosition_;
            char buffer[kChunkSize];
            LastLine lastLine;
            bool readOk = true;
            while (readOk) {
                handOver([this] { estimateCounting_ = true; });
                const qint64 count = EncoderProcess->read(buffer, kChunkSize);
                readOk = count > 0;
                const QByteArray chunk(buffer, readOk ? count : 0);
                lastLine.feed(chunk);
                if (chunk.contains("time=")) {
                    handOver([this] {
                        estimateCounting_ = false;
                        lastActivityMs_ = monotonicMs();  // a progress line: not stalled
                    });
                    std::int64_t position = 0;
                    if (ProgressLineParser::ParseTenths(chunk, position)) {
                        // A file or a run without duration leaves its position where it is.
                        if (fileTenths > 0) {
                            filePosition = std::min<std::int64_t>(
                                100, RoundHalfEven(static_cast<double>(position) /
                                                   static_cast<double>(fileTenths) * 100.0));
                            const int value = static_cast<int>(filePosition);
                            handOver([this, value] { Q_EMIT fileProgress(value); });
                        }
                        if (totalTenths > 0) {
                            const std::int64_t candidate =
                                totalBase + RoundHalfEven(static_cast<double>(position) * 100.0 /
                                                          static_cast<double>(totalTenths));
                            if (candidate > totalPosition)
                                totalPosition = std::min<std::int64_t>(100, candidate);
                        }
                        const int total = static_cast<int>(totalPosition);
                        handOver([this, total] {
                            totalPosition_ = total;
                            Q_EMIT totalProgress(total);
                        });
                        if (filePosition >= 100) break;
                    }
                }
                if (totalPosition > 0) {
                    const std::int64_t total = totalPosition;
                    handOver([this, total] {
                        Q_EMIT estimateChanged(RoundHalfEven(static_cast<double>(estimateTicks_) *
                                                             100.0 / static_cast<double>(total)));
                    });
                }
            }
            // Whatever the encoder still writes is read and dropped until it closes the stream.
            for (qint64 count; (count = EncoderProcess->read(buffer, kChunkSize)) > 0;)
                lastLine.feed(QByteArray(buffer, count));
            outcome.exitStatus = EncoderProcess->wait();
            outcome.exitSignal = EncoderProcess->exitSignal();
            outcome.lastMessage = lastLine.text();

            // A source that ends before its stated length is converted as far as it goes.
            const bool cutShort = outcome.exitSignal == 0 &&
                                  (outcome.exitStatus == kEncoderIncompleteStatus ||
                                   outcome.exitStatus == kEncoderIncompleteNameTakenStatus);
            if (cutShort)
                outcome.exitStatus =
                    outcome.exitStatus == kEncoderIncompleteStatus ? 0 : kEncoderNameTakenStatus;
            if (outcome.exitStatus == 0) {
                // The encoder put its complete output in place.
                outcome.placed = OutputNaming::Exists(destination);
                outcome.destination = destination;
            } else if (outcome.exitStatus == kEncoderNameTakenStatus && outcome.exitSignal == 0 &&
                       QFileInfo(part).isFile()) {
                // Another program took the name while this file was converted: the complete
                // output takes the next free name instead, whatever the policy, so neither is
                // lost. Done here, before any Stop is looked at, so a complete output is never
                // left under its temporary name.
                QString error;
                const QString placed = placeUnderFreeName(part, destination, error);
                if (!placed.isEmpty()) {
                    destination = placed;
                    outcome.placed = true;
                    outcome.destination = placed;
                    outcome.exitStatus = 0;
                } else {
                    outcome.lastMessage = error;
                }
            }

            if (stalled_) {
                outcome.why = Reason::Stalled;
            } else if (outcome.exitSignal != 0 && !outcome.placed) {
                outcome.why = isCrashSignal(outcome.exitSignal) ? Reason::EncoderCrashed
                                                                : Reason::EncoderKilled;
            } else if (outcome.exitStatus != 0) {
                outcome.why = Reason::EncoderFailed;
            } else if (FileSizeByName(destination) <= 0) {
                outcome.why = Reason::NoOutput;
            } else if (!stopped_) {
                judgeOutput(destination, info, cutShort, outcome);
            }
        }
    } catch (...) {
        // Nothing may escape the worker; what it learnt so far stands.
    }
    workerFinished_ = true;
    handOver([this, outcome] { workerDone(outcome); });
}

void ConversionRun::judgeOutput(const QString& destination, const TFileInfo& info, bool cutShort,
                                WorkerOutcome& outcome) {
    // The output is checked here, off the run's thread: describing it takes a
    // moment, and may never end on a stalled disk; the time limit ends it then.
    // Measured for its device, an output may be read through (a container without
    // a full index): a second more for every 16 MiB of it.
    const qint64 readingMs =
        parameters_.DeviceLimits.Known
            ? std::max<qint64>(0, FileSizeByName(destination)) / (16 * 1024 * 1024) * 1000
            : 0;
    const int limit = static_cast<int>(
        std::min<qint64>(checkTimeLimit_ + readingMs, std::numeric_limits<int>::max()));
    handOver([this, limit] {
        estimateCounting_ = false;
        if (state_ == State::Suspended) {
            // Held meanwhile: the check goes on, and its time runs, once let go.
            suspendedFrom_ = State::Checking;
            checkRemainingMs_ = limit;
            if (Describer) Describer->suspend();
            return;
        }
        // The limit first: a receiver of the state's change may hold the run.
        CheckTimer->start(limit);
        if (state_ == State::Converting) setState(State::Checking);
    });
    bool video = false;
    std::int64_t tenths = -1;
    QStringList deviceProblems;
    const std::int64_t listed = durationTenths(info.Duration);
    outcome.result = FileResult::Incomplete;
    if (!checkOutput(destination, video, tenths, deviceProblems)) {
        outcome.why = Reason::CheckUnfinished;
    } else if (!video) {
        outcome.why = Reason::OutputUnreadable;
    } else {
        outcome.outputTenths = tenths;
        // Without both durations nothing shows that the output is whole.
        const bool whole =
            listed >= 0 && tenths >= 0 && std::abs(tenths - listed) <= kWholeFileToleranceTenths;
        if (cutShort) {
            outcome.why = Reason::SourceCutShort;
        } else if (whole) {
            outcome.result = FileResult::Converted;
            // Whole, and outside what its device takes: said, never kept silently.
            if (!deviceProblems.isEmpty()) {
                outcome.why = Reason::DeviceMayNotPlay;
                outcome.deviceProblems = deviceProblems;
            }
        } else {
            outcome.why = Reason::OutputShort;
        }
    }
}

void ConversionRun::CheckThreadProc() {
    // The output was put in place by the encoder of a run that was interrupted before it could
    // check it: it is checked as that run would have, and the file goes on from there.
    WorkerOutcome outcome;
    try {
        outcome.commandBuilt = true;
        outcome.started = true;
        outcome.exitStatus = 0;
        outcome.placed = OutputNaming::Exists(destinationFile_);
        outcome.destination = destinationFile_;
        if (FileSizeByName(destinationFile_) <= 0) {
            outcome.why = Reason::NoOutput;
        } else if (!stopped_) {
            judgeOutput(destinationFile_, CurrentFileInfo(), false, outcome);
        }
    } catch (...) {
        // Nothing may escape the worker; what it learnt so far stands.
    }
    workerFinished_ = true;
    handOver([this, outcome] { workerDone(outcome); });
}

}  // namespace quenlix
