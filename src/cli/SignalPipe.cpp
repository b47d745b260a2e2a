/*
 * Signal handlers push each signal's number as one byte into a non-blocking pipe, so that the
 * event loop can react in ordinary code instead of inside a handler. Handlers and accessors share
 * two file-level variables: the pipe's ends and the last termination signal. InstallSignalPipe has
 * to come first, since InstallPauseSignals refuses while the write end is still -1.
 */
#include "cli/SignalPipe.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quenlix::cli {

namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t pendingSignal = 0;

}  // namespace

void OnTerminationSignal(int signal) {
    // The interrupted code may be reading errno right now: the write below (which fails on a
    // full pipe) must not change it.
    const int savedErrno = errno;
    pendingSignal = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

namespace {

void onPauseSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool InstallPauseSignals() {
    struct sigaction action {};
    action.sa_handler = onPauseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return signalPipe[1] >= 0 && ::sigaction(SIGTSTP, &action, nullptr) == 0 &&
           ::sigaction(SIGCONT, &action, nullptr) == 0;
}

void RestorePauseSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTSTP, &action, nullptr);
    ::sigaction(SIGCONT, &action, nullptr);
}

bool InstallSignalPipe() {
    // O_NONBLOCK keeps a handler from hanging on a full pipe and lets the reader drain it until a
    // read fails; O_CLOEXEC keeps both ends out of programs executed from here.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

int SignalPipeReadEnd() {
    return signalPipe[0];
}

int PendingSignal() {
    return pendingSignal;
}

}  // namespace quenlix::cli
