// The encoder's sense of time, on files whose time stamps or stated lengths are not what their data
// holds: a header that states hours for seconds, pictures that start late, time stamps damaged by
// a few bytes, a clock that jumps, sound that pauses, and phone footage whose pictures come at
// irregular times. The output lasts as long as the source's data, a damaged file ends with a
// reason instead of filling the disk or the memory, and sound and pictures stay together.
#include "EncoderTestKit.h"

#include "conversion/ConversionRun.h"
#include "encoder/DurationParser.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <sys/resource.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>

using namespace quenlix;
using namespace quenlix::test;

namespace {

const QString kDamaged = QStringLiteral(
    "The input's time stamps are damaged: the output grew beyond the input's length");
const QString kJumped =
    QStringLiteral("The input's time stamps are damaged: they jump forward by hours");
// Where a cut input ends and the length it states, in seconds.
const QRegularExpression kCut(
    QStringLiteral("^converted incompletely: the source ends at (\\d+) s of its stated (\\d+) s$"));

// A phone's settings for the device: 160x120 MPEG-4 at 15 fps, AAC, sound kept in step as the
// converter asks for it.
QStringList deviceArgs(int rate = 15) {
    return {QStringLiteral("-f"),      QStringLiteral("mp4"),     QStringLiteral("-s"),
            QStringLiteral("160x120"), QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
            QStringLiteral("-r"),      QString::number(rate),     QStringLiteral("-b"),
            QStringLiteral("200k"),    QStringLiteral("-acodec"), QStringLiteral("aac"),
            QStringLiteral("-ab"),     QStringLiteral("64k"),     QStringLiteral("-ar"),
            QStringLiteral("44100"),   QStringLiteral("-ac"),     QStringLiteral("2"),
            QStringLiteral("-async"),  QStringLiteral("100")};
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// ---- damage done to files, byte by byte, as a bad disk or a broken copy does it --------------

// Moves the presentation time of the `nth` PES packet with a time of stream `id` (0xE0: the first
// video stream, 0xC0: the first audio stream) of an MPEG program stream `seconds` later.
bool shiftPesTime(QByteArray& ps, quint8 id, int nth, double seconds) {
    auto* bytes = reinterpret_cast<quint8*>(ps.data());
    int seen = 0;
    for (qsizetype i = 0; i + 14 <= ps.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != id) continue;
        // An MPEG-2 PES header that carries a presentation time.
        if ((bytes[i + 6] & 0xC0) != 0x80 || !(bytes[i + 7] & 0x80)) continue;
        if (seen++ < nth) continue;
        quint8* p = bytes + i + 9;
        qint64 pts = (qint64(p[0] >> 1 & 7) << 30) | (qint64(p[1]) << 22) |
                     (qint64(p[2] >> 1) << 15) | (qint64(p[3]) << 7) | (p[4] >> 1);
        pts = (pts + qRound64(seconds * 90000)) & ((qint64(1) << 33) - 1);
        p[0] = static_cast<quint8>((p[0] & 0xF1) | ((pts >> 29) & 0x0E));
        p[1] = static_cast<quint8>(pts >> 22);
        p[2] = static_cast<quint8>(((pts >> 14) & 0xFE) | 1);
        p[3] = static_cast<quint8>(pts >> 7);
        p[4] = static_cast<quint8>(((pts << 1) & 0xFE) | 1);
        return true;
    }
    return false;
}

// Gives the `nth` sound chunk in an AVI's index the size `bytes`: the sound after it is placed
// as much later as that many bytes last.
bool damageAviIndex(QByteArray& avi, int nth, quint32 bytes) {
    const qsizetype index = avi.lastIndexOf("idx1");
    if (index < 0 || index + 8 > avi.size()) return false;
    const qsizetype end = std::min<qsizetype>(
        avi.size(), index + 8 + qFromLittleEndian<quint32>(avi.constData() + index + 4));
    int seen = 0;
    for (qsizetype entry = index + 8; entry + 16 <= end; entry += 16) {
        if (avi.mid(entry + 2, 2) != "wb" || seen++ < nth) continue;
        qToLittleEndian<quint32>(bytes, avi.data() + entry + 12);
        return true;
    }
    return false;
}

// The boxes of an MP4 file: where each starts, its size and type, the containers walked into.
struct Box {
    qsizetype offset;
    qsizetype size;
    QByteArray type;
    int depth;
};

QList<Box> boxes(const QByteArray& mp4, qsizetype from, qsizetype to, int depth = 0) {
    static const QList<QByteArray> containers{"moov", "trak", "mdia", "mvex"};
    QList<Box> found;
    for (qsizetype at = from; at + 8 <= to;) {
        qsizetype size = qFromBigEndian<quint32>(mp4.constData() + at);
        if (size == 0) size = to - at;
        if (size < 8 || at + size > to) break;
        const Box box{at, size, mp4.mid(at + 4, 4), depth};
        found << box;
        if (containers.contains(box.type)) found += boxes(mp4, at + 8, at + size, depth + 1);
        at += size;
    }
    return found;
}

// Makes an MP4's header state `seconds` for the movie and every track, as a recorder that wrote
// the header before it knew the length does: the movie, track, media and fragment headers.
bool stateLength(QByteArray& mp4, double seconds) {
    quint32 movieScale = 0;
    bool patched = false;
    const auto put = [&](qsizetype at, bool wide, quint32 scale) {
        const double units = seconds * scale;
        if (wide)
            qToBigEndian<quint64>(static_cast<quint64>(units), mp4.data() + at);
        else
            qToBigEndian<quint32>(static_cast<quint32>(std::min(units, 4294967294.0)),
                                  mp4.data() + at);
        patched = true;
    };
    for (const Box& box : boxes(mp4, 0, mp4.size())) {
        const qsizetype body = box.offset + 8;
        const bool wide = mp4.at(body) == 1;  // version 1: 64-bit times
        if (box.type == "mvhd") {
            movieScale = qFromBigEndian<quint32>(mp4.constData() + body + (wide ? 20 : 12));
            put(body + (wide ? 24 : 16), wide, movieScale);
        } else if (box.type == "tkhd") {
            put(body + (wide ? 28 : 20), wide, movieScale);
        } else if (box.type == "mdhd") {
            const quint32 scale =
                qFromBigEndian<quint32>(mp4.constData() + body + (wide ? 20 : 12));
            put(body + (wide ? 24 : 16), wide, scale);
        } else if (box.type == "mehd") {
            put(body + 4, wide, movieScale);
        }
    }
    return patched && movieScale > 0;
}

// Where the last movie fragment of an MP4 starts, -1 without one.
qsizetype lastFragment(const QByteArray& mp4) {
    qsizetype last = -1;
    for (const Box& box : boxes(mp4, 0, mp4.size()))
        if (box.type == "moof" && box.depth == 0) last = box.offset;
    return last;
}

// ---- running the encoder with its memory watched --------------------------------------------

struct WatchedRun {
    EncoderResult result;
    qint64 peakKb = 0;  // the most memory the encoder held (VmHWM)
};

qint64 peakMemoryKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// An encoder built with AddressSanitizer reserves terabytes of address space for its shadow
// memory at start, which no address space limit leaves room for: there, the sanitizer's own
// limit on the memory the encoder holds takes its place. Its quarantine of freed blocks (256 MB
// by default) is kept to 16 MB, so that the peak measured is still the encoder's own memory
// (and the sanitizer's fixed share of it), not what the sanitizer holds back for its checks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Runs the encoder, noting its peak memory until it ends. Its output may not pass 300 MB and its
// memory 4 GB, so that a conversion that runs away ends here instead of filling the machine.
WatchedRun runWatched(const QStringList& args, int timeoutMs = 120000) {
    WatchedRun run;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (kAddressSanitizer) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
        if (!options.isEmpty()) options += QLatin1Char(':');
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           options + QLatin1String("hard_rss_limit_mb=4096:quarantine_size_mb=16"));
        process.setProcessEnvironment(environment);
    }
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{300LL << 20, 300LL << 20};
        ::setrlimit(RLIMIT_FSIZE, &size);
        if (!kAddressSanitizer) {
            const rlimit memory{4LL << 30, 4LL << 30};
            ::setrlimit(RLIMIT_AS, &memory);
        }
    });
    process.start(encoderProgram(), args);
    run.result.started = process.waitForStarted(30000);
    if (!run.result.started) return run;
    const qint64 pid = process.processId();
    QElapsedTimer clock;
    clock.start();
    QByteArray text;
    while (!process.waitForFinished(20)) {
        run.peakKb = std::max(run.peakKb, peakMemoryKb(pid));
        text += process.readAllStandardError();
        if (clock.elapsed() > timeoutMs) {
            process.kill();
            process.waitForFinished(10000);
            run.result.errorText = text + process.readAllStandardError();
            return run;
        }
    }
    run.result.finished = true;
    run.result.exitStatus = process.exitStatus();
    run.result.exitCode = process.exitCode();
    run.result.errorText = text + process.readAllStandardError();
    return run;
}

