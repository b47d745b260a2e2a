// Runs under hostile conditions, through the run object with the real encoder: a source that
// changes or is cut while it is converted, an output check that never answers (a stand-in
// program for the check), Stop during that check, a destination that differs from its source
// only in letter case, a source removed before its turn, and the source's dates on outputs.
// Each row says which files exist afterwards, their bytes, and what the report says.

#include "RunHarness.h"

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "common/helpers.h"
#include "conversion/ConversionRun.h"
#include "encoder/DurationParser.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the stand-in check program prints for an output of `duration`.
QByteArray description(const QString& duration) {
    return "err Input #0, mp4, from 'x':\\n  Duration: " + duration.toLatin1() +
           ", start: 0.000000, bitrate: 300 kb/s\\n\n"
           "err     Stream #0.0: Video: mpeg4, yuv420p, 160x120, 15.00 fps(r)\\n\n"
           "err     Stream #0.1: Audio: aac, 22050 Hz, stereo, 64 kb/s\\n\n";
}

}  // namespace

class TestHostileRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void faults_data();
    void faults();

private:
    QTemporaryDir fixtures_;
    // Sources deleted after conversion go to a trash of this test's own (on the file system of
    // its temporary folders), never the user's.
    std::unique_ptr<ScopedTrashHome> trash_;
    std::unique_ptr<QTemporaryDir> work_;
    QString media_;
    QString out_;
    bool ready_ = false;
};

void TestHostileRun::initTestCase() {
    QVERIFY2(QFileInfo::exists(realEncoderPath()),
             qPrintable("the encoder program is not built: " + realEncoderPath()));
    QVERIFY(QFileInfo::exists(fakeEncoderPath()));
    QVERIFY(fixtures_.isValid());
    trash_ = std::make_unique<ScopedTrashHome>(fixtures_.filePath(QStringLiteral("home")));
    // Long enough that the run is still converting when the test meddles with the source.
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=12", "-f",
                         "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=12", "-c:v",
                         "mpeg4", "-q:v", "2", "-c:a", "libmp3lame", "-shortest",
                         fixtures_.path() + "/long.avi"}));
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f",
                         "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v",
                         "mpeg4", "-c:a", "aac", "-shortest", fixtures_.path() + "/short.mp4"}));
    ready_ = true;
}

void TestHostileRun::init() {
    QVERIFY(ready_);
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(!installEncoder(work_->path() + "/program", realEncoderPath()).isEmpty());
    media_ = work_->path() + "/media/";
    out_ = work_->path() + "/out/";
    QVERIFY(QDir().mkpath(media_));
    QVERIFY(QDir().mkpath(out_));
}

void TestHostileRun::cleanup() {
    setProgramFolder(QString());
    work_.reset();
}

void TestHostileRun::faults_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("source grows while converted") << "grown";
    QTest::newRow("source cut while converted") << "cut";
    QTest::newRow("source touched while converted") << "touched";
    QTest::newRow("output check never answers") << "check hangs";
    QTest::newRow("Stop while the output check hangs") << "check hangs, Stop";
    QTest::newRow("output short: no dates, kept, reported") << "short output";
    QTest::newRow("verified output gets the dates") << "verified";
    QTest::newRow("destination differs in letter case only") << "letter case";
    QTest::newRow("source removed before its turn") << "removed";
}

