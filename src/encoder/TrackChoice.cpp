/*
 * Picks one sound track and at most one subtitle track to burn in, then turns that pick into
 * encoder options and into words. ChooseTracks settles the sound first, because its language
 * decides which forced subtitles are looked for. The result holds positions in the lists of one
 * TFileInfo, so AddTrackOptions, TrackChoiceText and TrackLines need the same info the choice was
 * made from. In all three, -1 or a position past the end of a list counts as no track.
 */
#include "encoder/TrackChoice.h"

#include "encoder/CommandPieces.h"

#include <QFileInfo>

namespace quenlix {

namespace {

// The first track in `tracks` for which `fits` holds; -1 for none.
template <typename Track, typename Fits>
int firstWhere(const QList<Track>& tracks, Fits fits) {
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (fits(tracks[i])) return static_cast<int>(i);
    return -1;
}

// Each step below accepts decodable tracks only, so the result is -1 when a file has sound but
// none of it can be decoded. The first step with a hit ends the search.
int chooseSound(const TFileInfo& info, const TLanguageSettings& settings, bool& byUser) {
    const QList<TSoundTrack>& sound = info.SoundTracks;
    byUser = false;
    // SoundChoice is compared with Stream, while the result is a list position: with sound on
    // streams 1 and 2, a SoundChoice of 2 gives 1. A choice that names a missing or undecodable
    // track falls through to the languages with byUser still false.
    if (info.SoundChoice >= 0) {
        const int own = firstWhere(sound, [&](const TSoundTrack& t) {
            return t.Stream == info.SoundChoice && t.Decodable;
        });
        if (own >= 0) {
            byUser = true;
            return own;
        }
    }
    // The order of the preferences outweighs the order of the tracks: with "fre" before "eng" and
    // the tracks eng, fre, position 1 is taken. The test for an empty language keeps an empty
    // preference from matching a track of unknown language.
    for (const QString& language : settings.PreferredLanguages) {
        const int found = firstWhere(sound, [&](const TSoundTrack& t) {
            return t.Decodable && !t.Language.isEmpty() && t.Language == language;
        });
        if (found >= 0) return found;
    }
    const int marked =
        firstWhere(sound, [](const TSoundTrack& t) { return t.Decodable && t.Default; });
    if (marked >= 0) return marked;
    return firstWhere(sound, [](const TSoundTrack& t) { return t.Decodable; });
}

// A track of the video before a file beside it, in their order.
template <typename Fits>
int firstSubtitles(const QList<TSubtitleTrack>& tracks, Fits fits) {
    // Two passes rather than one, so a track inside the video wins even where a file stands
    // earlier in the list.
    const int inside =
        firstWhere(tracks, [&](const TSubtitleTrack& t) { return t.File.isEmpty() && fits(t); });
    if (inside >= 0) return inside;
    return firstWhere(tracks,
                      [&](const TSubtitleTrack& t) { return !t.File.isEmpty() && fits(t); });
}

QString languageWords(const QString& language) {
    return language.isEmpty() ? QString() : TrackLanguageText(language);
}

}  // namespace

TTrackChoice ChooseTracks(const TFileInfo& info, const TLanguageSettings& settings) {
    TTrackChoice choice;
    choice.Sound = chooseSound(info, settings, choice.SoundByUser);
    const QList<TSubtitleTrack>& subtitles = info.SubtitleTracks;

    if (!settings.BurnInLanguage.isEmpty()) {
        // When this language is not found, control goes on to the forced subtitles below, as if no
        // burn-in language were set.
        int full = firstSubtitles(subtitles, [&](const TSubtitleTrack& t) {
            return !t.Forced && t.Language == settings.BurnInLanguage;
        });
        // A file beside the video that names no language is the user's own subtitles.
        if (full < 0)
            full = firstWhere(subtitles, [](const TSubtitleTrack& t) {
                return !t.File.isEmpty() && !t.Forced && t.Language.isEmpty();
            });
        if (full >= 0) {
            choice.Subtitles = full;
            choice.Full = true;
            return choice;
        }
    }

    // Forced subtitles in the sound's language (a sound without a language: subtitles without
    // one).
    const QString spoken = choice.Sound >= 0 ? info.SoundTracks[choice.Sound].Language : QString();
    // `spoken` is also empty when there is no sound to take, so a forced track without a language
    // matches then too. ForcedOnly stays false because the whole track is burnt in.
    const int forced = firstSubtitles(
        subtitles, [&](const TSubtitleTrack& t) { return t.Forced && t.Language == spoken; });
    if (forced >= 0) {
        choice.Subtitles = forced;
        return choice;
    }
    // Discs keep their forced subtitles among the others of their language, each marked.
    const int marked = firstSubtitles(
        subtitles, [&](const TSubtitleTrack& t) { return t.Picture && t.Language == spoken; });
    // A track found here is not itself marked forced, or the search before would have taken it.
    // ForcedOnly is what keeps its ordinary subtitles off the picture.
    if (marked >= 0) {
        choice.Subtitles = marked;
        choice.ForcedOnly = true;
    }
    return choice;
}

void AddTrackOptions(CommandPieces& command, const TFileInfo& info, const TTrackChoice& choice) {
    if (choice.Sound >= 0 && choice.Sound < info.SoundTracks.size()) {
        const int stream = info.SoundTracks[choice.Sound].Stream;
        if (stream != info.AudioStream)
            command.option(QStringLiteral("-sound_track"), QString::number(stream));
    }
    if (choice.Subtitles < 0 || choice.Subtitles >= info.SubtitleTracks.size()) return;
    const TSubtitleTrack& track = info.SubtitleTracks[choice.Subtitles];
    const QString blank = QStringLiteral(" ");
    // A track inside the video is named by its stream number; a subtitle file has Stream -1 and
    // can only be named by its path.
    if (track.File.isEmpty()) {
        command.option(QStringLiteral("-burn_subtitles"), QString::number(track.Stream));
    } else {
        command.blanks(blank).word(QStringLiteral("-burn_subtitles_file")).blanks(blank);
        command.quoted(track.File);
    }
    if (choice.ForcedOnly) command.blanks(blank).word(QStringLiteral("-forced_subtitles_only"));
}

QString TrackChoiceText(const TFileInfo& info, const TTrackChoice& choice) {
    const QList<TSoundTrack>& sound = info.SoundTracks;
    const bool languageKnown =
        firstWhere(sound, [](const TSoundTrack& t) { return !t.Language.isEmpty(); }) >= 0;
    if (sound.size() <= 1 && !languageKnown && info.SubtitleTracks.isEmpty()) return {};

    QString text;
    if (choice.Sound < 0 || choice.Sound >= sound.size()) {
        text = QStringLiteral("Sound: none");
    } else {
        const TSoundTrack& track = sound[choice.Sound];
        text = track.Language.isEmpty()
                   ? QStringLiteral("Sound: track %1").arg(choice.Sound + 1)
                   : QStringLiteral("Sound: ") + TrackLanguageText(track.Language);
    }
    if (info.SubtitleTracks.isEmpty()) return text;
    if (choice.Subtitles < 0 || choice.Subtitles >= info.SubtitleTracks.size())
        return text + QStringLiteral("; subtitles: none burnt in");
    const TSubtitleTrack& track = info.SubtitleTracks[choice.Subtitles];
    QString what = languageWords(track.Language);
    // Full is false both for a forced track and for a picture track used with ForcedOnly, so both
    // read "forced". After this, `what` is empty just for full subtitles without a language, where
    // movie.srt gives "subtitles: movie.srt burnt in".
    if (!choice.Full)
        what = what.isEmpty() ? QStringLiteral("forced") : QStringLiteral("forced ") + what;
    if (what.isEmpty()) what = QFileInfo(track.File).fileName();
    return text + QStringLiteral("; subtitles: %1 burnt in").arg(what);
}

QStringList TrackLines(const TFileInfo& info, const TTrackChoice& choice) {
    QStringList lines;
    // Going by the text keeps the two functions in step: no sentence, no lines.
    if (TrackChoiceText(info, choice).isEmpty()) return lines;
    for (qsizetype i = 0; i < info.SoundTracks.size(); ++i)
        lines << QStringLiteral("Sound: ") +
                     SoundTrackLine(info.SoundTracks[i],
                                    i == choice.Sound ? QStringLiteral("taken") : QString());
    for (qsizetype i = 0; i < info.SubtitleTracks.size(); ++i) {
        QString mark;
        if (i == choice.Subtitles)
            mark = choice.ForcedOnly ? QStringLiteral("forced ones burnt in")
                                     : QStringLiteral("burnt in");
        lines << QStringLiteral("Subtitles: ") + SubtitleTrackLine(info.SubtitleTracks[i], mark);
    }
    return lines;
}

}  // namespace quenlix
