// Whole runs with the real encoder on small fixtures made by ffmpeg, the outputs checked with
// ffprobe: several files in one run, the source's dates on the output, and sources deleted only
// after a good conversion.

#include "RunHarness.h"

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "common/helpers.h"
#include "conversion/forms/ProgressForm.h"
#include "encoder/DurationParser.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// What ffprobe says about a file.
struct Probed {
    // ffprobe lists all names of a container family here, separated by commas, so tests search
    // this text for "mp4" instead of comparing it.
    QString format;
    QString videoCodec;
    int width = 0;
    int height = 0;
    QString audioCodec;
    double duration = 0;
    QString creationTime;
    // Tells a file that ffprobe could not describe from one whose values are really empty or zero.
    bool ok = false;
};

Probed ffprobe(const QString& path) {
    Probed result;
    const QJsonObject root = ffprobeJson(path);
    if (root.isEmpty()) return result;
    const QJsonObject format = root.value("format").toObject();
    result.format = format.value("format_name").toString();
    result.duration = format.value("duration").toString().toDouble();
    result.creationTime = format.value("tags").toObject().value("creation_time").toString();
    for (const QJsonValue value : root.value("streams").toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type").toString() == "video" && result.videoCodec.isEmpty()) {
            result.videoCodec = stream.value("codec_name").toString();
            result.width = stream.value("width").toInt();
            result.height = stream.value("height").toInt();
        } else if (stream.value("codec_type").toString() == "audio" &&
                   result.audioCodec.isEmpty()) {
            result.audioCodec = stream.value("codec_name").toString();
        }
    }
    result.ok = true;
    return result;
}

// MPEG-4 with AAC in MP4 at 160x120, 15 fps, into the output folder.
TCommonConversionParameters mp4Parameters(const QString& outFolder) {
    TCommonConversionParameters p = baseParameters();
    p.Width = 160;
    p.Height = 120;
    p.FrameRate = 15;
    p.VideoBitRate = 200;
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = outFolder;
    return p;
}

// The records the conversion list would hand over, from the encoder's own description.
QList<TFileInfo> probeAll(const QStringList& paths) {
    QList<TFileInfo> files;
    for (const QString& path : paths) {
        TFileInfo info;
        TFileInfoParser(path).Probe(info);
        // Each path gives one record even when the encoder cannot describe it, so positions in the
        // result match those in the path list.
        files.append(info);
    }
    return files;
}

// The sum is in tenths of a second, as TotalDuration expects: three two-second files come to about
// 60.
std::int32_t totalOf(const QList<TFileInfo>& files) {
    std::int32_t total = 0;
    for (const TFileInfo& info : files) total += TDurationParser(info.Duration).TotalTenths();
    return total;
}

void load(TProgressFrm& form, const TCommonConversionParameters& parameters,
          const QList<TFileInfo>& files) {
    form.Parameters = parameters;
    // Set after the whole parameter block has been copied, since that assignment would overwrite
    // it.
    form.Parameters.TotalDuration = totalOf(files);
    form.Files = files;
    // An empty record closes the list and is not converted: three sources make four entries, yet
    // the window counts "Files 1 of 3".
    form.Files.append(TFileInfo{});
}

}  // namespace

class TestRealConversion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void threeFilesInOneRun();
    void convertedFileGetsOriginalDates();
    void deleteSourceAfterGoodConversionOnly();
    void pauseAfterTheFirstFileStarts();
    void stopWhilePaused();

private:
    QString fixture(const QString& name) const { return fixtures_.path() + "/" + name; }
    // A copy of fixture `name` in the test's own media folder.
    QString copyOf(const QString& name, const QString& as = QString()) const {
        // Tests delete, shorten and re-date their sources, so they get copies and the shared
        // fixtures stay intact.
        const QString target = work_->path() + "/media/" + (as.isEmpty() ? name : as);
        QDir().mkpath(work_->path() + "/media");
        // QFile::copy() refuses to overwrite, so an older copy of the same name has to go first.
        QFile::remove(target);
        // A failed copy gives an empty path, which then fails in the test that uses it.
        return QFile::copy(fixture(name), target) ? target : QString();
    }

    QTemporaryDir fixtures_;
    // Sources deleted after conversion go to a trash of this test's own (on the file system of
    // its temporary folders), never the user's.
    std::unique_ptr<ScopedTrashHome> trash_;
    // Replaced before every test, so sources and outputs of one test cannot be seen by the next.
    std::unique_ptr<QTemporaryDir> work_;
    QString out_;
    bool ready_ = false;
};

