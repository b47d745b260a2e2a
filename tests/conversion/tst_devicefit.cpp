// Outputs made to fit their devices, through the run and the real encoder: one model of each
// kind of device (a phone that takes exactly its frame, a phone and a tablet that show any
// picture up to their frames and turn, the PSP, the iPod of 2005, the 3DS, a feature phone, a TV
// stick that needs the index first) and sources of each shape (4:3, 16:9, a portrait telephone
// video stored on its side, QCIF, NTSC DV's 720x480 of 10:11 pixels). Each source has a thick
// white border, so the bands (black) and the picture's edges (white) can be found in the output.
//
// For every pair: the run reports the file converted and within its device (its own check), and,
// measured apart with ffprobe and a walk of the file's boxes: the frame and where the picture
// lies in it, square pixels, the profile and level the device decodes, no second of video above
// the device's highest bit rate, the sound the device takes, and the index (moov) before the
// media data exactly where the device needs it.

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "common/GeneralUtils.h"
#include "conversion/ConversionRun.h"
#include "conversion/RunResults.h"
#include "devices/DeviceFileLoader.h"
#include "devices/DeviceOptions.h"
#include "encoder/DurationParser.h"
#include "encoder/FileInfoParser.h"
#include "encoder/MediaDescriber.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// One device of each kind, by its device file, manufacturer and model.
struct Device {
    const char* key;
    const char* file;
    const char* manufacturer;
    const char* model;
    // What ffprobe may call the video's profile, and the highest level it may write (-1: the
    // codec writes none).
    QStringList profiles;
    int highestLevel;
    double highestKbps;  // the device's highest video bit rate
    bool indexFirst;     // the device needs the index before the media data
    int soundRate;       // the sampling rate the output must have
};

const QList<Device>& devices() {
    static const QList<Device> list = {
        {"N95", "MobilePhone.dat", "Nokia", "N95", {"Simple Profile"}, 4, 4000, false, 44100},
        {"iPhone 15",
         "MobilePhone.dat",
         "Apple",
         "iPhone 15",
         {"Constrained Baseline", "Main", "High"},
         42,
         62500,
         false,
         48000},
        {"Galaxy Tab",
         "PocketComputer.dat",
         "Samsung",
         "Galaxy Tab",
         {"Constrained Baseline", "Main", "High"},
         31,
         17500,
         false,
         48000},
        {"PSP-2000",
         "GameConsole.dat",
         "Sony",
         "PSP-2000",
         {"Constrained Baseline", "Main"},
         30,
         10000,
         false,
         48000},
        {"iPod 5G",
         "MediaPlayer.dat",
         "Apple",
         "iPod video (5th generation)",
         {"Constrained Baseline"},
         13,
         768,
         false,
         44100},
        {"3DS",
         "GameConsole.dat",
         "Nintendo",
         "Nintendo 3DS",
         {"Baseline"},
         -1,
         8000,
         false,
         44100},
        {"6630", "MobilePhone.dat", "Nokia", "6630", {}, -1, 64, false, 22050},
        {"Chromecast",
         "MediaPlayer.dat",
         "Google",
         "Chromecast (3rd generation)",
         {"Constrained Baseline", "Main", "High"},
         41,
         62500,
         true,
         48000},
    };
    return list;
}

// The sources: file name, how ffmpeg makes it.
struct Source {
    const char* key;
    const char* file;
};
const Source kSources[] = {{"4:3", "four-three.mp4"},
                           {"16:9", "sixteen-nine.mp4"},
                           {"portrait", "portrait.mp4"},
                           {"QCIF", "qcif.mp4"},
                           {"DV 10:11", "dv.mov"}};

// Where the picture lies in the output: its frame, and the bands on each side.
struct Placement {
    int width, height;  // the frame
    int left, right, top, bottom;
};

