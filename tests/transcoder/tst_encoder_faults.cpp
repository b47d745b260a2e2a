// The encoder program when things go wrong during a conversion: the input cannot be read or is cut
// short, the disk fills up, the encoder is stopped or killed, its parent dies. It never reports
// success for an output that lacks part of its input, and a file that stood at the destination
// stays as it was until a complete output takes its place.
#include "EncoderTestKit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

using namespace quenlix::test;

namespace {

QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

bool writeBytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// An earlier output: any bytes do, they only have to stay as they are.
QByteArray oldOutputBytes() {
    QByteArray data;
    for (int i = 0; i < 20000; ++i) data += "earlier output ";
    return data;
}

QStringList deviceArgs() {
    return {QStringLiteral("-f"),      QStringLiteral("mp4"),     QStringLiteral("-s"),
            QStringLiteral("320x240"), QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
            QStringLiteral("-r"),      QStringLiteral("25"),      QStringLiteral("-acodec"),
            QStringLiteral("aac"),     QStringLiteral("-ac"),     QStringLiteral("2"),
            QStringLiteral("-ar"),     QStringLiteral("22050")};
}

// Starts the encoder and waits for its first progress line: the conversion is under way.
bool startConversion(QProcess& process, const QStringList& args, QByteArray* seen) {
    process.setStandardInputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    process.start(encoderProgram(), args);
    if (!process.waitForStarted(30000)) return false;
    while (!seen->contains("time=") && process.state() == QProcess::Running) {
        process.waitForReadyRead(30000);
        *seen += process.readAllStandardError();
    }
    return seen->contains("time=") && process.state() == QProcess::Running;
}

// Waits for a child that is not a QProcess (an orphan this test took over) and gives its status.
bool waitForPid(pid_t pid, int* status, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const pid_t ended = ::waitpid(pid, status, WNOHANG);
        if (ended == pid) return true;
        if (ended < 0) return false;
        QTest::qWait(20);
    }
    return false;
}

}  // namespace

class TestEncoderFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void readErrorFailsTheConversion_data();
    void readErrorFailsTheConversion();
    void inputCutShortWhileRead();
    void longInputCutBeforeTheConversion();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void stopKeepsTheOldFile();
    void lateFailureKeepsTheOldFile();
    void killedLeavesNothingAtTheFinalName_data();
    void killedLeavesNothingAtTheFinalName();
    void endsWithItsParent();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    bool mount(const QString& mountPoint, const char* type, const char* source,
               const QByteArray& options, QString* error);
    QTemporaryDir dir_;
    QStringList mounts_;  // unmounted after each test, also after a failed one
};

void TestEncoderFaults::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QFile::exists(encoderProgram()));
    // Orphans of this test (an encoder whose parent was killed) come back to it to be waited for.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const QString lavfi = QStringLiteral("lavfi");
    const QString f = QStringLiteral("-f");
    const QString i = QStringLiteral("-i");
    // The index at the start, so that a read error or a cut meets the pictures and the sound.
    QVERIFY(makeFixture({f, lavfi, i, QStringLiteral("testsrc2=size=320x240:rate=25:duration=40"),
                         f, lavfi, i, QStringLiteral("sine=sample_rate=44100:duration=40"),
                         QStringLiteral("-c:v"), QStringLiteral("libx264"),
                         QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                         QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"),
                         QStringLiteral("+faststart"), path(QStringLiteral("long.mp4"))}));
}

