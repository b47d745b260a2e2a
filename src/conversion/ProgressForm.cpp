#include "conversion/ProgressForm.h"

#include "common/GeneralUtils.h"
#include "common/helpers.h"
#include "encoder/DurationParser.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "platform/Shell.h"

#include "conversion/OverwriteFilePromtForm.h"

#include <QCloseEvent>
#include <QColor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quenlix {

namespace {

constexpr qint64 kChunkSize = 256;  // the encoder's output is read in chunks of at most this

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  int width) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(left, top, width, 13);
    // Light blue-grey text, as in the rest of the converter's skin.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(206, 214, 235));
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

TProgressFrm::TProgressFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ProgressFrm"));
    setWindowTitle(QStringLiteral("Progress"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(505, 237);
    // The labels are light blue-grey, as in the converter's dark skin: the window keeps a dark
    // panel of its own so they stay readable wherever it is shown.
    QPalette panel = palette();
    panel.setColor(QPalette::Window, QColor(28, 34, 48));
    setPalette(panel);
    setAutoFillBackground(true);

    FileNameLabel = makeLabel(this, "FileNameLabel", QString(), 24, 24, 177);
    CurrentConversingLabel = makeLabel(this, "CurrentConversingLabel", QString(), 216, 24, 265);
    FileConversionProgress = makeBar(this, "FileConversionProgress", 43);
    TotalProgressLabel = makeLabel(this, "TotalProgressLabel", QString(), 216, 88, 265);
    FilesConversionProgress = makeBar(this, "FilesConversionProgress", 107);
    DoStopBtn = new QPushButton(QStringLiteral("Stop"), this);
    DoStopBtn->setObjectName(QStringLiteral("DoStopBtn"));
    DoStopBtn->setGeometry(200, 144, 99, 41);
    DoStopBtn->setAutoDefault(false);
    TimeElapsedLabel =
        makeLabel(this, "TimeElapsedLabel", QStringLiteral("Time Elapsed:"), 24, 206, 160);
    EstimatedTimeLabel =
        makeLabel(this, "EstimatedTimeLabel", QStringLiteral("Estimated Time:"), 192, 206, 289);

    ExecuteTaskTimer = makeTimer(this, "ExecuteTaskTimer", 100);
    EstimatedTimer = makeTimer(this, "EstimatedTimer", 100);
    ElapsedTimer = makeTimer(this, "ElapsedTimer", 1000);

    connect(DoStopBtn, &QPushButton::clicked, this, &TProgressFrm::DoStopBtnClick);
    connect(ExecuteTaskTimer, &QTimer::timeout, this, &TProgressFrm::ExecuteTaskTimerTimer);
    connect(EstimatedTimer, &QTimer::timeout, this, &TProgressFrm::EstimatedTimerTimer);
    connect(ElapsedTimer, &QTimer::timeout, this, &TProgressFrm::ElapsedTimerTimer);
}

TProgressFrm::~TProgressFrm() {
    // A window destroyed in the middle of a run (only possible from outside the run loop) must not
    // leave a worker or an encoder behind.
    if (WorkerThread.joinable()) {
        Stopped = true;
        if (EncoderProcess) EncoderProcess->kill();
        WorkerThread.join();
    }
}

// ---- window events --------------------------------------------------------------------------

void TProgressFrm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TProgressFrm::FormShow() {
    OverwriteAnswer = 0;
    if (!runStarted_) ExecuteTaskTimer->start();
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
    return ExecuteTaskTimer->isActive() || running_;
}

void TProgressFrm::ExecuteTaskTimerTimer() {
    ExecuteTaskTimer->stop();
    BeginConversion();
}

void TProgressFrm::ElapsedTimerTimer() {
    ++ElapsedSeconds;
    TimeElapsedLabel->setText(QStringLiteral("Time Elapsed: ") + TimeText(ElapsedSeconds));
}

void TProgressFrm::EstimatedTimerTimer() {
    if (estimateCounting_) ++EstimateTicks;
}

void TProgressFrm::ShowEstimatedTime(std::int64_t estimateTicks) {
    const std::int64_t elapsedTicks = std::int64_t{ElapsedSeconds} * 10;
    const std::int64_t seconds = estimateTicks >= elapsedTicks
                                     ? RoundHalfEven(static_cast<double>(estimateTicks) / 10.0)
                                     : ElapsedSeconds;
    EstimatedTimeLabel->setText(QStringLiteral("Estimated Time: ") + TimeText(seconds));
}

void TProgressFrm::DoStopBtnClick() {
    // Stopped first, then the signal: a worker that starts its encoder after the kill found no
    // process still sees Stopped and ends the encoder itself.
    Stopped = true;
    if (EncoderProcess) EncoderProcess->kill();
    wakeWaiter();
}

// ---- pure helpers ---------------------------------------------------------------------------

QString TProgressFrm::TimeText(std::int64_t seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60);
}

