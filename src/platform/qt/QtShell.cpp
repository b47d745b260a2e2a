#include "platform/qt/QtShell.h"

#include "platform/DesktopApplications.h"

#include <QDesktopServices>
#include <QUrl>

namespace quenlix {

namespace {

// The desktop hands a file to the program registered for its kind, from a helper (xdg-open)
// that reports a failure to nobody: where no program is registered, nothing would open, without
// a word. Only such desktops keep this registry; elsewhere the desktop's own answer stands.
bool programRegisteredFor(const QString& path) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return TDesktopApplications::FromEnvironment().CanOpen(path);
#else
    Q_UNUSED(path);
    return true;
#endif
}

bool fileManagerRegistered() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return TDesktopApplications::FromEnvironment().HasFileManager();
#else
    return true;
#endif
}

}  // namespace

bool QtShell::openUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

// Local paths become file URLs, so blanks, "#" or "?" in a name stay part of the path.
bool QtShell::openFile(const QString& path) {
    if (path.isEmpty() || !programRegisteredFor(path)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtShell::exploreFolder(QObject*, const QString& folder) {
    if (folder.isEmpty() || !fileManagerRegistered()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace quenlix
