#include "platform/Process.h"

#include <QFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <vector>

namespace quenlix {

namespace {

// Opens a descriptor that refers to the child itself rather than to its number; -1 where the
// kernel has no such call.
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd < 0 ? -1 : static_cast<int>(fd);
#else
    (void)pid;
    return -1;
#endif
}

bool sendThroughPidFd(int pidFd, int signal) {
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0) == 0 || errno == ESRCH;
#else
    (void)pidFd;
    (void)signal;
    return false;
#endif
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Holds the spawn attributes and file actions and destroys them on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        attrOk_ = ::posix_spawnattr_init(&attr_) == 0;
        actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (attrOk_) ::posix_spawnattr_destroy(&attr_);
        if (actionsOk_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // `inputFd`: the child's end of its standard input stream, -1 for /dev/null.
    bool prepare(int pipeWriteFd, Process::Stream captured, int inputFd) {
        if (!attrOk_ || !actionsOk_) return false;
        // The child starts with every signal at its default action and none blocked, whatever
        // the calling thread has set up for itself.
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        if (::posix_spawnattr_setsigdefault(&attr_, &all) != 0) return false;
        if (::posix_spawnattr_setsigmask(&attr_, &none) != 0) return false;
        // A process group of its own (its id is the child's): see Process.
        if (::posix_spawnattr_setpgroup(&attr_, 0) != 0) return false;
        if (::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                   POSIX_SPAWN_SETPGROUP) != 0)
            return false;

        const int capturedFd = captured == Process::Stream::StdOut ? STDOUT_FILENO : STDERR_FILENO;
        const int discardedFd = captured == Process::Stream::StdOut ? STDERR_FILENO : STDOUT_FILENO;
        if (inputFd >= 0) {
            if (::posix_spawn_file_actions_adddup2(&actions_, inputFd, STDIN_FILENO) != 0)
                return false;
        } else if (::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                      O_RDONLY, 0) != 0) {
            return false;
        }
        if (::posix_spawn_file_actions_adddup2(&actions_, pipeWriteFd, capturedFd) != 0)
            return false;
        if (::posix_spawn_file_actions_addopen(&actions_, discardedFd, "/dev/null", O_WRONLY, 0) !=
            0)
            return false;
        // Nothing else of ours reaches the child, not even descriptors other threads opened
        // without close-on-exec.
        if (::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) != 0)
            return false;
        return true;
    }

    posix_spawnattr_t* attr() { return &attr_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }

private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
    bool attrOk_ = false;
    bool actionsOk_ = false;
};

}  // namespace

Process::~Process() {
    release();
}

void Process::release() {
    if (pid_.load() > 0 && !reaped_) {
        kill();
        wait();
    }
    closeFd(pipeFd_);
    closeFd(inputFd_);
    std::lock_guard<std::mutex> lock(reapMutex_);
    closeFd(pidFd_);
    pid_.store(-1);
    reaped_ = false;
    exitStatus_ = -1;
    exitSignal_ = 0;
}

bool Process::start(const QString& program, const QStringList& arguments, Stream captured,
                    Input input) {
    if (pid_.load() > 0 && !reaped_) return false;  // the previous child still runs
    release();
    if (program.isEmpty()) return false;

    // Every text is turned into bytes before anything is opened, so no path below can fail
    // half-way with descriptors left over.
    std::vector<QByteArray> argBytes;
    argBytes.reserve(static_cast<size_t>(arguments.size()) + 1);
    argBytes.push_back(QFile::encodeName(program));
    for (const QString& arg : arguments) argBytes.push_back(QFile::encodeName(arg));
    std::vector<char*> argv;
    argv.reserve(argBytes.size() + 1);
    for (QByteArray& bytes : argBytes) argv.push_back(bytes.data());
    argv.push_back(nullptr);
    char* emptyEnvironment[] = {nullptr};

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    int readFd = fds[0];
    int writeFd = fds[1];
    // The input is a socket rather than a pipe: send() with MSG_NOSIGNAL reports a child that
    // is gone as an error, where a pipe would raise SIGPIPE in the whole program.
    int inputFds[2] = {-1, -1};
    if (input == Input::Stream &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputFds) != 0) {
        closeFd(readFd);
        closeFd(writeFd);
        return false;
    }
    // Our end only sends, the child's only receives.
    if (input == Input::Stream) {
        ::shutdown(inputFds[0], SHUT_RD);
        ::shutdown(inputFds[1], SHUT_WR);
    }

    pid_t child = -1;
    int spawnError = 0;
    {
        SpawnSetup setup;
        if (!setup.prepare(writeFd, captured, inputFds[1])) {
            spawnError = EINVAL;
        } else {
            // When exec fails, posix_spawn reports the error and has already reaped the child.
            spawnError = ::posix_spawn(&child, argBytes.front().constData(), setup.actions(),
                                       setup.attr(), argv.data(), emptyEnvironment);
        }
    }
    closeFd(writeFd);  // the child holds its own copy; ours would keep the stream from ending
    closeFd(inputFds[1]);
    if (spawnError != 0 || child <= 0) {
        closeFd(readFd);
        closeFd(inputFds[0]);
        return false;
    }

    pipeFd_ = readFd;
    inputFd_ = inputFds[0];
    std::lock_guard<std::mutex> lock(reapMutex_);
    pidFd_ = openPidFd(child);
    reaped_ = false;
    exitStatus_ = -1;
    exitSignal_ = 0;
    pid_.store(child);
    // Held before it was started: held now, before it gets far.
    if (suspended_) signalGroupLocked(SIGSTOP);
    return true;
}

