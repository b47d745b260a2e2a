#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace quenlix {

// The values of a run that the user types (in the window's fields or on the command line), with
// the numbers each can be. One rule for the window's fields as they are typed, for the launch
// checks and for the command line's options, so that a value the encoder cannot take never
// starts a run and fails on every file.
enum class TValueField { VideoBitRate, AudioBitRate, FrameRate, Sampling, Width, Height, Volume };

// The numbers a field can be: from Minimum to Maximum, both included.
struct TValueRange {
    double Minimum = 0;
    double Maximum = 0;
    // Digits allowed after the decimal point (or comma); 0 for whole numbers.
    int Decimals = 0;
    // Frame sides that must be even (encoders of 4:2:0 pictures that refuse odd sizes).
    bool EvenOnly = false;
    QString Unit;  // "kbit/s", "fps", "Hz", "pixels", "%"
    // What narrowed the range below the general one ("the device's wmav2 sound"); empty when
    // nothing did.
    QString NarrowedBy;
};

// The field's name as the launch checks name it: "Video BitRate", "Audio BitRate", "FrameRate",
// "Sampling", "Resolution width", "Resolution heigth", "Volume level".
QString ValueFieldName(TValueField field);

// The range of `field` for a device whose encoders are `videoCodec` and `audioCodec` (the device
// file's names; empty: any device). The general ranges:
//   video bit rate 1 to 100000 kbit/s, audio bit rate 1 to 3072 kbit/s (3 decimals each),
//   frame rate 1 to 240 fps (3 decimals), sampling 8000 to 96000 Hz,
//   width and height 16 to 16384 pixels, volume 0 to 1000 %.
// A device narrows them where its encoder takes less: WMA sound needs 24 kbit/s at least;
// H.264, HEVC and WMV pictures need even sides.
TValueRange ValueRange(TValueField field, const QString& videoCodec = {},
                       const QString& audioCodec = {});

// `text` read as a number of the field's kind: a whole number, or for a field with decimals one
// with a point or a comma; blanks around it are allowed, a sign or an exponent is not. nullopt
// for anything else.
std::optional<double> ReadFieldValue(TValueField field, const QString& text);

// How a text typed into the field stands, as a validator sees it: Acceptable when it reads as a
// number in the general range; Intermediate when typing on may still make one (empty, a number
// below the minimum, a number ending in its separator); Invalid when no further typing can (a
// character that is no digit, a second separator, too many decimals, a number already above the
// maximum).
enum class TTypingState { Invalid, Intermediate, Acceptable };
TTypingState CheckTyping(TValueField field, const QString& text);

// Why `text` cannot be the field's value on that device, or nullopt when it can. Texts that are
// no number of the field's kind get "Please input valid FrameRate: "fast" is not a number";
// numbers out of the range "Please input valid FrameRate: 1000 is not from 1 to 240 fps", and
// where the device narrowed the range, the reason ("... is not from 24 to 3072 kbit/s, which the
// device's wmav2 sound takes"); odd sides of an even-only encoder "Please input valid Resolution
// width: 321 is odd; the device's libx264 video takes even sizes only".
std::optional<QString> ValueProblem(TValueField field, const QString& text,
                                    const QString& videoCodec = {}, const QString& audioCodec = {});

// The frame sizes a video encoder makes where it makes only some (H.263: 128x96, 176x144,
// 352x288, 704x576, 1408x1152); empty for an encoder that makes any size.
QList<QSize> FixedFrameSizes(const QString& videoCodec);

// Why a `width` x `height` frame cannot be made by the device's video encoder, naming the sizes
// it makes; nullopt when it can.
std::optional<QString> FrameSizeProblem(int width, int height, const QString& videoCodec);

}  // namespace quenlix
