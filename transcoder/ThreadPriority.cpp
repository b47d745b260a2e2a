#include "ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quenlix {

bool encodingYieldsToDecoding(bool encoderThreads, double sourcePixelsPerSecond,
                              double outputPixelsPerSecond) {
    if (!encoderThreads || !(sourcePixelsPerSecond > 0) || !(outputPixelsPerSecond > 0))
        return false;
    return sourcePixelsPerSecond >= kDecodingLeads * outputPixelsPerSecond;
}

bool lowerThreadPriority(int steps) {
#ifdef __linux__
    if (steps <= 0) return false;
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0) return false;
    const int lower = std::min(now + steps, 19);
    if (lower <= now) return false;
    return setpriority(PRIO_PROCESS, thread, lower) == 0;
#else
    (void)steps;
    return false;
#endif
}

void runAtLowerPriority(int steps, const std::function<void()>& work) {
    if (steps <= 0) {
        work();
        return;
    }
    std::exception_ptr failure;
    std::thread thread;
    try {
        thread = std::thread([&] {
            lowerThreadPriority(steps);
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the work runs here at the usual priority. Only the scheduling
        // differs, never the result.
        work();
        return;
    }
    thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace quenlix
