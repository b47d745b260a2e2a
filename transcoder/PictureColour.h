#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "ChromaSiting.h"

#include <string>

struct AVStream;

namespace quenlix {

// The screens of the devices show SDR pictures in BT.709 colours. Pictures made for brighter
// screens or a wider gamut would show there with their values copied, grey, flat and with the
// wrong colours; they are brought to BT.709 instead:
// - HDR (the transfer is PQ or HLG, or the stream is Dolby Vision over an HDR10 or HLG picture)
//   is tone-mapped: made linear, its BT.2020 primaries mapped to BT.709's, its highlights brought
//   down by the hable curve from the source's peak (its content light level or mastering
//   display's where it gives them), then given the BT.709 transfer;
// - SDR in BT.2020 primaries gets its colours mapped to BT.709's.
// Either is done after the picture is scaled, on the device's small picture: a 4K picture costs
// several times as much to tone-map as the scaling that comes first.
enum class ColourMapping { None, Primaries, ToneMap };

struct ColourPlan {
    ColourMapping mapping = ColourMapping::None;
    // The source's colours as they are read: the stream's own, what its Dolby Vision
    // configuration says of the picture beneath, or the usual for its kind.
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // The stream's own light levels in cd/m² (0: not given): the content's brightest pixel and
    // the mastering display's peak.
    double maxContentLight = 0;
    double masteringPeak = 0;
    // Dolby Vision without a standard picture beneath (profile 5): its colours are coded for
    // Dolby's own processing, which is not here; the picture is tone-mapped as PQ, and its
    // colours come out wrong.
    bool dolbyVisionOnly = false;
};

ColourPlan planColour(const AVStream* stream);

// The peak that tone mapping brings down to the SDR white, in cd/m²: for PQ the content light
// level, else the mastering display's peak, of the picture where it carries them, else of the
// stream, else 1000 (the usual grade of HDR10); for HLG its nominal 1000.
double signalPeak(const ColourPlan& plan, const AVFrame* frame);

// The filters that scale a picture (of `frame`'s kind) to `width` x `height` with bicubic, or
// lanczos, and bring its colours to SDR BT.709 in `format`, tagged so; its chroma read at `from`
// and written at `to` (see ChromaSiting.h: zscale takes the nearest of the places it names).
std::string colourFilters(const ColourPlan& plan, const AVFrame* frame, int width, int height,
                          bool lanczos, AVPixelFormat format, ChromaSiting from = {},
                          ChromaSiting to = {});

}  // namespace quenlix
