#pragma once

#include "encoder/ConversionParameters.h"
#include "encoder/ExecuteStringCalculator.h"
#include "encoder/FileInfoParser.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class QEventLoop;
class QTimer;

namespace quenlix {

class Process;

// One conversion run, without any window: converts every file of Files one after another, one
// worker thread per file, and reports what happens through signals. The owner fills Parameters
// and Files (one record per file followed by one empty closing record), connects the signals,
// sets AskOverwrite and calls BeginConversion, which returns when the run is over. It needs a
// Qt event loop (QCoreApplication): while a worker converts, BeginConversion keeps serving
// events, so Stop, the timers and the owner's own events go on. One run per object.
class ConversionRun : public QObject {
    Q_OBJECT

public:
    // The answers of an overwrite question.
    enum : std::uint8_t {
        AnswerNone = 0,  // no answer (the question was closed): counts as No
        AnswerYes = 1,
        AnswerNo = 2,
        AnswerYesAll = 3,
        AnswerNoAll = 4
    };

    explicit ConversionRun(QObject* parent = nullptr);
    ~ConversionRun() override;

    // The run state. Everything except Finished and Stopped belongs to the thread that runs
    // BeginConversion; the worker only reads the file fields while the run loop waits for it.
    std::uint8_t OverwriteAnswer = 0;  // the last answer; Yes All and No All hold for the run
    std::int32_t CurrentIndex = 0;
    std::thread WorkerThread;
    QString DestinationFile;
    QString SourceFile;
    std::atomic<bool> Stopped{false};   // written by Stop only
    std::atomic<bool> Finished{false};  // written by the worker only, at its end
    std::int32_t ElapsedSeconds = 0;    // seconds spent converting (not asking, not skipping)
    std::int32_t EstimateTicks = 0;     // 100 ms ticks spent waiting for the encoder
    std::int32_t TotalProgressBase = 0;
    TCommonConversionParameters Parameters;
    TFileInfoArray Files;

    // Source paths of the files whose conversion failed (no command line, no encoder, an error
    // status or no output), and of those whose output was made but is not the whole file (no
    // picture, or shorter or longer than the listed duration); both in run order. The outputs
    // of the second kind are kept, their sources never deleted.
    QStringList FailedFiles;
    QStringList IncompleteFiles;

    // Asked, on the run's thread, whether the existing file `destination` may be overwritten;
    // returns one of the answers above. Without it every such question is answered No.
    std::function<std::uint8_t(const QString& destination)> AskOverwrite;

    // Runs the whole job; returns when it is over (all files handled, or stopped).
    void BeginConversion();
    // Ends the running encoder and the run; the stopped file's partial output is removed and no
    // later file is handled.
    void Stop();

    // True when the current file must be skipped because of its destination; may give
    // DestinationFile a new name and change OverwriteAnswer.
    bool CheckOverwrites();
    TFileInfo CurrentFileInfo() const;
    // The encoder command of the current file. Throws EConvertError when it cannot be built.
    TEncoderCommand BuildCommandLine() const;

    bool IsRunning() const { return running_; }
    int StartedConversions() const { return startedConversions_; }
    // The destination folder is worth opening: files go there, at least one conversion was
    // started, and the run was not stopped.
    bool OpensDestinationFolder() const;
    // One line per failed or incomplete file, in run order; empty when every file went well.
    QString FailureReport() const;

    // The output path of `source`: its name with the usual file extension of the container
    // (OutputExtension), in the destination folder or beside the source, with exactly one
    // separator between folder and name.
    static QString DestinationFileFor(const QString& source,
                                      const TCommonConversionParameters& parameters);
    // The file extension, with its point, that players and file managers know for the encoder's
    // container `format`: ".mkv" for "matroska", ".m4v" for "ipod", ".mp4" for "psp"; a format
    // whose name is itself the usual extension gives that name.
    static QString OutputExtension(const QString& format);
    // Reads the encoder position of one chunk of its progress output (text up to the first NUL).
    // Returns false when the chunk has no "time=" marker or no value after it; else sets
    // `tenths` to the position in tenths of a second.
    static bool ParseProgressTenths(const QByteArray& chunk, std::int64_t& tenths);
    // Nearest integer, a half going to the even neighbour.
    static std::int64_t RoundHalfEven(double value);
    // The seconds an estimate of `estimateTicks` shows: never less than the time already spent.
    static std::int64_t EstimatedSeconds(std::int64_t estimateTicks, std::int64_t elapsedSeconds);
    // The output `output` of a file listed with `listedDuration` holds the whole file: it
    // describes itself with a picture and, when the listed duration can be read, a duration
    // within max(1 s, 2 %) of it.
    static bool OutputComplete(const QString& output, const QString& listedDuration);

public Q_SLOTS:
    void ElapsedTimerTimer();
    void EstimatedTimerTimer();

Q_SIGNALS:
    // A conversion starts: file `index` (from 0) of `count`, named `fileName`.
    void fileStarted(int index, int count, const QString& fileName);
    // The current file's percentage: 0 when a file is examined, then with every progress line
    // when the file's duration is known.
    void fileProgress(int percent);
    // The whole run's percentage, with every progress line; it never decreases.
    void totalProgress(int percent);
    void elapsedChanged(int seconds);
    // The projected length of the whole run, in 100 ms ticks.
    void estimateChanged(qint64 ticks);
    void finished();

private:
    enum class Result { Failed, Incomplete, Complete };
    // What the worker learnt about its file, published before Finished.
    struct WorkerOutcome {
        bool commandBuilt = false;
        bool started = false;
        int exitStatus = -1;
        Result result = Result::Failed;
    };

    void ConversionThreadProc();
    WorkerOutcome runWorker();
    void waitForWorker(bool untilFinished);
    void wakeWaiter();
    void handOver(std::function<void()> change);
    void afterConversion(const WorkerOutcome& outcome);
    // Taken by this run: written by an earlier file, or the source of another listed file.
    bool reserved(const QString& path) const;
    // The first name after `destination` by the new-name rule that is neither an existing file
    // nor reserved.
    QString freeNewName(QString destination) const;
    QString newNameFor(const QString& destination) const;

    QTimer* EstimatedTimer;
    QTimer* ElapsedTimer;

    // The encoder of the running conversion: made and destroyed by the run loop, started, read
    // and reaped by the worker, ended early only by Stop.
    std::unique_ptr<Process> EncoderProcess;
    WorkerOutcome workerOutcome_;
    std::int32_t workerTotalStart_ = 0;  // the overall position when the worker started
    std::int32_t totalPosition_ = 0;     // the overall position reported so far

    QStringList writtenFiles_;  // destinations of the conversions started in this run
    QStringList reportLines_;
    int startedConversions_ = 0;
    bool estimateCounting_ = false;  // switched by the worker's hand-overs
    bool workerDoneSeen_ = false;    // the worker's last hand-over has been carried out
    QEventLoop* waitLoop_ = nullptr;
    bool runStarted_ = false;
    bool running_ = false;
};

}  // namespace quenlix
