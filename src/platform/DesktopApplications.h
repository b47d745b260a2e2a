#pragma once

#include <QString>
#include <QStringList>

namespace quenlix {

// Which programs the desktop has for a kind of file, as freedesktop.org desktops register them:
// the applications' .desktop files (their MimeType lists) in the "applications" folders of the
// data folders, with the associations of the mimeapps.list files added and removed. The desktop
// opens a file by handing it to one of these, so where there is none, opening it can only fail
// (the opener reports that to nobody).
class TDesktopApplications {
public:
    // The lists as the environment gives them: XDG_CONFIG_HOME (~/.config), XDG_CONFIG_DIRS
    // (/etc/xdg), XDG_DATA_HOME (~/.local/share), XDG_DATA_DIRS (/usr/local/share:/usr/share),
    // XDG_CURRENT_DESKTOP.
    static TDesktopApplications FromEnvironment();
    // Explicit folders, most important first.
    TDesktopApplications(QStringList configFolders, QStringList dataFolders,
                         QStringList desktops = {});

    // The desktop file names ("vlc.desktop") of the installed applications that open files of
    // `mimeType` exactly, in no particular order.
    QStringList ApplicationsFor(const QString& mimeType) const;
    // True when some installed application opens `path`: one for the kind of the file (a folder
    // is "inode/directory"), one of its aliases, or a kind it is a special case of (an MP4 video
    // is also "video/mp4"'s parents), except "application/octet-stream", which every file is.
    // Also true for a file whose kind the system's type database cannot name: nothing is known
    // against it then.
    bool CanOpen(const QString& path) const;
    // True when some installed application shows folders ("inode/directory").
    bool HasFileManager() const;

private:
    QStringList configFolders_;
    QStringList dataFolders_;
    QStringList desktops_;
};

}  // namespace quenlix
