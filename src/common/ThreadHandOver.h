#pragma once

// Hand-overs between threads that Qt makes (a queued call, a thread pool's task), told to
// ThreadSanitizer. Qt orders them with its own locks, inside its library; where that library is
// not built with ThreadSanitizer, the order is invisible and every hand-over would be reported
// as a race. The sending side calls MarkHandOver() before it posts, the work handed over calls
// TakeHandOver() before it reads anything handed with it. In other builds both are nothing.

#if defined(__SANITIZE_THREAD__)
#define QUENLIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENLIX_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUENLIX_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace quenlix {

#ifdef QUENLIX_THREAD_SANITIZER
// One mark for every hand-over: what a thread did before it handed work over comes before that
// work, whichever hand-over brought it.
inline char threadHandOverMark = 0;
#endif

// Before handing work to another thread through Qt.
inline void MarkHandOver() {
#ifdef QUENLIX_THREAD_SANITIZER
    __tsan_release(&threadHandOverMark);
#endif
}

// First in the work handed over, before it reads what came with it.
inline void TakeHandOver() {
#ifdef QUENLIX_THREAD_SANITIZER
    __tsan_acquire(&threadHandOverMark);
#endif
}

}  // namespace quenlix
