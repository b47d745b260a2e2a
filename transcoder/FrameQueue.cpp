#include "FrameQueue.h"

namespace quenlix {

FrameQueue::~FrameQueue() {
    for (auto& item : items_) av_frame_free(&item.frame);
}

bool FrameQueue::push(QueuedFrame item) {
    std::unique_lock lock(mutex_);
    const bool picture = item.isPicture();
    notFull_.wait(lock, [&] {
        return cancelled_ ||
               (items_.size() < capacity_ && (!picture || pictures_ < pictureCapacity_));
    });
    if (cancelled_) {
        av_frame_free(&item.frame);
        return false;
    }
    items_.push_back(item);
    if (picture) ++pictures_;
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
    if (item.isPicture()) --pictures_;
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
        pictures_ = 0;
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
}

}  // namespace quenlix
