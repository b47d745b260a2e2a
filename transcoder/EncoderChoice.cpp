#include "EncoderChoice.h"

#include "Numbers.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quenlix {

namespace {

struct EncoderLimits {
    const char* encoder;
    std::vector<int> sampleRates;  // empty: no limit beyond the encoder's own list
    int maxChannels;               // 0: no limit beyond the encoder's own list
};

// Limits some encoders check only when they are opened, so they are not in their lists.
const std::vector<EncoderLimits>& encoderLimits() {
    static const std::vector<EncoderLimits> limits = {
        {"libopencore_amrnb", {8000}, 1},
        {"wmav1", {}, 2},
        {"wmav2", {}, 2},
        {"libmp3lame", {}, 2},
        {"mp2", {}, 2},
    };
    return limits;
}

const EncoderLimits* limitsFor(const AVCodec* codec) {
    for (const auto& l : encoderLimits())
        if (std::strcmp(l.encoder, codec->name) == 0) return &l;
    return nullptr;
}

// Sampling rates a container can hold for a codec, where it is pickier than the codec.
std::vector<int> containerSampleRates(const std::string& formatName, AVCodecID codec) {
    if (formatName == "flv" && codec == AV_CODEC_ID_MP3) return {48000, 44100, 22050, 11025};
    if (formatName == "flv" && codec != AV_CODEC_ID_AAC && codec != AV_CODEC_ID_SPEEX &&
        codec != AV_CODEC_ID_NELLYMOSER)
        return {44100, 22050, 11025, 5512};
    return {};
}

int nearestOf(const std::vector<int>& values, int wanted) {
    int best = values.front();
    for (int v : values) {
        const long long d = std::llabs(static_cast<long long>(v) - wanted);
        const long long bestD = std::llabs(static_cast<long long>(best) - wanted);
        if (d < bestD || (d == bestD && v > best)) best = v;
    }
    return best;
}

}  // namespace

const AVCodec* defaultEncoder(AVCodecID id) {
    // The software encoders FFmpeg's own tools would take for these codecs.
    static const struct {
        AVCodecID codec;
        const char* encoder;
    } preferred[] = {{AV_CODEC_ID_H264, "libx264"},     {AV_CODEC_ID_HEVC, "libx265"},
                     {AV_CODEC_ID_MP3, "libmp3lame"},   {AV_CODEC_ID_AMR_NB, "libopencore_amrnb"},
                     {AV_CODEC_ID_VORBIS, "libvorbis"}, {AV_CODEC_ID_VP8, "libvpx"},
                     {AV_CODEC_ID_VP9, "libvpx-vp9"},   {AV_CODEC_ID_OPUS, "libopus"}};
    for (const auto& p : preferred)
        if (p.codec == id)
            if (const AVCodec* c = avcodec_find_encoder_by_name(p.encoder)) return c;
    const AVCodec* experimental = nullptr;
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it)) {
        if (c->id != id || !av_codec_is_encoder(c) || (c->capabilities & AV_CODEC_CAP_HARDWARE))
            continue;
        if (c->capabilities & AV_CODEC_CAP_EXPERIMENTAL) {
            if (!experimental) experimental = c;
            continue;
        }
        return c;
    }
    return experimental;
}

const AVCodec* findEncoder(const std::string& name, AVMediaType type) {
    if (name.empty()) return nullptr;
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec && (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) {
        // An experimental encoder only where the codec has no other.
        const AVCodec* other = defaultEncoder(codec->id);
        if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) codec = other;
    }
    if (!codec) {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name.c_str());
        if (descriptor) codec = defaultEncoder(descriptor->id);
    }
    if (codec && codec->type != type) return nullptr;
    return codec;
}

