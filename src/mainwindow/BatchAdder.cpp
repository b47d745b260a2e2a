#include "mainwindow/BatchAdder.h"

#include "common/ThreadHandOver.h"
#include "encoder/MediaDescriber.h"
#include "mainwindow/FileInfoManager.h"

#include <QList>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace quenlix {

namespace {

// How far the probes may run ahead of the first row not yet added, per probe run at a time: a
// slow file then holds back only a few finished descriptions.
constexpr int kReadAheadPerProbe = 8;

// One path's probe, read on a worker: the description, or why the file cannot be added.
struct ProbeResult {
    TDescription description;
};

}  // namespace

struct TBatchAdder::State {
    std::mutex mutex;                                  // guards `probed` and `describers`
    std::vector<std::unique_ptr<ProbeResult>> probed;  // workers fill it, the owner empties it
    // Describing encoders not in use: each probe takes one (or starts one) and gives it back, so
    // a batch starts as many encoders as it runs probes at a time, not one per file. They are
    // ended when the batch is over.
    std::vector<std::unique_ptr<MediaDescriber>> describers;

    QStringList paths;
    QList<TLeftOut> leftOut;  // the batch's, reported at its end
    QStringList pending;      // queued while a cancelled batch waits for its probes
    QList<TLeftOut> pendingLeftOut;
    int nextToStart = 0;
    int nextToDeliver = 0;
    int inFlight = 0;
    int added = 0;
    int parallel = 2;
    bool running = false;
    bool cancelled = false;
    bool delivering = false;
    std::atomic<bool> stop{false};  // read by the workers: no more probes are wanted
    QThreadPool pool;
};

TBatchAdder::TBatchAdder(TFileInfoManager* manager, QObject* parent)
    : QObject(parent), manager_(manager), state_(std::make_shared<State>()) {
    state_->pool.setMaxThreadCount(state_->parallel);
}

TBatchAdder::~TBatchAdder() {
    state_->stop = true;
    state_->pool.waitForDone();
}

QString TBatchAdder::ProgressText(int done, int total) {
    return QStringLiteral("%1 of %2").arg(done).arg(total);
}

bool TBatchAdder::IsRunning() const {
    return state_->running;
}

int TBatchAdder::Done() const {
    return state_->nextToDeliver;
}

int TBatchAdder::Total() const {
    return static_cast<int>(state_->paths.size());
}

void TBatchAdder::SetParallelProbes(int count) {
    state_->parallel = qMax(1, count);
    state_->pool.setMaxThreadCount(state_->parallel);
}

void TBatchAdder::Add(const QStringList& paths) {
    queue(paths, {});
}

void TBatchAdder::Add(const TSessionInputs& inputs) {
    queue(inputs.Files, inputs.LeftOut);
}

void TBatchAdder::queue(const QStringList& paths, const QList<TLeftOut>& leftOut) {
    State& s = *state_;
    if (s.running && s.cancelled) {
        s.pending += paths;
        s.pendingLeftOut += leftOut;
        return;
    }
    if (paths.isEmpty()) {
        if (s.running) {
            s.leftOut += leftOut;
        } else if (!leftOut.isEmpty()) {
            Q_EMIT LeftOutFiles(leftOut);
        }
        return;
    }
    const bool starting = !s.running;
    s.paths += paths;
    s.leftOut += leftOut;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.probed.resize(s.paths.size());
    }
    if (starting) {
        s.running = true;
        s.added = 0;
        Q_EMIT Started(Total());
    }
    Q_EMIT Progress(Done(), Total());
    startProbes();
}

void TBatchAdder::Cancel() {
    State& s = *state_;
    if (!s.running || s.cancelled) return;
    s.cancelled = true;
    s.stop = true;
    s.pending.clear();
    s.pendingLeftOut.clear();
    if (!s.delivering) deliver();
}

