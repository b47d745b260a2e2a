#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quenlix {

// Size in bytes of the file `name`; 0 when nothing of that name exists, for an empty file and for
// a folder. 64-bit, so files of 2 GiB and more keep their size.
qint64 FileSizeByName(const QString& name);

// A file time (100 ns ticks since 1601-01-01 UTC) as a local date-time.
QDateTime FileTimeToLocalDateTime(std::uint64_t fileTime);

// The file time of a moment given as seconds and nanoseconds since 1970-01-01 UTC.
std::uint64_t UnixTimeToFileTime(qint64 seconds, qint64 nanoseconds);

// The creation time of `name` (birth time where the file system keeps one, else the last
// modification time) in local time, formatted "yyyy-MM-dd hh:mm:ss". Empty when `name` cannot be
// reached.
QString FileCreationTimeText(const QString& name);

// Gives `destination` the access and modification times of `source`, to the nanosecond. Does
// nothing when either file cannot be reached.
void CopyFileTimes(const QString& source, const QString& destination);

// Appends to `list` the full paths of the entries of `folder` whose whole name matches `mask`
// (case-insensitive * ? [...] [!...]); descends into subfolders when `recursive`.
// Entries come in the order the file system lists them; a matching subfolder comes before the
// matches inside it. Full paths are the names below `folder` made absolute against the working
// folder, which the search never changes (it walks through folder descriptors, see WalkFolder).
// An empty `folder` changes nothing, a folder that cannot be entered adds nothing. A folder met
// again below itself (through a link) is not searched twice.
// Entries whose names are not valid UTF-8 (no text names them) are left out of `list`; those the
// mask matches, and such folders when `recursive`, go to `unnamed`.
void FindFilesByMask(const QString& mask, const QString& folder, bool recursive, QStringList& list,
                     QStringList* unnamed = nullptr);

}  // namespace quenlix
