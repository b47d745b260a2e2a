#pragma once

#include "Options.h"

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace quenlix {

// What the device asked for on the command line, applied to a video encoder opened for a
// `width` x `height` picture at `rate`: the codec's profile and the lowest level that holds the
// picture, its rate and its bit rate up to the device's level (-profile:v, -level), and the
// highest rate with its buffer (-maxrate, -bufsize). Without them libx264 gets the profile and
// level chosen for the frame (chooseH264Profile) and the other encoders nothing.
//
// Profiles and levels are made by libx264 (baseline, main, high; 1 to 5.2), libx265 (main; 3 to
// 5.2) and mpeg4 (simple: 0, 0b, 1 to 3, 4a, 5, 6; advanced-simple: 0 to 5, 3b; the stream is
// always of the Simple tools, and says the profile asked for). H.263 carries neither in its
// stream: a profile or level asked for it is checked against the picture only. Another codec
// refuses a profile.
//
// Returns an empty text, or one line saying why the encoder cannot be set up.
std::string applyDeviceCoding(AVCodecContext* enc, const AVCodec* encoder,
                              const EncoderOptions& options, const std::string& formatName,
                              int width, int height, AVRational rate);

// The level_idc of an H.264 level name ("1.3" gives 13, "3.0" and "3" 30); 0 for none.
int h264LevelIdc(const std::string& name);

// MPEG-4 part 2: the profile's number (simple 0, advanced-simple 15) and the lowest level of it
// that holds the picture at the rate and bit rate (kbit/s), up to the level named `highest`; the
// level as the stream writes it (8 for level 0, 9 for 0b, 4 for 4a, 7 for 3b). `level` is -1
// when `highest` is not a level of the profile; with a level but none up to it holding the
// picture, the highest one and `holds` false.
struct Mpeg4Level {
    int profile = 0;
    int level = -1;
    std::string name;
    int kbps = 0;  // the level's highest bit rate
    bool holds = false;
};
Mpeg4Level chooseMpeg4Level(const std::string& profile, const std::string& highest, int width,
                            int height, double fps, double kbps);

}  // namespace quenlix
