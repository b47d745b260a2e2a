#include "Transcoder.h"

#include "Console.h"
#include "EncoderChoice.h"
#include "MediaPaths.h"
#include "Numbers.h"
#include "Rotation.h"
#include "StopSignals.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace quenlix {

namespace {

// After this many read errors in a row without a good packet between them, the input counts as
// unreadable from there on.
constexpr int kMaxConsecutiveReadErrors = 64;

std::string ratioText(AVRational r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

std::string layoutText(const AVChannelLayout& layout) {
    char buffer[128] = {};
    av_channel_layout_describe(&layout, buffer, sizeof buffer);
    return buffer;
}

// Encoders that thread over whole frames or on their own (libx264, libx265, libvpx) are costly
// enough per frame to use both cores; the MPEG-4 part 2 family only slices its small frames, which
// costs more in handing over than it gains while decoding keeps the other core busy.
bool threadsPayOff(const AVCodec* codec) {
    return codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_OTHER_THREADS);
}

// The error that reading the input's bytes met, 0 for none. Demuxers report it in their own
// ways: as the error itself, as damaged data, or as the end of the file.
int inputReadError(const AVFormatContext* in, int ret) {
    if (in->pb && in->pb->error < 0 && in->pb->error != AVERROR_EOF) return in->pb->error;
    if (ret == AVERROR(EIO)) return ret;
    return 0;
}

double seconds(int64_t value, AVRational timeBase) {
    return static_cast<double>(value) * av_q2d(timeBase);
}

}  // namespace

Transcoder::Transcoder(EncoderOptions options) : options_(std::move(options)) {
    video_.kind = StreamKind::Video;
    audio_.kind = StreamKind::Audio;
}

Transcoder::~Transcoder() {
    for (Path* path : {&video_, &audio_}) {
        avcodec_free_context(&path->decoder);
        avcodec_free_context(&path->encoder);
        av_channel_layout_uninit(&path->layout);
        av_channel_layout_uninit(&path->target.layout);
    }
    if (output_) {
        output_->pb = nullptr;  // owned by file_
        avformat_free_context(output_);
    }
    av_packet_free(&encodedPacket_);
}

void Transcoder::fail(const std::string& message) {
    std::lock_guard lock(failureMutex_);
    if (!failed_.load()) {
        failure_ = message;
        failed_.store(true);
    }
    queue_.cancel();
}

void Transcoder::removeOutput() {
    if (output_) output_->pb = nullptr;
    file_.remove();
}

int Transcoder::run() {
    const auto stopMessage = [] { return "Stopped by signal " + std::to_string(stopSignal()); };
    setStopHandler([this, stopMessage] { fail(stopMessage()); });
    FilterChain::loadLibrary();
    try {
        if (prepare()) convert();
    } catch (const std::bad_alloc&) {
        fail("Out of memory");
    } catch (const std::exception& e) {
        fail(std::string("The conversion failed: ") + printable(e.what()));
    }
    // The output takes the destination's place only when the whole of it was written and no
    // stop signal came; a temporary file left over is removed. No signal is taken meanwhile, so
    // that a stop never meets a half-done step.
    std::string commitFailure;
    const bool stopped = finishStopHandling([&](bool stopSignalled) {
        if (!failed() && !stopSignalled) commitFailure = file_.commit();
        if (failed() || stopSignalled || !commitFailure.empty()) removeOutput();
    });
    if (stopped) {
        fail(stopMessage());
        std::lock_guard lock(failureMutex_);
        failure_ = stopMessage();
    }
    if (!commitFailure.empty()) fail(commitFailure);
    if (failed()) {
        progress_.closeLine();
        printLine(failure_);
        return 1;
    }
    progress_.finish(framesEncoded_, outputBytes_, std::max(video_.endSeconds, audio_.endSeconds));
    return 0;
}

void Transcoder::convert() {
    encodedPacket_ = av_packet_alloc();
    if (!encodedPacket_) {
        fail("Out of memory");
        return;
    }
    copyTarget(video_);
    if (hasAudio_) copyTarget(audio_);

    std::thread encoder;
    try {
        encoder = std::thread([this] { encodeAllGuarded(); });
    } catch (const std::system_error&) {
        fail("Cannot start the encoding thread");
        return;
    }
    try {
        decodeAll();
    } catch (...) {
        // Stop the encoding thread before the error goes on, so that it is always joined.
        fail("Out of memory");
        encoder.join();
        throw;
    }
    encoder.join();

    if (!failed() && framesEncoded_ == 0) fail("No video frame could be decoded from the input");
    if (!failed()) {
        const int ret = av_write_trailer(output_);
        if (ret < 0) fail("Cannot finish the output: " + errorText(ret));
    }
    if (!failed()) {
        outputBytes_ = avio_size(output_->pb);
        output_->pb = nullptr;
        const int ret = file_.close();
        if (ret < 0) fail("Cannot close the output: " + errorText(ret));
    }
}

