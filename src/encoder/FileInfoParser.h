#pragma once

#include "encoder/PipeParser.h"
#include "encoder/TrackDescription.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenlix {

class MediaDescriber;

// The media properties of one input file as the probe reads them.
struct TFileInfo {
    QString FileName;  // name without folder
    QString FilePath;  // the probed path, as given
    double SizeMB = 0;
    QString Duration;  // "hh:mm:ss.t"
    QString VideoCodec;
    QString AudioCodec;
    std::uint8_t Channels = 0;  // 0 not recognised, 1 mono, 2 stereo
    double BitRate = 0;         // overall, kb/s
    QString Resolution;         // "WxH"
    // The shape of a stored pixel, "x:y" (the description's "SAR x:y"); empty where the
    // description gives none, for square pixels.
    QString PixelAspect;
    double FrameRate = 0;
    double AudioBitRate = 0;  // kb/s
    std::int32_t Sampling = 0;
    // Why the encoder cannot convert the file, as its description's "Cannot convert:" line says
    // ("It has no video."); empty when it gave no reason.
    QString RefusalReason;
    // Every sound and subtitle track of the file (subtitle files beside it included, last), the
    // sound the encoder takes by itself (its stream, -1 for none), and the sound the user chose
    // for this file in the list (a stream, -1 for none: the run's rule chooses).
    QList<TSoundTrack> SoundTracks;
    QList<TSubtitleTrack> SubtitleTracks;
    int AudioStream = -1;
    int SoundChoice = -1;

    // Size, duration and video codec known: the file can be converted.
    bool IsConvertible() const {
        return SizeMB != 0 && !Duration.isEmpty() && !VideoCodec.isEmpty();
    }
};

using TFileInfoArray = QList<TFileInfo>;

// A progress window takes its files as one array: a record per file, in list order, then one
// empty closing record (TProgressFrm::Files, as the conversion list's GetFileInfos gives them).
// Everything else, the list's own files, the session, the run and the estimates, holds the files
// alone; these two cross at the forms' edge (the main window's Convert, the progress window's
// start), and nothing else knows of the closing record.
TFileInfoArray WithClosingRecord(TFileInfoArray files);
// The files of such an array: all but its last record, when that names no file.
TFileInfoArray WithoutClosingRecord(TFileInfoArray array);

// The text that refuses a file the list does not take.
inline constexpr char kUnsupportedFileText[] =
    "Sorry, the file format is unsuported or file is broken";
// The refusal of a file as the window's box and quenlix show it: kUnsupportedFileText and, on
// its next line, the probe's reason when it gave one.
QString UnsupportedFileMessage(const TFileInfo& info);

// Describes a file with the encoder and reads the description into a TFileInfo.
class TFileInfoParser : public TPipeParser {
public:
    explicit TFileInfoParser(const QString& fileName);

    // Runs the encoder with "-i" FileName and parses its standard error into `info`; returns
    // what ParseOutput returns. A path that names no file (or an empty one) leaves `info` as it
    // was without starting the encoder.
    std::optional<QString> Probe(TFileInfo& info);
    // The same through an encoder kept running for many descriptions.
    std::optional<QString> Probe(TFileInfo& info, MediaDescriber& describer);
    // Parses Output into `info`. A description that cannot be read leaves `info` as it was and
    // returns the text of the probe's "error" box; the caller decides whether to show it. Shows
    // nothing itself.
    std::optional<QString> ParseOutput(TFileInfo& info);

    QString FileName;
};

}  // namespace quenlix
