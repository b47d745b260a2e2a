#pragma once

#include "encoder/FileInfoParser.h"
#include "encoder/Languages.h"

#include <QString>

namespace quenlix {

class CommandPieces;

// Which of a file's tracks a conversion takes: one rule for the window, quenlix and the run.
struct TTrackChoice {
    int Sound = -1;            // index into SoundTracks; -1: the file has no sound to take
    bool SoundByUser = false;  // the file's own choice in the list
    int Subtitles = -1;        // index into SubtitleTracks of the track burnt in; -1: none
    bool ForcedOnly = false;   // of that track only the subtitles marked forced
    bool Full = false;         // the full subtitles of the language asked for, not forced ones

    bool operator==(const TTrackChoice&) const = default;
};

// The choice for `info` under `settings` (see TLanguageSettings):
// - sound: the file's own choice (TFileInfo::SoundChoice) when it names a track that can be
//   converted; else the first such track in the first preferred language that has one; else the
//   track marked default; else the first;
// - subtitles, with BurnInLanguage set: a track of that language that is not forced-only (a
//   track of the video first, then a file beside it), else a file beside it whose name gives no
//   language; otherwise, and when none is found, forced subtitles in the sound's language: a track
//   marked forced, else a picture track, of which only the subtitles marked forced show.
TTrackChoice ChooseTracks(const TFileInfo& info, const TLanguageSettings& settings);

// Adds to the encoder's command what the choice changes: " -sound_track N" where the sound is not
// the one the encoder takes by itself, " -burn_subtitles N" or " -burn_subtitles_file "PATH""
// and " -forced_subtitles_only". Nothing when the choice is the encoder's own and nothing is burnt
// in, so that such a command is as it always was.
void AddTrackOptions(CommandPieces& command, const TFileInfo& info, const TTrackChoice& choice);

// What the choice is, in words for the row's tool tip and the run's report:
// "Sound: English; subtitles: forced English burnt in". Empty for a file with at most one sound
// track, of no known language, and no subtitles: there is nothing to choose.
QString TrackChoiceText(const TFileInfo& info, const TTrackChoice& choice);

// One line per track for the information panel and quenlix info, the sound first, the ones the
// choice takes marked: "Sound: English, 5.1, AC-3, default, taken", "Subtitles: English, SubRip
// text, forced, burnt in", "Subtitles: English, DVD pictures, forced ones burnt in". Empty where
// TrackChoiceText is: a file with nothing to choose shows its sound in the panel's Audio part.
QStringList TrackLines(const TFileInfo& info, const TTrackChoice& choice);

}  // namespace quenlix
