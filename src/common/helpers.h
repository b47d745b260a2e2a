#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quenlix {

// Size in bytes of the file `name`; 0 when nothing of that name exists, for an empty file and for
// a folder. 64-bit, so files of 2 GiB and more keep their size.
qint64 FileSizeByName(const QString& name);

// The folder picker titled "Please specify a directory"; empty when cancelled.
QString BrowseForFolder();

// A file time (100 ns ticks since 1601-01-01 UTC) as a local date-time.
QDateTime FileTimeToLocalDateTime(std::uint64_t fileTime);

// The creation time of `name` (birth time where the file system keeps one, else the last
// modification time) in local time, formatted "yyyy-MM-dd hh:mm:ss".
QString FileCreationTimeText(const QString& name);

// Gives `destination` the access and modification times of `source`.
void CopyFileTimes(const QString& source, const QString& destination);

// Appends to `list` the full paths of the entries of `folder` whose whole name matches `mask`
// (case-insensitive * ? [...] [!...]); descends into subfolders when `recursive`.
void FindFilesByMask(const QString& mask, const QString& folder, bool recursive, QStringList& list);

}  // namespace quenlix
