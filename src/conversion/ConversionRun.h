#pragma once

#include "encoder/ConversionParameters.h"
#include "encoder/ExecuteStringCalculator.h"
#include "encoder/FileInfoParser.h"
#include "encoder/SizeFit.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QTimer;

namespace quenlix {

class MediaDescriber;
class Process;

// One conversion run as a job, without any window: converts the files one after another, each
// in a worker thread that runs the encoder and then checks its output, and reports everything
// through signals. Nothing in it waits: start() returns at once and the run advances when its
// worker reports back, so it needs a running Qt event loop (QCoreApplication is enough).
//
// A front end, with a window or without one:
//   ConversionRun run;
//   run.setParameters(parameters);       // the run's settings
//   run.setFiles(files);                 // one record per file
//   connect(&run, &ConversionRun::overwriteQuestion, ...);  // or setUnattendedAnswer(...)
//   connect(&run, &ConversionRun::fileFinished, ...);       // and the progress signals
//   connect(&run, &ConversionRun::finished, ...);
//   run.start();
//   ... answerOverwrite(answer) after each overwriteQuestion; pauseNow(), pause() (after this
//   file), resume() and stop() at any time.
// An overwrite question (destination exists, policy Ask) waits for answerOverwrite(). Without a
// receiver of overwriteQuestion and without an unattended answer, every question is answered
// No: nothing a user owns is overwritten unasked. One run per object.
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

    enum class State : std::uint8_t {
        Idle,        // not started yet
        Examining,   // naming the next file and applying the overwrite policy
        Asking,      // waiting for answerOverwrite()
        Converting,  // the encoder runs
        Checking,    // the finished output is being described and measured
        Paused,      // between two files, waiting for resume()
        Suspended,   // held in the middle of a file (pauseNow()): the encoder, or the output
                     // check, is stopped where it is until resume()
        Finished     // over: every file handled, or stopped
    };

    // What became of one listed file.
    enum class FileResult : std::uint8_t {
        Converted,   // the output holds the whole file
        Incomplete,  // an output was made but it is not the whole file; it is kept
        Failed,      // no usable output
        Skipped,     // not converted: the source was gone, or the destination was kept
        Stopped      // the run was stopped while this file was converted; its partial output
                     // removed
    };

    // Why a file did not end as converted. The words are ReasonText()'s: one table, the same
    // for every front end.
    enum class Reason : std::uint8_t {
        None,
        SourceMissing,       // the source was gone at its turn
        SourceEmpty,         // the source was empty at its turn
        DestinationKept,     // the destination exists and the policy or the answer kept it
        NoCommandLine,       // the settings give no command line for this file
        EncoderNotStarted,   // the encoder program could not be started
        EncoderFailed,       // the encoder ended with an error (its last message kept)
        NoOutput,            // the encoder wrote no output
        OutputUnreadable,    // the output does not describe itself as a video
        OutputShort,         // the output's duration is not the source's
        SourceChanged,       // the source's size or time changed while it was converted
        CheckUnfinished,     // the output check did not finish within its time limit
        NotFlushed,          // the output could not be written through to the disk
        Stopped,             // the run was stopped during this file
        DiskFull,            // the disk filled up while the output was written
        NoSpace,             // not converted: the disk was still too full after an earlier file
        StoppedDuringCheck,  // the output is complete and kept, but the run was stopped before
                             // it was verified
        Stalled,             // the conversion made no progress for the stall limit; ended
        EncoderKilled,       // the encoder was ended by a signal from outside (encoderSignal)
        EncoderCrashed,      // the encoder crashed (encoderSignal)
        SourceNotDeleted,    // converted and verified, but the source could not be deleted
        SourceNotTrashed,    // converted and verified, but the source could not be moved to the
                             // trash; it is kept
        DeviceMayNotPlay,    // converted and whole, but outside its device's limits
                             // (deviceProblems): its source is kept
        SourceCutShort       // the source ends before its stated length (a recording cut
                             // short): what it holds was converted and kept (encoderMessage)
    };

