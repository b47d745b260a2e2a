#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace quenlix {

// How the pictures of an H.264 or HEVC stream are packed, read from the stream's extradata: NAL
// units behind a length field (MP4, Matroska) or behind start codes (transport streams, raw
// files), and for HEVC the highest temporal sub-layer the stream declares.
struct NalPacking {
    bool known = false;          // a codec whose NAL units this unit reads
    int lengthSize = 0;          // bytes of the length field; 0 for start codes
    int highestTemporalId = -1;  // HEVC: -1 when the stream does not say
};

NalPacking readNalPacking(AVCodecID codec, const uint8_t* extradata, int extradataSize);

// Whether the picture in a packet is one that no other picture is predicted from, so that leaving
// it out changes no other picture: every slice of it an H.264 slice with nal_ref_idc 0, or an
// HEVC sub-layer non-reference slice of the highest sub-layer. Anything else in the packet that
// the decoder keeps state from (parameter sets, the end of a sequence, an IDR picture) or a packet
// that cannot be read to its end makes it count as referenced.
bool unreferencedPicture(const NalPacking& packing, AVCodecID codec, const uint8_t* data,
                         std::size_t size);

}  // namespace quenlix
