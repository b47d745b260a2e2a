#pragma once

#include "FilterChain.h"
#include "FrameQueue.h"
#include "InputMedia.h"
#include "Options.h"
#include "OutputFile.h"
#include "Progress.h"

#include <atomic>
#include <cstdint>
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
    // and closed. On failure one message line is printed and an output begun is removed.
    int run();

private:
    // One converted stream: its decoder, filter chain, encoder and output stream.
    struct Path {
        StreamKind kind = StreamKind::Video;
        AVStream* input = nullptr;
        AVCodecContext* decoder = nullptr;
        AVCodecContext* encoder = nullptr;
        AVStream* output = nullptr;
        FilterChain filter;
        bool filterFromStart = true;  // the first chain starts the output at 0
        int scaledWidth = 0;          // the picture before the bands
        int scaledHeight = 0;
        int rotation = 0;         // clockwise degrees that make the pictures upright
        int64_t startOffset = 0;  // the input's start, in the input stream's time base
        int64_t nextPts = AV_NOPTS_VALUE;
        // Where the next packet's decoding time is expected and the latest one read, in
        // AV_TIME_BASE units, to find the clock starting again at a join.
        int64_t expectedDts = AV_NOPTS_VALUE;
        int64_t latestDts = AV_NOPTS_VALUE;
        bool dropsFrames = false;           // the output rate is below a steady input rate
        bool deinterlacesKeptOnly = false;  // and deinterlacing: only the pictures that stay
        // The filter chain runs on the encoding thread, next to an encoder that keeps one core
        // busy at most, while the decoding thread decodes on the other core.
        bool filtersOnEncodingThread = false;
        int64_t nominalDuration = 0;        // of one input frame, in the input's time base
        AVRational guessedInputRate{0, 1};  // found when opening, read on both threads
        // What the filter chain was built for, to rebuild it when the decoded frames change.
        int width = 0, height = 0, format = -1, sampleRate = 0;
        AVChannelLayout layout{};
        // Encoding side.
        int64_t lastEncodedPts = AV_NOPTS_VALUE;
        int64_t lastDts = AV_NOPTS_VALUE;
        double endSeconds = 0;
        // What the decoding side needs of the encoder, copied before the encoding thread starts
        // so that the two threads never share the encoder's context.
        struct Target {
            AVRational timeBase{0, 1};
            AVRational frameRate{0, 1};
            int width = 0, height = 0;
            int format = -1;  // pixel or sample format
            int sampleRate = 0;
            AVChannelLayout layout{};
            int frameSize = 0;  // audio: every frame but the last has exactly this many samples
        } target;
    };

    bool prepare();
    void convert();
    void encodeAllGuarded();
    bool declaredEndReached(double reached) const;
    static void copyTarget(Path& path);
    bool openOutputFormat();
    bool setupVideo();
    bool setupAudio();
    bool createOutputFile();
    void decodeAll();
    void keepTimesContinuous(Path& path, AVPacket* packet);
    void decodePacket(Path& path, const AVPacket* packet);
    bool frameWillBeDropped(const Path& path, const AVPacket* packet) const;
    static bool droppedByRate(const Path& path, int64_t start, int64_t duration);
    bool filterFrame(Path& path, AVFrame* frame);
    bool runFilter(Path& path, AVFrame* frame);
    bool endFilter(Path& path, int64_t pts);
    bool drainFilter(Path& path);
    bool buildVideoFilter(Path& path, const AVFrame* frame);
    bool buildAudioFilter(Path& path, const AVFrame* frame);
    void encodeAll();
    bool encodeFiltered(Path& path, AVFrame* frame);
    bool encodeFrame(Path& path, AVFrame* frame);
    bool writePacket(Path& path, AVPacket* packet);
    AVFrame* padLastAudioFrame(Path& path, AVFrame* frame);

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
    Path video_;
    Path audio_;
    bool hasAudio_ = false;
    // Added to every packet's times from the first join on (AV_TIME_BASE units).
    int64_t joinShift_ = 0;

    // Up to 8 frames, of which at most 4 decoded pictures on their way to the filters: those
    // are large, and more of them would only hold memory.
    FrameQueue queue_{8, 4};
    std::atomic<bool> failed_{false};
    std::mutex failureMutex_;
    std::string failure_;
    Progress progress_;
    long long framesEncoded_ = 0;
    int64_t outputBytes_ = 0;
    AVPacket* encodedPacket_ = nullptr;  // used by the encoding thread only
};

// Runs a conversion for the parsed command line; returns the exit status.
int runConversion(const EncoderOptions& options);

}  // namespace quenlix
