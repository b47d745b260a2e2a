#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quenlix {

class InputMedia;

// What a device's player cares about in a finished output, measured: the lines that follow the
// description when the converter asks for them (`-describe-stdin -measure`), one value each,
//   Measure video-codec: h264
//   Measure video-profile: Constrained Baseline
//   Measure video-level: 13
//   Measure video-size: 320x240
//   Measure pixel-aspect: 1:1
//   Measure frame-rate: 29.97
//   Measure video-peak-kbps: 612
//   Measure video-mean-kbps: 571
//   Measure sound-codec: aac
//   Measure sound-rate: 48000
//   Measure sound-channels: 2
//   Measure container: mov
//   Measure brand: M4V
//   Measure index: before-data
// The level is the number the stream writes (H.264's level_idc, HEVC's general_level_idc,
// MPEG-4 part 2's level of profile_and_level_indication; "none" for a stream that writes
// none); the peak is the most video data within any one second, by the packets' decoding times;
// the index is where an MP4's moov lies: "before-data" or "after-data" the first media data
// (mdat), "none" for other containers. A file without sound has "none" for its sound codec and
// 0 for its rate and channels. No value holds a comma or anything the file names itself.
// `path` is the file the media was opened from (its boxes are read for the brand and index).
std::string measureMedia(InputMedia& media, const std::string& path);

// The most bytes within any window of one second, of (seconds, bytes) pairs sorted by time: a
// window holds the pairs from one of them up to, not including, one second later.
int64_t peakBytesPerSecond(const std::vector<std::pair<double, int64_t>>& packets);

// An MP4 file's top-level boxes, from its first bytes: its major brand and where its index is.
struct MovBoxes {
    std::string brand;  // empty when there is no ftyp box
    std::string index;  // "before-data", "after-data", or "none"
};
MovBoxes readMovBoxes(const std::string& path);

}  // namespace quenlix
