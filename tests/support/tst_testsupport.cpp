#include "platform/Process.h"
#include "platform/ProgramFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// What one run gave: the bytes of the captured stream and the exit status. The status stays -1
// when the program could not be started, which matches none of the statuses expected here.
struct Run {
    QByteArray captured;
    int status = -1;
};

// Starts the program, reads the chosen stream to its end and only then waits. In the other order a
// program that writes more than a pipe holds would block in its write and never exit.
Run run(const QString& program, const QStringList& arguments, Process::Stream stream) {
    Run result;
    Process process;
    if (!process.start(program, arguments, stream)) return result;
    char buffer[4096];
    for (;;) {
        const qint64 got = process.read(buffer, sizeof buffer);
        // Zero and negative results both end the loop; the bytes read so far are kept and the
        // status is still collected.
        if (got <= 0) break;
        result.captured.append(buffer, static_cast<qsizetype>(got));
    }
    result.status = process.wait();
    return result;
}

// Runs this thread (and the programs it starts) on the first processor it may use, or on all of
// them, for its lifetime; the processors it had come back after.
class ScopedProcessors {
public:
    // The mask is saved before anything changes. Process id 0 means the calling thread, and
    // programs started from it inherit its mask, which is how ffmpeg comes to see a single
    // processor. With `one` false nothing is narrowed, and the destructor just sets the same mask
    // again.
    explicit ScopedProcessors(bool one) {
        CPU_ZERO(&saved_);
        ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        if (!ok_ || !one) return;
        cpu_set_t first;
        CPU_ZERO(&first);
        // Takes the first processor allowed rather than number 0, which the mask may exclude: from
        // {2, 3} it picks 2. Asking only for a processor outside the permitted set would fail.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &first);
                break;
            }
        }
        ok_ = sched_setaffinity(0, sizeof first, &first) == 0;
    }
    ~ScopedProcessors() { sched_setaffinity(0, sizeof saved_, &saved_); }
    // A copy would set the saved mask a second time, at the end of its own lifetime.
    ScopedProcessors(const ScopedProcessors&) = delete;
    ScopedProcessors& operator=(const ScopedProcessors&) = delete;
    bool ok() const { return ok_; }

private:
    cpu_set_t saved_;
    // True only when each affinity call that was needed succeeded. Callers must check it, since
    // otherwise a run meant for one processor may have used several.
    bool ok_ = false;
};