void TestRealConversion::initTestCase() {
    QVERIFY2(QFileInfo::exists(realEncoderPath()),
             qPrintable("the encoder program is not built: " + realEncoderPath()));
    QVERIFY(fixtures_.isValid());
    trash_ = std::make_unique<ScopedTrashHome>(fixtures_.filePath(QStringLiteral("home")));
    const QString av = QStringLiteral("testsrc=size=320x240:rate=25:duration=2");
    const QString tone = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2");
    QVERIFY(makeFixture({"-f", "lavfi", "-i", av, "-f", "lavfi", "-i", tone, "-c:v", "mpeg4",
                         "-c:a", "libmp3lame", "-shortest", fixture("one.avi")}));
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=30:duration=2", "-f",
                         "lavfi", "-i", tone, "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                         "aac", "-shortest", fixture("two clip.mp4")}));
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "smptebars=size=320x240:rate=25:duration=2", "-f",
                         "lavfi", "-i", tone, "-c:v", "mpeg2video", "-c:a", "mp2", "-shortest",
                         fixture("three.mpg")}));
    // Four seconds in MPEG-TS: cut short later, it still starts but ends early.
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4", "-f",
                         "lavfi", "-i", "sine=frequency=220:duration=4", "-c:v", "mpeg2video",
                         "-c:a", "mp2", "-shortest", fixture("long.ts")}));
    ready_ = true;
}

void TestRealConversion::init() {
    QVERIFY(ready_);
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    // installEncoder() returns an empty text on failure. The program goes into this test's folder,
    // which is removed again afterwards.
    QVERIFY(!installEncoder(work_->path() + "/program", realEncoderPath()).isEmpty());
    // The closing separator lets tests append file names directly, and it is part of the text
    // compared with the folder opened at the end of a run.
    out_ = work_->path() + "/out/";
    QVERIFY(QDir().mkpath(out_));
}

void TestRealConversion::cleanup() {
    // The program folder setting is shared by the whole process, so it is cleared before the
    // folder it may name is deleted.
    setProgramFolder(QString());
    work_.reset();
}

void TestRealConversion::threeFilesInOneRun() {
    // Records the dialogs and shell calls of the run instead of showing them. It is created before
    // the form and outlives it, so no call is missed.
    ScriptedPlatform platform;
    const QStringList sources{copyOf("one.avi"), copyOf("two clip.mp4"), copyOf("three.mpg")};
    const QList<TFileInfo> files = probeAll(sources);
    for (const TFileInfo& info : files) QVERIFY2(info.IsConvertible(), qPrintable(info.FilePath));

    TProgressFrm form;
    load(form, mp4Parameters(out_), files);
    RunHarness run(form);
    run.exec();
    // Checked before anything else: after a timeout the remaining checks would only report the
    // results of an unfinished run.
    QVERIFY(!run.timedOut);

    QVERIFY(form.Conversion().failedFiles().isEmpty());
    QVERIFY(platform.dialogs.calls.isEmpty());
    // A run without failures asks for one thing from the shell, the output folder, and shows no
    // dialog.
    QCOMPARE(platform.shell.calls.size(), 1);
    QCOMPARE(platform.shell.calls.first().target, out_);
    // The same label text can be recorded repeatedly during a file. removeDuplicates() keeps first
    // appearances in order, so the list also proves the order of the files.
    run.filesLabels.removeDuplicates();
    QCOMPARE(run.filesLabels, (QStringList{"Files 1 of 3", "Files 2 of 3", "Files 3 of 3"}));
    QVERIFY(run.fileBarValues.contains(100));

    for (const QString& name :
         {QStringLiteral("one.mp4"), QStringLiteral("two clip.mp4"), QStringLiteral("three.mp4")}) {
        const Probed probed = ffprobe(out_ + name);
        QVERIFY2(probed.ok, qPrintable(name));
        QVERIFY2(probed.format.contains(QStringLiteral("mp4")), qPrintable(probed.format));
        QCOMPARE(probed.videoCodec, QStringLiteral("mpeg4"));
        QCOMPARE(probed.width, 160);
        QCOMPARE(probed.height, 120);
        QCOMPARE(probed.audioCodec, QStringLiteral("aac"));
        // Frames and audio packets do not end exactly at two seconds, so 0.2 s either way is
        // allowed: 2.15 passes and 2.3 does not.
        QVERIFY2(qAbs(probed.duration - 2.0) <= 0.2, qPrintable(QString::number(probed.duration)));
    }
    for (const QString& source : sources) QVERIFY(QFileInfo::exists(source));
}

