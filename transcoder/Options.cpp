#include "Options.h"

#include "Console.h"
#include "LocalTime.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace quenlix {

namespace {

constexpr int kMaxBand = 16384;
// Frame rates a device plays; anything above is a slip that would write thousands of copies of
// each picture, anything below 1 fps leaves a clip of a few seconds without any picture.
constexpr double kMinFrameRate = 1;
constexpr double kMaxFrameRate = 240;
// More streams than any container holds.
constexpr long long kMaxStreamIndex = 65535;

ParsedCommandLine failure(std::string message) {
    ParsedCommandLine result;
    result.error = std::move(message);
    return result;
}

std::string invalidValue(const std::string& option) {
    return "Invalid value for option " + option;
}

std::string invalidValue(const std::string& option, const std::string& value,
                         const std::string& reason) {
    std::string text = invalidValue(option) + ": " + printable(value);
    if (!reason.empty()) text += " (" + reason + ")";
    return text;
}

// "DEV:INO:CHANGED", three whole numbers of 64 bits (the last one signed).
std::optional<FileIdentity> parseIdentity(const std::string& text) {
    std::uint64_t parts[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0 && (at >= text.size() || text[at++] != ':')) return std::nullopt;
        const std::size_t first = at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            const auto digit = static_cast<std::uint64_t>(text[at] - '0');
            if (parts[part] > (UINT64_MAX - digit) / 10) return std::nullopt;
            parts[part] = parts[part] * 10 + digit;
        }
        if (at == first) return std::nullopt;
    }
    if (at != text.size() || parts[2] > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return FileIdentity{parts[0], parts[1], static_cast<std::int64_t>(parts[2])};
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine result;
    EncoderOptions& o = result.options;

    if (args.empty()) return failure("No input given: use -i PATH");
    if (args.size() == 2 && args[0] == "-i") {
        o.describeOnly = true;
        o.input = args[1];
        result.ok = true;
        return result;
    }
    if ((args.size() == 1 && args[0] == "-describe-stdin") ||
        (args.size() == 2 && args[0] == "-describe-stdin" && args[1] == "-measure")) {
        o.describeStdin = true;
        o.measure = args.size() == 2;
        result.ok = true;
        return result;
    }
    if (args.size() == 1) {
        if (args[0] == "-i") return failure("Missing value for option -i");
        return failure("No input given: use -i PATH");
    }

    o.output = args.back();
    const std::size_t optionCount = args.size() - 1;
    bool inputSeen = false;
    std::string reason;  // why the last value was refused, when more can be said

    // Options that take a value. Each handler returns false when the value is unusable.
    using Handler = std::function<bool(const std::string&)>;
    // A whole number from 0 to `max`, stored into `target`.
    const auto boundedInteger = [](int& target, long long max) -> Handler {
        return [&target, max](const std::string& v) {
            const auto n = parseInteger(v);
            if (!n || *n < 0 || *n > max) return false;
            target = static_cast<int>(*n);
            return true;
        };
    };
    const std::map<std::string, Handler> valued = {
        {"-i",
         [&](const std::string& v) {
             o.input = v;
             inputSeen = true;
             return true;
         }},
        {"-f",
         [&](const std::string& v) {
             o.format = v;
             return !v.empty();
         }},
        {"-s",
         [&](const std::string& v) {
             int w = 0, h = 0;
             if (av_parse_video_size(&w, &h, v.c_str()) < 0 || w <= 0 || h <= 0) return false;
             o.width = w;
             o.height = h;
             return true;
         }},
        {"-padleft", boundedInteger(o.pads.left, kMaxBand)},
        {"-padright", boundedInteger(o.pads.right, kMaxBand)},
        {"-padtop", boundedInteger(o.pads.top, kMaxBand)},
        {"-padbottom", boundedInteger(o.pads.bottom, kMaxBand)},
        {"-vcodec",
         [&](const std::string& v) {
             o.videoCodec = v;
             return !v.empty();
         }},
        {"-acodec",
         [&](const std::string& v) {
             o.audioCodec = v;
             return !v.empty();
         }},
        {"-vol",
         [&](const std::string& v) {
             const auto n = parseDecimal(v);
             if (!n || *n < 0 || *n > 100000) return false;
             o.volumePercent = *n;
             return true;
         }},
        {"-r",
         [&](const std::string& v) {
             const auto r = parseFrameRate(v);
             if (!r) return false;
             // 0 keeps the input's rate.
             const double fps = r->den > 0 ? static_cast<double>(r->num) / r->den : -1;
             if (fps != 0 && (fps < kMinFrameRate || fps > kMaxFrameRate)) {
                 reason = "a frame rate is 0 or from 1 to 240 fps";
                 return false;
             }
             o.frameRate = *r;
             return true;
         }},
        {"-b",
         [&](const std::string& v) {
             const auto n = parseKilobits(v);
             if (!n || *n < 0 || *n > 1000000) return false;
             o.videoKbps = *n;
             return true;
         }},
        {"-profile:v",
         [&](const std::string& v) {
             static const char* const profiles[] = {"baseline", "main", "high", "simple",
                                                    "advanced-simple"};
             for (const char* profile : profiles) {
                 if (v == profile) {
                     o.videoProfile = v;
                     return true;
                 }
             }
             reason = "one of baseline, main, high, simple, advanced-simple";
             return false;
         }},
        {"-level",
         [&](const std::string& v) {
             // "1.3", "3.0", "4a", "0b", "3b": digits, a point, and the level letters.
             if (v.empty() || v.size() > 8) return false;
             for (const char c : v)
                 if (!((c >= '0' && c <= '9') || c == '.' || c == 'a' || c == 'b')) return false;
             o.videoLevel = v;
             return true;
         }},
        {"-maxrate",
         [&](const std::string& v) {
             const auto n = parseKilobits(v);
             if (!n || *n <= 0 || *n > 1000000) return false;
             o.maxRateKbps = *n;
             return true;
         }},
        {"-bufsize",
         [&](const std::string& v) {
             const auto n = parseKilobits(v);
             if (!n || *n <= 0 || *n > 1000000) return false;
             o.bufferKbits = *n;
             return true;
         }},
        {"-movflags",
         [&](const std::string& v) {
             if (v != "+faststart") {
                 reason = "only +faststart is made";
                 return false;
             }
             o.indexFirst = true;
             return true;
         }},
        {"-ab",
         [&](const std::string& v) {
             const auto n = parseKilobits(v);
             if (!n || *n < 0 || *n > 100000) return false;
             o.audioKbps = *n;
             return true;
         }},
        {"-ac",
         [&](const std::string& v) {
             const auto n = parseInteger(v);
             if (!n || *n < 0 || *n > 64) return false;
             o.channels = static_cast<int>(*n);
             return true;
         }},
        {"-ar",
         [&](const std::string& v) {
             const auto n = parseDecimal(v);
             if (!n || *n < 0 || *n > 1000000) return false;
             o.sampleRate = static_cast<int>(std::lround(*n));
             return true;
         }},
        {"-async", boundedInteger(o.asyncSamples, 1000000)},
        {"-title",
         [&](const std::string& v) {
             o.title = v;
             return true;
         }},
        {"-replaces",
         [&](const std::string& v) {
             if (v == "none") {
                 o.replacing = Replacing::Nothing;
                 return true;
             }
             const auto identity = parseIdentity(v);
             if (!identity) return false;
             o.replacing = Replacing::OnlyThat;
             o.replaceable = *identity;
             return true;
         }},
        {"-part-tag",
         [&](const std::string& v) {
             // Letters and digits only: the tag becomes part of a file name.
             if (v.empty() || v.size() > 32) return false;
             for (const char c : v)
                 if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                     return false;
             o.partTag = v;
             return true;
         }},
        {"-timestamp",
         [&](const std::string& v) {
             o.creationTimeUtc = localTimeToUtcIso(v);
             return o.creationTimeUtc.has_value();
         }},
        {"-sound_track",
         [&](const std::string& v) {
             const auto n = parseInteger(v);
             if (!n || *n < 0 || *n > kMaxStreamIndex) return false;
             o.soundStream = static_cast<int>(*n);
             return true;
         }},
        {"-burn_subtitles",
         [&](const std::string& v) {
             const auto n = parseInteger(v);
             if (!n || *n < 0 || *n > kMaxStreamIndex) return false;
             o.burnStream = static_cast<int>(*n);
             return true;
         }},
        {"-burn_subtitles_file",
         [&](const std::string& v) {
             o.burnFile = v;
             return !v.empty();
         }},
    };

    for (std::size_t i = 0; i < optionCount; ++i) {
        const std::string& arg = args[i];
        if (arg == "-deinterlace") {
            o.deinterlace = true;
        } else if (arg == "-bitexact") {
            o.bitexact = true;
        } else if (arg == "-y") {
            o.overwrite = true;
        } else if (arg == "-needsound") {
            o.needSound = true;
        } else if (arg == "-forced_subtitles_only") {
            o.forcedSubtitlesOnly = true;
        } else if (const auto it = valued.find(arg); it != valued.end()) {
            if (i + 1 >= optionCount) return failure("Missing value for option " + arg);
            const std::string& value = args[++i];
            reason.clear();
            if (!it->second(value)) return failure(invalidValue(arg, value, reason));
        } else if (!arg.empty() && arg[0] == '-') {
            return failure("Unknown option " + printable(arg));
        } else {
            return failure("Unexpected argument before the output path");
        }
    }
    if (!inputSeen) return failure("No input given: use -i PATH");
    if (o.input.empty()) return failure(invalidValue("-i"));
    if (o.output.empty()) return failure("The output path is empty");
    if (o.burnStream && o.burnFile)
        return failure("Use -burn_subtitles or -burn_subtitles_file, not both");
    if (o.forcedSubtitlesOnly && !o.burnStream && !o.burnFile)
        return failure("-forced_subtitles_only needs -burn_subtitles or -burn_subtitles_file");

    result.ok = true;
    return result;
}

}  // namespace quenlix
