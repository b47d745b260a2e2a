#include "H264Header.h"

#include <vector>

namespace quenlix {

namespace {

// Reads the bits of a NAL unit's payload, emulation prevention bytes (00 00 03) taken out.
class BitReader {
public:
    BitReader(const uint8_t* data, std::size_t size) {
        bytes_.reserve(size);
        int zeros = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(data[i]);
        }
    }

    bool failed() const { return failed_; }
    void fail() { failed_ = true; }

    unsigned bits(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) value = (value << 1) | bit();
        return value;
    }

    unsigned bit() {
        if (position_ >= bytes_.size() * 8) {
            failed_ = true;
            return 0;
        }
        const unsigned value = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
        ++position_;
        return value;
    }

    // Exp-Golomb codes; values beyond 32 bits mark the header damaged.
    unsigned ue() {
        int zeros = 0;
        while (bit() == 0) {
            if (failed_ || ++zeros > 31) {
                failed_ = true;
                return 0;
            }
        }
        return ((1u << zeros) - 1) + bits(zeros);
    }

    int se() {
        const unsigned code = ue();
        return code % 2 ? static_cast<int>((code + 1) / 2) : -static_cast<int>(code / 2);
    }

private:
    std::vector<uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

void skipScalingList(BitReader& in, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !in.failed(); ++j) {
        if (next != 0) next = (last + in.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

void skipHrdParameters(BitReader& in) {
    const unsigned count = in.ue() + 1;
    if (count > 32) {  // beyond the standard's bound
        in.fail();
        return;
    }
    in.bits(8);  // bit rate and buffer size scales
    for (unsigned i = 0; i < count && !in.failed(); ++i) {
        in.ue();
        in.ue();
        in.bit();
    }
    in.bits(20);  // delay field lengths, time offset length
}

bool highProfile(unsigned profile) {
    switch (profile) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

AVPixelFormat pixelFormat(unsigned chromaFormat, unsigned bitDepth, bool fullRange) {
    // As the decoder chooses for software decoding; only 4:2:0 and 4:2:2.
    if (chromaFormat == 1) {
        switch (bitDepth) {
            case 8:
                return fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
            case 9:
                return AV_PIX_FMT_YUV420P9;
            case 10:
                return AV_PIX_FMT_YUV420P10;
            case 12:
                return AV_PIX_FMT_YUV420P12;
            case 14:
                return AV_PIX_FMT_YUV420P14;
            default:
                return AV_PIX_FMT_NONE;
        }
    }
    if (chromaFormat == 2) {
        switch (bitDepth) {
            case 8:
                return fullRange ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P;
            case 9:
                return AV_PIX_FMT_YUV422P9;
            case 10:
                return AV_PIX_FMT_YUV422P10;
            case 12:
                return AV_PIX_FMT_YUV422P12;
            case 14:
                return AV_PIX_FMT_YUV422P14;
            default:
                return AV_PIX_FMT_NONE;
        }
    }
    return AV_PIX_FMT_NONE;
}

}  // namespace

H264Header readH264Header(const uint8_t* record, std::size_t size, bool containerFullRange) {
    // avcC: version 1, profile, compatibility, level, NAL length size, then the count of sequence
    // headers (low 5 bits) and each one with its 16-bit length.
    if (!record || size < 8 || record[0] != 1) return {};
    if ((record[5] & 0x1f) != 1) return {};
    const std::size_t length = (static_cast<std::size_t>(record[6]) << 8) | record[7];
    if (length < 2 || 8 + length > size) return {};
    const uint8_t* nal = record + 8;
    if ((nal[0] & 0x1f) != 7) return {};  // not a sequence parameter set

    BitReader in(nal + 1, length - 1);
    const unsigned profile = in.bits(8);
    in.bits(16);  // constraint flags, level
    in.ue();      // sequence parameter set id
    unsigned chromaFormat = 1;
    unsigned bitDepth = 8;
    if (highProfile(profile)) {
        chromaFormat = in.ue();
        if (chromaFormat == 3) in.bit();  // separate colour planes
        bitDepth = in.ue() + 8;
        in.ue();         // chroma bit depth
        in.bit();        // lossless bypass
        if (in.bit()) {  // scaling matrices
            const int lists = chromaFormat != 3 ? 8 : 12;
            for (int i = 0; i < lists && !in.failed(); ++i)
                if (in.bit()) skipScalingList(in, i < 6 ? 16 : 64);
        }
    }
    in.ue();  // frame number size
    const unsigned pocType = in.ue();
    if (pocType == 0) {
        in.ue();
    } else if (pocType == 1) {
        in.bit();
        in.se();
        in.se();
        const unsigned cycle = in.ue();
        if (cycle > 255) return {};
        for (unsigned i = 0; i < cycle && !in.failed(); ++i) in.se();
    } else if (pocType != 2) {
        return {};
    }
    in.ue();                  // reference frames
    in.bit();                 // gaps allowed
    in.ue();                  // width in macroblocks
    in.ue();                  // height in map units
    if (!in.bit()) in.bit();  // not frames only: adaptive frame/field
    in.bit();                 // direct 8x8 inference
    if (in.bit())             // cropping
        for (int i = 0; i < 4; ++i) in.ue();
    bool fullRange = containerFullRange;
    int reorderFrames = -1;
    if (in.bit()) {      // usability information
        if (in.bit()) {  // aspect ratio
            if (in.bits(8) == 255) in.bits(32);
        }
        if (in.bit()) in.bit();  // overscan
        if (in.bit()) {          // video signal type: its range counts over the container's
            in.bits(3);
            fullRange = in.bit();
            if (in.bit()) in.bits(24);  // colour description
        }
        if (in.bit()) {  // chroma sample location
            in.ue();
            in.ue();
        }
        if (in.bit()) in.bits(65);  // timing
        const bool nalHrd = in.bit();
        if (nalHrd) skipHrdParameters(in);
        const bool vclHrd = in.bit();
        if (vclHrd) skipHrdParameters(in);
        if (nalHrd || vclHrd) in.bit();  // low delay
        in.bit();                        // picture structure
        if (in.bit()) {                  // bitstream restrictions
            in.bit();
            for (int i = 0; i < 4; ++i) in.ue();
            reorderFrames = static_cast<int>(in.ue());
            in.ue();  // decoded picture buffer size
        }
    }
    if (in.failed() || reorderFrames > 16) return {};
    return H264Header{pixelFormat(chromaFormat, bitDepth, fullRange), reorderFrames};
}

}  // namespace quenlix
