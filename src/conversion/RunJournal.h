#pragma once

#include "conversion/ConversionRun.h"
#include "encoder/ConversionParameters.h"
#include "encoder/FileInfoParser.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace quenlix {

// A run's state kept on disk while it goes, so that a run ended by a crash, a kill or a power
// cut can be gone on with at the next start: the files and the settings, the report of every
// file handled, and the file being converted with its hidden temporary output. Each change
// replaces the whole record atomically (written beside it, written through to the disk,
// renamed over it, the folder written through), so the file on disk is always one whole state.
//
// Each run has a record of its own ("run-<id>.json" in Folder()) and holds a lock on
// "run-<id>.lock" for as long as it lives, so that two runs at once never take each other's
// record for an interrupted one: a record whose lock can be taken belongs to no running run.
// A run that ends (every file handled, or stopped by the user) removes its record; one stopped
// because the program is made to end (KeepForLater(): a log-out or a shut-down) keeps it.
class RunJournal : public QObject {
    Q_OBJECT

public:
    // What a record holds.
    struct Record {
        QString id;
        std::int64_t startedMs = 0;  // wall clock, ms since 1970: the newest is offered first
        TCommonConversionParameters parameters;
        TFileInfoArray files;  // in list order
        bool deleteWithoutTrash = false;
        // The files handled, in run order.
        QList<ConversionRun::FileReport> finished;
        // The file being converted (-1: none), its destination and hidden temporary output, and
        // what stood at the destination when its conversion began (nothing, or that entry:
        // device, inode, time of its last status change).
        int current = -1;
        QString currentDestination;
        QString currentPart;
        bool destinationWasFree = true;
        std::uint64_t destinationDevice = 0;
        std::uint64_t destinationInode = 0;
        std::int64_t destinationChangedNs = 0;
    };

    // How an interrupted run goes on, decided from its record and what is on the disk now.
    struct ResumePlan {
        // Reported as they were and not converted again: files converted (verified or kept as
        // incomplete) and files skipped. Files that failed or were stopped are converted again.
        QList<ConversionRun::FileReport> earlier;
        // The file whose output had been put in place, unchecked: checked, not converted again.
        int placedIndex = -1;
        QString placedDestination;
        // Files that had been begun and are converted again from their beginning: the one in
        // progress, and those stopped.
        QList<int> restarted;
        int done = 0;   // earlier.size()
        int total = 0;  // the run's files
    };

    // A record found at start whose run is not running any more, its lock held by `journal`.
    struct Interrupted {
        std::unique_ptr<RunJournal> journal;
        Record record;
    };
    struct Found {
        std::vector<Interrupted> runs;  // newest first
        // Records that could not be read, each said in a sentence; such a record is removed
        // (it is only ever the program's own) so that it is not met again.
        QStringList problems;
    };

    // Where the records live: "Interrupted runs" in the user's data folder ("Quenlix" under the
    // generic data location, where an installed copy keeps the remembered list).
    static QString DefaultFolder();
    // A new record for a run about to start, locked. Null, with the reason in `error`, when the
    // folder cannot be made or the lock cannot be had.
    static std::unique_ptr<RunJournal> Create(const QString& folder, QString* error = nullptr);
    // The records in `folder` of runs that are not running.
    static Found FindInterrupted(const QString& folder);

    // Reading and writing a record as text.
    static QByteArray Encode(const Record& record);
    static bool Decode(const QByteArray& bytes, Record& record, QString* error = nullptr);

    static ResumePlan PlanResume(const Record& record);
    // "A conversion was interrupted: 12 of 40 files done. Continue?"
    static QString OfferText(const ResumePlan& plan);
    // One sentence for each of plan.restarted, naming its source.
    static QStringList RestartNotices(const Record& record, const ResumePlan& plan);

    ~RunJournal() override;  // the lock is let go; the record stays unless it was removed

    QString path() const { return path_; }
    const Record& record() const { return record_; }

    // Follows `run` (which becomes this journal's parent): the record is written now, with
    // the run's parameters and files, and again as each file starts and ends; it is removed when
    // the run ends, unless KeepForLater() was called. `resumed`: the record of the interrupted
    // run `run` goes on with (its reports are kept in the record from the start).
    void Attach(ConversionRun& run, const Record* resumed = nullptr);
    // The run is being stopped because the program must end (not by its user): its record is
    // kept for the next start.
    void KeepForLater() { keep_ = true; }
    // The interrupted run is not gone on with: its file in progress's temporary output, if it
    // is still there, and the record are removed. Nothing else is touched.
    void Decline();
    // The hidden temporary output of the file an interrupted run was converting, if it is still
    // there (a regular file at exactly that name): removed.
    // First waits for the encoder of that file to end, should it still be running (a program
    // killed outright leaves it running for a moment): see EndStaleEncoder().
    static void RemoveStalePart(const Record& record);
    // Waits until no encoder of this user converts the file an interrupted run was converting
    // (it is found by its temporary output's tag), ending it after `graceMs`.
    static void EndStaleEncoder(const Record& record, int graceMs = 5000);

    // Writes `record` now, atomically; false with the reason on failure.
    bool Write(const Record& record, QString* error = nullptr);
    // Removes the record (and the lock's file).
    void Remove();

Q_SIGNALS:
    // Writing the record failed: the run goes on, but it could not be gone on with after a
    // crash. Sent once until a write succeeds again.
    void writeFailed(const QString& error);

private:
    RunJournal(QString path, QString lockPath, int lockFd);
    void save();
    static std::unique_ptr<RunJournal> lock(const QString& path, bool create, QString* error);

    QString path_;
    QString lockPath_;
    int lockFd_ = -1;
    Record record_;
    bool keep_ = false;
    bool failing_ = false;
    bool removed_ = false;
    int placedIndex_ = -1;  // resumed: the file whose output is only checked
};

}  // namespace quenlix
