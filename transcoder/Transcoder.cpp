#include "Transcoder.h"

#include "Console.h"
#include "MediaPaths.h"
#include "OutputNeeds.h"
#include "StopSignals.h"
#include "StreamSetup.h"
#include "ThreadPriority.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <sys/stat.h>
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

// The error that reading the input's bytes met, 0 for none. Demuxers report it in their own
// ways: as the error itself, as damaged data, or as the end of the file.
int inputReadError(const AVFormatContext* in, int ret) {
    if (in->pb && in->pb->error < 0 && in->pb->error != AVERROR_EOF) return in->pb->error;
    if (ret == AVERROR(EIO)) return ret;
    return 0;
}

// The line for a failed write of the output. A full disk (or a used-up quota) says so in words of
// its own, which the converter recognises: "The disk is full".
std::string writeFailure(const std::string& what, int ret) {
    if (ret == AVERROR(ENOSPC) || ret == AVERROR(EDQUOT)) {
        std::string step = what;
        if (!step.empty() && step[0] >= 'A' && step[0] <= 'Z')
            step[0] = static_cast<char>(step[0] - 'A' + 'a');
        return "The disk is full: " + step + " (" + errorText(ret) + ")";
    }
    return what + ": " + errorText(ret);
}

// The last line of a conversion of an input that ends before its stated length: where its data
// ends and the length it states, in whole seconds rounded (where both round to the same, the
// second it ends in).
std::string cutShortLine(double reached, double stated) {
    const long long length = std::llround(stated);
    long long end = std::llround(reached);
    if (end >= length) end = static_cast<long long>(std::floor(reached));
    return "converted incompletely: the source ends at " + std::to_string(end) +
           " s of its stated " + std::to_string(length) + " s";
}

double seconds(int64_t value, AVRational timeBase) {
    return static_cast<double>(value) * av_q2d(timeBase);
}

}  // namespace

Transcoder::Transcoder(EncoderOptions options) : options_(std::move(options)) {}

Transcoder::~Transcoder() {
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
        if (!failed() && !stopSignalled) {
            // An output that is not the whole of its source never takes another file's place.
            if (cutShort_) file_.replaceNothing();
            commitFailure = file_.commit();
        }
        if (failed() || stopSignalled || !commitFailure.empty()) removeOutput();
    });
    if (stopped) {
        fail(stopMessage());
        std::lock_guard lock(failureMutex_);
        failure_ = stopMessage();
    }
    const std::string incomplete =
        cutShort_ ? cutShortLine(cutShort_->reached, cutShort_->stated) : std::string();
    if (!commitFailure.empty() && !failed() && cutShort_ && file_.nameTaken()) {
        // The caller that named the temporary output puts it under another name; without one,
        // the file at the name stays and the incomplete output goes.
        if (file_.keptForCaller()) {
            progress_.finish(framesEncoded_, outputBytes_,
                             std::max(video_.encoding.endSeconds, audio_.encoding.endSeconds));
            printLine(incomplete);
            return kExitIncompleteNameTaken;
        }
        commitFailure = incomplete + "; not kept: it would replace the file at the output's name";
    }
    if (!commitFailure.empty()) fail(commitFailure);
    if (failed()) {
        progress_.closeLine();
        printLine(failure_);
        return file_.keptForCaller() ? kExitOutputNameTaken : 1;
    }
    progress_.finish(framesEncoded_, outputBytes_,
                     std::max(video_.encoding.endSeconds, audio_.encoding.endSeconds));
    if (cutShort_) {
        printLine(incomplete);
        return kExitIncomplete;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Setup: input, output format, streams, output file.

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
        fail(input_.refusal());
        return false;
    }
    // The sound the converter chose, and the subtitles to burn in.
    if (options_.soundStream && !input_.chooseSoundStream(*options_.soundStream)) {
        fail("-sound_track " + std::to_string(*options_.soundStream) +
             ": the input's stream is not sound that can be decoded");
        return false;
    }
    if (const std::string problem = burnIn_.open(options_, input_); !problem.empty()) {
        fail(problem);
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
            static_cast<int>(i) != input_.audioStream() &&
            static_cast<int>(i) != burnIn_.inputStream())
            in->streams[i]->discard = AVDISCARD_ALL;

    if (!openOutputFormat()) return false;
    StreamSetup setup(options_, input_, output_, outputUrl_);
    bool used = false;
    for (Stream* stream : {&video_, &audio_}) {
        if (const std::string problem = setup.setup(*stream, &used); !problem.empty()) {
            fail(problem);
            return false;
        }
        // An audio stream set up without an input stream is a silent track.
        if (stream == &audio_) {
            hasAudio_ = used && audio_.plan.input;
            silentAudio_ = used && !audio_.plan.input;
        }
    }

    if (burnIn_.active()) {
        // The subtitles are drawn on the finished pictures, inside the picture area.
        const StreamPlan& plan = video_.plan;
        const AVCodecContext* enc = video_.encoding.encoder;
        const bool sideways = plan.rotation % 180 != 0;
        const AVCodecParameters* par = plan.input->codecpar;
        const PictureArea area{options_.pads.left, options_.pads.top, plan.scaledWidth,
                               plan.scaledHeight};
        if (const std::string problem = burnIn_.setPicture(enc->height, area, enc->pix_fmt,
                                                           sideways ? par->height : par->width,
                                                           sideways ? par->width : par->height);
            !problem.empty()) {
            fail(problem);
            return false;
        }
    }

    if ((options_.title &&
         av_dict_set(&output_->metadata, "title", options_.title->c_str(), 0) < 0) ||
        (options_.creationTimeUtc && av_dict_set(&output_->metadata, "creation_time",
                                                 options_.creationTimeUtc->c_str(), 0) < 0)) {
        fail("Out of memory");
        return false;
    }
    if (options_.bitexact) output_->flags |= AVFMT_FLAG_BITEXACT;

    planBounds();
    return createOutputFile();
}