    // What became of a converted file's source when the run was to delete it.
    enum class SourceFate : std::uint8_t {
        Untouched,    // not to be deleted, or not converted
        Trashed,      // moved to the desktop's trash (trashedAs)
        Deleted,      // deleted for good: its file system has no trash, and that was agreed
        KeptNoTrash,  // kept: its file system has no trash
        Kept          // kept: removing it failed (the reason says why)
    };

    struct FileReport {
        int index = -1;  // in the files given to setFiles()
        QString source;
        QString destination;
        FileResult result = FileResult::Failed;
        Reason why = Reason::None;
        QString encoderMessage;          // the encoder's last error line, if it printed one
        std::int64_t outputTenths = -1;  // the output's duration, when it was measured
        std::int64_t sourceTenths = -1;  // the listed duration, when it can be read
        int encoderSignal = 0;           // the signal that ended the encoder, 0 for none
        int stalledSeconds = 0;          // with Reason::Stalled: the time without progress
        QString detail;                  // the system's words for a failed step (deleting)
        SourceFate sourceFate = SourceFate::Untouched;
        QString trashedAs;  // with SourceFate::Trashed: where the source is in the trash
        // With Reason::DeviceMayNotPlay: what the device may not play ("level 3.1 above its
        // 3.0"), the device's name, and whether the source was kept though it was to be deleted.
        QStringList deviceProblems;
        QString deviceName;
        bool sourceKept = false;
        // ReasonText(*this): empty for a converted file, except one whose source could not be
        // deleted
        QString reason;
        // The sound and subtitles taken from the file (TrackChoiceText): "Sound: English;
        // subtitles: forced English burnt in"; empty where the file had nothing to choose.
        QString tracks;
        // In a run that keeps to a size: the video rate the file was converted at (0 outside
        // one), the size planned for it, its output's size, and whether it was converted a
        // second time at a lower rate to keep to the size.
        double fitVideoKbps = 0;
        std::int64_t fitShareBytes = 0;
        std::int64_t outputBytes = -1;
        bool fitRedone = false;
    };

    struct Summary {
        int converted = 0;
        // Of the converted files, those outside their device's limits, and the device's name.
        int mayNotPlay = 0;
        QString device;
        int incomplete = 0;
        int failed = 0;
        int skipped = 0;
        bool stopped = false;
        // With stopped: the files the stop left unconverted (the one stopped, those after it).
        int notConverted = 0;
        int trashed = 0;           // sources moved to the trash
        int deleted = 0;           // sources deleted for good
        int keptWithoutTrash = 0;  // sources kept because their file system has no trash
        // In a run that keeps to a size: what became of the size (TSizeFit::SummaryText), and
        // whether the outputs went over it.
        QString sizeFit;
        bool sizeMissed = false;
    };

    // The box a front end shows at the end of a run: empty text when there is nothing to say
    // (every file went well and the run was not stopped).
    struct EndMessage {
        QString text;     // the sentences: a heading, the counts, what the stop and the sources
        QString details;  // FailureReport(): one file and its reason after another; may be empty
        bool warning = false;  // some file did not end as it should (otherwise: only stopped)
        // The box's title without details: "Conversion stopped", "Conversion finished" (a run
        // kept to a size says what it reached), "Warning" where it went over the size.
        QString caption;
    };

    explicit ConversionRun(QObject* parent = nullptr);
    ~ConversionRun() override;  // a worker still running is stopped and waited for

