#pragma once

#include <QString>
#include <QStringList>

namespace quenlix {

// Play list files (".m3u"): one path per line, each line ended by CR LF, UTF-8, no header.

// The name of the remembered list file.
inline constexpr char kRememberedListName[] = "preview.m3u";

// Where the conversion list is remembered between starts: "preview.m3u" in the program's folder
// when that folder is writable and not an installed copy (the build tree, a portable copy),
// otherwise in the user's data folder ("Quenlix" under the generic data location).
QString RememberedListPath();

// Whether files can be created in `folder` (tried, not guessed from permission bits).
bool IsFolderWritable(const QString& folder);

// Writes `paths` as a play list, replacing `fileName` atomically (written beside it, then
// renamed), so a failure never leaves half a list. An empty `paths` writes an empty file. Creates
// the file's folder when missing. On failure returns false and, when given, the reason naming the
// file in `error`.
bool WritePlayList(const QString& fileName, const QStringList& paths, QString* error = nullptr);

// Reads a play list: lines end at CR LF, CR or LF, the last one needs no end. Blank lines and
// lines beginning with "#" (extended M3U) are skipped. A relative path is taken relative to the
// folder of the play list; every path returned is absolute. On failure (the file cannot be
// opened) returns false and, when given, the reason naming the file in `error`.
bool ReadPlayList(const QString& fileName, QStringList& paths, QString* error = nullptr);

// The name a play list is saved under: ".m3u" appended when `chosen` has no extension; a name
// with any other extension is used unchanged.
QString PlayListSaveName(const QString& chosen);

}  // namespace quenlix