void Transcoder::planBounds() {
    // The input's length from the output's start: where the converted streams' data ends, or
    // else where the container says all of its data ends. A length guessed from the bit rate is
    // none.
    const AVFormatContext* in = input_.context();
    double held = 0;
    if (in->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        std::vector<int> converted{input_.videoStream()};
        if (hasAudio_) converted.push_back(input_.audioStream());
        held = heldSeconds(input_.spans(), converted,
                           in->start_time != AV_NOPTS_VALUE ? in->start_time : 0);
        if (held <= 0 && in->duration > 0) held = static_cast<double>(in->duration) / AV_TIME_BASE;
    }
    // The device's rates, where both are given.
    const double video = options_.videoKbps.value_or(0);
    const double audio = hasAudio_ ? options_.audioKbps.value_or(0) : 0;
    const bool ratesGiven = video > 0 && (!hasAudio_ || audio > 0);
    bounds_ = OutputBounds(held, ratesGiven ? video + audio : 0);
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

bool Transcoder::createOutputFile() {
    if (failed()) return false;
    if (const std::string problem = file_.open(outputPath_, OutputPlacement::of(options_));
        !problem.empty()) {
        fail(problem);
        return false;
    }
    output_->pb = file_.io();
    output_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (options_.indexFirst && !putIndexFirst()) return false;
    const int ret = avformat_write_header(output_, nullptr);
    if (ret < 0) {
        std::string message =
            writeFailure("Cannot write the output's header for format " + formatName_, ret);
        // A muxer refuses what it cannot hold with these; what the device asked for says what.
        if (ret == AVERROR(EINVAL) || ret == AVERROR(ENOSYS) || ret == AVERROR_PATCHWELCOME ||
            ret == AVERROR_INVALIDDATA)
            message += "; " + refusedHeaderDetail(output_);
        fail(message);
        return false;
    }
    return true;
}

namespace {

// The muxer's own streams beside its output: only a reader of the output itself, which the MP4
// muxer opens to move its index before the media data at the end.
int openOutputForReading(AVFormatContext* s, AVIOContext** pb, const char*, int flags,
                         AVDictionary**) {
    if ((flags & AVIO_FLAG_WRITE) || !s->opaque) return AVERROR(EPERM);
    *pb = static_cast<OutputFile*>(s->opaque)->openReader();
    return *pb ? 0 : AVERROR(ENOMEM);
}

#if LIBAVFORMAT_VERSION_MAJOR >= 60
int closeOutputReader(AVFormatContext*, AVIOContext* pb) {
    OutputFile::closeReader(pb);
    return 0;
}
#else
void closeOutputReader(AVFormatContext*, AVIOContext* pb) {
    OutputFile::closeReader(pb);
}
#endif

}  // namespace

bool Transcoder::putIndexFirst() {
    // The MP4 family's muxers write the index last and, asked to, move it to the front once
    // the media data is written, reading the file back through a reader of this program's own
    // (the output is under a temporary name: the muxer's own opening of its file by name would
    // read another file).
    if (av_opt_set(output_->priv_data, "movflags", "+faststart", 0) < 0) {
        fail("Output format " + formatName_ + " cannot put its index before the media data");
        return false;
    }
    output_->opaque = &file_;
    output_->io_open = &openOutputForReading;
#if LIBAVFORMAT_VERSION_MAJOR >= 60
    output_->io_close2 = &closeOutputReader;
#else
    output_->io_close = &closeOutputReader;
#endif
    return true;
}

void Transcoder::convert() {
    encodedPacket_ = av_packet_alloc();
    if (!encodedPacket_) {
        fail("Out of memory");
        return;
    }
    copyEncoderTarget(video_);
    if (hasAudio_) copyEncoderTarget(audio_);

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
        if (ret < 0) fail(writeFailure("Cannot finish the output", ret));
    }
    if (!failed()) {
        outputBytes_ = avio_size(output_->pb);
        output_->pb = nullptr;
        const int ret = file_.close();
        if (ret < 0) fail(writeFailure("Cannot close the output", ret));
    }
}

