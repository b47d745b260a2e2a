#include "DeviceCoding.h"

#include "Console.h"
#include "EncoderChoice.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quenlix {

namespace {

// The rate control's highest lambda for FFmpeg's MPEG-family encoders under a rate limit (their
// default is that of quantizer 31, 31 x 118): room for its decisions to spend fewer bits.
constexpr int kRateControlLambdaCeiling = 15000;

// MPEG-4 part 2's profiles as the stream's profile_and_level_indication writes them.
constexpr int kMpeg4Simple = 0;
constexpr int kMpeg4AdvancedSimple = 15;

// MPEG-4 part 2 levels: name, number in the stream, largest picture and rate in macroblocks,
// highest bit rate in kbit/s.
struct Mpeg4LevelRow {
    const char* name;
    int number;
    int frameMbs;
    int mbsPerSecond;
    int kbps;
};
const Mpeg4LevelRow kSimpleLevels[] = {{"0", 8, 99, 1485, 64},      {"0b", 9, 99, 1485, 128},
                                       {"1", 1, 99, 1485, 64},      {"2", 2, 396, 5940, 128},
                                       {"3", 3, 396, 11880, 384},   {"4a", 4, 1200, 36000, 4000},
                                       {"5", 5, 1620, 40500, 8000}, {"6", 6, 3600, 108000, 12000}};
const Mpeg4LevelRow kAdvancedSimpleLevels[] = {
    {"0", 0, 99, 2970, 128},    {"1", 1, 99, 2970, 128},     {"2", 2, 396, 5940, 384},
    {"3", 3, 396, 11880, 768},  {"3b", 7, 396, 11880, 1500}, {"4", 4, 792, 23760, 3000},
    {"5", 5, 1620, 48600, 8000}};

// H.263 Profile 0 levels: name, largest picture and rate in macroblocks, kbit/s.
struct H263LevelRow {
    const char* name;
    int frameMbs;
    int mbsPerSecond;
    int kbps;
};
const H263LevelRow kH263Levels[] = {{"10", 99, 1485, 64},
                                    {"20", 396, 5940, 128},
                                    {"30", 396, 11880, 384},
                                    {"40", 396, 11880, 2048},
                                    {"45", 99, 1485, 128}};

int macroblocks(int width, int height) {
    return ((width + 15) / 16) * ((height + 15) / 16);
}

std::string kbpsText(int64_t bitsPerSecond) {
    return std::to_string((bitsPerSecond + 500) / 1000);
}

}  // namespace

int h264LevelIdc(const std::string& name) {
    static const struct {
        const char* name;
        int idc;
    } names[] = {{"1", 10},   {"1.0", 10}, {"1.1", 11}, {"1.2", 12}, {"1.3", 13}, {"2", 20},
                 {"2.0", 20}, {"2.1", 21}, {"2.2", 22}, {"3", 30},   {"3.0", 30}, {"3.1", 31},
                 {"3.2", 32}, {"4", 40},   {"4.0", 40}, {"4.1", 41}, {"4.2", 42}, {"5", 50},
                 {"5.0", 50}, {"5.1", 51}, {"5.2", 52}};
    for (const auto& n : names)
        if (name == n.name) return n.idc;
    return 0;
}

Mpeg4Level chooseMpeg4Level(const std::string& profile, const std::string& highest, int width,
                            int height, double fps, double kbps) {
    Mpeg4Level chosen;
    const bool simple = profile == "simple";
    if (!simple && profile != "advanced-simple") return chosen;
    chosen.profile = simple ? kMpeg4Simple : kMpeg4AdvancedSimple;
    const Mpeg4LevelRow* rows = simple ? kSimpleLevels : kAdvancedSimpleLevels;
    const std::size_t count = simple ? std::size(kSimpleLevels) : std::size(kAdvancedSimpleLevels);
    std::size_t last = count;
    for (std::size_t i = 0; i < count; ++i)
        if (highest == rows[i].name) last = i;
    if (last == count) return chosen;
    const int mbs = macroblocks(width, height);
    for (std::size_t i = 0; i <= last; ++i) {
        const Mpeg4LevelRow& row = rows[i];
        if (mbs <= row.frameMbs && mbs * fps <= row.mbsPerSecond * 1.0001 && kbps <= row.kbps) {
            chosen.level = row.number;
            chosen.name = row.name;
            chosen.kbps = row.kbps;
            chosen.holds = true;
            return chosen;
        }
    }
    chosen.level = rows[last].number;
    chosen.name = rows[last].name;
    chosen.kbps = rows[last].kbps;
    return chosen;
}

