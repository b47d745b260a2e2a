/*
 * Turns an opened media file into text, one "  Measure name: value" line for each property of its
 * picture, sound and container. measureMedia() first gathers the picture's packets as pairs of
 * time in seconds and size in bytes, from the container's index or by reading the file through.
 * Those pairs feed both the peak rate, through peakBytesPerSecond(), and the mean rate. The codec
 * properties come from the stream parameters, while readMovBoxes() opens the path a second time,
 * with its own descriptor, to see the order of the top-level boxes. What cannot be found is
 * written as "none", "unknown" or 0 rather than reported as an error.
 */
#include "OutputMeasure.h"

#include "Console.h"
#include "InputMedia.h"
#include "Numbers.h"
#include "PictureAspect.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>

namespace quenlix {

namespace {

std::string line(const char* name, const std::string& value) {
    return std::string("  Measure ") + name + ": " + value + "\n";
}

// A name from the libraries' tables, or "unknown"; never a comma.
std::string field(const char* text) {
    if (!text || !*text) return "unknown";
    std::string value = printable(text, 64);
    std::replace(value.begin(), value.end(), ',', ' ');
    return value;
}

// Reads exactly `size` bytes at `offset`; false at the end of the file or on an error.
bool readAt(int fd, int64_t offset, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before `size` bytes were there; a short read above zero just
        // goes round again for the rest.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

uint64_t bigEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    // The first byte is the most significant: 00 00 01 02 gives 1 * 256 + 2 = 258.
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

// Slides a window of one second over the packets, adding each at the front and dropping the old
// ones at the back, so one pass is enough. The times must ascend. With 100 bytes at 0 s, 200 at
// 0.5 s and 300 at 1.0 s, the sums are 100, 300 and, once the first has left, 500, which is the
// result. An empty list gives 0.
int64_t peakBytesPerSecond(const std::vector<std::pair<double, int64_t>>& packets) {
    int64_t best = 0;
    int64_t inWindow = 0;
    std::size_t first = 0;
    for (std::size_t last = 0; last < packets.size(); ++last) {
        // The small tolerance drops a packet exactly one second old even where the time base's
        // rounding puts the difference a hair under 1.0. `first` cannot pass `last`, as the
        // difference is 0 when they meet.
        inWindow += packets[last].second;
        // The window that starts at `first` holds what comes before one second after it.
        while (packets[last].first - packets[first].first >= 1.0 - 1e-9) {
            inWindow -= packets[first].second;
            ++first;
        }
        best = std::max(best, inWindow);
    }
    return best;
}

// Walks from box to box by their sizes without reading their contents, apart from the brand. The
// index is "before-data" when moov comes before mdat, "after-data" when mdat comes first, and
// stays "none" when neither is reached or the file cannot be opened.
MovBoxes readMovBoxes(const std::string& path) {
    MovBoxes boxes{{}, "none"};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return boxes;
    int64_t offset = 0;
    // The top-level boxes only; a file of more than a few hundred of them is no MP4 of ours.
    for (int count = 0; count < 1000; ++count) {
        unsigned char header[16];
        if (!readAt(fd, offset, header, 8)) break;
        uint64_t size = bigEndian(header, 4);
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        int headerSize = 8;
        // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1) {
            if (!readAt(fd, offset + 8, header + 8, 8)) break;
            size = bigEndian(header + 8, 8);
            headerSize = 16;
        }
        if (type == "ftyp" && size >= 12) {
            unsigned char brand[4];
            if (readAt(fd, offset + headerSize, brand, 4)) {
                // Only letters and digits are kept, so a brand padded with spaces, such as "qt  ",
                // becomes "qt".
                for (const unsigned char c : brand)
                    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                        boxes.brand += static_cast<char>(c);
            }
        }
        if (type == "moov") {
            boxes.index = "before-data";
            break;
        }
        if (type == "mdat") {
            boxes.index = "after-data";
            break;
        }
        // A box to the end of the file (size 0), or one that cannot be a box, ends the walk.
        if (size < static_cast<uint64_t>(headerSize)) break;
        // The size counts the header too, so adding it to the box's start gives the next box's
        // start.
        offset += static_cast<int64_t>(size);
    }
    ::close(fd);
    return boxes;
}

// Where the packets have to be read through, this leaves the context at the end of its data with
// the other streams discarded, so a caller cannot go on reading from it as before.
std::string measureMedia(InputMedia& media, const std::string& path) {
    AVFormatContext* ctx = media.context();
    std::string text;
    const int videoIndex = media.videoStream();
    const int audioIndex = media.audioStream();

    std::string demuxer = ctx->iformat && ctx->iformat->name ? ctx->iformat->name : "unknown";
    // The library gives one demuxer several names, "mov,mp4,m4a,..."; the first alone is compared
    // below and written as the container.
    if (const auto comma = demuxer.find(','); comma != std::string::npos) demuxer.resize(comma);

    // Every packet of the picture, by its decoding time: from the index where the container's
    // lists every one with its size (MP4 and AVI, read when the file was opened: a long film's
    // check then reads none of its data), else read through.
    std::vector<std::pair<double, int64_t>> packets;
    if (videoIndex >= 0 && (demuxer == "mov" || demuxer == "avi")) {
        AVStream* st = ctx->streams[videoIndex];
        const double unit = av_q2d(st->time_base);
        const int count = avformat_index_get_entries_count(st);
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(st, i);
            if (!entry || entry->size <= 0 || entry->timestamp == AV_NOPTS_VALUE) {
                // One entry without a size or time makes the whole list useless for the rates, so
                // it is emptied, which sends the picture to the read-through below.
                packets.clear();
                break;
            }
            packets.emplace_back(static_cast<double>(entry->timestamp) * unit, entry->size);
        }
    }
    if (videoIndex >= 0 && packets.empty()) {
        const AVRational timeBase = ctx->streams[videoIndex]->time_base;
        // Only the picture's packets are wanted.
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            if (static_cast<int>(i) != videoIndex) ctx->streams[i]->discard = AVDISCARD_ALL;
        AVPacket* packet = av_packet_alloc();
        while (packet && av_read_frame(ctx, packet) >= 0) {
            if (packet->stream_index == videoIndex) {
                // Decoding time is preferred; a packet with neither time is left out of both
                // rates.
                const int64_t time = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                if (time != AV_NOPTS_VALUE)
                    packets.emplace_back(static_cast<double>(time) * av_q2d(timeBase),
                                         packet->size);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        // Presentation times used as a fallback can run backwards, and both the peak's window and
        // the mean's first-to-last span need ascending times.
        std::stable_sort(packets.begin(), packets.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    if (videoIndex >= 0) {
        const AVStream* st = ctx->streams[videoIndex];
        const AVCodecParameters* par = st->codecpar;
        text += line("video-codec", field(avcodec_get_name(par->codec_id)));
        const char* profile = avcodec_profile_name(par->codec_id, par->profile);
        text += line("video-profile", profile ? field(profile) : std::string("none"));
        text += line("video-level", par->level >= 0 ? std::to_string(par->level) : "none");
        text += line("video-size", std::to_string(par->width) + "x" + std::to_string(par->height));
        const AVRational sar = shownPixelAspect(ctx, st);
        text += line("pixel-aspect", std::to_string(sar.num) + ":" + std::to_string(sar.den));
        const AVRational rate = av_guess_frame_rate(ctx, const_cast<AVStream*>(st), nullptr);
        text +=
            line("frame-rate", formatFixed(rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0, 2));
        const int64_t peak = peakBytesPerSecond(packets);
        // Bytes to kilobits, rounded up so that the peak is not understated: 125001 bytes are
        // 1000008 bits, written as 1001.
        text += line("video-peak-kbps", std::to_string((peak * 8 + 999) / 1000));
        int64_t total = 0;
        for (const auto& p : packets) total += p.second;
        // The mean over the pictures' time: from the first to the last, plus one picture.
        const double span = packets.empty() ? 0
                                            : packets.back().first - packets.front().first +
                                                  (rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0);
        // For 250 pictures at 25 a second the times run from 0 to 9.96, and one more picture makes
        // 10 s; 1250000 bytes then give 1000 kbps. A span of 0, from no packets or a single one
        // without a known frame rate, must not be divided by.
        text +=
            line("video-mean-kbps", span > 0 ? std::to_string(std::llround(total * 8 / span / 1000))
                                             : std::string("0"));
    } else {
        text += line("video-codec", "none");
    }
    if (audioIndex >= 0) {
        const AVCodecParameters* par = ctx->streams[audioIndex]->codecpar;
        text += line("sound-codec", field(avcodec_get_name(par->codec_id)));
        text += line("sound-rate", std::to_string(par->sample_rate));
        text += line("sound-channels", std::to_string(par->ch_layout.nb_channels));
    } else {
        text += line("sound-codec", "none");
        text += line("sound-rate", "0");
        text += line("sound-channels", "0");
    }
    text += line("container", field(demuxer.c_str()));
    MovBoxes boxes;
    boxes.index = "none";
    // Other containers are not walked, so both brand and index come out as "none" for them.
    if (demuxer == "mov") boxes = readMovBoxes(path);
    text += line("brand", boxes.brand.empty() ? std::string("none") : boxes.brand);
    text += line("index", boxes.index);
    return text;
}

}  // namespace quenlix