// What each device makes of each source, from the rules: a frame-only device fits the picture as
// it is shown into its frame, never enlarged, and fills the rest with bands (the near band
// rounded half to even, an odd band giving a pixel on each side to the picture, odd sides made
// even, the far band taking the rest); a device that shows any picture keeps its shape and size,
// shrunk to fit (its frame turned for a portrait picture where it turns), without bands.
const std::map<QString, Placement> kPlacements = {
    // Nokia N95: 320x240, bands.
    {"N95/4:3", {320, 240, 0, 0, 0, 0}},
    {"N95/16:9", {320, 240, 0, 0, 30, 30}},      // 320x180
    {"N95/portrait", {320, 240, 92, 94, 0, 0}},  // 135x240: 134x240 after a band of 92.5 -> 92
    {"N95/QCIF", {320, 240, 72, 72, 48, 48}},    // centred, not enlarged
    {"N95/DV 10:11", {320, 240, 0, 0, 2, 2}},    // shown 654.5x480: 320x234.7 -> 320x236
    // iPhone 15: any picture up to 1920x1080, turned for portrait.
    {"iPhone 15/4:3", {640, 480, 0, 0, 0, 0}},
    {"iPhone 15/16:9", {1280, 720, 0, 0, 0, 0}},
    {"iPhone 15/portrait", {360, 640, 0, 0, 0, 0}},
    {"iPhone 15/QCIF", {176, 144, 0, 0, 0, 0}},
    {"iPhone 15/DV 10:11", {654, 480, 0, 0, 0, 0}},  // 654.5 shown, square, even
    // Galaxy Tab: any picture up to 1024x600, turned for portrait.
    {"Galaxy Tab/4:3", {640, 480, 0, 0, 0, 0}},
    {"Galaxy Tab/16:9", {1024, 576, 0, 0, 0, 0}},     // shrunk by 1.25
    {"Galaxy Tab/portrait", {360, 640, 0, 0, 0, 0}},  // fits 600x1024
    {"Galaxy Tab/QCIF", {176, 144, 0, 0, 0, 0}},
    {"Galaxy Tab/DV 10:11", {654, 480, 0, 0, 0, 0}},
    // PSP: 480x272, bands.
    {"PSP-2000/4:3", {480, 272, 58, 58, 0, 0}},         // 362.7x272 -> 364x272
    {"PSP-2000/16:9", {480, 272, 0, 0, 0, 0}},          // 480x270, a band of 1 -> 480x272
    {"PSP-2000/portrait", {480, 272, 164, 164, 0, 0}},  // 153x272 -> 152x272
    {"PSP-2000/QCIF", {480, 272, 152, 152, 64, 64}},
    {"PSP-2000/DV 10:11", {480, 272, 54, 54, 0, 0}},  // 370.9x272 -> 372x272
    // iPod (5th generation): 320x240, bands.
    {"iPod 5G/4:3", {320, 240, 0, 0, 0, 0}},
    {"iPod 5G/16:9", {320, 240, 0, 0, 30, 30}},
    {"iPod 5G/portrait", {320, 240, 92, 94, 0, 0}},
    {"iPod 5G/QCIF", {320, 240, 72, 72, 48, 48}},
    {"iPod 5G/DV 10:11", {320, 240, 0, 0, 2, 2}},
    // Nintendo 3DS: 400x240, bands.
    {"3DS/4:3", {400, 240, 40, 40, 0, 0}},         // 320x240
    {"3DS/16:9", {400, 240, 0, 0, 8, 8}},          // 400x225 -> 400x224
    {"3DS/portrait", {400, 240, 132, 134, 0, 0}},  // 135x240 -> 134x240
    {"3DS/QCIF", {400, 240, 112, 112, 48, 48}},
    {"3DS/DV 10:11", {400, 240, 36, 38, 0, 0}},  // 327.3x240 -> 326x240
    // Nokia 6630: H.263 QCIF, bands.
    {"6630/4:3", {176, 144, 0, 0, 6, 6}},         // 176x132
    {"6630/16:9", {176, 144, 0, 0, 22, 24}},      // 176x99 -> 176x98
    {"6630/portrait", {176, 144, 48, 48, 0, 0}},  // 81x144 -> 80x144
    {"6630/QCIF", {176, 144, 0, 0, 0, 0}},
    {"6630/DV 10:11", {176, 144, 0, 0, 6, 8}},  // 176x129.1 -> 176x130
    // Chromecast (3rd generation): any picture up to 1920x1080, not turned.
    {"Chromecast/4:3", {640, 480, 0, 0, 0, 0}},
    {"Chromecast/16:9", {1280, 720, 0, 0, 0, 0}},
    {"Chromecast/portrait", {360, 640, 0, 0, 0, 0}},
    {"Chromecast/QCIF", {176, 144, 0, 0, 0, 0}},
    {"Chromecast/DV 10:11", {654, 480, 0, 0, 0, 0}},
};

