#include "platform/Process.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <thread>

using quenlix::Process;
using namespace quenlix::test;

namespace {

// Reads the captured stream to its end.
QByteArray readAll(Process& process) {
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const qint64 got = process.read(buffer, sizeof buffer);
        if (got <= 0) break;
        all.append(buffer, static_cast<qsizetype>(got));
    }
    return all;
}

int openDescriptorCount() {
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
        .size();
}

}  // namespace

class ProcessTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Prepares an input whose script the fake encoder runs, and the arguments naming it.
    QStringList scripted(const QString& name, const QByteArray& script) {
        const QString input = path(name);
        if (!writeFakeScript(input, script)) return {};
        return {QStringLiteral("-i"), input};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QFileInfo(fakeEncoderPath()).isExecutable());
    }

    void argumentsArriveIntact_data() {
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("blanks") << QStringList{QStringLiteral("a b  c"), QStringLiteral(" lead")};
        QTest::newRow("quotes") << QStringList{QStringLiteral("say \"hi\""), QStringLiteral("it's"),
                                               QStringLiteral("\\\"")};
        QTest::newRow("leading dash")
            << QStringList{QStringLiteral("-clip.mp4"), QStringLiteral("-y")};
        QTest::newRow("shell characters") << QStringList{QStringLiteral("$HOME;`id`|*")};
        QTest::newRow("empty argument") << QStringList{QString(), QStringLiteral("x")};
        QTest::newRow("non-ASCII") << QStringList{QStringLiteral("vid\u00e9o \u6f22\u5b57.avi")};
    }
    void argumentsArriveIntact() {
        QFETCH(QStringList, extra);
        const QString record =
            path(QStringLiteral("args-%1.txt").arg(QTest::currentDataTag()).replace(' ', '_'));
        QStringList arguments =
            scripted(QStringLiteral("args.in"), "args " + QFile::encodeName(record) + "\n");
        QVERIFY(!arguments.isEmpty());
        arguments += extra;
        QFile::remove(record);

        Process process;
        QVERIFY(process.start(fakeEncoderPath(), arguments, Process::Stream::StdErr));
        QCOMPARE(readAll(process), QByteArray());
        QCOMPARE(process.wait(), 0);
        const QList<QStringList> records = readRecords(record);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first(), arguments);
    }

    void environmentIsEmpty() {
        const QString record = path(QStringLiteral("env.txt"));
        qputenv("QUENLIX_SHOULD_NOT_PASS", "1");
        Process process;
        QVERIFY(process.start(
            fakeEncoderPath(),
            scripted(QStringLiteral("env.in"), "env " + QFile::encodeName(record) + "\n"),
            Process::Stream::StdErr));
        readAll(process);
        QCOMPARE(process.wait(), 0);
        const QList<QStringList> records = readRecords(record);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first(), QStringList());
    }

    void standardInputGivesEndOfFile() {
        const QString record = path(QStringLiteral("stdin.txt"));
        Process process;
        QVERIFY(process.start(
            fakeEncoderPath(),
            scripted(QStringLiteral("stdin.in"), "stdin " + QFile::encodeName(record) + "\n"),
            Process::Stream::StdOut));
        readAll(process);
        QCOMPARE(process.wait(), 0);
        QCOMPARE(readRecords(record), QList<QStringList>{QStringList{QStringLiteral("0 bytes")}});
    }

    void childSeesOnlyItsThreeStreams_data() {
        QTest::addColumn<bool>("captureError");
        QTest::newRow("error captured") << true;
        QTest::newRow("output captured") << false;
    }
    void childSeesOnlyItsThreeStreams() {
        QFETCH(bool, captureError);
        const QString record = path(QStringLiteral("fds-%1.txt").arg(captureError));
        QFile::remove(record);
        // A descriptor of ours without close-on-exec must not reach the child either.
        const int leaky = ::open("/dev/zero", O_RDONLY);
        QVERIFY(leaky > 2);
        Process process;
        const bool started = process.start(
            fakeEncoderPath(),
            scripted(QStringLiteral("fds.in"), "fds " + QFile::encodeName(record) + "\n"),
            captureError ? Process::Stream::StdErr : Process::Stream::StdOut);
        ::close(leaky);
        QVERIFY(started);
        readAll(process);
        QCOMPARE(process.wait(), 0);
        const QList<QStringList> records = readRecords(record);
        QCOMPARE(records.size(), 1);
        const QStringList& fds = records.first();
        QCOMPARE(fds.size(), 3);
        QCOMPARE(fds[0], QStringLiteral("0 /dev/null"));
        const QString& out = fds[1];
        const QString& err = fds[2];
        QVERIFY2((captureError ? err : out)
                     .startsWith(QStringLiteral("%1 pipe:").arg(captureError ? 2 : 1)),
                 qPrintable(fds.join(',')));
        QCOMPARE(captureError ? out : err,
                 QStringLiteral("%1 /dev/null").arg(captureError ? 1 : 2));
    }

    void capturesOnlyTheSelectedStream_data() {
        QTest::addColumn<bool>("captureError");
        QTest::newRow("error captured") << true;
        QTest::newRow("output captured") << false;
    }
    void capturesOnlyTheSelectedStream() {
        QFETCH(bool, captureError);
        // More than a pipe buffer (and more than 1 MiB) goes to the stream that is not read: the
        // child must not stall on it.
        const QByteArray script = captureError
                                      ? "outbytes 2000000\nerr to error\\n\nout to output\\n\n"
                                      : "errbytes 2000000\nout to output\\n\nerr to error\\n\n";
        Process process;
        QVERIFY(process.start(fakeEncoderPath(), scripted(QStringLiteral("streams.in"), script),
                              captureError ? Process::Stream::StdErr : Process::Stream::StdOut));
        QCOMPARE(readAll(process),
                 captureError ? QByteArray("to error\n") : QByteArray("to output\n"));
        QCOMPARE(process.wait(), 0);
    }

    void largeOutputIsReadWhole() {
        Process process;
        QVERIFY(process.start(fakeEncoderPath(),
                              scripted(QStringLiteral("large.in"), "errbytes 3000000\nerr end\n"),
                              Process::Stream::StdErr));
        const QByteArray all = readAll(process);
        QCOMPARE(all.size(), 3000003);
        QVERIFY(all.endsWith("xend"));
        QCOMPARE(process.wait(), 0);
    }

    void exitStatusIsReported_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("status");
        QTest::newRow("end of script") << QByteArray("err a\n") << 0;
        QTest::newRow("exit 3") << QByteArray("exit 3\n") << 3;
        QTest::newRow("exit 255") << QByteArray("exit 255\nerr never\n") << 255;
    }
    void exitStatusIsReported() {
        QFETCH(QByteArray, script);
        QFETCH(int, status);
        Process process;
        QVERIFY(process.start(fakeEncoderPath(), scripted(QStringLiteral("status.in"), script),
                              Process::Stream::StdErr));
        readAll(process);
        QCOMPARE(process.wait(), status);
        QCOMPARE(process.wait(), status);  // asking again does not reap again
    }

    void startFailureLeavesNothing_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << QStringLiteral("missing-program");
        QTest::newRow("not executable") << QStringLiteral("plain.txt");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("empty path") << QString();
    }
    void startFailureLeavesNothing() {
        QFETCH(QString, program);
        QVERIFY(writeFile(path(QStringLiteral("plain.txt")), "#!/bin/sh\nexit 0\n"));
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder")));
        const QString fullPath = program.isEmpty() ? QString() : path(program);
        const int before = openDescriptorCount();
        Process process;
        QVERIFY(!process.start(fullPath, {QStringLiteral("-i"), QStringLiteral("x")},
                               Process::Stream::StdErr));
        QVERIFY(!process.isStarted());
        QCOMPARE(openDescriptorCount(), before);
        char byte = 0;
        QCOMPARE(process.read(&byte, 1), qint64(-1));
        QCOMPARE(process.wait(), -1);
        // No child of ours is left, not even a zombie.
        errno = 0;
        QCOMPARE(::waitpid(-1, nullptr, WNOHANG), pid_t(-1));
        QCOMPARE(errno, ECHILD);
    }

    void killEndsAHangingChild() {
        Process process;
        QVERIFY(process.start(fakeEncoderPath(),
                              scripted(QStringLiteral("hang.in"), "err started\nhang\n"),
                              Process::Stream::StdErr));
        char buffer[64];
        QCOMPARE(process.read(buffer, sizeof buffer), qint64(7));
        std::thread stopper([&process] { process.kill(); });
        // The stream ends once the child is gone.
        QCOMPARE(process.read(buffer, sizeof buffer), qint64(0));
        stopper.join();
        QCOMPARE(process.wait(), 128 + SIGKILL);
        process.kill();  // after reaping: no effect, and the status stays
        QCOMPARE(process.wait(), 128 + SIGKILL);
    }

    void destructorEndsAndReapsARunningChild() {
        pid_t pid = -1;
        {
            Process process;
            QVERIFY(process.start(fakeEncoderPath(),
                                  scripted(QStringLiteral("orphan.in"), "hang\n"),
                                  Process::Stream::StdErr));
            pid = process.pid();
            QVERIFY(pid > 0);
        }
        errno = 0;
        QCOMPARE(::waitpid(pid, nullptr, WNOHANG), pid_t(-1));
        QCOMPARE(errno, ECHILD);
    }

    void twoProcessesRunSideBySide() {
        Process first;
        Process second;
        QVERIFY(first.start(fakeEncoderPath(),
                            scripted(QStringLiteral("first.in"), "sleep 50\nerr one\nexit 1\n"),
                            Process::Stream::StdErr));
        QVERIFY(second.start(fakeEncoderPath(),
                             scripted(QStringLiteral("second.in"), "out two\nexit 2\n"),
                             Process::Stream::StdOut));
        QVERIFY(first.pid() != second.pid());
        QByteArray secondText;
        std::thread reader([&] { secondText = readAll(second); });
        QCOMPARE(readAll(first), QByteArray("one"));
        reader.join();
        QCOMPARE(secondText, QByteArray("two"));
        QCOMPARE(second.wait(), 2);
        QCOMPARE(first.wait(), 1);
    }

    void objectRunsAgainAfterWait() {
        Process process;
        QVERIFY(process.start(fakeEncoderPath(),
                              scripted(QStringLiteral("again1.in"), "err first\n"),
                              Process::Stream::StdErr));
        QCOMPARE(readAll(process), QByteArray("first"));
        QCOMPARE(process.wait(), 0);
        QVERIFY(process.start(fakeEncoderPath(),
                              scripted(QStringLiteral("again2.in"), "err second\nexit 4\n"),
                              Process::Stream::StdErr));
        QCOMPARE(readAll(process), QByteArray("second"));
        QCOMPARE(process.wait(), 4);
    }

    void childHasAGroupOfItsOwn() {
        // A terminal's Ctrl-C and Ctrl-Z reach the program that started it, not the child.
        Process process;
        QVERIFY(process.start(fakeEncoderPath(), scripted(QStringLiteral("group.in"), "hang\n"),
                              Process::Stream::StdErr));
        QCOMPARE(::getpgid(process.pid()), process.pid());
        QVERIFY(::getpgid(process.pid()) != ::getpgrp());
        process.kill();
        QCOMPARE(process.wait(), 128 + SIGKILL);
    }

    void suspendHoldsTheChildAndResumeLetsItGo_data() {
        QTest::addColumn<bool>("beforeStart");  // held before it is started
        QTest::newRow("held while it runs") << false;
        QTest::newRow("held before it starts") << true;
    }
    void suspendHoldsTheChildAndResumeLetsItGo() {
        QFETCH(bool, beforeStart);
        Process process;
        if (beforeStart) process.suspend();
        QVERIFY(
            process.start(fakeEncoderPath(),
                          scripted(QStringLiteral("held.in"), "sleep 200\nerr after the wait\n"),
                          Process::Stream::StdErr));
        if (!beforeStart) process.suspend();
        QVERIFY(process.isSuspended());
        QTRY_COMPARE(processState(process.pid()), 'T');
        // Held well past its wait: had it run, it would have written its line and ended.
        QTest::qWait(500);
        QCOMPARE(processState(process.pid()), 'T');
        process.resume();
        QVERIFY(!process.isSuspended());
        QCOMPARE(readAll(process), QByteArray("after the wait"));
        QCOMPARE(process.wait(), 0);
    }

    void terminateLetsAHeldChildEnd() {
        // A held child cannot take a SIGTERM until it runs again: terminate() lets it go, so
        // that it ends by the request, cleaning up, rather than staying held until killed.
        const QString note = path(QStringLiteral("term.note"));
        Process process;
        QVERIFY(process.start(
            fakeEncoderPath(),
            scripted(QStringLiteral("term.in"), "onterm " + note.toUtf8() + "\nerr ready\nhang\n"),
            Process::Stream::StdErr));
        char buffer[64];
        QCOMPARE(process.read(buffer, sizeof buffer), qint64(5));
        process.suspend();
        QTRY_COMPARE(processState(process.pid()), 'T');
        process.terminate();
        QCOMPARE(process.wait(), 143);
        QCOMPARE(process.exitSignal(), 0);
        QFile noted(note);
        QVERIFY(noted.open(QIODevice::ReadOnly));
        QCOMPARE(noted.readAll(), QByteArray("term\n"));
    }

    void secondStartWhileRunningIsRefused() {
        Process process;
        QVERIFY(process.start(fakeEncoderPath(), scripted(QStringLiteral("busy.in"), "hang\n"),
                              Process::Stream::StdErr));
        const pid_t pid = process.pid();
        QVERIFY(!process.start(fakeEncoderPath(), scripted(QStringLiteral("busy2.in"), "exit 0\n"),
                               Process::Stream::StdErr));
        QCOMPARE(process.pid(), pid);
        process.kill();
        QCOMPARE(process.wait(), 128 + SIGKILL);
    }
};

QTEST_GUILESS_MAIN(ProcessTest)
#include "tst_process.moc"
