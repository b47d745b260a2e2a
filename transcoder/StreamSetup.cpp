#include "StreamSetup.h"

#include "Console.h"
#include "DecoderShortcuts.h"
#include "DeviceCoding.h"
#include "EncoderChoice.h"
#include "OutputNeeds.h"
#include "PictureAspect.h"
#include "Rotation.h"
#include "ThreadPriority.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <new>

namespace quenlix {

namespace {

const char* kindName(StreamKind kind) {
    return kind == StreamKind::Video ? "video" : "audio";
}

AVMediaType mediaType(StreamKind kind) {
    return kind == StreamKind::Video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
}

// Encoders that thread over whole frames or on their own (libx264, libx265, libvpx) are costly
// enough per frame to use both cores; the MPEG-4 part 2 family only slices its small frames, which
// costs more in handing over than it gains while decoding keeps the other core busy.
bool threadsPayOff(const AVCodec* codec) {
    return codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS);
}

}  // namespace

StreamSetup::StreamSetup(const EncoderOptions& options, const InputMedia& input,
                         AVFormatContext* output, const std::string& outputUrl)
    : options_(options),
      input_(input),
      output_(output),
      outputUrl_(outputUrl),
      formatName_(output->oformat->name) {}

std::string StreamSetup::setup(Stream& stream, bool* used) {
    *used = false;
    const StreamKind kind = stream.plan.kind;
    const int index = kind == StreamKind::Video ? input_.videoStream() : input_.audioStream();
    if (index < 0) {
        if (kind == StreamKind::Video) return {};
        const AVFormatContext* in = input_.context();
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                printLine("The input's sound cannot be decoded here: it is left out");
                break;
            }
        }
        return formatNeedsSound(formatName_) || options_.needSound ? setupSilence(stream, used)
                                                                   : std::string();
    }
    AVFormatContext* in = input_.context();
    stream.plan.input = in->streams[index];

    const AVCodec* encoder = nullptr;
    bool none = false;
    if (std::string problem = pickEncoder(stream, &encoder, &none); !problem.empty())
        return problem;
    if (none) {
        // The container holds no sound: the output is video only.
        stream.plan.input->discard = AVDISCARD_ALL;
        return {};
    }
    if (std::string problem = openDecoder(stream, encoder); !problem.empty()) return problem;
    std::string configured = kind == StreamKind::Video ? configureVideo(stream, encoder)
                                                       : configureAudio(stream, encoder);
    if (!configured.empty()) return configured;
    if (std::string problem = openEncoder(stream, encoder); !problem.empty()) return problem;
    if (std::string problem = addOutputStream(stream); !problem.empty()) return problem;
    if (in->start_time != AV_NOPTS_VALUE)
        stream.plan.startOffset =
            av_rescale_q(in->start_time, AV_TIME_BASE_Q, stream.plan.input->time_base);
    if (kind == StreamKind::Video) {
        stream.plan.reduction = planReduction(stream.plan.input, stream.encoding.encoder->framerate,
                                              options_.deinterlace);
        planDecoderShortcuts(stream);
    }
    *used = true;
    return {};
}

std::string StreamSetup::setupSilence(Stream& stream, bool* used) const {
    const AVCodec* encoder = nullptr;
    bool none = false;
    if (std::string problem = pickEncoder(stream, &encoder, &none); !problem.empty())
        return problem;
    if (none) return {};
    if (std::string problem = configureAudio(stream, encoder); !problem.empty()) return problem;
    if (std::string problem = openEncoder(stream, encoder); !problem.empty()) return problem;
    if (std::string problem = addOutputStream(stream); !problem.empty()) return problem;
    printLine(
        "The input has no sound that can be converted and " +
        (formatNeedsSound(formatName_) ? "format " + formatName_ : std::string("the device")) +
        " needs sound: the output gets a silent track");
    *used = true;
    return {};
}

