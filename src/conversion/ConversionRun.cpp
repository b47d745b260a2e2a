#include "conversion/ConversionRun.h"

#include "common/GeneralUtils.h"
#include "common/helpers.h"
#include "encoder/DurationParser.h"
#include "platform/Process.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// The integer formed by the leading digits of `text` (0 when it starts with anything else).
std::int64_t leadingNumber(const QByteArray& text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Absurdly long digit runs stop growing instead of overflowing.
        if (value < 100000000000000LL) value = value * 10 + (c - '0');
    }
    return value;
}

// Tenths of a duration text, or -1 when it cannot be read.
std::int64_t durationTenths(const QString& duration) {
    try {
        return TDurationParser(duration).TotalTenths();
    } catch (const std::exception&) {
        return -1;
    }
}

// The text up to and including the last separator of `path` (empty for a bare name).
QString folderPart(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}
QString namePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// `name` with its extension (from its last ".") replaced by `extension` (which has its point).
QString withExtension(const QString& name, const QString& extension) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + extension;
}

// Two paths naming one file: equal in any letter case, or resolving to the same existing file
// (a folder written differently, a link), so that the encoder never writes over its own input.
bool sameFile(const QString& a, const QString& b) {
    if (a.compare(b, Qt::CaseInsensitive) == 0) return true;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

}  // namespace

ConversionRun::ConversionRun(QObject* parent) : QObject(parent) {
    EstimatedTimer = makeTimer(this, "EstimatedTimer", 100);
    ElapsedTimer = makeTimer(this, "ElapsedTimer", 1000);
    connect(EstimatedTimer, &QTimer::timeout, this, &ConversionRun::EstimatedTimerTimer);
    connect(ElapsedTimer, &QTimer::timeout, this, &ConversionRun::ElapsedTimerTimer);
}

ConversionRun::~ConversionRun() {
    // A run destroyed in the middle of a conversion (only possible from outside the run loop)
    // must not leave a worker or an encoder behind.
    if (WorkerThread.joinable()) {
        Stopped = true;
        if (EncoderProcess) EncoderProcess->kill();
        WorkerThread.join();
    }
}

void ConversionRun::ElapsedTimerTimer() {
    ++ElapsedSeconds;
    Q_EMIT elapsedChanged(ElapsedSeconds);
}

void ConversionRun::EstimatedTimerTimer() {
    if (estimateCounting_) ++EstimateTicks;
}

void ConversionRun::Stop() {
    // Stopped first, then the signal: a worker that starts its encoder after the kill found no
    // process still sees Stopped and ends the encoder itself.
    Stopped = true;
    if (EncoderProcess) EncoderProcess->kill();
    wakeWaiter();
}

// ---- pure helpers ---------------------------------------------------------------------------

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

QString ConversionRun::OutputExtension(const QString& format) {
    // Container names of the encoder that are not themselves the extension players look for.
    static const QHash<QString, QString> extensions = {
        {QStringLiteral("psp"), QStringLiteral("mp4")},
        {QStringLiteral("ipod"), QStringLiteral("m4v")},
        {QStringLiteral("matroska"), QStringLiteral("mkv")},
        {QStringLiteral("mpegts"), QStringLiteral("ts")},
        {QStringLiteral("mpeg"), QStringLiteral("mpg")},
        {QStringLiteral("vcd"), QStringLiteral("mpg")},
        {QStringLiteral("svcd"), QStringLiteral("vob")},
        {QStringLiteral("dvd"), QStringLiteral("vob")},
        {QStringLiteral("mpeg1video"), QStringLiteral("m1v")},
        {QStringLiteral("mpeg2video"), QStringLiteral("m2v")},
        {QStringLiteral("asf_stream"), QStringLiteral("asf")},
        {QStringLiteral("avm2"), QStringLiteral("swf")},
        {QStringLiteral("mjpeg"), QStringLiteral("mjpg")},
        {QStringLiteral("yuv4mpegpipe"), QStringLiteral("y4m")},
    };
    return QStringLiteral(".") + extensions.value(format, format);
}

QString ConversionRun::DestinationFileFor(const QString& source,
                                          const TCommonConversionParameters& parameters) {
    const QString name = withExtension(namePart(source), OutputExtension(parameters.FileFormat));
    QString folder =
        parameters.DestinationMode == 1 ? parameters.DestinationFolder : folderPart(source);
    if (folder.isEmpty()) return name;
    // Exactly one separator between folder and name, whether the folder ends in none or several.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool ConversionRun::ParseProgressTenths(const QByteArray& rawChunk, std::int64_t& tenths) {
    const qsizetype nul = rawChunk.indexOf('\0');
    const QByteArray chunk = nul < 0 ? rawChunk : rawChunk.left(nul);
    const qsizetype marker = chunk.indexOf("time=");
    if (marker < 0) return false;
    // From the marker to the end of the chunk, less the chunk's last two characters (the line's
    // tail), cut at the first blank; then the marker itself goes.
    QByteArray text = chunk.mid(marker, std::max<qsizetype>(0, chunk.size() - 2 - marker));
    const qsizetype blank = text.indexOf(' ');
    if (blank >= 0) text.truncate(blank);
    text = text.mid(5);
    if (text.isEmpty()) return false;
    const qsizetype point = text.indexOf('.');
    const std::int64_t whole = leadingNumber(point < 0 ? text : text.left(point));
    const std::int64_t fraction = point < 0 ? 0 : leadingNumber(text.mid(point + 1));
    tenths = whole * 10 + fraction;
    return true;
}

