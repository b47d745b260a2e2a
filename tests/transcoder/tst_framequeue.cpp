// The queue between the encoder program's decoding and encoding threads: its two limits (frames
// in all, decoded pictures on their way to the filters) and how cancelling frees a waiting
// producer.
#include "FrameQueue.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using quenlix::FrameQueue;
using quenlix::QueuedFrame;
using quenlix::StreamKind;

namespace {

QueuedFrame picture() {
    return QueuedFrame{StreamKind::Video, av_frame_alloc(), true, 0};
}
QueuedFrame filteredPicture() {
    return QueuedFrame{StreamKind::Video, av_frame_alloc(), false, 0};
}
QueuedFrame sound() {
    return QueuedFrame{StreamKind::Audio, av_frame_alloc(), false, 0};
}
QueuedFrame endOfPictures() {
    return QueuedFrame{StreamKind::Video, nullptr, true, 1234};
}

// Pushes one item on a thread of its own; `done` tells whether push returned, `accepted` what.
struct Producer {
    FrameQueue& queue;
    std::atomic<bool> done{false};
    std::atomic<bool> accepted{false};
    std::thread thread;

    Producer(FrameQueue& q, QueuedFrame item)
        : queue(q), thread([this, item] {
              accepted = queue.push(item);
              done = true;
          }) {}
    // A test that failed half-way must not hang on a push that still waits.
    ~Producer() {
        if (!done) queue.cancel();
        thread.join();
    }

    // A push that is still waiting after a while waits for good: nothing else changes the queue.
    bool stillWaiting() {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return !done;
    }
};

void popAndFree(FrameQueue& queue, QueuedFrame& item) {
    QVERIFY(queue.pop(item));
    av_frame_free(&item.frame);
}

}  // namespace

class TestFrameQueue : public QObject {
    Q_OBJECT
private slots:
    void decodedPicturesAreCappedBelowTheFrameCapacity();
    void filteredFramesAndTheEndMarkerFillOnlyTheFrameCapacity();
    void cancelReleasesAWaitingProducer();
    void finishEndsTheConsumerAfterTheLastFrame();
};

void TestFrameQueue::decodedPicturesAreCappedBelowTheFrameCapacity() {
    FrameQueue queue(8, 4);
    for (int i = 0; i < 4; ++i) QVERIFY(queue.push(picture()));

    Producer fifth(queue, picture());
    QVERIFY(fifth.stillWaiting());
    // Sound passes while the pictures wait: the encoding thread must never starve of it.
    QVERIFY(queue.push(sound()));
    QVERIFY(queue.push(sound()));
    QVERIFY(fifth.stillWaiting());

    QueuedFrame item;
    popAndFree(queue, item);
    QCOMPARE(item.kind, StreamKind::Video);
    QTRY_VERIFY_WITH_TIMEOUT(fifth.done.load(), 5000);
    QVERIFY(fifth.accepted.load());

    // The order is kept: three pictures, two sounds, the fifth picture.
    const StreamKind expected[] = {StreamKind::Video, StreamKind::Video, StreamKind::Video,
                                   StreamKind::Audio, StreamKind::Audio, StreamKind::Video};
    for (StreamKind kind : expected) {
        popAndFree(queue, item);
        QCOMPARE(item.kind, kind);
    }
}

void TestFrameQueue::filteredFramesAndTheEndMarkerFillOnlyTheFrameCapacity() {
    FrameQueue queue(8, 4);
    for (int i = 0; i < 6; ++i) QVERIFY(queue.push(filteredPicture()));
    QVERIFY(queue.push(endOfPictures()));
    QVERIFY(queue.push(sound()));

    Producer ninth(queue, sound());
    QVERIFY(ninth.stillWaiting());
    QueuedFrame item;
    popAndFree(queue, item);
    QTRY_VERIFY_WITH_TIMEOUT(ninth.done.load(), 5000);
    QVERIFY(ninth.accepted.load());

    for (int i = 0; i < 5; ++i) popAndFree(queue, item);
    QVERIFY(queue.pop(item));
    QVERIFY(item.unfiltered);
    QVERIFY(item.frame == nullptr);
    QCOMPARE(item.endPts, int64_t{1234});
}

void TestFrameQueue::cancelReleasesAWaitingProducer() {
    FrameQueue queue(8, 2);
    QVERIFY(queue.push(picture()));
    QVERIFY(queue.push(picture()));
    {
        Producer third(queue, picture());
        QVERIFY(third.stillWaiting());
        queue.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(third.done.load(), 5000);
        QVERIFY(!third.accepted.load());
    }
    // Once cancelled, nothing comes out and nothing goes in (the frame is freed by push).
    QueuedFrame item;
    QVERIFY(!queue.pop(item));
    QVERIFY(!queue.push(sound()));
}

void TestFrameQueue::finishEndsTheConsumerAfterTheLastFrame() {
    FrameQueue queue(8, 4);
    QVERIFY(queue.push(picture()));
    queue.finish();
    QueuedFrame item;
    popAndFree(queue, item);
    QVERIFY(!queue.pop(item));
}

QTEST_GUILESS_MAIN(TestFrameQueue)
#include "tst_framequeue.moc"
