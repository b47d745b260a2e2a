#include "encoder/OutputSizeEstimate.h"

#include "common/DiskSpace.h"
#include "encoder/DurationParser.h"
#include "encoder/ExecuteStringCalculator.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace quenlix {

namespace {

struct NamedOverhead {
    const char* Format;
    TContainerOverhead Overhead;
};

// Measured by bench/size.sh on outputs of our encoder: each container of the device files with
// the codecs the device files pair with it, at their "Best" and "Low" levels, on 10 s and 40 s
// clips; the fixed part and the part per second fitted by least squares over those outputs.
constexpr std::array<NamedOverhead, 7> kOverheads = {{
    {"mp4", {9600, 720}},
    {"3gp", {31100, 2160}},
    {"psp", {24300, 940}},
    {"ipod", {9700, 970}},
    {"avi", {35900, 2510}},
    {"asf", {56500, 2700}},
    {"matroska", {51900, 110}},
}};

// The encoders of FFmpeg's MPEG video family spend more than their bit rate while their rate
// control settles at the start: about 1.2 seconds' worth of the streams' rate, measured with
// the containers above. The others (x264, x265, MJPEG) keep to their rate from the start.
constexpr double kMpegVideoStartSeconds = 1.22;
constexpr std::array<const char*, 9> kMpegVideoEncoders = {
    "mpeg4", "h263", "h263p", "wmv1", "wmv2", "msmpeg4", "msmpeg4v2", "mpeg1video", "mpeg2video"};

// The modes AMR narrow band can write, in kbit/s; the encoder takes the nearest.
constexpr std::array<double, 8> kAmrModes = {4.75, 5.15, 5.9, 6.7, 7.4, 7.95, 10.2, 12.2};

// The value after `option` on the command line, as a number ("256k" reads 256); nullopt when
// the option is missing or its value is not a number.
std::optional<double> optionValue(const QStringList& arguments, const QString& option) {
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    QString text = arguments.at(at + 1);
    if (text.endsWith(QLatin1Char('k'))) text.chop(1);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

QString optionText(const QStringList& arguments, const QString& option) {
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size()) return QString();
    return arguments.at(at + 1);
}

}  // namespace

TContainerOverhead ContainerOverhead(const QString& format) {
    TContainerOverhead largest;
    for (const NamedOverhead& entry : kOverheads) {
        if (format.compare(QLatin1String(entry.Format), Qt::CaseInsensitive) == 0)
            return entry.Overhead;
        largest.FixedBytes = std::max(largest.FixedBytes, entry.Overhead.FixedBytes);
        largest.BytesPerSecond = std::max(largest.BytesPerSecond, entry.Overhead.BytesPerSecond);
    }
    return largest;
}

double RateControlStartSeconds(const QString& videoCodec) {
    for (const char* encoder : kMpegVideoEncoders)
        if (videoCodec.compare(QLatin1String(encoder), Qt::CaseInsensitive) == 0)
            return kMpegVideoStartSeconds;
    return 0;
}

std::optional<TOutputRates> OutputRates(const TFileInfo& info,
                                        const TCommonConversionParameters& parameters) {
    TExecStrCalculator calculator;
    calculator.FileInfo = info;
    calculator.Parameters = parameters;
    calculator.SourceFile = info.FilePath.isEmpty() ? QStringLiteral("input") : info.FilePath;
    calculator.DestinationFile = QStringLiteral("output");
    // The estimate reads no file: the creation time the line would carry changes no rate.
    calculator.Parameters.KeepOriginalDates = false;
    QStringList arguments;
    try {
        arguments = calculator.CalculateCommand().Arguments;
    } catch (const std::exception&) {
        return std::nullopt;
    }

    TOutputRates rates;
    rates.VideoKbps = std::max(0.0, optionValue(arguments, QStringLiteral("-b")).value_or(0));
    if (info.AudioCodec.isEmpty()) return rates;  // no sound in, none out

    const QString codec = optionText(arguments, QStringLiteral("-acodec")).toLower();
    const double requested =
        std::max(0.0, optionValue(arguments, QStringLiteral("-ab")).value_or(0));
    if (codec.startsWith(QLatin1String("pcm_"))) {
        // Uncompressed: the sampling rate, the channels and the sample size make the rate.
        const double sampling = optionValue(arguments, QStringLiteral("-ar")).value_or(0);
        const double channels = optionValue(arguments, QStringLiteral("-ac")).value_or(0);
        double bits = 16;
        if (codec.contains(QLatin1String("u8")) || codec.contains(QLatin1String("s8"))) bits = 8;
        if (codec.contains(QLatin1String("24"))) bits = 24;
        if (codec.contains(QLatin1String("32"))) bits = 32;
        rates.AudioKbps = sampling * std::max(1.0, channels) * bits / 1000.0;
    } else if (codec.contains(QLatin1String("amr"))) {
        double nearest = kAmrModes.front();
        for (double mode : kAmrModes)
            if (std::abs(mode - requested) < std::abs(nearest - requested)) nearest = mode;
        rates.AudioKbps = nearest;
    } else {
        rates.AudioKbps = requested;
    }
    return rates;
}

