// One converter window per user and remembered list, with the real marvessa started twice and
// more: a later start hands its files to the window that is open and ends, and the window adds
// them to its list, so no start's additions are lost to another's; a socket left by a window
// that was killed is taken over; a window that is stopped (SIGSTOP) does not answer, so a later
// start opens a window of its own with its files and the starts after it come to that one; a
// connection from another user is refused.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

#include <memory>

using namespace quenlix::test;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray listOf(const QStringList& files) {
    return files.isEmpty() ? QByteArray() : (files.join("\r\n") + "\r\n").toUtf8();
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void laterStartsHandTheirFilesOver();
    void socketOfAKilledWindowIsTakenOver();
    void stoppedWindowIsLeftAlone();
    void anotherUserIsRefused();

private:
    // marvessa from the test's program folder, with `files` on its command line.
    std::unique_ptr<QProcess> start(const QStringList& files);
    // A start that must end by itself with status 0 (its files handed over).
    bool handsOver(const QStringList& files);
    QStringList sockets() const;

    std::unique_ptr<QTemporaryDir> dir_;
    QString program_;
    QString home_;
    QString runtime_;
    QString list_;
    QStringList clips_;
    QList<qint64> started_;
};

void TestSingleInstance::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // A program folder of its own: the real converter and encoder, the list remembered there.
    program_ = installEncoder(dir_->filePath("program"), realEncoderPath());
    QVERIFY(!program_.isEmpty());
    QVERIFY(QFile::copy(QStringLiteral(QUENLIX_BIN_DIR "/marvessa"), program_ + "marvessa"));
    QFile::setPermissions(program_ + "marvessa",
                          QFile::permissions(program_ + "marvessa") | QFileDevice::ExeOwner);
    home_ = dir_->filePath("home");
    runtime_ = dir_->filePath("run");
    QVERIFY(QDir().mkpath(home_ + "/.config") && QDir().mkpath(runtime_));
    QVERIFY(QFile::setPermissions(
        runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    list_ = program_ + "preview.m3u";
    clips_.clear();
    QVERIFY(QDir().mkpath(dir_->filePath("media")));
    for (const char* name : {"first.avi", "second.mp4", "third.avi", "fourth.avi"}) {
        const QString clip = dir_->filePath(QStringLiteral("media/") + QLatin1String(name));
        QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-f",
                             "lavfi", "-i", "sine=duration=1", "-shortest", clip}));
        clips_ << clip;
    }
}

void TestSingleInstance::cleanup() {
    // Whatever a failed test left running (each by the id it was started with).
    for (qint64 pid : std::as_const(started_)) {
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    started_.clear();
    dir_.reset();
}

std::unique_ptr<QProcess> TestSingleInstance::start(const QStringList& files) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = converterEnvironment(home_);
    env.insert("XDG_RUNTIME_DIR", runtime_);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program_ + "marvessa", files);
    if (process->waitForStarted()) started_ << process->processId();
    return process;
}

bool TestSingleInstance::handsOver(const QStringList& files) {
    auto process = start(files);
    const bool ended = process->waitForFinished(60000);
    const QByteArray said = process->readAll();
    if (!ended) {
        qWarning("the start did not end: %s", said.constData());
        ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
        process->waitForFinished();
        return false;
    }
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        qWarning("the start ended with %d: %s", process->exitCode(), said.constData());
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

QStringList TestSingleInstance::sockets() const {
    return QDir(runtime_).entryList({"*.socket"}, QDir::System | QDir::Files | QDir::Hidden);
}

void TestSingleInstance::laterStartsHandTheirFilesOver() {
    auto first = start({clips_.at(0)});
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf({clips_.at(0)}), 60000);
    QCOMPARE(sockets().size(), 1);

    // Two files from a second start, then a start with none (it only brings the window up).
    QVERIFY(handsOver({clips_.at(1), clips_.at(2)}));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf(clips_.mid(0, 3)), 60000);
    QVERIFY(handsOver({}));
    QCOMPARE(first->state(), QProcess::Running);

    // Closed (SIGTERM saves as a close does), the one window leaves the whole list, and no
    // socket.
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    QVERIFY(first->waitForFinished(60000));
    QCOMPARE(first->exitCode(), 128 + SIGTERM);
    QCOMPARE(readAll(list_), listOf(clips_.mid(0, 3)));
    QCOMPARE(sockets(), QStringList());
}

