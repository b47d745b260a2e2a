#pragma once

#include <string>

struct AVFormatContext;
struct AVInputFormat;
struct AVPacket;

namespace quenlix {

// A second reading of an input's file, beside the one a conversion reads: the same demuxer, its
// packets as the container stores them (no parser joins or splits them, no time is guessed), and
// no stream analysis. For looking at a few packets' times here and there in the file without
// moving the conversion's reading or the packets its analysis holds.
class SideReader {
public:
    SideReader() = default;
    ~SideReader();
    SideReader(const SideReader&) = delete;
    SideReader& operator=(const SideReader&) = delete;

    // Opens `url` (a local file's URL) with `format`, the demuxer that opened it first. False
    // when it cannot be opened so.
    bool open(const std::string& url, const AVInputFormat* format);

    AVFormatContext* context() const { return context_; }

    // The next packet into `packet` (unreferenced first); false at the end or on an error.
    bool read(AVPacket* packet);

    // Goes to byte `position` of the file; the next packets are the first that start there or
    // after it. False when the demuxer cannot go there.
    bool seekToByte(long long position);

    // The byte of the file the reading has come to.
    long long position() const;

private:
    AVFormatContext* context_ = nullptr;
};

}  // namespace quenlix
