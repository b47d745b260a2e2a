/*
 * Runs the built encoder for tests and measures the files it made with ffmpeg and ffprobe.
 * runEncoder() gathers exit data and both output streams, and the methods of EncoderResult split
 * the error text into messages and progress values. Most measuring functions get a tool's standard
 * output from runTool() and parse it; a tool that fails is noticed only through missing or
 * unusable text. planePsnr() starts ffmpeg itself because its figures arrive in the log. The tools
 * are found through the search path, so they must be installed.
 */
#include "EncoderTestKit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace quenlix::test {

namespace {

// Runs a tool and gives its standard output (empty when it cannot be started).
QByteArray runTool(const QString& program, const QStringList& args) {
    QProcess process;
    // With the null device as input a tool cannot wait for keys or take them from the terminal.
    // The exit status is not examined, so callers judge by the text they get, which may be partial
    // after a timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted(30000)) return {};
    process.waitForFinished(120000);
    return process.readAllStandardOutput();
}

}  // namespace

QString encoderProgram() {
    // QUENLIX_BIN_DIR must be defined by the build as a string literal, since it is joined to the
    // rest at compile time.
    return QStringLiteral(QUENLIX_BIN_DIR "/encoder/encoder");
}

// Splits at CR as well as LF, because progress text may be ended by a bare CR. A CR LF pair leaves
// an empty piece, which is dropped along with the pieces holding "time=".
QStringList EncoderResult::messageLines() const {
    QStringList lines;
    const QStringList pieces =
        QString::fromUtf8(errorText).split(QRegularExpression(QStringLiteral("[\r\n]")));
    for (const QString& piece : pieces)
        if (!piece.isEmpty() && !piece.contains(QLatin1String("time="))) lines << piece;
    return lines;
}

QList<int> EncoderResult::progressTenths() const {
    QList<int> values;
    // Requires exactly one decimal and then a blank: "time=12.3 " gives 123, while "time=12.34 "
    // is not counted.
    static const QRegularExpression time(QStringLiteral("time=(\\d+)\\.(\\d) "));
    auto it = time.globalMatch(QString::fromUtf8(errorText));
    while (it.hasNext()) {
        const auto match = it.next();
        values << match.captured(1).toInt() * 10 + match.captured(2).toInt();
    }
    return values;
}

EncoderResult runEncoder(const QStringList& args, const RunSettings& settings) {
    EncoderResult result;
    QProcess process;
    if (!settings.workingDirectory.isEmpty())
        process.setWorkingDirectory(settings.workingDirectory);
    // Replaces the whole environment instead of adding to the inherited one.
    if (settings.environment) process.setProcessEnvironment(*settings.environment);
    if (settings.stdinFromNull) process.setStandardInputFile(QProcess::nullDevice());
    process.start(encoderProgram(), args);
    result.started = process.waitForStarted(30000);
    if (!result.started) return result;
    // QProcess collects both streams in memory while it waits, so the encoder does not block on a
    // full pipe. After a timeout it is killed and waited for again, so that the status and the
    // output so far can be read; `finished` stays false to tell this case apart.
    result.finished = process.waitForFinished(settings.timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    result.exitStatus = process.exitStatus();
    result.exitCode = process.exitCode();
    result.errorText = process.readAllStandardError();
    result.outputText = process.readAllStandardOutput();
    return result;
}

// Gives the first stream of the type, or an empty object when there is none or the "streams" list
// is missing.
QJsonObject probeStream(const QJsonObject& probed, const QString& type) {
    const QJsonArray streams = probed.value(QLatin1String("streams")).toArray();
    for (const auto& s : streams) {
        QJsonObject stream = s.toObject();
        if (stream.value(QLatin1String("codec_type")).toString() == type) return stream;
    }
    return {};
}

// Frames count from 0, and the comma in the filter is escaped because a bare one would start a new
// filter. Nothing is scaled, so width and height must be the file's own: at one byte per pixel,
// 64x48 needs exactly 3072 bytes. A frame past the end gives an empty array.
QByteArray decodeGreyFrame(const QString& path, int frameNumber, int width, int height) {
    QByteArray raw =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(frameNumber),
                 QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                 QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                 QStringLiteral("-")});
    if (raw.size() != width * height) return {};
    return raw;
}