double formatSeconds(const QString& path) {
    return ffprobeJson(path)
        .value(QLatin1String("format"))
        .toObject()
        .value(QLatin1String("duration"))
        .toString()
        .toDouble();
}

// The "Duration:" value of the encoder's description of `path`.
QString describedDuration(const QString& path) {
    const EncoderResult described = runEncoder({QStringLiteral("-i"), path});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Duration: ([^,]+),"))
                                              .match(QString::fromUtf8(described.errorText));
    return described.exitCode == 0 && match.hasMatch() ? match.captured(1) : QString();
}

// Runs a tool and gives its standard output and error together.
QByteArray toolOutput(const QString& program, const QStringList& args) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(30000) || !process.waitForFinished(240000)) return {};
    return process.readAll();
}

// The RMS of the sound of `path` (16-bit, mono) from `start` for `length` seconds.
double soundLevel(const QString& path, double start, double length) {
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
         QString::number(start), QStringLiteral("-t"), QString::number(length),
         QStringLiteral("-i"), path, QStringLiteral("-vn"), QStringLiteral("-ac"),
         QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    if (!ffmpeg.waitForStarted(30000) || !ffmpeg.waitForFinished(120000)) return -1;
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const qsizetype samples = raw.size() / 2;
    if (samples == 0) return -1;
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const double v = qFromLittleEndian<qint16>(raw.constData() + 2 * i);
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(samples));
}