std::string StreamSetup::pickEncoder(Stream& stream, const AVCodec** encoder, bool* none) const {
    const StreamKind kind = stream.plan.kind;
    const auto& chosen = kind == StreamKind::Video ? options_.videoCodec : options_.audioCodec;
    std::string name;
    if (chosen) {
        name = *chosen;
    } else {
        const AVCodecID id =
            av_guess_codec(output_->oformat, nullptr, outputUrl_.c_str(), nullptr, mediaType(kind));
        if (id == AV_CODEC_ID_NONE) {
            if (kind == StreamKind::Video)
                return "Output format " + formatName_ + " holds no video";
            *none = true;
            return {};
        }
        name = avcodec_get_name(id);
    }
    *encoder = findEncoder(name, mediaType(kind));
    if (!*encoder) return std::string("Unknown ") + kindName(kind) + " encoder " + printable(name);
    if (avformat_query_codec(output_->oformat, (*encoder)->id, FF_COMPLIANCE_NORMAL) == 0)
        return "Output format " + formatName_ + " cannot hold " + kindName(kind) + " encoder " +
               (*encoder)->name;
    return {};
}

std::string StreamSetup::openDecoder(Stream& stream, const AVCodec* encoder) const {
    const StreamKind kind = stream.plan.kind;
    const AVCodecParameters* par = stream.plan.input->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder)
        return std::string("No decoder for the ") + kindName(kind) + " codec " +
               printable(avcodec_get_name(par->codec_id));
    AVCodecContext*& context = stream.decoding.decoder;
    context = avcodec_alloc_context3(decoder);
    if (!context || avcodec_parameters_to_context(context, par) < 0)
        return std::string("Cannot set up the ") + kindName(kind) + " decoder";
    context->pkt_timebase = stream.plan.input->time_base;
    if (kind == StreamKind::Video) {
        // The decoder threads over frames (or slices) in any case. An encoder that threads on its
        // own takes its share of the cores beside it, and the filters stay with the decoding. One
        // that does not (MPEG-4 part 2, H.263, MPEG-1/2 video, FLV, Windows Media) gets the video
        // filters on its thread: the decoding thread then only feeds the decoder, whose threads
        // never wait for a picture to be scaled before the next packet comes, and the encoding
        // thread has work between two pictures.
        stream.plan.filtersOnEncodingThread = !threadsPayOff(encoder);
        context->thread_count = 0;
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    } else {
        context->thread_count = 1;
    }
    if (int ret = avcodec_open2(context, decoder, nullptr); ret < 0)
        return std::string("Cannot open the ") + kindName(kind) + " decoder " +
               printable(decoder->name) + ": " + errorText(ret);
    return {};
}

