#include "InputMedia.h"

#include "Console.h"
#include "H264Header.h"
#include "MediaPaths.h"
#include "SideReader.h"
#include "StopSignals.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/parseutils.h>
}

#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace quenlix {

std::string errorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

namespace {

// Reading stops as soon as a stop signal arrived.
int stopRequested(void*) {
    return stopSignal() != 0 ? 1 : 0;
}

// A raw YUV4MPEG2 stream states its picture size in its first line. Empty when the file is not
// one or the size is usable, else the message that names the size.
std::string unusableRawSize(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read || std::strncmp(line, "YUV4MPEG2 ", 10) != 0) return {};
    long width = -1, height = -1;
    for (const char* p = line + 9; *p && *p != '\n'; ++p) {
        if (p[-1] != ' ') continue;
        if (*p == 'W') width = std::strtol(p + 1, nullptr, 10);
        if (*p == 'H') height = std::strtol(p + 1, nullptr, 10);
    }
    if (width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
        av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            nullptr) == 0)
        return {};
    return "Its picture size " + std::to_string(width) + "x" + std::to_string(height) +
           " cannot be decoded.";
}

// Whether `path` is an MP4 or QuickTime recording that was never finished: the camera or phone
// stopped before it wrote the index ('moov'), which these files hold at their end while they are
// recorded, and without which the pictures and sound in the 'mdat' box cannot be found. Read from
// the top-level boxes: an 'mdat' and no 'moov', every box's type four printable characters.
bool recordingNeverFinished(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool data = false;
    bool index = false;
    for (int boxes = 0; boxes < 1000; ++boxes) {
        const off_t at = ::ftello(file);
        unsigned char header[16] = {};
        if (at < 0 || std::fread(header, 1, 8, file) != 8) break;
        for (int i = 4; i < 8; ++i)
            if (header[i] < 0x20 || header[i] > 0x7e) {
                std::fclose(file);
                return false;  // not a box: not such a file
            }
        uint64_t size = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) |
                        (uint64_t{header[2]} << 8) | header[3];
        const std::string type(reinterpret_cast<const char*>(header) + 4, 4);
        data = data || type == "mdat";
        index = index || type == "moov";
        if (size == 0) break;  // the last box, to the end of the file
        if (size == 1) {
            if (std::fread(header + 8, 1, 8, file) != 8) break;
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | header[i];
            if (size < 16) break;
        } else if (size < 8) {
            break;
        }
        if (size > static_cast<uint64_t>(INT64_MAX - at) ||
            ::fseeko(file, at + static_cast<off_t>(size), SEEK_SET) != 0)
            break;
    }
    std::fclose(file);
    return data && !index;
}

// Pictures that belong to the file rather than being its video: cover art, thumbnails.
bool pictureOfTheFile(const AVStream* st) {
    return st->disposition & (AV_DISPOSITION_ATTACHED_PIC | AV_DISPOSITION_TIMED_THUMBNAILS);
}

bool decodable(const AVCodecParameters* par) {
    return par->codec_id != AV_CODEC_ID_NONE && avcodec_find_decoder(par->codec_id) != nullptr;
}

// The length the container states for a stream, in seconds; 0 when it states none. Matroska
// keeps it in a tag of each track (as ffmpeg and mkvmerge write it), not in the track itself.
double statedSeconds(const AVStream* st) {
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.den > 0)
        return static_cast<double>(st->duration) * av_q2d(st->time_base);
    const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
    int64_t micros = 0;
    if (tag && av_parse_time(&micros, tag->value, 1) == 0 && micros > 0)
        return static_cast<double>(micros) / AV_TIME_BASE;
    return 0;
}

// Sound that can be converted: it can be decoded and states its rate and channels.
bool usableSound(const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    return par->codec_type == AVMEDIA_TYPE_AUDIO && decodable(par) && par->sample_rate > 0 &&
           par->ch_layout.nb_channels > 0;
}

// Lengths closer than this count as the same: the tenth of a second the description shows.
constexpr double kSameLength = 0.1;

