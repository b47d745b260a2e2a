#pragma once

#include <QStringList>

#include <functional>

class QApplication;

namespace quenlix {

class TMainFrm;

// The files named on the command line (`marvessa FILE...`, as the desktop's menu and file
// managers pass them): every argument after the program's name that is not an option, made
// absolute against the current folder; "--" ends the options, everything after it is a file.
// file:// addresses are taken as their local paths.
QStringList StartFiles(const QStringList& arguments);

// The converter's whole run once the application object exists: the skin, the main window with
// `files` added after the remembered list (through the window's own adder, so in their order and
// without blocking; a folder adds its videos as the folder add does), and the termination signals
// (see TTerminationSignals). `started`, when given, runs with the window once the event loop has
// begun. Returns the exit status: the event loop's, or 128 + the signal's number when a signal
// ended the program.
int RunConverter(QApplication& app, const QStringList& files,
                 const std::function<void(TMainFrm&)>& started = {});

}  // namespace quenlix
