#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;

namespace quenlix {

// Transport and program streams joined end to end (two recordings, a recording split into parts,
// DVD titles) carry each part's own clock: where one part ends and the next begins, the time
// stamps jump ahead or step back. FFmpeg gives such a file the length from its first time stamp to
// its last, which counts the jump: two recordings of a minute whose clocks stand two hours apart
// are two hours long by it. A conversion joins the parts (JoinShift, Timeline.h), so that its
// output is as long as the parts together; the description's length is that one.
//
// The joins are found without reading the whole file. The stream's times are read at places
// spread over the file; where the time between two places is not what the bytes between them
// hold at the file's rate, the stretch is halved until it is short, and its packets are read one
// after another and judged by the conversion's own rule (a step back, or ahead by more than 10 s).
// A join hidden where the rate of a stretch looks ordinary is not found: the length then counts
// it, as FFmpeg's does.

struct ClockJumps {
    // Whether the file was looked at to its end (a format whose clock may jump, its length taken
    // from its time stamps, and a search that could finish); nothing below counts otherwise.
    bool looked = false;
    int joins = 0;
    // How much the clock moved at the joins beyond the parts' own time, in seconds: what the
    // length from the first time stamp to the last counts that no part holds (negative where a
    // clock stepped back).
    double skippedSeconds = 0;
};

// How the search reads the file; the defaults are for files as they come.
struct ClockSearch {
    int places = 32;                           // where the times are read first
    int64_t scanBytes = int64_t{2} << 20;      // a stretch this short is read packet by packet
    int64_t lookBytes = int64_t{1} << 20;      // the most read at one place for one of its times
    int readsAllowed = 200;                    // places and stretches read before it gives up
    int64_t bytesAllowed = int64_t{64} << 20;  // and bytes read
};

// Looks for joins in stream `stream` of `in`, opened and analysed from the local file's URL
// `url`, through a reading of its own (the conversion's reading is not moved).
ClockJumps findClockJumps(const AVFormatContext* in, const std::string& url, int stream,
                          const ClockSearch& search = {});

}  // namespace quenlix