// ---- sound and pictures together -------------------------------------------------------------

// The times of the marks of a clip whose picture flashes white while its sound beeps, every 10 s:
// per mark (its second, rounded), where the flash starts less where the beep starts, in seconds.
std::map<int, double> flashAgainstBeep(const QString& path) {
    std::map<int, double> offsets;
    const QString frames = QString::fromUtf8(toolOutput(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
         QStringLiteral("-an"), QStringLiteral("-vf"),
         QStringLiteral("signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=-"),
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}));
    QList<double> flashes;
    double time = 0;
    bool white = false;
    static const QRegularExpression ptsTime(QStringLiteral("pts_time:(-?[0-9.]+)"));
    static const QRegularExpression luma(QStringLiteral("YAVG=([0-9.]+)"));
    for (const QString& line : frames.split(QLatin1Char('\n'))) {
        if (const auto m = ptsTime.match(line); m.hasMatch()) time = m.captured(1).toDouble();
        if (const auto m = luma.match(line); m.hasMatch()) {
            const bool now = m.captured(1).toDouble() > 200;
            if (now && !white) flashes << time;
            white = now;
        }
    }
    const QString sound = QString::fromUtf8(
        toolOutput(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-i"), path, QStringLiteral("-vn"), QStringLiteral("-af"),
                    QStringLiteral("silencedetect=n=-30dB:d=0.5"), QStringLiteral("-f"),
                    QStringLiteral("null"), QStringLiteral("-")}));
    QList<double> beeps;
    static const QRegularExpression silenceEnd(QStringLiteral("silence_end: (-?[0-9.]+)"));
    for (auto it = silenceEnd.globalMatch(sound); it.hasNext();)
        beeps << it.next().captured(1).toDouble();
    for (const double flash : flashes)
        for (const double beep : beeps)
            if (std::fabs(flash - beep) < 0.5) offsets[qRound(beep)] = flash - beep;
    return offsets;
}

// The presentation times of the video packets of `path`, in order.
QList<double> pictureTimes(const QString& path) {
    QList<double> times;
    const QByteArray text = toolOutput(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
         QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    for (const QByteArray& line : text.split('\n'))
        if (const QByteArray t = line.split(',').value(0).trimmed(); !t.isEmpty())
            times << t.toDouble();
    std::sort(times.begin(), times.end());
    return times;
}

// The output's pictures against the source's through ffmpeg's own frame-rate filter (the same
// rule: each output slot shows the last source picture that starts before its middle), up to
// `seconds`: how many show another picture than the reference's (a luma error above what the
// encoding costs; neighbouring pictures of the test pattern differ by far more).
int picturesUnlike(const QString& output, const QString& source, int rate, double seconds) {
    const QString graph =
        QStringLiteral(
            "[0:v]trim=end=%2,setpts=PTS-STARTPTS[a];"
            "[1:v]fps=%1:start_time=0,scale=160x120,trim=end=%2,setpts=PTS-STARTPTS[b];"
            "[a][b]psnr=stats_file=-")
            .arg(rate)
            .arg(seconds);
    const QString stats = QString::fromUtf8(
        toolOutput(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), output,
                    QStringLiteral("-i"), source, QStringLiteral("-lavfi"), graph,
                    QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}));
    static const QRegularExpression mse(QStringLiteral("mse_y:([0-9.]+)"));
    int compared = 0;
    int unlike = 0;
    for (auto it = mse.globalMatch(stats); it.hasNext();) {
        ++compared;
        if (it.next().captured(1).toDouble() > 20) ++unlike;
    }
    return compared > 0 ? unlike : -1;
}

}  // namespace

class TestEncoderTimestamps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void outputHoldsWhatTheSourceHolds_data();
    void outputHoldsWhatTheSourceHolds();
    void runFindsTheOutputWhole();
    void clockJumpsAreJoins_data();
    void clockJumpsAreJoins();
    void damagedTimeStampsEndTheConversion_data();
    void damagedTimeStampsEndTheConversion();
    void pausedSoundKeepsMemoryFlat();
    void variableFrameRateStaysInStep_data();
    void variableFrameRateStaysInStep();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    bool makeVariableRate(const QString& name, const QStringList& container);
    QTemporaryDir dir_;
};

