#include "conversion/ConversionRun.h"

#include "common/GeneralUtils.h"
#include "common/helpers.h"
#include "conversion/OutputNaming.h"
#include "encoder/DurationParser.h"
#include "encoder/PipeParser.h"
#include "encoder/ProgressLineParser.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quenlix {

namespace {

constexpr qint64 kChunkSize = 256;  // the encoder's output is read in chunks of at most this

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

}  // namespace

ConversionRun::ConversionRun(QObject* parent) : QObject(parent) {
    EstimatedTimer = makeTimer(this, "EstimatedTimer", 100);
    ElapsedTimer = makeTimer(this, "ElapsedTimer", 1000);
    connect(EstimatedTimer, &QTimer::timeout, this, &ConversionRun::EstimatedTimerTimer);
    connect(ElapsedTimer, &QTimer::timeout, this, &ConversionRun::ElapsedTimerTimer);
}

ConversionRun::~ConversionRun() {
    // A run destroyed in the middle of a conversion must not leave a worker or a program behind.
    if (WorkerThread.joinable()) {
        stopped_ = true;
        if (EncoderProcess) EncoderProcess->kill();
        if (CheckProcess) CheckProcess->kill();
        WorkerThread.join();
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

int ConversionRun::fileCount() const {
    return std::max<int>(0, static_cast<int>(files_.size()) - 1);
}

ConversionRun::Summary ConversionRun::summary() const {
    Summary result;
    result.stopped = stopped_;
    for (const FileReport& report : reports_) {
        switch (report.result) {
            case FileResult::Converted: ++result.converted; break;
            case FileResult::Incomplete: ++result.incomplete; break;
            case FileResult::Failed: ++result.failed; break;
            case FileResult::Skipped: ++result.skipped; break;
            case FileResult::Stopped: break;
        }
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
    return startedConversions_ > 0 && !stopped_ && parameters_.DestinationMode == 1;
}

QString ConversionRun::FailureReport() const {
    QStringList lines;
    for (const FileReport& report : reports_) {
        if (report.result == FileResult::Failed) {
            lines.append(
                QStringLiteral("The file \"%1\" could not be converted.").arg(report.source));
        } else if (report.result == FileResult::Incomplete) {
            lines.append(QStringLiteral("The file \"%1\" was converted incompletely; \"%2\" is kept.")
                             .arg(report.source, report.destination));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

TFileInfo ConversionRun::CurrentFileInfo() const {
    if (currentIndex_ < 0 || currentIndex_ >= files_.size()) return TFileInfo{};
    return files_.at(currentIndex_);
}

TEncoderCommand ConversionRun::BuildCommandLine() const {
    return BuildCommandLine(CurrentFileInfo(), parameters_, sourceFile_, destinationFile_);
}

TEncoderCommand ConversionRun::BuildCommandLine(const TFileInfo& info,
                                                const TCommonConversionParameters& parameters,
                                                const QString& source,
                                                const QString& destination) {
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

void ConversionRun::ElapsedTimerTimer() {
    ++elapsedSeconds_;
    Q_EMIT elapsedChanged(elapsedSeconds_);
}

void ConversionRun::EstimatedTimerTimer() {
    if (estimateCounting_) ++estimateTicks_;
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
    QMetaObject::invokeMethod(this, &ConversionRun::advance, Qt::QueuedConnection);
}

void ConversionRun::stop() {
    // Stopped first, then the kills: a worker that starts a program after the kill found none
    // still sees the flag and ends that program itself.
    stopped_ = true;
    if (EncoderProcess) EncoderProcess->kill();
    if (CheckProcess) CheckProcess->kill();
    switch (state_) {
        case State::Idle:
        case State::Asking:
            finish();  // no worker to wait for
            break;
        case State::Examining:
            // advance() or resumeAfterAnswer() is on its way and finishes the run.
            break;
        case State::Converting:
        case State::Checking:
            // workerDone() removes the partial output and finishes the run.
            break;
        case State::Finished:
            break;
    }
}

void ConversionRun::advance() {
    if (state_ == State::Finished) return;
    const std::int32_t count = fileCount();
    while (currentIndex_ < count && !stopped_) {
        setState(State::Examining);
        const TFileInfo info = CurrentFileInfo();
        sourceFile_ = info.FilePath;
        destinationFile_ = OutputNaming::DestinationFor(sourceFile_, parameters_);

        if (FileSizeByName(sourceFile_) == 0) {  // gone or empty since it was listed
            skipCurrent(QFileInfo::exists(sourceFile_) ? QStringLiteral("the file is empty")
                                                       : QStringLiteral("the file no longer exists"));
            continue;
        }
        Q_EMIT fileProgress(0);
        ElapsedTimer->stop();
        switch (examineDestination()) {
            case Decision::Skip:
                skipCurrent(QStringLiteral("\"%1\" already exists and was kept")
                                .arg(destinationFile_));
                continue;
            case Decision::Convert:
                if (stopped_) break;  // stopped by a receiver of the signals above
                startConversion();
                return;
            case Decision::Ask:
                if (stopped_) break;
                setState(State::Asking);
                if (unattendedAnswer_ != AnswerNone ||
                    !isSignalConnected(QMetaMethod::fromSignal(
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

void ConversionRun::skipCurrent(const QString& reason) {
    record(FileResult::Skipped, reason);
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
        return FileSizeByName(name) != 0 || reserved(name);
    });
}

ConversionRun::Decision ConversionRun::examineDestination() {
    const std::uint8_t mode = parameters_.OverwriteMode;
    const bool ownSource = OutputNaming::SameFile(destinationFile_, sourceFile_);
    if ((mode == 0 || mode == 1) && ownSource) return Decision::Skip;
    // Another file of this run owns the name (its output, or its source still to be
    // converted): whatever the policy, this file takes a new name rather than destroy it.
    if (!ownSource && reserved(destinationFile_)) {
        destinationFile_ = freeNewName(destinationFile_);
        return Decision::Convert;
    }
    if (FileSizeByName(destinationFile_) == 0) return Decision::Convert;

    switch (mode) {
        case 0:
            if (overwriteAnswer_ == AnswerYesAll) return Decision::Convert;
            if (overwriteAnswer_ == AnswerNoAll) return Decision::Skip;
            return Decision::Ask;
        case 2:
            return Decision::Skip;
        case 3:
            destinationFile_ = freeNewName(destinationFile_);
            return Decision::Convert;
        default:  // Replace, and any value without a meaning of its own
            return Decision::Convert;
    }
}

void ConversionRun::answerOverwrite(std::uint8_t answer) {
    if (state_ != State::Asking) return;
    // A question closed without an answer counts as No.
    overwriteAnswer_ = answer == AnswerNone || answer > AnswerNoAll ? std::uint8_t{AnswerNo} : answer;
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
        skipCurrent(QStringLiteral("\"%1\" already exists and was kept").arg(destinationFile_));
        advance();
        return;
    }
    startConversion();
}

void ConversionRun::startConversion() {
    ElapsedTimer->start();
    workerFinished_ = false;
    ++startedConversions_;
    writtenFiles_.append(destinationFile_);
    setState(State::Converting);
    Q_EMIT fileStarted(currentIndex_, fileCount(), CurrentFileInfo().FileName);

    EncoderProcess = std::make_unique<Process>();
    CheckProcess = std::make_unique<Process>();
    try {
        WorkerThread = std::thread(&ConversionRun::ConversionThreadProc, this);
    } catch (const std::exception&) {
        // No worker: nothing was converted; the run goes on with the next file.
        QMetaObject::invokeMethod(
            this, [this] { workerDone(WorkerOutcome{}); }, Qt::QueuedConnection);
    }
}

void ConversionRun::joinWorker() {
    if (WorkerThread.joinable()) WorkerThread.join();
    EncoderProcess.reset();
    CheckProcess.reset();
}

void ConversionRun::workerDone(const WorkerOutcome& outcome) {
    joinWorker();
    estimateCounting_ = false;
    if (stopped_) {
        // The stopped file's partial output goes, with a log left beside it. A file at the
        // destination is the encoder's only when it was started.
        QFile::remove(destinationFile_ + QStringLiteral(".log"));
        if (outcome.started) QFile::remove(destinationFile_);
        record(FileResult::Stopped, QStringLiteral("the run was stopped"));
        finish();
        return;
    }
    afterConversion(outcome);
    ++currentIndex_;
    totalProgressBase_ = totalPosition_;
    advance();
}

void ConversionRun::afterConversion(const WorkerOutcome& outcome) {
    QString reason;
    if (outcome.result == FileResult::Incomplete)
        reason = QStringLiteral("the output is not the whole file");
    else if (outcome.result == FileResult::Failed)
        reason = QStringLiteral("the encoder made no usable output");
    record(outcome.result, reason);
    // The times are copied before the source may go, because the copy reads the source.
    if (parameters_.KeepOriginalDates && QFileInfo::exists(destinationFile_))
        CopyFileTimes(sourceFile_, destinationFile_);
    // A source is deleted only when its output holds the whole file.
    if (parameters_.DeleteSource && outcome.result == FileResult::Converted)
        QFile::remove(sourceFile_);
}

void ConversionRun::record(FileResult result, const QString& reason) {
    FileReport report;
    report.index = currentIndex_;
    report.source = sourceFile_;
    report.destination = destinationFile_;
    report.result = result;
    report.reason = result == FileResult::Converted ? QString() : reason;
    reports_.append(report);
    Q_EMIT fileFinished(report);
}

void ConversionRun::finish() {
    if (state_ == State::Finished) return;
    ElapsedTimer->stop();
    EstimatedTimer->stop();
    estimateCounting_ = false;
    setState(State::Finished);
    Q_EMIT finished(summary());
}

// ---- the worker ---------------------------------------------------------------------------

void ConversionRun::handOver(std::function<void()> change) {
    QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

bool ConversionRun::outputComplete(const QString& output, const QString& listedDuration) {
    // The output is described by the encoder, as any listed file is, through a program that
    // stop() can end.
    TFileInfoParser probe(output);
    probe.ShowErrors = false;
    if (!CheckProcess->start(encoderPath(), {QStringLiteral("-i"), output},
                             Process::Stream::StdErr))
        return false;
    if (stopped_) CheckProcess->kill();
    QByteArray captured;
    char buffer[kChunkSize];
    for (;;) {
        const qint64 count = CheckProcess->read(buffer, kChunkSize);
        if (count <= 0) break;
        captured.append(buffer, count);
    }
    CheckProcess->wait();
    if (stopped_) return false;
    probe.Output = TPipeParser::SplitLines(captured);
    TFileInfo described;
    probe.ParseOutput(described);
    if (described.VideoCodec.isEmpty()) return false;
    const std::int64_t listedTenths = durationTenths(listedDuration);
    if (listedTenths < 0) return true;  // nothing to measure the output against
    const std::int64_t outputTenths = durationTenths(described.Duration);
    if (outputTenths < 0) return false;
    const double tolerance = std::max(10.0, 0.02 * static_cast<double>(listedTenths));
    return std::abs(static_cast<double>(outputTenths - listedTenths)) <= tolerance;
}

void ConversionRun::ConversionThreadProc() {
    WorkerOutcome outcome;
    try {
        const TFileInfo info = CurrentFileInfo();
        // A duration that cannot be read leaves the file bar where it is, like a duration of 0.
        const std::int64_t fileTenths = std::max<std::int64_t>(0, durationTenths(info.Duration));
        const std::int64_t totalTenths = parameters_.TotalDuration;
        const std::int64_t totalBase = totalProgressBase_;
        const QString destination = destinationFile_;

        TEncoderCommand command;
        try {
            command = BuildCommandLine();
            outcome.commandBuilt = true;
        } catch (const std::exception&) {
            // No command line for this file: it counts as failed and the run goes on.
        }

        if (outcome.commandBuilt && !stopped_ &&
            EncoderProcess->start(command.Program, command.Arguments, Process::Stream::StdErr)) {
            outcome.started = true;
            if (stopped_) EncoderProcess->kill();

            // The worker's own copies of the positions.
            std::int64_t filePosition = 0;
            std::int64_t totalPosition = totalPosition_;
            char buffer[kChunkSize];
            bool readOk = true;
            while (readOk) {
                handOver([this] { estimateCounting_ = true; });
                const qint64 count = EncoderProcess->read(buffer, kChunkSize);
                readOk = count > 0;
                const QByteArray chunk(buffer, readOk ? count : 0);
                if (chunk.contains("time=")) {
                    handOver([this] { estimateCounting_ = false; });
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
            while (EncoderProcess->read(buffer, kChunkSize) > 0) {
            }
            outcome.exitStatus = EncoderProcess->wait();

            // The output is checked here, off the run's thread: describing it takes a moment.
            if (outcome.exitStatus == 0 && !stopped_ && FileSizeByName(destination) > 0) {
                handOver([this] {
                    estimateCounting_ = false;
                    if (state_ == State::Converting) setState(State::Checking);
                });
                outcome.result = outputComplete(destination, info.Duration) ? FileResult::Converted
                                                                            : FileResult::Incomplete;
            }
        }
    } catch (...) {
        // Nothing may escape the worker; what it learnt so far stands.
    }
    workerFinished_ = true;
    handOver([this, outcome] { workerDone(outcome); });
}

}  // namespace quenlix
