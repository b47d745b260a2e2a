#include "ClockJumps.h"

#include "SideReader.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quenlix {

namespace {

// The conversion's rule of a join (JoinShift): a step back of more than a tenth of a second, or a
// move of more than 10 s either way from where the stream's next packet was due.
constexpr int64_t kLargestStep = 10LL * AV_TIME_BASE;
constexpr int64_t kStepBack = AV_TIME_BASE / 10;

// One of the stream's packets: where it starts in the file and its time (AV_TIME_BASE).
struct Mark {
    int64_t position = 0;
    int64_t time = 0;
};

class Search {
public:
    Search(SideReader& reader, int id, AVMediaType type, const ClockSearch& limits)
        : reader_(reader), id_(id), type_(type), limits_(limits) {
        packet_ = av_packet_alloc();
    }
    ~Search() { av_packet_free(&packet_); }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    bool usable() const { return packet_ != nullptr; }
    // Whether a reading was refused: what may be read was read, and the search is not whole.
    bool exhausted() const { return exhausted_; }

    // The first of the stream's packets with a time that starts at `position` or after it.
    std::optional<Mark> markAt(int64_t position) {
        if (!spend() || !reader_.seekToByte(position)) return std::nullopt;
        while (reader_.read(packet_)) {
            if (const std::optional<Mark> mark = ours(); mark && mark->position >= position) {
                count(position);
                return mark;
            }
            if (reader_.position() > position + limits_.lookBytes) break;
        }
        count(position);
        return std::nullopt;
    }

    // The last of the stream's packets with a time, in the file's last stretch.
    std::optional<Mark> lastMark(int64_t size) {
        if (!spend() || !reader_.seekToByte(std::max<int64_t>(0, size - limits_.lookBytes)))
            return std::nullopt;
        std::optional<Mark> last;
        while (reader_.read(packet_))
            if (const std::optional<Mark> mark = ours()) last = mark;
        count(std::max<int64_t>(0, size - limits_.lookBytes));
        return last;
    }

    // Reads the stream's packets from `from` to `to` one after another, counting the joins among
    // them into `found`. False where the stretch could not be read to its end.
    bool scan(const Mark& from, const Mark& to, ClockJumps& found) {
        if (!spend() || !reader_.seekToByte(from.position)) return false;
        int64_t previous = AV_NOPTS_VALUE;
        int64_t latest = AV_NOPTS_VALUE;
        int64_t step = 0;
        while (reader_.read(packet_)) {
            const std::optional<Mark> mark = ours();
            if (!mark || mark->position < from.position) {
                if (reader_.position() > to.position + limits_.lookBytes) break;
                continue;
            }
            const int64_t time = mark->time;
            if (previous == AV_NOPTS_VALUE) {
                latest = time;
            } else {
                const int64_t delta = time - (previous + step);
                if (delta > kLargestStep || delta < -kLargestStep || time + kStepBack < latest) {
                    ++found.joins;
                    found.skippedSeconds += static_cast<double>(delta) / AV_TIME_BASE;
                    latest = time;
                } else {
                    // The stream's own pace, for where its next packet is due.
                    if (time > previous) step = std::min<int64_t>(time - previous, AV_TIME_BASE);
                    latest = std::max(latest, time);
                }
            }
            previous = time;
            if (mark->position >= to.position) {
                count(from.position);
                return true;
            }
        }
        count(from.position);
        return false;
    }

private:
    bool spend() {
        if (reads_ >= limits_.readsAllowed || bytes_ > limits_.bytesAllowed) exhausted_ = true;
        return !exhausted_;
    }
    // Counts a reading that started at byte `from`.
    void count(int64_t from) {
        ++reads_;
        bytes_ += std::max<int64_t>(0, reader_.position() - from);
    }

    // The packet just read, where it is one of the stream's with a time.
    std::optional<Mark> ours() const {
        const AVFormatContext* side = reader_.context();
        if (packet_->stream_index < 0 ||
            static_cast<unsigned>(packet_->stream_index) >= side->nb_streams)
            return std::nullopt;
        const AVStream* st = side->streams[packet_->stream_index];
        if (st->id != id_ || st->codecpar->codec_type != type_ || packet_->pos < 0)
            return std::nullopt;
        const int64_t time = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
        if (time == AV_NOPTS_VALUE) return std::nullopt;
        return Mark{packet_->pos, av_rescale_q(time, st->time_base, AV_TIME_BASE_Q)};
    }

