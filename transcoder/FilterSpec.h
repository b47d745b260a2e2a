#pragma once

#include "ChromaSiting.h"
#include "Options.h"
#include "Stream.h"

#include <string>

extern "C" {
#include <libavutil/frame.h>
}

namespace quenlix {

// What a stream's filter chain is built from: the buffer source for the decoded frames as they
// come, the filters that make them what the encoder takes, and how many threads the filters use.
struct FilterSpec {
    const char* source = "buffer";
    std::string sourceArgs;
    std::string chain;
    int threads = 1;
};

// Which part of the pictures' chain a graph holds. Pictures that are deinterlaced and that the
// encoder shrinks itself (see PictureShrinking.h) go through two graphs: the deinterlacer and the
// dropping of frames first, and after the shrinking the rest.
enum class VideoChainPart { Whole, Deinterlacing, AfterShrinking };

// Pictures: deinterlace, drop or repeat to the output rate, scale and convert, turn upright, add
// the bands. `fromStart`: the first chain of the conversion, which starts the output at 0.
// `halved`: the pictures come halved (see PictureHalving.h), `frame` at its half size. `part`:
// the part of the chain; the part after the shrinking takes its frames in `timeBase`, the
// deinterlacing part's output time base.
FilterSpec videoFilterSpec(const StreamPlan& plan, const EncoderOptions& options,
                           const AVFrame* frame, bool fromStart, bool halved = false,
                           VideoChainPart part = VideoChainPart::Whole,
                           AVRational timeBase = AVRational{0, 1});

// Where the chroma of `frame`, one of the plan's pictures as decoded or, with `halved`, halved
// (see PictureHalving.h), stands: halved pictures carry their source's chroma location.
ChromaSiting pictureSiting(const StreamPlan& plan, const AVFrame* frame, bool halved);

// Where the scaler, or the encoder's shrinking, puts the chroma of the plan's pictures: where the
// output's format puts it once the picture is turned upright (see ChromaSiting.h). `frame`: one
// of the pictures, as decoded or halved.
ChromaSiting scaledSiting(const StreamPlan& plan, const AVFrame* frame);

// Sound: volume, resampling (keeping it in step with the pictures with -async) and conversion.
FilterSpec audioFilterSpec(const StreamPlan& plan, const EncoderOptions& options,
                           const AVFrame* frame, bool fromStart);

}  // namespace quenlix
