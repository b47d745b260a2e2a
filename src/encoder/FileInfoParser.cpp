#include "encoder/FileInfoParser.h"

#include "common/GeneralUtils.h"
#include "common/helpers.h"
#include "encoder/MediaDescriber.h"
#include "encoder/NumberText.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace quenlix {

namespace {

constexpr double kBytesPerMiB = 1048576.0;

// Checked text operations over one description line. Positions are 0-based; a position of -1
// stands for a marker that was not found. No operation reads outside the text.

// `count` characters from `start`; nothing when the count is not positive or the start lies
// beyond the text.
QString copyText(const QString& text, qsizetype start, qsizetype count) {
    if (count <= 0 || start < 0 || start >= text.size()) {
        return QString();
    }
    return text.mid(start, count);
}

// The text from `start` to the end; nothing when `start` lies beyond the text.
QString textFrom(const QString& text, qsizetype start) {
    if (start < 0 || start >= text.size()) {
        return QString();
    }
    return text.mid(start);
}

// Removes everything up to and including the character at `index` and `extra` characters after
// it. A marker that was not found (index -1) removes only the `extra` characters.
void removeThrough(QString& text, qsizetype index, qsizetype extra) {
    const qsizetype count = index + 1 + extra;
    if (count > 0) {
        text.remove(0, qMin(count, text.size()));
    }
}

// The text without its last `count` characters.
QString withoutLast(const QString& text, qsizetype count) {
    return text.left(qMax<qsizetype>(0, text.size() - count));
}

qsizetype commaIn(const QString& text) {
    return text.indexOf(QLatin1Char(','));
}

// Reads `number` as an integer; a failure names `field`, the text as it stood in the line (such
// as "N/A" for a bit rate, whose number is what is left once its unit is cut).
std::int32_t readInteger(const QString& number, const QString& field) {
    try {
        return StrToInt(number);
    } catch (const EConvertError&) {
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(field));
    }
}

void readChannelWord(const QString& word, TFileInfo& info) {
    if (word == QLatin1String("mono")) {
        info.Channels = 1;
    } else if (word == QLatin1String("stereo")) {
        info.Channels = 2;
    }
}

// A line that says why the file cannot be converted; it carries none of the other markers.
const QLatin1String kRefusalMarker("Cannot convert:");

// A picture size followed by the shape of its pixels and of the picture, as ffmpeg writes it:
// "720x576 [SAR 64:45 DAR 16:9]".
const QRegularExpression& sizeWithAspect() {
    static const QRegularExpression pattern(
        QStringLiteral("^(.*\\S) \\[SAR (\\d+:\\d+) DAR \\d+:\\d+\\]$"));
    return pattern;
}

// A field of its own that gives the container's pixel shape where it differs from the stream's:
// "SAR 64:45 DAR 16:9".
const QRegularExpression& containerAspect() {
    static const QRegularExpression pattern(QStringLiteral("^SAR (\\d+:\\d+) DAR \\d+:\\d+$"));
    return pattern;
}

// Takes the pixel shape from the picture size's field, and then from a field of its own among
// the fields left of the line (which is taken out of them); the later one holds.
void readAspect(QString& line, TFileInfo& info) {
    if (const QRegularExpressionMatch match = sizeWithAspect().match(info.Resolution);
        match.hasMatch()) {
        info.Resolution = match.captured(1);
        info.PixelAspect = match.captured(2);
    }
    QStringList fields = line.split(QStringLiteral(", "));
    for (qsizetype k = 0; k < fields.size(); ++k) {
        if (const QRegularExpressionMatch match = containerAspect().match(fields[k]);
            match.hasMatch()) {
            info.PixelAspect = match.captured(1);
            fields.removeAt(k);
            line = fields.join(QStringLiteral(", "));
            return;
        }
    }
}