bool TestEncoderFaults::mount(const QString& mountPoint, const char* type, const char* source,
                              const QByteArray& options, QString* error) {
    if (!QDir().mkpath(mountPoint)) {
        *error = QStringLiteral("cannot make the mount point");
        return false;
    }
    if (::mount(source, QFile::encodeName(mountPoint).constData(), type, 0,
                options.isEmpty() ? nullptr : options.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    mounts_ << mountPoint;
    return true;
}

void TestEncoderFaults::cleanup() {
    for (const QString& mountPoint : std::as_const(mounts_))
        ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    mounts_.clear();
}

void TestEncoderFaults::readErrorFailsTheConversion_data() {
    QTest::addColumn<double>("position");  // where the bytes stop being readable, of the size
    QTest::newRow("early") << 0.3;
    QTest::newRow("in the last hundredth") << 0.995;
}

void TestEncoderFaults::readErrorFailsTheConversion() {
    // A file system whose reads of the input fail from a given byte on (EIO), as a failing disk
    // or a share that went away does.
    QFETCH(double, position);
    const QString source = path(QStringLiteral("long.mp4"));
    const qint64 failAt =
        static_cast<qint64>(static_cast<double>(QFileInfo(source).size()) * position);
    const QString mountPoint = path(QStringLiteral("faulty"));
    QVERIFY(QDir().mkpath(mountPoint));
    QProcess fileSystem;
    fileSystem.setProcessChannelMode(QProcess::ForwardedChannels);
    fileSystem.start(QStringLiteral(QUENLIX_FAULTY_FS),
                     {source, QString::number(failAt), mountPoint});
    QVERIFY(fileSystem.waitForStarted(10000));
    mounts_ << mountPoint;
    const QString input = mountPoint + QStringLiteral("/long.mp4");
    for (int waited = 0; !QFileInfo::exists(input) && waited < 10000; waited += 20) {
        if (fileSystem.state() != QProcess::Running) break;
        QTest::qWait(20);
    }
    if (!QFileInfo::exists(input)) {
        fileSystem.kill();
        fileSystem.waitForFinished(10000);
        QSKIP("The FUSE file system could not be mounted (it needs /dev/fuse and root)");
    }

    const QString outputFolder = path(QStringLiteral("read_error"));
    QVERIFY(QDir().mkpath(outputFolder));
    const QString output = outputFolder + QStringLiteral("/out.mp4");
    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), input} << deviceArgs() << output);
    fileSystem.terminate();
    QVERIFY(fileSystem.waitForFinished(10000));
    mounts_.removeAll(mountPoint);

    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = result.messageLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), QStringLiteral("The input cannot be read: Input/output error"));
    QVERIFY(!QFile::exists(output));
    QCOMPARE(temporaryOutputs(outputFolder), QStringList());
}

void TestEncoderFaults::inputCutShortWhileRead() {
    // The file loses its last hundredth while the encoder reads it: too little for the stated
    // length to show it, yet the output would lack the end.
    const QString input = path(QStringLiteral("shrinking.mp4"));
    QFile::remove(input);
    QVERIFY(QFile::copy(path(QStringLiteral("long.mp4")), input));
    const QString output = path(QStringLiteral("shrinking_out.mp4"));
    QFile::remove(output);
    QProcess process;
    QByteArray seen;
    QVERIFY(startConversion(
        process, QStringList{QStringLiteral("-i"), input} << deviceArgs() << output, &seen));
    const qint64 size = QFileInfo(input).size();
    QCOMPARE(::truncate(QFile::encodeName(input).constData(), size - size / 100), 0);
    QVERIFY(process.waitForFinished(120000));
    seen += process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(seen.contains("The input became shorter while it was read"), seen.constData());
    QVERIFY(!QFile::exists(output));
    QCOMPARE(temporaryOutputs(dir_.path()), QStringList());
}

