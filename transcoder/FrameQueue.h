#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
}

namespace quenlix {

// Which encoder a filtered frame goes to.
enum class StreamKind { Video, Audio };

struct QueuedFrame {
    StreamKind kind = StreamKind::Video;
    AVFrame* frame = nullptr;  // owned by the queue while queued
    // A decoded picture that still goes through the filter chain on the encoding thread; without
    // a frame, the end of the decoded pictures, whose chain then ends at endPts.
    bool unfiltered = false;
    int64_t endPts = 0;

    bool isPicture() const { return unfiltered && frame && kind == StreamKind::Video; }
};

// A small bounded queue that hands frames from the decoding thread to the encoding thread. It
// keeps memory flat: the producer waits while the queue is full, or while it holds as many
// unfiltered pictures as it may.
class FrameQueue {
public:
    FrameQueue(std::size_t capacity, std::size_t pictureCapacity)
        : capacity_(capacity), pictureCapacity_(pictureCapacity) {}
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    // Adds a frame (the queue takes it). Returns false, freeing the frame, once the queue was
    // cancelled.
    bool push(QueuedFrame item);
    // Takes the next frame; returns false at the end (finished and empty, or cancelled).
    bool pop(QueuedFrame& item);
    // No more frames will come.
    void finish();
    // Stops both sides at once and drops what is queued.
    void cancel();

private:
    std::mutex mutex_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::deque<QueuedFrame> items_;
    std::size_t capacity_;
    std::size_t pictureCapacity_;
    std::size_t pictures_ = 0;  // unfiltered pictures queued
    bool finished_ = false;
    bool cancelled_ = false;
};

}  // namespace quenlix