void TestSingleInstance::socketOfAKilledWindowIsTakenOver() {
    auto crashed = start({clips_.at(0)});
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf({clips_.at(0)}), 60000);
    ::kill(static_cast<pid_t>(crashed->processId()), SIGKILL);
    QVERIFY(crashed->waitForFinished(60000));
    QCOMPARE(sockets().size(), 1);  // left behind

    // The next start opens its window (with the remembered list) and listens in its place.
    auto next = start({clips_.at(1)});
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf(clips_.mid(0, 2)), 60000);
    QCOMPARE(next->state(), QProcess::Running);
    QVERIFY(handsOver({clips_.at(2)}));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf(clips_.mid(0, 3)), 60000);
    ::kill(static_cast<pid_t>(next->processId()), SIGTERM);
    QVERIFY(next->waitForFinished(60000));
    QCOMPARE(next->exitCode(), 128 + SIGTERM);
}

void TestSingleInstance::stoppedWindowIsLeftAlone() {
    auto stopped = start({clips_.at(0)});
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf({clips_.at(0)}), 60000);
    ::kill(static_cast<pid_t>(stopped->processId()), SIGSTOP);

    // It does not answer: the next start opens a window of its own with its file, says why,
    // and takes the later starts.
    auto own = start({clips_.at(1)});
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf(clips_.mid(0, 2)), 60000);
    QCOMPARE(own->state(), QProcess::Running);
    QVERIFY(handsOver({clips_.at(2)}));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf(clips_.mid(0, 3)), 60000);

    // The stopped window goes on and is closed first, as the new window's warning asks; it does
    // not take away the new window's socket, which still takes a start's file.
    ::kill(static_cast<pid_t>(stopped->processId()), SIGCONT);
    ::kill(static_cast<pid_t>(stopped->processId()), SIGTERM);
    QVERIFY(stopped->waitForFinished(60000));
    QCOMPARE(stopped->exitCode(), 128 + SIGTERM);
    QVERIFY(handsOver({clips_.at(3)}));
    // The start ends once the window has the file; the window adds it to its list (and saves
    // the list) when it has examined it, as with the starts above.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf(clips_), 60000);
    ::kill(static_cast<pid_t>(own->processId()), SIGTERM);
    QVERIFY(own->waitForFinished(60000));
    QCOMPARE(own->exitCode(), 128 + SIGTERM);
    QVERIFY2(own->readAll().contains("did not answer"), "the new window says why it opened");
    QCOMPARE(readAll(list_), listOf(clips_));
}

// Another user who can reach the socket (here its folder and the socket itself are opened up
// for the test) gets no greeting, and hands nothing over.
void TestSingleInstance::anotherUserIsRefused() {
    if (::geteuid() != 0) QSKIP("starting a process as another user needs root");
    auto first = start({clips_.at(0)});
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf({clips_.at(0)}), 60000);
    QCOMPARE(sockets().size(), 1);
    const QString socket = runtime_ + "/" + sockets().at(0);
    for (const QString& path : {dir_->path(), runtime_, socket})
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x7777)));
    // The client asks as the window's own starts do, and prints how much came back (a window
    // that has already closed the connection may break its sending off).
    const QString client = QStringLiteral(
        "import socket, struct, sys\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.connect(sys.argv[1])\n"
        "s.settimeout(20)\n"
        "path = sys.argv[2].encode() + b'\\0'\n"
        "data = b''\n"
        "try:\n"
        "    s.sendall(struct.pack('>III', 0x514e4c58, 1, len(path)) + path)\n"
        "    while True:\n"
        "        got = s.recv(64)\n"
        "        if not got: break\n"
        "        data += got\n"
        "except OSError as e:\n"
        "    print('error', e)\n"
        "print('received', len(data))\n");
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start("setpriv", {"--reuid=52001", "--regid=52001", "--clear-groups", "/usr/bin/python3",
                            "-c", client, socket, clips_.at(1)});
    QVERIFY(other.waitForFinished(60000));
    const QByteArray said = other.readAll();
    QVERIFY2(said.contains("received 0"), said.constData());
    // The runtime folder closed again (the program takes no other).
    QVERIFY(QFile::setPermissions(
        runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The window's list stays its own; a start of its own user still comes through.
    QVERIFY(handsOver({clips_.at(2)}));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(list_), listOf({clips_.at(0), clips_.at(2)}), 60000);
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    QVERIFY(first->waitForFinished(60000));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