// Why a video stream that cannot be decoded cannot be: its codec named as its users know it.
std::string undecodableVideo(const AVCodecParameters* par) {
    // VVC is named by its sample entry in MP4 even where the libraries know neither the entry
    // nor the codec.
    const uint32_t tag = par->codec_tag;
    if (par->codec_id == AV_CODEC_ID_VVC || tag == MKTAG('v', 'v', 'c', '1') ||
        tag == MKTAG('v', 'v', 'i', '1'))
        return "Its video is VVC (H.266), which cannot be decoded here.";
    if (par->codec_id != AV_CODEC_ID_NONE)
        return "Its video is " + printable(avcodec_get_name(par->codec_id)) +
               ", which cannot be decoded here.";
    char fourcc[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(fourcc, tag);
    return "Its video is in a format not known here (" + printable(tag ? fourcc : "unnamed") + ").";
}

// Matroska and WebM store the time each picture is shown and no decoding time. The stream
// analysis then learns where an H.264 stream starts only once it has decoded enough pictures to
// know how far they are reordered; without decoding, the stream would be given the file's start,
// which may be a subtitle's first cue or a later sound.
bool storesShowTimesOnly(const AVInputFormat* format) {
    return format && format->name && std::strncmp(format->name, "matroska", 8) == 0;
}

// The time the first picture of each of `streams` (index, and how many pictures may come before
// one shown earlier) is shown, in the stream's time base, from the packets at the start of the
// file at `url`: the earliest of the first reorder + 1, among which the first shown one is.
// AV_NOPTS_VALUE where the first packets do not tell.
std::vector<int64_t> firstShownTimes(const AVFormatContext* in, const std::string& url,
                                     const std::vector<std::pair<int, int>>& streams) {
    std::vector<int64_t> times(streams.size(), AV_NOPTS_VALUE);
    if (streams.empty()) return times;
    SideReader reader;
    if (!reader.open(url, in->iformat) || reader.context()->nb_streams != in->nb_streams)
        return times;
    AVFormatContext* side = reader.context();
    std::vector<int> wanted(in->nb_streams, 0);  // packets still to look at, per stream
    for (const auto& [index, reorder] : streams) {
        if (side->streams[index]->codecpar->codec_id != in->streams[index]->codecpar->codec_id)
            return times;
        wanted[static_cast<std::size_t>(index)] = reorder + 1;
    }
    for (unsigned i = 0; i < side->nb_streams; ++i)
        if (wanted[i] == 0) side->streams[i]->discard = AVDISCARD_ALL;
    std::vector<int64_t> earliest(in->nb_streams, AV_NOPTS_VALUE);
    AVPacket* packet = av_packet_alloc();
    int left = 0;
    for (const int count : wanted) left += count;
    // The first pictures come with the first cluster; a file that holds none in its first
    // packets is left to the decoding analysis.
    constexpr int kPacketsLooked = 4096;
    for (int read = 0; packet && left > 0 && read < kPacketsLooked && reader.read(packet); ++read) {
        const auto index = static_cast<std::size_t>(packet->stream_index);
        if (index >= wanted.size() || wanted[index] == 0 || packet->pts == AV_NOPTS_VALUE ||
            (packet->flags & AV_PKT_FLAG_DISCARD))
            continue;
        if (earliest[index] == AV_NOPTS_VALUE || packet->pts < earliest[index])
            earliest[index] = packet->pts;
        --wanted[index];
        --left;
    }
    av_packet_free(&packet);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto index = static_cast<std::size_t>(streams[i].first);
        // All the packets looked for came, or the file ended first (it holds no more of them).
        if (wanted[index] == 0 || left > 0) times[i] = earliest[index];
    }
    return times;
}

}  // namespace

InputMedia::~InputMedia() {
    avformat_close_input(&context_);
}

std::string InputMedia::refuse(std::string reason) {
    refusal_ = std::move(reason);
    return refusal_;
}

std::string InputMedia::open(const std::string& path, bool formatsFromHeaders) {
    refusal_.clear();
    clockJumps_.reset();
    const auto url = localFileUrl(path);
    if (!url) return refuse("It cannot be opened: the current folder is not available");

    // A pipe or device could block or never end; only regular files are media here.
    struct stat info {};
    if (::stat(url->c_str() + 5, &info) != 0)
        return refuse("It cannot be opened: " + errorText(AVERROR(errno)));
    if (!S_ISREG(info.st_mode)) return refuse("It is not a regular file.");
    if (info.st_size == 0) return refuse("It is empty.");
    sizeAtOpen_ = info.st_size;

    AVDictionary* options = nullptr;
    context_ = avformat_alloc_context();
    if (!context_ || av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0) < 0) {
        av_dict_free(&options);
        return refuse("Out of memory");
    }
    context_->interrupt_callback.callback = stopRequested;
    const int opened = avformat_open_input(&context_, url->c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        context_ = nullptr;  // freed by avformat_open_input
        if (std::string size = unusableRawSize(url->substr(5)); !size.empty()) return refuse(size);
        if (recordingNeverFinished(url->substr(5)))
            return refuse(
                "It cannot be read: the recording was never finished: its index is missing");
        return refuse("Its header cannot be read: " + errorText(opened));
    }
    const int analysed = analyseStreams(*url, formatsFromHeaders);
    if (analysed < 0) return refuse("Its streams cannot be read: " + errorText(analysed));

    chooseStreams();
    if (videoStream_ < 0) {
        // A file with sound alone is described all the same (a conversion refuses it).
        std::string reason = "It has no video.";
        for (unsigned i = 0; i < context_->nb_streams; ++i) {
            const AVStream* st = context_->streams[i];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !pictureOfTheFile(st)) {
                reason = undecodableVideo(st->codecpar);
                break;
            }
        }
        refuse(reason);
        if (audioStream_ < 0) return refusal_;
    }
    // Before the conversion reads on: an index that grows as packets are read says only what
    // was read, not what the file holds.
    spans_ = measureStreams(context_, url->substr(5));
    url_ = *url;
    return {};
}

