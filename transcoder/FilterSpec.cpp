#include "FilterSpec.h"

#include "Numbers.h"
#include "Rotation.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace quenlix {

namespace {

std::string ratioText(AVRational r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

std::string layoutText(const AVChannelLayout& layout) {
    char buffer[128] = {};
    av_channel_layout_describe(&layout, buffer, sizeof buffer);
    return buffer;
}

}  // namespace

ChromaSiting pictureSiting(const StreamPlan& plan, const AVFrame* frame, bool halved) {
    const AVCodecID codec = plan.input ? plan.input->codecpar->codec_id : AV_CODEC_ID_NONE;
    const ChromaSiting source = sourceSiting(frame->chroma_location, codec);
    return halved ? halvedSiting(source) : source;
}

ChromaSiting scaledSiting(const StreamPlan& plan, const AVFrame* frame) {
    return sitingBeforeTurn(outputSiting(plan.target.codec, pictureSiting(plan, frame, false)),
                            Orientation{plan.rotation, plan.mirrored});
}

FilterSpec videoFilterSpec(const StreamPlan& plan, const EncoderOptions& options,
                           const AVFrame* frame, bool fromStart, bool halved, VideoChainPart part,
                           AVRational timeBase) {
    const EncoderTarget& enc = plan.target;
    AVRational sar = frame->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
    const bool afterShrinking = part == VideoChainPart::AfterShrinking;
    FilterSpec spec;
    spec.source = "buffer";
    spec.sourceArgs = "video_size=" + std::to_string(frame->width) + "x" +
                      std::to_string(frame->height) + ":pix_fmt=" + std::to_string(frame->format) +
                      ":time_base=" + ratioText(afterShrinking ? timeBase : plan.input->time_base) +
                      ":pixel_aspect=" + ratioText(sar);

    // The size the encoder was opened with, whatever size the decoded pictures come in.
    const PadBands& pads = options.pads;
    const AVRational rate = enc.frameRate;

    std::string fps = "fps=fps=" + ratioText(rate);
    if (fromStart) fps += ":start_time=0";
    // Dropping frames before scaling saves scaling them; repeating frames after it saves the
    // same.
    const AVRational inputRate = plan.guessedInputRate;
    const bool dropping = inputRate.num > 0 && inputRate.den > 0 && av_cmp_q(rate, inputRate) < 0;

    std::string& chain = spec.chain;
    // The scaler and deinterlacer can slice their work over threads. On two cores the decoder's
    // frame threads and the encoder already fill both, and slicing only adds handing over
    // (measured 3 to 10 % slower overall, beside MPEG-4 part 2 as beside libx264); with more
    // cores the slices pay off.
    spec.threads = av_cpu_count() <= 2 ? 1 : 0;
    if (!afterShrinking) {
        if (options.deinterlace) chain += "yadif=mode=send_frame:parity=auto:deint=interlaced,";
        if (dropping) chain += fps + ",";
    }
    if (part == VideoChainPart::Deinterlacing) {
        chain += "null";
        return spec;
    }
    // Bicubic both ways: averaging (area) is cheaper when shrinking but visibly softer. Halved
    // pictures, already averaged once, are shrunk the rest of the way with lanczos, which keeps
    // the most of what the average left. The scaler also converts to the encoder's pixel format
    // (10 to 8 bits, 4:2:2 to 4:2:0) in the same pass, at the output size. Pictures the encoder
    // has shrunk already (see PictureShrinking.h) come at this size and format, and the scaler
    // passes them on untouched.
    // A picture stored on its side is scaled as it is stored and turned upright afterwards: the
    // turn then moves the device's small picture instead of the source's (a 4K picture costs
    // more to turn than to shrink).
    // HDR and wide-gamut pictures are scaled and given the devices' colours by zscale, with the
    // same filters (see PictureColour.h).
    // The chroma is read where the pictures' format puts it and written where the output's does
    // (before the turn, where the turn will move it to). A picture at the scaler's size already
    // (shrunk by the encoder, or made at that size) has its chroma where it stays: the scaler
    // passes it on, or converts its format at that size without moving its samples.
    const int storedWidth = plan.storedScaledWidth();
    const int storedHeight = plan.storedScaledHeight();
    const auto format = static_cast<AVPixelFormat>(enc.format);
    const ChromaSiting to = scaledSiting(plan, frame);
    const ChromaSiting from = frame->width == storedWidth && frame->height == storedHeight
                                  ? to
                                  : pictureSiting(plan, frame, halved);
    if (plan.colour.mapping != ColourMapping::None) {
        chain +=
            colourFilters(plan.colour, frame, storedWidth, storedHeight, halved, format, from, to);
    } else {
        chain += "scale=w=" + std::to_string(storedWidth) + ":h=" + std::to_string(storedHeight) +
                 (halved ? ":flags=lanczos" : ":flags=bicubic") +
                 scalerSitingOptions(static_cast<AVPixelFormat>(frame->format), from, format, to);
        chain += ",format=pix_fmts=" + std::string(av_get_pix_fmt_name(format));
    }
    if (const Orientation orientation{plan.rotation, plan.mirrored}; !orientation.upright())
        chain += "," + std::string(orientationFilters(orientation));
    if (pads.left || pads.right || pads.top || pads.bottom)
        chain += ",pad=w=" + std::to_string(enc.width) + ":h=" + std::to_string(enc.height) +
                 ":x=" + std::to_string(pads.left) + ":y=" + std::to_string(pads.top) +
                 ":color=black";
    if (!dropping) chain += "," + fps;
    chain += ",setsar=1";
    return spec;
}

FilterSpec audioFilterSpec(const StreamPlan& plan, const EncoderOptions& options,
                           const AVFrame* frame, bool fromStart) {
    const EncoderTarget& enc = plan.target;
    FilterSpec spec;
    spec.source = "abuffer";
    spec.sourceArgs = "time_base=" + ratioText(plan.input->time_base) +
                      ":sample_rate=" + std::to_string(frame->sample_rate) + ":sample_fmt=" +
                      av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        spec.sourceArgs += ":channels=" + std::to_string(frame->ch_layout.nb_channels);
    else
        spec.sourceArgs += ":channel_layout=" + layoutText(frame->ch_layout);

    std::string& chain = spec.chain;
    if (options.volumePercent != 100)
        chain += "volume=volume=" + formatFixed(options.volumePercent / 100.0, 4) + ",";
    chain += "aresample";
    if (options.asyncSamples > 0) {
        chain += "=async=" + std::to_string(options.asyncSamples);
        if (fromStart) chain += ":first_pts=0";
    }
    chain += ",aformat=sample_fmts=" +
             std::string(av_get_sample_fmt_name(static_cast<AVSampleFormat>(enc.format))) +
             ":sample_rates=" + std::to_string(enc.sampleRate) +
             ":channel_layouts=" + layoutText(enc.layout);
    spec.threads = 1;
    return spec;
}

}  // namespace quenlix
