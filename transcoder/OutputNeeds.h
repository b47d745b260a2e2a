#pragma once

#include <string>

struct AVFormatContext;

namespace quenlix {

// What an output format demands of a file's streams beyond the codecs it takes, which the muxer
// tells only by refusing to write the header.

// Whether the format holds only files with sound. The PSP's takes exactly one video and one
// audio stream (its players play nothing else); every other format of the device files takes a
// file without sound.
bool formatNeedsSound(const std::string& formatName);

// For the message of a header the muxer refused: what the format needs where the output does not
// meet it, and what the device asked for, stream by stream: "the device asked for video
// mpeg1video 320x240 at 25 fps and sound aac 44100 Hz 2 channels".
std::string refusedHeaderDetail(const AVFormatContext* output);

}  // namespace quenlix