int nearestSampleRate(const AVCodec* codec, const std::string& formatName, int wanted) {
    std::vector<int> allowed;
    if (codec->supported_samplerates)
        for (const int* r = codec->supported_samplerates; *r; ++r) allowed.push_back(*r);
    const EncoderLimits* limits = limitsFor(codec);
    if (limits && !limits->sampleRates.empty()) allowed = limits->sampleRates;
    const std::vector<int> container = containerSampleRates(formatName, codec->id);
    if (!container.empty()) {
        if (allowed.empty()) {
            allowed = container;
        } else {
            std::vector<int> both;
            for (int r : allowed)
                for (int c : container)
                    if (r == c) both.push_back(r);
            if (!both.empty()) allowed = both;
        }
    }
    if (codec->id == AV_CODEC_ID_WMAV1 || codec->id == AV_CODEC_ID_WMAV2) {
        if (wanted > 48000) return 48000;
    }
    if (allowed.empty()) return wanted;
    return nearestOf(allowed, wanted);
}

int nearestChannelCount(const AVCodec* codec, int wanted) {
    std::vector<int> counts;
    if (codec->ch_layouts)
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
            counts.push_back(l->nb_channels);
    const EncoderLimits* limits = limitsFor(codec);
    if (limits && limits->maxChannels > 0) {
        std::vector<int> kept;
        for (int c : counts)
            if (c <= limits->maxChannels) kept.push_back(c);
        if (kept.empty())
            for (int c = 1; c <= limits->maxChannels; ++c) kept.push_back(c);
        counts = kept;
    }
    if (counts.empty()) return wanted;
    int best = counts.front();
    for (int c : counts) {
        const int d = std::abs(c - wanted);
        const int bestD = std::abs(best - wanted);
        if (d < bestD || (d == bestD && c < best)) best = c;
    }
    return best;
}

int channelLayoutFor(const AVCodec* codec, int count, AVChannelLayout* layout) {
    av_channel_layout_uninit(layout);
    AVChannelLayout standard{};
    av_channel_layout_default(&standard, count);
    if (codec->ch_layouts) {
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
            if (av_channel_layout_compare(l, &standard) == 0) {
                return av_channel_layout_copy(layout, l);
            }
        }
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
            if (l->nb_channels == count) {
                return av_channel_layout_copy(layout, l);
            }
        }
    }
    return av_channel_layout_copy(layout, &standard);
}

AVPixelFormat choosePixelFormat(const AVCodec* codec, AVPixelFormat source) {
    if (!codec->pix_fmts) return AV_PIX_FMT_YUV420P;
    if (codec->id == AV_CODEC_ID_MJPEG)
        for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == AV_PIX_FMT_YUVJ420P) return AV_PIX_FMT_YUVJ420P;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == AV_PIX_FMT_YUV420P) return AV_PIX_FMT_YUV420P;
    if (source == AV_PIX_FMT_NONE) return codec->pix_fmts[0];
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source);
    const int hasAlpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 1 : 0;
    const AVPixelFormat best =
        avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, source, hasAlpha, nullptr);
    return best == AV_PIX_FMT_NONE ? codec->pix_fmts[0] : best;
}