void TestHostileRun::faults() {
    QFETCH(QString, fault);
    ScriptedPlatform platform;

    // The file under test, and a second good one after it (except where the row needs its own).
    const bool letterCase = fault == QLatin1String("letter case");
    const bool meddles = fault == "grown" || fault == "cut" || fault == "touched";
    const QString source = media_ + (letterCase ? "CAM.MP4" : "clip.avi");
    QVERIFY(QFile::copy(fixtures_.path() + (meddles ? "/long.avi" : "/short.mp4"), source));
    const QDateTime old = QDateTime::fromString("2001-02-03T04:05:06Z", Qt::ISODate);
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString second = media_ + "second.mp4";
    QVERIFY(QFile::copy(fixtures_.path() + "/short.mp4", second));
    const QByteArray sourceBytes = contentOf(source);
    const QByteArray secondBytes = contentOf(second);

    QList<TFileInfo> files;
    for (const QString& path : {source, second}) {
        TFileInfo info;
        TFileInfoParser(path).Probe(info);
        QVERIFY2(info.IsConvertible(), qPrintable(path));
        files.append(info);
    }

    TCommonConversionParameters p = baseParameters();
    p.Width = 160;
    p.Height = 120;
    p.FrameRate = 15;
    p.VideoBitRate = 200;
    p.DeleteSource = true;
    p.KeepOriginalDates = true;
    p.DestinationMode =
        letterCase ? TDestinationMode::BesideSource : TDestinationMode::DestinationFolder;
    p.DestinationFolder = out_;
    p.OverwriteMode = TOverwriteMode::Replace;
    std::int32_t total = 0;
    for (const TFileInfo& info : files)
        if (!info.Duration.isEmpty()) total += TDurationParser(info.Duration).TotalTenths();
    p.TotalDuration = total;

    const QString output = letterCase ? media_ + "CAM.mp4" : out_ + "clip.mp4";
    ConversionRun job;
    job.setParameters(p);
    job.setFiles(files);
    // The stand-in check program: the fake encoder, told what to say about this output.
    if (fault.startsWith(QLatin1String("check hangs")) || fault == "short output") {
        job.setOutputCheckProgram(fakeEncoderPath());
        QVERIFY(writeFakeScript(
            output, fault == "short output" ? description("00:00:00.5") : QByteArray("hang\n")));
        QVERIFY(writeFakeScript(out_ + "second.mp4", description("00:00:02.0")));
        if (fault == QLatin1String("check hangs")) job.setOutputCheckTimeLimit(1500);
    }
    if (fault == QLatin1String("check hangs, Stop")) {
        connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
            if (state == ConversionRun::State::Checking)
                QTimer::singleShot(500, &job, &ConversionRun::stop);
        });
    }
    RunRecorder run(job);
    bool meddled = false;
    run.onFileBarChange = [&] {
        if (meddled || run.fileBar <= 0) return;
        meddled = true;
        if (fault == QLatin1String("grown")) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(4096, 'x'));
        } else if (fault == QLatin1String("cut")) {
            QVERIFY(QFile::resize(source, sourceBytes.size() / 2));
        } else if (fault == QLatin1String("touched")) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc(),
                                     QFileDevice::FileModificationTime));
        } else if (fault == QLatin1String("removed")) {
            QVERIFY(QFile::remove(second));
        }
    };
    run.exec();
    QVERIFY(!run.timedOut);
    const QString report = job.FailureReport();
    const QList<ConversionRun::FileReport> reports = job.reports();

    if (meddles) {
        QVERIFY(meddled);
        // The source stays as the meddling left it; its output is kept but not trusted.
        QVERIFY(QFileInfo::exists(source));
        const QByteArray now = contentOf(source);
        if (fault == QLatin1String("grown")) QCOMPARE(now, sourceBytes + QByteArray(4096, 'x'));
        if (fault == QLatin1String("cut")) QCOMPARE(now, sourceBytes.left(sourceBytes.size() / 2));
        if (fault == QLatin1String("touched")) QCOMPARE(now, sourceBytes);
        QVERIFY(reports.first().result != ConversionRun::FileResult::Converted);
        QVERIFY2(report.contains(source), qPrintable(report));
        // Cut short, the encoder may fail on it; otherwise the run says why it does not trust
        // the output it keeps.
        if (reports.first().result == ConversionRun::FileResult::Incomplete) {
            QVERIFY(QFileInfo::exists(output));
            QVERIFY2(report.contains("changed while it was converted"), qPrintable(report));
        } else {
            QVERIFY(fault == QLatin1String("cut"));
        }
        QVERIFY(QFileInfo(output).lastModified() != old);
        QVERIFY(!QFileInfo::exists(second));  // the good one after it went as usual
    } else if (fault == QLatin1String("check hangs")) {
        QCOMPARE(contentOf(source), sourceBytes);
        QVERIFY(QFileInfo::exists(output));
        QVERIFY(QFileInfo(output).lastModified() != old);
        QCOMPARE(reports.first().result, ConversionRun::FileResult::Incomplete);
        QVERIFY2(report.contains(source) && report.contains("could not be checked"),
                 qPrintable(report));
        QVERIFY(!QFileInfo::exists(second));
        QVERIFY(QFileInfo::exists(out_ + "second.mp4"));
    } else if (fault == QLatin1String("check hangs, Stop")) {
        QVERIFY(job.isStopped());
        QCOMPARE(contentOf(source), sourceBytes);
        QCOMPARE(contentOf(second), secondBytes);
        // The output was complete and in place when the check began: it stays, not verified,
        // and its source is not deleted.
        QVERIFY(QFileInfo::exists(output));
        QVERIFY(!QFileInfo::exists(out_ + "second.mp4"));
        QCOMPARE(reports.first().result, ConversionRun::FileResult::Incomplete);
        QCOMPARE(reports.first().reason,
                 QStringLiteral("converted, not verified: the run was stopped during the check"));
    } else if (fault == QLatin1String("short output")) {
        QCOMPARE(contentOf(source), sourceBytes);
        QVERIFY(QFileInfo::exists(output));
        QVERIFY(QFileInfo(output).lastModified() != old);  // no dates on an unverified output
        QVERIFY2(report.contains(source) && report.contains("the output is 1 s of 2 s"),
                 qPrintable(report));
    } else if (fault == QLatin1String("verified")) {
        QVERIFY(!QFileInfo::exists(source));
        QVERIFY(QFileInfo::exists(output));
        QCOMPARE(QFileInfo(output).lastModified(), old);
        QCOMPARE(report, QString());
    } else if (letterCase) {
        // Another file on this system: converted beside its source, which is not touched
        // before its output is verified (and then deleted, as asked).
        QVERIFY(QFileInfo::exists(output));
        QCOMPARE(reports.first().result, ConversionRun::FileResult::Converted);
        QCOMPARE(reports.first().destination, output);
        QVERIFY(!QFileInfo::exists(source));
        QCOMPARE(report, QString());
    } else if (fault == QLatin1String("removed")) {
        QVERIFY(!QFileInfo::exists(source));  // converted, verified, deleted
        QVERIFY(!QFileInfo::exists(out_ + "second.mp4"));
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.at(1).result, ConversionRun::FileResult::Skipped);
        QVERIFY2(report.contains(second) && report.contains("no longer exists"),
                 qPrintable(report));
    }
}

QTEST_MAIN(TestHostileRun)
#include "tst_hostilerun.moc"
