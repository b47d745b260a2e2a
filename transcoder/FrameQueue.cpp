#include "FrameQueue.h"

namespace quenlix {

FrameQueue::~FrameQueue() {
    for (auto& item : items_) av_frame_free(&item.frame);
}

bool FrameQueue::push(QueuedFrame item) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [this] { return cancelled_ || items_.size() < capacity_; });
    if (cancelled_) {
        av_frame_free(&item.frame);
        return false;
    }
    items_.push_back(item);
    lock.unlock();
    notEmpty_.notify_one();
    return true;
}

bool FrameQueue::pop(QueuedFrame& item) {
    std::unique_lock lock(mutex_);
    notEmpty_.wait(lock, [this] { return cancelled_ || finished_ || !items_.empty(); });
    if (cancelled_ || items_.empty()) return false;
    item = items_.front();
    items_.pop_front();
    lock.unlock();
    notFull_.notify_one();
    return true;
}

void FrameQueue::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    notEmpty_.notify_all();
}

void FrameQueue::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        for (auto& item : items_) av_frame_free(&item.frame);
        items_.clear();
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
}

}  // namespace quenlix
