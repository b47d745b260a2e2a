#pragma once

#include <QString>

namespace quenlix {

// The desktop's trash (the freedesktop.org layout of Trash folders) as QFile::moveToTrash uses it
// on this platform. QFile::moveToTrash only ever renames: where the trash it picks for a file lies
// on another file system it fails ("Invalid cross-device link") rather than copy, and where no
// trash folder can be made it fails too. The trash a file would go to is found here beforehand, by
// the same steps, so that a run can say before it starts which sources can go to the trash, and
// never asks for a move into another file system, which could only ever be a copy: for a video of
// many gigabytes a copy takes as long as a conversion and needs the room twice over.

// Where a file would go to the trash, and whether it can.
struct TTrashPlace {
    // The trash folder QFile::moveToTrash would use: $topdir/.Trash/$uid or $topdir/.Trash-$uid
    // on a file system other than the home's, else $XDG_DATA_HOME/Trash. Empty when the file is
    // not there.
    QString Folder;
    QString MountPoint;           // the top folder of the file's own file system
    bool SameFileSystem = false;  // Folder lies on the file's own file system: the move renames
    bool Writable = false;        // Folder, or the folder it would be made in, can be written

    // The file can go to the trash: by a rename, into a folder that can take it.
    bool Usable() const { return !Folder.isEmpty() && SameFileSystem && Writable; }
};

// Where `file` (a path; a link is itself) would go to the trash. Changes nothing.
TTrashPlace TrashPlaceFor(const QString& file);

// What became of a source the user wanted gone.
enum class TRemoval {
    Trashed,      // moved to the trash
    Deleted,      // deleted for good (its file system has no trash; the user agreed)
    KeptNoTrash,  // kept: its file system has no trash, and deleting it for good was not agreed
    Failed        // still there: moving it to the trash, or deleting it, failed
};

struct TRemovalResult {
    TRemoval Outcome = TRemoval::Failed;
    QString TrashedAs;     // with Trashed: the file's path in the trash
    QString Error;         // with Failed: the system's words
    bool ToTrash = false;  // with Failed: it was to go to the trash (not to be deleted for good)
};

// Removes `file`: moves it to the trash where TrashPlaceFor says it can go there (the data
// folder of the home trash is made first, as the desktop's own programs make it); otherwise
// deletes it for good when `forGoodWithoutTrash`, or keeps it.
TRemovalResult RemoveSource(const QString& file, bool forGoodWithoutTrash);

}  // namespace quenlix
