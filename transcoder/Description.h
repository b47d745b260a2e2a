#pragma once

#include <string>

namespace quenlix {

class InputMedia;

// The description of an opened input, in the fixed line forms the converter reads:
//   Input #0, <demuxer>:
//     Duration: hh:mm:ss.t, start: s.ssssss, bitrate: N kb/s
//       Stream #0.k: Video: <codec>, <pixel format>, WxH[ [SAR x:y DAR x:y]][, N kb/s], F.FF fps(r)
//       Stream #0.k: Audio: <codec>, R Hz, <layout>[, N kb/s]
//       Sound #0.k: ... and Subtitle #0.k: ...   (every such track: see TrackList.h)
//     Cannot convert: <reason>
// The size is the upright picture's, in stored pixels; the pixels' shape follows it where they
// are not square. The Video and Audio lines list only the streams a conversion would use. The
// last line comes only for a file that cannot be converted (it has no video line then) and says
// why, as InputMedia::refusal() gives it. No field holds a comma, and nothing taken from the
// file's own text or its name appears but a track's language code and its percent-encoded title.
std::string describeMedia(const InputMedia& media);

// The line that says why a file cannot be converted; a file that cannot be opened is described by
// this line alone.
std::string refusalLine(const std::string& reason);

// Writes the duration `micros` (microseconds) as hh:mm:ss.t, the tenths truncated.
std::string durationText(long long micros);

}  // namespace quenlix
