#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <atomic>
#include <mutex>

namespace quenlix {

// A child program started from an argument vector (never through a shell), with an empty
// environment, standard input from /dev/null (or a stream we write to), one captured output
// stream on a pipe and the other stream sent to /dev/null, in a process group of its own. Only
// the thread that calls wait() reaps the child; any thread may call kill() to end it, or
// suspend() and resume() to hold it where it is and let it go on.
//
// The group of its own: a terminal's Ctrl-C and Ctrl-Z reach the program that started the child,
// which decides what becomes of the child (quenlix stops or holds it), and a child held by
// suspend() whose parent ends is let go by the kernel (a group left without its parent and with
// a stopped member gets SIGHUP and SIGCONT), so that it can take its end rather than stay
// stopped for ever.
class Process {
public:
    enum class Stream { StdOut, StdErr };
    enum class Input { None, Stream };

    Process() = default;
    ~Process();  // closes the pipe; a child still running is killed and reaped
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts `program` with `arguments` (argv[0] is the program path). Returns false when the
    // program cannot be started; nothing is left open then.
    // With Input::Stream the child's standard input is a stream that write() feeds and
    // closeInput() ends.
    bool start(const QString& program, const QStringList& arguments, Stream captured,
               Input input = Input::None);

    // Writes all `size` bytes to the child's standard input; false when the child does not read
    // it (it ended, or was started without an input stream). Never raises SIGPIPE.
    bool write(const char* data, qint64 size);
    // Ends the child's standard input: it reads the end of its input next.
    void closeInput();

    // Blocking read of at most `size` bytes of the captured stream. Returns the number of bytes
    // read, 0 at the end of the stream (the child closed it), -1 on error. Interrupted reads are
    // retried.
    qint64 read(char* buffer, qint64 size);

    // Sends SIGKILL to a running child. Safe from any thread; does not reap.
    void kill();
    // Sends SIGTERM: asks a running child to end, cleaning up after itself; a child held by
    // suspend() is let go (SIGCONT) so that it can. Safe from any thread; does not reap.
    void terminate();

    // Holds the child where it is: SIGSTOP to its process group (its threads and any program
    // it started). A child started while held is held as soon as it is started, so a hold asked
    // for in the moment before start() is not lost. Safe from any thread.
    void suspend();
    // Lets a held child go on (SIGCONT to its group); later starts are no longer held.
    void resume();
    bool isSuspended() const;

    // Waits without a time limit for the child to end and reaps it. Returns the exit status, or
    // 128 + signal number when it was ended by a signal, or -1 when nothing was started.
    int wait();
    // The signal that ended the child, once wait() has reaped it; 0 when it exited by itself
    // (an exit status of 128 + n is then just a status).
    int exitSignal() const { return exitSignal_; }

    bool isStarted() const { return pid_.load() > 0; }
    pid_t pid() const { return pid_.load(); }

    // Closes our end of the captured stream early (the destructor and the next start() do it
    // otherwise). A child still writing to it then gets SIGPIPE.
    void closeStream();

private:
    void release();
    void sendSignal(int signal);
    // With reapMutex_ held: `signal` to the child's process group, while the child is ours.
    void signalGroupLocked(int signal);

    std::atomic<pid_t> pid_{-1};
    int pipeFd_ = -1;
    int inputFd_ = -1;  // our end of the child's standard input, -1 without one
    bool reaped_ = false;
    // A descriptor of the child that cannot come to name another process, -1 where the kernel
    // offers none; kept open until the object is released so that kill() never races its close.
    int pidFd_ = -1;
    int exitStatus_ = -1;
    int exitSignal_ = 0;
    // Serialises kill() against the reaping in wait(): while it is held the child is not reaped,
    // so its pid cannot have been handed to another process.
    mutable std::mutex reapMutex_;
    bool suspended_ = false;  // guarded by reapMutex_
};

}  // namespace quenlix
