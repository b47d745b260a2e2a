#pragma once

#include <QStringList>

#include <functional>

class QApplication;

namespace quenlix {

class SingleInstance;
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
// begun. With `instance`, the files later starts hand over are added as `files` are, and the
// window comes to the front. Returns the exit status: the event loop's, or 128 + the signal's
// number when a signal ended the program.
int RunConverter(QApplication& app, const QStringList& files,
                 const std::function<void(TMainFrm&)>& started = {},
                 SingleInstance* instance = nullptr);

// marvessa's start: one window per user and remembered list (see SingleInstance). When a window
// is open and answers, `files` go to it and 0 is returned at once; otherwise RunConverter runs
// with them, and when an open window did not answer the new one says so.
int StartConverter(QApplication& app, const QStringList& files);

// The files of a command line, or of a later start, added to `window`'s list.
void AddStartFiles(TMainFrm& window, const QStringList& files);

}  // namespace quenlix
