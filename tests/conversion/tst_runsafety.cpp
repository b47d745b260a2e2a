// Runs that must never lose a file, through the run object and the real encoder: Stop while a
// complete output is being checked, two runs converting into one folder at once, a run stopped
// after another run's output took the name, files of the user's beside or at the destination (a
// log, an older output, a link, an empty file), an encoder that stalls, is killed or crashes, and
// a source that cannot be deleted after its output was verified.

#include "RunHarness.h"

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "conversion/ConversionRun.h"
#include "conversion/RunResults.h"
#include "conversion/forms/ProgressForm.h"
#include "encoder/DurationParser.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>
#include <csignal>
#include <functional>
#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The encoder's temporary outputs left in `folder`: hidden files ending in ".part".
QStringList partsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
}

// The processes this test started with `argument` among their arguments.
QList<pid_t> childrenWith(const QString& argument) {
    QList<pid_t> found;
    for (const qint64 pid : childProcessesWith(argument)) found.append(static_cast<pid_t>(pid));
    return found;
}

void signalAll(const QList<pid_t>& pids, int signal) {
    for (const pid_t pid : pids) ::kill(pid, signal);
}

// Once `run` converts, holds the encoder that converts `source` (SIGSTOP) as soon as it runs
// or, with a `folder`, at a moment when its temporary output there has been written to, and calls
// `held` with it: from then on it does nothing until the test lets it. Polled, with the encoder
// let go again between looks.
void holdMidConversion(ConversionRun& run, const QString& source, const QString& folder,
                       const std::function<void(const QList<pid_t>&)>& held) {
    auto* poll = new QTimer(&run);
    poll->setInterval(5);
    auto done = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, &run, [=] {
        const QList<pid_t> pids = childrenWith(source);
        if (pids.isEmpty()) return;
        signalAll(pids, SIGSTOP);
        const QStringList parts = folder.isEmpty() ? QStringList() : partsIn(folder);
        if (!folder.isEmpty() &&
            (parts.isEmpty() || QFileInfo(folder + "/" + parts.first()).size() == 0)) {
            signalAll(pids, SIGCONT);
            return;
        }
        poll->stop();
        *done = true;
        held(pids);
    });
    QObject::connect(&run, &ConversionRun::stateChanged, poll, [=](ConversionRun::State state) {
        if (state == ConversionRun::State::Converting && !*done) poll->start();
    });
}

// The length Debian's ffprobe reads from a file, in seconds; -1 when it reads none.
double durationOf(const QString& path) {
    const QJsonObject probed = ffprobeJson(path);
    bool ok = false;
    const double seconds = probed.value(QLatin1String("format"))
                               .toObject()
                               .value(QLatin1String("duration"))
                               .toString()
                               .toDouble(&ok);
    return ok ? seconds : -1;
}

std::int64_t tenthsOf(const TFileInfo& info) {
    try {
        return TDurationParser(info.Duration).TotalTenths();
    } catch (...) {
        return 0;
    }
}

}  // namespace

class TestRunSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void stopDuringTheCheckKeepsTheOutput_data();
    void stopDuringTheCheckKeepsTheOutput();
    void twoRunsIntoOneFolder_data();
    void twoRunsIntoOneFolder();
    void stopAfterAnotherRunsOutput_data();
    void stopAfterAnotherRunsOutput();
    void stopKeepsTheFilesBesideTheOutput_data();
    void stopKeepsTheFilesBesideTheOutput();
    void linkAtTheDestinationIsReplacedItself_data();
    void linkAtTheDestinationIsReplacedItself();
    void emptyFileKeptBySkip();
    void stalledEncoderIsEnded();
    void killedEncoderIsNamedAndCleanedUp_data();
    void killedEncoderIsNamedAndCleanedUp();
    void sourceThatCannotBeDeletedIsReported_data();
    void sourceThatCannotBeDeletedIsReported();

private:
    // A copy of a fixture at `path`, described as the conversion list would.
    TFileInfo addSource(const QString& fixture, const QString& path);
    // Small, quick settings into the output folder, with the overwrite `mode`.
    TCommonConversionParameters parameters(const QList<TFileInfo>& files, int mode) const;
    static void load(ConversionRun& run, const TCommonConversionParameters& parameters,
                     const QList<TFileInfo>& files);

    QTemporaryDir fixtures_;
    // Sources deleted after conversion go to a trash of this test's own (on the file system of
    // its temporary folders), never the user's.
    std::unique_ptr<ScopedTrashHome> trash_;
    std::unique_ptr<QTemporaryDir> work_;
    QString media_;
    QString out_;
    bool ready_ = false;
};