std::int64_t TProgressFrm::RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto result = static_cast<std::int64_t>(floor);
    if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0))) ++result;
    return result;
}

QString TProgressFrm::DestinationFileFor(const QString& source,
                                         const TCommonConversionParameters& parameters) {
    const QString format = parameters.FileFormat;
    const QString extension =
        QStringLiteral(".") + (format == QLatin1String("psp") ? QStringLiteral("mp4") : format);
    const QString name = withExtension(namePart(source), extension);
    return (parameters.DestinationMode == 1 ? parameters.DestinationFolder : folderPart(source)) +
           name;
}

bool TProgressFrm::ParseProgressTenths(const QByteArray& rawChunk, std::int64_t& tenths) {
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

// ---- the run --------------------------------------------------------------------------------

TFileInfo TProgressFrm::CurrentFileInfo() const {
    if (CurrentIndex < 0 || CurrentIndex >= Files.size()) return TFileInfo{};
    return Files.at(CurrentIndex);
}

TEncoderCommand TProgressFrm::BuildCommandLine() const {
    TExecStrCalculator calculator;
    calculator.FileInfo = CurrentFileInfo();
    calculator.Parameters = Parameters;
    calculator.SourceFile = SourceFile;
    calculator.DestinationFile = DestinationFile;
    return calculator.CalculateCommand();
}

void TProgressFrm::BeginConversion() {
    if (runStarted_) return;  // one run per window
    runStarted_ = true;
    running_ = true;

    int startedConversions = 0;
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
        FileConversionProgress->setValue(0);
        ElapsedTimer->stop();
        if (CheckOverwrites()) {
            ++CurrentIndex;
            continue;
        }

        ElapsedTimer->start();
        Finished = false;
        ++startedConversions;
        FileNameLabel->setText(info.FileName);
        CurrentConversingLabel->setText(
            QStringLiteral("Files %1 of %2").arg(CurrentIndex + 1).arg(fileCount));

        const WorkerOutcome outcome = runWorker();
        if (Stopped) {
            // The stopped file's partial output goes, with a log left beside it.
            QFile::remove(DestinationFile + QStringLiteral(".log"));
            QFile::remove(DestinationFile);
        } else {
            afterConversion(outcome);
        }

        ++CurrentIndex;
        TotalProgressBase = FilesConversionProgress->value();
    }

    ElapsedTimer->stop();
    EstimatedTimer->stop();
    estimateCounting_ = false;
    reportFailures();
    hide();
    if (startedConversions > 0 && !Stopped && Parameters.DestinationMode == 1)
        Shell::instance().exploreFolder(this, Parameters.DestinationFolder);
    running_ = false;
    done(Stopped ? QDialog::Rejected : QDialog::Accepted);
}

bool TProgressFrm::CheckOverwrites() {
    const std::uint8_t mode = Parameters.OverwriteMode;
    if ((mode == 0 || mode == 1) && sameFile(DestinationFile, SourceFile)) return true;
    if (FileSizeByName(DestinationFile) == 0) return false;

    switch (mode) {
        case 0: {
            if (OverwriteAnswer != TOverwriteFilePromt::AnswerYesAll &&
                OverwriteAnswer != TOverwriteFilePromt::AnswerNoAll) {
                TOverwriteFilePromt prompt(this);
                prompt.FileName = DestinationFile;
                prompt.exec();
                // A prompt closed without an answer counts as No.
                OverwriteAnswer = prompt.Answer == TOverwriteFilePromt::AnswerNone
                                      ? std::uint8_t{TOverwriteFilePromt::AnswerNo}
                                      : prompt.Answer;
            }
            return OverwriteAnswer == TOverwriteFilePromt::AnswerNo ||
                   OverwriteAnswer == TOverwriteFilePromt::AnswerNoAll;
        }
        case 2:
            return true;
        case 3:
            do {
                DestinationFile = newNameFor(DestinationFile);
            } while (FileSizeByName(DestinationFile) != 0);
            return false;
        default:  // Replace, and any value without a meaning of its own
            return false;
    }
}

QString TProgressFrm::newNameFor(const QString& destination) const {
    // "_1" goes before the extension the destination already has, so a "psp" output stays .mp4.
    const QString name = namePart(destination);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    const QString stem = dot < 0 ? name : name.left(dot);
    return folderPart(destination) + stem + QStringLiteral("_1") +
           (extension.isEmpty() ? QStringLiteral(".") + Parameters.FileFormat : extension);
}

