#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace quenlix::test {

// Fixtures and measures for the tests of sound tracks and subtitles.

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

// Makes "movie.mkv" in `folder`, a film of 6 s at 640x360 and 25 fps, and returns its path (empty
// when it could not be made):
//   stream 1  English 5.1 AC-3, the default; a 440 Hz tone in the centre only, as dialogue is
//   stream 2  French stereo AAC, titled "Commentaire, version 2"; 660 Hz
//   stream 3  German mono MP3; 880 Hz
//   stream 4  English SubRip, forced: 1.0-2.5 s and 4.0-5.0 s
//   stream 5  French SubRip: 1.0-5.0 s
//   stream 6  English DVD pictures: 1-2 s not forced, 3-4 s forced, low in the picture
// The SubRip files it was made from stay beside it as eng.srt and fra.srt.
QString makeFilm(const QString& folder);

// lavfi input options for `source`.
QStringList lavfi(const QString& source);
// A calm picture of one blue-grey, on which burnt-in text stands out and which an encoder codes
// alike with and without it; a small moving box keeps it a video.
QString picture(const QString& size, double seconds, const QString& rate = QStringLiteral("25"));
// A sine tone.
QString tone(int frequency, double seconds, int rate = 48000);
bool writeText(const QString& path, const QByteArray& text);

// Decoded sound of `path` as 16-bit mono samples at 8000 Hz, without its first and last 0.3 s.
QList<double> samples(const QString& path);
// The strength of one frequency in the samples (Goertzel), as an RMS.
double strengthAt(const QList<double>& values, double frequency);
// The tone of a file's sound: the one of 440, 660 and 880 Hz that is strongest.
int toneOf(const QString& path);

// The pixels of `region` that differ by more than 48 between two grey pictures of `width`: text,
// its outline or a subtitle's panel, not the encoder's small differences; -1 for pictures that
// could not be decoded.
int changedPixels(const QByteArray& a, const QByteArray& b, int width, const QRect& region);
// The rows of a picture that differ from another's (by more than 24 in some pixel).
QList<int> differingRows(const QByteArray& a, const QByteArray& b, int width);

}  // namespace quenlix::test