void TestRunSafety::initTestCase() {
    QVERIFY2(QFileInfo::exists(realEncoderPath()),
             qPrintable("the encoder program is not built: " + realEncoderPath()));
    QVERIFY(fixtures_.isValid());
    trash_ = std::make_unique<ScopedTrashHome>(fixtures_.filePath(QStringLiteral("home")));
    // The encoders crashed on purpose below leave no core file behind.
    const rlimit noCore{0, 0};
    QCOMPARE(::setrlimit(RLIMIT_CORE, &noCore), 0);
    // Two phone clips of different lengths, and a longer camera file that is still being
    // converted when the test steps in.
    for (const auto& [name, seconds] : {std::pair{"two.mp4", 2}, std::pair{"three.mp4", 3}}) {
        QVERIFY(makeFixture(
            {"-f", "lavfi", "-i",
             QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds), "-f", "lavfi",
             "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
             "-c:v", "mpeg4", "-threads", "1", "-c:a", "aac", "-shortest",
             fixtures_.path() + "/" + name}));
    }
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=30", "-f",
                         "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=30", "-c:v",
                         "mpeg4", "-threads", "1", "-q:v", "2", "-c:a", "libmp3lame", "-shortest",
                         fixtures_.path() + "/long.avi"}));
    ready_ = true;
}

void TestRunSafety::init() {
    QVERIFY(ready_);
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    QVERIFY(!installEncoder(work_->path() + "/program", realEncoderPath()).isEmpty());
    media_ = work_->path() + "/media/";
    out_ = work_->path() + "/out/";
    QVERIFY(QDir().mkpath(media_));
    QVERIFY(QDir().mkpath(out_));
}

void TestRunSafety::cleanup() {
    setProgramFolder(QString());
    work_.reset();
}

TFileInfo TestRunSafety::addSource(const QString& fixture, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::copy(fixtures_.path() + "/" + fixture, path)) return TFileInfo{};
    TFileInfo info;
    TFileInfoParser(path).Probe(info);
    return info;
}

TCommonConversionParameters TestRunSafety::parameters(const QList<TFileInfo>& files,
                                                      int mode) const {
    TCommonConversionParameters p = baseParameters();
    p.Width = 160;
    p.Height = 120;
    p.FrameRate = 15;
    p.VideoBitRate = 200;
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = out_;
    p.OverwriteMode = static_cast<TOverwriteMode>(mode);
    p.TotalDuration = 0;
    for (const TFileInfo& info : files)
        p.TotalDuration += static_cast<std::int32_t>(tenthsOf(info));
    return p;
}

void TestRunSafety::load(ConversionRun& run, const TCommonConversionParameters& parameters,
                         const QList<TFileInfo>& files) {
    run.setParameters(parameters);
    run.setFiles(files);
}

void TestRunSafety::stopDuringTheCheckKeepsTheOutput_data() {
    QTest::addColumn<bool>("older");
    QTest::newRow("an older file replaced") << true;
    QTest::newRow("no file there before") << false;
}

void TestRunSafety::stopDuringTheCheckKeepsTheOutput() {
    // The encoder has put its complete output in place (over the older file the user chose to
    // replace) and the run checks it; the describing program is held, so the check lasts, and
    // Stop comes then. The new output is all the user has now: it stays, and its source too.
    QFETCH(bool, older);
    const QString source = media_ + "clip.mp4";
    const TFileInfo info = addSource("two.mp4", source);
    QVERIFY(info.IsConvertible());
    const QByteArray sourceBytes = contentOf(source);
    const QString destination = out_ + "clip.mp4";
    const QByteArray olderBytes("the older output the user chose to replace");
    if (older) QVERIFY(writeFile(destination, olderBytes));
    TCommonConversionParameters p = parameters({info}, 1);
    p.DeleteSource = true;

    ConversionRun job;
    load(job, p, {info});
    bool held = false;
    bool checked = false;
    connect(&job, &ConversionRun::stateChanged, &job, [&](ConversionRun::State state) {
        if (state == ConversionRun::State::Converting) {
            // Once the conversion has started its describing program, that program is held.
            QTimer::singleShot(0, &job, [&] {
                const QList<pid_t> describers = childrenWith(QStringLiteral("-describe-stdin"));
                signalAll(describers, SIGSTOP);
                held = !describers.isEmpty();
            });
        } else if (state == ConversionRun::State::Checking) {
            checked = true;
            QTimer::singleShot(300, &job, &ConversionRun::stop);
        }
    });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(held);
    QVERIFY(checked);
    QVERIFY(job.isStopped());

    QVERIFY2(QFileInfo::exists(destination), "the complete output was removed");
    QVERIFY(contentOf(destination) != olderBytes);
    QVERIFY(std::abs(durationOf(destination) - 2.0) < 0.3);
    QCOMPARE(contentOf(source), sourceBytes);  // never deleted without a verified output
    QCOMPARE(partsIn(out_), QStringList());
    QCOMPARE(job.reports().size(), 1);
    const ConversionRun::FileReport report = job.reports().first();
    QCOMPARE(report.result, ConversionRun::FileResult::Incomplete);
    QCOMPARE(report.destination, destination);
    QCOMPARE(report.reason,
             QStringLiteral("converted, not verified: the run was stopped during the check"));
    QVERIFY(job.FailureReport().contains(destination));
}