bool ConversionRun::OutputComplete(const QString& output, const QString& listedDuration) {
    TFileInfo described;
    TFileInfoParser probe(output);
    probe.ShowErrors = false;
    probe.Probe(described);
    if (described.VideoCodec.isEmpty()) return false;
    const std::int64_t listedTenths = durationTenths(listedDuration);
    if (listedTenths < 0) return true;  // nothing to measure the output against
    const std::int64_t outputTenths = durationTenths(described.Duration);
    if (outputTenths < 0) return false;
    const double tolerance = std::max(10.0, 0.02 * static_cast<double>(listedTenths));
    return std::abs(static_cast<double>(outputTenths - listedTenths)) <= tolerance;
}

// ---- the run --------------------------------------------------------------------------------

TFileInfo ConversionRun::CurrentFileInfo() const {
    if (CurrentIndex < 0 || CurrentIndex >= Files.size()) return TFileInfo{};
    return Files.at(CurrentIndex);
}

TEncoderCommand ConversionRun::BuildCommandLine() const {
    TExecStrCalculator calculator;
    calculator.FileInfo = CurrentFileInfo();
    calculator.Parameters = Parameters;
    calculator.SourceFile = SourceFile;
    calculator.DestinationFile = DestinationFile;
    return calculator.CalculateCommand();
}

bool ConversionRun::OpensDestinationFolder() const {
    return startedConversions_ > 0 && !Stopped && Parameters.DestinationMode == 1;
}

QString ConversionRun::FailureReport() const {
    return reportLines_.join(QLatin1Char('\n'));
}

void ConversionRun::BeginConversion() {
    if (runStarted_) return;  // one run per object
    runStarted_ = true;
    running_ = true;

    const std::int32_t fileCount = static_cast<std::int32_t>(Files.size()) - 1;
    EstimatedTimer->start();

    while (CurrentIndex < fileCount && !Stopped) {
        const TFileInfo info = CurrentFileInfo();
        SourceFile = info.FilePath;
        DestinationFile = DestinationFileFor(SourceFile, Parameters);

        if (FileSizeByName(SourceFile) == 0) {  // gone or empty since it was listed
            ++CurrentIndex;
            continue;
        }
        Q_EMIT fileProgress(0);
        ElapsedTimer->stop();
        if (CheckOverwrites()) {
            ++CurrentIndex;
            continue;
        }

        ElapsedTimer->start();
        Finished = false;
        ++startedConversions_;
        writtenFiles_.append(DestinationFile);
        Q_EMIT fileStarted(CurrentIndex, fileCount, info.FileName);

        const WorkerOutcome outcome = runWorker();
        if (Stopped) {
            // The stopped file's partial output goes, with a log left beside it.
            QFile::remove(DestinationFile + QStringLiteral(".log"));
            QFile::remove(DestinationFile);
        } else {
            afterConversion(outcome);
        }

        ++CurrentIndex;
        TotalProgressBase = totalPosition_;
    }

    ElapsedTimer->stop();
    EstimatedTimer->stop();
    estimateCounting_ = false;
    running_ = false;
    Q_EMIT finished();
}

bool ConversionRun::reserved(const QString& path) const {
    for (const QString& written : writtenFiles_)
        if (sameFile(path, written)) return true;
    const std::int32_t fileCount = static_cast<std::int32_t>(Files.size()) - 1;
    for (std::int32_t i = 0; i < fileCount; ++i)
        if (i != CurrentIndex && sameFile(path, Files.at(i).FilePath)) return true;
    return false;
}

QString ConversionRun::newNameFor(const QString& destination) const {
    // "_1" goes before the extension the destination already has, so a "psp" output stays .mp4.
    const QString name = namePart(destination);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? OutputExtension(Parameters.FileFormat) : name.mid(dot);
    return folderPart(destination) + stem + QStringLiteral("_1") + extension;
}

QString ConversionRun::freeNewName(QString destination) const {
    do {
        destination = newNameFor(destination);
    } while (FileSizeByName(destination) != 0 || reserved(destination));
    return destination;
}

