// The command line's SIGINT and SIGTERM handler: the signal reaches the pipe the event loop
// reads, and the code the signal interrupted finds errno as it left it, also when the pipe is
// full and the handler's own write fails.

#include "cli/SignalPipe.h"

#include <QTest>

#include <cerrno>
#include <csignal>

#include <sys/ioctl.h>
#include <unistd.h>

using namespace quenlix::cli;

namespace {

// The bytes the pipe holds.
int held() {
    int count = 0;
    return ::ioctl(SignalPipeReadEnd(), FIONREAD, &count) == 0 ? count : -1;
}

// Empties the pipe; the last byte read, or -1 when it held nothing.
int drain() {
    int last = -1;
    unsigned char byte = 0;
    while (::read(SignalPipeReadEnd(), &byte, 1) == 1) last = byte;
    return last;
}

}  // namespace

class TestSignalPipe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(InstallSignalPipe()); }

    void errnoKept_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("pipeFull");
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGTERM, the pipe full") << int(SIGTERM) << true;
    }
    void errnoKept() {
        QFETCH(int, signal);
        QFETCH(bool, pipeFull);
        drain();
        if (pipeFull) {
            // Signals until the pipe takes no more: the handler's next write fails.
            int before = -1;
            while (held() != before) {
                before = held();
                for (int i = 0; i < 1024; ++i) ::raise(SIGINT);
            }
            QVERIFY(held() > 0);
        }
        errno = ENOENT;  // what the interrupted code left
        QCOMPARE(::raise(signal), 0);
        const int seen = errno;
        QCOMPARE(seen, ENOENT);
        QCOMPARE(PendingSignal(), signal);
        const int last = drain();
        if (!pipeFull) QCOMPARE(last, signal);
    }
};

QTEST_GUILESS_MAIN(TestSignalPipe)
#include "tst_signalpipe.moc"
