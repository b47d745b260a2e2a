// A run kept to a size, through the run object and the real encoder: clips of different
// complexity (grain, motion, a slow smooth picture, a dark scene) converted to a size for the
// whole list and for each file; the outputs end at or under the size and near it; a file the
// encoder makes too large for the size is converted again once at a lower rate, its first output
// replaced only by the verified second; a stop during that second conversion keeps the first.

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "conversion/ConversionRun.h"
#include "encoder/DurationParser.h"
#include "encoder/FileInfoParser.h"
#include "encoder/MediaDescriber.h"
#include "encoder/OutputSizeEstimate.h"
#include "encoder/SizeFit.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

struct Clip {
    const char* file;
    const char* picture;  // the lavfi source of its picture
};

// Six seconds each at 320x240 and 25 frames a second, with stereo sound.
const Clip kClips[] = {
    {"grain.mp4", "color=c=gray:s=320x240:r=25:d=6,noise=alls=40:allf=t+u"},
    {"motion.mp4", "testsrc2=s=320x240:r=25:d=6"},
    {"smooth.mp4", "mandelbrot=s=320x240:r=25,trim=duration=6"},
    {"dark.mp4", "testsrc2=s=320x240:r=25:d=6,eq=brightness=-0.35:contrast=0.5"},
    // A still scene that turns to heavy grain half-way: a rate control that spends by what it
    // has seen overshoots at the end.
    {"late-grain.mp4", "color=c=gray:s=320x240:r=25:d=6,noise=alls=30:allf=t+u:enable='gte(t,3)'"},
};

TCommonConversionParameters settings(const QString& folder, const TFileInfoArray& files) {
    TCommonConversionParameters p = mp4Settings(300);
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = folder + QLatin1Char('/');
    p.OverwriteMode = TOverwriteMode::Replace;
    std::int32_t total = 0;
    for (const TFileInfo& info : files)
        if (!info.Duration.isEmpty()) total += TDurationParser(info.Duration).TotalTenths();
    p.TotalDuration = total;
    return p;
}

// Runs `run` to its end (ten minutes at most).
bool runToEnd(ConversionRun& run) {
    QEventLoop loop;
    QObject::connect(&run, &ConversionRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &run, &ConversionRun::start);
    loop.exec();
    return !run.isRunning();
}

// The files in `folder`, hidden ones too.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

class TestSizeFitRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void runEndsWithinTheSize_data();
    void runEndsWithinTheSize();
    void fileOverItsShareIsConvertedAgain();
    void stopDuringTheSecondConversionKeepsTheFirst();

private:
    // A fit of `files` to `request`, planned as a run's.
    TSizeFit planned(const TFileInfoArray& files, const TCommonConversionParameters& p,
                     const TFitRequest& request);

    QTemporaryDir dir_;
    ScriptedDialogs dialogs_;
    TFileInfoArray files_;  // the five clips
};

void TestSizeFitRun::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY2(QFileInfo(realEncoderPath()).isExecutable(), "the encoder is not built");
    Dialogs::install(&dialogs_);
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR "/"));
    MediaDescriber describer;
    for (const Clip& clip : kClips) {
        const QString path = dir_.filePath(QLatin1String(clip.file));
        QVERIFY(makeFixture(
            {"-f",        "lavfi",    "-i",   QLatin1String(clip.picture),
             "-f",        "lavfi",    "-i",   "sine=frequency=330:sample_rate=44100:duration=6",
             "-ac",       "2",        "-c:v", "libx264",
             "-preset",   "veryfast", "-crf", "18",
             "-pix_fmt",  "yuv420p",  "-c:a", "aac",
             "-shortest", path}));
        TFileInfo info;
        TFileInfoParser parser(path);
        QVERIFY(!parser.Probe(info, describer));
        QVERIFY2(info.IsConvertible(), clip.file);
        files_.append(info);
    }
}

void TestSizeFitRun::cleanupTestCase() {
    setProgramFolder(QString());
    Dialogs::install(nullptr);
}

TSizeFit TestSizeFitRun::planned(const TFileInfoArray& files, const TCommonConversionParameters& p,
                                 const TFitRequest& request) {
    TSizeFitPlan plan = TSizeFit::Plan(files, p, request);
    if (!plan.Fit) qWarning() << plan.Error;
    return plan.Fit.value_or(TSizeFit());
}

