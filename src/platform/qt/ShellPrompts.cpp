/*
 * Hands a path to the desktop shell and, when no program starts, shows the failure together with
 * the path, so that the user can still open it by hand.
 */
#include "platform/qt/ShellPrompts.h"

#include "platform/Dialogs.h"
#include "platform/Shell.h"

namespace quenlix {

namespace {

// Both callers end their text with a colon, as it leads into the path, which is passed apart from
// it.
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
    // The user has been told by now, so a caller needs no message of its own.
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