// Mixes to mono at 8000 Hz with 16-bit samples and leaves out trimSeconds at both ends. One second
// trimmed by 0.25 drops 2000 samples at each end and averages the middle 4000. The result is in
// sample units; -1 means nothing was left to measure.
double audioRms(const QString& path, double trimSeconds) {
    const QByteArray raw =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"),
                 QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-f"),
                 QStringLiteral("s16le"), QStringLiteral("-")});
    const qsizetype samples = raw.size() / 2;
    const qsizetype skip = static_cast<qsizetype>(trimSeconds * 8000);
    if (samples <= 2 * skip) return -1;
    double sum = 0;
    for (qsizetype i = skip; i < samples - skip; ++i) {
        const double v = qFromLittleEndian<qint16>(raw.constData() + 2 * i);
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(samples - 2 * skip));
}

int countVideoFrames(const QString& path) {
    const QByteArray text =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    bool ok = false;
    // Text that is not a number, such as none at all when ffprobe fails, gives -1 and not a count
    // of 0.
    const int frames = text.trimmed().toInt(&ok);
    return ok ? frames : -1;
}

// Packets come in decoding order, where a picture shown later may stand before an earlier one. So
// twice the wanted number is read (10 for a count of 5), sorted, and then cut to the first
// `count`.
QList<double> firstPictureTimes(const QString& path, int count) {
    const QByteArray text = runTool(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
         QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
         QStringLiteral("-read_intervals"), QStringLiteral("%+#%1").arg(count * 2),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    QList<double> times;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray time = line.split(',').value(0).trimmed();  // side data may follow
        if (!time.isEmpty()) times << time.toDouble();
    }
    std::sort(times.begin(), times.end());
    return times.mid(0, count);
}

bool ffmpegHasEncoder(const QString& name) {
    const QByteArray list = runTool(QStringLiteral("ffmpeg"),
                                    {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")});
    for (const QByteArray& line : list.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // The first word of a listing line holds flags and the second the name. It is compared
        // whole, so "libx264" is not satisfied by "libx264rgb".
        if (words.size() >= 2 && words[1] == name.toLatin1()) return true;
    }
    return false;
}

QStringList temporaryOutputs(const QString& folder) {
    // Without QDir::Hidden these names, which begin with a dot, would not be listed.
    return QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
}

QByteArray videoFramesHash(const QString& path) {
    const QByteArray text =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-f"),
                 QStringLiteral("framemd5"), QStringLiteral("-")});
    // Only the frame hashes count, not the header comments.
    QByteArray hashes;
    // The hash is the last comma-separated field, so timestamps do not matter but the order and
    // number of frames do. The empty piece after the final line feed adds one more line feed, so
    // the result is not empty even without frames.
    for (const QByteArray& line : text.split('\n'))
        if (!line.startsWith('#')) hashes += line.mid(line.lastIndexOf(',') + 1).trimmed() + '\n';
    return hashes;
}

// Both inputs get new times from their frame numbers, frame N at N milliseconds, so pictures are
// paired by position whatever their timestamps. referenceFilters must name at least one filter,
// for instance "null", as a comma follows it in the graph.
PlanePsnr planePsnr(const QString& path, const QString& reference,
                    const QString& referenceFilters) {
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // ffmpeg logs the PSNR summary to standard error, so the channels are merged and read as one.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-i"),
                  path, QStringLiteral("-i"), reference, QStringLiteral("-lavfi"),
                  QStringLiteral("[0:v]settb=AVTB,setpts=N*1000[a];"
                                 "[1:v]%1,settb=AVTB,setpts=N*1000[b];[a][b]psnr")
                      .arg(referenceFilters),
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    PlanePsnr result;
    if (!ffmpeg.waitForStarted(30000) || !ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return result;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("PSNR y:([0-9.]+|inf) u:([0-9.]+|inf) v:([0-9.]+|inf)"))
            .match(QString::fromUtf8(ffmpeg.readAll()));
    if (!match.hasMatch()) return result;
    const auto value = [&match](int n) {
        // Identical planes are reported as "inf", which becomes INFINITY and so passes any lower
        // limit a test sets.
        return match.captured(n) == QLatin1String("inf") ? INFINITY : match.captured(n).toDouble();
    };
    result.y = value(1);
    result.u = value(2);
    result.v = value(3);
    return result;
}

double lumaPsnr(const QString& path, const QString& reference, const QString& referenceFilters) {
    return planePsnr(path, reference, referenceFilters).y;
}

}  // namespace quenlix::test