void TestSizeFitRun::runEndsWithinTheSize_data() {
    QTest::addColumn<double>("targetMiB");
    QTest::addColumn<int>("scope");
    // From near the least these clips fit into (about 1.1 MB at the lowest useful rate) to a
    // rate well above the default.
    QTest::newRow("whole list, 1.6 MB") << 1.6 << int(TFitScope::WholeList);
    QTest::newRow("whole list, 3 MB") << 3.0 << int(TFitScope::WholeList);
    QTest::newRow("whole list, 4.5 MB") << 4.5 << int(TFitScope::WholeList);
    QTest::newRow("each file, 0.8 MB") << 0.8 << int(TFitScope::EachFile);
}

void TestSizeFitRun::runEndsWithinTheSize() {
    QFETCH(double, targetMiB);
    QFETCH(int, scope);
    const QString folder = dir_.filePath(QStringLiteral("out-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const TCommonConversionParameters p = settings(folder, files_);
    const auto target = static_cast<std::int64_t>(targetMiB * kMiB);
    const TSizeFit fit = planned(files_, p, TFitRequest{target, static_cast<TFitScope>(scope)});
    QCOMPARE(fit.FileCount(), 5);

    ConversionRun run;
    run.setParameters(p);
    run.setFiles(files_);
    run.setSizeFit(fit);
    QVERIFY(runToEnd(run));

    const QList<ConversionRun::FileReport> reports = run.reports();
    QCOMPARE(reports.size(), 5);
    std::int64_t total = 0;
    QStringList sizes;
    for (const ConversionRun::FileReport& report : reports) {
        QVERIFY2(report.result == ConversionRun::FileResult::Converted, qPrintable(report.reason));
        QVERIFY(report.fitVideoKbps > 0);
        // The size the run reports is the output's own.
        QCOMPARE(report.outputBytes, QFileInfo(report.destination).size());
        total += report.outputBytes;
        sizes << QStringLiteral("%1 at %2 kbit/s%3")
                     .arg(report.outputBytes)
                     .arg(report.fitVideoKbps)
                     .arg(report.fitRedone ? QStringLiteral(", again") : QString());
        if (scope == int(TFitScope::EachFile)) {
            QVERIFY2(report.outputBytes <= target, qPrintable(sizes.join(", ")));
            // Each aims at the size: a busy file held to its rate may end well under it.
            QVERIFY2(report.outputBytes >= 0.6 * static_cast<double>(target),
                     qPrintable(sizes.join(", ")));
        }
    }
    // Only the outputs are left in the folder: no temporary file of a second attempt.
    QCOMPARE(filesIn(folder).size(), 5);
    qInfo("%s: %s", QTest::currentDataTag(), qPrintable(sizes.join(", ")));
    if (scope == int(TFitScope::WholeList)) {
        QVERIFY2(total <= target, qPrintable(sizes.join(", ")));
        QVERIFY2(static_cast<double>(total) >= 0.9 * static_cast<double>(target),
                 qPrintable(sizes.join(", ")));
    }
    QVERIFY(run.sizeFit()->Missed().isEmpty());
    const ConversionRun::Summary summary = run.summary();
    QVERIFY(!summary.sizeMissed);
    QVERIFY2(summary.sizeFit.contains(
                 scope == int(TFitScope::EachFile)
                     ? QStringLiteral("Each output is within the")
                     : QStringLiteral("of the %1 MB to fit into").arg(targetMiB, 0, 'f', 1)),
             qPrintable(summary.sizeFit));
    QVERIFY2(run.endMessage().text.contains(summary.sizeFit), qPrintable(run.endMessage().text));
    QCOMPARE(run.endMessage().caption, QStringLiteral("Conversion finished"));
    QVERIFY(!run.endMessage().warning);
}

void TestSizeFitRun::fileOverItsShareIsConvertedAgain() {
    // A source that states less than it holds (5.2 s of its 6; within the second by which an
    // output counts as whole): planned for its stated length, its output ends some 15 % over
    // its share, so it is converted again at a lower rate, and then ends within its share.
    const QString folder = dir_.filePath(QStringLiteral("again"));
    QVERIFY(QDir().mkpath(folder));
    TFileInfoArray one{files_.at(1)};
    one[0].Duration = QStringLiteral("00:00:05.2");
    const TCommonConversionParameters p = settings(folder, one);
    TCommonConversionParameters at = p;
    at.VideoBitRate = 300;
    const std::int64_t target = *EstimateOutputSize(one.at(0), at) * 104 / 100;
    const TSizeFit fit = planned(one, p, TFitRequest{target});
    QCOMPARE(fit.FileCount(), 1);
    const double firstRate = fit.VideoKbps(0);

    ConversionRun run;
    run.setParameters(p);
    run.setFiles(one);
    run.setSizeFit(fit);
    QList<double> rates;  // the rate each conversion of the file started at
    connect(&run, &ConversionRun::fileStarted, this,
            [&] { rates << run.CurrentParameters().VideoBitRate; });
    QVERIFY(runToEnd(run));

    QCOMPARE(run.reports().size(), 1);
    const ConversionRun::FileReport report = run.reports().first();
    QVERIFY2(report.result == ConversionRun::FileResult::Converted, qPrintable(report.reason));
    QCOMPARE(rates.size(), 2);
    QCOMPARE(rates.at(0), firstRate);
    QVERIFY2(rates.at(1) < firstRate, qPrintable(QString::number(rates.at(1))));
    QVERIFY(report.fitRedone);
    QCOMPARE(report.fitVideoKbps, rates.at(1));
    // One output, the second, where the first was: its size is the one reported.
    QCOMPARE(filesIn(folder), QStringList{QStringLiteral("motion.mp4")});
    QCOMPARE(report.outputBytes, QFileInfo(report.destination).size());
    QVERIFY2(run.summary().sizeFit.contains(QStringLiteral("1 file was converted again")),
             qPrintable(run.summary().sizeFit));
    qInfo("motion to %lld bytes: %lld bytes at %.1f kbit/s after %.1f", qint64{target},
          qint64{report.outputBytes}, rates.at(1), rates.at(0));
    QVERIFY2(report.outputBytes <= target, qPrintable(QString::number(report.outputBytes)));
    QVERIFY2(report.outputBytes >= 0.9 * static_cast<double>(target),
             qPrintable(QString::number(report.outputBytes)));
}

void TestSizeFitRun::stopDuringTheSecondConversionKeepsTheFirst() {
    const QString folder = dir_.filePath(QStringLiteral("stopped"));
    QVERIFY(QDir().mkpath(folder));
    TFileInfoArray one{files_.at(1)};
    one[0].Duration = QStringLiteral("00:00:05.2");
    TCommonConversionParameters p = settings(folder, one);
    p.DeleteSource = true;  // a stop never lets a source go
    const QString source = files_.at(1).FilePath;
    const qint64 sourceBytes = QFileInfo(source).size();
    TCommonConversionParameters at = p;
    at.VideoBitRate = 300;
    const TSizeFit fit =
        planned(one, p, TFitRequest{*EstimateOutputSize(one.at(0), at) * 104 / 100});

    ConversionRun run;
    run.setParameters(p);
    run.setFiles(one);
    run.setSizeFit(fit);
    int starts = 0;
    qint64 firstBytes = -1;
    const QString output = QDir(folder).filePath(QStringLiteral("motion.mp4"));
    connect(&run, &ConversionRun::fileStarted, this, [&] {
        if (++starts == 2) {
            firstBytes = QFileInfo(output).size();
            run.stop();
        }
    });
    QVERIFY(runToEnd(run));
    QCOMPARE(starts, 2);
    QVERIFY(firstBytes > 0);
    QCOMPARE(run.reports().size(), 1);
    const ConversionRun::FileReport report = run.reports().first();
    QVERIFY2(report.result == ConversionRun::FileResult::Converted, qPrintable(report.reason));
    QCOMPARE(report.destination, output);
    QCOMPARE(report.outputBytes, firstBytes);
    QCOMPARE(report.sourceFate, ConversionRun::SourceFate::Untouched);
    QCOMPARE(QFileInfo(source).size(), sourceBytes);
    QCOMPARE(filesIn(folder), QStringList{QStringLiteral("motion.mp4")});
    QVERIFY(run.summary().stopped);
}

QTEST_GUILESS_MAIN(TestSizeFitRun)
#include "tst_sizefitrun.moc"
