// Every model of the shipped device files converts: a ten-second clip goes through the real
// encoder with the command line the converter builds for the model's "Best" and "Low" levels
// (values the level leaves empty come from the source, as the converter does it), ffprobe
// finds the model's container, codecs and frame size in the output (the model's frame for a
// device that takes exactly its frame, the clip's own size, shrunk to fit the frame, for one that
// shows any picture), and the output passes its own device's check.
//
// Models whose command lines are the same apart from the output file (same size, codecs,
// container and level values) share one conversion; the conversions run two at a time while the
// test starts, and each table row then checks the output of its model's command line.

#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "common/GeneralUtils.h"
#include "conversion/DeviceCheck.h"
#include "devices/DeviceFileLoader.h"
#include "devices/DeviceOptions.h"
#include "encoder/ExecuteStringCalculator.h"
#include "encoder/FileInfoParser.h"
#include "encoder/MediaDescriber.h"
#include "encoder/PipeParser.h"
#include "platform/ProgramFolder.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace quenlix;

namespace {

const QStringList kDeviceFiles = {"MediaPlayer.dat", "MobilePhone.dat", "PocketComputer.dat",
                                  "GameConsole.dat"};
constexpr int kParallel = 2;
// The clip: ten seconds of a 16:9 picture.
constexpr int kClipWidth = 640;
constexpr int kClipHeight = 360;
constexpr int kClipSeconds = 10;
constexpr int kJobTimeoutMs = 180000;

// What ffprobe calls the output of each encoder and container the device files name.
const std::map<QString, QString> kVideoCodecNames = {
    {"libx264", "h264"}, {"libx265", "hevc"}, {"mpeg4", "mpeg4"}, {"h263", "h263"},
    {"wmv2", "wmv2"},    {"flv", "flv1"},     {"mjpeg", "mjpeg"}};
const std::map<QString, QString> kAudioCodecNames = {{"aac", "aac"},
                                                     {"libmp3lame", "mp3"},
                                                     {"wmav2", "wmav2"},
                                                     {"libopencore_amrnb", "amr_nb"},
                                                     {"pcm_s16le", "pcm_s16le"},
                                                     {"adpcm_ima_wav", "adpcm_ima_wav"}};

// What the H.264 players decode, from the devices' published video formats: the profiles (as
// ffprobe names them) and the highest level. Models not named here are players of today, which
// decode every profile the encoder writes up to level 5.2.
struct H264Playback {
    QStringList profiles;
    int maxLevel;
};
const QStringList kBaselineOnly = {"Constrained Baseline"};
const QStringList kUpToMain = {"Constrained Baseline", "Main"};
const std::map<QString, H264Playback> kH264Players = {
    {"iPod video (5th generation)", {kBaselineOnly, 13}},
    {"iPod classic", {kBaselineOnly, 30}},
    {"iPod nano (3rd generation)", {kBaselineOnly, 30}},
    {"iPod nano (5th generation)", {kBaselineOnly, 30}},
    {"Walkman NWZ-A826", {kBaselineOnly, 13}},
    {"Walkman NWZ-E384", {kBaselineOnly, 30}},
    {"Walkman NWZ-X1060", {kBaselineOnly, 30}},
    {"Sansa Fuze+", {kBaselineOnly, 30}},
    {"Zune HD", {kBaselineOnly, 30}},
    {"iPhone 3GS", {kBaselineOnly, 30}},
    {"Pre", {kBaselineOnly, 30}},
    {"Bold 9700", {kBaselineOnly, 30}},
    {"Storm 9500", {kBaselineOnly, 30}},
    {"DROID", {kBaselineOnly, 31}},
    {"PSP-1000", {kUpToMain, 30}},
    {"PSP-2000", {kUpToMain, 30}},
    {"PSP-3000", {kUpToMain, 30}},
    {"PSP Go", {kUpToMain, 30}},
    {"PSP Street E1000", {kUpToMain, 30}},
    {"iPod touch (4th generation)", {kUpToMain, 31}},
    {"iPhone 4", {kUpToMain, 31}},
    {"iPad 2", {kUpToMain, 31}},
    {"Apple TV (2nd generation)", {kUpToMain, 31}}};
const H264Playback kTodaysPlayer = {{"Constrained Baseline", "Main", "High"}, 52};
// The demuxer ffprobe names, and for the MP4 family the major brand the muxer writes.
struct Container {
    QString formatName;
    QString brandPrefix;
};
const QString kMovFamily = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
const std::map<QString, Container> kContainers = {
    {"mp4", {kMovFamily, "isom"}}, {"3gp", {kMovFamily, "3gp"}},
    {"3g2", {kMovFamily, "3g2"}},  {"psp", {kMovFamily, "MSNV"}},
    {"ipod", {kMovFamily, "M4V"}}, {"mov", {kMovFamily, "qt"}},
    {"asf", {"asf", ""}},          {"avi", {"avi", ""}},
    {"flv", {"flv", ""}},          {"matroska", {"matroska,webm", ""}}};

// One model at one level: a table row.
struct Row {
    QString name;  // file/manufacturer/model/level
    TDeviceModel model;
    int job = 0;
    TCommonConversionParameters parameters;
};

// One encoder run.
struct Job {
    TEncoderCommand command;
    QString output;
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QByteArray errorOutput;
    QStringList measured;  // the output's description and measurements
};

// The parameters the converter hands to the command line for `model` at `level`: the level's
// values, and for each value the level leaves empty the from-source flag with the value 0.
TCommonConversionParameters parametersFor(const TDeviceModel& model, int level) {
    const TQuality& q = model.Level(level);
    TCommonConversionParameters p;
    p.VideoCodec = model.VideoCodec;
    p.AudioCodec = model.AudioCodec;
    p.FileFormat = model.FileFormat;
    p.Width = model.ResolutionX.toInt();
    p.Height = model.ResolutionY.toInt();
    p.ResolutionType = TResolutionType::Original;
    p.ZoomMode = TZoomMode::FitToScreen;  // the window's default
    p.Volume = 100;
    p.VideoQuality = static_cast<TQualityLevel>(level);
    p.AudioQuality = static_cast<TQualityLevel>(level);
    p.OverwriteMode = TOverwriteMode::Replace;
    p.UseVideoBitRateFromDataBase = q.Video.BitRate.isEmpty();
    p.VideoBitRate = q.Video.BitRate.isEmpty() ? 0 : StrToFloatLoose(q.Video.BitRate);
    p.UseFrameRateFromDataBase = q.Video.FrameRate.isEmpty();
    p.FrameRate = q.Video.FrameRate.isEmpty() ? 0 : StrToFloatLoose(q.Video.FrameRate);
    p.UseAudioBitRateFromDataBase = q.Audio.BitRate.isEmpty();
    p.AudioBitRate = q.Audio.BitRate.isEmpty() ? 0 : StrToFloatLoose(q.Audio.BitRate);
    p.UseSamplingFromDataBase = q.Audio.Sampling.isEmpty();
    p.Sampling = q.Audio.Sampling.isEmpty() ? 0 : q.Audio.Sampling.toInt();
    p.UseChannelsCountFromDataBase = q.Audio.Channels == 0;
    p.Channels = static_cast<std::uint8_t>(q.Audio.Channels);
    p.DeviceLimits = ReadDeviceLimits(model.Limits, model.VideoCodec).value_or(TDeviceLimits());
    p.DeviceName = model.Name;
    return p;
}

// The frame a model's output has for the clip (kClipWidth x kClipHeight, square pixels): the
// model's own frame where the device takes exactly its frame; otherwise the clip's size, shrunk
// to fit the frame keeping its shape, each side even.
QString expectedFrame(const TDeviceModel& model, const TDeviceLimits& limits) {
    const int width = model.ResolutionX.toInt();
    const int height = model.ResolutionY.toInt();
    if (limits.ExactFrame) return QStringLiteral("%1x%2").arg(width).arg(height);
    const double shrink = std::max({double(kClipWidth) / width, double(kClipHeight) / height, 1.0});
    const auto even = [](double side) {
        const int whole = static_cast<int>(std::lround(side));
        return whole - whole % 2;
    };
    return QStringLiteral("%1x%2").arg(even(kClipWidth / shrink)).arg(even(kClipHeight / shrink));
}

// Runs the jobs' commands, `kParallel` at a time, each with an empty environment and no input.
void runAll(std::vector<Job>& jobs) {
    QEventLoop loop;
    std::vector<std::unique_ptr<QProcess>> running;
    std::size_t next = 0;
    int active = 0;
    std::function<void()> startNext = [&]() {
        while (active < kParallel && next < jobs.size()) {
            Job& job = jobs[next++];
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(QProcessEnvironment());
            process->setStandardInputFile(QProcess::nullDevice());
            process->setStandardOutputFile(QProcess::nullDevice());
            QProcess* raw = process.get();
            QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw, &job]() {
                job.errorOutput += raw->readAllStandardError();
                // Keep the end, where an error is told.
                if (job.errorOutput.size() > 8192) job.errorOutput = job.errorOutput.right(4096);
            });
            QObject::connect(raw, &QProcess::finished, raw,
                             [raw, &job, &active, &startNext, &loop, &jobs, &next](int code) {
                                 job.errorOutput += raw->readAllStandardError();
                                 job.exitCode = code;
                                 job.finished = true;
                                 --active;
                                 startNext();
                                 if (active == 0 && next >= jobs.size()) loop.quit();
                             });
            QObject::connect(raw, &QProcess::errorOccurred, raw,
                             [&job, raw](QProcess::ProcessError error) {
                                 if (error == QProcess::FailedToStart) {
                                     job.errorOutput = raw->errorString().toUtf8();
                                 }
                             });
            QTimer::singleShot(kJobTimeoutMs, raw, [raw]() { raw->kill(); });
            raw->start(job.command.Program, job.command.Arguments);
            job.started = true;
            ++active;
            if (!raw->waitForStarted(10000)) {
                job.finished = true;
                --active;
            }
            running.push_back(std::move(process));
        }
    };
    startNext();
    if (active > 0) loop.exec();
}

}  // namespace

class TestDeviceConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void convert_data();
    void convert();

private:
    QTemporaryDir dir_;
    test::ScriptedDialogs dialogs_;
    TFileInfo source_;
    std::vector<Row> rows_;
    std::vector<Job> jobs_;
};

void TestDeviceConversion::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY2(QFileInfo(test::realEncoderPath()).isExecutable(), "the encoder is not built");
    Dialogs::install(&dialogs_);
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR "/"));

    // 16:9 picture, so 4:3 targets get bands; stereo 44.1 kHz, so the from-source caps apply.
    const QString clip = dir_.filePath("clip.mp4");
    QVERIFY(test::makeFixture(
        {"-f", "lavfi", "-i",
         QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3")
             .arg(kClipWidth)
             .arg(kClipHeight)
             .arg(kClipSeconds),
         "-f", "lavfi", "-i",
         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(kClipSeconds),
         "-ac", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip}));
    TFileInfoParser parser(clip);
    parser.Probe(source_);
    QVERIFY2(dialogs_.calls.isEmpty(), "the probe reported an error");
    QCOMPARE(source_.Resolution, QStringLiteral("640x360"));
    QCOMPARE(source_.Channels, std::uint8_t(2));
    QCOMPARE(source_.Sampling, 44100);

    QDir().mkpath(dir_.filePath("out"));
    std::map<QStringList, int> jobIndex;
    for (const QString& file : kDeviceFiles) {
        QDomDocument document;
        LoadDeviceFile(QStringLiteral(QUENLIX_BIN_DIR "/") + file, document);
        TDeviceOptionsStorage store(document);
        for (const QString& manufacturer : store.GetManufacturerNames()) {
            for (const QString& name : store.GetModelNames(manufacturer)) {
                TDeviceModel model;
                store.GetModelInfo(name, manufacturer, model);
                for (const int level : {0, 3}) {
                    TExecStrCalculator calculator;
                    calculator.FileInfo = source_;
                    calculator.Parameters = parametersFor(model, level);
                    calculator.SourceFile = clip;
                    calculator.DestinationFile = dir_.filePath(
                        QStringLiteral("out/%1.%2").arg(jobs_.size()).arg(model.FileFormat));
                    const TEncoderCommand command = calculator.CalculateCommand();
                    // The same command apart from the output: the same conversion.
                    const QStringList key = QStringList{command.Program} +
                                            command.Arguments.mid(0, command.Arguments.size() - 1);
                    auto found = jobIndex.find(key);
                    if (found == jobIndex.end()) {
                        Job job;
                        job.command = command;
                        job.output = calculator.DestinationFile;
                        found = jobIndex.emplace(key, static_cast<int>(jobs_.size())).first;
                        jobs_.push_back(job);
                    }
                    rows_.push_back({QStringLiteral("%1/%2/%3/%4")
                                         .arg(QFileInfo(file).baseName(), manufacturer, name,
                                              QLatin1String(QualityLevelNames[level])),
                                     model, found->second, calculator.Parameters});
                }
            }
        }
    }
    qInfo("%zu model levels, %zu distinct conversions", rows_.size(), jobs_.size());
    runAll(jobs_);
    // Each output measured as the run measures it, for the check against its device.
    MediaDescriber describer(QString(), true);
    for (Job& job : jobs_) {
        if (QFileInfo(job.output).size() > 0)
            job.measured = TPipeParser::SplitLines(describer.describe(job.output).text);
    }
}

