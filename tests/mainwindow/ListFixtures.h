#pragma once

#include "encoder/FileInfoParser.h"

#include <QString>
#include <QStringList>

namespace quenlix::test {

// A short video clip made by ffmpeg: `seconds` long, 160x120 at 10 fps, MPEG-4 video and (unless
// `audio` is false) MP2/AAC audio, in the container the name's extension picks. Returns false
// (and logs why) when ffmpeg fails.
bool makeClip(const QString& path, int seconds, bool audio = true);

// An audio-only file (no video stream).
bool makeAudioOnly(const QString& path);

// A made-up probe result that the list accepts: `name` under /nowhere, the given duration.
TFileInfo syntheticInfo(const QString& name,
                        const QString& duration = QStringLiteral("00:00:01.0"));

// The FileName of each record, in order.
QStringList namesOf(const TFileInfoArray& files);

}  // namespace quenlix::test