void TestEncoderTimestamps::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QFile::exists(encoderProgram()));
    const QString f = QStringLiteral("-f");
    const QString lavfi = QStringLiteral("lavfi");
    const QString i = QStringLiteral("-i");
    const QStringList clip{f, lavfi, i, QStringLiteral("testsrc2=size=160x120:rate=25:duration=4"),
                           f, lavfi, i, QStringLiteral("sine=sample_rate=44100:duration=4")};
    const QStringList h264{QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                           QStringLiteral("-threads"), QStringLiteral("1"),
                           QStringLiteral("-preset"),  QStringLiteral("ultrafast"),
                           QStringLiteral("-g"),       QStringLiteral("25"),
                           QStringLiteral("-c:a"),     QStringLiteral("aac")};

    // Fragmented as cameras and live recorders write it: one fragment a second. Then its header
    // states 39 hours, as one written before the recording ended may.
    QVERIFY(makeFixture(QStringList(clip) << h264 << QStringLiteral("-movflags")
                                          << QStringLiteral("frag_keyframe+empty_moov")
                                          << path(QStringLiteral("fragmented.mp4"))));
    QVERIFY(makeFixture(QStringList{f, lavfi, i,
                                    QStringLiteral("testsrc2=size=160x120:rate=25:duration=20"), f,
                                    lavfi, i, QStringLiteral("sine=sample_rate=44100:duration=20")}
                        << h264 << QStringLiteral("-movflags")
                        << QStringLiteral("frag_keyframe+empty_moov+default_base_moof+global_sidx")
                        << path(QStringLiteral("fragment_index.mp4"))));
    QByteArray fragmented = readBytes(path(QStringLiteral("fragmented.mp4")));
    QVERIFY(stateLength(fragmented, 39 * 3600));
    QVERIFY(writeBytes(path(QStringLiteral("fragmented_39h.mp4")), fragmented));

    // A subtitle cue 5 s after the pictures and the sound end: the container's length counts it.
    QFile cue(path(QStringLiteral("late.srt")));
    QVERIFY(cue.open(QIODevice::WriteOnly));
    cue.write("1\n00:00:09,000 --> 00:00:10,000\nlate cue\n");
    cue.close();
    QVERIFY(makeFixture(QStringList(clip)
                        << i << path(QStringLiteral("late.srt")) << QStringLiteral("-map")
                        << QStringLiteral("0") << QStringLiteral("-map") << QStringLiteral("1")
                        << QStringLiteral("-map") << QStringLiteral("2") << h264
                        << QStringLiteral("-c:s") << QStringLiteral("mov_text")
                        << path(QStringLiteral("late_cue.mp4"))));

    // A screen recording without sound, with a subtitle track whose first cue comes at 1 s:
    // H.264 without B-pictures in Matroska, whose blocks carry only the time each is shown.
    QFile cues(path(QStringLiteral("cues.srt")));
    QVERIFY(cues.open(QIODevice::WriteOnly));
    cues.write(
        "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n2\n00:00:03,000 --> 00:00:03,500\nlast\n");
    cues.close();
    QVERIFY(makeFixture(
        QStringList{f, lavfi, i, QStringLiteral("testsrc2=size=160x120:rate=25:duration=4"), i,
                    path(QStringLiteral("cues.srt")), QStringLiteral("-map"), QStringLiteral("0:v"),
                    QStringLiteral("-map"), QStringLiteral("1:s")}
        << h264 << QStringLiteral("-bf") << QStringLiteral("0") << QStringLiteral("-c:s")
        << QStringLiteral("srt") << path(QStringLiteral("silent_cues.mkv"))));

    // Pictures and sound that start at 10 s: an empty edit counts 10 s that hold nothing.
    QVERIFY(makeFixture(QStringList(clip)
                        << h264 << QStringLiteral("-output_ts_offset") << QStringLiteral("10")
                        << QStringLiteral("-movflags") << QStringLiteral("+faststart")
                        << path(QStringLiteral("late.mp4"))));

    // MPEG program streams, 4 and 8.7 s, as DVD recorders write them.
    for (const QString& seconds : {QStringLiteral("4"), QStringLiteral("8.7")})
        QVERIFY(makeFixture(
            {f, lavfi, i, QStringLiteral("testsrc2=size=176x144:rate=25:duration=") + seconds, f,
             lavfi, i, QStringLiteral("sine=sample_rate=48000:duration=") + seconds,
             QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-threads"),
             QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("mp2"), f,
             QStringLiteral("vob"), path(QStringLiteral("program_%1.mpg").arg(seconds))}));
    // A camera's AVI: Motion JPEG and PCM sound, 8.7 s.
    QVERIFY(makeFixture({f, lavfi, i, QStringLiteral("testsrc2=size=160x120:rate=25:duration=8.7"),
                         f, lavfi, i, QStringLiteral("sine=sample_rate=22050:duration=8.7"),
                         QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                         QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-c:a"),
                         QStringLiteral("pcm_s16le"), path(QStringLiteral("camera.avi"))}));

    // Pictures and sound whose time stamps jump 2 hours ahead at 2 s, in a Matroska file written
    // live: it states no length.
    QVERIFY(makeFixture(
        {f,
         lavfi,
         i,
         QStringLiteral(
             "testsrc2=size=160x120:rate=25:duration=4,setpts='if(gte(T,2),PTS+7200/TB,PTS)'"),
         f,
         lavfi,
         i,
         QStringLiteral("sine=duration=4,asetpts='if(gte(T,2),PTS+7200/TB,PTS)'"),
         QStringLiteral("-c:v"),
         QStringLiteral("libx264"),
         QStringLiteral("-threads"),
         QStringLiteral("1"),
         QStringLiteral("-preset"),
         QStringLiteral("ultrafast"),
         QStringLiteral("-c:a"),
         QStringLiteral("aac"),
         QStringLiteral("-fps_mode"),
         QStringLiteral("passthrough"),
         f,
         QStringLiteral("matroska"),
         QStringLiteral("-live"),
         QStringLiteral("1"),
         path(QStringLiteral("jumps_live.mkv"))}));
    // Two transport stream recordings of 2 s joined end to end, the second one's clock 2 hours
    // ahead of the first one's; and two whose second clock starts again where the first one's
    // started.
    for (const QString& offset : {QStringLiteral("0"), QStringLiteral("7200")}) {
        const QString part = path(QStringLiteral("part_%1.ts").arg(offset));
        QVERIFY(makeFixture(
            {f, lavfi, i, QStringLiteral("testsrc2=size=160x120:rate=25:duration=2"), f, lavfi, i,
             QStringLiteral("sine=duration=2"), QStringLiteral("-c:v"),
             QStringLiteral("mpeg2video"), QStringLiteral("-threads"), QStringLiteral("1"),
             QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-output_ts_offset"),
             offset, f, QStringLiteral("mpegts"), part}));
    }
    const QByteArray first = readBytes(path(QStringLiteral("part_0.ts")));
    QVERIFY(writeBytes(path(QStringLiteral("jumps.ts")),
                       first + readBytes(path(QStringLiteral("part_7200.ts")))));
    QVERIFY(writeBytes(path(QStringLiteral("restarts.ts")), first + first));
}

