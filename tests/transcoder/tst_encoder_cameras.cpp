// What phones and cameras write, with the tracks beside the picture and sound that they add, made
// by ffmpeg at test time to their parameters: an iPhone's QuickTime file (HEVC stored on its side,
// timed metadata, a timecode track), a GoPro's MP4 (a telemetry track, a timecode track) and an
// Android phone's MP4 whose recording stopped inside its last picture. Each is converted through
// the run for a phone and for a PSP at the device files' best levels: every picture that can be
// decoded, sound and picture together, the output whole (the run's own check) and upright.
#include "EncoderTestKit.h"

#include "conversion/ConversionRun.h"
#include "devices/DeviceFileLoader.h"
#include "devices/DeviceOptions.h"
#include "encoder/DeviceLimits.h"
#include "encoder/DurationParser.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <map>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// A white flash on the picture and a beep on the sound at the same moment, every 2 s.
QString flashing(const char* size, const char* rate) {
    return QStringLiteral(
               "testsrc2=size=%1:rate=%2:duration=6,"
               "drawbox=enable='lt(mod(t\\,2)\\,0.2)':color=white:t=fill")
        .arg(QLatin1String(size), QLatin1String(rate));
}
const QString kBeeps =
    QStringLiteral("aevalsrc='if(lt(mod(t,2),0.15),0.8*sin(2*PI*1000*t),0)':s=48000:d=6");

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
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

