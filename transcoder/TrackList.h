#pragma once

#include <string>

struct AVFormatContext;
struct AVStream;

namespace quenlix {

// The lines of a description that list a file's sound and subtitle tracks, one line each, after
// the lines of the streams a conversion uses:
//     Sound #0.k: <codec>, channels N, layout <layout>[, lang <code>][, default][, forced]
//                 [, cannot be decoded][, title <title>]
//     Subtitle #0.k: <codec>, text|picture[, lang <code>][, default][, forced][, title <title>]
// (one line each). They carry none of the markers of the other lines ("Duration:", "bitrate:",
// "Video:", "Audio:", "time="). The language is the file's tag as it stands when it is a plain
// code (letters, digits, '-'); the title, the file's own text, is percent-encoded: every byte but
// letters, digits and "-._~" as %XX.
std::string describeTracks(const AVFormatContext* context);

// Percent-encodes `text` as the title of a track line, at most `maxBytes` bytes of it.
std::string percentEncoded(const std::string& text, std::size_t maxBytes = 80);

// Whether the stream holds subtitles drawn as pictures (DVD, Blu-ray, DVB, XSUB) rather than
// text.
bool pictureSubtitles(const AVStream* stream);

}  // namespace quenlix
