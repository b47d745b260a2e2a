#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace quenlix {

// Finds an encoder by encoder name (libx264, mpeg4, aac) or else by codec name, taking that
// codec's default software encoder (h264 gives libx264, mp3 gives libmp3lame). Returns nullptr
// when there is none of that media type.
const AVCodec* findEncoder(const std::string& name, AVMediaType type);

// The default software encoder of a codec; an experimental one only when there is no other.
const AVCodec* defaultEncoder(AVCodecID id);

// The sampling rate the encoder takes that is nearest to `wanted`, also within what the container
// `formatName` can hold for that codec.
int nearestSampleRate(const AVCodec* codec, const std::string& formatName, int wanted);

// The channel count the encoder takes that is nearest to `wanted` (fewer on a tie).
int nearestChannelCount(const AVCodec* codec, int wanted);

// The channel layout for `count` channels that the encoder takes; 0 or an FFmpeg error code.
int channelLayoutFor(const AVCodec* codec, int count, AVChannelLayout* layout);

// The pixel format for the encoder: 4:2:0 where the encoder has it (what players and devices
// decode), else the one nearest the source's.
AVPixelFormat choosePixelFormat(const AVCodec* codec, AVPixelFormat source);

// The frame rate the encoder takes that is nearest to `wanted`, with a denominator that fits in
// 16 bits (MPEG-4 part 2, H.263 and their kin cannot store larger time bases).
AVRational nearestFrameRate(const AVCodec* codec, AVRational wanted);

// The sample format for the encoder: the source's when the encoder takes it, else its first.
AVSampleFormat chooseSampleFormat(const AVCodec* codec, AVSampleFormat source);

// Empty when the encoder can make a width x height frame, else one message line naming the
// encoder and the size.
std::string frameSizeProblem(const AVCodec* codec, int width, int height);

// Writes a frame rate for messages: "25", "29.97".
std::string frameRateText(AVRational rate);

}  // namespace quenlix
