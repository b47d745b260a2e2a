/*
 * Hands out reference-counted plane memory from one pool per plane; a buffer goes back to its pool
 * when the last frame holding it lets go, ready for a later attach.
 */
#include "PlaneBuffers.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/error.h>
}

namespace quenlix {

namespace {

constexpr int kRowAlign = 64;
constexpr int kPlanePadding = 64;

}  // namespace

PlaneBuffers::~PlaneBuffers() {
    for (AVBufferPool*& pool : pools_) av_buffer_pool_uninit(&pool);
}

int PlaneBuffers::attach(AVFrame* out, int plane, int rowBytes, int rows) {
    if (plane < 0 || plane >= kPlanes || rowBytes <= 0 || rows <= 0) return AVERROR(EINVAL);
    // Rounded up to a multiple of 64: a row of 322 bytes takes 384.
    const int stride = FFALIGN(rowBytes, kRowAlign);
    const std::size_t size =
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows) + kPlanePadding;
    if (!pools_[plane] || sizes_[plane] != size) {
        // A pool serves one size only. Buffers still held by frames outlive this call; the old
        // pool is freed once they have come back.
        av_buffer_pool_uninit(&pools_[plane]);
        pools_[plane] = av_buffer_pool_init(size, nullptr);
        sizes_[plane] = size;
        if (!pools_[plane]) {
            av_frame_unref(out);
            return AVERROR(ENOMEM);
        }
    }
    out->buf[plane] = av_buffer_pool_get(pools_[plane]);
    if (!out->buf[plane]) {
        av_frame_unref(out);
        return AVERROR(ENOMEM);
    }
    out->data[plane] = out->buf[plane]->data;
    out->linesize[plane] = stride;
    return 0;
}

}  // namespace quenlix
