#pragma once

#include <QString>
#include <QStringList>

namespace quenlix {

// The extensions (lower case, without the dot) of the video files users keep that the encoder
// reads: the one list behind the open dialog's "All Supported Formats" filter and the folder
// add. The classic portable formats come first, in the order a folder add groups them.
QStringList VideoFileExtensions();

// "*.3g2;*.3gp;...": every extension of the list as a file dialog pattern.
QString VideoFilePatterns();

// True when `path`'s extension (any case) is in the list.
bool IsVideoFileName(const QString& path);

}  // namespace quenlix