bool ConversionRun::CheckOverwrites() {
    const std::uint8_t mode = Parameters.OverwriteMode;
    const bool ownSource = sameFile(DestinationFile, SourceFile);
    if ((mode == 0 || mode == 1) && ownSource) return true;
    // Another file of this run owns the name (its output, or its source still to be
    // converted): whatever the policy, this file takes a new name rather than destroy it.
    if (!ownSource && reserved(DestinationFile)) {
        DestinationFile = freeNewName(DestinationFile);
        return false;
    }
    if (FileSizeByName(DestinationFile) == 0) return false;

    switch (mode) {
        case 0: {
            if (OverwriteAnswer != AnswerYesAll && OverwriteAnswer != AnswerNoAll) {
                const std::uint8_t answer =
                    AskOverwrite ? AskOverwrite(DestinationFile) : std::uint8_t{AnswerNone};
                // A question closed without an answer counts as No.
                OverwriteAnswer = answer == AnswerNone ? std::uint8_t{AnswerNo} : answer;
            }
            return OverwriteAnswer == AnswerNo || OverwriteAnswer == AnswerNoAll;
        }
        case 2:
            return true;
        case 3:
            DestinationFile = freeNewName(DestinationFile);
            return false;
        default:  // Replace, and any value without a meaning of its own
            return false;
    }
}

ConversionRun::WorkerOutcome ConversionRun::runWorker() {
    workerOutcome_ = WorkerOutcome{};
    workerDoneSeen_ = false;
    workerTotalStart_ = totalPosition_;
    EncoderProcess = std::make_unique<Process>();
    try {
        WorkerThread = std::thread(&ConversionRun::ConversionThreadProc, this);
    } catch (const std::exception&) {
        // No worker: nothing was converted; the run goes on with the next file.
        EncoderProcess.reset();
        return WorkerOutcome{};
    }
    waitForWorker(false);
    if (Stopped) waitForWorker(true);
    WorkerThread.join();
    EncoderProcess.reset();
    return workerOutcome_;
}

void ConversionRun::waitForWorker(bool untilFinished) {
    // A nested loop serves Stop, the timers and the owner's events meanwhile.
    QEventLoop loop;
    waitLoop_ = &loop;
    while (!workerDoneSeen_ && (untilFinished || !Stopped)) loop.exec();
    waitLoop_ = nullptr;
}

void ConversionRun::wakeWaiter() {
    if (waitLoop_) waitLoop_->quit();
}

void ConversionRun::handOver(std::function<void()> change) {
    QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

void ConversionRun::ConversionThreadProc() {
    WorkerOutcome outcome;
    try {
        const TFileInfo info = CurrentFileInfo();
        // A duration that cannot be read leaves the file bar where it is, like a duration of 0.
        const std::int64_t fileTenths = std::max<std::int64_t>(0, durationTenths(info.Duration));
        const std::int64_t totalTenths = Parameters.TotalDuration;
        const std::int64_t totalBase = TotalProgressBase;

        TEncoderCommand command;
        try {
            command = BuildCommandLine();
            outcome.commandBuilt = true;
        } catch (const std::exception&) {
            // No command line for this file: it counts as failed and the run goes on.
        }

        if (outcome.commandBuilt && !Stopped &&
            EncoderProcess->start(command.Program, command.Arguments, Process::Stream::StdErr)) {
            outcome.started = true;
            if (Stopped) EncoderProcess->kill();

            // The worker's own copies of the positions.
            std::int64_t filePosition = 0;
            std::int64_t totalPosition = workerTotalStart_;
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
                    if (ParseProgressTenths(chunk, position)) {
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
                        Q_EMIT estimateChanged(RoundHalfEven(static_cast<double>(EstimateTicks) *
                                                             100.0 / static_cast<double>(total)));
                    });
                }
            }
            // Whatever the encoder still writes is read and dropped until it closes the stream.
            while (EncoderProcess->read(buffer, kChunkSize) > 0) {
            }
            outcome.exitStatus = EncoderProcess->wait();

            // The output is checked here, off the owner's thread: describing it takes a moment.
            if (outcome.exitStatus == 0 && !Stopped && FileSizeByName(DestinationFile) > 0) {
                outcome.result = OutputComplete(DestinationFile, info.Duration)
                                     ? Result::Complete
                                     : Result::Incomplete;
            }
        }
    } catch (...) {
        // Nothing may escape the worker; what it learnt so far stands.
    }
    workerOutcome_ = outcome;
    Finished = true;
    handOver([this] {
        estimateCounting_ = false;
        workerDoneSeen_ = true;
        wakeWaiter();
    });
}

void ConversionRun::afterConversion(const WorkerOutcome& outcome) {
    if (outcome.result == Result::Failed) {
        FailedFiles.append(SourceFile);
        reportLines_.append(
            QStringLiteral("The file \"%1\" could not be converted.").arg(SourceFile));
    } else if (outcome.result == Result::Incomplete) {
        IncompleteFiles.append(SourceFile);
        reportLines_.append(
            QStringLiteral("The file \"%1\" was converted incompletely; \"%2\" is kept.")
                .arg(SourceFile, DestinationFile));
    }
    // The times are copied before the source may go, because the copy reads the source.
    if (Parameters.KeepOriginalDates && QFileInfo::exists(DestinationFile))
        CopyFileTimes(SourceFile, DestinationFile);
    // A source is deleted only when its output holds the whole file.
    if (Parameters.DeleteSource && outcome.result == Result::Complete) QFile::remove(SourceFile);
}

}  // namespace quenlix
