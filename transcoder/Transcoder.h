#pragma once

#include "FrameQueue.h"
#include "InputMedia.h"
#include "Options.h"
#include "OutputBounds.h"
#include "OutputFile.h"
#include "Progress.h"
#include "SilentTrack.h"
#include "Stream.h"
#include "SubtitleBurnIn.h"
#include "Timeline.h"

#include <atomic>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quenlix {

// Converts one input into one output: demux, decode, filter, encode, mux. Decoding runs on the
// calling thread; encoding and muxing on a second thread, fed through a small bounded queue, so
// that both cores work. The video filters run on the side that leaves the cores evenly loaded.
class Transcoder {
public:
    explicit Transcoder(EncoderOptions options);
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    // Runs the conversion and returns the exit status: 0 only when the whole output was written
    // and put at the destination. On failure one message line is printed and an output begun is
    // removed.
    int run();

private:
    // Setup, on the calling thread before the encoding thread starts.
    bool prepare();
    bool openOutputFormat();
    // The bounds of the output, from the input's length and the device's rates.
    void planBounds();
    bool createOutputFile();
    // -movflags +faststart: the index before the media data.
    bool putIndexFirst();
    void convert();

    // Decoding thread.
    void decodeAll();
    void checkInputEnd(double reached);
    // `nextPicture`: for a picture, the time of the one shown after it, where known.
    void decodePacket(Stream& stream, const AVPacket* packet, int64_t nextPicture = AV_NOPTS_VALUE);
    // Decodes the pictures held back (see PictureLookahead) whose successor is known, or all.
    void decodeHeldPictures(bool all);
    bool takeDecodedFrame(Stream& stream, AVFrame* frame);
    // Ends the conversion where the frame's time lies out of bounds (see OutputBounds.h);
    // `previousEnd`: where the stream's frame before it ended, in the input's time base.
    bool frameInBounds(const Stream& stream, const AVFrame* frame, int64_t previousEnd);
    // Replaces a decoded picture by its halved (see PictureHalving.h) or, with `shrink`, its
    // shrunk one (see PictureShrinking.h; `halved`: the picture was halved first).
    bool reworkPicture(Stream& stream, AVFrame* frame, bool shrink, bool halved = false);

    // The thread that runs a stream's filters.
    bool runFilter(Stream& stream, AVFrame* frame, bool halved);
    bool buildFilter(Stream& stream, const AVFrame* frame);
    // Sound that resumes more than a second after it stopped: the gap goes to the chain as
    // silence, a second at a time, before `next`.
    bool fillSoundGap(Stream& stream, const AVFrame* next);
    bool drainFilter(Stream& stream);
    // Takes the frames out of `filter`: to the encoder, or with `toRest` shrunk into the part of
    // the chain after the shrinking.
    bool drainChain(Stream& stream, FilterChain& filter, bool toRest);
    bool shrinkIntoRest(Stream& stream, AVFrame* frame);
    bool endFilter(Stream& stream, int64_t pts);

    // Encoding thread.
    void encodeAllGuarded();
    void encodeAll();
    bool encodeFiltered(Stream& stream, AVFrame* frame);
    AVFrame* padLastAudioFrame(Stream& stream, AVFrame* frame);
    bool encodeFrame(Stream& stream, AVFrame* frame);
    // A silent track: silence encoded up to the end of the pictures encoded so far; `last` once
    // the last picture is in.
    bool encodeSilence(bool last);
    bool writePacket(Stream& stream, AVPacket* packet);

    Stream& streamOf(StreamKind kind) { return kind == StreamKind::Video ? video_ : audio_; }
    void fail(const std::string& message);
    bool failed() const { return failed_.load(); }
    void removeOutput();

    EncoderOptions options_;
    InputMedia input_;
    std::string outputPath_;  // absolute
    std::string outputUrl_;
    std::string formatName_;
    AVFormatContext* output_ = nullptr;
    OutputFile file_;
    Stream video_{StreamKind::Video};
    Stream audio_{StreamKind::Audio};
    bool hasAudio_ = false;      // the input's sound is converted
    bool silentAudio_ = false;   // the output's sound is a silent track (see SilentTrack.h)
    SilentTrack silence_;        // encoding thread
    JoinShift joins_;            // decoding thread
    PictureLookahead pictures_;  // decoding thread: the pictures, where some are dropped
    OutputBounds bounds_;        // set up before the threads start
    // The joins' shift (see JoinShift::shiftedSeconds), for the encoding thread's bounds.
    std::atomic<double> joinedSeconds_{0};
    // Subtitles burnt into the pictures (see SubtitleBurnIn.h); the timing of their packets.
    SubtitleBurnIn burnIn_;
    DecodingSide subtitleTiming_;  // decoding thread

    // Up to 8 frames, of which at most 4 decoded pictures on their way to the filters: those
    // are large, and more of them would only hold memory.
    FrameQueue queue_{8, 4};
    std::atomic<bool> failed_{false};
    std::mutex failureMutex_;
    std::string failure_;
    // Encoding thread; read by the calling thread once it ended.
    Progress progress_;
    long long framesEncoded_ = 0;
    int64_t outputBytes_ = 0;
    AVPacket* encodedPacket_ = nullptr;
};

// Runs a conversion for the parsed command line; returns the exit status.
int runConversion(const EncoderOptions& options);

}  // namespace quenlix
