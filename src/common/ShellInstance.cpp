#include "platform/Shell.h"

#include <atomic>

// The installed Shell lives beside the utilities that use it (BrowseForFolder, OpenInBrowser), so
// every program that links the utilities links it too, whatever order the libraries come in.

namespace quenlix {

namespace {

// Opens nothing: what a run without a desktop can do.
class SilentShell : public Shell {
public:
    void openUrl(const QString&) override {}
    void openFile(const QString&) override {}
    void exploreFolder(QObject*, const QString&) override {}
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

}  // namespace quenlix
