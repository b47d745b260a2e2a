#include "mainwindow/BatchAdder.h"

#include "common/GeneralUtils.h"
#include "common/helpers.h"
#include "encoder/FileInfoParser.h"
#include "encoder/MediaDescriber.h"
#include "mainwindow/FileInfoManager.h"
#include "platform/Dialogs.h"

#include <QList>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace quenlix {

namespace {

// How far the probes may run ahead of the first row not yet added, per probe run at a time: a
// slow file then holds back only a few finished descriptions.
constexpr int kReadAheadPerProbe = 8;

// One path's probe, read on a worker: the description, or why it could not be read.
struct ProbeResult {
    TFileInfo info;
    std::optional<QString> parseError;  // the probe's "error" box
    std::optional<QString> failure;     // anything else: the "Error" box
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
    QStringList pending;  // queued while a cancelled batch waits for its probes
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
    State& s = *state_;
    if (paths.isEmpty()) return;
    if (s.running && s.cancelled) {
        s.pending += paths;
        return;
    }
    const bool starting = !s.running;
    s.paths += paths;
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
        s.pool.start([this, weak, index, path] {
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
                // Read here, shown on the owner's thread: nothing on a worker opens a window.
                try {
                    if (!describer) describer = std::make_unique<MediaDescriber>();
                    TFileInfoParser parser(path);
                    result->parseError = parser.Probe(result->info, *describer);
                } catch (const std::exception& error) {
                    result->failure = QString::fromLocal8Bit(error.what());
                }
            }
            {
                // Given back with the result: once every result is in, every encoder is back.
                std::lock_guard<std::mutex> lock(state->mutex);
                if (std::size_t(index) < state->probed.size())
                    state->probed[index] = std::move(result);
                if (describer) state->describers.push_back(std::move(describer));
            }
            QMetaObject::invokeMethod(
                this, [this, index] { probeEnded(index); }, Qt::QueuedConnection);
        });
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
        // Add the finished descriptions that are next in order. A message box shown here runs a
        // nested event loop; probes that end meanwhile are picked up by this loop.
        while (!s.cancelled && s.nextToDeliver < Total()) {
            std::unique_ptr<ProbeResult> result;
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                result = std::move(s.probed[s.nextToDeliver]);
            }
            if (!result) break;
            ++s.nextToDeliver;
            if (result->failure) {
                Dialogs::instance().messageBox(nullptr, *result->failure, QStringLiteral("Error"),
                                               Dialogs::Icon::Error, Dialogs::Ok);
            } else {
                if (result->parseError) {
                    Dialogs::instance().messageBox(nullptr, *result->parseError,
                                                   QStringLiteral("error"), Dialogs::Icon::Error,
                                                   Dialogs::Ok);
                }
                if (manager_->AddFileInfo(result->info) == TFileInfoManager::Added) ++s.added;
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
        s.paths.clear();
        s.pending.clear();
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
        Q_EMIT Finished(added, cancelled);
        if (!pending.isEmpty()) Add(pending);
        return;
    }
    s.delivering = false;
}

}  // namespace quenlix