// The model's "Best" level as the window hands it to a run, with its limits.
TCommonConversionParameters bestParameters(const TDeviceModel& model, const QString& folder) {
    const TQuality& q = model.Best;
    TCommonConversionParameters p;
    p.VideoCodec = model.VideoCodec;
    p.AudioCodec = model.AudioCodec;
    p.FileFormat = model.FileFormat;
    p.Width = model.ResolutionX.toInt();
    p.Height = model.ResolutionY.toInt();
    p.Volume = 100;
    p.ZoomMode = TZoomMode::FitToScreen;
    p.VideoQuality = TQualityLevel::Best;
    p.AudioQuality = TQualityLevel::Best;
    p.OverwriteMode = TOverwriteMode::Replace;
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = folder + QLatin1Char('/');
    p.UseVideoBitRateFromDataBase = q.Video.BitRate.isEmpty();
    p.VideoBitRate = StrToFloatLoose(q.Video.BitRate);
    p.UseFrameRateFromDataBase = q.Video.FrameRate.isEmpty();
    p.FrameRate = q.Video.FrameRate.isEmpty() ? 0 : StrToFloatLoose(q.Video.FrameRate);
    p.UseAudioBitRateFromDataBase = q.Audio.BitRate.isEmpty();
    p.AudioBitRate = q.Audio.BitRate.isEmpty() ? 0 : StrToFloatLoose(q.Audio.BitRate);
    p.UseSamplingFromDataBase = q.Audio.Sampling.isEmpty();
    p.Sampling = q.Audio.Sampling.isEmpty() ? 0 : q.Audio.Sampling.toInt();
    p.UseChannelsCountFromDataBase = q.Audio.Channels == 0;
    p.Channels = static_cast<std::uint8_t>(q.Audio.Channels);
    p.DeviceLimits = *ReadDeviceLimits(model.Limits, model.VideoCodec);
    p.DeviceName = model.Name;
    return p;
}

// The most video bytes within one second, from ffprobe's packets (by decoding time).
double peakKbps(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v:0", "-show_entries",
                   "packet=dts_time,pts_time,size", "-of", "json", path});
    if (!ffprobe.waitForFinished(60000)) return -1;
    const QJsonArray packets = QJsonDocument::fromJson(ffprobe.readAllStandardOutput())
                                   .object()
                                   .value("packets")
                                   .toArray();
    QList<std::pair<double, qint64>> times;
    for (const QJsonValue value : packets) {
        const QJsonObject packet = value.toObject();
        const QString time = packet.contains("dts_time") ? packet.value("dts_time").toString()
                                                         : packet.value("pts_time").toString();
        times.append({time.toDouble(), packet.value("size").toString().toLongLong()});
    }
    std::sort(times.begin(), times.end());
    qint64 best = 0;
    for (qsizetype first = 0; first < times.size(); ++first) {
        qint64 sum = 0;
        for (qsizetype i = first; i < times.size() && times[i].first < times[first].first + 1.0;
             ++i)
            sum += times[i].second;
        best = std::max(best, sum);
    }
    return best * 8 / 1000.0;
}

// Whether an MP4's moov box comes before its mdat box, walking the top-level boxes.
bool indexBeforeData(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    qint64 at = 0;
    while (at + 8 <= data.size()) {
        quint64 size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | quint8(data[at + i]);
        const QByteArray type = data.mid(at + 4, 4);
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | quint8(data[at + i]);
        }
        if (type == "moov") return true;
        if (type == "mdat" || size < 8) return false;
        at += static_cast<qint64>(size);
    }
    return false;
}

// The luma of the output's picture one second in, as one byte a pixel.
QByteArray lumaAtOneSecond(const QString& path, int width, int height) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", "1", "-i", path, "-frames:v", "1",
                                            "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (!ffmpeg.waitForFinished(60000)) return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    return bytes.size() == width * height ? bytes : QByteArray();
}

}  // namespace

class TestDeviceFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fits_data();
    void fits();
    void outsideItsDeviceIsSaid();

