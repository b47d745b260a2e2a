#include "InputMedia.h"

#include "MediaPaths.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>

namespace quenlix {

std::string errorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

InputMedia::~InputMedia() {
    avformat_close_input(&context_);
}

std::string InputMedia::open(const std::string& path) {
    const auto url = localFileUrl(path);
    if (!url) return "Cannot open the input: the current folder is not available";

    // A pipe or device could block or never end; only regular files are media here.
    struct stat info {};
    if (::stat(url->c_str() + 5, &info) != 0)
        return "Cannot open the input: " + errorText(AVERROR(errno));
    if (!S_ISREG(info.st_mode)) return "Cannot open the input: it is not a regular file";
    if (info.st_size == 0) return "Cannot open the input: the file is empty";

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0);
    const int opened = avformat_open_input(&context_, url->c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        context_ = nullptr;
        return "Cannot open the input: " + errorText(opened);
    }
    const int analysed = avformat_find_stream_info(context_, nullptr);
    if (analysed < 0) return "Cannot read the input's streams: " + errorText(analysed);

    chooseStreams();
    if (videoStream_ < 0 && audioStream_ < 0) return "The input holds no video or audio stream";
    return {};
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