void TestRealConversion::convertedFileGetsOriginalDates() {
    ScriptedPlatform platform;
    const QString source = copyOf("one.avi");
    // Whole seconds only, so a file system with coarse time stamps can still give back an equal
    // value.
    const QDateTime past(QDate(2007, 12, 29), QTime(14, 5, 9));
    {
        QFile file(source);
        // setFileTime() works on an open file only. The surrounding block closes it again before
        // the run reads the source.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
        QVERIFY(file.setFileTime(past, QFileDevice::FileAccessTime));
    }
    // Where the file system keeps a birth time it is the fixture copy's; else the modification
    // time stands in for it.
    const QDateTime created =
        QDateTime::fromString(FileCreationTimeText(source), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Read after the dates were changed, because the modification time may be what this text
    // holds. The text format must match the pattern exactly or the date is invalid.
    QVERIFY(created.isValid());

    TCommonConversionParameters p = mp4Parameters(out_);
    p.KeepOriginalDates = true;
    TProgressFrm form;
    load(form, p, probeAll({source}));
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(form.Conversion().failedFiles().isEmpty());

    const QString output = out_ + "one.mp4";
    QCOMPARE(QFileInfo(output).lastModified(), past);
    const Probed probed = ffprobe(output);
    QVERIFY(probed.ok);
    QVERIFY2(!probed.creationTime.isEmpty(), "the container keeps no creation time");
    const QDateTime stamped = QDateTime::fromString(probed.creationTime, Qt::ISODateWithMs);
    QVERIFY2(stamped.isValid(), qPrintable(probed.creationTime));
    // The container's stamp carries its own time zone while the source's text is local time, so
    // both are turned into UTC before comparing.
    QCOMPARE(stamped.toUTC(), created.toUTC());
}

// Runs one good, one shortened and one unreadable source together. Only the good one may be
// deleted, although the shortened one also produces an output file.
void TestRealConversion::deleteSourceAfterGoodConversionOnly() {
    ScriptedPlatform platform;
    const QString good = copyOf("one.avi");
    const QString cut = copyOf("long.ts");
    const QString garbage = work_->path() + "/media/garbage.avi";
    QVERIFY(writeFile(garbage, QByteArray(64 * 1024, '\x5a')));

    // Probing has to come before the cut below, so that the record still says four seconds and the
    // short output can be noticed.
    QList<TFileInfo> files = probeAll({good, cut});
    QVERIFY(files.at(1).IsConvertible());
    // The list still believes in the whole four seconds; the file is now cut to 40 %.
    {
        QFile file(cut);
        // MPEG-TS consists of 188-byte packets; dividing and multiplying again rounds down to a
        // whole packet. A file of 1000000 bytes would give 400000, then 2127 packets, so 399876
        // bytes.
        QVERIFY(file.resize(file.size() * 4 / 10 / 188 * 188));
    }
    // A file the list accepted that the encoder cannot read.
    TFileInfo broken = files.at(0);
    // Only the path and the name change. The record keeps the duration and streams of one.avi, so
    // the list still describes a good file and the trouble shows when the encoder opens it.
    broken.FilePath = garbage;
    broken.FileName = QStringLiteral("garbage.avi");
    files.append(broken);

    TCommonConversionParameters p = mp4Parameters(out_);
    p.DeleteSource = true;
    TProgressFrm form;
    load(form, p, files);
    RunHarness run(form);
    run.exec();
    QVERIFY(!run.timedOut);

    QVERIFY(!QFileInfo::exists(good));  // converted, checked, deleted
    QVERIFY(ffprobe(out_ + "one.mp4").ok);
    // The cut file gives a complete-looking but short output: only its description shows that
    // it is not the whole file, and the source stays.
    QVERIFY(FileSizeByName(out_ + "long.mp4") > 0);
    QVERIFY(QFileInfo::exists(cut));
    QVERIFY(QFileInfo::exists(garbage));
    // The unreadable file counts as failed, while the good one must not appear in the same list.
    QVERIFY(form.Conversion().failedFiles().contains(garbage));
    QVERIFY(!form.Conversion().failedFiles().contains(good));
    // The end-of-run box names the short one as converted incompletely, and only it.
    QCOMPARE(platform.dialogs.calls.size(), 1);
    const QStringList lines = platform.dialogs.calls.first().copyable.split(QLatin1Char('\n'));
    QStringList incomplete;
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("incompletely"))) incomplete.append(line);
    // Exactly one line may use this word, so neither the good file nor the unreadable one is
    // described as incomplete.
    QCOMPARE(incomplete.size(), 1);
    QVERIFY2(incomplete.first().contains(cut), qPrintable(incomplete.first()));
}

