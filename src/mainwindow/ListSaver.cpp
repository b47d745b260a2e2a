#include "mainwindow/ListSaver.h"

#include "mainwindow/PlayList.h"

#include <QAbstractItemModel>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quenlix {

TListSaver::TListSaver(const QString& fileName, Snapshot snapshot, QObject* parent)
    : QObject(parent),
      fileName_(fileName),
      snapshot_(std::move(snapshot)),
      writer_([](const QString& file, const QStringList& paths, QString* error) {
          return WritePlayList(file, paths, error);
      }) {
    quiet_ = new QTimer(this);
    quiet_->setSingleShot(true);
    quiet_->setInterval(kQuietMs);
    longest_ = new QTimer(this);
    longest_->setSingleShot(true);
    longest_->setInterval(kLongestMs);
    connect(quiet_, &QTimer::timeout, this, &TListSaver::WriteNow);
    connect(longest_, &QTimer::timeout, this, &TListSaver::WriteNow);
}

TListSaver::~TListSaver() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void TListSaver::SetWriter(Writer writer) {
    std::lock_guard lock(mutex_);
    writer_ = std::move(writer);
}

void TListSaver::SetDelays(int quietMs, int longestMs) {
    quiet_->setInterval(quietMs);
    longest_->setInterval(std::max(quietMs, longestMs));
}

void TListSaver::Watch(QAbstractItemModel* model) {
    connect(model, &QAbstractItemModel::rowsInserted, this, &TListSaver::ListChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TListSaver::ListChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TListSaver::ListChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &TListSaver::ListChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TListSaver::ListChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &TListSaver::ListChanged);
}

bool TListSaver::IsScheduled() const {
    return quiet_->isActive();
}

int TListSaver::WritesDone() const {
    std::lock_guard lock(mutex_);
    return writesDone_;
}

bool TListSaver::WaitForIdle(int milliseconds) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [this] { return !pending_ && !busy_; });
}

void TListSaver::ListChanged() {
    if (finished_) return;
    quiet_->start();  // (re)started: the write waits for a quiet moment...
    if (!longest_->isActive()) longest_->start();  // ...but not for ever
}

void TListSaver::WriteNow() {
    quiet_->stop();
    longest_->stop();
    if (finished_) return;
    std::optional<QStringList> paths = snapshot_ ? snapshot_() : std::nullopt;
    if (!paths) return;
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(paths);
        if (!worker_.joinable()) worker_ = std::thread(&TListSaver::workerLoop, this);
    }
    wake_.notify_one();
}

void TListSaver::Finish() {
    finished_ = true;
    quiet_->stop();
    longest_->stop();
    std::unique_lock lock(mutex_);
    pending_.reset();
    idle_.wait(lock, [this] { return !busy_; });
}

void TListSaver::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || pending_.has_value(); });
        if (quit_) break;
        const QStringList paths = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        const Writer writer = writer_;
        lock.unlock();

        QString error;
        const bool ok = writer(fileName_, paths, &error);

        lock.lock();
        busy_ = false;
        ++writesDone_;
        // Back on the owner's thread; dropped by Qt when the saver is gone by then.
        QMetaObject::invokeMethod(
            this, [this, ok, error] { reportResult(ok, error); }, Qt::QueuedConnection);
        if (!pending_) idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

void TListSaver::reportResult(bool ok, const QString& error) {
    if (ok) {
        failing_ = false;
        Q_EMIT Written();
        return;
    }
    if (failing_) return;
    failing_ = true;
    Q_EMIT WriteFailed(error);
}

}  // namespace quenlix
