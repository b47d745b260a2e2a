#pragma once

#include "session/ConversionSession.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace quenlix {

class TFileInfoManager;

// Adds many files to the conversion list without blocking the window: the encoder describes the
// files on a small worker pool (two at a time by default), and the rows arrive on the thread
// that owns the adder in the order the paths were given, as AddFiles would add them. Each file is
// described by ConversionSession::Describe; the files that cannot be added (and those an add's
// inputs left out, see Add(TSessionInputs)) come back after the batch's end, each with its
// reason, as one LeftOutFiles: the adder itself shows nothing.
//
// Add() while a batch runs appends to it (a drop during a load). Cancel() stops: rows already
// added stay, nothing more is added. Finished is emitted once per batch.
class TBatchAdder : public QObject {
    Q_OBJECT

public:
    explicit TBatchAdder(TFileInfoManager* manager, QObject* parent = nullptr);
    ~TBatchAdder() override;  // cancels and waits for the probes in flight

    // Queues `paths` (added in this order after anything queued before). Empty: nothing happens.
    void Add(const QStringList& paths);
    // Queues the inputs' files; what the inputs left out is reported with the batch's own (at
    // once when there is nothing to describe and no batch runs).
    void Add(const TSessionInputs& inputs);
    // Stops the batch; emits Finished(added, true) once the probes in flight have ended.
    void Cancel();

    bool IsRunning() const;
    // Paths handled so far (added or skipped) and paths in the batch.
    int Done() const;
    int Total() const;

    // The number of probes run at the same time (1 or more; default 2). Takes effect for the next
    // probes started.
    void SetParallelProbes(int count);

    // "i of N", the progress text.
    static QString ProgressText(int done, int total);

Q_SIGNALS:
    // A batch begins (the first Add while idle).
    void Started(int total);
    // After each path handled, and when Add grows the total.
    void Progress(int done, int total);
    // The batch ended: `added` rows were added; `cancelled` when Cancel stopped it.
    void Finished(int added, bool cancelled);
    // Right after Finished, when anything was left out: each file with its reason, the inputs'
    // first, then the described files' in the order given. Also on its own, for an Add of inputs
    // that leaves everything out while no batch runs.
    void LeftOutFiles(const QList<quenlix::TLeftOut>& files);

private:
    struct State;
    void queue(const QStringList& paths, const QList<TLeftOut>& leftOut);
    void startProbes();
    void deliver();
    void probeEnded(int index);

    TFileInfoManager* manager_;
    std::shared_ptr<State> state_;
};

}  // namespace quenlix