void TestEncoderTimestamps::outputHoldsWhatTheSourceHolds_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("cut");     // cut inside its last second, as a broken copy is
    QTest::addColumn<int>("seconds");  // the pictures the whole file holds
    QTest::newRow("fragmented, header states 39 hours")
        << QStringLiteral("fragmented_39h.mp4") << false << 4;
    QTest::newRow("pictures start at 10 s") << QStringLiteral("late.mp4") << false << 4;
    QTest::newRow("subtitle cue after the end") << QStringLiteral("late_cue.mp4") << false << 4;
    QTest::newRow("fragmented") << QStringLiteral("fragmented.mp4") << false << 4;
    QTest::newRow("no sound, subtitles from 1 s")
        << QStringLiteral("silent_cues.mkv") << false << 4;
    // Its index of fragments tells where they are: those past the first seconds are read as the
    // conversion goes, and the header's length holds.
    QTest::newRow("fragmented, with an index of its fragments")
        << QStringLiteral("fragment_index.mp4") << false << 20;
    // Files that really end early are converted as far as they go, and said to be incomplete.
    QTest::newRow("fragmented, header states 39 hours, cut")
        << QStringLiteral("fragmented_39h.mp4") << true << 4;
    QTest::newRow("fragmented, cut") << QStringLiteral("fragmented.mp4") << true << 4;
    QTest::newRow("pictures start at 10 s, cut") << QStringLiteral("late.mp4") << true << 4;
}

void TestEncoderTimestamps::outputHoldsWhatTheSourceHolds() {
    QFETCH(QString, source);
    QFETCH(bool, cut);
    QFETCH(int, seconds);
    QString input = path(source);
    if (cut) {
        // Cut 2000 bytes into its last second: its index lists pictures that are gone.
        const QByteArray whole = readBytes(input);
        const qsizetype fragment = lastFragment(whole);
        const qsizetype at = fragment >= 0 ? fragment + 2000 : whole.size() * 4 / 5;
        QVERIFY(at < whole.size());
        input = path(QStringLiteral("cut_") + source);
        QVERIFY(writeBytes(input, whole.left(at)));
    } else {
        QCOMPARE(describedDuration(input),
                 QStringLiteral("00:00:%1.0").arg(seconds, 2, 10, QLatin1Char('0')));
    }

    const QString output = path(QStringLiteral("held.mp4"));
    QFile::remove(output);
    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), input} << deviceArgs() << output);
    QVERIFY(result.finished);
    if (cut) {
        // What the file still holds is kept, and said to be incomplete: never a whole output.
        QCOMPARE(result.exitCode, 4);
        const QStringList lines = result.messageLines();
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch said = kCut.match(lines.first());
        QVERIFY2(said.hasMatch(), qPrintable(lines.first()));
        const int endsAt = said.captured(1).toInt();
        QCOMPARE(said.captured(2).toInt(), seconds);
        QVERIFY2(endsAt < seconds, qPrintable(lines.first()));
        // The output holds the pictures up to where the source ends.
        QVERIFY(QFile::exists(output));
        QVERIFY2(std::abs(formatSeconds(output) - endsAt) <= 0.6,
                 qPrintable(QString::number(formatSeconds(output))));
        return;
    }
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    QCOMPARE(result.messageLines(), QStringList());
    // Every picture, at 15 fps, and the output says so.
    QCOMPARE(countVideoFrames(output), seconds * 15);
    QVERIFY2(std::fabs(formatSeconds(output) - seconds) < 0.15,
             qPrintable(QString::number(formatSeconds(output))));
    QCOMPARE(describedDuration(output),
             QStringLiteral("00:00:%1.0").arg(seconds, 2, 10, QLatin1Char('0')));
}

