#include "platform/qt/QtShell.h"

#include <QDesktopServices>
#include <QUrl>

namespace quenlix {

bool QtShell::openUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

// Local paths become file URLs, so blanks, "#" or "?" in a name stay part of the path.
void QtShell::openFile(const QString& path) {
    if (path.isEmpty()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtShell::exploreFolder(QObject*, const QString& folder) {
    if (folder.isEmpty()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace quenlix
