#pragma once

#include <functional>

namespace quenlix {

// SIGTERM, SIGINT, SIGHUP and SIGQUIT end a conversion cleanly: they are blocked in every thread
// and taken by a thread of their own, which calls the stop handler that is set. Without one (while
// describing a file, or once the output is complete) the signal ends the program at once, as it
// would by default. Call before any other thread is started.
void watchStopSignals();

// The first stop signal that arrived, 0 for none. Safe from any thread.
int stopSignal();

// Sets the handler called (on the watching thread) when a stop signal arrives; it must only ask
// the work to stop. Called at once when a signal came before.
void setStopHandler(std::function<void()> handler);

// Takes the handler away; from then on a stop signal ends the program at once. Returns whether a
// stop signal had arrived before.
bool clearStopHandler();

// The last step of a conversion, safe from stop signals: calls `last` with whether a stop signal
// has arrived, then takes the handler away, with no signal taken in between. Returns whether a
// stop signal had arrived.
bool finishStopHandling(const std::function<void(bool stopped)>& last);

// Makes the program receive SIGTERM when its parent ends (a converter that crashed or was killed
// leaves no conversion running on its own). Call first thing in main(), with the parent's id read
// before: a parent that ended before this call is found by its id having changed, and then
// SIGTERM is sent at once.
void stopWithParent(int parentBefore);

// Ends the program by `signal` with its default action, so that the parent sees which signal
// ended it (no core file is written for SIGQUIT).
[[noreturn]] void endBySignal(int signal);

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed, so that no file
// the program opens later takes one of them and receives its messages.
void fillStandardDescriptors();

}  // namespace quenlix