void TBatchAdder::startProbes() {
    State& s = *state_;
    const int readAhead = s.parallel * kReadAheadPerProbe;
    while (!s.cancelled && s.inFlight < s.parallel && s.nextToStart < Total() &&
           s.nextToStart - s.nextToDeliver < readAhead) {
        const int index = s.nextToStart++;
        ++s.inFlight;
        std::weak_ptr<State> weak = state_;
        const QString path = s.paths[index];
        std::function<void()> probe = [this, weak, index, path] {
            TakeHandOver();
            auto result = std::make_unique<ProbeResult>();
            const std::shared_ptr<State> state = weak.lock();
            if (!state) return;
            std::unique_ptr<MediaDescriber> describer;
            if (!state->stop) {
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    if (!state->describers.empty()) {
                        describer = std::move(state->describers.back());
                        state->describers.pop_back();
                    }
                }
                // Read here, reported from the owner's thread.
                try {
                    if (!describer) describer = std::make_unique<MediaDescriber>();
                    result->description = ConversionSession::Describe(path, *describer);
                } catch (const std::exception& error) {
                    result->description.LeftOut =
                        TLeftOut{path, QString::fromLocal8Bit(error.what())};
                }
            }
            {
                // Given back with the result: once every result is in, every encoder is back.
                std::lock_guard<std::mutex> lock(state->mutex);
                if (std::size_t(index) < state->probed.size())
                    state->probed[index] = std::move(result);
                if (describer) state->describers.push_back(std::move(describer));
            }
            MarkHandOver();
            QMetaObject::invokeMethod(
                this,
                [this, index] {
                    TakeHandOver();
                    probeEnded(index);
                },
                Qt::QueuedConnection);
        };
        MarkHandOver();
        s.pool.start(std::move(probe));
    }
}

void TBatchAdder::probeEnded(int /*index*/) {
    --state_->inFlight;
    if (!state_->delivering) deliver();
}

void TBatchAdder::deliver() {
    State& s = *state_;
    s.delivering = true;
    for (;;) {
        // Add the finished descriptions that are next in order.
        while (!s.cancelled && s.nextToDeliver < Total()) {
            std::unique_ptr<ProbeResult> result;
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                result = std::move(s.probed[s.nextToDeliver]);
            }
            if (!result) break;
            ++s.nextToDeliver;
            const TDescription& d = result->description;
            if (d.LeftOut) {
                s.leftOut.append(*d.LeftOut);
            } else if (manager_->AddFileInfo(d.Info) == TFileInfoManager::Added) {
                ++s.added;
            } else {
                s.leftOut.append({d.Info.FilePath, ConversionSession::RefusalText(d.Info)});
            }
            Q_EMIT Progress(Done(), Total());
        }
        startProbes();

        // Over when every probe has ended, as the owner hears it: a probe stores its result
        // before its end is announced, so every row may be in while announcements are still
        // on their way, and each of those would otherwise end the batch once more.
        const bool complete = s.inFlight == 0 && (s.cancelled || s.nextToDeliver >= Total());
        if (!complete) break;
        const int added = s.added;
        const bool cancelled = s.cancelled;
        QStringList pending = std::move(s.pending);
        QList<TLeftOut> pendingLeftOut = std::move(s.pendingLeftOut);
        QList<TLeftOut> leftOut = std::move(s.leftOut);
        s.paths.clear();
        s.pending.clear();
        s.pendingLeftOut.clear();
        s.leftOut.clear();
        std::vector<std::unique_ptr<MediaDescriber>> describers;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.probed.clear();
            describers.swap(s.describers);
        }
        describers.clear();  // their encoders end, outside the lock
        s.nextToStart = s.nextToDeliver = 0;
        s.added = 0;
        s.running = false;
        s.cancelled = false;
        s.stop = false;
        s.delivering = false;
        // The batch is over before its report: a box the receiver shows may run an event loop
        // in which the user adds again, a batch of its own.
        Q_EMIT Finished(added, cancelled);
        if (!leftOut.isEmpty()) Q_EMIT LeftOutFiles(leftOut);
        if (!pending.isEmpty() || !pendingLeftOut.isEmpty()) queue(pending, pendingLeftOut);
        return;
    }
    s.delivering = false;
}

}  // namespace quenlix