void TestEncoderTimestamps::runFindsTheOutputWhole() {
    // Through the run, as the converter lists, converts and checks them: each output is the
    // whole of its source, and the run says so.
    const QString program = installEncoder(path(QStringLiteral("program")), realEncoderPath());
    QVERIFY(!program.isEmpty());
    const QString out = path(QStringLiteral("run_out"));
    QVERIFY(QDir().mkpath(out));
    TFileInfoArray files;
    std::int32_t total = 0;
    for (const QString& name : {QStringLiteral("fragmented_39h.mp4"), QStringLiteral("late.mp4"),
                                QStringLiteral("late_cue.mp4"), QStringLiteral("silent_cues.mkv"),
                                QStringLiteral("jumps.ts"), QStringLiteral("restarts.ts")}) {
        TFileInfo info;
        TFileInfoParser(path(name)).Probe(info);
        QVERIFY2(info.IsConvertible(), qPrintable(name));
        QCOMPARE(info.Duration, QStringLiteral("00:00:04.0"));
        total += TDurationParser(info.Duration).TotalTenths();
        files << info;
    }
    TCommonConversionParameters parameters = mp4Settings(200);
    parameters.OverwriteMode = TOverwriteMode::Replace;
    parameters.DestinationMode = TDestinationMode::DestinationFolder;
    parameters.DestinationFolder = out + QLatin1Char('/');
    parameters.TotalDuration = total;

    ConversionRun run;
    run.setParameters(parameters);
    run.setFiles(files);
    QEventLoop loop;
    connect(&run, &ConversionRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    run.start();
    loop.exec();
    setProgramFolder({});
    QCOMPARE(run.state(), ConversionRun::State::Finished);
    const QList<ConversionRun::FileReport> reports = run.reports();
    QCOMPARE(reports.size(), 6);
    for (const ConversionRun::FileReport& report : reports) {
        QVERIFY2(report.result == ConversionRun::FileResult::Converted,
                 qPrintable(report.source + QStringLiteral(": ") + report.reason));
        QCOMPARE(report.outputTenths, std::int64_t{40});
    }
}

void TestEncoderTimestamps::clockJumpsAreJoins_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("firstToLast");  // seconds from its first time stamp to its last
    QTest::newRow("clock 2 hours ahead") << QStringLiteral("jumps.ts") << 7202;
    QTest::newRow("clock started again") << QStringLiteral("restarts.ts") << 2;
}

void TestEncoderTimestamps::clockJumpsAreJoins() {
    // A transport stream's clock jumps 2 hours ahead at 2 s, or starts again: two recordings
    // joined. The length from its first time to its last is 2 hours or 2 s; its data is 4 s, all
    // of which the output holds, and the description says 4 s. Not a file cut short.
    QFETCH(QString, source);
    QFETCH(int, firstToLast);
    QCOMPARE(qRound(formatSeconds(path(source))), firstToLast);
    QCOMPARE(describedDuration(path(source)), QStringLiteral("00:00:04.0"));
    const QString output = path(QStringLiteral("joined_%1.mp4").arg(source));
    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), path(source)} << deviceArgs() << output);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    QCOMPARE(result.messageLines(), QStringList());
    QCOMPARE(countVideoFrames(output), 60);
    QCOMPARE(describedDuration(output), QStringLiteral("00:00:04.0"));
}

void TestEncoderTimestamps::damagedTimeStampsEndTheConversion_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");   // empty: the damage is passed over
    QTest::addColumn<int>("statedTenths");  // the length the description gives, 0: none
    QTest::newRow("MPEG-PS, a picture 4 hours late")
        << QStringLiteral("program_4.mpg") << QStringLiteral("picture") << kDamaged << 40;
    QTest::newRow("MPEG-PS, a picture 9 hours late")
        << QStringLiteral("program_8.7.mpg") << QStringLiteral("picture") << kDamaged << 87;
    QTest::newRow("AVI, a sound chunk of 13 hours in the index")
        << QStringLiteral("camera.avi") << QStringLiteral("index") << kDamaged << 87;
    QTest::newRow("Matroska without a length, a jump of 2 hours")
        << QStringLiteral("jumps_live.mkv") << QString() << kJumped << 0;
    // Sound's times are those of its packets: one that jumps and comes back is put back in its
    // place as at a join, and the file is whole.
    QTest::newRow("MPEG-PS, a piece of sound 5 hours late")
        << QStringLiteral("program_8.7.mpg") << QStringLiteral("sound") << QString() << 87;
}