qint64 Process::read(char* buffer, qint64 size) {
    if (pipeFd_ < 0 || buffer == nullptr || size < 0) return -1;
    if (size == 0) return 0;
    const size_t wanted = static_cast<size_t>(qMin<qint64>(size, SSIZE_MAX));
    for (;;) {
        const ssize_t got = ::read(pipeFd_, buffer, wanted);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

bool Process::write(const char* data, qint64 size) {
    if (inputFd_ < 0 || data == nullptr || size < 0) return false;
    while (size > 0) {
        const ssize_t sent = ::send(
            inputFd_, data, static_cast<size_t>(qMin<qint64>(size, SSIZE_MAX)), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += sent;
        size -= sent;
    }
    return true;
}

void Process::closeInput() {
    closeFd(inputFd_);
}

void Process::kill() {
    sendSignal(SIGKILL);
}

void Process::terminate() {
    sendSignal(SIGTERM);
    // A held child takes a SIGTERM only once it runs again.
    std::lock_guard<std::mutex> lock(reapMutex_);
    suspended_ = false;
    signalGroupLocked(SIGCONT);
}

void Process::suspend() {
    std::lock_guard<std::mutex> lock(reapMutex_);
    suspended_ = true;
    signalGroupLocked(SIGSTOP);
}

void Process::resume() {
    std::lock_guard<std::mutex> lock(reapMutex_);
    suspended_ = false;
    signalGroupLocked(SIGCONT);
}

bool Process::isSuspended() const {
    std::lock_guard<std::mutex> lock(reapMutex_);
    return suspended_;
}

void Process::signalGroupLocked(int signal) {
    const pid_t pid = pid_.load();
    // Not reaped yet, so no other process or group can have taken the number.
    if (pid > 0 && !reaped_) ::kill(-pid, signal);
}

void Process::sendSignal(int signal) {
    std::lock_guard<std::mutex> lock(reapMutex_);
    const pid_t pid = pid_.load();
    if (pid <= 0 || reaped_) return;
    if (pidFd_ >= 0 && sendThroughPidFd(pidFd_, signal)) return;
    // Not reaped yet (we hold the lock wait() reaps under), so the number is still our child's.
    ::kill(pid, signal);
}

int Process::wait() {
    const pid_t pid = pid_.load();
    if (pid <= 0) return -1;
    if (reaped_) return exitStatus_;

    // First wait for the end without reaping: the child stays a zombie, its pid stays ours, and
    // kill() on another thread meanwhile signals nothing else.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) break;  // ECHILD: someone else reaped it; the status is lost
    }

    int status = 0;
    pid_t reapedPid = -1;
    {
        std::lock_guard<std::mutex> lock(reapMutex_);
        do {
            reapedPid = ::waitpid(pid, &status, 0);
        } while (reapedPid < 0 && errno == EINTR);
        reaped_ = true;
    }
    if (reapedPid == pid && WIFEXITED(status)) {
        exitStatus_ = WEXITSTATUS(status);
    } else if (reapedPid == pid && WIFSIGNALED(status)) {
        exitStatus_ = 128 + WTERMSIG(status);
        exitSignal_ = WTERMSIG(status);
    } else {
        exitStatus_ = -1;
    }
    return exitStatus_;
}

void Process::closeStream() {
    closeFd(pipeFd_);
}

}  // namespace quenlix
