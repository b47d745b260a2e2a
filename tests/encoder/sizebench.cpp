// The output size estimate against real outputs (bench/size.sh runs it).
//
//   quenlix_sizebench PROGRAM_FOLDER CLIP...
//
// QUENLIX_SIZEBENCH_ONLY, when set, is a regular expression: only the pairings whose
// "format videocodec audiocodec" it matches are measured.
//
// For every container of the device files in PROGRAM_FOLDER, with each pairing of codecs the
// device files use with it (the model with the smallest frame stands for the pairing), at the
// "Best" and "Low" levels: converts each CLIP with the real encoder and prints one line
//   format vcodec acodec level clip seconds payload_bytes estimate_bytes real_bytes error_%
// where payload is the streams' bit rates times the duration, without any overhead. Then, per
// format, the overhead fitted over the clips (real - payload - the encoder's start against the
// duration, least squares; RateControlStartSeconds gives the start):
//   overhead FORMAT fixed_bytes bytes_per_second
// and the largest error of the estimate per format:
//   worst FORMAT error_%

#include "encoder/DurationParser.h"
#include "encoder/ExecuteStringCalculator.h"
#include "encoder/FileInfoParser.h"
#include "encoder/OutputSizeEstimate.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace quenlix;

namespace {

// The values stay as text so that an empty one, a setting the device file leaves out, can be told
// from a zero; parametersFor depends on that difference.
struct Level {
    QString VideoBitRate, FrameRate, AudioBitRate, Sampling, Channels;
};

// One model's settings standing for a format and codec combination. Format also serves as the
// output's file extension and as the key under which the samples are grouped.
struct Pairing {
    QString Format, VideoCodec, AudioCodec, Model;
    int Width = 0, Height = 0;
    Level Best, Low;
};

// Descends one element per path segment, so "Video/BitRate" goes to Video and then to BitRate. A
// missing element yields a null one whose own children are null too, so a broken path ends as
// empty text.
QString childText(const QDomElement& parent, const QString& path) {
    QDomElement e = parent;
    for (const QString& name : path.split(QLatin1Char('/'))) e = e.firstChildElement(name);
    return e.text().trimmed();
}

Level readLevel(const QDomElement& model, const QString& level) {
    const QDomElement q =
        model.firstChildElement(QStringLiteral("Qualities")).firstChildElement(level);
    // Level is filled by position: this order must stay that of its declaration, or the text of
    // one setting lands silently in another.
    return Level{childText(q, QStringLiteral("Video/BitRate")),
                 childText(q, QStringLiteral("Video/FrameRate")),
                 childText(q, QStringLiteral("Audio/BitRate")),
                 childText(q, QStringLiteral("Audio/Sampling")),
                 childText(q, QStringLiteral("Audio/Channels"))};
}

// Reads the device files and keeps one model per key of format, video codec and audio codec. The
// folder must end in a slash, since the file names are appended directly. A file that cannot be
// opened or parsed is passed over, and the result comes in key order because QMap sorts.
QList<Pairing> pairings(const QString& folder) {
    QMap<QString, Pairing> found;
    for (const char* file :
         {"MediaPlayer.dat", "MobilePhone.dat", "PocketComputer.dat", "GameConsole.dat"}) {
        QFile f(folder + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QDomDocument doc;
        if (!doc.setContent(&f)) continue;
        const QDomNodeList models = doc.elementsByTagName(QStringLiteral("Model"));
        for (int i = 0; i < models.size(); ++i) {
            const QDomElement m = models.at(i).toElement();
            Pairing p;
            p.Format = childText(m, QStringLiteral("FileFormat"));
            p.VideoCodec = childText(m, QStringLiteral("VideoCodec"));
            p.AudioCodec = childText(m, QStringLiteral("AudioCodec"));
            p.Model = childText(m, QStringLiteral("Name"));
            p.Width = childText(m, QStringLiteral("ResolutionX")).toInt();
            p.Height = childText(m, QStringLiteral("ResolutionY")).toInt();
            p.Best = readLevel(m, QStringLiteral("Best"));
            p.Low = readLevel(m, QStringLiteral("Low"));
            // A missing or unreadable size reads as 0 and would win every comparison for the
            // smallest frame below, so such a model is dropped first.
            if (p.Width <= 0 || p.Height <= 0) continue;
            const QString key =
                p.Format + QLatin1Char(' ') + p.VideoCodec + QLatin1Char(' ') + p.AudioCodec;
            // The smaller area wins: 320x240 (76800) replaces 640x480 (307200), while an equal
            // area keeps the model found earlier. contains() is tested first so that found[key]
            // never inserts an empty entry.
            if (!found.contains(key) || p.Width * p.Height < found[key].Width * found[key].Height)
                found.insert(key, p);
        }
    }
    return found.values();
}

// The quality is the numeric code of a TQualityLevel and is cast unchecked, so it has to be a
// valid code and belong to the same level as the texts in l.
TCommonConversionParameters parametersFor(const Pairing& p, const Level& l, int quality) {
    TCommonConversionParameters c;
    c.VideoCodec = p.VideoCodec;
    c.AudioCodec = p.AudioCodec;
    c.FileFormat = p.Format;
    c.Width = p.Width;
    c.Height = p.Height;
    c.Volume = 100;
    c.VideoQuality = static_cast<TQualityLevel>(quality);
    c.AudioQuality = static_cast<TQualityLevel>(quality);
    // Each setting is a pair of flag and number. Text "384" gives false and 384; empty text gives
    // true and 0, where the flag marks the 0 as no real setting.
    c.UseVideoBitRateFromDataBase = l.VideoBitRate.isEmpty();
    c.VideoBitRate = l.VideoBitRate.toDouble();
    c.UseFrameRateFromDataBase = l.FrameRate.isEmpty();
    c.FrameRate = l.FrameRate.toDouble();
    c.UseAudioBitRateFromDataBase = l.AudioBitRate.isEmpty();
    c.AudioBitRate = l.AudioBitRate.toDouble();
    c.UseSamplingFromDataBase = l.Sampling.isEmpty();
    c.Sampling = l.Sampling.toInt();
    c.UseChannelsCountFromDataBase = l.Channels.isEmpty();
    // Unlike the settings above, an empty channel count is stored as 2 rather than 0, with the
    // flag still set.
    c.Channels = static_cast<std::uint8_t>(l.Channels.isEmpty() ? 2 : l.Channels.toInt());
    c.OverwriteMode = TOverwriteMode::Replace;
    return c;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: quenlix_sizebench PROGRAM_FOLDER CLIP...\n");
        return 2;
    }
    // The trailing slash is needed by pairings(), which joins the file names on without a
    // separator.
    QString folder = QDir(args.at(1)).absolutePath() + QLatin1Char('/');
    setProgramFolder(folder);
    QTemporaryDir out;

    // The payload kept here includes the encoder's start, unlike the payload column printed for
    // each run.
    struct Sample {
        double seconds, payload, real, estimate;
    };
    QMap<QString, QList<Sample>> byFormat;
    // Without the variable the pattern is empty and matches every pairing. The match is not
    // anchored, so a part of the "format videocodec audiocodec" text is enough.
    const QRegularExpression only(qEnvironmentVariable("QUENLIX_SIZEBENCH_ONLY"));
    for (const Pairing& p : pairings(folder)) {
        if (!only.match(p.Format + ' ' + p.VideoCodec + ' ' + p.AudioCodec).hasMatch()) continue;
        // These are the codes of TQualityLevel::Best and TQualityLevel::Low; the same number
        // selects the texts and goes into the parameters.
        for (int level : {0, 3}) {
            const Level& l = level == 0 ? p.Best : p.Low;
            const TCommonConversionParameters params = parametersFor(p, l, level);
            for (const QString& clip : args.mid(2)) {
                TFileInfo info;
                TFileInfoParser(clip).Probe(info);
                const QString output = out.filePath(QStringLiteral("out.") + p.Format);
                // Runs of one format share this path, so the last output is removed first;
                // otherwise its size could be taken for that of a run that wrote nothing.
                QFile::remove(output);
                TExecStrCalculator calc;
                calc.FileInfo = info;
                calc.Parameters = params;
                calc.SourceFile = clip;
                calc.DestinationFile = output;
                const TEncoderCommand command = calc.CalculateCommand();
                QProcess encoder;
                // With both channels merged, the text read below also holds what the encoder wrote
                // to its error channel, whose tail goes into the "failed" line.
                encoder.setProcessChannelMode(QProcess::MergedChannels);
                encoder.start(command.Program, command.Arguments);
                encoder.waitForFinished(-1);
                const QByteArray said = encoder.readAll();
                const double real = QFileInfo(output).size();
                const auto rates = OutputRates(info, params);
                const auto estimate = EstimateOutputSize(info, params);
                const double seconds = TDurationParser(info.Duration).TotalTenths() / 10.0;
                // An encoder that did not start leaves no file, so real is 0 and the run counts as
                // failed. This check also guards the dereferences of rates and estimate below, and
                // keeps failed runs out of the fit.
                if (encoder.exitCode() != 0 || real <= 0 || !rates || !estimate) {
                    std::printf("failed %s %s %s %s %s: %s\n", qPrintable(p.Format),
                                qPrintable(p.VideoCodec), qPrintable(p.AudioCodec),
                                level == 0 ? "Best" : "Low", qPrintable(QFileInfo(clip).fileName()),
                                said.right(300).constData());
                    continue;
                }
                // Kilobits per second to bytes: 384 + 128 kb/s over 60 seconds is 512 * 1000 / 8 *
                // 60 = 3840000.
                const double payload =
                    (rates->VideoKbps + rates->AudioKbps) * 1000.0 / 8.0 * seconds;
                // Signed, so a positive figure means the estimate was too large: 1100000 against a
                // real 1000000 gives +10.0.
                const double error = (double(*estimate) - real) / real * 100.0;
                std::printf("%-8s %-10s %-17s %-4s %-14s %5.1f %10.0f %10lld %10.0f %+6.1f\n",
                            qPrintable(p.Format), qPrintable(p.VideoCodec),
                            qPrintable(p.AudioCodec), level == 0 ? "Best" : "Low",
                            qPrintable(QFileInfo(clip).fileName()), seconds, payload,
                            static_cast<long long>(*estimate), real, error);
                // Output to a file or pipe is buffered in blocks; flushing shows each result as
                // soon as it is measured.
                std::fflush(stdout);
                // payload / seconds is the stream's bytes per second, so a start of 0.5 seconds at
                // 64000 bytes per second would add 32000 bytes.
                const double start = RateControlStartSeconds(p.VideoCodec) * payload / seconds;
                byFormat[p.Format].append(
                    Sample{seconds, payload + start, real, double(*estimate)});
            }
        }
    }
    // A format gets an entry only once a run of it succeeds, so one whose runs all failed has no
    // summary lines.
    for (auto it = byFormat.cbegin(); it != byFormat.cend(); ++it) {
        // real - payload - start = fixed + perSecond * seconds, fitted by least squares.
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, worst = 0;
        for (const Sample& s : it.value()) {
            const double y = s.real - s.payload;
            n += 1;
            sx += s.seconds;
            sy += y;
            sxx += s.seconds * s.seconds;
            sxy += s.seconds * y;
            worst = std::max(worst, std::abs((s.estimate - s.real) / s.real * 100.0));
        }
        // Overheads of 1500 bytes at 10 seconds and 2500 at 20 give d = 2 * 500 - 30 * 30 = 100,
        // perSecond = (2 * 65000 - 30 * 4000) / 100 = 100 and fixed = (4000 - 100 * 30) / 2 = 500.
        // With a single sample d is 0 and no slope can be found, so perSecond is 0 and fixed takes
        // the whole overhead.
        const double d = n * sxx - sx * sx;
        const double perSecond = d != 0 ? (n * sxy - sx * sy) / d : 0;
        const double fixed = n > 0 ? (sy - perSecond * sx) / n : 0;
        std::printf("overhead %-8s %10.0f %10.0f\n", qPrintable(it.key()), fixed, perSecond);
        std::printf("worst    %-8s %6.1f\n", qPrintable(it.key()), worst);
    }
    return 0;
}
