#include "PictureReferences.h"

namespace quenlix {

namespace {

enum class Verdict { Unreferenced, Referenced, Other };

// One NAL unit's part in the verdict: a slice nothing refers to, a referenced slice or a unit that
// must reach the decoder, or a unit that can go with the picture (delimiters, SEI, filler).
Verdict h264Unit(const uint8_t* nal) {
    const int type = nal[0] & 0x1f;
    const int refIdc = (nal[0] >> 5) & 3;
    switch (type) {
        case 1:  // non-IDR slice
        case 2:  // slice data partition A
            return refIdc == 0 ? Verdict::Unreferenced : Verdict::Referenced;
        case 3:  // partitions B and C go with their partition A
        case 4:
            return refIdc == 0 ? Verdict::Other : Verdict::Referenced;
        case 6:   // SEI
        case 9:   // access unit delimiter
        case 12:  // filler
            return Verdict::Other;
        default:  // IDR, parameter sets, end of sequence or stream, extensions
            return Verdict::Referenced;
    }
}

Verdict hevcUnit(const uint8_t* nal, std::size_t size, int highestTemporalId) {
    if (size < 2) return Verdict::Referenced;
    const int type = (nal[0] >> 1) & 0x3f;
    const int temporalId = (nal[1] & 7) - 1;
    if (type < 32) {
        // TRAIL_N, TSA_N, STSA_N, RADL_N, RASL_N and the reserved N types: even types below 16.
        // They may still be referred to from a higher sub-layer than their own.
        const bool subLayerNonReference = type < 16 && type % 2 == 0;
        return subLayerNonReference && highestTemporalId >= 0 && temporalId == highestTemporalId
                   ? Verdict::Unreferenced
                   : Verdict::Referenced;
    }
    switch (type) {
        case 35:  // access unit delimiter
        case 38:  // filler
        case 39:  // SEI
        case 40:
            return Verdict::Other;
        default:  // parameter sets, end of sequence or bitstream, reserved
            return Verdict::Referenced;
    }
}

}  // namespace

NalPacking readNalPacking(AVCodecID codec, const uint8_t* extradata, int extradataSize) {
    NalPacking p;
    if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC) return p;
    p.known = true;
    // A configuration record (avcC, hvcC) starts with its version, 1; start codes with 0.
    const bool record = extradata && extradataSize > 0 && extradata[0] == 1;
    if (codec == AV_CODEC_ID_H264) {
        if (record) {
            if (extradataSize < 7) return NalPacking{};
            p.lengthSize = (extradata[4] & 3) + 1;
        }
        return p;
    }
    if (record) {
        if (extradataSize < 23) return NalPacking{};
        p.lengthSize = (extradata[21] & 3) + 1;
        const int layers = (extradata[21] >> 3) & 7;
        if (layers > 0) p.highestTemporalId = layers - 1;
    }
    return p;
}

bool unreferencedPicture(const NalPacking& packing, AVCodecID codec, const uint8_t* data,
                         std::size_t size) {
    if (!packing.known || packing.lengthSize == 3 || !data || size == 0) return false;
    bool slices = false;
    const auto judge = [&](const uint8_t* nal, std::size_t length) {
        if (length == 0) return true;
        const Verdict v = codec == AV_CODEC_ID_H264
                              ? h264Unit(nal)
                              : hevcUnit(nal, length, packing.highestTemporalId);
        if (v == Verdict::Referenced) return false;
        if (v == Verdict::Unreferenced) slices = true;
        return true;
    };
    if (packing.lengthSize > 0) {
        std::size_t at = 0;
        while (at < size) {
            if (size - at < static_cast<std::size_t>(packing.lengthSize)) return false;
            std::size_t length = 0;
            for (int k = 0; k < packing.lengthSize; ++k) length = (length << 8) | data[at + k];
            at += packing.lengthSize;
            if (length > size - at || !judge(data + at, length)) return false;
            at += length;
        }
        return slices;
    }
    // Start codes: 00 00 01, the unit runs to the next start code (its trailing zeros included,
    // which the NAL header alone does not care about).
    std::size_t at = 0;
    bool started = false;
    std::size_t unitStart = 0;
    while (at + 2 < size) {
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
            if (started && !judge(data + unitStart, at - unitStart)) return false;
            at += 3;
            unitStart = at;
            started = true;
            continue;
        }
        ++at;
    }
    if (!started) return false;
    if (unitStart < size && !judge(data + unitStart, size - unitStart)) return false;
    return slices;
}

}  // namespace quenlix
