#pragma once

#include "encoder/ConversionParameters.h"

#include <QString>

#include <functional>

namespace quenlix {

// Where a conversion writes its output and what counts as one file: the container's usual
// extension, the output path of a source, the new-name rule and the same-file test. Pure rules
// on paths (the same-file test also looks at the file system); the run applies them.
namespace OutputNaming {

// The file extension, with its point, that players and file managers know for the encoder's
// container `format`: ".mkv" for "matroska", ".m4v" for "ipod", ".mp4" for "psp"; a format
// whose name is itself the usual extension gives that name.
QString Extension(const QString& format);

// The output path of `source`: its name with the extension of the run's container, in the
// destination folder or beside the source, with exactly one separator between folder and name.
QString DestinationFor(const QString& source, const TCommonConversionParameters& parameters);

// One step of the new-name rule: "_1" goes before the extension `destination` already has
// (movie.mp4 -> movie_1.mp4), or, for a name without one, before the container's extension.
QString NextName(const QString& destination, const QString& format);

// The first name after `destination` by the new-name rule for which `taken` is false.
QString FreeName(QString destination, const QString& format,
                 const std::function<bool(const QString&)>& taken);

// Two paths naming one file, so that the encoder never writes over its own input: when both
// exist, the same device and inode; otherwise the same path once made absolute and clean.
bool SameFile(const QString& a, const QString& b);

// Whether anything stands at `path`: a file of any size (an empty one too), a folder, or a link,
// even one that leads nowhere. A destination is free only when nothing is there.
bool Exists(const QString& path);

// The encoder's hidden temporary output beside `destination` for the tag `tag`:
// ".<name>.<tag>.part" in the same folder, the name shortened (never inside a UTF-8 sequence) so
// that the whole stays within 255 bytes, as the encoder names it.
QString TemporaryName(const QString& destination, const QString& tag);

}  // namespace OutputNaming

}  // namespace quenlix
