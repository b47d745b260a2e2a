/*
 * Runs the fake encoder as a child process to check both that program and the helpers that script
 * it, install it and read its records. The tests first write a script, either beside a named input
 * or in the installed encoder folder, then start the program through run() and compare one
 * captured stream or the exit status. Rows come from the _data function of the same name.
 * Installing an encoder changes a program folder shared by the whole process, so cleanup() resets
 * it after each test; the last test runs the real ffmpeg instead.
 */
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quenlix;
using namespace quenlix::test;

namespace {

struct Run {
    QByteArray captured;
    int status = -1;
};

// Captures the one chosen stream to its end, then collects the exit status. A program that does
// not start leaves the status at -1, which no test here expects.
Run run(const QString& program, const QStringList& arguments, Process::Stream stream) {
    Run result;
    Process process;
    if (!process.start(program, arguments, stream)) return result;
    char buffer[4096];
    for (;;) {
        const qint64 got = process.read(buffer, sizeof buffer);
        // Zero and negative both end the loop, so a read error is treated like the end of the
        // output.
        if (got <= 0) break;
        result.captured.append(buffer, static_cast<qsizetype>(got));
    }
    // The wait comes after the stream is drained: a child blocked on a full pipe would never exit
    // if it were waited for first.
    result.status = process.wait();
    return result;
}

}  // namespace

class TestSupportTest : public QObject {
    Q_OBJECT

private:
    // Shared by all the tests. Rows of one test reuse the same file name, so each writes its
    // script again before running.
    QTemporaryDir tmp_;
    QString path(const QString& name) const { return tmp_.filePath(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(tmp_.isValid()); }
    void cleanup() { setProgramFolder(QString()); }

    void scriptWritesDecodedText_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("captureError");
        QTest::addColumn<QByteArray>("captured");
        // The script holds backslash sequences as text, since C++ halves the doubled backslashes.
        // The length 15 is given because the expected bytes contain a NUL; the unknown \q comes
        // out as both its characters.
        QTest::newRow("escapes") << QByteArray("err a\\rb\\nc\\td\\0e\\\\f\\x41\\x7e\\q\n") << true
                                 << QByteArray("a\rb\nc\td\0e\\fA~\\q", 15);
        QTest::newRow("standard output") << QByteArray("out Duration: 00:00:01.0\\n\n") << false
                                         << QByteArray("Duration: 00:00:01.0\n");
        QTest::newRow("other stream not captured")
            << QByteArray("out one\nerr two\n") << true << QByteArray("two");
        QTest::newRow("lines in order, comments and CR LF")
            << QByteArray("# note\r\nerr a\r\n\r\nerr b\r\n") << true << QByteArray("ab");
        QTest::newRow("byte counts")
            << QByteArray("errbytes 5\nerr .\n") << true << QByteArray("xxxxx.");
        // The text before the bad line is still written, then the message; the line after it never
        // runs.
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
        // The first exit ends the script, so the 2 is never reached.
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
        // Three records go to one file, so the test also shows that they are appended in script
        // order.
        QVERIFY(writeFakeScript(input, "args " + QFile::encodeName(record) + "\nenv " +
                                           QFile::encodeName(record) + "\nargs " +
                                           QFile::encodeName(record) + "\n"));
        const QStringList arguments{"-i", input, "-title", "a b"};
        QCOMPARE(run(fakeEncoderPath(), arguments, Process::Stream::StdErr).status, 0);
        // The recorded arguments leave out the program name, and "a b" stays one argument.
        QCOMPARE(readRecords(record), (QList<QStringList>{arguments, {}, arguments}));
    }

    void scriptBesideTheInstalledProgram_data() {
        QTest::addColumn<QStringList>("arguments");
        // Neither row names an input that has a script, so the one in the encoder folder must be
        // used.
        QTest::newRow("no input") << QStringList{"-version"};
        QTest::newRow("input without script") << QStringList{"-i", "/nonexistent/clip.avi"};
    }
    void scriptBesideTheInstalledProgram() {
        QFETCH(QStringList, arguments);
        const QString folder =
            installEncoder(path(QStringLiteral("prog folder")), fakeEncoderPath());
        // The returned folder ends in a slash, which lets the script path below be joined
        // directly.
        QCOMPARE(folder, path(QStringLiteral("prog folder/")));
        QCOMPARE(programFolder(), folder);
        QVERIFY(QFileInfo(encoderPath()).isExecutable());
        QVERIFY(writeFile(folder + QStringLiteral("encoder/fake.script"), "err beside\nexit 5\n"));
        const Run result = run(encoderPath(), arguments, Process::Stream::StdErr);
        QCOMPARE(result.captured, QByteArray("beside"));
        QCOMPARE(result.status, 5);
    }

    void withoutScriptItSaysSo() {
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
        // A failing ffmpeg must give false and leave no file behind that a later step could take
        // for a fixture.
        QVERIFY(!makeFixture({"-f", "lavfi", "-i", "nosuchsource", bad}));
        QVERIFY(!QFileInfo::exists(bad));
    }
};

QTEST_GUILESS_MAIN(TestSupportTest)
#include "tst_testsupport.moc"
