#pragma once

#include "Numbers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenlix {

// Black bands around the scaled picture, in pixels.
struct PadBands {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// A file as lstat() names it at a path (a link is itself, not the file it points to): another
// file at that path, or the same one changed since, has another identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changedNs = 0;  // the time of the last status change, in nanoseconds
    bool operator==(const FileIdentity&) const = default;
};

// Which file at the output path a complete output may take the place of, where -y allows it.
enum class Replacing : std::uint8_t {
    Any,       // whatever regular file (or link to one) stands there
    Nothing,   // none: the output only takes a free name ("-replaces none")
    OnlyThat,  // only the file `EncoderOptions::replaceable` names ("-replaces DEV:INO:CHANGED")
};

// What the command line asks for. Unset optional values mean "as the source has it" or "the
// encoder's own default".
struct EncoderOptions {
    bool describeOnly = false;  // only "-i PATH": describe the input and end
    // only "-describe-stdin": describe every file named on standard input (see
    // DescriptionService.h) until it ends
    bool describeStdin = false;
    // "-describe-stdin -measure": each description followed by the file's measurements
    bool measure = false;
    std::string input;
    std::string output;
    std::string format;  // muxer name; empty: guessed from the output's name
    int width = 0;       // scaled picture; 0: the source's size
    int height = 0;
    PadBands pads;
    std::optional<std::string> videoCodec;
    std::optional<std::string> audioCodec;
    double volumePercent = 100;
    bool deinterlace = false;
    std::optional<Ratio> frameRate;
    std::optional<double> videoKbps;
    // What the device decodes: the video codec's profile (-profile:v: baseline, main, high,
    // simple, advanced-simple) and its highest level (-level: 1.3, 3.0, 4a), the video rate no
    // stretch of the output may pass (-maxrate) and the buffer over which it is kept (-bufsize).
    std::optional<std::string> videoProfile;
    std::optional<std::string> videoLevel;
    std::optional<double> maxRateKbps;
    std::optional<double> bufferKbits;
    // -movflags +faststart: the index (moov) before the media data, for players that cannot
    // read a file from its end first.
    bool indexFirst = false;
    // -needsound: the output has a sound track whatever the source has (a silent one for a
    // source without sound), for players that refuse a video without sound.
    bool needSound = false;
    std::optional<double> audioKbps;
    std::optional<int> channels;
    std::optional<int> sampleRate;
    int asyncSamples = 0;
    std::optional<std::string> title;
    std::optional<std::string> creationTimeUtc;  // from -timestamp, already in UTC ISO form
    bool bitexact = false;
    bool overwrite = false;
    // The caller's tighter rule for -y (-replaces), checked when the output is put in place.
    Replacing replacing = Replacing::Any;
    FileIdentity replaceable;
    // -part-tag: the tag of the temporary output's name, chosen by a caller that looks after
    // that file (see OutputFile); empty: a random one.
    std::string partTag;

    // The tracks a conversion takes, where the converter chose them (see TrackChoice in the
    // converter). Without these options the encoder chooses as InputMedia says and burns nothing.
    //   -sound_track N             the input's stream N is the sound (a stream of sound that can
    //                              be decoded)
    //   -burn_subtitles N          the input's subtitle stream N is burnt into the pictures
    //   -burn_subtitles_file PATH  the subtitle file PATH (SubRip, ASS/SSA) is burnt in instead
    //   -forced_subtitles_only     of those subtitles, only the ones marked forced
    std::optional<int> soundStream;
    std::optional<int> burnStream;
    std::optional<std::string> burnFile;
    bool forcedSubtitlesOnly = false;
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error;  // one line, naming the option at fault
    EncoderOptions options;
};

// Reads the arguments (without the program name). Options come in any order, each value as the
// next argument. With only "-i PATH" the input is to be described; otherwise the last argument is
// the output path, whatever it begins with.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace quenlix