    // ---- before start() ----
    void setParameters(const TCommonConversionParameters& parameters);
    // One record per file, in list order.
    void setFiles(const TFileInfoArray& files);
    // Answers every overwrite question at once, without emitting overwriteQuestion (a front end
    // with no one to ask). AnswerNone, the default, asks.
    void setUnattendedAnswer(std::uint8_t answer);
    // How long the check of a finished output may take before the file is reported as not
    // verified (its source is then never deleted); an output measured for its device's limits
    // gets a second more for every 16 MiB of it.
    void setOutputCheckTimeLimit(int milliseconds);
    // How long a conversion may go without a progress line from the encoder and without its
    // output growing before the encoder is ended and the file reported as stalled (the run then
    // goes on). Two minutes by default. Time held by pauseNow() does not count.
    void setStallTimeLimit(int milliseconds);
    // With DeleteSource: a source whose file system has no trash is deleted for good (the user
    // agreed to that before the run) instead of kept. Off by default.
    void setDeleteWithoutTrash(bool deleteForGood);
    // The program that describes finished outputs, kept running for the whole run as
    // `program -describe-stdin` (see MediaDescriber); the encoder when empty (the default).
    void setOutputCheckProgram(const QString& program);
    // The clock the elapsed time is read from: milliseconds on a monotonic scale. The system's
    // monotonic clock by default; tests give one they move by hand.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    // Keeps the run to a size: each file is converted at the rate `fit` plans for it, the
    // difference between its output and its share is carried to the files still to come, and a
    // file over its share where the size would be missed is converted again once at a corrected
    // rate (its first output stays until the second is verified and put in its place).
    void setSizeFit(const TSizeFit& fit);
    // Goes on with a run that was interrupted: `earlier` are the reports of the files it had
    // handled, which are reported again in their turn and not converted again (their outputs
    // keep their names); file `placedIndex`'s output had been put in place at
    // `placedDestination` but not checked: it is checked, not converted again (-1 for none).
    void setResume(const QList<FileReport>& earlier, int placedIndex = -1,
                   const QString& placedDestination = QString());

    // ---- what a front end reads ----
    const TCommonConversionParameters& parameters() const { return parameters_; }
    const TFileInfoArray& files() const { return files_; }
    // The size the run keeps to, as it stands; nullptr when it keeps to none.
    const TSizeFit* sizeFit() const { return sizeFit_ ? &*sizeFit_ : nullptr; }
    // The settings the current file is converted with: the run's, with the fit's video rate.
    TCommonConversionParameters CurrentParameters() const;
    bool deleteWithoutTrash() const { return deleteWithoutTrash_; }
    int fileCount() const;
    State state() const { return state_; }
    bool isRunning() const { return state_ != State::Idle && state_ != State::Finished; }
    bool isStopped() const { return stopped_; }
    // pause() or pauseNow() was asked for and resume() not yet: the run waits, or will wait
    // once the current file is done.
    bool isPauseRequested() const { return pauseRequested_; }
    // Waiting for resume(): between two files, or held in the middle of one.
    bool isPaused() const { return state_ == State::Paused || state_ == State::Suspended; }
    // The worker of the current file has ended.
    bool isWorkerFinished() const { return workerFinished_; }
    int currentIndex() const { return currentIndex_; }
    QString sourceFile() const { return sourceFile_; }
    QString destinationFile() const { return destinationFile_; }
    // The current conversion's hidden temporary output (known from fileStarted() on).
    QString partPath() const { return partPath_; }
    // The last overwrite answer; Yes All and No All hold for the rest of the run.
    std::uint8_t overwriteAnswer() const { return overwriteAnswer_; }
    // Whole seconds spent converting, on a monotonic clock: not asking, not skipping, not
    // paused.
    int elapsedSeconds() const;
    qint64 elapsedMilliseconds() const;
    int estimateTicks() const { return estimateTicks_; }  // 100 ms ticks awaiting the encoder
    int totalProgressBase() const { return totalProgressBase_; }
    int startedConversions() const { return startedConversions_; }
    QList<FileReport> reports() const { return reports_; }
    Summary summary() const;
    // Source paths of the files that failed, and of those converted incompletely, in run order.
    QStringList failedFiles() const;
    QStringList incompleteFiles() const;
    // The destination folder is worth opening: files go there, at least one conversion was
    // started, and the run was not stopped.
    bool OpensDestinationFolder() const;
    // Every file that failed, was converted incompletely or was gone at its turn, in run order:
    // a line naming it, then a line with its reason; empty when every file went well.
    QString FailureReport() const;
    // The sentence that opens the end-of-run box for FailureReport().
    static QString FailureReportHeading();
    // The counts of a run: "Converted: 3, incomplete: 0, failed: 1, skipped: 2."
    static QString SummaryText(const Summary& summary);
    // What a run's end adds to its counts, one sentence each, in this order: that it was
    // stopped and how many files were not converted, then how many sources went to the trash,
    // were deleted for good, or were kept for want of a trash. Empty for a run that went on to
    // its end and removed no source.
    static QStringList SummaryNotes(const Summary& summary);
    // The end box of a run with `summary` over `fileCount` files, whose FailureReport() is
    // `failureReport`.
    static EndMessage EndMessageOf(const Summary& summary, int fileCount,
                                   const QString& failureReport);
    EndMessage endMessage() const;

