/*
 * Holds the limits of the numeric fields of a conversion and checks text against them, both while
 * it is typed and when it is finished. ValueRange is the one source of these limits, and a codec
 * name may narrow them. CheckTyping tests the field's limits without a codec, so text it accepts
 * can still be refused by ValueProblem, which takes the codecs into account and words the message.
 * FrameSizeProblem stands apart: it judges width and height together, for codecs with a fixed list
 * of sizes.
 */
#include "encoder/ValueRanges.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace quenlix {

namespace {

bool isOneOf(const QString& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Encoders of 4:2:0 pictures that refuse a frame with an odd side.
bool evenSidesOnly(const QString& videoCodec) {
    // 4:2:0 pictures store one colour sample for each block of 2x2 pixels, so an odd side would
    // leave half a block.
    return isOneOf(videoCodec, {"libx264", "h264", "libx265", "hevc", "wmv1", "wmv2"});
}

// WMA refuses to open below 24 kbit/s.
bool wmaSound(const QString& audioCodec) {
    return isOneOf(audioCodec, {"wmav1", "wmav2"});
}

QString numberText(double value) {
    return QString::number(value, 'g', 15);
}

}  // namespace

QString ValueFieldName(TValueField field) {
    switch (field) {
        case TValueField::VideoBitRate:
            return QStringLiteral("Video BitRate");
        case TValueField::AudioBitRate:
            return QStringLiteral("Audio BitRate");
        case TValueField::FrameRate:
            return QStringLiteral("FrameRate");
        case TValueField::Sampling:
            return QStringLiteral("Sampling");
        case TValueField::Width:
            return QStringLiteral("Resolution width");
        case TValueField::Height:
            return QStringLiteral("Resolution heigth");
        case TValueField::Volume:
            return QStringLiteral("Volume level");
    }
    return {};
}

// Each case sets the plain limits first; a codec then changes single members and fills NarrowedBy,
// which the messages use to name the cause.
TValueRange ValueRange(TValueField field, const QString& videoCodec, const QString& audioCodec) {
    TValueRange r;
    switch (field) {
        case TValueField::VideoBitRate:
            r = {1, 100000, 3, false, QStringLiteral("kbit/s"), {}};
            break;
        // The upper limit is 96000 Hz x 2 channels x 16 bits = 3,072,000 bit/s, hence 3072.
        case TValueField::AudioBitRate:
            // Two channels of 16-bit samples at the highest sampling rate.
            r = {1, 3072, 3, false, QStringLiteral("kbit/s"), {}};
            if (wmaSound(audioCodec)) {
                r.Minimum = 24;
                r.NarrowedBy = QStringLiteral("the device's %1 sound").arg(audioCodec);
            }
            break;
        case TValueField::FrameRate:
            // What a device plays: above, each picture would be written many times over; below
            // 1 fps a short clip has no picture at all.
            r = {1, 240, 3, false, QStringLiteral("fps"), {}};
            break;
        case TValueField::Sampling:
            r = {8000, 96000, 0, false, QStringLiteral("Hz"), {}};
            break;
        case TValueField::Width:
        case TValueField::Height:
            r = {16, 16384, 0, false, QStringLiteral("pixels"), {}};
            if (evenSidesOnly(videoCodec)) {
                r.EvenOnly = true;
                r.NarrowedBy = QStringLiteral("the device's %1 video").arg(videoCodec);
            }
            break;
        case TValueField::Volume:
            r = {0, 1000, 0, false, QStringLiteral("%"), {}};
            break;
    }
    return r;
}

std::optional<double> ReadFieldValue(TValueField field, const QString& text) {
    // Both patterns accept a sign, so "-5" is read as a number and then fails on its range instead
    // of being reported as no number.
    static const QRegularExpression whole(QStringLiteral("^\\s*([-+]?\\d+)\\s*$"));
    static const QRegularExpression decimal(
        QStringLiteral("^\\s*([-+]?(?:\\d+[.,]?\\d*|[.,]\\d+))\\s*$"));
    const bool decimals = ValueRange(field).Decimals > 0;
    const QRegularExpressionMatch match = (decimals ? decimal : whole).match(text);
    if (!match.hasMatch()) return std::nullopt;
    QString number = match.captured(1);
    // The C locale wants a dot whatever the user's settings are: "23,976" is read as 23.976.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    // A run of several hundred digits overflows a double and counts as unreadable.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Invalid is for text that no further digits can mend, Intermediate for text that may still grow
// into a value. Signs and spaces are Invalid here, though ReadFieldValue takes them.
TTypingState CheckTyping(TValueField field, const QString& text) {
    if (text.isEmpty()) return TTypingState::Intermediate;
    const TValueRange range = ValueRange(field);
    static const QRegularExpression shape(QStringLiteral("^(\\d*)(?:([.,])(\\d*))?$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch()) return TTypingState::Invalid;
    const bool separator = match.hasCaptured(2);
    if (separator && range.Decimals == 0) return TTypingState::Invalid;
    if (match.captured(3).size() > range.Decimals) return TTypingState::Invalid;
    // A missing whole part is filled in, so ".5" is converted as "0.5", and a trailing separator
    // is left out.
    QString number = match.captured(1).isEmpty() ? QStringLiteral("0") : match.captured(1);
    if (!match.captured(3).isEmpty()) number += QLatin1Char('.') + match.captured(3);
    const double value = QLocale::c().toDouble(number);
    // More digits only make the number larger.
    if (value > range.Maximum) return TTypingState::Invalid;
    if (match.captured(1).isEmpty() && match.captured(3).isEmpty())
        return TTypingState::Intermediate;  // a separator alone
    if (separator && match.captured(3).isEmpty()) return TTypingState::Intermediate;
    // Too small is not yet wrong: "48" in the sampling field can still become 48000.
    if (value < range.Minimum) return TTypingState::Intermediate;
    return TTypingState::Acceptable;
}

// The checks go from unreadable to out of range to odd, and the first that fails gives the
// message; nullopt means that none did.
std::optional<QString> ValueProblem(TValueField field, const QString& text,
                                    const QString& videoCodec, const QString& audioCodec) {
    const TValueRange range = ValueRange(field, videoCodec, audioCodec);
    const QString prefix = QStringLiteral("Please input valid %1: ").arg(ValueFieldName(field));
    const QString shown = text.trimmed();
    const std::optional<double> value = ReadFieldValue(field, text);
    if (!value) {
        return prefix + QStringLiteral("\"%1\" is not a %2")
                            .arg(shown, range.Decimals > 0 ? QStringLiteral("number")
                                                           : QStringLiteral("whole number"));
    }
    if (*value < range.Minimum || *value > range.Maximum) {
        QString message = prefix + QStringLiteral("%1 is not from %2 to %3 %4")
                                       .arg(shown, numberText(range.Minimum),
                                            numberText(range.Maximum), range.Unit);
        // With EvenOnly set, NarrowedBy explains the even sizes and not the limits, so it would
        // name the wrong cause here.
        if (!range.NarrowedBy.isEmpty() && !range.EvenOnly)
            message += QStringLiteral(", which %1 takes").arg(range.NarrowedBy);
        return message;
    }
    // An even-only field takes whole numbers, so the remainder is exactly 0 or 1: 853 leaves 1 and
    // is refused.
    if (range.EvenOnly && std::fmod(*value, 2.0) != 0.0) {
        return prefix +
               QStringLiteral("%1 is odd; %2 takes even sizes only").arg(shown, range.NarrowedBy);
    }
    return std::nullopt;
}

QList<QSize> FixedFrameSizes(const QString& videoCodec) {
    if (isOneOf(videoCodec, {"h263"})) {
        return {QSize(128, 96), QSize(176, 144), QSize(352, 288), QSize(704, 576),
                QSize(1408, 1152)};
    }
    return {};
}

std::optional<QString> FrameSizeProblem(int width, int height, const QString& videoCodec) {
    const QList<QSize> sizes = FixedFrameSizes(videoCodec);
    // An empty list means no limit of this kind, so each size passes. With a list, both sides must
    // match in order: for h263, 176x144 passes and 144x176 does not.
    if (sizes.isEmpty() || sizes.contains(QSize(width, height))) return std::nullopt;
    QStringList names;
    for (const QSize& s : sizes) names << QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    // The early return ensures that there is a name to take, which takeLast needs. The last one is
    // set apart to follow the "and".
    const QString last = names.takeLast();
    // An arg call with one value fills the lowest place still open, so the width lands in %4 and
    // the height in %5; swapping the two calls would swap the sides.
    return QStringLiteral(
               "Please input valid Resolution: the device's %1 video makes only %2 and %3, not "
               "%4x%5")
        .arg(videoCodec, names.join(QStringLiteral(", ")), last)
        .arg(width)
        .arg(height);
}

}  // namespace quenlix