void Transcoder::copyTarget(Path& path) {
    const AVCodecContext* enc = path.encoder;
    Path::Target& t = path.target;
    t.timeBase = enc->time_base;
    t.frameRate = enc->framerate;
    t.width = enc->width;
    t.height = enc->height;
    t.sampleRate = enc->sample_rate;
    if (path.kind == StreamKind::Video) {
        t.format = enc->pix_fmt;
    } else {
        t.format = enc->sample_fmt;
        if (av_channel_layout_copy(&t.layout, &enc->ch_layout) < 0) throw std::bad_alloc();
        if (!(enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && enc->frame_size > 0)
            t.frameSize = enc->frame_size;
    }
}

void Transcoder::encodeAllGuarded() {
    try {
        encodeAll();
    } catch (const std::bad_alloc&) {
        fail("Out of memory");
    } catch (const std::exception& e) {
        fail(std::string("The conversion failed: ") + printable(e.what()));
    }
}

bool Transcoder::prepare() {
    const auto absolute = absolutePath(options_.output);
    if (!absolute) {
        fail("Cannot open the output: the current folder is not available");
        return false;
    }
    outputPath_ = *absolute;
    outputUrl_ = "file:" + outputPath_;

    // Before any work: the output must be a regular file or not exist yet.
    if (const std::string problem = OutputFile::checkPath(outputPath_, options_.overwrite);
        !problem.empty()) {
        fail(problem);
        return false;
    }
    struct stat outputInfo {};
    const bool outputExists = ::stat(outputPath_.c_str(), &outputInfo) == 0;

    if (const std::string error = input_.open(options_.input); !error.empty()) {
        fail(error);
        return false;
    }
    if (input_.videoStream() < 0) {
        fail("The input holds no video stream");
        return false;
    }
    if (outputExists) {
        struct stat inputInfo {};
        const auto inputPath = absolutePath(options_.input);
        if (inputPath && ::stat(inputPath->c_str(), &inputInfo) == 0 &&
            inputInfo.st_dev == outputInfo.st_dev && inputInfo.st_ino == outputInfo.st_ino) {
            fail("The output would replace the input");
            return false;
        }
    }

    AVFormatContext* in = input_.context();
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (static_cast<int>(i) != input_.videoStream() &&
            static_cast<int>(i) != input_.audioStream())
            in->streams[i]->discard = AVDISCARD_ALL;

    if (!openOutputFormat() || !setupVideo() || !setupAudio()) return false;

    if ((options_.title &&
         av_dict_set(&output_->metadata, "title", options_.title->c_str(), 0) < 0) ||
        (options_.creationTimeUtc && av_dict_set(&output_->metadata, "creation_time",
                                                 options_.creationTimeUtc->c_str(), 0) < 0)) {
        fail("Out of memory");
        return false;
    }
    if (options_.bitexact) output_->flags |= AVFMT_FLAG_BITEXACT;

    return createOutputFile();
}

bool Transcoder::openOutputFormat() {
    const char* format = options_.format.empty() ? nullptr : options_.format.c_str();
    const int ret = avformat_alloc_output_context2(&output_, nullptr, format, outputUrl_.c_str());
    if (ret < 0 || !output_) {
        output_ = nullptr;
        if (format)
            fail("Unknown output format " + printable(options_.format));
        else
            fail("Cannot tell the output format from the output's name; use -f");
        return false;
    }
    if (output_->oformat->flags & AVFMT_NOFILE) {
        fail("Output format " + printable(output_->oformat->name) + " does not write one file");
        return false;
    }
    formatName_ = output_->oformat->name;
    output_->protocol_whitelist = av_strdup(kProtocolWhitelist);
    if (!output_->protocol_whitelist) {
        fail("Out of memory");
        return false;
    }
    return true;
}

bool Transcoder::setupVideo() {
    AVFormatContext* in = input_.context();
    Path& p = video_;
    p.input = in->streams[input_.videoStream()];
    const AVCodecParameters* par = p.input->codecpar;

    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        fail("No decoder for the video codec " + printable(avcodec_get_name(par->codec_id)));
        return false;
    }
    p.decoder = avcodec_alloc_context3(decoder);
    if (!p.decoder || avcodec_parameters_to_context(p.decoder, par) < 0) {
        fail("Cannot set up the video decoder");
        return false;
    }
    p.decoder->pkt_timebase = p.input->time_base;

    std::string name;
    if (options_.videoCodec) {
        name = *options_.videoCodec;
    } else {
        const AVCodecID id = av_guess_codec(output_->oformat, nullptr, outputUrl_.c_str(), nullptr,
                                            AVMEDIA_TYPE_VIDEO);
        if (id == AV_CODEC_ID_NONE) {
            fail("Output format " + formatName_ + " holds no video");
            return false;
        }
        name = avcodec_get_name(id);
    }
    const AVCodec* encoder = findEncoder(name, AVMEDIA_TYPE_VIDEO);
    if (!encoder) {
        fail("Unknown video encoder " + printable(name));
        return false;
    }
    if (avformat_query_codec(output_->oformat, encoder->id, FF_COMPLIANCE_NORMAL) == 0) {
        fail("Output format " + formatName_ + " cannot hold video encoder " + encoder->name);
        return false;
    }

    // The decoder threads over frames (or slices) in any case. An encoder that threads on its own
    // takes its share of the cores beside it, and the filters stay with the decoding. One that
    // does not (MPEG-4 part 2, H.263, MPEG-1/2 video, FLV, Windows Media) gets the video filters
    // on its thread: the decoding thread then only feeds the decoder, whose threads never wait
    // for a picture to be scaled before the next packet comes, and the encoding thread has work
    // between two pictures.
    p.filtersOnEncodingThread = !threadsPayOff(encoder);
    p.decoder->thread_count = 0;
    p.decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (int ret = avcodec_open2(p.decoder, decoder, nullptr); ret < 0) {
        fail("Cannot open the video decoder " + printable(decoder->name) + ": " + errorText(ret));
        return false;
    }

    p.rotation = displayRotation(p.input);
    const bool sideways = p.rotation % 180 != 0;
    const int sourceWidth = sideways ? par->height : par->width;
    const int sourceHeight = sideways ? par->width : par->height;
    const int scaledWidth = options_.width > 0 ? options_.width : sourceWidth;
    const int scaledHeight = options_.height > 0 ? options_.height : sourceHeight;
    p.scaledWidth = scaledWidth;
    p.scaledHeight = scaledHeight;
    const int width = scaledWidth + options_.pads.left + options_.pads.right;
    const int height = scaledHeight + options_.pads.top + options_.pads.bottom;
    if (scaledWidth <= 0 || scaledHeight <= 0) {
        fail("The input's picture size is unknown; use -s");
        return false;
    }
    if (const std::string problem = frameSizeProblem(encoder, width, height); !problem.empty()) {
        fail(problem);
        return false;
    }

    AVRational wanted{0, 1};
    if (options_.frameRate && options_.frameRate->num > 0)
        wanted = AVRational{options_.frameRate->num, options_.frameRate->den};
    if (wanted.num <= 0) {
        wanted = av_guess_frame_rate(in, p.input, nullptr);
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

    p.encoder = avcodec_alloc_context3(encoder);
    if (!p.encoder) {
        fail("Cannot set up the video encoder");
        return false;
    }
    AVCodecContext* enc = p.encoder;
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = pixelFormat;
    enc->sample_aspect_ratio = AVRational{1, 1};
    enc->framerate = rate;
    enc->time_base = av_inv_q(rate);
    if (options_.videoKbps && *options_.videoKbps > 0)
        enc->bit_rate = static_cast<int64_t>(*options_.videoKbps * 1000.0 + 0.5);
    else if (options_.videoKbps)
        printLine("-b 0 gives no video bit rate; using the encoder's default");
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (options_.bitexact) enc->flags |= AV_CODEC_FLAG_BITEXACT;
    enc->thread_count = threadsPayOff(encoder) ? 0 : 1;
    if (encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL)
        enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (encoder->id == AV_CODEC_ID_MPEG4 && formatName_ == "avi")
        enc->codec_tag = MKTAG('X', 'V', 'I', 'D');
    if (pixelFormat == AV_PIX_FMT_YUVJ420P) enc->color_range = AVCOL_RANGE_JPEG;
    if (std::string(encoder->name) == "libx264") {
        // libx264 would write High profile, which the players of portable screens do not
        // decode; the level caps the bit rate so that the stream keeps to it.
        const H264Profile h264 = chooseH264Profile(width, height, rate, enc->bit_rate, formatName_);
        if (av_opt_set(enc->priv_data, "profile", h264.profile, 0) < 0) {
            fail("Cannot set up the video encoder");
            return false;
        }
        if (h264.level > 0) {
            enc->level = h264.level;
            enc->rc_max_rate = h264.maxBitRate;
            enc->rc_buffer_size = h264.bufferSize;
        }
    }
    if (std::string(encoder->name) == "libx265" &&
        av_opt_set(enc->priv_data, "x265-params", "log-level=none", 0) < 0) {
        fail("Cannot set up the video encoder");
        return false;
    }
    if (int ret = avcodec_open2(enc, encoder, nullptr); ret < 0) {
        fail("Encoder " + std::string(encoder->name) + " cannot make a " + std::to_string(width) +
             "x" + std::to_string(height) + " picture at " + frameRateText(rate) +
             " fps: " + errorText(ret));
        return false;
    }

    p.output = avformat_new_stream(output_, nullptr);
    if (!p.output || avcodec_parameters_from_context(p.output->codecpar, enc) < 0) {
        fail("Cannot add the video stream to the output");
        return false;
    }
    p.output->time_base = enc->time_base;
    p.output->avg_frame_rate = rate;
    p.output->r_frame_rate = rate;
    p.output->sample_aspect_ratio = enc->sample_aspect_ratio;
    if (in->start_time != AV_NOPTS_VALUE)
        p.startOffset = av_rescale_q(in->start_time, AV_TIME_BASE_Q, p.input->time_base);

    // Frames that will be dropped need no work: for a steady input rate above the output rate
    // they are left undecoded, or, where deinterlacing looks at the neighbouring pictures, they
    // are decoded but not deinterlaced.
    p.guessedInputRate = av_guess_frame_rate(in, p.input, nullptr);
    const AVRational inputRate = p.input->avg_frame_rate;
    const bool interlaced =
        par->field_order != AV_FIELD_PROGRESSIVE && par->field_order != AV_FIELD_UNKNOWN;
    if (inputRate.num > 0 && inputRate.den > 0 && av_cmp_q(rate, inputRate) < 0) {
        p.nominalDuration = av_rescale_q(1, av_inv_q(inputRate), p.input->time_base);
        p.dropsFrames = p.nominalDuration > 0 && !(options_.deinterlace && interlaced);
        p.deinterlacesKeptOnly = p.nominalDuration > 0 && options_.deinterlace;
    }
    return true;
}

bool Transcoder::setupAudio() {
    AVFormatContext* in = input_.context();
    if (input_.audioStream() < 0) return true;
    Path& p = audio_;
    p.input = in->streams[input_.audioStream()];
    const AVCodecParameters* par = p.input->codecpar;

    std::string name;
    if (options_.audioCodec) {
        name = *options_.audioCodec;
    } else {
        const AVCodecID id = av_guess_codec(output_->oformat, nullptr, outputUrl_.c_str(), nullptr,
                                            AVMEDIA_TYPE_AUDIO);
        if (id == AV_CODEC_ID_NONE) {
            // The container holds no audio: the output is video only.
            p.input->discard = AVDISCARD_ALL;
            return true;
        }
        name = avcodec_get_name(id);
    }
    const AVCodec* encoder = findEncoder(name, AVMEDIA_TYPE_AUDIO);
    if (!encoder) {
        fail("Unknown audio encoder " + printable(name));
        return false;
    }
    if (avformat_query_codec(output_->oformat, encoder->id, FF_COMPLIANCE_NORMAL) == 0) {
        fail("Output format " + formatName_ + " cannot hold audio encoder " + encoder->name);
        return false;
    }

    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        fail("No decoder for the audio codec " + printable(avcodec_get_name(par->codec_id)));
        return false;
    }
    p.decoder = avcodec_alloc_context3(decoder);
    if (!p.decoder || avcodec_parameters_to_context(p.decoder, par) < 0) {
        fail("Cannot set up the audio decoder");
        return false;
    }
    p.decoder->pkt_timebase = p.input->time_base;
    p.decoder->thread_count = 1;
    if (int ret = avcodec_open2(p.decoder, decoder, nullptr); ret < 0) {
        fail("Cannot open the audio decoder " + printable(decoder->name) + ": " + errorText(ret));
        return false;
    }

    const std::string encoderName = encoder->name;
    int wantedRate = options_.sampleRate && *options_.sampleRate > 0 ? *options_.sampleRate
                                                                     : p.decoder->sample_rate;
    if (wantedRate <= 0) wantedRate = 44100;
    const int rate = nearestSampleRate(encoder, formatName_, wantedRate);
    if (options_.sampleRate && *options_.sampleRate <= 0)
        printLine("-ar 0 gives no sampling rate; using " + std::to_string(rate) + " Hz");
    if (rate != wantedRate)
        printLine("Encoder " + encoderName + " does not take " + std::to_string(wantedRate) +
                  " Hz; using " + std::to_string(rate) + " Hz");

    int wantedChannels = options_.channels && *options_.channels > 0
                             ? *options_.channels
                             : p.decoder->ch_layout.nb_channels;
    if (wantedChannels <= 0) wantedChannels = 2;
    const int channels = nearestChannelCount(encoder, wantedChannels);
    if (options_.channels && *options_.channels <= 0)
        printLine("-ac 0 gives no channel count; using " + std::to_string(channels));
    if (channels != wantedChannels)
        printLine("Encoder " + encoderName + " does not take " + std::to_string(wantedChannels) +
                  " channels; using " + std::to_string(channels));

    p.encoder = avcodec_alloc_context3(encoder);
    if (!p.encoder) {
        fail("Cannot set up the audio encoder");
        return false;
    }
    AVCodecContext* enc = p.encoder;
    enc->sample_rate = rate;
    if (channelLayoutFor(encoder, channels, &enc->ch_layout) < 0) {
        fail("Out of memory");
        return false;
    }
    enc->sample_fmt = chooseSampleFormat(encoder, p.decoder->sample_fmt);
    enc->time_base = AVRational{1, rate};
    if (options_.audioKbps && *options_.audioKbps > 0)
        enc->bit_rate = static_cast<int64_t>(*options_.audioKbps * 1000.0 + 0.5);
    else if (options_.audioKbps)
        printLine("-ab 0 gives no audio bit rate; using the encoder's default");
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (options_.bitexact) enc->flags |= AV_CODEC_FLAG_BITEXACT;
    enc->thread_count = threadsPayOff(encoder) ? 0 : 1;
    if (encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL)
        enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (int ret = avcodec_open2(enc, encoder, nullptr); ret < 0) {
        fail("Encoder " + encoderName + " cannot work with " + std::to_string(rate) + " Hz and " +
             std::to_string(channels) + " channels: " + errorText(ret));
        return false;
    }

    p.output = avformat_new_stream(output_, nullptr);
    if (!p.output || avcodec_parameters_from_context(p.output->codecpar, enc) < 0) {
        fail("Cannot add the audio stream to the output");
        return false;
    }
    p.output->time_base = enc->time_base;
    if (in->start_time != AV_NOPTS_VALUE)
        p.startOffset = av_rescale_q(in->start_time, AV_TIME_BASE_Q, p.input->time_base);
    hasAudio_ = true;
    return true;
}

