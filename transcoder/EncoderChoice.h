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
// decode; full-range yuvj420p for Motion-JPEG, which takes no limited range), else the one
// nearest the source's.
AVPixelFormat choosePixelFormat(const AVCodec* codec, AVPixelFormat source);

// The H.264 profile and level for a frame: the profile a player of frames that size decodes
// (Constrained Baseline for portable screens up to wide VGA and for the iPod, PSP and 3GPP
// containers, Main up to 720p, High above), and the lowest level that holds the frame size, the
// macroblock rate and the bit rate, with that level's bit rate and buffer limits. `level` is 0
// when no level holds the frame.
struct H264Profile {
    const char* profile = "high";  // libx264's name
    int level = 0;                 // level_idc: 30 for 3.0
    int64_t maxBitRate = 0;        // bit/s
    int bufferSize = 0;            // bits
};
// `profile` and `highestLevel` (a level_idc), where given, are the device's: that profile, and
// the lowest level up to `highestLevel` that holds the frame (`highestLevel` itself when none
// does).
H264Profile chooseH264Profile(int width, int height, AVRational rate, int64_t bitRate,
                              const std::string& formatName, const char* profile = nullptr,
                              int highestLevel = 0);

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