    // The file at currentIndex(), a copy (an empty record past the end).
    TFileInfo CurrentFileInfo() const;
    // The encoder command of the current file. Throws EConvertError when it cannot be built.
    TEncoderCommand BuildCommandLine() const;
    static TEncoderCommand BuildCommandLine(const TFileInfo& info,
                                            const TCommonConversionParameters& parameters,
                                            const QString& source, const QString& destination);

    // The words for why `report`'s file did not end as converted (empty when it did, unless its
    // source could not be deleted).
    static QString ReasonText(const FileReport& report);
    // The exit status with which the encoder says its complete output is kept under its
    // temporary name because the destination's name was taken meanwhile (see the worker).
    static constexpr int kEncoderNameTakenStatus = 3;
    // The exit statuses with which the encoder says the source ends before its stated length:
    // the output holds what there is (its last line says how much) and is in place, or, where
    // the name was taken, kept under its temporary name as with kEncoderNameTakenStatus. Such an
    // output never replaces a file.
    static constexpr int kEncoderIncompleteStatus = 4;
    static constexpr int kEncoderIncompleteNameTakenStatus = 5;
    // An output whose duration is within this many tenths of a second of its source's holds the
    // whole file; a longer gap means frames are missing (or were added). Converting a 10-second
    // clip with every distinct command line of the device files' models (best and lowest
    // level), each output described itself within 0.1 s of its source.
    static constexpr std::int64_t kWholeFileToleranceTenths = 10;

    // Nearest integer, a half going to the even neighbour.
    static std::int64_t RoundHalfEven(double value);
    // The seconds an estimate of `estimateTicks` shows: never less than the time already spent.
    static std::int64_t EstimatedSeconds(std::int64_t estimateTicks, std::int64_t elapsedSeconds);

public Q_SLOTS:
    // Starts the run and returns at once; the first file is examined from the event loop.
    void start();
    // Stops the run in any state: a question still open is dropped, the encoder or the output
    // check is ended, the stopped file's partial output is removed, no later file is handled.
    // finished() follows (at once when no worker has to end first).
    void stop();
    // The answer to the open overwrite question; ignored when none is open.
    void answerOverwrite(std::uint8_t answer);
    // Lets the current file finish, then waits before the next one until resume(): the run is
    // Paused, its elapsed time and estimate stand still. Asked before the first file, the run
    // waits before it. Ignored once the run is stopped or over.
    void pause();
    // Pauses at once: while a file converts (or its output is checked) the encoder, and the
    // program that checks, are held where they are (SIGSTOP to their process groups) and the
    // run is Suspended; the elapsed time, the estimate, the stall limit and the check's time
    // limit stand still until resume(). At any other moment the run waits before its next
    // conversion, as after pause(). stop() while held ends the encoder at once.
    void pauseNow();
    // Takes back a pause: a held file goes on from where it was, a run that waits goes on with
    // the next file; a pause still waiting for the current file to finish is dropped.
    void resume();

