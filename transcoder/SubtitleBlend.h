#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace quenlix {

// Drawing subtitles onto the finished pictures: what is drawn is an overlay (a coverage per pixel
// and the colour of each pixel, in the picture's own YUV), blended into an 8-bit planar YUV
// picture inside a clipping rectangle, the picture area between the bands.

struct PictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct YuvColour {
    uint8_t y = 16, u = 128, v = 128;
};

// How RGB becomes YUV in the output's pictures: BT.709 for HD sizes (720 rows and more), BT.601
// below; full range for the JPEG formats, video range otherwise.
struct ColourMatrix {
    bool bt709 = false;
    bool fullRange = false;
};
ColourMatrix colourMatrixFor(AVPixelFormat format, int height);
YuvColour toYuv(uint8_t r, uint8_t g, uint8_t b, const ColourMatrix& matrix);

// An empty text when subtitles can be drawn into pictures of `format` (8-bit planar YUV), else
// why not.
std::string blendableFormat(AVPixelFormat format);

// A rectangle to draw at (x, y) of the picture: per pixel its opacity (0 to 255) and, unless
// `single`, its colour; with `single` every pixel has `colour`.
struct Overlay {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;
    bool single = true;
    YuvColour colour;
    std::vector<YuvColour> colours;
};

// A mask of one colour (a glyph run as libass draws it): coverage 0 to 255 with `stride`,
// scaled by `opacity` (0 to 255).
Overlay maskOverlay(const uint8_t* mask, int stride, int width, int height, int x, int y,
                    YuvColour colour, int opacity);

// A picture subtitle: `indices` into `palette` (AARRGGBB, alpha unmultiplied), `width` x `height`
// with `stride`, drawn at `target` of the picture, shrunk or grown to it (each target pixel
// averages the source pixels it covers, weighted by their opacity).
Overlay paletteOverlay(const uint8_t* indices, int stride, int width, int height,
                       const uint32_t* palette, int paletteSize, const PictureArea& target,
                       const ColourMatrix& matrix);

// Blends `overlay` into `frame` (an 8-bit planar YUV picture), only inside `clip`. Chroma samples
// that cover several pixels take their pixels' mean opacity and colour. The frame must be
// writable.
void blendOverlay(AVFrame* frame, const PictureArea& clip, const Overlay& overlay);

}  // namespace quenlix