void TestRunSafety::twoRunsIntoOneFolder_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("new name") << 3;
    QTest::newRow("skip") << 2;
}

void TestRunSafety::twoRunsIntoOneFolder() {
    // Two runs (two windows, or the window and the command line) convert two different clips of
    // one name into one folder at the same time. Each examined the folder before either output
    // was there, so both chose the same name: the second to finish takes the next free one.
    QFETCH(int, mode);
    const QString first = media_ + "phone/clip.mp4";
    const QString second = media_ + "camera/clip.mp4";
    const TFileInfo firstInfo = addSource("two.mp4", first);
    const TFileInfo secondInfo = addSource("three.mp4", second);
    QVERIFY(firstInfo.IsConvertible() && secondInfo.IsConvertible());

    ConversionRun one;
    ConversionRun other;
    TCommonConversionParameters p = parameters({firstInfo}, mode);
    p.DeleteSource = true;
    load(one, p, {firstInfo});
    p = parameters({secondInfo}, mode);
    p.DeleteSource = true;
    load(other, p, {secondInfo});
    QEventLoop loop;
    int finished = 0;
    for (ConversionRun* run : {&one, &other}) {
        connect(run, &ConversionRun::finished, &loop, [&] {
            if (++finished == 2) loop.quit();
        });
    }
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    one.start();
    other.start();
    loop.exec();
    QCOMPARE(finished, 2);

    QCOMPARE(one.reports().size(), 1);
    QCOMPARE(other.reports().size(), 1);
    const ConversionRun::FileReport a = one.reports().first();
    const ConversionRun::FileReport b = other.reports().first();
    QCOMPARE(a.result, ConversionRun::FileResult::Converted);
    QCOMPARE(b.result, ConversionRun::FileResult::Converted);
    QVERIFY2(a.destination != b.destination, qPrintable(a.destination));
    QStringList names{QFileInfo(a.destination).fileName(), QFileInfo(b.destination).fileName()};
    names.sort();
    QCOMPARE(names, (QStringList{"clip.mp4", "clip_1.mp4"}));
    // Each output is its own source's, and each source went only after its own output.
    QVERIFY(std::abs(durationOf(a.destination) - 2.0) < 0.3);
    QVERIFY(std::abs(durationOf(b.destination) - 3.0) < 0.3);
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(!QFileInfo::exists(second));
    QCOMPARE(partsIn(out_), QStringList());
}

void TestRunSafety::stopAfterAnotherRunsOutput_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("replace") << 1;
    QTest::newRow("new name") << 3;
}

