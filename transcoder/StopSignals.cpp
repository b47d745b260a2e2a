/*
 * Takes the stop signals synchronously on one detached thread, so handlers run as ordinary code
 * rather than in signal context. The first signal is remembered in g_signal, and g_mutex orders
 * its arrival against setting, clearing and finishing with the handler. Handlers and the callback
 * of finishStopHandling run with that mutex held, so they must not call the functions that take
 * it.
 */
#include "StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace quenlix {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

std::atomic<int> g_signal{0};
std::mutex g_mutex;
std::function<void()> g_handler;  // guarded by g_mutex

// Never runs while the signals are blocked; it only replaces an inherited "ignore", which would
// make the kernel drop the signal before the watching thread could take it.
void noAction(int) {}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) sigaddset(&set, sig);
    return set;
}

void watch(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        std::lock_guard lock(g_mutex);
        int none = 0;
        // Only the first signal is kept; later ones still call the handler again.
        g_signal.compare_exchange_strong(none, sig);
        // Does not return, so the empty handler below is never called.
        if (!g_handler) endBySignal(sig);
        g_handler();
    }
}

}  // namespace

void fillStandardDescriptors() {
    // Going upwards means the lower descriptors are already filled when a closed one is found.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is taken, which is this one.
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void watchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noAction;
    sigemptyset(&action.sa_mask);
    for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
    const sigset_t set = stopSet();
    // Threads inherit the mask of the thread that creates them, so this has to come before the
    // watcher and all others start.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(watch, set).detach();
}

int stopSignal() {
    return g_signal.load();
}

void setStopHandler(std::function<void()> handler) {
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
    // Covers a signal taken before the handler was set, which the watcher will not deliver again.
    if (g_signal.load() != 0 && g_handler) g_handler();
}

bool clearStopHandler() {
    std::lock_guard lock(g_mutex);
    g_handler = nullptr;
    return g_signal.load() != 0;
}

bool finishStopHandling(const std::function<void(bool stopped)>& last) {
    // Held throughout, so a signal arriving during the callback waits and then finds no handler,
    // which ends the program.
    std::lock_guard lock(g_mutex);
    const bool stopped = g_signal.load() != 0;
    last(stopped);
    g_handler = nullptr;
    return stopped;
}

void stopWithParent(int parentBefore) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Checked after the request above; the other way round, a parent ending between the two would
    // go unnoticed.
    if (::getppid() != parentBefore) ::kill(::getpid(), SIGTERM);
}

void endBySignal(int signal) {
    if (signal == SIGQUIT) {
        const struct rlimit none {};
        setrlimit(RLIMIT_CORE, &none);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // The signal is normally blocked here, and raise would only leave it pending.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // Reached only if the signal did not end the process; SIGTERM (15) then gives exit status 143.
    std::_Exit(128 + signal);
}

}  // namespace quenlix