// ---------------------------------------------------------------------------------------------
// Decoding thread: read, decode, reduce, and filter or hand the pictures to the encoding thread's
// filters; that thread encodes and muxes.

void Transcoder::decodeAll() {
    AVPacket* packet = av_packet_alloc();
    if (!packet) fail("Out of memory");
    double reached = 0;  // seconds of the input read, from its start
    while (!failed() && readPacket(packet)) {
        if (Stream* stream = streamOfPacket(packet)) {
            reached = placePacket(*stream, packet, reached);
            if (stream == &video_)
                decodePictures(packet);
            else
                decode(audio_, packet);
        } else if (packet->stream_index == burnIn_.inputStream()) {
            takeSubtitlePacket(packet);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (!failed()) checkInputEnd(reached);

    // The end: the pictures held back, the decoders, then the filter chains.
    if (!failed()) decodePictures(nullptr);
    if (!failed()) decode(video_, nullptr);
    if (!failed() && hasAudio_) decode(audio_, nullptr);
    for (Stream* stream : {&video_, &audio_}) {
        if (failed() || (stream == &audio_ && !hasAudio_)) continue;
        const int64_t end = stream->decoding.nextPts - stream->plan.startOffset;
        if (stream->plan.filtersOnEncodingThread)
            queue_.push(QueuedFrame{stream->plan.kind, nullptr, true, end});
        else
            endFilter(*stream, end);
    }
    queue_.finish();
}

bool Transcoder::readPacket(AVPacket* packet) {
    AVFormatContext* in = input_.context();
    for (int errors = 0; !failed();) {
        const int ret = av_read_frame(in, packet);
        if (ret >= 0) return true;
        if (ret == AVERROR_EOF) return false;
        // The file could not be read (a failing disk, a share gone): whatever was left unread is
        // missing from the output.
        if (const int error = inputReadError(in, ret); error < 0) {
            fail("The input cannot be read: " + errorText(error));
            return false;
        }
        // A damaged spot: skip it, unless the input yields nothing readable any more.
        if (ret != AVERROR(EAGAIN) && avio_feof(in->pb) && ret != AVERROR_INVALIDDATA) return false;
        if (++errors > kMaxConsecutiveReadErrors) {
            fail("The input cannot be read: " + errorText(ret));
            return false;
        }
    }
    return false;
}

Stream* Transcoder::streamOfPacket(const AVPacket* packet) {
    if (packet->stream_index == input_.videoStream()) return &video_;
    if (hasAudio_ && packet->stream_index == input_.audioStream()) return &audio_;
    return nullptr;
}

double Transcoder::placePacket(Stream& stream, AVPacket* packet, double reached) {
    const bool formatHasJumps = input_.context()->iformat->flags & AVFMT_TS_DISCONT;
    joins_.apply(stream.decoding, stream.plan.input->time_base, formatHasJumps, packet);
    joinedSeconds_.store(joins_.shiftedSeconds(), std::memory_order_relaxed);
    return packetEnd(stream.plan, packet, reached);
}

void Transcoder::takeSubtitlePacket(AVPacket* packet) {
    // Subtitle packets follow the joins the pictures and sound made, but are too sparse to find
    // any themselves.
    joins_.apply(subtitleTiming_, input_.context()->streams[packet->stream_index]->time_base, false,
                 packet);
    burnIn_.takePacket(packet);
}

void Transcoder::checkInputEnd(double reached) {
    const AVFormatContext* in = input_.context();
    const int64_t sizeNow = in->pb ? avio_size(in->pb) : -1;
    std::vector<const StreamPlan*> converted{&video_.plan};
    if (hasAudio_) converted.push_back(&audio_.plan);
    if (const int error = inputReadError(in, AVERROR_EOF); error < 0)
        fail("The input cannot be read: " + errorText(error));
    // Cut short while it was read: its end is missing from the output, however little.
    else if (sizeNow >= 0 && sizeNow < input_.sizeAtOpen())
        fail("The input became shorter while it was read: it was truncated");
    // An input whose data stops well before where its index or header says it ends was cut off,
    // as a phone that died while filming leaves it: what it holds is converted all the same, and
    // the output is said to be incomplete.
    else if (!declaredEndReached(in, input_.spans(), converted, reached, joins_.shiftedSeconds()))
        cutShort_ =
            CutShort{reached, statedLength(in, input_.spans(), converted, joins_.shiftedSeconds())};
}

void Transcoder::decodePictures(AVPacket* packet) {
    if (packet && !reduction_.takePacket(packet)) fail("Out of memory");
    while (!failed()) {
        const AVPacket* next = reduction_.nextPacket(packet == nullptr, video_.decoding.decoder);
        if (!next) break;
        decode(video_, next);
    }
}

void Transcoder::decode(Stream& stream, const AVPacket* packet) {
    AVCodecContext* decoder = stream.decoding.decoder;
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        fail("Out of memory");
        return;
    }
    // Damaged packets are passed over: decoding errors are not fatal. A decoder that is full
    // takes the packet again once its frames were taken out.
    const int sent = avcodec_send_packet(decoder, packet);
    if (sent == AVERROR(ENOMEM)) {
        av_frame_free(&frame);
        fail("Out of memory");
        return;
    }
    bool pending = sent == AVERROR(EAGAIN);
    while (!failed()) {
        const int ret = avcodec_receive_frame(decoder, frame);
        if (ret == AVERROR(EAGAIN)) {
            if (pending) {
                pending = false;
                const int resent = avcodec_send_packet(decoder, packet);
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
        if (!takeDecodedFrame(stream, frame)) break;
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
}

bool Transcoder::takeDecodedFrame(Stream& stream, AVFrame* frame) {
    const int64_t previousEnd = stream.decoding.nextPts;
    const int64_t duration = placeDecodedFrame(stream.plan, stream.decoding, frame);
    if (!frameInBounds(stream, frame, previousEnd)) return false;
    if (stream.plan.kind == StreamKind::Video) {
        if (const int ret = reduction_.reduce(frame, duration); ret < 0) {
            fail(ret == AVERROR(ENOMEM) ? "Out of memory" : "Scaling failed: " + errorText(ret));
            return false;
        }
    }
    if (!stream.plan.filtersOnEncodingThread) return filter(stream, frame);
    AVFrame* decoded = av_frame_alloc();
    if (!decoded) {
        fail("Out of memory");
        return false;
    }
    av_frame_move_ref(decoded, frame);
    return queue_.push(QueuedFrame{stream.plan.kind, decoded, true, 0});
}

bool Transcoder::frameInBounds(const Stream& stream, const AVFrame* frame, int64_t previousEnd) {
    // Checked before the frame reaches the filters: they would fill a gap up to it at once.
    const StreamPlan& plan = stream.plan;
    const AVRational tb = plan.input->time_base;
    const double previous =
        previousEnd == AV_NOPTS_VALUE ? 0 : seconds(previousEnd - plan.startOffset, tb);
    const std::string problem =
        bounds_.checkFrame(seconds(frame->pts, tb), previous, joins_.shiftedSeconds());
    if (problem.empty()) return true;
    fail(problem);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Filters, on the thread the stream's plan names.

FrameChain& Transcoder::chainOf(Stream& stream) {
    if (stream.plan.kind == StreamKind::Video) return reduction_.chain();
    return soundChain_;
}

bool Transcoder::filter(Stream& stream, AVFrame* frame) {
    FrameChain& chain = chainOf(stream);
    if (!chain.fits(frame)) {
        if (chain.built()) {
            // Empty the old chain before the new one takes over.
            if (!endFilter(stream, frame->pts)) return false;
            stream.filtering.fromStart = false;
        }
        if (const std::string problem = chain.build(frame, stream.filtering.fromStart);
            !problem.empty()) {
            fail(problem);
            return false;
        }
    }
    if (stream.plan.kind == StreamKind::Audio && !fillSoundGap(stream, frame)) return false;
    if (const int ret = chain.push(frame); ret < 0) {
        fail(chain.failure(ret));
        return false;
    }
    return drainFilter(stream);
}

bool Transcoder::fillSoundGap(Stream& stream, const AVFrame* next) {
    FilteringSide& side = stream.filtering;
    const AVRational tb = stream.plan.input->time_base;
    // The first chain starts the sound at the output's start.
    const int64_t from = side.nextPts != AV_NOPTS_VALUE ? side.nextPts
                         : side.fromStart               ? 0
                                                        : AV_NOPTS_VALUE;
    if (next->pts != AV_NOPTS_VALUE && next->sample_rate > 0)
        side.nextPts =
            next->pts + av_rescale_q(next->nb_samples, AVRational{1, next->sample_rate}, tb);
    // Only where the sound is kept in step with its times: the resampler would fill the whole gap
    // at once, holding all of it in memory (an hour of stereo is more than a gigabyte).
    if (options_.asyncSamples <= 0 || next->pts == AV_NOPTS_VALUE || next->sample_rate <= 0 ||
        from == AV_NOPTS_VALUE)
        return true;
    const AVRational sample{1, next->sample_rate};
    const int64_t missing = av_rescale_q(next->pts - from, tb, sample);
    if (missing <= next->sample_rate) return true;  // the resampler fills this much itself
    const int channels = next->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(next->format);
    for (int64_t filled = 0; filled < missing && !failed();) {
        const int count = static_cast<int>(std::min<int64_t>(next->sample_rate, missing - filled));
        AVFrame* silence = av_frame_alloc();
        if (!silence || av_channel_layout_copy(&silence->ch_layout, &next->ch_layout) < 0) {
            av_frame_free(&silence);
            fail("Out of memory");
            return false;
        }
        silence->format = next->format;
        silence->sample_rate = next->sample_rate;
        silence->nb_samples = count;
        if (av_frame_get_buffer(silence, 0) < 0) {
            av_frame_free(&silence);
            fail("Out of memory");
            return false;
        }
        av_samples_set_silence(silence->extended_data, 0, count, channels, format);
        silence->pts = from + av_rescale_q(filled, sample, tb);
        filled += count;
        const int ret = soundChain_.push(silence);
        av_frame_free(&silence);
        if (ret < 0) {
            fail(soundChain_.failure(ret));
            return false;
        }
        if (!drainFilter(stream)) return false;
    }
    return !failed();
}

bool Transcoder::drainFilter(Stream& stream) {
    FrameChain& chain = chainOf(stream);
    while (!failed()) {
        AVFrame* filtered = av_frame_alloc();
        if (!filtered) {
            fail("Out of memory");
            return false;
        }
        const int ret = chain.pull(filtered);
        if (ret < 0) {
            av_frame_free(&filtered);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
            fail(chain.failure(ret));
            return false;
        }
        if (filtered->pts != AV_NOPTS_VALUE)
            filtered->pts =
                av_rescale_q(filtered->pts, chain.outputTimeBase(), stream.plan.target.timeBase);
        if (stream.plan.kind == StreamKind::Video && !burnSubtitles(filtered)) {
            av_frame_free(&filtered);
            return false;
        }
        if (stream.plan.filtersOnEncodingThread) {
            if (!encodeFiltered(stream, filtered)) return false;
        } else if (!queue_.push(QueuedFrame{stream.plan.kind, filtered})) {
            return false;
        }
    }
    return false;
}

bool Transcoder::burnSubtitles(AVFrame* picture) {
    if (!burnIn_.active() || picture->pts == AV_NOPTS_VALUE) return true;
    const int ret =
        burnIn_.burn(picture, av_rescale_q(picture->pts, video_.plan.target.timeBase, {1, 1000}));
    if (ret < 0) fail("Burning in the subtitles failed: " + errorText(ret));
    return ret >= 0;
}

bool Transcoder::endFilter(Stream& stream, int64_t pts) {
    FrameChain& chain = chainOf(stream);
    if (!chain.built()) return true;
    if (chain.close(pts) < 0 || !drainFilter(stream)) {
        if (!failed()) fail("Filtering failed");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Encoding thread: encode the filtered frames and write the packets.

void Transcoder::encodeAllGuarded() {
    if (video_.plan.encodingYields) lowerThreadPriority(kEncodingNiceness);
    try {
        encodeAll();
    } catch (const std::bad_alloc&) {
        fail("Out of memory");
    } catch (const std::exception& e) {
        fail(std::string("The conversion failed: ") + printable(e.what()));
    }
}

void Transcoder::encodeAll() {
    QueuedFrame item;
    while (queue_.pop(item)) {
        Stream& stream = streamOf(item.kind);
        bool ok;
        if (!item.unfiltered) {
            ok = encodeFiltered(stream, item.frame);
        } else if (item.frame) {
            ok = filter(stream, item.frame);
            av_frame_free(&item.frame);
        } else {
            ok = endFilter(stream, item.endPts);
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
    if (hasAudio_ || (silentAudio_ && encodeSilence(true))) encodeFrame(audio_, nullptr);
}

bool Transcoder::encodeSilence(bool last) {
    const int64_t pictures = video_.encoding.lastEncodedPts;  // each lasts one tick
    if (pictures == AV_NOPTS_VALUE) return true;
    const AVCodecContext* enc = audio_.encoding.encoder;
    const int64_t end = av_rescale_q(pictures + 1, video_.encoding.encoder->time_base,
                                     AVRational{1, enc->sample_rate});
    for (;;) {
        AVFrame* frame = nullptr;
        if (const int ret = silence_.next(enc, end, last, &frame); ret < 0) {
            fail(ret == AVERROR(ENOMEM) ? "Out of memory"
                                        : "Cannot make silence: " + errorText(ret));
            return false;
        }
        if (!frame) return true;
        const bool ok = encodeFrame(audio_, frame);
        av_frame_free(&frame);
        if (!ok) return false;
    }
}

bool Transcoder::encodeFiltered(Stream& stream, AVFrame* frame) {
    EncodingSide& side = stream.encoding;
    bool ok;
    if (stream.plan.kind == StreamKind::Video) {
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        // A rebuilt filter chain may repeat a time already used; the encoder needs them rising.
        if (frame->pts != AV_NOPTS_VALUE && side.lastEncodedPts != AV_NOPTS_VALUE &&
            frame->pts <= side.lastEncodedPts) {
            av_frame_free(&frame);
            return true;
        }
        side.lastEncodedPts = frame->pts;
        ok = encodeFrame(stream, frame);
        ++framesEncoded_;
        if (ok && silentAudio_) ok = encodeSilence(false);
    } else {
        frame = padLastAudioFrame(stream, frame);
        ok = frame && encodeFrame(stream, frame);
    }
    av_frame_free(&frame);
    return ok;
}

AVFrame* Transcoder::padLastAudioFrame(Stream& stream, AVFrame* frame) {
    const AVCodecContext* enc = stream.encoding.encoder;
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

bool Transcoder::encodeFrame(Stream& stream, AVFrame* frame) {
    AVCodecContext* encoder = stream.encoding.encoder;
    int ret = avcodec_send_frame(encoder, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        fail("Encoder " + std::string(encoder->codec->name) + " failed: " + errorText(ret));
        return false;
    }
    while (true) {
        ret = avcodec_receive_packet(encoder, encodedPacket_);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
        if (ret < 0) {
            fail("Encoder " + std::string(encoder->codec->name) + " failed: " + errorText(ret));
            return false;
        }
        if (!writePacket(stream, encodedPacket_)) return false;
    }
}

bool Transcoder::writePacket(Stream& stream, AVPacket* packet) {
    EncodingSide& side = stream.encoding;
    const AVStream* out = stream.plan.output;
    if (stream.plan.kind == StreamKind::Video && packet->duration <= 0) packet->duration = 1;
    av_packet_rescale_ts(packet, side.encoder->time_base, out->time_base);
    packet->stream_index = out->index;

    // AVI keeps no times: a picture's place is its count. Sound that starts before 0 (the
    // encoder's priming, as MP3's) would make the muxer move every stream later by that much, the
    // pictures by a whole frame, and it fills the gap after the first picture with an empty frame:
    // the first picture shown twice, the rest a frame late. The sound starts at 0 instead, with
    // its priming, as AVI writers have always stored it.
    if (stream.plan.kind == StreamKind::Audio && formatName_ == "avi") {
        if (side.startShift == AV_NOPTS_VALUE)
            side.startShift = packet->dts != AV_NOPTS_VALUE && packet->dts < 0 ? -packet->dts : 0;
        if (packet->pts != AV_NOPTS_VALUE) packet->pts += side.startShift;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts += side.startShift;
    }

    // Times must rise within a stream; a repeated or backward step is moved forward.
    if (packet->dts != AV_NOPTS_VALUE && side.lastDts != AV_NOPTS_VALUE) {
        const bool strict = !(output_->oformat->flags & AVFMT_TS_NONSTRICT);
        const int64_t least = side.lastDts + (strict ? 1 : 0);
        if (packet->dts < least) {
            if (packet->pts != AV_NOPTS_VALUE && packet->pts < least) packet->pts = least;
            packet->dts = least;
        }
    }
    if (packet->dts != AV_NOPTS_VALUE) side.lastDts = packet->dts;
    if (packet->pts != AV_NOPTS_VALUE)
        side.endSeconds =
            std::max(side.endSeconds, seconds(packet->pts + packet->duration, out->time_base));
    if (const std::string problem =
            bounds_.checkOutput(std::max(video_.encoding.endSeconds, audio_.encoding.endSeconds),
                                avio_tell(output_->pb), joinedSeconds_.load());
        !problem.empty()) {
        fail(problem);
        return false;
    }

    const int ret = av_interleaved_write_frame(output_, packet);
    if (ret < 0) {
        fail(writeFailure("Cannot write the output", ret));
        return false;
    }
    progress_.update(framesEncoded_, avio_tell(output_->pb),
                     std::max(video_.encoding.endSeconds, audio_.encoding.endSeconds));
    return true;
}

int runConversion(const EncoderOptions& options) {
    Transcoder transcoder(options);
    return transcoder.run();
}

}  // namespace quenlix
