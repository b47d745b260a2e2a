#include "InputLength.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quenlix {

namespace {

double seconds(int64_t value, AVRational timeBase) {
    return static_cast<double>(value) * av_q2d(timeBase);
}

// The demuxer for MP4, QuickTime and 3GP, whose index holds every sample of the file.
bool indexListsEverySample(const AVFormatContext* in) {
    const char* name = in->iformat ? in->iformat->name : nullptr;
    return name && std::strncmp(name, "mov,", 4) == 0;
}

// What a stream's index holds, in its time base: from the first sample's time to the end of the
// last one (the last sample lasts as long as the one before it), where its data ends in the file,
// and the time of the first sample whose data lies (partly) beyond `size`, the file's size
// (AV_NOPTS_VALUE for none, or where the size is unknown).
struct IndexedRange {
    bool found = false;
    int64_t first = 0;
    int64_t end = 0;
    int64_t lastByte = 0;
    int64_t firstMissing = AV_NOPTS_VALUE;
};

IndexedRange indexedRange(const AVStream* st, int64_t size) {
    IndexedRange range;
    auto* stream = const_cast<AVStream*>(st);
    const int count = avformat_index_get_entries_count(st);
    const int64_t jump = av_rescale_q(static_cast<int64_t>(kDamagedJumpSeconds * AV_TIME_BASE),
                                      AV_TIME_BASE_Q, st->time_base);
    int64_t last = AV_NOPTS_VALUE;
    int64_t previous = AV_NOPTS_VALUE;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        // Samples outside the edit are decoded but never shown.
        if (!entry || (entry->flags & AVINDEX_DISCARD_FRAME)) continue;
        // The entries are in time order: a jump of an hour is where the damage starts.
        if (last != AV_NOPTS_VALUE && entry->timestamp - last > jump) break;
        if (!range.found) range.first = entry->timestamp;
        range.found = true;
        previous = last;
        last = entry->timestamp;
        range.lastByte = std::max(range.lastByte, entry->pos + entry->size);
        if (size >= 0 && entry->pos + entry->size > size &&
            (range.firstMissing == AV_NOPTS_VALUE || entry->timestamp < range.firstMissing))
            range.firstMissing = entry->timestamp;
    }
    if (range.found)
        range.end = last + (previous != AV_NOPTS_VALUE ? std::max<int64_t>(0, last - previous) : 0);
    return range;
}

// Whether a movie fragment starts at or after byte `from` of the file at `path`: one that the
// demuxer has not read (where an index of the fragments told it where they are, it reads them as
// it goes). True too where the file cannot be walked: then nothing shows that the index is whole.
bool fragmentsAfter(const std::string& path, int64_t from) {
    if (path.empty()) return true;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return true;
    bool found = true;
    if (::fseeko(file, 0, SEEK_END) == 0) {
        const int64_t size = ::ftello(file);
        int64_t position = 0;
        // A file of more boxes than this is not walked to its end.
        for (int boxes = 0; boxes < 1000000; ++boxes) {
            unsigned char header[16];
            if (position + 8 > size) {
                found = false;  // the end of the file: no fragment after the index
                break;
            }
            if (::fseeko(file, position, SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8)
                break;
            uint64_t boxSize = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) |
                               (uint64_t{header[2]} << 8) | header[3];
            uint64_t headerSize = 8;
            if (boxSize == 1) {
                if (std::fread(header + 8, 1, 8, file) != 8) break;
                boxSize = 0;
                for (int i = 8; i < 16; ++i) boxSize = (boxSize << 8) | header[i];
                headerSize = 16;
            } else if (boxSize == 0) {
                boxSize = static_cast<uint64_t>(size - position);  // up to the end of the file
            }
            if (boxSize < headerSize) break;  // damaged: nothing after it can be told apart
            if (boxSize > static_cast<uint64_t>(size - position)) {
                found = false;  // the last box, cut short: nothing comes after it
                break;
            }
            if (std::memcmp(header + 4, "moof", 4) == 0 && position >= from) break;
            position += static_cast<int64_t>(boxSize);
        }
    }
    std::fclose(file);
    return found;
}

// `size`: the file's size in bytes, -1 where unknown.
StreamSpan measureStream(const AVFormatContext* in, const AVStream* st, const std::string& path,
                         int64_t size) {
    const AVRational tb = st->time_base;
    bool cutOff = false;
    int64_t start = st->start_time;
    int64_t length =
        st->duration > 0 && st->duration != AV_NOPTS_VALUE ? st->duration : AV_NOPTS_VALUE;
    if (indexListsEverySample(in)) {
        const IndexedRange index = indexedRange(st, size);
        if (index.found) {
            // More than the last picture or two: a loss that shows (as far as a tenth of a second,
            // what whole files are commonly off by at least, is not).
            cutOff = index.firstMissing != AV_NOPTS_VALUE &&
                     seconds(index.end - index.firstMissing, tb) > kCutOffSeconds;
            if (start == AV_NOPTS_VALUE) start = index.first;
            const int64_t indexed = index.end - index.first;
            const double indexedSeconds = seconds(indexed, tb);
            const bool differs = length == AV_NOPTS_VALUE ||
                                 std::fabs(indexedSeconds - seconds(length, tb)) >
                                     lengthTolerance(std::min(indexedSeconds, seconds(length, tb)));
            // More samples than the header states are there to be read; fewer count only when no
            // fragment was left unread.
            if (differs && indexed > 0 &&
                ((length != AV_NOPTS_VALUE && indexed > length) ||
                 !fragmentsAfter(path, index.lastByte)))
                length = indexed;
        }
    }
    StreamSpan span{AV_NOPTS_VALUE, AV_NOPTS_VALUE, cutOff};
    if (start == AV_NOPTS_VALUE) {
        if (length == AV_NOPTS_VALUE) return span;
        // Without a start of its own, the stream starts with the input.
        start =
            in->start_time != AV_NOPTS_VALUE ? av_rescale_q(in->start_time, AV_TIME_BASE_Q, tb) : 0;
    }
    span.start = av_rescale_q(start, tb, AV_TIME_BASE_Q);
    if (length != AV_NOPTS_VALUE) span.end = av_rescale_q(start + length, tb, AV_TIME_BASE_Q);
    return span;
}

}  // namespace

bool StreamSpan::known() const {
    return start != AV_NOPTS_VALUE && end != AV_NOPTS_VALUE;
}

std::vector<StreamSpan> measureStreams(const AVFormatContext* in, const std::string& path) {
    struct stat info {};
    const int64_t size = !path.empty() && ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
    std::vector<StreamSpan> spans;
    spans.reserve(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i)
        spans.push_back(measureStream(in, in->streams[i], path, size));
    return spans;
}

double heldSeconds(const std::vector<StreamSpan>& spans, const std::vector<int>& streams,
                   int64_t origin) {
    int64_t end = AV_NOPTS_VALUE;
    for (const int index : streams) {
        if (index < 0 || static_cast<std::size_t>(index) >= spans.size()) continue;
        const StreamSpan& span = spans[static_cast<std::size_t>(index)];
        if (span.known()) end = end == AV_NOPTS_VALUE ? span.end : std::max(end, span.end);
    }
    if (end == AV_NOPTS_VALUE) return 0;
    return std::max(0.0, static_cast<double>(end - origin) / AV_TIME_BASE);
}

double lengthTolerance(double seconds) {
    return std::max(0.5, std::min(0.02 * seconds, 5.0));
}

}  // namespace quenlix
