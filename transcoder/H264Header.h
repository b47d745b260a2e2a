#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstddef>
#include <cstdint>

namespace quenlix {

// The picture format of an H.264 stream read from its sequence header, without decoding.
//
// To learn the picture format, FFmpeg's stream analysis decodes the first picture on one thread;
// a 4K key picture at a camera's rate takes a good part of a second, and the conversion decodes it
// again. Where the container holds the stream's headers (an "avcC" record: MP4, MOV, Matroska),
// the format can be read from the sequence parameter set the same way the decoder chooses it.

struct H264Header {
    // The format FFmpeg's H.264 decoder gives the pictures; AV_PIX_FMT_NONE where the header
    // describes a stream the reading does not cover (4:4:4, monochrome, depths other than 8 to
    // 14 bits).
    AVPixelFormat format = AV_PIX_FMT_NONE;
    // How many pictures may come before one shown earlier (the header's own bound), -1 where the
    // header does not say.
    int reorderFrames = -1;
};

// Reads the avcC record `record`; `containerFullRange` is what the container says of the range,
// which counts where the header says nothing. Nothing is read (format NONE) where the record holds
// other than one sequence header or the header is damaged, so that the caller falls back to the
// decoding analysis.
H264Header readH264Header(const uint8_t* record, std::size_t size, bool containerFullRange);

}  // namespace quenlix
