#pragma once

#include <QString>

class QObject;

namespace quenlix {

// Opens `path` with its program (Play); when that fails, says so in a box captioned "Warning"
// owned by `owner`, with the path as text the user can copy. True when the program started.
bool OpenFileOrSay(QObject* owner, const QString& path);
// Shows `folder` in the file manager; when that fails, says so in the same way. True when the
// file manager started.
bool ExploreFolderOrSay(QObject* owner, const QString& folder);

}  // namespace quenlix
