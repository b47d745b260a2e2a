#pragma once

#include "encoder/ConversionParameters.h"
#include "encoder/FileInfoParser.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quenlix {

// How much a container adds to the streams it holds: a fixed part (headers, index) and a part
// that grows with the length (packet headers, index entries, padding), measured on outputs of
// our encoder (bench/size.sh).
struct TContainerOverhead {
    double FixedBytes = 0;
    double BytesPerSecond = 0;
};

// The overhead of the output format `format` (the -f name: mp4, 3gp, psp, ipod, avi, asf,
// matroska, ...); a format not measured takes the largest of the measured ones.
TContainerOverhead ContainerOverhead(const QString& format);

// The seconds' worth of the streams' rate that the encoder `videoCodec` spends beyond its rate
// while its rate control settles at the start (0 for encoders that keep to it).
double RateControlStartSeconds(const QString& videoCodec);

// The bit rates a conversion uses for one file, as its command line gives them.
struct TOutputRates {
    double VideoKbps = 0;
    double AudioKbps = 0;  // 0 when the source has no sound
};

// The rates of `info`'s conversion with `parameters` (the values taken from the source where
// the flags say so, capped by the quality levels, exactly as the encoder is told), with the
// audio codecs whose rate does not follow the requested one (uncompressed PCM, AMR's fixed
// modes) at the rate they really write. nullopt when no command line can be built.
std::optional<TOutputRates> OutputRates(const TFileInfo& info,
                                        const TCommonConversionParameters& parameters);

// The estimated size in bytes of `info`'s output: (video + audio bit rate) x duration, plus the
// encoder's start (RateControlStartSeconds; none with HoldVideoBitRate, whose buffer holds the
// start as well) and the container's overhead. nullopt when the duration
// cannot be read or no command line can be built.
std::optional<std::int64_t> EstimateOutputSize(const TFileInfo& info,
                                               const TCommonConversionParameters& parameters);

// The sum of the estimates of `files`. Files without an estimate add nothing; `unknown`, when
// given, counts them.
std::int64_t EstimateRunSize(const TFileInfoArray& files,
                             const TCommonConversionParameters& parameters, int* unknown = nullptr);

// A size as the file information panel writes sizes: megabytes with up to three significant
// digits and " mb" ("12.3 mb", "840 mb", "0.52 mb").
QString PanelSizeText(std::int64_t bytes);

// A size in words for a question: "640 MB", "1.2 GB" (binary units, as file managers on this
// platform show free space), "12 KB" below a megabyte.
QString SizeText(std::int64_t bytes);

// Whether a line of the encoder says that the disk was full while the output was written (the
// encoder words it "The disk is full: ..."; the partial output is then already removed).
bool IsDiskFullMessage(const QString& line);

// Whether the file system of `destination` has room for `info`'s output with `parameters`: as
// many free bytes as the estimate. True when the free space or the estimate cannot be known.
bool HasRoomFor(const TFileInfo& info, const TCommonConversionParameters& parameters,
                const QString& destination);

// What the estimate of a run depends on in `parameters`: equal keys give equal estimates for
// the same files.
QString EstimateKey(const TCommonConversionParameters& parameters);

}  // namespace quenlix
