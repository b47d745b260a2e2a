#include "ChromaSiting.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <array>
#include <cstdlib>

namespace quenlix {

namespace {

constexpr ChromaSiting kLeft{0, 128};
constexpr ChromaSiting kCentre{128, 128};

// The places zscale knows, by name.
struct NamedSiting {
    ChromaSiting siting;
    const char* name;
};
constexpr std::array<NamedSiting, 6> kZscaleSitings{{{{0, 128}, "left"},
                                                     {{128, 128}, "center"},
                                                     {{0, 0}, "topleft"},
                                                     {{128, 0}, "top"},
                                                     {{0, 256}, "bottomleft"},
                                                     {{128, 256}, "bottom"}}};

// One quarter turn clockwise: the left column goes to the top row, the top row to the right.
ChromaSiting turnedClockwise(ChromaSiting s) {
    return ChromaSiting{256 - s.y, s.x};
}

}  // namespace

ChromaSiting sitingOf(AVChromaLocation location) {
    switch (location) {
        case AVCHROMA_LOC_LEFT:
            return kLeft;
        case AVCHROMA_LOC_TOPLEFT:
            return ChromaSiting{0, 0};
        case AVCHROMA_LOC_TOP:
            return ChromaSiting{128, 0};
        case AVCHROMA_LOC_BOTTOMLEFT:
            return ChromaSiting{0, 256};
        case AVCHROMA_LOC_BOTTOM:
            return ChromaSiting{128, 256};
        default:
            return kCentre;
    }
}

std::optional<ChromaSiting> codecSiting(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_MPEG2VIDEO:
        case AV_CODEC_ID_MPEG4:
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_HEVC:
            return kLeft;
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_H261:
        case AV_CODEC_ID_H263:
        case AV_CODEC_ID_H263P:
        case AV_CODEC_ID_H263I:
        case AV_CODEC_ID_FLV1:
        case AV_CODEC_ID_MSMPEG4V1:
        case AV_CODEC_ID_MSMPEG4V2:
        case AV_CODEC_ID_MSMPEG4V3:
        case AV_CODEC_ID_WMV1:
        case AV_CODEC_ID_WMV2:
        case AV_CODEC_ID_MJPEG:
        case AV_CODEC_ID_THEORA:
            return kCentre;
        default:
            return std::nullopt;
    }
}

ChromaSiting sourceSiting(AVChromaLocation location, AVCodecID codec) {
    if (location != AVCHROMA_LOC_UNSPECIFIED && location > 0 && location < AVCHROMA_LOC_NB)
        return sitingOf(location);
    return codecSiting(codec).value_or(kCentre);
}

ChromaSiting outputSiting(AVCodecID codec, ChromaSiting source) {
    return codecSiting(codec).value_or(source);
}

ChromaSiting halvedSiting(ChromaSiting siting) {
    // Samples 2k and 2k + 1 stand at 4k + p and 4k + 2 + p in the source's luma; their average at
    // 4k + 1 + p, which is (4k + 1 + p - 0.5) / 2 = 2k + (p + 0.5) / 2 among the halved luma
    // samples (each the average of source samples 2m and 2m + 1, at 2m + 0.5).
    return ChromaSiting{(siting.x + 128) / 2, (siting.y + 128) / 2};
}

ChromaSiting sitingBeforeTurn(ChromaSiting upright, Orientation orientation) {
    // The picture is turned clockwise, then flipped: undo the flip, then turn the rest of the way
    // round.
    ChromaSiting s = upright;
    if (orientation.mirrored) s.x = 256 - s.x;
    const int quarters = ((orientation.rotation / 90) % 4 + 4) % 4;
    for (int i = 0; i < (4 - quarters) % 4; ++i) s = turnedClockwise(s);
    return s;
}

double planeOffset(int position) {
    // Chroma sample j stands at luma 2j + position / 256, the middle of its block at 2j + 0.5.
    return (position - 128) / 512.0;
}

std::string scalerSitingOptions(AVPixelFormat from, ChromaSiting fromSiting, AVPixelFormat to,
                                ChromaSiting toSiting) {
    std::string options;
    const auto add = [&](const char* name, int position) {
        if (position != kCentre.x)
            options += std::string(":") + name + "=" + std::to_string(position);
    };
    // The scaler reads a place given for a direction the format does not subsample as a shift
    // of whole samples: only halved directions are given.
    if (const AVPixFmtDescriptor* in = av_pix_fmt_desc_get(from);
        in && !(in->flags & AV_PIX_FMT_FLAG_RGB) && in->nb_components >= 3) {
        if (in->log2_chroma_w == 1) add("in_h_chr_pos", fromSiting.x);
        if (in->log2_chroma_h == 1) add("in_v_chr_pos", fromSiting.y);
    }
    if (const AVPixFmtDescriptor* out = av_pix_fmt_desc_get(to);
        out && !(out->flags & AV_PIX_FMT_FLAG_RGB) && out->nb_components >= 3) {
        if (out->log2_chroma_w == 1) add("out_h_chr_pos", toSiting.x);
        if (out->log2_chroma_h == 1) add("out_v_chr_pos", toSiting.y);
    }
    return options;
}

const char* zscaleChromaName(ChromaSiting siting) {
    const NamedSiting* best = &kZscaleSitings[0];
    int bestDistance = -1;
    for (const NamedSiting& named : kZscaleSitings) {
        const int dx = std::abs(named.siting.x - siting.x);
        const int dy = std::abs(named.siting.y - siting.y);
        const int distance = dx * dx + dy * dy;
        // A tie goes to the place further left, then further up.
        const bool better =
            bestDistance < 0 || distance < bestDistance ||
            (distance == bestDistance &&
             (named.siting.x < best->siting.x ||
              (named.siting.x == best->siting.x && named.siting.y < best->siting.y)));
        if (better) {
            best = &named;
            bestDistance = distance;
        }
    }
    return best->name;
}

}  // namespace quenlix