// The pictures ffmpeg decodes from a file's video.
int decodedPictures(const QString& path) {
    const QByteArray text =
        toolOutput(QStringLiteral("ffprobe"),
                   {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-count_frames"),
                    QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                    QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
                    QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    bool ok = false;
    // The stream's side data (a display matrix) may follow the count on its line.
    const int frames = text.trimmed().split(',').value(0).toInt(&ok);
    return ok ? frames : -1;
}

// Where each flash starts less where its beep starts, in seconds, per beep's second (rounded). The
// flash is seen in the middle of the picture, which every output shows whatever its bands.
std::map<int, double> flashAgainstBeep(const QString& path) {
    std::map<int, double> offsets;
    const QString frames = QString::fromUtf8(
        toolOutput(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                    QStringLiteral("-an"), QStringLiteral("-vf"),
                    QStringLiteral("crop=iw/4:ih/4,signalstats,metadata=mode=print:"
                                   "key=lavfi.signalstats.YAVG:file=-"),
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
    // A beep starts where a silence ends (the first one at 0 s, where none ends).
    QList<double> beeps{0};
    const QString sound = QString::fromUtf8(
        toolOutput(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-i"), path, QStringLiteral("-vn"), QStringLiteral("-af"),
                    QStringLiteral("silencedetect=n=-30dB:d=0.5"), QStringLiteral("-f"),
                    QStringLiteral("null"), QStringLiteral("-")}));
    static const QRegularExpression silenceEnd(QStringLiteral("silence_end: (-?[0-9.]+)"));
    for (auto it = silenceEnd.globalMatch(sound); it.hasNext();)
        beeps << it.next().captured(1).toDouble();
    for (const double flash : flashes)
        for (const double beep : beeps)
            if (std::fabs(flash - beep) < 0.5) offsets[qRound(beep)] = flash - beep;
    return offsets;
}

// The parameters the converter hands a run for a model of a device file at its best level, the
// values the level leaves empty taken from the source (as the window does).
bool deviceParameters(const QString& deviceFile, const QString& manufacturer, const QString& model,
                      TCommonConversionParameters& p) {
    QDomDocument document;
    LoadDeviceFile(QStringLiteral(QUENLIX_SOURCE_DIR "/data/") + deviceFile, document);
    TDeviceOptionsStorage store(document);
    TDeviceModel found;
    if (!store.GetModelInfo(model, manufacturer, found)) return false;
    const TQuality& best = found.Level(0);
    p.VideoCodec = found.VideoCodec;
    p.AudioCodec = found.AudioCodec;
    p.FileFormat = found.FileFormat;
    p.Width = found.ResolutionX.toInt();
    p.Height = found.ResolutionY.toInt();
    p.Volume = 100;
    p.UseVideoBitRateFromDataBase = best.Video.BitRate.isEmpty();
    p.VideoBitRate = best.Video.BitRate.toDouble();
    p.UseFrameRateFromDataBase = best.Video.FrameRate.isEmpty();
    p.FrameRate = best.Video.FrameRate.toDouble();
    p.UseAudioBitRateFromDataBase = best.Audio.BitRate.isEmpty();
    p.AudioBitRate = best.Audio.BitRate.toDouble();
    p.UseSamplingFromDataBase = best.Audio.Sampling.isEmpty();
    p.Sampling = best.Audio.Sampling.toInt();
    p.UseChannelsCountFromDataBase = best.Audio.Channels == 0;
    p.Channels = static_cast<std::uint8_t>(best.Audio.Channels);
    const std::optional<TDeviceLimits> limits = ReadDeviceLimits(found.Limits, found.VideoCodec);
    if (!limits) return false;
    p.DeviceLimits = *limits;
    p.DeviceName = found.Name;
    return p.Width > 0 && p.Height > 0;
}

// The mean luma of a band of columns of a grey picture `width` wide.
double columnsLuma(const QByteArray& grey, int width, int from, int to) {
    if (grey.isEmpty() || width <= 0) return -1;
    double sum = 0;
    qsizetype count = 0;
    for (qsizetype row = 0; row < grey.size() / width; ++row)
        for (int x = from; x < to; ++x, ++count)
            sum += static_cast<unsigned char>(grey[row * width + x]);
    return count > 0 ? sum / static_cast<double>(count) : -1;
}

}  // namespace

class TestEncoderCameras : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void convertsForTheDevice_data();
    void convertsForTheDevice();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
    QString program_;
};

void TestEncoderCameras::initTestCase() {
    QVERIFY(dir_.isValid());
    program_ = installEncoder(path(QStringLiteral("program")), realEncoderPath());
    QVERIFY(!program_.isEmpty());
    const QString f = QStringLiteral("-f");
    const QString lavfi = QStringLiteral("lavfi");
    const QString i = QStringLiteral("-i");
    const QStringList aac{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ac"),
                          QStringLiteral("2")};
    // Timed data, one packet a second, as the telemetry and metadata tracks hold it.
    QByteArray telemetry(6 * 1024, '\0');
    for (qsizetype k = 0; k < telemetry.size(); ++k)
        telemetry[k] = static_cast<char>((k * 131 + 7) % 256);
    QVERIFY(writeBytes(path(QStringLiteral("telemetry.bin")), telemetry));
    const QStringList timedData{f, QStringLiteral("data"), i,
                                path(QStringLiteral("telemetry.bin"))};
    const QStringList dataTrack{
        QStringLiteral("-c:d"),   QStringLiteral("copy"),
        QStringLiteral("-tag:d"), QStringLiteral("gpmd"),
        QStringLiteral("-bsf:d"), QStringLiteral("setts=ts=N/TB:duration=1/TB")};
    const QStringList maps{QStringLiteral("-map"), QStringLiteral("0:v"),  QStringLiteral("-map"),
                           QStringLiteral("1:a"),  QStringLiteral("-map"), QStringLiteral("2:d")};

    // iPhone: HEVC tagged hvc1, 30 fps, held in landscape and turned a quarter clockwise by the
    // track's matrix (a portrait recording), AAC, a timed metadata track (mebx) and a timecode
    // track.
    QVERIFY(makeFixture(
        QStringList{f, lavfi, i, flashing("1280x720", "30"), f, lavfi, i, kBeeps} + timedData +
        maps +
        QStringList{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                    QStringLiteral("ultrafast"), QStringLiteral("-x265-params"),
                    QStringLiteral("log-level=none:pools=1:frame-threads=1"),
                    QStringLiteral("-tag:v"), QStringLiteral("hvc1")} +
        aac + dataTrack +
        QStringList{QStringLiteral("-timecode"), QStringLiteral("12:34:56:00"), f,
                    QStringLiteral("mov"), path(QStringLiteral("made_iphone.mov"))}));
    QByteArray iphone = readBytes(path(QStringLiteral("made_iphone.mov")));
    const qsizetype header = iphone.indexOf("tkhd");  // the video's, the first track
    QVERIFY(header > 0);
    const qsizetype matrix = header + 4 + 4 + (iphone.at(header + 4) == 1 ? 32 : 20) + 16;
    const qint32 turned[9] = {0, 1 << 16, 0, -(1 << 16), 0, 0, 720 << 16, 0, 1 << 30};
    for (int k = 0; k < 9; ++k) qToBigEndian(turned[k], iphone.data() + matrix + 4 * k);
    // The metadata track's sample entry and header as the iPhone names them.
    QVERIFY(iphone.count("gpmd") == 2);
    iphone.replace("gpmd", "mebx");
    QVERIFY(writeBytes(path(QStringLiteral("iphone.mov")), iphone));

    // GoPro: H.264 1920x1080 at 29.97 fps, AAC, a telemetry track (gpmd), a timecode track, in
    // MP4.
    const QStringList x264{QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                           QStringLiteral("-preset"),  QStringLiteral("veryfast"),
                           QStringLiteral("-threads"), QStringLiteral("1"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    QVERIFY(makeFixture(
        QStringList{f, lavfi, i, flashing("1920x1080", "30000/1001"), f, lavfi, i, kBeeps} +
        timedData + maps + x264 + aac + dataTrack +
        QStringList{f, QStringLiteral("mov"), path(QStringLiteral("made.mov"))}));
    QVERIFY(makeFixture({i, path(QStringLiteral("made.mov")), QStringLiteral("-map"),
                         QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
                         QStringLiteral("-timecode"), QStringLiteral("00:00:00:00"), f,
                         QStringLiteral("mp4"), path(QStringLiteral("gopro.mp4"))}));

    // Android: H.264 1920x1080 at 30 fps in a 90 kHz track, AAC, the index first; the recording
    // stopped 300 bytes before its end, inside its last picture.
    QVERIFY(makeFixture(
        QStringList{f, lavfi, i, flashing("1920x1080", "30"), f, lavfi, i, kBeeps} + x264 + aac +
        QStringList{QStringLiteral("-bf"), QStringLiteral("0"),
                    QStringLiteral("-video_track_timescale"), QStringLiteral("90000"),
                    QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                    path(QStringLiteral("whole_android.mp4"))}));
    const QByteArray android = readBytes(path(QStringLiteral("whole_android.mp4")));
    QVERIFY(writeBytes(path(QStringLiteral("android.mp4")), android.left(android.size() - 300)));

    // What the fixtures hold, as the cameras write it.
    const auto kinds = [](const QString& file) {
        QStringList tags;
        for (const auto& s : ffprobeJson(file).value(QLatin1String("streams")).toArray())
            tags << s.toObject().value(QLatin1String("codec_tag_string")).toString();
        return tags;
    };
    QCOMPARE(kinds(path(QStringLiteral("iphone.mov"))),
             (QStringList{QStringLiteral("hvc1"), QStringLiteral("mp4a"), QStringLiteral("mebx"),
                          QStringLiteral("tmcd")}));
    QCOMPARE(kinds(path(QStringLiteral("gopro.mp4"))),
             (QStringList{QStringLiteral("avc1"), QStringLiteral("mp4a"), QStringLiteral("gpmd"),
                          QStringLiteral("tmcd")}));
    // The last picture is cut: ffmpeg decodes one picture fewer than the file lists.
    QCOMPARE(decodedPictures(path(QStringLiteral("whole_android.mp4"))), 180);
    QCOMPARE(decodedPictures(path(QStringLiteral("android.mp4"))), 179);
}

void TestEncoderCameras::cleanupTestCase() {
    setProgramFolder({});
}

void TestEncoderCameras::convertsForTheDevice_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<double>("sourceRate");
    QTest::addColumn<bool>("portrait");  // as it is shown
    QTest::addColumn<QString>("deviceFile");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    struct Source {
        const char* name;
        double rate;
        bool portrait;
    };
    for (const Source& s :
         {Source{"iphone.mov", 30, true}, Source{"gopro.mp4", 30000.0 / 1001, false},
          Source{"android.mp4", 30, false}}) {
        QTest::addRow("%s for an iPhone 3GS", s.name)
            << QString::fromLatin1(s.name) << s.rate << s.portrait
            << QStringLiteral("MobilePhone.dat") << QStringLiteral("Apple")
            << QStringLiteral("iPhone 3GS");
        QTest::addRow("%s for a PSP-2000", s.name)
            << QString::fromLatin1(s.name) << s.rate << s.portrait
            << QStringLiteral("GameConsole.dat") << QStringLiteral("Sony")
            << QStringLiteral("PSP-2000");
    }
}

void TestEncoderCameras::convertsForTheDevice() {
    QFETCH(QString, source);
    QFETCH(double, sourceRate);
    QFETCH(bool, portrait);
    QFETCH(QString, deviceFile);
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);

    TCommonConversionParameters parameters;
    QVERIFY(deviceParameters(deviceFile, manufacturer, model, parameters));
    const QString out = path(QStringLiteral("out_") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(out));
    parameters.OverwriteMode = TOverwriteMode::Replace;
    parameters.DestinationMode = TDestinationMode::DestinationFolder;
    parameters.DestinationFolder = out + QLatin1Char('/');

    TFileInfo info;
    TFileInfoParser(path(source)).Probe(info);
    QVERIFY2(info.IsConvertible(), qPrintable(source));
    QCOMPARE(info.Duration, QStringLiteral("00:00:06.0"));
    parameters.TotalDuration = TDurationParser(info.Duration).TotalTenths();
    ConversionRun run;
    run.setParameters(parameters);
    run.setFiles(TFileInfoArray{info});
    QEventLoop loop;
    connect(&run, &ConversionRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    run.start();
    loop.exec();
    QCOMPARE(run.state(), ConversionRun::State::Finished);

    // Whole, and within the device's limits, as the run measures it.
    QCOMPARE(run.reports().size(), 1);
    const ConversionRun::FileReport report = run.reports().first();
    QVERIFY2(report.result == ConversionRun::FileResult::Converted, qPrintable(report.reason));
    QVERIFY2(report.deviceProblems.isEmpty(), qPrintable(report.deviceProblems.join(", ")));
    const QString output = report.destination;
    QVERIFY(QFile::exists(output));
    const QJsonObject probed = ffprobeJson(output);
    const QJsonObject video = probeStream(probed, QStringLiteral("video"));
    const int width = video.value(QLatin1String("width")).toInt();
    const int height = video.value(QLatin1String("height")).toInt();
    QVERIFY(width > 0 && height > 0);
    QVERIFY(!probeStream(probed, QStringLiteral("audio")).isEmpty());

    // Every picture the source holds that can be decoded, at the device's rate.
    const QStringList rate = video.value(QLatin1String("avg_frame_rate")).toString().split('/');
    QCOMPARE(rate.size(), 2);
    const double outputRate = rate[0].toDouble() / rate[1].toDouble();
    const double sourceSeconds = decodedPictures(path(source)) / sourceRate;
    const int frames = decodedPictures(output);
    QVERIFY2(std::abs(frames - qRound(sourceSeconds * outputRate)) <= 1,
             qPrintable(QStringLiteral("%1 pictures for %2 s").arg(frames).arg(sourceSeconds)));

    // Sound and picture together at every mark, as in the source within one output picture.
    const std::map<int, double> before = flashAgainstBeep(path(source));
    const std::map<int, double> after = flashAgainstBeep(output);
    QCOMPARE(before.size(), std::size_t{3});
    QCOMPARE(after.size(), before.size());
    for (const auto& [mark, offset] : after) {
        QVERIFY(before.count(mark));
        QVERIFY2(std::fabs(offset - before.at(mark)) <= 1.0 / outputRate + 0.002,
                 qPrintable(QStringLiteral("at %1 s: %2 s").arg(mark).arg(offset)));
    }

    // Upright: a portrait recording is a portrait picture, or stands between black bands on a
    // landscape frame; a landscape one fills its frame's width.
    const QByteArray grey = decodeGreyFrame(output, 45, width, height);
    const double edge = columnsLuma(grey, width, 0, width / 8);
    const double middle = columnsLuma(grey, width, width * 3 / 8, width * 5 / 8);
    const bool shownPortrait = height > width || (edge < 20 && middle > 40);
    QVERIFY2(shownPortrait == portrait && (portrait || edge > 40),
             qPrintable(QStringLiteral("%1x%2, edge %3, middle %4")
                            .arg(width)
                            .arg(height)
                            .arg(edge)
                            .arg(middle)));
}

QTEST_GUILESS_MAIN(TestEncoderCameras)
#include "tst_encoder_cameras.moc"
