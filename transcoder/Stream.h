#pragma once

#include "FrameQueue.h"
#include "PictureColour.h"
#include "PictureReduction.h"

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace quenlix {

// One converted stream, its state split by the thread that owns it. The plan is made while the
// streams are set up, before the threads start, and only read afterwards; each side is touched
// by one thread only.

// What the decoding side needs of the encoder, copied before the encoding thread starts so that
// the two threads never share the encoder's context.
struct EncoderTarget {
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1};
    int width = 0, height = 0;
    int format = -1;  // pixel or sample format
    int sampleRate = 0;
    AVChannelLayout layout{};
    int frameSize = 0;  // audio: every frame but the last has exactly this many samples
};

// Decided at setup; read by both threads.
struct StreamPlan {
    StreamKind kind = StreamKind::Video;
    AVStream* input = nullptr;
    AVStream* output = nullptr;
    int64_t startOffset = 0;  // the input's start, in the input stream's time base
    AVRational guessedInputRate{0, 1};
    // Video: the picture before the bands, the clockwise degrees that make it upright and
    // whether it is then flipped left to right (see Rotation.h).
    int scaledWidth = 0;
    int scaledHeight = 0;
    int rotation = 0;
    bool mirrored = false;
    ColourPlan colour;  // how the colours are brought to the devices' SDR BT.709
    // The picture's size at the scaler: as it is stored, before any turning upright.
    int storedScaledWidth() const { return rotation % 180 != 0 ? scaledHeight : scaledWidth; }
    int storedScaledHeight() const { return rotation % 180 != 0 ? scaledWidth : scaledHeight; }
    ReductionPlan reduction;  // video: the work left out or done on smaller pictures
    // The filter chain runs on the encoding thread, next to an encoder that keeps one core busy
    // at most, while the decoding thread decodes on the other core.
    bool filtersOnEncodingThread = false;
    // Decoding is the longer work: the encoding thread and the encoder's threads run at a lower
    // priority than the decoder's.
    bool encodingYields = false;
    EncoderTarget target;
};

// Owned by the decoding thread.
struct DecodingSide {
    AVCodecContext* decoder = nullptr;
    int64_t nextPts = AV_NOPTS_VALUE;  // where the next decoded frame starts, if it has no time
    // Where the next packet's decoding time is expected and the latest one read, in
    // AV_TIME_BASE units, to find the clock starting again at a join.
    int64_t expectedDts = AV_NOPTS_VALUE;
    int64_t latestDts = AV_NOPTS_VALUE;
};

// Owned by the thread that runs this stream's filters: the encoding thread where the plan says
// filtersOnEncodingThread, else the decoding thread. The chain itself is the stream's FrameChain
// (the pictures' reduction's, or the sound's).
struct FilteringSide {
    bool fromStart = true;  // the first chain starts the output at 0
    // Sound: where the last frame given to the chain ended, in the input's time base from the
    // output's start.
    int64_t nextPts = AV_NOPTS_VALUE;
};

// Owned by the encoding thread (set up before it starts).
struct EncodingSide {
    AVCodecContext* encoder = nullptr;
    int64_t lastEncodedPts = AV_NOPTS_VALUE;
    int64_t lastDts = AV_NOPTS_VALUE;
    int64_t startShift = AV_NOPTS_VALUE;  // AVI sound: moved to start at 0, in the output's units
    double endSeconds = 0;                // of the output written so far
};

struct Stream {
    explicit Stream(StreamKind kind) { plan.kind = kind; }
    ~Stream() {
        avcodec_free_context(&decoding.decoder);
        avcodec_free_context(&encoding.encoder);
        av_channel_layout_uninit(&plan.target.layout);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    StreamPlan plan;
    DecodingSide decoding;
    FilteringSide filtering;
    EncodingSide encoding;
};

}  // namespace quenlix
