/*
 * Keeps one demuxer context, null until an open succeeds and again after one fails; reading,
 * seeking and asking the position then give false or 0 instead of touching it.
 */
#include "SideReader.h"

#include "MediaPaths.h"
#include "StopSignals.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quenlix {

namespace {

// FFmpeg polls this while input blocks; a non-zero result aborts the call, so a stop signal also
// ends a slow open or read.
int stopRequested(void*) {
    return stopSignal() != 0 ? 1 : 0;
}

}  // namespace

SideReader::~SideReader() {
    avformat_close_input(&context_);
}

bool SideReader::open(const std::string& url, const AVInputFormat* format) {
    avformat_close_input(&context_);
    context_ = avformat_alloc_context();
    AVDictionary* options = nullptr;
    if (!context_ || av_dict_set(&options, "protocol_whitelist", kProtocolWhitelist, 0) < 0) {
        av_dict_free(&options);
        avformat_free_context(context_);
        context_ = nullptr;
        return false;
    }
    // Allocating the context by hand lets the callback and flags be in place before the open does
    // any input.
    context_->interrupt_callback.callback = stopRequested;
    context_->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    const int opened = avformat_open_input(&context_, url.c_str(), format, &options);
    av_dict_free(&options);
    if (opened < 0) {
        context_ = nullptr;  // freed by avformat_open_input
        return false;
    }
    return true;
}

bool SideReader::read(AVPacket* packet) {
    av_packet_unref(packet);
    return context_ && av_read_frame(context_, packet) >= 0;
}

bool SideReader::seekToByte(long long position) {
    return context_ && av_seek_frame(context_, -1, position, AVSEEK_FLAG_BYTE) >= 0;
}

long long SideReader::position() const {
    return context_ && context_->pb ? avio_tell(context_->pb) : 0;
}

}  // namespace quenlix