void TestRunSafety::stopAfterAnotherRunsOutput() {
    // Run A converts a long file and is held; run B, with a clip of the same name, finishes,
    // verifies its output and deletes its source; then A is stopped. B's output is the only copy
    // of B's video: A removes nothing but its own temporary output.
    QFETCH(int, mode);
    const QString longSource = media_ + "camera/clip.avi";
    const QString shortSource = media_ + "phone/clip.mp4";
    const TFileInfo longInfo = addSource("long.avi", longSource);
    const TFileInfo shortInfo = addSource("two.mp4", shortSource);
    QVERIFY(longInfo.IsConvertible() && shortInfo.IsConvertible());
    const QByteArray longBytes = contentOf(longSource);
    const QString output = out_ + "clip.mp4";

    ConversionRun a;
    ConversionRun b;
    TCommonConversionParameters p = parameters({longInfo}, mode);
    p.DeleteSource = true;
    load(a, p, {longInfo});
    p = parameters({shortInfo}, mode);
    p.DeleteSource = true;
    load(b, p, {shortInfo});
    // B starts once A's encoder is held: both found the name free.
    QList<pid_t> held;
    holdMidConversion(a, longSource, QString(), [&](const QList<pid_t>& encoder) {
        held = encoder;
        b.start();
    });
    QByteArray bOutput;
    connect(&b, &ConversionRun::finished, &a, [&] {
        bOutput = contentOf(output);
        a.stop();
        signalAll(held, SIGCONT);
    });
    QEventLoop loop;
    connect(&a, &ConversionRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    a.start();
    loop.exec();
    QVERIFY(!a.isRunning());
    QVERIFY(!held.isEmpty());

    QCOMPARE(b.reports().size(), 1);
    QCOMPARE(b.reports().first().result, ConversionRun::FileResult::Converted);
    QCOMPARE(b.reports().first().destination, output);
    QVERIFY(!QFileInfo::exists(shortSource));
    QVERIFY(!bOutput.isEmpty());
    QVERIFY2(contentOf(output) == bOutput, "the other run's output was removed or changed");
    QCOMPARE(a.reports().size(), 1);
    QCOMPARE(a.reports().first().result, ConversionRun::FileResult::Stopped);
    QCOMPARE(contentOf(longSource), longBytes);
    QCOMPARE(partsIn(out_), QStringList());
}

void TestRunSafety::stopKeepsTheFilesBesideTheOutput_data() {
    QTest::addColumn<QString>("name");  // a file of the user's in the output folder
    QTest::addColumn<int>("mode");
    QTest::newRow("a log beside the output") << "clip.mp4.log" << 3;
    QTest::newRow("the older file to be replaced") << "clip.mp4" << 1;
}

void TestRunSafety::stopKeepsTheFilesBesideTheOutput() {
    QFETCH(QString, name);
    QFETCH(int, mode);
    const QString source = media_ + "clip.avi";
    const TFileInfo info = addSource("long.avi", source);
    QVERIFY(info.IsConvertible());
    const QByteArray userBytes("a file of the user's");
    QVERIFY(writeFile(out_ + name, userBytes));

    ConversionRun job;
    load(job, parameters({info}, mode), {info});
    bool stopped = false;
    holdMidConversion(job, source, out_, [&](const QList<pid_t>& encoder) {
        stopped = true;
        job.stop();
        signalAll(encoder, SIGCONT);
    });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(stopped);
    QCOMPARE(job.reports().first().result, ConversionRun::FileResult::Stopped);
    QCOMPARE(contentOf(out_ + name), userBytes);
    QCOMPARE(partsIn(out_), QStringList());
    QVERIFY(QFileInfo::exists(source));
}

void TestRunSafety::linkAtTheDestinationIsReplacedItself_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("replace") << 1;
    QTest::newRow("ask, answered yes") << 0;
}

void TestRunSafety::linkAtTheDestinationIsReplacedItself() {
    // out/clip.mp4 is a link to a file elsewhere. Replacing it puts the new output at out/ in
    // the link's place; the file the link pointed to is never written.
    QFETCH(int, mode);
    const QString source = media_ + "clip.mp4";
    const TFileInfo info = addSource("two.mp4", source);
    QVERIFY(info.IsConvertible());
    const QString elsewhere = work_->path() + "/elsewhere/important.txt";
    QVERIFY(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
    const QByteArray important("important notes, not a video");
    QVERIFY(writeFile(elsewhere, important));
    const QString destination = out_ + "clip.mp4";
    QCOMPARE(::symlink("../elsewhere/important.txt", QFile::encodeName(destination).constData()),
             0);

    ConversionRun job;
    load(job, parameters({info}, mode), {info});
    job.setUnattendedAnswer(ConversionRun::AnswerYes);
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QCOMPARE(contentOf(elsewhere), important);
    QVERIFY(!QFileInfo(destination).isSymLink());
    QVERIFY(QFileInfo(destination).isFile());
    QVERIFY(std::abs(durationOf(destination) - 2.0) < 0.3);
    QCOMPARE(job.reports().first().result, ConversionRun::FileResult::Converted);
    QCOMPARE(job.reports().first().destination, destination);
    QCOMPARE(partsIn(out_), QStringList());
}

void TestRunSafety::emptyFileKeptBySkip() {
    // An empty file is a file: with "skip" it stays as it is, and the run says so.
    const QString source = media_ + "clip.mp4";
    const TFileInfo info = addSource("two.mp4", source);
    QVERIFY(info.IsConvertible());
    const QString destination = out_ + "clip.mp4";
    QVERIFY(writeFile(destination, QByteArray()));
    const QDateTime before = QFileInfo(destination).lastModified();

    ConversionRun job;
    load(job, parameters({info}, 2), {info});
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);

    QVERIFY(QFileInfo::exists(destination));
    QCOMPARE(QFileInfo(destination).size(), 0);
    QCOMPARE(QFileInfo(destination).lastModified(), before);
    QCOMPARE(job.reports().first().result, ConversionRun::FileResult::Skipped);
    QCOMPARE(job.reports().first().why, ConversionRun::Reason::DestinationKept);
    QCOMPARE(job.startedConversions(), 0);
    QVERIFY(QFileInfo::exists(source));
}

