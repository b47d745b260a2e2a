#include "Description.h"

#include "Console.h"
#include "InputLength.h"
#include "InputMedia.h"
#include "Numbers.h"
#include "PictureAspect.h"
#include "Rotation.h"
#include "TrackList.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdio>

namespace quenlix {

namespace {

// A field may not hold a comma: the converter splits lines at commas.
std::string field(const char* text) {
    if (!text || !*text) return "unknown";
    return printable(text, 64);
}

std::string layoutName(const AVChannelLayout& layout) {
    if (layout.nb_channels <= 0) return "unknown";
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC && layout.nb_channels <= 2)
        return layout.nb_channels == 1 ? "mono" : "stereo";
    char buffer[128] = {};
    if (av_channel_layout_describe(&layout, buffer, sizeof buffer) < 0) return "unknown";
    std::string name = field(buffer);
    return name;
}

std::string startText(long long micros) {
    const bool negative = micros < 0;
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(micros) : micros;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%06llu", negative ? "-" : "",
                  magnitude / 1000000ULL, magnitude % 1000000ULL);
    return buffer;
}

}  // namespace

std::string durationText(long long micros) {
    if (micros < 0) micros = 0;
    const long long tenths = micros / 100000;
    const long long hours = tenths / 36000;
    const int minutes = static_cast<int>(tenths / 600 % 60);
    const int seconds = static_cast<int>(tenths / 10 % 60);
    const int tenth = static_cast<int>(tenths % 10);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02d:%02d.%d", hours, minutes, seconds, tenth);
    return buffer;
}

std::string describeMedia(const InputMedia& media) {
    const AVFormatContext* ctx = media.context();
    std::string text;

    // The demuxer's first name only: its full name lists several, separated by commas.
    std::string demuxer = ctx->iformat && ctx->iformat->name ? ctx->iformat->name : "unknown";
    if (const auto comma = demuxer.find(','); comma != std::string::npos) demuxer.resize(comma);
    text += "Input #0, " + field(demuxer.c_str()) + ":\n";

    // The length a conversion's output has: where the listed streams' data ends, from the input's
    // start. The container's stated length only where they have none; it may count what no stream
    // holds (an empty edit at the start, a header written before the recording ended, a subtitle
    // long after the end).
    // Recordings joined end to end count as long as their parts together, as a conversion joins
    // them; not the time their clocks jump between them.
    const int64_t start = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
    double held = heldSeconds(media.spans(), {media.videoStream(), media.audioStream()}, start);
    if (const ClockJumps& jumps = media.clockJumps();
        held > 0 && jumps.looked && jumps.joins > 0 && held - jumps.skippedSeconds > 0)
        held -= jumps.skippedSeconds;
    const int64_t duration = held > 0 ? static_cast<int64_t>(held * AV_TIME_BASE) : ctx->duration;
    const bool durationKnown = duration != AV_NOPTS_VALUE && duration > 0;
    // The container's bit rate is its size over its stated length: with another length, so is it.
    const bool restated = held > 0 && (ctx->duration == AV_NOPTS_VALUE ||
                                       std::fabs(held - static_cast<double>(ctx->duration) /
                                                            AV_TIME_BASE) > lengthTolerance(held));
    long long bitRate = restated ? 0 : ctx->bit_rate;
    if (bitRate <= 0 && durationKnown && ctx->pb) {
        const int64_t size = avio_size(ctx->pb);
        if (size > 0)
            bitRate = static_cast<long long>(static_cast<double>(size) * 8.0 * AV_TIME_BASE /
                                             static_cast<double>(duration));
    }
    text += "  Duration: ";
    text += durationKnown ? durationText(duration) : "N/A";
    text += ", start: ";
    text += startText(ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time);
    text += ", bitrate: ";
    text += bitRate > 0 ? std::to_string(bitRate / 1000) + " kb/s" : "N/A";
    text += "\n";

    const auto streamPrefix = [](int index) {
        return "    Stream #0." + std::to_string(index) + ": ";
    };

    if (media.videoStream() >= 0) {
        AVStream* st = ctx->streams[media.videoStream()];
        const AVCodecParameters* par = st->codecpar;
        text += streamPrefix(media.videoStream()) + "Video: ";
        text += field(avcodec_get_name(par->codec_id));
        text += ", ";
        text += field(av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)));
        // The upright size: a picture stored on its side is described as it is seen.
        const bool sideways = displayOrientation(st).sideways();
        const int width = sideways ? par->height : par->width;
        const int height = sideways ? par->width : par->height;
        text += ", " + std::to_string(width) + "x" + std::to_string(height);
        // Pixels that are not square (television and DVD pictures, HDV): their shape and the
        // picture's as it is shown, as ffmpeg writes them.
        if (const AVRational sar = shownPixelAspect(ctx, st); sar.num != sar.den) {
            AVRational dar{0, 1};
            av_reduce(&dar.num, &dar.den, static_cast<int64_t>(width) * sar.num,
                      static_cast<int64_t>(height) * sar.den, 1024 * 1024);
            text += " [SAR " + std::to_string(sar.num) + ":" + std::to_string(sar.den) + " DAR " +
                    std::to_string(dar.num) + ":" + std::to_string(dar.den) + "]";
        }
        if (par->bit_rate > 0) text += ", " + std::to_string(par->bit_rate / 1000) + " kb/s";
        const AVRational rate = av_guess_frame_rate(const_cast<AVFormatContext*>(ctx), st, nullptr);
        const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        text += ", " + formatFixed(fps, 2) + " fps(r)\n";
    }
    if (media.audioStream() >= 0) {
        const AVCodecParameters* par = ctx->streams[media.audioStream()]->codecpar;
        text += streamPrefix(media.audioStream()) + "Audio: ";
        text += field(avcodec_get_name(par->codec_id));
        text += ", " + std::to_string(par->sample_rate) + " Hz";
        text += ", " + layoutName(par->ch_layout);
        if (par->bit_rate > 0) text += ", " + std::to_string(par->bit_rate / 1000) + " kb/s";
        text += "\n";
    }
    // Every sound and subtitle track, for the converter's choice of them.
    text += describeTracks(ctx);
    if (!media.refusal().empty()) text += refusalLine(media.refusal());
    return text;
}

std::string refusalLine(const std::string& reason) {
    return "  Cannot convert: " + reason + "\n";
}

}  // namespace quenlix
