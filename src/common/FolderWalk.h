#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quenlix {

// A path the walk met and could not take, with the reason as the user reads it.
struct TWalkProblem {
    QString Path;  // as its name shows (bytes that are not UTF-8 as replacement characters)
    QString Reason;

    bool operator==(const TWalkProblem&) const = default;
};

// What a walk takes.
struct TWalkRules {
    // Whether an entry's name (its text) is one to take. Empty: every name.
    std::function<bool(const QString& name)> Takes;
    bool Recursive = true;
    // Folders whose names are taken are listed too, before what they hold (a mask search lists
    // them like files). Otherwise only files are listed.
    bool ListFolders = false;
    // A source list: only regular files are taken, each once (by device and inode) under the
    // path with the fewest links on its way; a link (to a file or a folder) is followed once,
    // after the real tree, and only to what the walk has not met; each folder is walked once;
    // each file is tried for reading. A folder's own files are met before its subfolders, both
    // in natural name order. Otherwise entries come in the order the file system lists them,
    // whatever their kind, and a folder is only skipped where it is its own ancestor (a looping
    // link).
    bool Sources = false;
};

// The outcome of a walk: paths in the order met, and what could not be taken.
struct TFolderWalk {
    QStringList Paths;
    // Entries the rules take that cannot be named or read: a name that is not valid UTF-8 (no
    // text names the file), a path longer than the system opens, a file or folder that cannot be
    // read, a link to nothing, an entry of another kind (Sources only). In the order met.
    QList<TWalkProblem> Problems;
};

// The one folder walk of the converter: `folder` and (with Recursive) every folder below it,
// through file descriptors, so the process's working folder never changes while other threads
// run. Paths are `folder` made absolute against the working folder, then the names below it.
// A folder that cannot be read is a problem; an empty or missing `folder` gives nothing.
TFolderWalk WalkFolder(const QString& folder, const TWalkRules& rules);

// The longest path, in bytes, that the system opens by name (PATH_MAX less its ending zero).
inline constexpr int kLongestPathBytes = 4095;

// Why `path` cannot be taken as a source file, as a walk would say it; nullopt when it is a
// regular file that can be read. Covers a path longer than kLongestPathBytes, an address that
// is not a local file ("https://..."), a name shown with replacement characters whose real
// name is not valid UTF-8, a missing file, a link to nothing, a folder or other kind of entry,
// and a file that cannot be read.
std::optional<QString> SourceFileProblem(const QString& path);

// The reasons' texts, shared by the walk and the single file.
QString NotUtf8NameReason();
QString NotUtf8FolderReason();
QString PathTooLongReason(qsizetype bytes);
QString MissingFileReason();
QString AddressReason();

}  // namespace quenlix