std::string StreamSetup::configureVideo(Stream& stream, const AVCodec* encoder) const {
    StreamPlan& p = stream.plan;
    const AVCodecParameters* par = p.input->codecpar;
    const Orientation orientation = displayOrientation(p.input);
    p.rotation = orientation.rotation;
    p.mirrored = orientation.mirrored;
    const bool sideways = orientation.sideways();
    // Without a size asked for, the picture is made as it is shown, in square pixels: a player
    // that ignores the pixels' shape then shows it right too.
    const int sourceWidth = shownWidth(sideways ? par->height : par->width,
                                       shownPixelAspect(input_.context(), p.input));
    const int sourceHeight = sideways ? par->width : par->height;
    p.scaledWidth = options_.width > 0 ? options_.width : sourceWidth;
    p.scaledHeight = options_.height > 0 ? options_.height : sourceHeight;
    const int width = p.scaledWidth + options_.pads.left + options_.pads.right;
    const int height = p.scaledHeight + options_.pads.top + options_.pads.bottom;
    if (p.scaledWidth <= 0 || p.scaledHeight <= 0)
        return "The input's picture size is unknown; use -s";
    if (std::string problem = frameSizeProblem(encoder, width, height); !problem.empty())
        return problem;

    // The source's rate, as the timing and the frame-rate filter see it.
    p.guessedInputRate = av_guess_frame_rate(input_.context(), p.input, nullptr);
    AVRational wanted{0, 1};
    if (options_.frameRate && options_.frameRate->num > 0)
        wanted = AVRational{options_.frameRate->num, options_.frameRate->den};
    if (wanted.num <= 0) {
        wanted = p.guessedInputRate;
        if (wanted.num <= 0 || wanted.den <= 0) {
            wanted = AVRational{25, 1};
            printLine("The input's frame rate is unknown; using 25 fps");
        } else if (options_.frameRate) {
            printLine("A frame rate of 0 fps cannot be made; keeping the input's " +
                      frameRateText(wanted) + " fps");
        }
    }
    const AVRational rate = nearestFrameRate(encoder, wanted);
    if (av_cmp_q(rate, wanted) != 0 && std::fabs(av_q2d(rate) - av_q2d(wanted)) > 0.0005)
        printLine("Encoder " + std::string(encoder->name) + " does not take " +
                  frameRateText(wanted) + " fps; using " + frameRateText(rate) + " fps");

    const AVPixelFormat source = static_cast<AVPixelFormat>(par->format);
    const AVPixelFormat pixelFormat = choosePixelFormat(encoder, source);
    if (source != AV_PIX_FMT_NONE && pixelFormat != source && pixelFormat != AV_PIX_FMT_YUV420P &&
        pixelFormat != AV_PIX_FMT_YUVJ420P)
        printLine("Encoder " + std::string(encoder->name) + " does not take pixel format " +
                  av_get_pix_fmt_name(source) + "; using " + av_get_pix_fmt_name(pixelFormat));

    p.colour = planColour(p.input);
    if (p.colour.dolbyVisionOnly)
        printLine(
            "The input is Dolby Vision without a standard picture beneath (profile 5); its "
            "colours cannot be converted right here");

    AVCodecContext* enc = stream.encoding.encoder = avcodec_alloc_context3(encoder);
    if (!enc) return "Cannot set up the video encoder";
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = pixelFormat;
    enc->sample_aspect_ratio = AVRational{1, 1};
    enc->framerate = rate;
    enc->time_base = av_inv_q(rate);
    if (p.colour.mapping != ColourMapping::None) {
        // The filters made the colours BT.709's: the output says so, for the players that read
        // it.
        enc->color_primaries = AVCOL_PRI_BT709;
        enc->color_trc = AVCOL_TRC_BT709;
        enc->colorspace = AVCOL_SPC_BT709;
        enc->color_range = pixelFormat == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    }
    if (options_.videoKbps && *options_.videoKbps > 0)
        enc->bit_rate = std::llround(*options_.videoKbps * 1000.0);
    else if (options_.videoKbps)
        printLine("-b 0 gives no video bit rate; using the encoder's default");
    if (encoder->id == AV_CODEC_ID_MPEG4 && formatName_ == "avi")
        enc->codec_tag = MKTAG('X', 'V', 'I', 'D');
    if (pixelFormat == AV_PIX_FMT_YUVJ420P) enc->color_range = AVCOL_RANGE_JPEG;
    // libx264 would write High profile, which the players of portable screens do not decode;
    // the device's profile, level and highest rate, where it gives them, keep the stream to it.
    if (std::string problem =
            applyDeviceCoding(enc, encoder, options_, formatName_, width, height, rate);
        !problem.empty())
        return problem;
    // The source's pixels per second, as decoded, against the output's, as encoded.
    const AVRational sourceRate = p.guessedInputRate;
    p.encodingYields = encodingYieldsToDecoding(
        threadsPayOff(encoder),
        static_cast<double>(par->width) * par->height *
            (sourceRate.num > 0 && sourceRate.den > 0 ? av_q2d(sourceRate) : av_q2d(rate)),
        static_cast<double>(width) * height * av_q2d(rate));
    return {};
}

std::string StreamSetup::configureAudio(Stream& stream, const AVCodec* encoder) const {
    // The source's values where no other is asked for; a silent track has no source.
    const AVCodecContext* decoder = stream.decoding.decoder;
    const int sourceRate = decoder ? decoder->sample_rate : 0;
    const int sourceChannels = decoder ? decoder->ch_layout.nb_channels : 0;
    const AVSampleFormat sourceFormat = decoder ? decoder->sample_fmt : AV_SAMPLE_FMT_NONE;
    const std::string encoderName = encoder->name;
    int wantedRate =
        options_.sampleRate && *options_.sampleRate > 0 ? *options_.sampleRate : sourceRate;
    if (wantedRate <= 0) wantedRate = 44100;
    const int rate = nearestSampleRate(encoder, formatName_, wantedRate);
    if (options_.sampleRate && *options_.sampleRate <= 0)
        printLine("-ar 0 gives no sampling rate; using " + std::to_string(rate) + " Hz");
    if (rate != wantedRate)
        printLine("Encoder " + encoderName + " does not take " + std::to_string(wantedRate) +
                  " Hz; using " + std::to_string(rate) + " Hz");

    int wantedChannels =
        options_.channels && *options_.channels > 0 ? *options_.channels : sourceChannels;
    if (wantedChannels <= 0) wantedChannels = 2;
    const int channels = nearestChannelCount(encoder, wantedChannels);
    if (options_.channels && *options_.channels <= 0)
        printLine("-ac 0 gives no channel count; using " + std::to_string(channels));
    if (channels != wantedChannels)
        printLine("Encoder " + encoderName + " does not take " + std::to_string(wantedChannels) +
                  " channels; using " + std::to_string(channels));

    AVCodecContext* enc = stream.encoding.encoder = avcodec_alloc_context3(encoder);
    if (!enc) return "Cannot set up the audio encoder";
    enc->sample_rate = rate;
    if (channelLayoutFor(encoder, channels, &enc->ch_layout) < 0) return "Out of memory";
    enc->sample_fmt = chooseSampleFormat(encoder, sourceFormat);
    enc->time_base = AVRational{1, rate};
    if (options_.audioKbps && *options_.audioKbps > 0)
        enc->bit_rate = std::llround(*options_.audioKbps * 1000.0);
    else if (options_.audioKbps)
        printLine("-ab 0 gives no audio bit rate; using the encoder's default");
    return {};
}