H264Profile chooseH264Profile(int width, int height, AVRational rate, int64_t bitRate,
                              const std::string& formatName, const char* profile,
                              int highestLevel) {
    // Per level: frame size and rate in macroblocks, bit rate (kbit/s) and buffer (kbit) of
    // Baseline and Main; High allows 1.25 times the bit rate and buffer.
    static const struct {
        int level, frameMbs, mbsPerSecond, kbps, bufferKbits;
    } levels[] = {{10, 99, 1485, 64, 175},
                  {11, 396, 3000, 192, 500},
                  {12, 396, 6000, 384, 1000},
                  {13, 396, 11880, 768, 2000},
                  {20, 396, 11880, 2000, 2000},
                  {21, 792, 19800, 4000, 4000},
                  {22, 1620, 20250, 4000, 4000},
                  {30, 1620, 40500, 10000, 10000},
                  {31, 3600, 108000, 14000, 14000},
                  {32, 5120, 216000, 20000, 20000},
                  {40, 8192, 245760, 20000, 25000},
                  {41, 8192, 245760, 50000, 62500},
                  {42, 8704, 522240, 50000, 62500},
                  {50, 22080, 589824, 135000, 135000},
                  {51, 36864, 983040, 240000, 240000}};
    const int mbWide = (width + 15) / 16;
    const int mbHigh = (height + 15) / 16;
    const int frameMbs = mbWide * mbHigh;
    // Players of portable screens (iPods, PSPs, Walkmans, Sansas, phones up to wide VGA) decode
    // Constrained Baseline, which every Main and High decoder plays too; the devices of 720p
    // screens of that time (iPhone 4, iPad 2, Apple TV) decode Main; larger screens play High.
    const bool portableContainer =
        formatName == "ipod" || formatName == "psp" || formatName == "3gp" || formatName == "3g2";
    H264Profile chosen;
    int factor = 4;  // quarters
    if (profile) {
        chosen.profile = profile;
        if (std::strcmp(profile, "high") == 0) factor = 5;
    } else if (frameMbs <= 1620 || portableContainer) {
        chosen.profile = "baseline";
    } else if (frameMbs <= 3600) {
        chosen.profile = "main";
    } else {
        factor = 5;
    }
    const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;
    for (const auto& l : levels) {
        if (highestLevel > 0 && l.level > highestLevel) break;
        const int maxSide = static_cast<int>(std::sqrt(8.0 * l.frameMbs));
        if (frameMbs > l.frameMbs || mbWide > maxSide || mbHigh > maxSide) continue;
        if (frameMbs * fps > l.mbsPerSecond * 1.0001) continue;
        const int64_t maxBitRate = static_cast<int64_t>(l.kbps) * 1000 * factor / 4;
        if (bitRate > maxBitRate) continue;
        chosen.level = l.level;
        chosen.maxBitRate = maxBitRate;
        chosen.bufferSize = l.bufferKbits * 1000 / 4 * factor;
        break;
    }
    if (chosen.level == 0 && highestLevel > 0) {
        // Nothing up to the device's level holds the frame: the stream says the device's level,
        // with its rates, and the check after the conversion tells what does not fit.
        for (const auto& l : levels) {
            if (l.level != highestLevel) continue;
            chosen.level = l.level;
            chosen.maxBitRate = static_cast<int64_t>(l.kbps) * 1000 * factor / 4;
            chosen.bufferSize = l.bufferKbits * 1000 / 4 * factor;
        }
    }
    return chosen;
}

AVRational nearestFrameRate(const AVCodec* codec, AVRational wanted) {
    AVRational rate = wanted;
    if (codec->supported_framerates) {
        const int index = av_find_nearest_q_idx(rate, codec->supported_framerates);
        rate = codec->supported_framerates[index];
    }
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
    if (rate.den > 65535 || rate.num > 65535 * 1000) rate = av_d2q(av_q2d(rate), 65535);
    return rate;
}

AVSampleFormat chooseSampleFormat(const AVCodec* codec, AVSampleFormat source) {
    if (!codec->sample_fmts) return source == AV_SAMPLE_FMT_NONE ? AV_SAMPLE_FMT_S16 : source;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == source) return source;
    return codec->sample_fmts[0];
}

std::string frameSizeProblem(const AVCodec* codec, int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return "Encoder " + std::string(codec->name) + " cannot make a " + size + " frame";
    if (codec->id == AV_CODEC_ID_H263) {
        static const int sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
        for (const auto& s : sizes)
            if (s[0] == width && s[1] == height) return {};
        return "Encoder " + std::string(codec->name) + " cannot make a " + size +
               " frame: it makes only 128x96 176x144 352x288 704x576 and 1408x1152";
    }
    return {};
}

std::string frameRateText(AVRational rate) {
    if (rate.den == 0) return "0";
    const double value = av_q2d(rate);
    std::string text = formatFixed(value, 3);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace quenlix