const ClockJumps& InputMedia::clockJumps() const {
    if (!clockJumps_)
        clockJumps_ = context_ ? findClockJumps(context_, url_, videoStream_) : ClockJumps{};
    return *clockJumps_;
}

int InputMedia::analyseStreams(const std::string& url, bool formatsFromHeaders) {
    // The analysis decodes pictures only to learn what they are: where the picture format is
    // known from the header, it decodes none (the format is set first, so nothing is missing
    // when the analysis ends; the timing is still read from the packets).
    std::vector<AVDictionary*> options(context_->nb_streams, nullptr);
    // Streams whose start the analysis cannot learn without decoding (index, reorder bound).
    std::vector<std::pair<int, int>> startsToRead;
    std::vector<AVPixelFormat> formats(context_->nb_streams, AV_PIX_FMT_NONE);
    for (unsigned i = 0; formatsFromHeaders && i < context_->nb_streams; ++i) {
        AVCodecParameters* par = context_->streams[i]->codecpar;
        if (par->codec_id != AV_CODEC_ID_H264 || par->format != AV_PIX_FMT_NONE) continue;
        const H264Header header =
            readH264Header(par->extradata, par->extradata_size > 0 ? par->extradata_size : 0,
                           par->color_range == AVCOL_RANGE_JPEG);
        // The decoding analysis also settles how many pictures come out of order; where the
        // container's count differs from the header's, it is left to do so.
        if (header.format == AV_PIX_FMT_NONE || header.reorderFrames != par->video_delay) continue;
        formats[i] = header.format;
        if (context_->streams[i]->start_time == AV_NOPTS_VALUE &&
            storesShowTimesOnly(context_->iformat))
            startsToRead.emplace_back(static_cast<int>(i), header.reorderFrames);
    }
    // The start as the decoding analysis would find it: where it cannot be read, the stream is
    // decoded as before.
    const std::vector<int64_t> starts = firstShownTimes(context_, url, startsToRead);
    for (std::size_t k = 0; k < startsToRead.size(); ++k) {
        const auto index = static_cast<std::size_t>(startsToRead[k].first);
        if (starts[k] == AV_NOPTS_VALUE)
            formats[index] = AV_PIX_FMT_NONE;
        else
            context_->streams[index]->start_time = starts[k];
    }
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        if (formats[i] == AV_PIX_FMT_NONE) continue;
        if (av_dict_set(&options[i], "skip_frame", "all", 0) < 0) continue;
        context_->streams[i]->codecpar->format = formats[i];
    }
    const int analysed = avformat_find_stream_info(context_, options.data());
    for (AVDictionary*& dictionary : options) av_dict_free(&dictionary);
    return analysed;
}

void InputMedia::chooseStreams() {
    // Video: of the streams that can be decoded and are not pictures of the file (cover art,
    // thumbnails), the one marked default, then the longest (a phone's motion photo holds its clip
    // and a short still, both marked default), then the largest. Audio: of the streams that can be
    // decoded and have a rate and channels, the one marked default, then the first. Ties go to
    // the first stream.
    struct Candidate {
        int index = -1;
        bool isDefault = false;
        double seconds = 0;
        long long pixels = 0;
    };
    Candidate video;
    Candidate audio;
    const auto betterVideo = [](const Candidate& a, const Candidate& b) {
        if (b.index < 0) return true;
        if (a.isDefault != b.isDefault) return a.isDefault;
        if (std::fabs(a.seconds - b.seconds) >= kSameLength) return a.seconds > b.seconds;
        return a.pixels > b.pixels;
    };
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        const AVStream* st = context_->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (!decodable(par)) continue;
        Candidate c{static_cast<int>(i), (st->disposition & AV_DISPOSITION_DEFAULT) != 0, 0, 0};
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (pictureOfTheFile(st)) continue;
            c.seconds = statedSeconds(st);
            c.pixels = static_cast<long long>(par->width) * par->height;
            if (betterVideo(c, video)) video = c;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (!usableSound(st)) continue;
            if (audio.index < 0 || (c.isDefault && !audio.isDefault)) audio = c;
        }
    }
    videoStream_ = video.index;
    audioStream_ = audio.index;
}

bool InputMedia::chooseSoundStream(int index) {
    if (!context_ || index < 0 || static_cast<unsigned>(index) >= context_->nb_streams ||
        !usableSound(context_->streams[index]))
        return false;
    audioStream_ = index;
    return true;
}

}  // namespace quenlix
