#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenlix {

// What a device itself takes, as its device file writes it: one text per element of a model's
// Limits, empty when the element is absent. A model without Limits (a device file of an older
// kind) has every text empty.
struct TDeviceLimitTexts {
    QString Screen;    // "exact" or "any"
    QString Turns;     // "yes" or "no"
    QString Profile;   // the video codec's profile: "baseline", "main", "high", "simple",
                       // "advanced-simple", or "none"
    QString Level;     // "1.3", "3.0", "4a", "10", or "none"
    QString MaxWidth;  // the largest picture, pixels
    QString MaxHeight;
    QString MaxVideoBitRate;  // kbit/s
    QString MaxFrameRate;     // frames per second
    QString SoundRates;       // Hz: one rate (any up to it) or several separated by blanks (those)
    QString MaxChannels;
    QString SquarePixels;  // "yes" or "no"
    QString MoovFirst;
    QString SoundRequired;

    bool IsEmpty() const { return *this == TDeviceLimitTexts(); }
    friend bool operator==(const TDeviceLimitTexts&, const TDeviceLimitTexts&) = default;
};

// The same limits read into values.
struct TDeviceLimits {
    // The model names its limits; false for a model of an older device file, which then gets the
    // command line and the checks of a device without limits.
    bool Known = false;
    // The screen takes exactly its frame (a smaller or other-shaped picture gets bands); false:
    // any picture up to the largest, kept in its own shape and size.
    bool ExactFrame = true;
    // The device turns with its picture: a portrait source gets the frame turned.
    bool Turns = false;
    QString Profile;  // as the device file writes it
    QString Level;    // as the device file writes it; "none" for a codec without levels
    int MaxWidth = 0;
    int MaxHeight = 0;
    double MaxVideoKbps = 0;
    double MaxFrameRate = 0;
    // One rate: any rate up to it; several: those only.
    QList<int> SoundRates;
    int MaxChannels = 0;
    bool SquarePixels = false;
    bool MoovFirst = false;
    bool SoundRequired = false;

    // The rate the encoder's rate control is given and the buffer it keeps, in kbit/s: together
    // no more than the device's highest rate, so that no second of the output holds more.
    double EncoderMaxRateKbps() const { return MaxVideoKbps * 3 / 4; }
    double EncoderBufferKbits() const { return MaxVideoKbps / 4; }
    // Whether the device takes sound at `rate` Hz.
    bool TakesSoundRate(int rate) const;

    friend bool operator==(const TDeviceLimits&, const TDeviceLimits&) = default;
};

// Reads `texts` for a model whose video encoder is `videoCodec` (libx264, mpeg4, ...). All empty:
// limits that are not known. Otherwise every text must be there and well formed, the profile and
// level must be the codec's, and the level must hold the largest picture at the highest frame
// rate and bit rate; else nothing, and `error` (when given) says which element is at fault.
std::optional<TDeviceLimits> ReadDeviceLimits(const TDeviceLimitTexts& texts,
                                              const QString& videoCodec, QString* error = nullptr);

// The codec of an encoder name as people call it: "H.264" for libx264, "MPEG-4" for mpeg4.
QString VideoCodecShownName(const QString& videoCodec);
// A profile as people call it: "Baseline", "Advanced Simple"; empty for "none".
QString ProfileShownName(const QString& profile);
// A bit rate in kbit/s as people read it: "768 kbit/s", "2.5 Mbit/s".
QString BitRateShownText(double kbps);
// The first of the lines under the model's picture: "H.264 Baseline 3.0, up to 640x480, 2.5
// Mbit/s; turns: no".
QString LimitsCodingLine(const TDeviceLimits& limits, const QString& videoCodec);
// The second: the screen, frame rate, sound and what the files must be like ("its frame only,
// with bands; 30 fps; sound up to 48 kHz, 2 channels; square pixels").
QString LimitsFileLine(const TDeviceLimits& limits);
// Both lines; for limits that are not known, one line that says so.
QStringList LimitsLines(const TDeviceLimits& limits, const QString& videoCodec);

// The levels of a codec's profile, as the standards give them: the largest picture (in
// macroblocks of 16x16, or luma samples for HEVC), the picture rate (the same units a second) and
// the highest video bit rate (kbit/s), with the level's name. Empty for a codec or profile
// without levels.
struct TCodecLevel {
    const char* Name;
    double FrameUnits;
    double RateUnits;
    double Kbps;
};
QList<TCodecLevel> CodecLevels(const QString& videoCodec, const QString& profile);
// The level of `profile` named `level`, if it has one.
std::optional<TCodecLevel> FindCodecLevel(const QString& videoCodec, const QString& profile,
                                          const QString& level);
// The units of a picture of `width` x `height` in the codec's level table.
double PictureUnits(const QString& videoCodec, int width, int height);
// Whether `level` holds a picture of that size at `fps` and `kbps`.
bool LevelHolds(const TCodecLevel& level, const QString& videoCodec, int width, int height,
                double fps, double kbps);
// The profiles of the codec as the device files name them, and whether it has levels.
QStringList CodecProfiles(const QString& videoCodec);

}  // namespace quenlix
