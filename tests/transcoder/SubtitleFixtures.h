#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace quenlix::test {

// One picture subtitle: shown from `startMs` to `endMs`, a panel the size of `box` at its place
// on the canvas, marked forced or not.
struct PictureCue {
    int startMs = 0;
    int endMs = 0;
    QRect box;
    bool forced = false;
};

// Writes a Matroska file holding one DVD subtitle track (nothing else) made for a `canvas`
// picture: for each cue a white panel with a black border, drawn by Debian's ffmpeg and encoded
// by its libavcodec's DVD subtitle encoder (ffmpeg itself cannot turn a picture into subtitles,
// and no encoder of Blu-ray subtitles exists). Empty on success, else what failed.
QString writeDvdSubtitles(const QString& path, QSize canvas, const QList<PictureCue>& cues);

}  // namespace quenlix::test