// One line of the description, in four steps; each step sees what the steps before it left.
void parseLine(QString line, TFileInfo& info) {
    if (const QString trimmed = line.trimmed(); trimmed.startsWith(kRefusalMarker)) {
        info.RefusalReason = trimmed.mid(kRefusalMarker.size()).trimmed();
        return;
    }

    // 1. "Duration: hh:mm:ss.t, start: ..., bitrate: ..." up to the first comma, which is cut.
    if (const qsizetype marker = line.indexOf(QLatin1String("Duration:")); marker >= 0) {
        info.Duration = copyText(line, marker + 10, commaIn(line) - (marker + 10));
        removeThrough(line, commaIn(line), 0);
    }

    // 2. "bitrate: N kb/s" to the end of the line.
    if (const qsizetype marker = line.indexOf(QLatin1String("bitrate:")); marker >= 0) {
        const QString field = textFrom(line, marker + 9);
        info.BitRate = readInteger(withoutLast(field, 5), field);
    }

    // 3. "Video: codec, pixel format, WxH[ [SAR x:y DAR x:y]][, stream bit rate], fps fps(r)".
    if (const qsizetype marker = line.indexOf(QLatin1String("Video:")); marker >= 0) {
        info.VideoCodec = copyText(line, marker + 7, commaIn(line) - (marker + 7));
        removeThrough(line, commaIn(line), 0);
        removeThrough(line, commaIn(line), 1);
        info.Resolution = copyText(line, 0, commaIn(line));
        info.PixelAspect.clear();
        removeThrough(line, commaIn(line), 1);
        readAspect(line, info);
        if (const qsizetype comma = commaIn(line); comma >= 0) {
            removeThrough(line, comma, 0);
        }
        if (const qsizetype fps = line.indexOf(QLatin1String(" fps(r)")); fps >= 0) {
            line.remove(fps, 7);
        }
        // The encoder writes its numbers with a point whatever the user's language, so the rate
        // is read with a point, not with the user's decimal separator.
        info.FrameRate = PointStrToFloat(line);
    }

    // 4. "Audio: codec, R Hz, channel word[, N kb/s]".
    if (const qsizetype marker = line.indexOf(QLatin1String("Audio:")); marker >= 0) {
        info.AudioCodec = copyText(line, marker + 7, commaIn(line) - (marker + 7));
        removeThrough(line, commaIn(line), 1);
        info.Sampling = readInteger(copyText(line, 0, line.indexOf(QLatin1String("Hz")) - 1), line);
        removeThrough(line, commaIn(line), 1);
        if (const qsizetype comma = commaIn(line); comma >= 0) {
            readChannelWord(copyText(line, 0, comma), info);
            removeThrough(line, comma, 1);
            info.AudioBitRate = readInteger(withoutLast(line, 5), line);
        } else {
            readChannelWord(line, info);
        }
    }
}

}  // namespace

QString UnsupportedFileMessage(const TFileInfo& info) {
    QString message = QString::fromLatin1(kUnsupportedFileText);
    if (!info.RefusalReason.isEmpty()) message += QLatin1Char('\n') + info.RefusalReason;
    return message;
}

TFileInfoArray WithClosingRecord(TFileInfoArray files) {
    files.append(TFileInfo());
    return files;
}

TFileInfoArray WithoutClosingRecord(TFileInfoArray array) {
    if (!array.isEmpty() && array.last().FilePath.isEmpty() && array.last().FileName.isEmpty()) {
        array.removeLast();
    }
    return array;
}

TFileInfoParser::TFileInfoParser(const QString& fileName) : FileName(fileName) {}

std::optional<QString> TFileInfoParser::Probe(TFileInfo& info) {
    // A path that names no file gets no encoder: its description would be empty anyway.
    if (FileSizeByName(FileName) <= 0) return std::nullopt;
    Parameters = QStringList{QStringLiteral("-i"), FileName};
    Execute(true);
    return ParseOutput(info);
}

std::optional<QString> TFileInfoParser::Probe(TFileInfo& info, MediaDescriber& describer) {
    if (FileSizeByName(FileName) <= 0) return std::nullopt;
    // An unfinished answer is read as far as it goes, as the output of an encoder that ended
    // half-way would be.
    Output = SplitLines(describer.describe(FileName).text);
    return ParseOutput(info);
}

std::optional<QString> TFileInfoParser::ParseOutput(TFileInfo& info) {
    TFileInfo local;
    try {
        for (const QString& line : Output) {
            parseLine(line, local);
        }
    } catch (const EConvertError& error) {
        // Nothing read so far is kept: the caller's record stays as it was.
        return QStringLiteral("The description of \"%1\" cannot be read: %2")
            .arg(FileName, error.message());
    }
    // The tracks, then the subtitle files beside the file.
    ReadTrackLines(Output, local.SoundTracks, local.SubtitleTracks, local.AudioStream);
    local.SubtitleTracks += SidecarSubtitles(FileName);
    local.SizeMB = double(FileSizeByName(FileName)) / kBytesPerMiB;
    local.FileName = QFileInfo(FileName).fileName();
    local.FilePath = FileName;
    info = local;
    return std::nullopt;
}

}  // namespace quenlix