// A file that cannot be opened gives an empty array, just like an empty file, so callers that
// compare two results must also check that they are not empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestSupportTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp_;
    QString path(const QString& name) const { return tmp_.filePath(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(tmp_.isValid()); }
    // Qt Test calls this after every test function and every data row, also after a failed one, so
    // the folder set by installEncoder() does not leak into the next.
    void cleanup() { setProgramFolder(QString()); }

    void scriptWritesDecodedText_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("captureError");
        QTest::addColumn<QByteArray>("captured");
        // The expected length is given as 15 because the text holds a NUL byte, where a plain
        // string literal would be cut off. The unknown escape \q stays as two characters, and \x41
        // and \x7e become "A" and "~".
        QTest::newRow("escapes") << QByteArray("err a\\rb\\nc\\td\\0e\\\\f\\x41\\x7e\\q\n") << true
                                 << QByteArray("a\rb\nc\td\0e\\fA~\\q", 15);
        QTest::newRow("standard output") << QByteArray("out Duration: 00:00:01.0\\n\n") << false
                                         << QByteArray("Duration: 00:00:01.0\n");
        QTest::newRow("other stream not captured")
            << QByteArray("out one\nerr two\n") << true << QByteArray("two");
        // The second line is a lone CR LF, which is empty once the CR is dropped and so is
        // skipped. "err" adds no line feed of its own, hence "ab".
        QTest::newRow("lines in order, comments and CR LF")
            << QByteArray("# note\r\nerr a\r\n\r\nerr b\r\n") << true << QByteArray("ab");
        QTest::newRow("byte counts")
            << QByteArray("errbytes 5\nerr .\n") << true << QByteArray("xxxxx.");
        // Commands before the unknown one take effect and those after it do not: "a" is written,
        // the message follows directly, and "err b" is never reached.
        QTest::newRow("unknown command") << QByteArray("err a\nbogus 1\nerr b\n") << true
                                         << QByteArray("afake_encoder: unknown command bogus\n");
    }
    void scriptWritesDecodedText() {
        QFETCH(QByteArray, script);
        QFETCH(bool, captureError);
        QFETCH(QByteArray, captured);
        const QString input = path(QStringLiteral("text.avi"));
        QVERIFY(writeFakeScript(input, script));
        const Run result = run(fakeEncoderPath(), {"-i", input},
                               captureError ? Process::Stream::StdErr : Process::Stream::StdOut);
        QCOMPARE(result.captured, captured);
    }

    void exitStatus_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("status");
        QTest::newRow("default") << QByteArray("err x\n") << 0;
        // The second "exit" must not be reached; if the script went on, the status would be 2.
        QTest::newRow("exit 1") << QByteArray("exit 1\nexit 2\n") << 1;
        QTest::newRow("after sleep") << QByteArray("sleep 20\nexit 7\n") << 7;
        QTest::newRow("unknown command") << QByteArray("frobnicate\n") << 99;
    }
    void exitStatus() {
        QFETCH(QByteArray, script);
        QFETCH(int, status);
        const QString input = path(QStringLiteral("status.avi"));
        QVERIFY(writeFakeScript(input, script));
        QCOMPARE(run(fakeEncoderPath(), {"-i", input}, Process::Stream::StdErr).status, status);
    }

    void outputFileIsTheLastArgument() {
        const QString input = path(QStringLiteral("in.avi"));
        const QString output = path(QStringLiteral("-out file.mp4"));
        // The old file is longer than the new one, so each mistake shows in the size: appending
        // would give 6234 bytes, and overwriting without truncation would leave 5000.
        QVERIFY(writeFile(output, QByteArray(5000, 'o')));  // replaced, not appended to
        QVERIFY(writeFakeScript(input, "output 1234\n"));
        QCOMPARE(
            run(fakeEncoderPath(), {"-i", input, "-y", output}, Process::Stream::StdErr).status, 0);
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(1234, 'x'));
    }

    void recordsArgumentsAndEnvironment() {
        const QString input = path(QStringLiteral("rec.avi"));
        const QString record = path(QStringLiteral("rec.txt"));
        QVERIFY(writeFakeScript(input, "args " + QFile::encodeName(record) + "\nenv " +
                                           QFile::encodeName(record) + "\nargs " +
                                           QFile::encodeName(record) + "\n"));
        const QStringList arguments{"-i", input, "-title", "a b"};
        QCOMPARE(run(fakeEncoderPath(), arguments, Process::Stream::StdErr).status, 0);
        // Records are appended in script order. The middle one is expected to be empty: a program
        // started through Process should see no environment variables, so "env" writes only its
        // closing "--". The title "a b" must come back as one entry, not split at the blank.
        QCOMPARE(readRecords(record), (QList<QStringList>{arguments, {}, arguments}));
    }

    // Both ways to the fallback: without "-i" there is no path to look beside, and with it the
    // ".fake" file does not exist. Either way the script in the program's own folder is used.
    void scriptBesideTheInstalledProgram_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no input") << QStringList{"-version"};
        QTest::newRow("input without script") << QStringList{"-i", "/nonexistent/clip.avi"};
    }
    void scriptBesideTheInstalledProgram() {
        QFETCH(QStringList, arguments);
        const QString folder =
            installEncoder(path(QStringLiteral("prog folder")), fakeEncoderPath());
        QCOMPARE(folder, path(QStringLiteral("prog folder/")));
        QCOMPARE(programFolder(), folder);
        QVERIFY(QFileInfo(encoderPath()).isExecutable());
        QVERIFY(writeFile(folder + QStringLiteral("encoder/fake.script"), "err beside\nexit 5\n"));
        const Run result = run(encoderPath(), arguments, Process::Stream::StdErr);
        QCOMPARE(result.captured, QByteArray("beside"));
        QCOMPARE(result.status, 5);
    }

    void withoutScriptItSaysSo() {
        // Needs a folder of its own, because "prog folder" still holds the fake.script written by
        // the case above and the program would find it.
        const QString folder = installEncoder(path(QStringLiteral("bare")), fakeEncoderPath());
        QVERIFY(!folder.isEmpty());
        const Run result =
            run(encoderPath(), {"-i", path(QStringLiteral("none.avi"))}, Process::Stream::StdErr);
        QCOMPARE(result.captured, QByteArray("fake_encoder: no script\n"));
        QCOMPARE(result.status, 2);
    }

    void makeFixtureRunsFfmpeg() {
        const QString clip = path(QStringLiteral("clip.mp4"));
        QVERIFY(makeFixture(
            {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "mpeg4", clip}));
        QVERIFY(QFileInfo(clip).size() > 0);
        const QString bad = path(QStringLiteral("bad.mp4"));
        // An unknown source makes ffmpeg fail. The helper must report that and leave no file
        // behind that could pass for a fixture.
        QVERIFY(!makeFixture({"-f", "lavfi", "-i", "nosuchsource", bad}));
        QVERIFY(!QFileInfo::exists(bad));
    }

    // Only lists are compared here; ffmpeg is not run. ffmpeg applies options to the next file
    // named, so the additions must stand before the output, which is the last argument.
    void fixedEncoderThreads_data() {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        const QStringList source{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1"};
        QTest::newRow("threads left to ffmpeg")
            << source + QStringList{"-c:v", "libx264", "-c:a", "aac", "out.mp4"}
            << source + QStringList{"-c:v", "libx264", "-c:a", "aac", "-threads", "1", "out.mp4"};
        QTest::newRow("threads named")
            << source + QStringList{"-c:v", "libx264", "-threads", "8", "out.mp4"}
            << source + QStringList{"-c:v", "libx264", "-threads", "8", "out.mp4"};
        QTest::newRow("threads of the video named")
            << source + QStringList{"-c:v", "mpeg4", "-threads:v", "2", "out.avi"}
            << source + QStringList{"-c:v", "mpeg4", "-threads:v", "2", "out.avi"};
        // Before an input, -threads is the decoder's.
        QTest::newRow("decoding threads only")
            << QStringList{"-threads", "4", "-i", "in.mp4", "-c:v", "mpeg4", "out.avi"}
            << QStringList{"-threads", "4",        "-i", "in.mp4", "-c:v",
                           "mpeg4",    "-threads", "1",  "out.avi"};
        QTest::newRow("libx265 without its parameters")
            << source + QStringList{"-c:v", "libx265", "out.mp4"}
            << source +
                   QStringList{"-c:v",     "libx265", "-x265-params", "frame-threads=1:pools=1",
                               "-threads", "1",       "out.mp4"};
        // Existing parameters are extended with ":" rather than replaced, and a value already
        // named is kept: in the next row frame-threads=2 stays and only pools=1 is added.
        QTest::newRow("libx265 with parameters")
            << source + QStringList{"-c:v", "libx265", "-x265-params", "log-level=none", "out.mp4"}
            << source + QStringList{"-c:v",         "libx265",
                                    "-x265-params", "log-level=none:frame-threads=1:pools=1",
                                    "-threads",     "1",
                                    "out.mp4"};
        QTest::newRow("libx265 naming its frame threads")
            << source + QStringList{"-c:v",     "libx265", "-x265-params", "frame-threads=2",
                                    "-threads", "2",       "out.mp4"}
            << source +
                   QStringList{"-c:v",     "libx265", "-x265-params", "frame-threads=2:pools=1",
                               "-threads", "2",       "out.mp4"};
        QTest::newRow("no input") << QStringList{"out.mp4"} << QStringList{"out.mp4"};
    }
    void fixedEncoderThreads() {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        // The qualifier is needed: inside this class the bare name means this slot, which hides
        // the helper.
        QCOMPARE(test::fixedEncoderThreads(given), expected);
    }

    void fixturesAreTheSameOnEveryMachine_data() {
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<QString>("name");
        // The encoders whose streams follow their thread count: frame threads, slices and
        // partitions.
        QTest::newRow("libx264") << QStringList{"-c:v", "libx264", "-preset", "veryfast",
                                                "-bf",  "3",       "-f",      "h264"}
                                 << QStringLiteral("clip.h264");
        QTest::newRow("mpeg4") << QStringList{"-c:v", "mpeg4", "-q:v", "4", "-f", "m4v"}
                               << QStringLiteral("clip.m4v");
        QTest::newRow("mpeg2video")
            << QStringList{"-c:v", "mpeg2video", "-q:v", "2", "-f", "mpeg2video"}
            << QStringLiteral("clip.m2v");
        QTest::newRow("libvpx") << QStringList{"-c:v", "libvpx", "-b:v", "300k", "-f", "ivf"}
                                << QStringLiteral("clip.ivf");
    }
    void fixturesAreTheSameOnEveryMachine() {
        // The same fixture made on one processor and on all this test may use: ffmpeg would give
        // the encoder one thread and then one per processor.
        QFETCH(QStringList, encoding);
        QFETCH(QString, name);
        const QStringList args =
            QStringList{"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=1"} + encoding;
        QByteArray made[2];
        for (const bool one : {true, false}) {
            // Lives for one turn of the loop, so the full mask is back before the second turn
            // saves it and runs on all processors.
            const ScopedProcessors processors(one);
            QVERIFY(processors.ok());
            const QString output =
                path((one ? QStringLiteral("one_") : QStringLiteral("all_")) + name);
            QVERIFY(makeFixture(args + QStringList{output}));
            made[one ? 0 : 1] = contents(output);
        }
        // Without this check two unreadable files would compare as equal.
        QVERIFY(!made[0].isEmpty());
        // Reports the sizes only, as the streams are too long to print usefully. Where just one
        // processor is available both runs are alike and the comparison shows nothing about
        // threads.
        QVERIFY2(made[0] == made[1],
                 qPrintable(QStringLiteral("%1 bytes on one processor, %2 bytes on all")
                                .arg(made[0].size())
                                .arg(made[1].size())));
    }
};

// Runs under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSupportTest)
#include "tst_testsupport.moc"
