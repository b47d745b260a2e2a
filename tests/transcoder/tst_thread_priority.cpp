// Which conversions run their encoding below their decoding, and how a thread's priority is
// lowered, linked from the encoder's library.
#include "ThreadPriority.h"

#include <QtTest>

#include <stdexcept>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quenlix;

namespace {

pid_t threadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

int niceOf(pid_t thread) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return errno == 0 ? nice : -100;
}

}  // namespace

class TestThreadPriority : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodingYields_data();
    void encodingYields();
    void lowersOnlyTheCallingThread();
    void stopsAtTheLowestPriority();
    void workRunsLowerAndWhatItStartsToo();
    void workWithoutStepsRunsHere();
    void workFailureReachesTheCaller();
};

void TestThreadPriority::encodingYields_data() {
    QTest::addColumn<bool>("encoderThreads");
    QTest::addColumn<double>("source");  // pixels per second
    QTest::addColumn<double>("output");
    QTest::addColumn<bool>("expected");
    const double uhd30 = 3840.0 * 2160 * 30;
    // The bench's jobs: 4K to a PSP (63 times the pixels), 4K 60p on its side into 1280x720 at
    // 30 fps (18 times), 1080p to 640x360 (9 times: libx264 is the longer work there).
    QTest::newRow("4K to 480x272") << true << uhd30 << 480.0 * 272 * 30 << true;
    QTest::newRow("4K 60p to 720p 30") << true << 2 * uhd30 << 1280.0 * 720 * 30 << true;
    QTest::newRow("1080p to 640x360") << true << 1920.0 * 1080 * 30 << 640.0 * 360 * 30 << false;
    QTest::newRow("exactly twelve times") << true << 12.0 * 1000 << 1000.0 << true;
    QTest::newRow("just under twelve times") << true << 11.99 * 1000 << 1000.0 << false;
    // An encoder that keeps one thread busy is the longer work whatever the sizes.
    QTest::newRow("encoder without threads") << false << uhd30 << 176.0 * 144 * 15 << false;
    // Rates not known: nothing changes.
    QTest::newRow("source unknown") << true << 0.0 << 480.0 * 272 * 30 << false;
    QTest::newRow("output unknown") << true << uhd30 << 0.0 << false;
}

void TestThreadPriority::encodingYields() {
    QFETCH(bool, encoderThreads);
    QFETCH(double, source);
    QFETCH(double, output);
    QFETCH(bool, expected);
    QCOMPARE(encodingYieldsToDecoding(encoderThreads, source, output), expected);
}

void TestThreadPriority::lowersOnlyTheCallingThread() {
    const pid_t caller = threadId();
    const int callerBefore = niceOf(caller);
    QVERIFY(callerBefore > -100);
    if (callerBefore > 16) QSKIP("the tests run too near the lowest priority to see it lowered");
    int before = -100, after = -100;
    bool lowered = false;
    std::thread([&] {
        before = niceOf(threadId());
        lowered = lowerThreadPriority(3);
        after = niceOf(threadId());
    }).join();
    QCOMPARE(before, callerBefore);  // a new thread starts at its creator's priority
    QVERIFY(lowered);
    QCOMPARE(after, before + 3);
    QCOMPARE(niceOf(caller), callerBefore);
}

void TestThreadPriority::stopsAtTheLowestPriority() {
    // A thread near the lowest priority goes to the lowest; one at the lowest stays there and
    // says so.
    int first = -100, second = -100;
    bool firstLowered = false, secondLowered = true;
    std::thread([&] {
        firstLowered = lowerThreadPriority(40);
        first = niceOf(threadId());
        secondLowered = lowerThreadPriority(1);
        second = niceOf(threadId());
    }).join();
    QVERIFY(firstLowered);
    QCOMPARE(first, 19);
    QVERIFY(!secondLowered);
    QCOMPARE(second, 19);
}

void TestThreadPriority::workRunsLowerAndWhatItStartsToo() {
    const pid_t caller = threadId();
    const int callerBefore = niceOf(caller);
    QVERIFY(callerBefore > -100);
    if (callerBefore > 15) QSKIP("the tests run too near the lowest priority to see it lowered");
    pid_t worker = caller;
    int workerNice = -100, startedNice = -100;
    runAtLowerPriority(4, [&] {
        worker = threadId();
        workerNice = niceOf(worker);
        // An encoder's threads, started while it opens.
        std::thread([&] { startedNice = niceOf(threadId()); }).join();
    });
    QVERIFY(worker != caller);
    QCOMPARE(workerNice, callerBefore + 4);
    QCOMPARE(startedNice, callerBefore + 4);
    QCOMPARE(niceOf(caller), callerBefore);
}

void TestThreadPriority::workWithoutStepsRunsHere() {
    const pid_t caller = threadId();
    const int callerBefore = niceOf(caller);
    pid_t worker = 0;
    int workerNice = -100;
    runAtLowerPriority(0, [&] {
        worker = threadId();
        workerNice = niceOf(worker);
    });
    QCOMPARE(worker, caller);
    QCOMPARE(workerNice, callerBefore);
}

void TestThreadPriority::workFailureReachesTheCaller() {
    bool caught = false;
    try {
        runAtLowerPriority(2, [] { throw std::runtime_error("out of memory"); });
    } catch (const std::runtime_error& e) {
        caught = QByteArray(e.what()) == "out of memory";
    }
    QVERIFY(caught);
}

QTEST_GUILESS_MAIN(TestThreadPriority)
#include "tst_thread_priority.moc"