void TestRealConversion::pauseAfterTheFirstFileStarts() {
    // Pause asked for as the first of three files starts: that file is converted whole, the
    // second starts only after resume(), and the time shown leaves the wait out. The run's clock
    // is the system's plus an hour that the test adds while the run waits.
    const QStringList sources{copyOf("one.avi"), copyOf("two clip.mp4"), copyOf("three.mpg")};
    const QList<TFileInfo> files = probeAll(sources);
    ConversionRun job;
    TCommonConversionParameters p = mp4Parameters(out_);
    p.TotalDuration = totalOf(files);
    job.setParameters(p);
    job.setFiles(files);
    QElapsedTimer real;
    real.start();
    qint64 skipped = 0;
    job.setClock([&] { return real.elapsed() + skipped; });

    QList<int> started;
    int startedAtResume = -1;
    int elapsedAtPause = -1;
    int elapsedAtResume = -1;
    int ticksAtPause = -1;
    int ticksAtResume = -1;
    bool firstOutputWhole = false;
    connect(&job, &ConversionRun::fileStarted, &job, [&](int index, int, const QString&) {
        started.append(index);
        if (index == 0) job.pause();
    });
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
        if (state != ConversionRun::State::Paused) return;
        elapsedAtPause = job.elapsedSeconds();
        ticksAtPause = job.estimateTicks();
        firstOutputWhole = qAbs(ffprobe(out_ + "one.mp4").duration - 2.0) <= 0.2;
        skipped += 3600 * 1000;
        QTimer::singleShot(1500, &job, [&] {
            startedAtResume = int(started.size());
            elapsedAtResume = job.elapsedSeconds();
            ticksAtResume = job.estimateTicks();
            job.resume();
        });
    });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(startedAtResume, 1);
    QVERIFY(firstOutputWhole);
    QCOMPARE(elapsedAtResume, elapsedAtPause);
    QCOMPARE(ticksAtResume, ticksAtPause);
    QCOMPARE(started, (QList<int>{0, 1, 2}));
    QCOMPARE(run.lastSummary.converted, 3);
    QVERIFY(!run.lastSummary.stopped);
    QVERIFY2(job.elapsedSeconds() < 3600, qPrintable(QString::number(job.elapsedSeconds())));
    for (const char* name : {"one.mp4", "two clip.mp4", "three.mp4"})
        QVERIFY2(ffprobe(out_ + QLatin1String(name)).ok, name);
}

void TestRealConversion::stopWhilePaused() {
    // Stop while the run waits after its first file: the run ends at once with that file
    // converted and counted, nothing of the later files on the disk.
    const QStringList sources{copyOf("one.avi"), copyOf("two clip.mp4"), copyOf("three.mpg")};
    const QList<TFileInfo> files = probeAll(sources);
    ConversionRun job;
    TCommonConversionParameters p = mp4Parameters(out_);
    p.TotalDuration = totalOf(files);
    job.setParameters(p);
    job.setFiles(files);
    connect(&job, &ConversionRun::fileStarted, &job, [&](int index, int, const QString&) {
        if (index == 0) job.pause();
    });
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
        if (state == ConversionRun::State::Paused)
            QTimer::singleShot(200, &job, &ConversionRun::stop);
    });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QCOMPARE(run.finishedCount, 1);
    QCOMPARE(job.state(), ConversionRun::State::Finished);
    QCOMPARE(run.reports.size(), 1);
    QCOMPARE(run.reports.first().result, ConversionRun::FileResult::Converted);
    QCOMPARE(run.lastSummary.converted, 1);
    QVERIFY(run.lastSummary.stopped);
    QVERIFY(ffprobe(out_ + "one.mp4").ok);
    QCOMPARE(QDir(out_).entryList(QDir::Files), QStringList{"one.mp4"});
    for (const QString& source : sources) QVERIFY(QFileInfo::exists(source));
}

QTEST_MAIN(TestRealConversion)
#include "tst_realconversion.moc"
