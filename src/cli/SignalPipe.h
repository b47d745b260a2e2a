#pragma once

#include <csignal>

namespace quenlix::cli {

// SIGINT and SIGTERM through a self-pipe: the handler writes the signal's number to the pipe,
// which the event loop reads (a QSocketNotifier on SignalPipeReadEnd()).

// Installs the handler for SIGINT and SIGTERM over a new non-blocking pipe. False when the pipe
// or a handler cannot be set up.
bool InstallSignalPipe();

// The end the event loop reads, -1 before InstallSignalPipe.
int SignalPipeReadEnd();

// The last signal that arrived, 0 before any.
int PendingSignal();

// The handler itself: notes `signal` and writes it to the pipe. Only async-signal-safe calls;
// the interrupted code finds errno as it left it.
void OnTerminationSignal(int signal);

// While a run converts: SIGTSTP (a terminal's Ctrl-Z) and SIGCONT (fg, bg) go through the same
// pipe, without counting as a termination (PendingSignal() stays as it was), so that the event
// loop pauses the run before this program stops. False when a handler cannot be set up.
bool InstallPauseSignals();
// SIGTSTP and SIGCONT back to their default actions.
void RestorePauseSignals();

}  // namespace quenlix::cli