private:
    QTemporaryDir dir_;
    ScriptedDialogs dialogs_;
    // The report of each device/source pair, and the parameters of its device.
    std::map<QString, ConversionRun::FileReport> reports_;
    std::map<QString, TCommonConversionParameters> parameters_;
};

void TestDeviceFit::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY2(QFileInfo(realEncoderPath()).isExecutable(), "the encoder is not built");
    Dialogs::install(&dialogs_);
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR "/"));

    // Four seconds each, stereo 44.1 kHz sound; the white border a tenth or so of the picture.
    const auto make = [this](const QString& file, const QString& picture, const QStringList& more) {
        QStringList args{
            "-f",      "lavfi",    "-i",       picture,
            "-f",      "lavfi",    "-i",       "sine=frequency=440:sample_rate=44100:duration=4",
            "-ac",     "2",        "-c:v",     "libx264",
            "-preset", "veryfast", "-pix_fmt", "yuv420p",
            "-c:a",    "aac",      "-shortest"};
        args += more;
        args << dir_.filePath(file);
        return makeFixture(args);
    };
    QVERIFY(make("four-three.mp4", "testsrc2=size=640x480:rate=25:duration=4,drawbox=t=40:c=white",
                 {}));
    QVERIFY(make("sixteen-nine.mp4",
                 "testsrc2=size=1280x720:rate=25:duration=4,drawbox=t=64:c=white", {}));
    QVERIFY(make("qcif.mp4", "testsrc2=size=176x144:rate=25:duration=4,drawbox=t=12:c=white", {}));
    // NTSC DV's picture: 720x480 at 29.97 fps, pixels 10:11 (shown 654.5x480).
    QVERIFY(make("dv.mov",
                 "testsrc2=size=720x480:rate=30000/1001:duration=4,drawbox=t=40:c=white,"
                 "setsar=10/11",
                 {}));
    // A telephone's portrait video: stored 640x360 on its side, its display matrix turning it.
    QVERIFY(
        make("landscape.mp4", "testsrc2=size=640x360:rate=25:duration=4,drawbox=t=32:c=white", {}));
    QVERIFY(makeFixture({"-i", dir_.filePath("landscape.mp4"), "-c", "copy", "-metadata:s:v:0",
                         "rotate=90", dir_.filePath("portrait.mp4")}));

    TFileInfoArray files;
    MediaDescriber describer;
    for (const Source& source : kSources) {
        TFileInfo info;
        TFileInfoParser parser(dir_.filePath(source.file));
        QVERIFY(!parser.Probe(info, describer));
        QVERIFY2(info.IsConvertible(), source.file);
        files.append(info);
    }
    QCOMPARE(files.at(2).Resolution, QStringLiteral("360x640"));
    QCOMPARE(files.at(4).PixelAspect, QStringLiteral("10:11"));

    // One run per device, two at a time.
    std::vector<std::unique_ptr<ConversionRun>> runs;
    for (const Device& device : devices()) {
        QDomDocument document;
        LoadDeviceFile(QStringLiteral(QUENLIX_BIN_DIR "/") + QLatin1String(device.file), document);
        TDeviceOptionsStorage store(document);
        TDeviceModel model;
        QVERIFY(store.GetModelInfo(QLatin1String(device.model), QLatin1String(device.manufacturer),
                                   model));
        QVERIFY2(!model.Limits.IsEmpty(), device.model);
        const QString folder = dir_.filePath(QLatin1String(device.key));
        QVERIFY(QDir().mkpath(folder));
        TCommonConversionParameters p = bestParameters(model, folder);
        std::int32_t total = 0;
        for (const TFileInfo& info : files)
            if (!info.Duration.isEmpty()) total += TDurationParser(info.Duration).TotalTenths();
        p.TotalDuration = total;
        parameters_[QLatin1String(device.key)] = p;
        auto run = std::make_unique<ConversionRun>();
        run->setParameters(p);
        run->setFiles(files);
        runs.push_back(std::move(run));
    }
    QEventLoop loop;
    std::size_t next = 0;
    int active = 0;
    std::function<void()> startNext = [&] {
        while (active < 2 && next < runs.size()) {
            ConversionRun* run = runs[next++].get();
            ++active;
            connect(run, &ConversionRun::finished, &loop, [&] {
                --active;
                startNext();
                if (active == 0 && next >= runs.size()) loop.quit();
            });
            run->start();
        }
    };
    QTimer::singleShot(0, &loop, startNext);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QVERIFY2(!runs[i]->isRunning(), "a run did not finish in time");
        for (const ConversionRun::FileReport& report : runs[i]->reports()) {
            reports_[QStringLiteral("%1/%2").arg(QLatin1String(devices().at(int(i)).key),
                                                 QLatin1String(kSources[report.index].key))] =
                report;
        }
    }
}

