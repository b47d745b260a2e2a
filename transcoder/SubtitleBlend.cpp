/*
 * Turns subtitle bitmaps into overlays of opacity and YUV colour, and blends those into planar
 * 8-bit frames in place. maskOverlay() serves a mask with one colour, paletteOverlay() a paletted
 * picture that it also scales; both give the same Overlay type, which blendOverlay() reads. The
 * colours are converted beforehand with the matrix from colourMatrixFor(), so it has to match the
 * frame to be drawn on. blendOverlay() does not check the pixel format, so blendableFormat() must
 * have accepted it first.
 */
#include "SubtitleBlend.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace quenlix {

namespace {

// Rounds before limiting, so a value just past the end, such as 255.5, becomes 255 and does not
// wrap to 0.
uint8_t clampByte(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

// The matrix is chosen by height alone: 720 lines and more use BT.709, 576 lines use BT.601. The
// range follows from the pixel format, where the YUVJ ones are full range.
ColourMatrix colourMatrixFor(AVPixelFormat format, int height) {
    ColourMatrix m;
    m.bt709 = height >= 720;
    m.fullRange = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
                  format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
                  format == AV_PIX_FMT_YUVJ411P;
    return m;
}

// Pure red under BT.601 has a luma of 76.2; in limited range it becomes Y 81, U 90, V 240. White
// gives Y 235 there and 255 in full range.
YuvColour toYuv(uint8_t r, uint8_t g, uint8_t b, const ColourMatrix& matrix) {
    const double kr = matrix.bt709 ? 0.2126 : 0.299;
    const double kb = matrix.bt709 ? 0.0722 : 0.114;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;  // 0 to 255
    const double cb = (b - y) / (2 * (1 - kb));            // -127.5 to 127.5
    const double cr = (r - y) / (2 * (1 - kr));
    YuvColour c;
    if (matrix.fullRange) {
        c.y = clampByte(y);
        c.u = clampByte(128 + cb);
        c.v = clampByte(128 + cr);
    } else {
        c.y = clampByte(16 + y * 219.0 / 255.0);
        c.u = clampByte(128 + cb * 224.0 / 255.0);
        c.v = clampByte(128 + cr * 224.0 / 255.0);
    }
    return c;
}

// Returns an empty string when blendOverlay() can write the format, else a name for it to put in a
// message. Y, U and V must each have a plane of their own with one byte per sample, so NV12 with
// its shared chroma plane and 10-bit formats are turned down. A fourth plane for alpha is allowed
// and stays untouched.
std::string blendableFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d) return "an unknown pixel format";
    const bool planarYuv = (d->flags & AV_PIX_FMT_FLAG_PLANAR) &&
                           !(d->flags & AV_PIX_FMT_FLAG_RGB) && !(d->flags & AV_PIX_FMT_FLAG_PAL) &&
                           !(d->flags & AV_PIX_FMT_FLAG_BE) && d->nb_components >= 3;
    bool eightBit = planarYuv;
    for (int i = 0; eightBit && i < 3; ++i)
        eightBit = d->comp[i].depth == 8 && d->comp[i].plane == i && d->comp[i].step == 1 &&
                   d->comp[i].shift == 0;
    if (eightBit) return {};
    return std::string("pixel format ") + d->name;
}

Overlay maskOverlay(const uint8_t* mask, int stride, int width, int height, int x, int y,
                    YuvColour colour, int opacity) {
    Overlay o;
    o.x = x;
    o.y = y;
    o.width = std::max(0, width);
    o.height = std::max(0, height);
    o.colour = colour;
    o.alpha.resize(static_cast<std::size_t>(o.width) * o.height);
    opacity = std::clamp(opacity, 0, 255);
    // Adding 127 rounds the division to the nearest value: a full mask of 255 at opacity 128 gives
    // 128, and 128 at 128 gives 64. A negative width or height was made 0, so nothing is read
    // then.
    for (int row = 0; row < o.height; ++row)
        for (int col = 0; col < o.width; ++col)
            o.alpha[static_cast<std::size_t>(row) * o.width + col] = static_cast<uint8_t>(
                (mask[static_cast<std::ptrdiff_t>(row) * stride + col] * opacity + 127) / 255);
    return o;
}