void TestDeviceConversion::cleanupTestCase() {
    setProgramFolder(QString());
    Dialogs::install(nullptr);
}

void TestDeviceConversion::convert_data() {
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        QTest::newRow(rows_[i].name.toUtf8().constData()) << static_cast<int>(i);
    }
}

void TestDeviceConversion::convert() {
    QFETCH(int, index);
    const Row& row = rows_[index];
    const Job& job = jobs_[row.job];
    const QByteArray context = "\ncommand: " + job.command.Text.toUtf8() +
                               "\nencoder said: " + job.errorOutput.right(1500);
    QVERIFY2(job.finished && job.exitCode == 0, context.constData());
    QVERIFY2(QFileInfo(job.output).size() > 0, context.constData());

    QString probeError;
    const QJsonObject result = test::ffprobeJson(job.output, &probeError);
    QVERIFY2(!result.isEmpty(), qPrintable(probeError + context));
    const QJsonObject format = result.value("format").toObject();
    const Container& container = kContainers.at(row.model.FileFormat);
    QCOMPARE(format.value("format_name").toString(), container.formatName);
    if (!container.brandPrefix.isEmpty()) {
        const QString brand = format.value("tags").toObject().value("major_brand").toString();
        QVERIFY2(brand.startsWith(container.brandPrefix), qPrintable(brand));
    }

    QString videoCodec, audioCodec, profile, pixelFormat;
    int width = 0, height = 0, videoStreams = 0, audioStreams = 0, level = 0;
    for (const QJsonValue value : result.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type") == QLatin1String("video")) {
            ++videoStreams;
            videoCodec = stream.value("codec_name").toString();
            width = stream.value("width").toInt();
            height = stream.value("height").toInt();
            profile = stream.value("profile").toString();
            level = stream.value("level").toInt();
            pixelFormat = stream.value("pix_fmt").toString();
        } else if (stream.value("codec_type") == QLatin1String("audio")) {
            ++audioStreams;
            audioCodec = stream.value("codec_name").toString();
        }
    }
    QCOMPARE(videoStreams, 1);
    QCOMPARE(audioStreams, 1);
    QCOMPARE(videoCodec, kVideoCodecNames.at(row.model.VideoCodec));
    QCOMPARE(audioCodec, kAudioCodecNames.at(row.model.AudioCodec));
    const TDeviceLimits& limits = row.parameters.DeviceLimits;
    QVERIFY2(limits.Known, "the model names no limits");
    QCOMPARE(QStringLiteral("%1x%2").arg(width).arg(height), expectedFrame(row.model, limits));
    // The output is one its own device plays: what the run would say of it.
    const QStringList problems = DeviceCheck::ProblemsOf(job.measured, row.parameters);
    QVERIFY2(problems.isEmpty(),
             qPrintable(DeviceCheck::MayNotPlayText(row.model.Name, problems) + context));
    if (row.model.VideoCodec == QLatin1String("libx264")) {
        const auto found = kH264Players.find(row.model.Name);
        const H264Playback& plays = found == kH264Players.end() ? kTodaysPlayer : found->second;
        const QByteArray got = QStringLiteral("%1 level %2").arg(profile).arg(level).toUtf8();
        QVERIFY2(plays.profiles.contains(profile), got.constData());
        QVERIFY2(level > 0 && level <= plays.maxLevel, got.constData());
        QCOMPARE(pixelFormat, QStringLiteral("yuv420p"));
    }
}

QTEST_GUILESS_MAIN(TestDeviceConversion)
#include "tst_deviceconversion.moc"
