#include "InputMedia.h"

#include "H264Header.h"
#include "MediaPaths.h"
#include "StopSignals.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
}

#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    return "Cannot open the input: its picture size " + std::to_string(width) + "x" +
           std::to_string(height) + " cannot be decoded";
}

}  // namespace

InputMedia::~InputMedia() {
    avformat_close_input(&context_);
}

std::string InputMedia::open(const std::string& path, bool formatsFromHeaders) {
    const auto url = localFileUrl(path);
    if (!url) return "Cannot open the input: the current folder is not available";

    // A pipe or device could block or never end; only regular files are media here.
    struct stat info {};
    if (::stat(url->c_str() + 5, &info) != 0)
        return "Cannot open the input: " + errorText(AVERROR(errno));
    if (!S_ISREG(info.st_mode)) return "Cannot open the input: it is not a regular file";
    if (info.st_size == 0) return "Cannot open the input: the file is empty";
    sizeAtOpen_ = info.st_size;

    AVDictionary* options = nullptr;
    context_ = avformat_alloc_context();
    if (!context_ || av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0) < 0) {
        av_dict_free(&options);
        return "Out of memory";
    }
    context_->interrupt_callback.callback = stopRequested;
    const int opened = avformat_open_input(&context_, url->c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        context_ = nullptr;  // freed by avformat_open_input
        if (std::string size = unusableRawSize(url->substr(5)); !size.empty()) return size;
        return "Cannot open the input: " + errorText(opened);
    }
    const int analysed = analyseStreams(formatsFromHeaders);
    if (analysed < 0) return "Cannot read the input's streams: " + errorText(analysed);

    chooseStreams();
    if (videoStream_ < 0 && audioStream_ < 0) return "The input holds no video or audio stream";
    // Before the conversion reads on: an index that grows as packets are read says only what
    // was read, not what the file holds.
    spans_ = measureStreams(context_, url->substr(5));
    return {};
}

int InputMedia::analyseStreams(bool formatsFromHeaders) {
    // The analysis decodes pictures only to learn what they are: where the picture format is
    // known from the header, it decodes none (the format is set first, so nothing is missing
    // when the analysis ends; the timing is still read from the packets).
    std::vector<AVDictionary*> options(context_->nb_streams, nullptr);
    for (unsigned i = 0; formatsFromHeaders && i < context_->nb_streams; ++i) {
        AVCodecParameters* par = context_->streams[i]->codecpar;
        if (par->codec_id != AV_CODEC_ID_H264 || par->format != AV_PIX_FMT_NONE) continue;
        const H264Header header =
            readH264Header(par->extradata, par->extradata_size > 0 ? par->extradata_size : 0,
                           par->color_range == AVCOL_RANGE_JPEG);
        // The decoding analysis also settles how many pictures come out of order; where the
        // container's count differs from the header's, it is left to do so.
        if (header.format == AV_PIX_FMT_NONE || header.reorderFrames != par->video_delay) continue;
        if (av_dict_set(&options[i], "skip_frame", "all", 0) < 0) continue;
        par->format = header.format;
    }
    const int analysed = avformat_find_stream_info(context_, options.data());
    for (AVDictionary*& dictionary : options) av_dict_free(&dictionary);
    return analysed;
}

void InputMedia::chooseStreams() {
    // Video: the largest picture, a stream marked default preferred; pictures attached to the file
    // (cover art, thumbnails) are not video. Audio: the most channels, default preferred. Ties go
    // to the first stream, as FFmpeg's own tools do.
    long long bestVideoScore = -1;
    long long bestAudioScore = -1;
    for (unsigned i = 0; i < context_->nb_streams; ++i) {
        const AVStream* st = context_->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_id == AV_CODEC_ID_NONE) continue;
        const long long isDefault = (st->disposition & AV_DISPOSITION_DEFAULT) ? 1 : 0;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (st->disposition & (AV_DISPOSITION_ATTACHED_PIC | AV_DISPOSITION_TIMED_THUMBNAILS))
                continue;
            const long long score =
                static_cast<long long>(par->width) * par->height + 5000000LL * isDefault;
            if (score > bestVideoScore) {
                bestVideoScore = score;
                videoStream_ = static_cast<int>(i);
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            const long long score = par->ch_layout.nb_channels + 5000000LL * isDefault;
            if (score > bestAudioScore) {
                bestAudioScore = score;
                audioStream_ = static_cast<int>(i);
            }
        }
    }
}

}  // namespace quenlix