void TestRunSafety::stalledEncoderIsEnded() {
    // The encoder stops in mid-conversion (held by SIGSTOP): no progress line, no output
    // growth. After the limit the run ends it, removes its partial output, says why, and goes on
    // with the next file.
    const QString stalled = media_ + "clip.avi";
    const QString next = media_ + "next.mp4";
    const TFileInfo stalledInfo = addSource("long.avi", stalled);
    const TFileInfo nextInfo = addSource("two.mp4", next);
    QVERIFY(stalledInfo.IsConvertible() && nextInfo.IsConvertible());

    ConversionRun job;
    load(job, parameters({stalledInfo, nextInfo}, 1), {stalledInfo, nextInfo});
    job.setStallTimeLimit(2000);
    QList<pid_t> held;
    holdMidConversion(job, stalled, out_, [&](const QList<pid_t>& encoder) { held = encoder; });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(!held.isEmpty());

    const QList<ConversionRun::FileReport> reports = job.reports();
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.at(0).result, ConversionRun::FileResult::Failed);
    QCOMPARE(reports.at(0).why, ConversionRun::Reason::Stalled);
    QVERIFY2(reports.at(0).reason.contains("made no progress for 2 s"),
             qPrintable(reports.at(0).reason));
    QVERIFY(!QFileInfo::exists(out_ + "clip.mp4"));
    QCOMPARE(partsIn(out_), QStringList());
    QVERIFY(QFileInfo::exists(stalled));
    QCOMPARE(reports.at(1).result, ConversionRun::FileResult::Converted);
}

void TestRunSafety::killedEncoderIsNamedAndCleanedUp_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("stem");  // the source's name without its extension
    QTest::addColumn<QString>("reason");
    QTest::newRow("SIGKILL") << int{SIGKILL} << "clip"
                             << "The encoder was killed (signal 9)";
    QTest::newRow("SIGSEGV") << int{SIGSEGV} << "clip"
                             << "The encoder crashed (signal 11)";
    QTest::newRow("SIGBUS") << int{SIGBUS} << "clip"
                            << "The encoder crashed (signal 7)";
    // 240 bytes of two-byte characters: the temporary name is shortened to fit.
    QTest::newRow("SIGKILL, a name near the longest")
        << int{SIGKILL} << QString(120, QChar(0xE9)) << "The encoder was killed (signal 9)";
}

void TestRunSafety::killedEncoderIsNamedAndCleanedUp() {
    // The encoder dies in mid-conversion without cleaning up after itself: the run removes the
    // temporary output it left, names the signal, and goes on with the next file.
    QFETCH(int, signal);
    QFETCH(QString, stem);
    QFETCH(QString, reason);
    const QString killed = media_ + stem + ".avi";
    const QString next = media_ + "next.mp4";
    const TFileInfo killedInfo = addSource("long.avi", killed);
    const TFileInfo nextInfo = addSource("two.mp4", next);
    QVERIFY(killedInfo.IsConvertible() && nextInfo.IsConvertible());

    ConversionRun job;
    load(job, parameters({killedInfo, nextInfo}, 1), {killedInfo, nextInfo});
    QList<pid_t> victims;
    holdMidConversion(job, killed, out_, [&](const QList<pid_t>& encoder) {
        // Held with its temporary output written to: then the signal, as if it came now.
        victims = encoder;
        signalAll(victims, signal);
        signalAll(victims, SIGCONT);
    });
    RunRecorder run(job);
    run.exec();
    QVERIFY(!run.timedOut);
    QVERIFY(!victims.isEmpty());

    QCOMPARE(partsIn(out_), QStringList());
    QVERIFY(!QFileInfo::exists(out_ + stem + ".mp4"));
    const QList<ConversionRun::FileReport> reports = job.reports();
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.at(0).result, ConversionRun::FileResult::Failed);
    QCOMPARE(reports.at(0).reason, reason);
    QCOMPARE(reports.at(0).encoderSignal, signal);
    QVERIFY(QFileInfo::exists(killed));
    QCOMPARE(reports.at(1).result, ConversionRun::FileResult::Converted);
    QVERIFY(job.FailureReport().contains(reason));
}

