#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QAbstractItemModel;
class QTimer;

namespace quenlix {

// Keeps a list file up to date while the list changes, so that a crash or a power cut loses
// nothing: shortly after a change (once the list has been quiet for a moment, and at the latest
// a few seconds after the first change of a long burst) the list's paths are taken on the calling
// thread and written on a worker thread, atomically (WritePlayList: beside the file, then
// renamed). The window never waits for the disk. A write not yet begun is replaced by a later
// one; writes never overlap and land in the order they were taken, so the file always ends with
// the latest list handed over.
class TListSaver : public QObject {
    Q_OBJECT

public:
    // The list as it is now; nullopt when nothing is to be written (the file is then left as it
    // is).
    using Snapshot = std::function<std::optional<QStringList>()>;
    // Writes `paths` to `fileName`; false with the reason in `error` on failure. Runs on the
    // worker thread.
    using Writer =
        std::function<bool(const QString& fileName, const QStringList& paths, QString* error)>;

    // The default delays: the quiet moment after a change, and the longest a change waits
    // while others keep coming.
    static constexpr int kQuietMs = 1000;
    static constexpr int kLongestMs = 5000;

    TListSaver(const QString& fileName, Snapshot snapshot, QObject* parent = nullptr);
    // Waits for a write in flight; a write not begun is dropped (call Finish() and write the
    // final state first where it matters).
    ~TListSaver() override;

    // Writes with `writer` instead of WritePlayList.
    void SetWriter(Writer writer);
    void SetDelays(int quietMs, int longestMs);
    // Every change of `model`'s rows (added, removed, moved, reset, renumbered) calls
    // ListChanged().
    void Watch(QAbstractItemModel* model);

    const QString& FileName() const { return fileName_; }
    // A write waits for its moment.
    bool IsScheduled() const;
    // Writes finished so far (successful or not).
    int WritesDone() const;
    // Waits until no write is waiting on the worker or running; false when `milliseconds`
    // passed first. Scheduled writes (IsScheduled()) are not waited for.
    bool WaitForIdle(int milliseconds = 30000);

public Q_SLOTS:
    // The list changed: a write is scheduled (or its moment moved on, within the longest wait).
    void ListChanged();
    // Takes the list now and hands it to the worker, replacing a write not yet begun.
    void WriteNow();
    // At close: no more writes; a scheduled or waiting write is dropped and the one in flight is
    // waited for, so that whatever the caller writes next is the last word.
    void Finish();

Q_SIGNALS:
    // A write failed; `error` names the file. Sent once until a write succeeds again.
    void WriteFailed(const QString& error);
    // A write succeeded.
    void Written();

private:
    void workerLoop();
    void reportResult(bool ok, const QString& error);

    QString fileName_;
    Snapshot snapshot_;
    Writer writer_;
    QTimer* quiet_ = nullptr;
    QTimer* longest_ = nullptr;
    bool finished_ = false;
    bool failing_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the worker: a write is waiting, or quit
    std::condition_variable idle_;  // WaitForIdle: the worker has nothing to do
    std::optional<QStringList> pending_;
    bool busy_ = false;
    bool quit_ = false;
    int writesDone_ = 0;
    std::thread worker_;
};

}  // namespace quenlix
