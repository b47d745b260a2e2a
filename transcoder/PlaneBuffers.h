#pragma once

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <cstddef>

namespace quenlix {

// The memory of the pictures the encoder makes itself (halved, shrunk): one pool per plane, kept
// while the planes keep their size, so that a conversion allocates them only a few times.
class PlaneBuffers {
public:
    PlaneBuffers() = default;
    ~PlaneBuffers();
    PlaneBuffers(const PlaneBuffers&) = delete;
    PlaneBuffers& operator=(const PlaneBuffers&) = delete;

    // Gives plane `plane` of `out` memory for `rows` rows of `rowBytes` bytes, each row starting
    // on a 64-byte boundary and the plane followed by padding that vector code may read. Returns
    // 0, or AVERROR(ENOMEM) with `out` emptied.
    int attach(AVFrame* out, int plane, int rowBytes, int rows);

private:
    static constexpr int kPlanes = 4;
    AVBufferPool* pools_[kPlanes] = {};
    std::size_t sizes_[kPlanes] = {};
};

}  // namespace quenlix