std::string applyDeviceCoding(AVCodecContext* enc, const AVCodec* encoder,
                              const EncoderOptions& options, const std::string& formatName,
                              int width, int height, AVRational rate) {
    const std::string name = encoder->name;
    const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 30.0;

    // The average asked for may not pass the highest rate.
    const auto keepAverageWithin = [enc](const std::string& whose) {
        if (enc->rc_max_rate <= 0 || enc->bit_rate <= enc->rc_max_rate) return;
        printLine("The video bit rate of " + kbpsText(enc->bit_rate) + " kbit/s is above " + whose +
                  ", " + kbpsText(enc->rc_max_rate) + " kbit/s; using " +
                  kbpsText(enc->rc_max_rate) + " kbit/s");
        enc->bit_rate = enc->rc_max_rate;
    };
    // The device's highest rate, with the buffer over which it is kept (a second's worth when
    // no buffer is given).
    if (options.maxRateKbps) {
        enc->rc_max_rate = std::llround(*options.maxRateKbps * 1000.0);
        const double buffer = options.bufferKbits.value_or(*options.maxRateKbps);
        enc->rc_buffer_size = static_cast<int>(std::lround(std::min(buffer * 1000.0, 2.0e9)));
        keepAverageWithin("the device's highest");
    }
    // The level is chosen for the stream's average (the highest rate where none is asked);
    // the highest rate is then held within that level's, so that the stream is of its level.
    const int64_t levelRate = enc->bit_rate > 0 ? enc->bit_rate : enc->rc_max_rate;
    const auto holdWithinLevel = [&](int64_t levelMaxRate, int64_t levelBuffer,
                                     const std::string& levelName) {
        if (!options.maxRateKbps || levelMaxRate <= 0) return;
        enc->rc_max_rate = std::min<int64_t>(enc->rc_max_rate, levelMaxRate);
        if (levelBuffer > 0)
            enc->rc_buffer_size =
                static_cast<int>(std::min<int64_t>(enc->rc_buffer_size, levelBuffer));
        keepAverageWithin("what level " + levelName + " takes");
    };
    const std::string profile = options.videoProfile.value_or("");
    const std::string level = options.videoLevel.value_or("");
    if (options.maxRateKbps) {
        // FFmpeg's own MPEG-family encoders cannot hold a low rate with busy pictures at their
        // highest quantizer alone: trellis quantization and a higher ceiling for the rate
        // control's lambda let them (as FFmpeg itself advises when their buffer underflows).
        static const AVCodecID family[] = {
            AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263, AV_CODEC_ID_H263P,    AV_CODEC_ID_FLV1,
            AV_CODEC_ID_WMV1,  AV_CODEC_ID_WMV2, AV_CODEC_ID_MSMPEG4V3};
        if (std::find(std::begin(family), std::end(family), encoder->id) != std::end(family)) {
            if (av_opt_set_int(enc, "trellis", 1, AV_OPT_SEARCH_CHILDREN) < 0 ||
                av_opt_set_int(enc, "lmax", kRateControlLambdaCeiling, AV_OPT_SEARCH_CHILDREN) < 0)
                return "Cannot set up the video encoder";
        }
    }

    if (name == "libx264") {
        if (!profile.empty() && profile != "baseline" && profile != "main" && profile != "high")
            return "Encoder libx264 has no profile " + profile;
        const int highest = level.empty() ? 0 : h264LevelIdc(level);
        if (!level.empty() && highest == 0) return "H.264 has no level " + printable(level);
        // Without the device's profile, the one the players of frames that size decode.
        const H264Profile h264 =
            chooseH264Profile(width, height, rate, levelRate, formatName,
                              profile.empty() ? nullptr : profile.c_str(), highest);
        if (av_opt_set(enc->priv_data, "profile", h264.profile, 0) < 0)
            return "Cannot set up the video encoder";
        if (h264.level > 0) {
            enc->level = h264.level;
            if (options.maxRateKbps) {
                holdWithinLevel(
                    h264.maxBitRate, h264.bufferSize,
                    std::to_string(h264.level / 10) + "." + std::to_string(h264.level % 10));
            } else {
                // The level caps the bit rate so that the stream keeps to it.
                enc->rc_max_rate = h264.maxBitRate;
                enc->rc_buffer_size = h264.bufferSize;
            }
        }
        return {};
    }
    if (name == "libx265") {
        if (!profile.empty() && profile != "main")
            return "Encoder libx265 has no profile " + profile;
        std::string params = "log-level=none";
        if (!level.empty()) {
            // x265 reads the level as it is written ("5.1"); it keeps the stream to it.
            static const char* const levels[] = {"3", "3.1", "4", "4.1", "5", "5.1", "5.2"};
            bool known = false;
            for (const char* l : levels) known = known || level == l;
            if (!known) return "HEVC has no level " + printable(level);
            params += ":level-idc=" + level;
        }
        if (!profile.empty() && av_opt_set(enc->priv_data, "profile", profile.c_str(), 0) < 0)
            return "Cannot set up the video encoder";
        if (av_opt_set(enc->priv_data, "x265-params", params.c_str(), 0) < 0)
            return "Cannot set up the video encoder";
        return {};
    }
    if (name == "mpeg4") {
        if (profile.empty() && level.empty()) return {};
        const Mpeg4Level chosen =
            chooseMpeg4Level(profile.empty() ? "simple" : profile, level.empty() ? "6" : level,
                             width, height, fps, static_cast<double>(levelRate) / 1000.0);
        if (chosen.level < 0)
            return "MPEG-4 " + (profile.empty() ? std::string("simple") : profile) +
                   " has no level " + printable(level);
        enc->profile = chosen.profile;
        enc->level = chosen.level;
        holdWithinLevel(static_cast<int64_t>(chosen.kbps) * 1000, 0, chosen.name);
        return {};
    }
    if (name == "h263") {
        // H.263 writes no profile or level: the picture is checked against the level asked.
        if (!profile.empty() && profile != "baseline") return "H.263 has no profile " + profile;
        if (level.empty()) return {};
        const H263LevelRow* row = nullptr;
        for (const H263LevelRow& r : kH263Levels)
            if (level == r.name) row = &r;
        if (!row) return "H.263 has no level " + printable(level);
        holdWithinLevel(static_cast<int64_t>(row->kbps) * 1000, 0, level);
        const int mbs = macroblocks(width, height);
        if (mbs > row->frameMbs || mbs * fps > row->mbsPerSecond * 1.0001 ||
            levelRate > static_cast<int64_t>(row->kbps) * 1000)
            printLine("A " + std::to_string(width) + "x" + std::to_string(height) + " picture at " +
                      frameRateText(rate) + " fps and " + kbpsText(levelRate) +
                      " kbit/s is beyond H.263 level " + level);
        return {};
    }
    if (!profile.empty() || !level.empty()) return "Encoder " + name + " makes no profile or level";
    return {};
}

}  // namespace quenlix