bool Transcoder::createOutputFile() {
    if (failed()) return false;
    if (const std::string problem = file_.open(outputPath_, options_.overwrite); !problem.empty()) {
        fail(problem);
        return false;
    }
    output_->pb = file_.io();
    output_->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int ret = avformat_write_header(output_, nullptr);
    if (ret < 0) {
        fail("Cannot write the output's header for format " + formatName_ + ": " + errorText(ret));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Decoding thread: demux, decode, filter, hand frames to the encoding thread.

void Transcoder::decodeAll() {
    AVFormatContext* in = input_.context();
    AVPacket* packet = av_packet_alloc();
    int consecutiveErrors = 0;
    double reached = 0;  // seconds of the input read, from its start
    bool ended = false;
    while (!failed()) {
        const int ret = av_read_frame(in, packet);
        if (ret == AVERROR_EOF) {
            ended = true;
            break;
        }
        if (ret < 0) {
            // The file could not be read (a failing disk, a share gone): whatever was left
            // unread is missing from the output.
            if (const int error = inputReadError(in, ret); error < 0) {
                fail("The input cannot be read: " + errorText(error));
                break;
            }
            // A damaged spot: skip it, unless the input yields nothing readable any more.
            if (ret != AVERROR(EAGAIN) && avio_feof(in->pb) && ret != AVERROR_INVALIDDATA) {
                ended = true;
                break;
            }
            if (++consecutiveErrors > kMaxConsecutiveReadErrors) {
                fail("The input cannot be read: " + errorText(ret));
                break;
            }
            continue;
        }
        consecutiveErrors = 0;
        Path* path = packet->stream_index == input_.videoStream()                ? &video_
                     : hasAudio_ && packet->stream_index == input_.audioStream() ? &audio_
                                                                                 : nullptr;
        if (path) {
            keepTimesContinuous(*path, packet);
            const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (ts != AV_NOPTS_VALUE)
                reached = std::max(reached, seconds(ts - path->startOffset + packet->duration,
                                                    path->input->time_base));
        }
        if (packet->stream_index == input_.videoStream())
            decodePacket(video_, packet);
        else if (hasAudio_ && packet->stream_index == input_.audioStream())
            decodePacket(audio_, packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);

    if (ended && !failed()) {
        const int64_t sizeNow = in->pb ? avio_size(in->pb) : -1;
        if (const int error = inputReadError(in, AVERROR_EOF); error < 0)
            fail("The input cannot be read: " + errorText(error));
        // Cut short while it was read: its end is missing from the output, however little.
        else if (sizeNow >= 0 && sizeNow < input_.sizeAtOpen())
            fail("The input became shorter while it was read: it was truncated");
        // An input that states its length but whose data stops well before it was cut off.
        else if (!declaredEndReached(reached))
            fail("The input ends before its stated duration: it is truncated or damaged");
    }

    // The end: empty the decoders, then the filter chains.
    if (!failed()) decodePacket(video_, nullptr);
    if (!failed() && hasAudio_) decodePacket(audio_, nullptr);
    for (Path* path : {&video_, &audio_}) {
        if (failed() || (path == &audio_ && !hasAudio_)) continue;
        const int64_t end = path->nextPts - path->startOffset;
        if (path->filtersOnEncodingThread)
            queue_.push(QueuedFrame{path->kind, nullptr, true, end});
        else
            endFilter(*path, end);
    }
    queue_.finish();
}

void Transcoder::keepTimesContinuous(Path& path, AVPacket* packet) {
    // Transport and program streams joined end to end (a recording split into parts, DVD
    // titles) start their clock again at each join; read as they stand, the later parts would
    // land on times already used and be thrown away. Where the format allows such jumps, a step
    // back or a jump of more than 10 s moves this and every later packet of the input on, to go
    // on from where the stream stood, as ffmpeg does.
    constexpr int64_t kLargestJump = 10LL * AV_TIME_BASE;
    const AVRational tb = path.input->time_base;
    if (joinShift_ != 0) {
        const int64_t shift = av_rescale_q(joinShift_, AV_TIME_BASE_Q, tb);
        if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
        if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
    }
    if (!(input_.context()->iformat->flags & AVFMT_TS_DISCONT) || packet->dts == AV_NOPTS_VALUE)
        return;
    int64_t dts = av_rescale_q(packet->dts, tb, AV_TIME_BASE_Q);
    if (path.expectedDts != AV_NOPTS_VALUE) {
        const int64_t delta = dts - path.expectedDts;
        if (delta < -kLargestJump || delta > kLargestJump ||
            dts + AV_TIME_BASE / 10 < path.latestDts) {
            joinShift_ -= delta;
            const int64_t step = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
            packet->dts -= step;
            if (packet->pts != AV_NOPTS_VALUE) packet->pts -= step;
            dts -= delta;
        }
    }
    path.latestDts = path.latestDts == AV_NOPTS_VALUE ? dts : std::max(path.latestDts, dts);
    path.expectedDts =
        dts + (packet->duration > 0 ? av_rescale_q(packet->duration, tb, AV_TIME_BASE_Q) : 0);
}

bool Transcoder::declaredEndReached(double reached) const {
    // Only the converted streams count: a subtitle cue or a longer audio track that is not
    // converted says nothing about where the converted data ends.
    const AVFormatContext* in = input_.context();
    if (in->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return true;
    double declared = 0;
    unsigned converted = 0;
    for (const Path* path : {&video_, &audio_}) {
        if (!path->input || (path == &audio_ && !hasAudio_)) continue;
        ++converted;
        const AVStream* st = path->input;
        if (st->duration <= 0 || st->duration == AV_NOPTS_VALUE) continue;
        const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : path->startOffset;
        declared =
            std::max(declared, seconds(start - path->startOffset + st->duration, st->time_base));
    }
    // Without a length of their own, the container's holds when it has no other streams.
    if (declared <= 0 && in->duration > 0 && converted == in->nb_streams)
        declared = static_cast<double>(in->duration) / AV_TIME_BASE;
    // Stated lengths of whole files are often a little off (a frame, the encoder's padding of the
    // sound, a rounded header): up to 2 %, at least half a second, but never more than 5 s, so
    // that a long file cut before the conversion does not lose minutes unnoticed.
    const double tolerance = std::max(0.5, std::min(0.02 * declared, 5.0));
    return declared <= 0 || reached >= declared - tolerance;
}

bool Transcoder::droppedByRate(const Path& path, int64_t start, int64_t duration) {
    // At a lower output frame rate, a picture whose successor falls into the same output slot is
    // dropped by the frame rate filter. Predicted from the picture's own time (from the output's
    // start) and duration, which holds for a constant frame rate; anything irregular is kept.
    const int64_t nominal = path.nominalDuration;
    if (nominal <= 0 || duration <= 0 || std::llabs(duration - nominal) * 100 > nominal)
        return false;
    const auto slot = [&](int64_t pts) {
        return av_rescale_q_rnd(pts, path.input->time_base, path.target.timeBase,
                                static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    };
    return slot(start) == slot(start + duration);
}

bool Transcoder::frameWillBeDropped(const Path& path, const AVPacket* packet) const {
    if (!path.dropsFrames || packet->pts == AV_NOPTS_VALUE) return false;
    return droppedByRate(path, packet->pts - path.startOffset, packet->duration);
}

void Transcoder::decodePacket(Path& path, const AVPacket* packet) {
    // A picture the frame rate filter would drop anyway is not decoded at all when nothing refers
    // to it (the decoder skips it only if no other picture is predicted from it).
    if (packet && path.kind == StreamKind::Video && path.dropsFrames)
        path.decoder->skip_frame =
            frameWillBeDropped(path, packet) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        fail("Out of memory");
        return;
    }
    // Damaged packets are passed over: decoding errors are not fatal. A decoder that is full
    // takes the packet again once its frames were taken out.
    const int sent = avcodec_send_packet(path.decoder, packet);
    if (sent == AVERROR(ENOMEM)) {
        av_frame_free(&frame);
        fail("Out of memory");
        return;
    }
    bool pending = sent == AVERROR(EAGAIN);
    while (!failed()) {
        const int ret = avcodec_receive_frame(path.decoder, frame);
        if (ret == AVERROR(EAGAIN)) {
            if (pending) {
                pending = false;
                const int resent = avcodec_send_packet(path.decoder, packet);
                if (resent == AVERROR(ENOMEM)) fail("Out of memory");
                if (resent == AVERROR(EAGAIN) || resent == AVERROR(ENOMEM)) break;
                continue;
            }
            break;
        }
        if (ret == AVERROR_EOF) break;
        if (ret < 0) {
            if (!packet) break;  // draining: stop at the first error
            continue;
        }
        if (!filterFrame(path, frame)) break;
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
}

bool Transcoder::filterFrame(Path& path, AVFrame* frame) {
    const AVRational tb = path.input->time_base;
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = path.nextPts;
    if (pts == AV_NOPTS_VALUE) pts = path.startOffset;

    // The output counts from 0: the input's start goes.
    frame->pts = pts - path.startOffset;
    int64_t duration = frame->pkt_duration;
    if (path.kind == StreamKind::Audio && frame->sample_rate > 0)
        duration = av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, tb);
    if (duration <= 0 && path.kind == StreamKind::Video) {
        // One frame of the input's rate, so that the last picture keeps its time on screen.
        AVRational rate = path.guessedInputRate;
        if (rate.num <= 0 || rate.den <= 0) rate = path.target.frameRate;
        duration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), tb));
    }
    path.nextPts = pts + std::max<int64_t>(duration, 0);

    // The deinterlacer passes a picture it is told is not interlaced through untouched; one the
    // frame rate filter drops next needs no deinterlacing. Its neighbours still see its fields.
    if (path.kind == StreamKind::Video && path.deinterlacesKeptOnly && frame->interlaced_frame &&
        droppedByRate(path, frame->pts, duration))
        frame->interlaced_frame = 0;

    if (!path.filtersOnEncodingThread) return runFilter(path, frame);
    AVFrame* decoded = av_frame_alloc();
    if (!decoded) {
        fail("Out of memory");
        return false;
    }
    av_frame_move_ref(decoded, frame);
    return queue_.push(QueuedFrame{path.kind, decoded, true, 0});
}

bool Transcoder::endFilter(Path& path, int64_t pts) {
    if (!path.filter.built()) return true;
    if (path.filter.close(pts) < 0 || !drainFilter(path)) {
        fail("Filtering failed");
        return false;
    }
    return true;
}

bool Transcoder::runFilter(Path& path, AVFrame* frame) {
    bool changed;
    if (path.kind == StreamKind::Video) {
        changed = !path.filter.built() || frame->width != path.width ||
                  frame->height != path.height || frame->format != path.format;
    } else {
        changed = !path.filter.built() || frame->sample_rate != path.sampleRate ||
                  frame->format != path.format ||
                  av_channel_layout_compare(&frame->ch_layout, &path.layout) != 0;
    }
    if (changed) {
        if (path.filter.built()) {
            // Empty the old chain before the new one takes over.
            if (path.filter.close(frame->pts) < 0 || !drainFilter(path)) return false;
            path.filterFromStart = false;
        }
        const bool built = path.kind == StreamKind::Video ? buildVideoFilter(path, frame)
                                                          : buildAudioFilter(path, frame);
        if (!built) return false;
    }
    const int ret = path.filter.push(frame);
    if (ret < 0) {
        fail("Filtering failed: " + errorText(ret));
        return false;
    }
    return drainFilter(path);
}

bool Transcoder::drainFilter(Path& path) {
    while (!failed()) {
        AVFrame* filtered = av_frame_alloc();
        if (!filtered) {
            fail("Out of memory");
            return false;
        }
        const int ret = path.filter.pull(filtered);
        if (ret < 0) {
            av_frame_free(&filtered);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
            fail("Filtering failed: " + errorText(ret));
            return false;
        }
        if (filtered->pts != AV_NOPTS_VALUE)
            filtered->pts =
                av_rescale_q(filtered->pts, path.filter.outputTimeBase(), path.target.timeBase);
        if (path.filtersOnEncodingThread) {
            if (!encodeFiltered(path, filtered)) return false;
        } else if (!queue_.push(QueuedFrame{path.kind, filtered})) {
            return false;
        }
    }
    return false;
}

bool Transcoder::buildVideoFilter(Path& path, const AVFrame* frame) {
    const Path::Target& enc = path.target;
    AVRational sar = frame->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
    const std::string source =
        "video_size=" + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
        ":pix_fmt=" + std::to_string(frame->format) +
        ":time_base=" + ratioText(path.input->time_base) + ":pixel_aspect=" + ratioText(sar);

    // The size the encoder was opened with, whatever size the decoded pictures come in.
    const int scaledWidth = path.scaledWidth;
    const int scaledHeight = path.scaledHeight;
    const PadBands& pads = options_.pads;
    const AVRational rate = enc.frameRate;

    std::string fps = "fps=fps=" + ratioText(rate);
    if (path.filterFromStart) fps += ":start_time=0";
    // Dropping frames before scaling saves scaling them; repeating frames after it saves the
    // same.
    const AVRational inputRate = path.guessedInputRate;
    const bool dropping = inputRate.num > 0 && inputRate.den > 0 && av_cmp_q(rate, inputRate) < 0;

    std::string chain;
    if (options_.deinterlace) chain += "yadif=mode=send_frame:parity=auto:deint=interlaced,";
    if (dropping) chain += fps + ",";
    // Bicubic both ways: averaging (area) is cheaper when shrinking but visibly softer.
    if (path.rotation) chain += std::string(rotationFilters(path.rotation)) + ",";
    chain += "scale=w=" + std::to_string(scaledWidth) + ":h=" + std::to_string(scaledHeight) +
             ":flags=bicubic";
    chain += ",format=pix_fmts=" +
             std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(enc.format)));
    if (pads.left || pads.right || pads.top || pads.bottom)
        chain += ",pad=w=" + std::to_string(enc.width) + ":h=" + std::to_string(enc.height) +
                 ":x=" + std::to_string(pads.left) + ":y=" + std::to_string(pads.top) +
                 ":color=black";
    if (!dropping) chain += "," + fps;
    chain += ",setsar=1";

    // The scaler and deinterlacer can slice their work over threads. On two cores the decoder's
    // frame threads and the encoder already fill both, and slicing only adds handing over
    // (measured 3 to 10 % slower overall, beside MPEG-4 part 2 as beside libx264); with more
    // cores the slices pay off.
    const int threads = av_cpu_count() <= 2 ? 1 : 0;
    const int ret = path.filter.build("buffer", source, chain, threads);
    if (ret < 0) {
        fail("Cannot set up the video filters: " + errorText(ret));
        return false;
    }
    path.width = frame->width;
    path.height = frame->height;
    path.format = frame->format;
    return true;
}