// Scales by averaging: each target pixel takes the mean of the source pixels it covers. Palette
// entries are ARGB with alpha in the top byte and colours not yet multiplied by it.
Overlay paletteOverlay(const uint8_t* indices, int stride, int width, int height,
                       const uint32_t* palette, int paletteSize, const PictureArea& target,
                       const ColourMatrix& matrix) {
    Overlay o;
    o.x = target.x;
    o.y = target.y;
    o.width = std::max(0, target.width);
    o.height = std::max(0, target.height);
    o.single = false;
    const std::size_t pixels = static_cast<std::size_t>(o.width) * o.height;
    o.alpha.assign(pixels, 0);
    o.colours.assign(pixels, YuvColour{});
    if (width <= 0 || height <= 0 || pixels == 0) return o;
    // An index past the palette's end counts as fully transparent, so it adds no colour but still
    // weighs in the mean opacity.
    const auto entry = [&](int col, int row) {
        const int index = indices[static_cast<std::ptrdiff_t>(row) * stride + col];
        return index < paletteSize ? palette[index] : 0u;
    };
    for (int ty = 0; ty < o.height; ++ty) {
        // The source rows and columns this target pixel covers (at least one of each).
        const int y0 = static_cast<int>(static_cast<long long>(ty) * height / o.height);
        // Shrinking 1920 columns to 1280 makes target column 1 cover source columns 1 and 2. When
        // enlarging, the range could be empty, so it is widened to one row or column.
        const int y1 = std::max(
            y0 + 1, static_cast<int>((static_cast<long long>(ty) + 1) * height / o.height));
        for (int tx = 0; tx < o.width; ++tx) {
            const int x0 = static_cast<int>(static_cast<long long>(tx) * width / o.width);
            const int x1 = std::max(
                x0 + 1, static_cast<int>((static_cast<long long>(tx) + 1) * width / o.width));
            double a = 0, r = 0, g = 0, b = 0;
            int count = 0;
            for (int sy = y0; sy < y1 && sy < height; ++sy) {
                for (int sx = x0; sx < x1 && sx < width; ++sx) {
                    const uint32_t argb = entry(sx, sy);
                    // Colours are weighted by alpha so that transparent pixels do not tint the
                    // edges. One opaque red and one transparent pixel give opacity 128 and still
                    // pure red, as the sum is divided by the total alpha and not by the count.
                    const double alpha = (argb >> 24) / 255.0;
                    a += alpha;
                    r += alpha * ((argb >> 16) & 255);
                    g += alpha * ((argb >> 8) & 255);
                    b += alpha * (argb & 255);
                    ++count;
                }
            }
            const std::size_t at = static_cast<std::size_t>(ty) * o.width + tx;
            if (count == 0 || a <= 0) continue;
            o.alpha[at] = clampByte(255.0 * a / count);
            o.colours[at] = toYuv(clampByte(r / a), clampByte(g / a), clampByte(b / a), matrix);
        }
    }
    return o;
}

void blendOverlay(AVFrame* frame, const PictureArea& clip, const Overlay& o) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!d || o.width <= 0 || o.height <= 0) return;
    // The part of the overlay inside the clip and the frame.
    const int left = std::max({o.x, clip.x, 0});
    const int top = std::max({o.y, clip.y, 0});
    const int right = std::min({o.x + o.width, clip.x + clip.width, frame->width});
    const int bottom = std::min({o.y + o.height, clip.y + clip.height, frame->height});
    if (left >= right || top >= bottom) return;
    const auto at = [&](int x, int y) {
        return static_cast<std::size_t>(y - o.y) * o.width + static_cast<std::size_t>(x - o.x);
    };
    const auto colourAt = [&](std::size_t i) { return o.single ? o.colour : o.colours[i]; };
    const auto mix = [](uint8_t under, uint8_t over, int alpha) {
        return static_cast<uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
    };

    uint8_t* luma = frame->data[0];
    for (int y = top; y < bottom; ++y) {
        uint8_t* row = luma + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = left; x < right; ++x) {
            const std::size_t i = at(x, y);
            if (o.alpha[i]) row[x] = mix(row[x], colourAt(i).y, o.alpha[i]);
        }
    }

    // Each chroma sample covers a block of pixels; it takes their mean opacity and colour.
    const int sw = d->log2_chroma_w;
    const int sh = d->log2_chroma_h;
    const int cl = left >> sw;
    const int ct = top >> sh;
    // Rounds outwards so that partly covered chroma samples are included: with 2-pixel blocks,
    // columns 3 to 5 touch samples 1 and 2, and cr is 3.
    const int cr = ((right - 1) >> sw) + 1;
    const int cb = ((bottom - 1) >> sh) + 1;
    for (int cy = ct; cy < cb; ++cy) {
        uint8_t* rowU = frame->data[1] + static_cast<std::ptrdiff_t>(cy) * frame->linesize[1];
        uint8_t* rowV = frame->data[2] + static_cast<std::ptrdiff_t>(cy) * frame->linesize[2];
        for (int cx = cl; cx < cr; ++cx) {
            int sum = 0, count = 0, u = 0, v = 0;
            for (int y = cy << sh; y < ((cy + 1) << sh); ++y) {
                for (int x = cx << sw; x < ((cx + 1) << sw); ++x) {
                    // Pixels past the frame's edge are not counted, so an odd width does not
                    // weaken the last sample. Pixels inside the frame but outside the overlay do
                    // count, as transparent ones.
                    if (x >= frame->width || y >= frame->height) continue;
                    ++count;
                    if (x < left || x >= right || y < top || y >= bottom) continue;
                    const std::size_t i = at(x, y);
                    const int a = o.alpha[i];
                    if (!a) continue;
                    const YuvColour c = colourAt(i);
                    sum += a;
                    u += a * c.u;
                    v += a * c.v;
                }
            }
            if (sum == 0 || count == 0) continue;
            // One pixel of opacity 200 in a block of four gives (200 + 2) / 4 = 50. The colour is
            // divided by the summed opacity instead, so it stays that pixel's own.
            const int alpha = (sum + count / 2) / count;
            const auto over = [&](int weighted) {
                return static_cast<uint8_t>((weighted + sum / 2) / sum);
            };
            rowU[cx] = mix(rowU[cx], over(u), alpha);
            rowV[cx] = mix(rowV[cx], over(v), alpha);
        }
    }
}

}  // namespace quenlix
