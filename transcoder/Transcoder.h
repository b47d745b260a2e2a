#pragma once

#include "FrameQueue.h"
#include "InputMedia.h"
#include "Options.h"
#include "OutputBounds.h"
#include "OutputFile.h"
#include "PictureReduction.h"
#include "Progress.h"
#include "SilentTrack.h"
#include "SoundChain.h"
#include "Stream.h"
#include "SubtitleBurnIn.h"
#include "Timeline.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace quenlix {

// Converts one input into one output: read, decode, reduce (see PictureReduction.h), filter,
// encode, mux. Reading and decoding run on the calling thread; encoding and muxing on a second
// thread, fed through a small bounded queue, so that both cores work. The video filters run on
// the side that leaves the cores evenly loaded.
class Transcoder {
public:
    explicit Transcoder(EncoderOptions options);
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    // Runs the conversion and returns the exit status: 0 when the whole output was written and
    // put at the destination; kExitIncomplete (or kExitIncompleteNameTaken) when it was, but the
    // input ends before its stated length (its last line says where). On failure one message
    // line is printed and an output begun is removed.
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
    // The input's next packet: true with one; false at the input's end, or where it cannot be
    // read on (the conversion has then failed).
    bool readPacket(AVPacket* packet);
    // The converted stream a packet belongs to, nullptr for none.
    Stream* streamOfPacket(const AVPacket* packet);
    // Puts a packet on the output's timeline (see JoinShift); returns how far the input's data
    // reaches with it, in seconds from its start, `reached` before it.
    double placePacket(Stream& stream, AVPacket* packet, double reached);
    // A packet of the subtitles burnt in, to the burn-in (see SubtitleBurnIn.h).
    void takeSubtitlePacket(AVPacket* packet);
    void checkInputEnd(double reached);
    // A packet of the pictures (nullptr: the input's end) through the pictures' reduction, which
    // may hold it back or leave it out, to the decoder.
    void decodePictures(AVPacket* packet);
    // Decodes a packet (nullptr: empties the decoder) and takes its frames on.
    void decode(Stream& stream, const AVPacket* packet);
    bool takeDecodedFrame(Stream& stream, AVFrame* frame);
    // Ends the conversion where the frame's time lies out of bounds (see OutputBounds.h);
    // `previousEnd`: where the stream's frame before it ended, in the input's time base.
    bool frameInBounds(const Stream& stream, const AVFrame* frame, int64_t previousEnd);

    // The thread that runs a stream's filters.
    FrameChain& chainOf(Stream& stream);
    bool filter(Stream& stream, AVFrame* frame);
    // Sound that resumes more than a second after it stopped: the gap goes to the chain as
    // silence, a second at a time, before `next`.
    bool fillSoundGap(Stream& stream, const AVFrame* next);
    // Takes the filtered frames out, to the encoder.
    bool drainFilter(Stream& stream);
    // Draws the subtitles burnt in on a finished picture (its time in the encoder's time base).
    bool burnSubtitles(AVFrame* picture);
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
    bool hasAudio_ = false;     // the input's sound is converted
    bool silentAudio_ = false;  // the output's sound is a silent track (see SilentTrack.h)
    SilentTrack silence_;       // encoding thread
    JoinShift joins_;           // decoding thread
    OutputBounds bounds_;       // set up before the threads start
    // Where the input's data ended and the length it states, in seconds from its start, where it
    // ends well before (see checkInputEnd); decoding thread, read once it ended.
    struct CutShort {
        double reached = 0;
        double stated = 0;
    };
    std::optional<CutShort> cutShort_;
    // The pictures' reduction (see PictureReduction.h), and the sound's filter chain.
    PictureReduction reduction_{video_.plan, options_};
    SoundChain soundChain_{audio_.plan, options_};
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

// The exit status of a conversion whose output holds all its input holds and was put in place,
// where the input ends well before its stated length (a recording cut short): the output is
// incomplete, as its last line says ("converted incompletely: the source ends at 10 s of its
// stated 30 s"). Such an output takes only a free name, never another file's place.
inline constexpr int kExitIncomplete = 4;
// The same where the name was taken and a caller that named the temporary output (-part-tag) is
// left to put it in place, as with kExitOutputNameTaken.
inline constexpr int kExitIncompleteNameTaken = 5;

// Runs a conversion for the parsed command line; returns the exit status.
int runConversion(const EncoderOptions& options);

}  // namespace quenlix