void TestDeviceFit::cleanupTestCase() {
    setProgramFolder(QString());
    Dialogs::install(nullptr);
}

void TestDeviceFit::fits_data() {
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("source");
    for (int d = 0; d < devices().size(); ++d) {
        for (const Source& source : kSources) {
            QTest::addRow("%s, %s", devices().at(d).key, source.key)
                << d << QString::fromLatin1(source.key);
        }
    }
}

void TestDeviceFit::fits() {
    QFETCH(int, device);
    QFETCH(QString, source);
    const Device& d = devices().at(device);
    const QString key = QLatin1String(d.key) + QLatin1Char('/') + source;
    QVERIFY(reports_.count(key));
    const ConversionRun::FileReport& report = reports_.at(key);
    // The run's own check found the output whole and within its device.
    QVERIFY2(report.result == ConversionRun::FileResult::Converted, qPrintable(report.reason));
    QVERIFY2(report.why == ConversionRun::Reason::None, qPrintable(report.reason));
    QVERIFY(report.deviceProblems.isEmpty());

    const QString output = report.destination;
    const QJsonObject probed = ffprobeJson(output);
    QJsonObject video, audio;
    for (const QJsonValue value : probed.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type") == QLatin1String("video")) video = stream;
        if (stream.value("codec_type") == QLatin1String("audio")) audio = stream;
    }
    const Placement& place = kPlacements.at(key);
    QCOMPARE(video.value("width").toInt(), place.width);
    QCOMPARE(video.value("height").toInt(), place.height);
    const QString sar = video.value("sample_aspect_ratio").toString();
    QVERIFY2(sar.isEmpty() || sar == QLatin1String("1:1") || sar == QLatin1String("0:1"),
             qPrintable(sar));

    const QString profile = video.value("profile").toString();
    if (!d.profiles.isEmpty()) QVERIFY2(d.profiles.contains(profile), qPrintable(profile));
    if (d.highestLevel >= 0) {
        const int level = video.value("level").toInt();
        QVERIFY2(level > 0 && level <= d.highestLevel, qPrintable(QString::number(level)));
    }
    const double peak = peakKbps(output);
    QVERIFY2(peak > 0 && peak <= d.highestKbps, qPrintable(QString::number(peak)));
    QCOMPARE(audio.value("sample_rate").toString().toInt(), d.soundRate);
    if (probed.value("format").toObject().value("format_name").toString().startsWith("mov"))
        QCOMPARE(indexBeforeData(output), d.indexFirst);

    // Bands black, the picture's white border at their inner edges; no band, the border at the
    // frame's own edge.
    const QByteArray luma = lumaAtOneSecond(output, place.width, place.height);
    QVERIFY(!luma.isEmpty());
    const auto at = [&](int x, int y) { return quint8(luma[y * place.width + x]); };
    const int midX = place.width / 2;
    const int midY = place.height / 2;
    const struct {
        const char* side;
        int band;
        int bandX, bandY, edgeX, edgeY;
    } sides[] = {
        {"left", place.left, place.left / 2, midY, place.left + 2, midY},
        {"right", place.right, place.width - 1 - place.right / 2, midY,
         place.width - 3 - place.right, midY},
        {"top", place.top, midX, place.top / 2, midX, place.top + 2},
        {"bottom", place.bottom, midX, place.height - 1 - place.bottom / 2, midX,
         place.height - 3 - place.bottom},
    };
    for (const auto& side : sides) {
        const QByteArray where = QByteArray(side.side) + " of " + key.toUtf8();
        if (side.band > 0) QVERIFY2(at(side.bandX, side.bandY) < 50, where + ": band not black");
        QVERIFY2(at(side.edgeX, side.edgeY) > 150, where + ": no picture edge there");
    }
}