    // The elapsed timer's tick, every second of the run: shows the time spent converting.
    void ElapsedTimerTimer();
    // One 100 ms tick of the estimate timer; counts only while the worker awaits the encoder.
    void EstimatedTimerTimer();

Q_SIGNALS:
    void stateChanged(quenlix::ConversionRun::State state);
    // pause() (true) or resume() (false) took effect; the run enters or leaves State::Paused
    // through stateChanged().
    void pauseRequestChanged(bool requested);
    // The existing file `destination` would be overwritten by the conversion of file `index`
    // (`source`); the run waits for answerOverwrite().
    void overwriteQuestion(int index, const QString& source, const QString& destination);
    // A conversion starts: file `index` (from 0) of `count`, named `fileName`.
    void fileStarted(int index, int count, const QString& fileName);
    // The current file's percentage: 0 when a file is examined, then with every progress line
    // when the file's duration is known.
    void fileProgress(int percent);
    // File `report.index` is done with, whatever became of it (skipped files included).
    void fileFinished(const quenlix::ConversionRun::FileReport& report);
    // The whole run's percentage, with every progress line; it never decreases.
    void totalProgress(int percent);
    void elapsedChanged(int seconds);
    // The projected length of the whole run, in 100 ms ticks.
    void estimateChanged(qint64 ticks);
    // The run is over (all files handled, or stopped).
    void finished(const quenlix::ConversionRun::Summary& summary);

private:
    enum class Decision { Convert, Skip, Ask };
    // What the worker learnt about its file, handed over at its end.
    struct WorkerOutcome {
        bool commandBuilt = false;
        bool started = false;
        int exitStatus = -1;
        int exitSignal = 0;
        // The complete output is at `destination`: the encoder put it in place, or the worker
        // did under a free name.
        bool placed = false;
        QString destination;
        FileResult result = FileResult::Failed;
        Reason why = Reason::EncoderNotStarted;
        QString lastMessage;
        QString detail;  // the system's words for a failed step after the conversion
        std::int64_t outputTenths = -1;
        SourceFate sourceFate = SourceFate::Untouched;
        QString trashedAs;
        QStringList deviceProblems;  // what the device may not play in the output
    };
    // Which file a path names, and its state: a file replaced by another (a new inode) or
    // written to differs.
    struct FileIdentity {
        bool exists = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modifiedNs = -1;
        bool operator==(const FileIdentity&) const = default;
    };
    static FileIdentity identityOf(const QString& path);
    // The entry at a path itself (a link is itself), as the encoder is told which file it may
    // replace: device, inode and the time of its last status change.
    struct EntryIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t changedNs = 0;
        bool operator==(const EntryIdentity&) const = default;
    };
    static std::optional<EntryIdentity> entryOf(const QString& path);

    void setState(State state);
    void advance();
    Decision examineDestination();
    void resumeAfterAnswer();
    void skipCurrent(Reason why);
    void startConversion();
    void workerDone(const WorkerOutcome& outcome);
    void afterConversion(const WorkerOutcome& outcome);
    void record(FileResult result, Reason why, const WorkerOutcome* outcome = nullptr);
    void checkTimeLimitReached();
    void watchForStall();
    // The encoder's temporary output of the current file, if it is still there: removed.
    void removeOwnPart();
    // The encoder's arguments for the current file: the command's, and before the output path
    // the temporary output's tag and the one file it may replace.
    QStringList encoderArguments(const TEncoderCommand& command) const;
    // Puts the complete temporary output `part` in place at the first free name from
    // `destination` on, never replacing a file; the name taken, or empty with `error` set.
    QString placeUnderFreeName(const QString& part, const QString& destination, QString& error);
    void startClock();
    void stopClock();
    void enterPause();
    // pauseNow() while a file converts or is checked, and resume() after it.
    void suspendFile();
    void continueFile();
    void finish();
    void joinWorker();
    // Taken by this run: written by an earlier file, or the source of another listed file.
    bool reserved(const QString& path) const;
    QString freeNewName(const QString& destination) const;

    // The worker: runs the encoder, turns its progress output into signals, checks the output.
    void ConversionThreadProc();
    // The worker of an output put in place before an interruption: only checks it.
    void CheckThreadProc();
    // Whether the output at `destination` holds the whole of `info` (its result and reason go
    // into `outcome`); `cutShort`: the encoder said the source ends early.
    void judgeOutput(const QString& destination, const TFileInfo& info, bool cutShort,
                     WorkerOutcome& outcome);
    // Describes `output` with the check program; false when the check did not finish (stopped,
    // timed out, no program). `tenths` is -1 when no duration was read, `video` tells whether
    // the output describes a picture.
    // `deviceProblems` gets what the device may not play in it (DeviceCheck).
    bool checkOutput(const QString& output, bool& video, std::int64_t& tenths,
                     QStringList& deviceProblems);
    void handOver(std::function<void()> change);

    TCommonConversionParameters parameters_;
    TFileInfoArray files_;
    std::uint8_t unattendedAnswer_ = AnswerNone;
    int checkTimeLimit_ = 60000;
    QString checkProgram_;
    FileIdentity sourceBefore_;  // the source as it was when its conversion started
    // The file at the destination that the policy (or the answer) lets the output replace: the
    // one examined. Nothing else at that name is ever replaced.
    std::optional<EntryIdentity> replaceable_;
    // The tag of the encoder's temporary output, new for each conversion, and that file's path:
    // the only file the run removes when a conversion does not end well.
    QString partTag_;
    QString partPath_;
    std::atomic<bool> checkTimedOut_{false};
    QTimer* CheckTimer;
    // The stall watch, on the run's thread while the encoder converts.
    int stallLimit_ = 120000;
    bool deleteWithoutTrash_ = false;
    QTimer* StallTimer;
    qint64 lastActivityMs_ = 0;              // the last progress line or growth of the output
    qint64 lastWatchMs_ = 0;                 // the stall watch's last look
    std::int64_t lastPartSize_ = -1;         // the temporary output's size at the last look
    std::optional<EntryIdentity> partSeen_;  // the temporary output, once seen
    std::atomic<bool> stalled_{false};       // the stall watch ended the encoder

    State state_ = State::Idle;
    std::uint8_t overwriteAnswer_ = AnswerNone;
    std::int32_t currentIndex_ = 0;
    QString sourceFile_;
    QString destinationFile_;
    std::atomic<bool> stopped_{false};         // written by stop() only
    std::atomic<bool> workerFinished_{false};  // written by the worker only, at its end
    Clock clock_;
    qint64 clockStartMs_ = 0;  // the clock when the current converting period began
    qint64 convertedMs_ = 0;   // the converting periods before the current one
    bool clockRunning_ = false;
    bool pauseRequested_ = false;
    // While Suspended: the state to go back to, when the hold began, and how much of the check's
    // time limit was left (-1: the check's timer was not running).
    State suspendedFrom_ = State::Converting;
    qint64 suspendedAtMs_ = 0;
    int checkRemainingMs_ = -1;
    std::int32_t estimateTicks_ = 0;
    std::int32_t totalProgressBase_ = 0;
    std::int32_t totalPosition_ = 0;  // the overall position reported so far
    int startedConversions_ = 0;
    bool estimateCounting_ = false;  // switched by the worker's hand-overs
    bool diskFull_ = false;          // a file failed on a full disk: the next ones need room first
    QStringList writtenFiles_;       // destinations of the conversions started in this run
    QList<FileReport> reports_;
    // The current file's source was to be deleted and is kept: its output may not play.
    bool sourceKept_ = false;
    // The size to keep to, and, while a file is converted a second time for it, the outcome of
    // its first conversion and that output's entry (kept where the second does not succeed).
    std::optional<TSizeFit> sizeFit_;
    std::optional<WorkerOutcome> firstAttempt_;
    std::optional<EntryIdentity> firstOutput_;
    // The fit's verdict on the current file's outcome: true when it is converted again.
    bool fitRedo(WorkerOutcome& outcome);
    // An interrupted run gone on with (setResume()): the files handled before, and the file
    // whose output only needs its check.
    QList<FileReport> earlier_;
    int placedIndex_ = -1;
    QString placedDestination_;
    bool checkOnly_ = false;  // the current file's output is only checked

    QTimer* EstimatedTimer;
    QTimer* ElapsedTimer;

    // The worker and its two programs: the encoder, made before the worker starts and destroyed
    // after it has ended, and the describing encoder that checks the outputs, kept for the whole
    // run (started again after a kill). stop() only kills them.
    std::thread WorkerThread;
    std::unique_ptr<Process> EncoderProcess;
    std::unique_ptr<MediaDescriber> Describer;
};

}  // namespace quenlix
