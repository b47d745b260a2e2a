#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlix {

// The sound and subtitle tracks of a file, as the encoder's description lists them (its lines
// "Sound #0.k: ..." and "Subtitle #0.k: ...") and as subtitle files beside it add them, with the
// short texts the window, the list's menu and quenlix show for them.

struct TSoundTrack {
    int Stream = -1;   // the input's stream index
    QString Codec;     // the encoder's codec name: "ac3", "aac", "dts"
    int Channels = 0;  // 0 when not known
    QString Layout;    // "5.1(side)", "stereo"; empty when not known
    QString Language;  // normal code ("eng"); empty when not known
    bool Default = false;
    bool Forced = false;
    bool Decodable = true;  // false: the encoder cannot take it
    QString Title;          // the file's own name for the track
};

struct TSubtitleTrack {
    int Stream = -1;  // the input's stream index; -1 for a subtitle file
    QString Codec;    // "subrip", "ass", "mov_text", "hdmv_pgs_subtitle", "dvd_subtitle"
    bool Picture = false;
    QString Language;  // normal code; empty when not known
    bool Default = false;
    bool Forced = false;
    QString Title;
    QString File;  // a subtitle file beside the video: its path
};

// Reads the track lines of a description into `sound` and `subtitles` (replacing them), and the
// stream of the "Stream #0.k: Audio:" line, the sound the encoder takes by itself, into
// `audioStream` (-1 when there is none). Lines of other forms are left alone; a track line that
// cannot be read is left out.
void ReadTrackLines(const QStringList& lines, QList<TSoundTrack>& sound,
                    QList<TSubtitleTrack>& subtitles, int& audioStream);

// The subtitle files beside `source` that belong to it, in name order: for "movie.mkv",
// "movie.srt", "movie.ass", "movie.ssa", and the same with a language ("movie.en.srt",
// "movie.fre.ass") and "forced" ("movie.en.forced.srt", "movie.forced.en.srt") before the
// extension, in any case.
QList<TSubtitleTrack> SidecarSubtitles(const QString& source);

// The codec as people know it: "AC-3", "E-AC-3", "DTS", "TrueHD", "AAC", "MP3"; for subtitles
// "SubRip", "ASS", "PGS", "DVD"; else the name in capitals.
QString CodecText(const QString& codec);
// "mono", "stereo", "5.1", "7.1", or "N channels".
QString ChannelsText(int channels, const QString& layout);
// The language's name, "unknown language" when the track names none.
QString TrackLanguageText(const QString& language);

// One short line per track for the information panel and quenlix info:
// "English, 5.1, AC-3, default", "French, stereo, AAC, “Commentary”",
// "English, SubRip text, forced", "English, DVD pictures", "English, SubRip text, movie.en.srt".
// A `mark` ("taken") comes before the title and the file's name, which a short line may cut.
QString SoundTrackLine(const TSoundTrack& track, const QString& mark = QString());
QString SubtitleTrackLine(const TSubtitleTrack& track, const QString& mark = QString());
// The list's menu item that chooses a sound track: "Sound: English (5.1, AC-3)", with the title
// after it where one is given.
QString SoundMenuText(const TSoundTrack& track);

}  // namespace quenlix
