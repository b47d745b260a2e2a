#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;

namespace quenlix {

// How long an input really is. A header's stated length is often not what the file holds: a
// fragmented MP4 written live may state 39 hours for one second of pictures, an empty edit at the
// start of an MP4 counts ten seconds that hold nothing, and a damaged index may place one packet
// hours after the rest. The length a conversion is held to is where each stream's data starts and
// ends; the description shows that length, the end check holds the input to it, and the output
// may not grow far beyond it.

// Forward jumps between one packet and the next of a stream longer than this are damage, never
// content: no recording pauses for an hour between two pictures or two pieces of sound.
constexpr double kDamagedJumpSeconds = 3600;

// Samples listed beyond the end of a file for less than this, in seconds, are no loss that shows:
// the last picture or two of a recording cut inside them.
constexpr double kCutOffSeconds = 0.1;

// Where one stream starts and ends, in AV_TIME_BASE units; AV_NOPTS_VALUE where unknown.
struct StreamSpan {
    int64_t start;
    int64_t end;
    // The stream's index lists more than kCutOffSeconds of samples whose data lies beyond the
    // end of the file: the file was cut short (a recording that stopped half-way, a copy that did
    // not finish).
    bool cutOff = false;
    bool known() const;
};

// Measures every stream of `in`, opened and analysed, before any packet is read. Each stream's
// stated start and length count, except in MP4 and QuickTime files, whose index lists every
// sample (those of every fragment read): there the index decides where the two differ by more than
// a stated length is commonly off, from its first sample to its last, up to a jump of an hour or
// more. An index shorter than the stated length only counts when it covers the whole file
// (`path`, the file itself, shows whether fragments were left unread, and whether the index lists
// data beyond its end; empty: it is not looked at, and such an index does not count).
std::vector<StreamSpan> measureStreams(const AVFormatContext* in, const std::string& path);

// Seconds from `origin` (AV_TIME_BASE units) to the latest end among `streams` (indexes into
// `spans`); 0 when none of them has a known end.
double heldSeconds(const std::vector<StreamSpan>& spans, const std::vector<int>& streams,
                   int64_t origin);

// How far a whole file's stated length may commonly be from its data (a frame, the encoder's
// padding of the sound, a rounded header): 2 %, at least half a second, at most 5 s.
double lengthTolerance(double seconds);

}  // namespace quenlix