    SideReader& reader_;
    const int id_;
    const AVMediaType type_;
    const ClockSearch limits_;
    AVPacket* packet_ = nullptr;
    int reads_ = 0;
    int64_t bytes_ = 0;
    bool exhausted_ = false;
};

// Whether the time between two marks is what the bytes between them hold at `rate` (bytes a
// second): at a quarter to four times that pace, as pictures that are easy or hard to encode
// give, with a second's or ten seconds' leeway for short stretches.
bool ordinaryPace(const Mark& a, const Mark& b, double rate) {
    const double seconds = static_cast<double>(b.time - a.time) / AV_TIME_BASE;
    const double expected = static_cast<double>(b.position - a.position) / rate;
    return seconds >= std::max(0.0, expected / 4 - 1) && seconds <= expected * 4 + 10;
}

// Looks between `a` and `b` for joins, halving the stretch until it is short enough to read.
bool searchStretch(Search& search, const Mark& a, const Mark& b, double rate,
                   const ClockSearch& limits, ClockJumps& found) {
    if (ordinaryPace(a, b, rate)) return true;
    if (b.position - a.position <= limits.scanBytes) return search.scan(a, b, found);
    const std::optional<Mark> middle = search.markAt(a.position + (b.position - a.position) / 2);
    if (!middle || middle->position >= b.position) {
        // No packet of the stream in the second half: the stretch is read as it is, where that
        // is not far.
        return b.position - a.position <= 4 * limits.scanBytes && search.scan(a, b, found);
    }
    return searchStretch(search, a, *middle, rate, limits, found) &&
           searchStretch(search, *middle, b, rate, limits, found);
}

}  // namespace

ClockJumps findClockJumps(const AVFormatContext* in, const std::string& url, int stream,
                          const ClockSearch& limits) {
    if (!in || !in->iformat || !(in->iformat->flags & AVFMT_TS_DISCONT) ||
        in->duration_estimation_method != AVFMT_DURATION_FROM_PTS || stream < 0 ||
        static_cast<unsigned>(stream) >= in->nb_streams || !in->pb || limits.places < 2)
        return {};
    const int64_t size = avio_size(in->pb);
    if (size <= 0) return {};
    const AVStream* st = in->streams[stream];

    SideReader reader;
    if (!reader.open(url, in->iformat)) return {};
    Search search(reader, st->id, st->codecpar->codec_type, limits);
    if (!search.usable()) return {};
    ClockJumps found;
    const std::optional<Mark> first = search.markAt(0);
    const std::optional<Mark> last = search.lastMark(size);
    if (!first || !last || last->position <= first->position) return {};

    if (last->position - first->position <= limits.scanBytes) {
        if (!search.scan(*first, *last, found)) return {};
    } else {
        std::vector<Mark> marks{*first};
        // A place without one of the stream's packets near it widens the stretch around it.
        for (int k = 1; k < limits.places && !search.exhausted(); ++k) {
            const std::optional<Mark> mark = search.markAt(size / limits.places * k);
            if (mark && mark->position > marks.back().position && mark->position < last->position)
                marks.push_back(*mark);
        }
        marks.push_back(*last);
        // The file's pace: the middle one of its stretches' (a join's stretch is far off it).
        std::vector<double> rates;
        for (std::size_t k = 1; k < marks.size(); ++k)
            if (marks[k].time > marks[k - 1].time)
                rates.push_back(static_cast<double>(marks[k].position - marks[k - 1].position) *
                                AV_TIME_BASE /
                                static_cast<double>(marks[k].time - marks[k - 1].time));
        if (rates.empty()) return {};
        std::nth_element(rates.begin(),
                         rates.begin() + static_cast<std::ptrdiff_t>(rates.size() / 2),
                         rates.end());
        const double rate = rates[rates.size() / 2];
        if (!(rate > 0)) return {};
        for (std::size_t k = 1; k < marks.size(); ++k)
            if (!searchStretch(search, marks[k - 1], marks[k], rate, limits, found)) return {};
    }
    if (search.exhausted()) return {};
    found.looked = true;
    return found;
}

}  // namespace quenlix