void TestRunSafety::sourceThatCannotBeDeletedIsReported_data() {
    QTest::addColumn<bool>("forGood");  // deleting for good where there is no trash was agreed
    QTest::newRow("deleting for good agreed") << true;
    QTest::newRow("deleting for good not agreed") << false;
}

void TestRunSafety::sourceThatCannotBeDeletedIsReported() {
    // "Delete files after conversion", and the source cannot go: as root on a read-only file
    // system (which has no trash either), otherwise in a read-only folder (whose file system
    // has the home trash, which the folder does not let the source move to). The output is
    // verified and kept. A removal that failed marks the row with the reason, and the box at the
    // end of the run names the file; a source merely kept for want of a trash, as agreed, is
    // said on its row only.
    QFETCH(bool, forGood);
    ScriptedPlatform platform;
    const QString folder = media_ + "locked";
    QVERIFY(QDir().mkpath(folder));
    ScopedTmpfs tmpfs;
    const bool root = ::geteuid() == 0;
    QString why;
    if (root && !tmpfs.mount(folder, QStringLiteral("8m"), &why)) QSKIP(qPrintable(why));
    const QString source = folder + "/clip.mp4";
    const TFileInfo info = addSource("two.mp4", source);
    QVERIFY(info.IsConvertible());
    if (root) {
        QCOMPARE(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                         MS_REMOUNT | MS_RDONLY, "size=8m"),
                 0);
    } else {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    TCommonConversionParameters p = parameters({info}, 1);
    p.DeleteSource = true;

    TProgressFrm form;
    form.Parameters = p;
    form.Files = {info, TFileInfo{}};
    form.Conversion().setDeleteWithoutTrash(forGood);
    RunHarness run(form);
    run.exec();
    if (!root)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!run.timedOut);

    QVERIFY(QFileInfo::exists(source));
    QVERIFY(std::abs(durationOf(out_ + "clip.mp4") - 2.0) < 0.3);
    const QList<ConversionRun::FileReport> reports = form.Conversion().reports();
    QCOMPARE(reports.size(), 1);
    const ConversionRun::FileReport& report = reports.first();
    QCOMPARE(report.result, ConversionRun::FileResult::Converted);
    const RowResult row = RowResultOf(report);
    if (root && !forGood) {
        QCOMPARE(report.why, ConversionRun::Reason::None);
        QCOMPARE(report.sourceFate, ConversionRun::SourceFate::KeptNoTrash);
        QCOMPARE(row.Mark, RowMark::Converted);
        QVERIFY2(row.ToolTip.endsWith("The source is kept: its file system has no trash."),
                 qPrintable(row.ToolTip));
        QCOMPARE(platform.dialogs.calls.size(), 0);
        QCOMPARE(form.Conversion().summary().keptWithoutTrash, 1);
    } else {
        QCOMPARE(report.why, root ? ConversionRun::Reason::SourceNotDeleted
                                  : ConversionRun::Reason::SourceNotTrashed);
        QVERIFY2(report.reason.startsWith(root ? "The source could not be deleted: "
                                               : "The source could not be moved to the trash ("),
                 qPrintable(report.reason));
        QCOMPARE(report.sourceFate, ConversionRun::SourceFate::Kept);
        QCOMPARE(row.Mark, RowMark::Incomplete);
        QVERIFY(row.ToolTip.contains(report.reason));
        // The end box names the file and the reason.
        QCOMPARE(platform.dialogs.calls.size(), 1);
        const ScriptedDialogs::Call box = platform.dialogs.calls.first();
        QCOMPARE(box.kind, QStringLiteral("copyableMessageBox"));
        QVERIFY2(box.copyable.contains(source) && box.copyable.contains(report.reason),
                 qPrintable(box.copyable));
    }
    if (root) QVERIFY(tmpfs.unmount());
}

QTEST_MAIN(TestRunSafety)
#include "tst_runsafety.moc"