void TestEncoderFaults::longInputCutBeforeTheConversion() {
    // A long file that lost its last 6 to 7 seconds before the conversion (a copy cut short): less
    // than 2 % of its stated length, more than a stated length is ever off by.
    const QString full = path(QStringLiteral("long_400s.mp4"));
    QVERIFY(makeFixture({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=64x48:rate=10:duration=400"),
                         QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                         QStringLiteral("5"), QStringLiteral("-movflags"),
                         QStringLiteral("+faststart"), full}));
    const QString input = path(QStringLiteral("long_400s_cut.mp4"));
    QFile source(full);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QVERIFY(writeBytes(input, source.read(source.size() - source.size() * 16 / 1000)));
    const QString output = path(QStringLiteral("long_400s_out.mp4"));
    const EncoderResult result =
        runEncoder({QStringLiteral("-i"), input, QStringLiteral("-f"), QStringLiteral("mp4"),
                    QStringLiteral("-s"), QStringLiteral("64x48"), QStringLiteral("-vcodec"),
                    QStringLiteral("mpeg4"), QStringLiteral("-r"), QStringLiteral("10"), output});
    QVERIFY(result.finished);
    // Converted as far as it goes, and said to be incomplete: where it ends, of the 400 s it
    // states.
    QCOMPARE(result.exitCode, 4);
    const QStringList lines = result.messageLines();
    QCOMPARE(lines.size(), 1);
    const QRegularExpressionMatch said =
        QRegularExpression(
            QStringLiteral("^converted incompletely: the source ends at (\\d+) s of its "
                           "stated 400 s$"))
            .match(lines.first());
    QVERIFY2(said.hasMatch(), qPrintable(lines.first()));
    const int endsAt = said.captured(1).toInt();
    QVERIFY2(endsAt >= 392 && endsAt <= 395, qPrintable(lines.first()));
    QVERIFY2(std::abs(countVideoFrames(output) - endsAt * 10) <= 10,
             qPrintable(QString::number(countVideoFrames(output))));
}

void TestEncoderFaults::fullDiskKeepsTheOldFile_data() {
    QTest::addColumn<bool>("replacing");
    QTest::newRow("new file") << false;
    QTest::newRow("replacing a file") << true;
}

void TestEncoderFaults::fullDiskKeepsTheOldFile() {
    QFETCH(bool, replacing);
    if (::geteuid() != 0)
        QSKIP("Mounting a small tmpfs to fill up needs root; this test runs as another user");
    const QString disk = path(QStringLiteral("small_disk"));
    QString error;
    if (!mount(disk, "tmpfs", "tmpfs", "size=1m", &error))
        QSKIP(qPrintable(QStringLiteral("Cannot mount a small tmpfs to fill up: ") + error));
    const QString output = disk + QStringLiteral("/out.mp4");
    if (replacing) QVERIFY(writeBytes(output, oldOutputBytes()));

    // A high bit rate: the output needs many times the room there is.
    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("long.mp4"))}
                   << deviceArgs() << QStringLiteral("-b") << QStringLiteral("4000k")
                   << QStringLiteral("-y") << output);
    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = result.messageLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QLatin1String("No space left on device")),
             qPrintable(lines.first()));
    if (replacing)
        QCOMPARE(fileHash(output),
                 QCryptographicHash::hash(oldOutputBytes(), QCryptographicHash::Sha1));
    else
        QVERIFY(!QFile::exists(output));
    QCOMPARE(temporaryOutputs(disk), QStringList());
}

void TestEncoderFaults::stopKeepsTheOldFile() {
    const QString output = path(QStringLiteral("stopped.mp4"));
    QVERIFY(writeBytes(output, oldOutputBytes()));
    const QByteArray before = fileHash(output);
    QProcess process;
    QByteArray seen;
    QVERIFY(startConversion(process,
                            QStringList{QStringLiteral("-i"), path(QStringLiteral("long.mp4"))}
                                << deviceArgs() << QStringLiteral("-vcodec")
                                << QStringLiteral("libx264") << QStringLiteral("-y") << output,
                            &seen));
    // The new output is being written beside the old one, which is still whole.
    QCOMPARE(temporaryOutputs(dir_.path()).size(), 1);
    QCOMPARE(fileHash(output), before);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), SIGTERM);
    QCOMPARE(fileHash(output), before);
    QCOMPARE(temporaryOutputs(dir_.path()), QStringList());
}