bool Transcoder::buildAudioFilter(Path& path, const AVFrame* frame) {
    const Path::Target& enc = path.target;
    std::string source = "time_base=" + ratioText(path.input->time_base) +
                         ":sample_rate=" + std::to_string(frame->sample_rate) + ":sample_fmt=" +
                         av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        source += ":channels=" + std::to_string(frame->ch_layout.nb_channels);
    else
        source += ":channel_layout=" + layoutText(frame->ch_layout);

    std::string chain;
    if (options_.volumePercent != 100)
        chain += "volume=volume=" + formatFixed(options_.volumePercent / 100.0, 4) + ",";
    chain += "aresample";
    if (options_.asyncSamples > 0) {
        chain += "=async=" + std::to_string(options_.asyncSamples);
        if (path.filterFromStart) chain += ":first_pts=0";
    }
    chain += ",aformat=sample_fmts=" +
             std::string(av_get_sample_fmt_name(static_cast<AVSampleFormat>(enc.format))) +
             ":sample_rates=" + std::to_string(enc.sampleRate) +
             ":channel_layouts=" + layoutText(enc.layout);

    const int ret = path.filter.build("abuffer", source, chain, 1);
    if (ret < 0) {
        fail("Cannot set up the audio filters: " + errorText(ret));
        return false;
    }
    if (enc.frameSize > 0) path.filter.setFrameSize(enc.frameSize);
    path.sampleRate = frame->sample_rate;
    path.format = frame->format;
    av_channel_layout_uninit(&path.layout);
    if (av_channel_layout_copy(&path.layout, &frame->ch_layout) < 0) {
        fail("Out of memory");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Encoding thread: encode the filtered frames and write the packets.

void Transcoder::encodeAll() {
    QueuedFrame item;
    while (queue_.pop(item)) {
        Path& path = item.kind == StreamKind::Video ? video_ : audio_;
        bool ok;
        if (!item.unfiltered) {
            ok = encodeFiltered(path, item.frame);
        } else if (item.frame) {
            ok = runFilter(path, item.frame);
            av_frame_free(&item.frame);
        } else {
            ok = endFilter(path, item.endPts);
        }
        if (!ok) {
            // The decoding thread waits on the queue: it must learn that nothing is taken any
            // more.
            if (!failed()) fail("Filtering failed");
            return;
        }
    }
    if (failed()) return;
    if (!encodeFrame(video_, nullptr)) return;
    if (hasAudio_) encodeFrame(audio_, nullptr);
}

bool Transcoder::encodeFiltered(Path& path, AVFrame* frame) {
    bool ok;
    if (path.kind == StreamKind::Video) {
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        // A rebuilt filter chain may repeat a time already used; the encoder needs them rising.
        if (frame->pts != AV_NOPTS_VALUE && path.lastEncodedPts != AV_NOPTS_VALUE &&
            frame->pts <= path.lastEncodedPts) {
            av_frame_free(&frame);
            return true;
        }
        path.lastEncodedPts = frame->pts;
        ok = encodeFrame(path, frame);
        ++framesEncoded_;
    } else {
        frame = padLastAudioFrame(path, frame);
        ok = frame && encodeFrame(path, frame);
    }
    av_frame_free(&frame);
    return ok;
}

AVFrame* Transcoder::padLastAudioFrame(Path& path, AVFrame* frame) {
    const AVCodecContext* enc = path.encoder;
    if (enc->frame_size <= 0 || frame->nb_samples >= enc->frame_size ||
        (enc->codec->capabilities &
         (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)))
        return frame;
    // This encoder takes only whole frames: the short last one is completed with silence.
    AVFrame* full = av_frame_alloc();
    if (!full) {
        av_frame_free(&frame);
        fail("Out of memory");
        return nullptr;
    }
    full->format = frame->format;
    full->sample_rate = frame->sample_rate;
    full->nb_samples = enc->frame_size;
    full->pts = frame->pts;
    if (av_channel_layout_copy(&full->ch_layout, &frame->ch_layout) < 0 ||
        av_frame_get_buffer(full, 0) < 0) {
        av_frame_free(&full);
        av_frame_free(&frame);
        fail("Out of memory");
        return nullptr;
    }
    const int channels = frame->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    av_samples_copy(full->extended_data, frame->extended_data, 0, 0, frame->nb_samples, channels,
                    format);
    av_samples_set_silence(full->extended_data, frame->nb_samples,
                           enc->frame_size - frame->nb_samples, channels, format);
    av_frame_free(&frame);
    return full;
}

bool Transcoder::encodeFrame(Path& path, AVFrame* frame) {
    int ret = avcodec_send_frame(path.encoder, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        fail("Encoder " + std::string(path.encoder->codec->name) + " failed: " + errorText(ret));
        return false;
    }
    while (true) {
        ret = avcodec_receive_packet(path.encoder, encodedPacket_);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
        if (ret < 0) {
            fail("Encoder " + std::string(path.encoder->codec->name) +
                 " failed: " + errorText(ret));
            return false;
        }
        if (!writePacket(path, encodedPacket_)) return false;
    }
}

bool Transcoder::writePacket(Path& path, AVPacket* packet) {
    if (path.kind == StreamKind::Video && packet->duration <= 0) packet->duration = 1;
    av_packet_rescale_ts(packet, path.encoder->time_base, path.output->time_base);
    packet->stream_index = path.output->index;

    // Times must rise within a stream; a repeated or backward step is moved forward.
    if (packet->dts != AV_NOPTS_VALUE && path.lastDts != AV_NOPTS_VALUE) {
        const bool strict = !(output_->oformat->flags & AVFMT_TS_NONSTRICT);
        const int64_t least = path.lastDts + (strict ? 1 : 0);
        if (packet->dts < least) {
            if (packet->pts != AV_NOPTS_VALUE && packet->pts < least) packet->pts = least;
            packet->dts = least;
        }
    }
    if (packet->dts != AV_NOPTS_VALUE) path.lastDts = packet->dts;
    if (packet->pts != AV_NOPTS_VALUE)
        path.endSeconds = std::max(path.endSeconds,
                                   seconds(packet->pts + packet->duration, path.output->time_base));

    const int ret = av_interleaved_write_frame(output_, packet);
    if (ret < 0) {
        fail("Cannot write the output: " + errorText(ret));
        return false;
    }
    progress_.update(framesEncoded_, avio_tell(output_->pb),
                     std::max(video_.endSeconds, audio_.endSeconds));
    return true;
}

int runConversion(const EncoderOptions& options) {
    Transcoder transcoder(options);
    return transcoder.run();
}

}  // namespace quenlix
