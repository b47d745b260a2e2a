#pragma once

#include <QString>
#include <QStringList>

namespace quenlix {

// Compares names as a person reads them: runs of digits by their value ("clip2" before
// "clip10"), the rest case-insensitively. Names equal but for case or leading zeros still get a
// fixed order.
bool NaturalLess(const QString& a, const QString& b);

// Compares two paths below one folder ("sub/clip3.avi", '/' between the parts) in the order a
// folder is read: a folder's own files first, in natural order, then each subfolder's files,
// the subfolders in natural order.
bool FolderOrderLess(const QString& a, const QString& b);

// Sorts `paths`, all below `folder`, with FolderOrderLess on their paths relative to it.
void SortInFolderOrder(QStringList& paths, const QString& folder);

}  // namespace quenlix
