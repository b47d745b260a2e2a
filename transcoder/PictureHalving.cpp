#include "PictureHalving.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/error.h>
#include <libavutil/pixdesc.h>
}

#include <cstdint>

namespace quenlix {

namespace {

// The shrink on each side from which pictures are halved first.
constexpr int kLeastShrink = 5;

// One output row from two input rows (the same row twice for an odd last row). The loop over the
// full pairs is written for the compiler to vectorise; this file is built with that enabled.
template <typename Sample>
void halveRow(const Sample* top, const Sample* bottom, Sample* out, int inWidth) {
    const int pairs = inWidth / 2;
    for (int x = 0; x < pairs; ++x)
        out[x] = static_cast<Sample>(
            (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) >> 2);
    if (inWidth % 2)
        out[pairs] = static_cast<Sample>((2 * top[inWidth - 1] + 2 * bottom[inWidth - 1] + 2) >> 2);
}

template <typename Sample>
void halvePlane(const uint8_t* in, int inStride, int inWidth, int inHeight, uint8_t* out,
                int outStride) {
    const int outHeight = (inHeight + 1) / 2;
    const int rowBytes = inWidth * static_cast<int>(sizeof(Sample));
    for (int y = 0; y < outHeight; ++y) {
        const int top = 2 * y;
        const int bottom = top + 1 < inHeight ? top + 1 : top;
        // The next two rows are fetched while these are averaged: the picture comes fresh from
        // the decoder, from memory, and the processor's own fetching ahead stops at each row's
        // end.
        for (int next = top + 2; next < top + 4 && next < inHeight; ++next) {
            const uint8_t* row = in + static_cast<std::ptrdiff_t>(next) * inStride;
            for (int x = 0; x < rowBytes; x += 64) __builtin_prefetch(row + x);
        }
        halveRow(
            reinterpret_cast<const Sample*>(in + static_cast<std::ptrdiff_t>(top) * inStride),
            reinterpret_cast<const Sample*>(in + static_cast<std::ptrdiff_t>(bottom) * inStride),
            reinterpret_cast<Sample*>(out + static_cast<std::ptrdiff_t>(y) * outStride), inWidth);
    }
}

}  // namespace

bool halvableFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || desc->nb_components < 1) return false;
    constexpr uint64_t kUnfit = AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_PAL |
                                AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                                AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_FLOAT | AV_PIX_FMT_FLAG_BAYER;
    if (desc->flags & kUnfit) return false;
    if (desc->nb_components > 1 && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR)) return false;
    const int depth = desc->comp[0].depth;
    const int bytes = depth > 8 ? 2 : 1;
    if (depth > 16) return false;
    unsigned planes = 0;
    for (int i = 0; i < desc->nb_components; ++i) {
        const AVComponentDescriptor& c = desc->comp[i];
        if (c.depth != depth || c.step != bytes || c.offset != 0 || c.shift != 0) return false;
        const unsigned bit = 1u << c.plane;
        if (planes & bit) return false;  // two components share a plane
        planes |= bit;
    }
    return av_pix_fmt_count_planes(format) == desc->nb_components;
}

bool halvesBeforeScaling(AVPixelFormat format, int width, int height, int scaledWidth,
                         int scaledHeight) {
    if (width <= 0 || height <= 0 || scaledWidth <= 0 || scaledHeight <= 0) return false;
    if (!halvableFormat(format)) return false;
    return static_cast<long long>(scaledWidth) * kLeastShrink <= width &&
           static_cast<long long>(scaledHeight) * kLeastShrink <= height;
}

int PictureHalver::halve(const AVFrame* in, AVFrame* out) {
    const auto format = static_cast<AVPixelFormat>(in->format);
    if (!halvableFormat(format) || in->width <= 0 || in->height <= 0) return AVERROR(EINVAL);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const int bytes = desc->comp[0].step;
    const int planes = av_pix_fmt_count_planes(format);
    if (planes > kMaxPlanes) return AVERROR(EINVAL);

    out->format = in->format;
    out->width = (in->width + 1) / 2;
    out->height = (in->height + 1) / 2;
    for (int p = 0; p < planes; ++p) {
        // Planes 1 and 2 of YUV formats hold the subsampled chroma; grey and alpha planes are
        // full size.
        const bool chroma = desc->nb_components >= 3 && (p == 1 || p == 2);
        const int inWidth = chroma ? AV_CEIL_RSHIFT(in->width, desc->log2_chroma_w) : in->width;
        const int inHeight = chroma ? AV_CEIL_RSHIFT(in->height, desc->log2_chroma_h) : in->height;
        const int outWidth = (inWidth + 1) / 2;
        const int outHeight = (inHeight + 1) / 2;
        if (const int ret = buffers_.attach(out, p, outWidth * bytes, outHeight); ret < 0)
            return ret;
        const int stride = out->linesize[p];
        if (bytes == 1)
            halvePlane<uint8_t>(in->data[p], in->linesize[p], inWidth, inHeight, out->data[p],
                                stride);
        else
            halvePlane<uint16_t>(in->data[p], in->linesize[p], inWidth, inHeight, out->data[p],
                                 stride);
    }
    if (const int ret = av_frame_copy_props(out, in); ret < 0) {
        av_frame_unref(out);
        return ret;
    }
    // Each row averaged two neighbouring ones, one of each field: the half picture has no fields
    // left for a deinterlacer to work on.
    out->interlaced_frame = 0;
    out->top_field_first = 0;
    return 0;
}

}  // namespace quenlix