std::optional<std::int64_t> EstimateOutputSize(const TFileInfo& info,
                                               const TCommonConversionParameters& parameters) {
    double seconds = 0;
    try {
        seconds = TDurationParser(info.Duration).TotalTenths() / 10.0;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (seconds < 0) return std::nullopt;
    const std::optional<TOutputRates> rates = OutputRates(info, parameters);
    if (!rates) return std::nullopt;
    const TContainerOverhead overhead = ContainerOverhead(parameters.FileFormat);
    const double bytesPerSecond = (rates->VideoKbps + rates->AudioKbps) * 1000.0 / 8.0;
    // A rate held over a buffer (HoldVideoBitRate) leaves the rate control no room to overspend
    // at the start.
    const double start = parameters.HoldVideoBitRate
                             ? 0
                             : RateControlStartSeconds(parameters.VideoCodec) * bytesPerSecond;
    const double bytes =
        bytesPerSecond * seconds + start + overhead.FixedBytes + overhead.BytesPerSecond * seconds;
    return static_cast<std::int64_t>(std::llround(bytes));
}

std::int64_t EstimateRunSize(const TFileInfoArray& files,
                             const TCommonConversionParameters& parameters, int* unknown) {
    std::int64_t total = 0;
    int missing = 0;
    for (const TFileInfo& info : files) {
        if (const auto bytes = EstimateOutputSize(info, parameters)) {
            total += *bytes;
        } else {
            ++missing;
        }
    }
    if (unknown != nullptr) *unknown = missing;
    return total;
}

QString PanelSizeText(std::int64_t bytes) {
    const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Three significant digits, never the exponent form.
    const int decimals = megabytes >= 100 ? 0 : megabytes >= 10 ? 1 : 2;
    QString text = locale.toString(megabytes, 'f', decimals);
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text + QStringLiteral(" mb");
}

QString SizeText(std::int64_t bytes) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = kKiB * 1024.0;
    constexpr double kGiB = kMiB * 1024.0;
    const double value = static_cast<double>(std::max<std::int64_t>(0, bytes));
    if (value >= kGiB) return locale.toString(value / kGiB, 'f', 1) + QStringLiteral(" GB");
    if (value >= kMiB)
        return locale.toString(std::round(value / kMiB), 'f', 0) + QStringLiteral(" MB");
    return locale.toString(std::ceil(value / kKiB), 'f', 0) + QStringLiteral(" KB");
}

bool IsDiskFullMessage(const QString& line) {
    return line.trimmed().startsWith(QLatin1String("The disk is full"), Qt::CaseInsensitive);
}

bool HasRoomFor(const TFileInfo& info, const TCommonConversionParameters& parameters,
                const QString& destination) {
    const std::optional<std::int64_t> need = EstimateOutputSize(info, parameters);
    if (!need) return true;
    const TVolumeInfo volume = VolumeOf(QFileInfo(destination).absolutePath());
    return !volume.Known || volume.FreeBytes >= *need;
}

QString EstimateKey(const TCommonConversionParameters& p) {
    return QStringList{p.VideoCodec,
                       p.AudioCodec,
                       p.FileFormat,
                       QString::number(p.VideoBitRate, 'g', 17),
                       QString::number(p.AudioBitRate, 'g', 17),
                       QString::number(p.Sampling),
                       QString::number(p.Channels),
                       QString::number(p.Width),
                       QString::number(p.Height),
                       QString::number(CodeOf(p.ZoomMode)),
                       QString::number(CodeOf(p.VideoQuality)),
                       QString::number(CodeOf(p.AudioQuality)),
                       QString::number(p.UseVideoBitRateFromDataBase),
                       QString::number(p.UseAudioBitRateFromDataBase),
                       QString::number(p.UseSamplingFromDataBase),
                       QString::number(p.UseChannelsCountFromDataBase)}
        .join(QLatin1Char('|'));
}

}  // namespace quenlix