void TestEncoderTimestamps::damagedTimeStampsEndTheConversion() {
    QFETCH(QString, source);
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QFETCH(int, statedTenths);
    QString input = path(source);
    if (!damage.isEmpty()) {
        QByteArray bytes = readBytes(input);
        if (damage == QLatin1String("picture"))
            QVERIFY(shiftPesTime(bytes, 0xE0, 40, statedTenths > 40 ? 9 * 3600 : 4 * 3600));
        else if (damage == QLatin1String("sound"))
            QVERIFY(shiftPesTime(bytes, 0xC0, 30, 5 * 3600));
        else
            QVERIFY(damageAviIndex(bytes, 100, 0x7F000000));  // 13.5 hours of 22.05 kHz sound
        input = path(QStringLiteral("damaged_") + damage + QLatin1Char('_') + source);
        QVERIFY(writeBytes(input, bytes));
    }
    // The description still gives the length the file states.
    if (statedTenths > 0)
        QCOMPARE(describedDuration(input), QStringLiteral("00:00:%1.%2")
                                               .arg(statedTenths / 10, 2, 10, QLatin1Char('0'))
                                               .arg(statedTenths % 10));

    const QString folder = path(QStringLiteral("damaged_out_") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder));
    const QString output = folder + QStringLiteral("/out.mp4");
    const WatchedRun run =
        runWatched(QStringList{QStringLiteral("-i"), input} << deviceArgs() << output, 60000);
    QVERIFY2(run.result.finished, "the conversion ran on");
    QCOMPARE(run.result.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.peakKb < 300 * 1024, qPrintable(QStringLiteral("%1 kB").arg(run.peakKb)));
    QCOMPARE(temporaryOutputs(folder), QStringList());
    if (message.isEmpty()) {
        QVERIFY2(run.result.exitCode == 0, run.result.errorText.constData());
        QCOMPARE(countVideoFrames(output), qRound(statedTenths * 1.5));
        return;
    }
    QCOMPARE(run.result.exitCode, 1);
    QCOMPARE(run.result.messageLines(), QStringList{message});
    // Ended before the output passed the input's length by half a minute and a tenth of it.
    const QList<int> progress = run.result.progressTenths();
    const int reached =
        progress.isEmpty() ? 0 : *std::max_element(progress.begin(), progress.end());
    QVERIFY2(reached <= statedTenths * 11 / 10 + 300, qPrintable(QString::number(reached)));
    QVERIFY(!QFile::exists(output));
}

void TestEncoderTimestamps::pausedSoundKeepsMemoryFlat() {
    // 20 minutes of pictures whose sound stops after 2 s and comes back 18 minutes later, as in a
    // recording that lost its sound for a while. The gap is silence in the output, the sound
    // after it in its place, and the gap is never held in memory at once.
    const QString source = path(QStringLiteral("sound_pause.mkv"));
    QVERIFY(makeFixture({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=160x120:rate=5:duration=1200"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("sine=sample_rate=48000:duration=4,"
                                        "asetpts='if(gte(T,2),PTS+1080/TB,PTS)'"),
                         QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-threads"), QStringLiteral("1"),
                         QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                         QStringLiteral("-c:a"), QStringLiteral("aac"), source}));
    const QString output = path(QStringLiteral("sound_pause.mp4"));
    QStringList args{QStringLiteral("-i"), source};
    args << deviceArgs();
    args[args.indexOf(QStringLiteral("-ar")) + 1] = QStringLiteral("48000");
    const WatchedRun run = runWatched(args << output);
    QVERIFY(run.result.finished);
    QVERIFY2(run.result.exitCode == 0, run.result.errorText.constData());
    QVERIFY2(run.peakKb < 250 * 1024, qPrintable(QStringLiteral("%1 kB").arg(run.peakKb)));
    QVERIFY2(std::fabs(formatSeconds(output) - 1200) < 1,
             qPrintable(QString::number(formatSeconds(output))));
    // Sound before the gap, silence in it, the sound again at 1082 s.
    QVERIFY(soundLevel(output, 0.5, 1) > 1000);
    QVERIFY(soundLevel(output, 600, 5) < 10);
    QVERIFY(soundLevel(output, 1082.3, 1) > 1000);
    QVERIFY(soundLevel(output, 1085, 5) < 10);
}

