#include "encoder/ExecuteStringCalculator.h"

#include "common/GeneralUtils.h"
#include "common/helpers.h"
#include "encoder/CommandPieces.h"
#include "encoder/LevelCaps.h"
#include "encoder/NumberText.h"
#include "encoder/PadCalculator.h"
#include "encoder/TrackChoice.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace quenlix {

namespace {

// Numbers on the line are written with a point: the encoder reads them the same way whatever
// the user's language, while what the user sees elsewhere keeps the user's separator.
QString cappedDouble(double source, double cap) {
    return FloatToPointStr(source >= cap ? cap : source);
}

// The file name without its folder, cut before its first point.
QString titleOf(const QString& sourceFile) {
    const QString name = QFileInfo(sourceFile).fileName();
    const qsizetype point = name.indexOf(QLatin1Char('.'));
    return point < 0 ? name : name.left(point);
}

// Whether the picture is higher than it is wide as it is shown; false when its size cannot be
// read (Full Screen does not need it).
bool isPortrait(const QString& resolution, const QString& pixelAspect) {
    try {
        const TPadCalculator::TShownSize shown =
            TPadCalculator(resolution, 1, 1, pixelAspect).ShownSize();
        return shown.Height > shown.Width;
    } catch (const EConvertError&) {
        return false;
    }
}

// The video encoders that write a profile and a level into their streams.
bool writesProfileAndLevel(const QString& videoCodec) {
    return videoCodec == QLatin1String("libx264") || videoCodec == QLatin1String("libx265") ||
           videoCodec == QLatin1String("mpeg4");
}

// The channels of the sound a conversion takes: its track's count where the description gives
// one, else the probe's (0 not recognised, 1 mono, 2 stereo).
int soundChannels(const TFileInfo& info, const TLanguageSettings& languages) {
    const TTrackChoice choice = ChooseTracks(info, languages);
    if (choice.Sound >= 0 && info.SoundTracks[choice.Sound].Channels > 0)
        return info.SoundTracks[choice.Sound].Channels;
    return info.Channels;
}

CommandPieces buildCommand(const TFileInfo& info, const TCommonConversionParameters& p,
                           const QString& sourceFile, const QString& destinationFile) {
    QString frameRate = FloatToPointStr(p.FrameRate);
    QString videoBitRate = FloatToPointStr(p.VideoBitRate);
    QString audioBitRate = FloatToPointStr(p.AudioBitRate);
    QString channels = IntToStr(p.Channels);
    QString sampling = IntToStr(p.Sampling);
    // The frame: the device's, turned on its side for a portrait picture where the device turns
    // with its picture.
    const TDeviceLimits& limits = p.DeviceLimits;
    std::int32_t frameWidth = p.Width;
    std::int32_t frameHeight = p.Height;
    if (limits.Known && limits.Turns && frameWidth > frameHeight &&
        isPortrait(info.Resolution, info.PixelAspect)) {
        std::swap(frameWidth, frameHeight);
    }
    QString size = IntToStr(frameWidth) + QLatin1Char('x') + IntToStr(frameHeight);

    if (const std::optional<TLevelCaps> caps = LevelCaps(p.VideoQuality)) {
        if (p.UseFrameRateFromDataBase) {
            frameRate = cappedDouble(info.FrameRate, caps->FrameRate);
        }
        if (p.UseVideoBitRateFromDataBase) {
            videoBitRate = cappedDouble(info.BitRate, caps->VideoBitRate);
        }
    }
    if (const std::optional<TLevelCaps> caps = LevelCaps(p.AudioQuality)) {
        if (p.UseAudioBitRateFromDataBase) {
            audioBitRate = cappedDouble(info.AudioBitRate, caps->AudioBitRate);
        }
        if (p.UseSamplingFromDataBase) {
            sampling = IntToStr(info.Sampling >= caps->Sampling ? caps->Sampling : info.Sampling);
        }
        if (p.UseChannelsCountFromDataBase) {
            // The sound taken may be another track than the one the probe's Audio line reads, and
            // that line has no word for surround (5.1, 7.1): the track's own count decides.
            const int source = soundChannels(info, p.Languages);
            channels = IntToStr(source >= 2 ? caps->Channels : source);
        }
    }

    // Fit to Screen: scale keeping the aspect ratio the picture is shown in and fill the rest of
    // the frame with bands. The far band of each side takes whatever the near band and the
    // picture leave, so that the encoded frame is exactly the target frame even when the bands
    // cannot be equal. The encoder makes the picture exactly the size asked, in square pixels.
    bool horizontalBands = false;
    bool verticalBands = false;
    TPadResult pad;
    std::int32_t padRight = 0;
    std::int32_t padBottom = 0;
    const bool fitToScreen = p.ZoomMode == TZoomMode::FitToScreen;
    if (fitToScreen && limits.Known && !limits.ExactFrame) {
        // A device that shows any picture up to its frame: the picture keeps its shape and size,
        // shrunk where it is larger than the frame, and gets no bands.
        pad = TPadCalculator(info.Resolution, frameWidth, frameHeight, info.PixelAspect)
                  .CalculateWithoutBands();
        size = IntToStr(pad.ScaledWidth) + QLatin1Char('x') + IntToStr(pad.ScaledHeight);
    } else if (fitToScreen) {
        // Throws for a picture or frame without area: no line for that file.
        pad =
            TPadCalculator(info.Resolution, frameWidth, frameHeight, info.PixelAspect).Calculate();
        padRight = frameWidth - pad.ScaledWidth - pad.PadHorizontal;
        padBottom = frameHeight - pad.ScaledHeight - pad.PadVertical;
        horizontalBands = pad.PadHorizontal != 0 || padRight > 0;
        verticalBands = pad.PadVertical != 0 || padBottom > 0;
        size = IntToStr(pad.ScaledWidth) + QLatin1Char('x') + IntToStr(pad.ScaledHeight);
    } else if (frameWidth <= 0 || frameHeight <= 0) {
        // Full Screen stretches the picture to the frame: a frame without area has no picture.
        throw EConvertError(
            QStringLiteral("'%1x%2' is not a valid frame size").arg(p.Width).arg(p.Height));
    }

    const QString blank = QStringLiteral(" ");
    CommandPieces command(programFolder() + QStringLiteral("encoder/encoder"));
    command.blanks(blank).word(QStringLiteral("-i")).blanks(blank).quoted(sourceFile);
    command.option(QStringLiteral("-f"), p.FileFormat);
    command.option(QStringLiteral("-s"), size);
    command.option(QStringLiteral("-vcodec"), p.VideoCodec);
    command.option(QStringLiteral("-vol"), IntToStr(p.Volume));
    command.blanks(blank).word(QStringLiteral("-deinterlace")).blanks(blank);
    if (horizontalBands) {
        command.option(QStringLiteral("-padleft"), IntToStr(pad.PadHorizontal));
        command.option(QStringLiteral("-padright"), IntToStr(padRight));
    }
    if (verticalBands) {
        command.option(QStringLiteral("-padtop"), IntToStr(pad.PadVertical));
        command.option(QStringLiteral("-padbottom"), IntToStr(padBottom));
    }
    command.option(QStringLiteral("-r"), frameRate);
    command.option(QStringLiteral("-b"), videoBitRate + QLatin1Char('k'));
    if (p.HoldVideoBitRate && !limits.Known) {
        command.option(QStringLiteral("-maxrate"), videoBitRate + QLatin1Char('k'));
        command.option(QStringLiteral("-bufsize"),
                       FloatToPointStr(2 * videoBitRate.toDouble()) + QLatin1Char('k'));
    }
    if (limits.Known) {
        // What the device decodes: the codec's profile and level where the encoder writes them,
        // and the rate no second of the output may pass, kept over a buffer of the rest.
        if (writesProfileAndLevel(p.VideoCodec)) {
            command.option(QStringLiteral("-profile:v"), limits.Profile);
            command.option(QStringLiteral("-level"), limits.Level);
        }
        // Held to its own rate as well where that is lower (the device's buffer then stays the
        // smaller of the two).
        const bool hold =
            p.HoldVideoBitRate && videoBitRate.toDouble() < limits.EncoderMaxRateKbps();
        command.option(QStringLiteral("-maxrate"),
                       (hold ? videoBitRate : FloatToPointStr(limits.EncoderMaxRateKbps())) +
                           QLatin1Char('k'));
        command.option(QStringLiteral("-bufsize"),
                       FloatToPointStr(
                           hold ? std::min(limits.EncoderBufferKbits(), 2 * videoBitRate.toDouble())
                                : limits.EncoderBufferKbits()) +
                           QLatin1Char('k'));
    }
    command.option(QStringLiteral("-acodec"), p.AudioCodec);
    command.option(QStringLiteral("-ab"), audioBitRate + QLatin1Char('k'));
    command.option(QStringLiteral("-ac"), channels);
    command.option(QStringLiteral("-ar"), sampling);
    command.option(QStringLiteral("-async"), QStringLiteral("100"));
    if (limits.Known && limits.SoundRequired) {
        command.blanks(blank).word(QStringLiteral("-needsound"));
    }
    if (limits.Known && limits.MoovFirst && HasMovIndex(p.FileFormat)) {
        command.option(QStringLiteral("-movflags"), QStringLiteral("+faststart"));
    }
    command.blanks(blank).word(QStringLiteral("-title")).blanks(blank).quoted(titleOf(sourceFile));
    // A creation time that cannot be read leaves the option out: the encoder refuses an empty
    // time stamp.
    if (const QString stamp = p.KeepOriginalDates ? FileCreationTimeText(sourceFile) : QString();
        !stamp.isEmpty()) {
        command.blanks(blank).word(QStringLiteral("-timestamp")).blanks(blank).quoted(stamp);
    }
    // The sound and subtitles chosen for the file, where they are not the encoder's own choice.
    AddTrackOptions(command, info, ChooseTracks(info, p.Languages));
    command.blanks(blank).word(QStringLiteral("-bitexact")).blanks(blank);
    command.word(QStringLiteral("-y")).blanks(blank);
    command.quoted(destinationFile);
    return command;
}

}  // namespace

bool HasMovIndex(const QString& fileFormat) {
    static const QStringList formats = {"mp4", "3gp", "3g2", "psp", "ipod", "mov"};
    return formats.contains(fileFormat);
}

QString TExecStrCalculator::Calculate() {
    return buildCommand(FileInfo, Parameters, SourceFile, DestinationFile).text();
}

TEncoderCommand TExecStrCalculator::CalculateCommand() {
    const CommandPieces command = buildCommand(FileInfo, Parameters, SourceFile, DestinationFile);
    return TEncoderCommand{command.program(), command.arguments(), command.text()};
}

}  // namespace quenlix