// An output outside its device's limits (a frame rate typed above what the feature phone plays)
// is converted and whole, but said so on its row, in the end-of-run report and in the summary,
// and a run that deletes its sources keeps this one; beside it, in the same run, a file within
// the limits is converted and its source deleted.
void TestDeviceFit::outsideItsDeviceIsSaid() {
    const QString folder = dir_.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(folder));
    QStringList sources;
    for (const char* name : {"fast.mp4", "fine.mp4"}) {
        sources << folder + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(QFile::copy(dir_.filePath(QStringLiteral("qcif.mp4")), sources.last()));
    }
    TFileInfoArray files;
    MediaDescriber describer;
    for (const QString& source : sources) {
        TFileInfo info;
        TFileInfoParser parser(source);
        QVERIFY(!parser.Probe(info, describer));
        files.append(info);
    }

    QDomDocument document;
    LoadDeviceFile(QStringLiteral(QUENLIX_BIN_DIR "/MobilePhone.dat"), document);
    TDeviceOptionsStorage store(document);
    TDeviceModel model;
    QVERIFY(store.GetModelInfo(QStringLiteral("6630"), QStringLiteral("Nokia"), model));
    const QString out = folder + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    TCommonConversionParameters p = bestParameters(model, out);
    p.DeleteSource = true;
    p.TotalDuration = 80;

    // Two runs: the first file with 30 fps typed, the second with the level's 15.
    QList<ConversionRun::FileReport> reports;
    ConversionRun::Summary summary;
    QString failureReport;
    for (int i = 0; i < 2; ++i) {
        TCommonConversionParameters run = p;
        if (i == 0) run.FrameRate = 30;
        ConversionRun job;
        job.setParameters(run);
        job.setFiles({files.at(i)});
        QEventLoop loop;
        connect(&job, &ConversionRun::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(0, &job, &ConversionRun::start);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(!job.isRunning());
        QCOMPARE(job.reports().size(), 1);
        reports.append(job.reports().first());
        if (i == 0) {
            summary = job.summary();
            failureReport = job.FailureReport();
        }
    }

    const ConversionRun::FileReport& fast = reports.at(0);
    QCOMPARE(fast.result, ConversionRun::FileResult::Converted);
    QCOMPARE(fast.why, ConversionRun::Reason::DeviceMayNotPlay);
    QVERIFY2(fast.deviceProblems.contains(QStringLiteral("30 fps above its 15")),
             qPrintable(fast.deviceProblems.join("; ")));
    QVERIFY2(fast.reason.startsWith(QStringLiteral("converted, but the 6630 may not play it: ")),
             qPrintable(fast.reason));
    QVERIFY2(fast.reason.endsWith(QStringLiteral("; the source is kept")), qPrintable(fast.reason));
    QVERIFY(QFileInfo(fast.destination).size() > 0);
    QVERIFY2(QFileInfo::exists(sources.at(0)), "the source of an output that may not play went");
    // On its row: amber, with the reason.
    const RowResult row = RowResultOf(fast);
    QCOMPARE(row.Mark, RowMark::Incomplete);
    QVERIFY2(row.ToolTip.contains(fast.reason), qPrintable(row.ToolTip));
    // In the end-of-run report and the summary.
    QVERIFY2(
        failureReport.contains(QStringLiteral("was converted to \"%1\"").arg(fast.destination)),
        qPrintable(failureReport));
    QVERIFY2(failureReport.contains(fast.reason), qPrintable(failureReport));
    QCOMPARE(summary.converted, 1);
    QCOMPARE(summary.mayNotPlay, 1);
    QCOMPARE(ConversionRun::SummaryText(summary),
             QStringLiteral("Converted: 1 (1 of them the 6630 may not play), incomplete: 0, "
                            "failed: 0, skipped: 0."));

    const ConversionRun::FileReport& fine = reports.at(1);
    QCOMPARE(fine.result, ConversionRun::FileResult::Converted);
    QVERIFY2(fine.why == ConversionRun::Reason::None, qPrintable(fine.reason));
    QVERIFY2(!QFileInfo::exists(sources.at(1)), "a verified output's source was kept");
}

QTEST_GUILESS_MAIN(TestDeviceFit)
#include "tst_devicefit.moc"