void TestEncoderFaults::lateFailureKeepsTheOldFile() {
    // The input's index promises more than its data holds: the conversion fails at the end,
    // after most of the output was written.
    const QString input = path(QStringLiteral("cut.mp4"));
    QFile source(path(QStringLiteral("long.mp4")));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QVERIFY(writeBytes(input, source.read(source.size() * 4 / 5)));
    const QString output = path(QStringLiteral("late_failure.mp4"));
    QVERIFY(writeBytes(output, oldOutputBytes()));
    const QByteArray before = fileHash(output);

    const EncoderResult result = runEncoder(QStringList{QStringLiteral("-i"), input}
                                            << deviceArgs() << QStringLiteral("-y") << output);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(!result.progressTenths().isEmpty());  // it failed only after converting
    QCOMPARE(result.messageLines().size(), 1);
    QCOMPARE(fileHash(output), before);
    QCOMPARE(temporaryOutputs(dir_.path()), QStringList());
}

void TestEncoderFaults::killedLeavesNothingAtTheFinalName_data() {
    QTest::addColumn<bool>("replacing");
    QTest::newRow("new file") << false;
    QTest::newRow("replacing a file") << true;
}

void TestEncoderFaults::killedLeavesNothingAtTheFinalName() {
    QFETCH(bool, replacing);
    const QString folder = path(QStringLiteral("killed"));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + QStringLiteral("/clip.mp4");
    if (replacing) QVERIFY(writeBytes(output, oldOutputBytes()));
    QProcess process;
    QByteArray seen;
    QVERIFY(startConversion(process,
                            QStringList{QStringLiteral("-i"), path(QStringLiteral("long.mp4"))}
                                << deviceArgs() << QStringLiteral("-vcodec")
                                << QStringLiteral("libx264") << QStringLiteral("-y") << output,
                            &seen));
    process.kill();
    QVERIFY(process.waitForFinished(30000));
    if (replacing)
        QCOMPARE(fileHash(output),
                 QCryptographicHash::hash(oldOutputBytes(), QCryptographicHash::Sha1));
    else
        QVERIFY(!QFile::exists(output));
    // What a killed encoder leaves is hidden and named as its own, beside the destination.
    const QStringList left = temporaryOutputs(folder);
    QCOMPARE(left.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\.clip\\.mp4\\.[A-Za-z0-9]{6}\\.part$"))
                 .match(left.first())
                 .hasMatch(),
             qPrintable(left.first()));
}

void TestEncoderFaults::endsWithItsParent() {
    // A shell starts the encoder and is then killed, as a converter that crashes would be. The
    // encoder writes to a log of its own, so that the shell's pipes close with the shell.
    const QString output = path(QStringLiteral("orphan.mp4"));
    const QString log = path(QStringLiteral("orphan.log"));
    QFile::remove(output);
    QFile::remove(log);
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("\"$0\" \"$@\" >/dev/null 2>\"$LOG\" & echo $!; wait"),
                     encoderProgram(), QStringLiteral("-i"), path(QStringLiteral("long.mp4"))};
    args << deviceArgs() << QStringLiteral("-vcodec") << QStringLiteral("libx264") << output;
    QProcess parent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOG"), log);
    parent.setProcessEnvironment(environment);
    parent.setStandardInputFile(QProcess::nullDevice());
    parent.start(QStringLiteral("/bin/sh"), args);
    QVERIFY(parent.waitForStarted(30000));
    QByteArray pidText;
    while (!pidText.contains('\n') && parent.state() == QProcess::Running) {
        parent.waitForReadyRead(30000);
        pidText += parent.readAllStandardOutput();
    }
    const pid_t encoder = static_cast<pid_t>(pidText.trimmed().toLongLong());
    QVERIFY(encoder > 0);
    // Under way: a progress line is in its log.
    QByteArray seen;
    for (int waited = 0; !seen.contains("time=") && waited < 60000; waited += 20) {
        QTest::qWait(20);
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) seen = file.readAll();
    }
    QVERIFY2(seen.contains("time="), seen.constData());
    parent.kill();
    QVERIFY(parent.waitForFinished(30000));

    int status = 0;
    QVERIFY(waitForPid(encoder, &status, 60000));
    QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("exit status %1").arg(status)));
    QCOMPARE(WTERMSIG(status), SIGTERM);
    QVERIFY(!QFile::exists(output));
    QCOMPARE(temporaryOutputs(dir_.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestEncoderFaults)
#include "tst_encoder_faults.moc"
