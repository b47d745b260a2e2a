#include "platform/Shell.h"

#include "platform/Dialogs.h"

#include <atomic>

// The installed Shell implementation. The programs install the Qt one at start and tests a
// scripted one; until then a silent fallback answers.

namespace quenlix {

namespace {

// Opens nothing: what a run without a desktop can do. An address, file or folder it was asked to
// open was not opened, and it says so.
class SilentShell : public Shell {
public:
    bool openUrl(const QString&) override { return false; }
    bool openFile(const QString&) override { return false; }
    bool exploreFolder(QObject*, const QString&) override { return false; }
};

std::atomic<Shell*> installedShell{nullptr};

}  // namespace

Shell& Shell::instance() {
    Shell* shell = installedShell.load();
    if (shell != nullptr) return *shell;
    static SilentShell silent;
    return silent;
}

void Shell::install(Shell* shell) {
    installedShell.store(shell);
}

bool OpenInBrowser(const QString& url) {
    return Shell::instance().openUrl(url);
}

namespace {

void sayNotOpened(QObject* owner, const QString& text, const QString& path) {
    Dialogs::instance().copyableMessageBox(owner, text, path, QStringLiteral("Warning"),
                                           Dialogs::Icon::Warning, Dialogs::Ok);
}

}  // namespace

bool OpenFileOrSay(QObject* owner, const QString& path) {
    if (Shell::instance().openFile(path)) return true;
    sayNotOpened(owner,
                 QStringLiteral("This file could not be played: no program for files of its kind "
                                "could be started. You can open it yourself:"),
                 path);
    return false;
}

bool ExploreFolderOrSay(QObject* owner, const QString& folder) {
    if (Shell::instance().exploreFolder(owner, folder)) return true;
    sayNotOpened(owner,
                 QStringLiteral("The folder could not be shown: no file manager could be started. "
                                "You can open it yourself:"),
                 folder);
    return false;
}

}  // namespace quenlix