bool TestEncoderTimestamps::makeVariableRate(const QString& name, const QStringList& container) {
    // A phone under low light: its camera delivers at most 30 pictures a second and skips one or
    // two where the exposure needs longer, at times that wander by a millisecond. Every 10 s the
    // picture flashes white and the sound beeps, at the same moment.
    const QString pictures = QStringLiteral(
        "testsrc2=size=160x120:rate=22:duration=300,settb=1/90000,"
        "setpts='((N+floor(N/2)-floor(N/4)+floor(N/7))/30+0.0008*sin(N*1.7))/TB',"
        "drawbox=enable='lt(mod(t,10),0.2)':color=white:t=fill");
    const QString sound =
        QStringLiteral("aevalsrc='if(lt(mod(t,10),0.15),0.8*sin(2*PI*1000*t),0)':s=48000:d=300");
    return makeFixture(QStringList{QStringLiteral("-f"),
                                   QStringLiteral("lavfi"),
                                   QStringLiteral("-i"),
                                   pictures,
                                   QStringLiteral("-f"),
                                   QStringLiteral("lavfi"),
                                   QStringLiteral("-i"),
                                   sound,
                                   QStringLiteral("-c:v"),
                                   QStringLiteral("libx264"),
                                   QStringLiteral("-threads"),
                                   QStringLiteral("1"),
                                   QStringLiteral("-preset"),
                                   QStringLiteral("veryfast"),
                                   QStringLiteral("-bf"),
                                   QStringLiteral("3"),
                                   QStringLiteral("-fps_mode"),
                                   QStringLiteral("passthrough"),
                                   QStringLiteral("-enc_time_base:v"),
                                   QStringLiteral("1/90000"),
                                   QStringLiteral("-c:a"),
                                   QStringLiteral("aac"),
                                   QStringLiteral("-t"),
                                   QStringLiteral("300")}
                       << container << path(name));
}

void TestEncoderTimestamps::variableFrameRateStaysInStep_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("rate");
    for (const QString& source : {QStringLiteral("phone.mp4"), QStringLiteral("phone.mov"),
                                  QStringLiteral("recording.mkv")})
        for (const int rate : {15, 24, 30})
            QTest::addRow("%s at %d fps", qPrintable(source), rate) << source << rate;
}

void TestEncoderTimestamps::variableFrameRateStaysInStep() {
    QFETCH(QString, source);
    QFETCH(int, rate);
    const QString input = path(source);
    if (!QFile::exists(input)) {
        if (source == QLatin1String("phone.mp4"))
            QVERIFY(makeVariableRate(
                source, {QStringLiteral("-video_track_timescale"), QStringLiteral("90000")}));
        else if (source == QLatin1String("phone.mov"))  // QuickTime's 1/600 s
            QVERIFY(makeVariableRate(
                source, {QStringLiteral("-video_track_timescale"), QStringLiteral("600")}));
        else  // a Matroska recording states one rate and times to the millisecond
            QVERIFY(makeVariableRate(source, {}));
    }
    // The source is variable: its pictures are 1, 2 or 3 thirtieths of a second apart.
    const QList<double> sourceTimes = pictureTimes(input);
    QVERIFY(sourceTimes.size() > 6000);
    double shortest = 1, longest = 0;
    for (qsizetype k = 1; k < sourceTimes.size(); ++k) {
        shortest = std::min(shortest, sourceTimes[k] - sourceTimes[k - 1]);
        longest = std::max(longest, sourceTimes[k] - sourceTimes[k - 1]);
    }
    QVERIFY2(shortest < 0.036 && longest > 0.095,
             qPrintable(QStringLiteral("%1 to %2").arg(shortest).arg(longest)));

    const QString output = path(QStringLiteral("vfr_%1_%2.mp4").arg(source).arg(rate));
    QStringList args{QStringLiteral("-i"), input};
    args << deviceArgs(rate);
    args[args.indexOf(QStringLiteral("-b")) + 1] = QStringLiteral("2000k");  // pictures to compare
    const EncoderResult result = runEncoder(args << output);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());

    // The device's constant rate: every picture 1/rate after the one before.
    const QList<double> times = pictureTimes(output);
    QVERIFY2(std::abs(times.size() - 300 * rate) <= 1, qPrintable(QString::number(times.size())));
    for (qsizetype k = 1; k < times.size(); ++k)
        QVERIFY2(std::fabs(times[k] - times[k - 1] - 1.0 / rate) < 0.001,
                 qPrintable(QStringLiteral("picture %1 at %2").arg(k).arg(times[k])));
    // Each output picture is the source's picture for its slot.
    QCOMPARE(picturesUnlike(output, input, rate, 299), 0);
    // Flash against beep, at every mark to the end, as in the source within one output frame.
    const std::map<int, double> before = flashAgainstBeep(input);
    const std::map<int, double> after = flashAgainstBeep(output);
    QCOMPARE(before.size(), std::size_t{29});
    QCOMPARE(after.size(), before.size());
    double worst = 0;
    for (const auto& [mark, offset] : after) {
        QVERIFY(before.count(mark));
        worst = std::max(worst, std::fabs(offset - before.at(mark)));
    }
    QVERIFY2(worst <= 1.0 / rate + 0.002, qPrintable(QStringLiteral("%1 ms").arg(worst * 1000)));
    QVERIFY(after.count(290));
}

QTEST_GUILESS_MAIN(TestEncoderTimestamps)
#include "tst_encoder_timestamps.moc"