TProgressFrm::WorkerOutcome TProgressFrm::runWorker() {
    workerOutcome_ = WorkerOutcome{};
    workerDoneSeen_ = false;
    workerTotalStart_ = FilesConversionProgress->value();
    EncoderProcess = std::make_unique<Process>();
    try {
        WorkerThread = std::thread(&TProgressFrm::ConversionThreadProc, this);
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

void TProgressFrm::waitForWorker(bool untilFinished) {
    // A nested loop keeps the window painting and serves Stop and the timers meanwhile.
    QEventLoop loop;
    waitLoop_ = &loop;
    while (!workerDoneSeen_ && (untilFinished || !Stopped)) loop.exec();
    waitLoop_ = nullptr;
}

void TProgressFrm::wakeWaiter() {
    if (waitLoop_) waitLoop_->quit();
}

void TProgressFrm::handOver(std::function<void()> change) {
    QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

void TProgressFrm::ConversionThreadProc() {
    WorkerOutcome outcome;
    try {
        // A duration that cannot be read leaves the file bar where it is, like a duration of 0.
        const std::int64_t fileTenths =
            std::max<std::int64_t>(0, durationTenths(CurrentFileInfo().Duration));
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

            // The worker's own copies of the bar positions.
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
                        // A file or a run without duration leaves its bar where it is.
                        if (fileTenths > 0) {
                            filePosition = std::min<std::int64_t>(
                                100, RoundHalfEven(static_cast<double>(position) /
                                                   static_cast<double>(fileTenths) * 100.0));
                            const int value = static_cast<int>(filePosition);
                            handOver([this, value] { FileConversionProgress->setValue(value); });
                        }
                        if (totalTenths > 0) {
                            const std::int64_t candidate =
                                totalBase + RoundHalfEven(static_cast<double>(position) * 100.0 /
                                                          static_cast<double>(totalTenths));
                            if (candidate > totalPosition) {
                                totalPosition = std::min<std::int64_t>(100, candidate);
                                const int value = static_cast<int>(totalPosition);
                                handOver(
                                    [this, value] { FilesConversionProgress->setValue(value); });
                            }
                        }
                        const QString text = QStringLiteral("Total: %1%").arg(totalPosition);
                        handOver([this, text] { TotalProgressLabel->setText(text); });
                        if (filePosition >= 100) break;
                    }
                }
                if (totalPosition > 0) {
                    const std::int64_t total = totalPosition;
                    handOver([this, total] {
                        ShowEstimatedTime(RoundHalfEven(static_cast<double>(EstimateTicks) * 100.0 /
                                                        static_cast<double>(total)));
                    });
                }
            }
            // Whatever the encoder still writes is read and dropped until it closes the stream.
            while (EncoderProcess->read(buffer, kChunkSize) > 0) {
            }
            outcome.exitStatus = EncoderProcess->wait();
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

bool TProgressFrm::conversionFailed(const WorkerOutcome& outcome) const {
    return !outcome.commandBuilt || !outcome.started || outcome.exitStatus != 0 ||
           FileSizeByName(DestinationFile) == 0;
}

bool TProgressFrm::conversionVerified(const WorkerOutcome& outcome) {
    if (conversionFailed(outcome)) return false;
    const std::int64_t sourceTenths = durationTenths(CurrentFileInfo().Duration);
    if (sourceTenths < 0) return false;
    // The output's own description must show a picture and the source's length.
    TFileInfo output;
    TFileInfoParser probe(DestinationFile);
    probe.ShowErrors = false;
    probe.Probe(output);
    if (output.VideoCodec.isEmpty() || output.Duration.isEmpty()) return false;
    const std::int64_t outputTenths = durationTenths(output.Duration);
    if (outputTenths < 0) return false;
    const double tolerance = std::max(10.0, 0.02 * static_cast<double>(sourceTenths));
    return std::abs(static_cast<double>(outputTenths - sourceTenths)) <= tolerance;
}

void TProgressFrm::afterConversion(const WorkerOutcome& outcome) {
    if (conversionFailed(outcome)) FailedFiles.append(SourceFile);
    // The times are copied before the source may go, because the copy reads the source.
    if (Parameters.KeepOriginalDates && QFileInfo::exists(DestinationFile))
        CopyFileTimes(SourceFile, DestinationFile);
    // A source is deleted only when its output is known to be good.
    if (Parameters.DeleteSource && conversionVerified(outcome)) QFile::remove(SourceFile);
}

void TProgressFrm::reportFailures() {
    if (FailedFiles.isEmpty()) return;
    QStringList lines;
    for (const QString& file : FailedFiles)
        lines.append(QStringLiteral("The file \"%1\" could not be converted.").arg(file));
    Dialogs::instance().messageBox(this, lines.join(QLatin1Char('\n')), QStringLiteral("Warning"),
                                   Dialogs::Icon::Warning, Dialogs::Ok);
}

}  // namespace quenlix
