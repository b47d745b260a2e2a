#pragma once

#include "encoder/ConversionParameters.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quenlix {

// What the describing encoder measured in a finished output (its "Measure" lines, see the
// encoder's OutputMeasure.h): the values a device's player cares about.
struct TOutputMeasurement {
    QString VideoCodec;    // as FFmpeg names it: h264, mpeg4, h263, ...; "none"
    QString VideoProfile;  // as FFmpeg names it: "Constrained Baseline", "Simple Profile"; "none"
    int VideoLevel = -1;   // the number the stream writes; -1 for none
    int Width = 0;
    int Height = 0;
    QString PixelAspect;  // "1:1", "10:11"; "0:1" for none given
    double FrameRate = 0;
    double PeakKbps = 0;  // the most video data within any one second
    double MeanKbps = 0;
    QString SoundCodec;  // "none" for a file without sound
    int SoundRate = 0;
    int SoundChannels = 0;
    QString Container;  // the demuxer's first name: mov, avi, asf, matroska, flv
    QString Brand;      // an MP4's major brand, blanks left out; "none"
    QString Index;      // "before-data", "after-data", "none"
};

// Checks a finished output against the limits of the device it was made for, as the run's
// parameters carry them: codec, profile, level, picture size, the peak bit rate in a second,
// frame rate, pixel shape, sound (there where the device needs it, its rate, its channels),
// container and where its index lies.
class DeviceCheck {
public:
    // The measurement in a description's lines; nothing when they hold no measurement (an
    // encoder that did not measure).
    static std::optional<TOutputMeasurement> ReadMeasurement(const QStringList& lines);

    // What in `measured` the device of `parameters` may not play, one short phrase each ("level
    // 3.1 above its 3.0"); empty when the output fits, and when the device's limits are not
    // known (a device file without them).
    static QStringList Problems(const TOutputMeasurement& measured,
                                const TCommonConversionParameters& parameters);

    // Problems() of the lines of a description, or the one problem that the output could not be
    // measured when they hold no measurement (the limits known).
    static QStringList ProblemsOf(const QStringList& lines,
                                  const TCommonConversionParameters& parameters);

    // "converted, but the N95 may not play it: level 3.1 above its 3.0; 1 s peak of 812 kbit/s
    // above its 768 kbit/s" ("the device" for a device without a name).
    static QString MayNotPlayText(const QString& deviceName, const QStringList& problems);

    // The names FFmpeg gives the streams and containers the encoders make: "h264" for libx264,
    // "mp3" for libmp3lame; the demuxer and the major brand's start for a format ("mov", "M4V"
    // for ipod). Empty for names this table does not know.
    static QString VideoCodecName(const QString& encoder);
    static QString SoundCodecName(const QString& encoder);
    struct TContainer {
        QString Demuxer;
        QString BrandPrefix;  // empty: not checked
    };
    static TContainer ContainerOf(const QString& fileFormat);
};

}  // namespace quenlix