std::string StreamSetup::openEncoder(Stream& stream, const AVCodec* encoder) const {
    AVCodecContext* enc = stream.encoding.encoder;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (options_.bitexact) enc->flags |= AV_CODEC_FLAG_BITEXACT;
    enc->thread_count = threadsPayOff(encoder) ? 0 : 1;
    if (encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL)
        enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // The encoder starts its threads as it opens: opened from a thread of lower priority, they
    // keep that priority.
    int ret = 0;
    runAtLowerPriority(stream.plan.encodingYields ? kEncodingNiceness : 0,
                       [&] { ret = avcodec_open2(enc, encoder, nullptr); });
    if (ret >= 0) return {};
    if (stream.plan.kind == StreamKind::Video)
        return "Encoder " + std::string(encoder->name) + " cannot make a " +
               std::to_string(enc->width) + "x" + std::to_string(enc->height) + " picture at " +
               frameRateText(enc->framerate) + " fps: " + errorText(ret);
    return "Encoder " + std::string(encoder->name) + " cannot work with " +
           std::to_string(enc->sample_rate) + " Hz and " +
           std::to_string(enc->ch_layout.nb_channels) + " channels: " + errorText(ret);
}

std::string StreamSetup::addOutputStream(Stream& stream) const {
    const AVCodecContext* enc = stream.encoding.encoder;
    AVStream* out = stream.plan.output = avformat_new_stream(output_, nullptr);
    if (!out || avcodec_parameters_from_context(out->codecpar, enc) < 0)
        return std::string("Cannot add the ") + kindName(stream.plan.kind) +
               " stream to the output";
    out->time_base = enc->time_base;
    if (stream.plan.kind == StreamKind::Video) {
        out->avg_frame_rate = enc->framerate;
        out->r_frame_rate = enc->framerate;
        out->sample_aspect_ratio = enc->sample_aspect_ratio;
    }
    return {};
}

void StreamSetup::planDecoderShortcuts(Stream& stream) const {
    // Decided once the picture's size at the scaler is known; the decoder's threads take the
    // setting over with each packet.
    const StreamPlan& p = stream.plan;
    const AVCodecParameters* par = p.input->codecpar;
    stream.decoding.decoder->skip_loop_filter = loopFilterSkip(
        par->codec_id, par->width, par->height, p.storedScaledWidth(), p.storedScaledHeight());
}

void copyEncoderTarget(Stream& stream) {
    const AVCodecContext* enc = stream.encoding.encoder;
    EncoderTarget& t = stream.plan.target;
    t.codec = enc->codec_id;
    t.timeBase = enc->time_base;
    t.frameRate = enc->framerate;
    t.width = enc->width;
    t.height = enc->height;
    t.sampleRate = enc->sample_rate;
    if (stream.plan.kind == StreamKind::Video) {
        t.format = enc->pix_fmt;
    } else {
        t.format = enc->sample_fmt;
        if (av_channel_layout_copy(&t.layout, &enc->ch_layout) < 0) throw std::bad_alloc();
        if (!(enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && enc->frame_size > 0)
            t.frameSize = enc->frame_size;
    }
}

}  // namespace quenlix
