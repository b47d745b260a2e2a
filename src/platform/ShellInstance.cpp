#include "platform/Shell.h"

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

}  // namespace quenlix
