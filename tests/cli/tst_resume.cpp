// A run of quenlix ended at any moment (SIGKILL of the program, or of the program and its encoder
// at once as a power cut ends both, or SIGTERM) and gone on with by `quenlix convert --resume`:
// each output the same, byte for byte, as an uninterrupted run's, every source untouched,
// nothing left behind. The real encoder and device files, on clips made here by ffmpeg.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <csignal>

namespace {

const QString kDevice = QStringLiteral("mobile/nokia/n95");

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

QByteArray checksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Every entry of a folder, hidden ones included.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The processes whose parent is `parent` (the encoder quenlix started).
QList<qint64> childrenOf(qint64 parent) {
    QList<qint64> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks, so read from its end.
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent) children.append(pid);
    }
    return children;
}

}  // namespace

class TestResume : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home_;
    QString sources_;
    QString reference_;
    QMap<QString, QByteArray> sourceSums_;
    qint64 fullRunMs_ = 0;

    QString program() const { return QStringLiteral(QUENLIX_BIN_DIR "/quenlix"); }
    QString records() const {
        return home_.path() + QStringLiteral("/.local/share/Quenlix/Interrupted runs");
    }
    QStringList recordFiles() const {
        return QDir(records()).entryList({QStringLiteral("run-*.json")}, QDir::Files);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.path() + QStringLiteral("/.local/share"));
        return env;
    }

    void start(QProcess& process, const QStringList& arguments) const {
        process.setProcessEnvironment(environment());
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program(), arguments);
        QVERIFY(process.waitForStarted());
    }

    Result run(const QStringList& arguments) const {
        QProcess process;
        start(process, arguments);
        Result result;
        if (!process.waitForFinished(300000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // The arguments of a run into `output`, which is made first.
    QStringList convertArguments(const QString& output) const {
        QDir().mkpath(output);
        return {QStringLiteral("convert"),
                QStringLiteral("--device"),
                kDevice,
                QStringLiteral("--output"),
                output,
                sources_};
    }

    // Waits until the run's record names a file in progress (`index`, or any with -1).
    bool waitForFileInProgress(QProcess& process, int index) const {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && process.state() == QProcess::Running) {
            for (const QString& name : recordFiles()) {
                QFile file(records() + QLatin1Char('/') + name);
                if (!file.open(QIODevice::ReadOnly)) continue;
                const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
                const int current = record.value(QStringLiteral("current")).toInt(-1);
                if (current >= 0 && (index < 0 || current == index)) return true;
            }
            QTest::qWait(5);
        }
        return false;
    }

    static void makeClip(const QString& path, const QStringList& arguments) {
        QProcess ffmpeg;
        ffmpeg.start(
            QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                arguments + QStringList{path});
        QVERIFY2(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(ffmpeg.readAllStandardError())));
    }

    // The outputs in `folder` are the reference's, byte for byte, and nothing else is there; the
    // sources are as they were; no record is left.
    void verifyFinished(const QString& folder, const QString& context) {
        const QStringList expected = entries(reference_);
        QVERIFY2(entries(folder) == expected, qPrintable(context + QStringLiteral(": ") +
                                                         entries(folder).join(QLatin1Char('|'))));
        for (const QString& name : expected) {
            QVERIFY2(checksum(folder + QLatin1Char('/') + name) ==
                         checksum(reference_ + QLatin1Char('/') + name),
                     qPrintable(context + QStringLiteral(": ") + name + " differs"));
        }
        for (auto it = sourceSums_.cbegin(); it != sourceSums_.cend(); ++it)
            QVERIFY2(checksum(it.key()) == it.value(), qPrintable(context + ": " + it.key()));
        QVERIFY2(recordFiles().isEmpty(), qPrintable(context + ": " + recordFiles().join(' ')));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(home_.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "ffmpeg makes the test media");
        sources_ = home_.path() + QStringLiteral("/videos");
        reference_ = home_.path() + QStringLiteral("/reference");
        QVERIFY(QDir().mkpath(sources_));
        // What users bring: a phone's 720p H.264 and AAC, a TV recording (576i MPEG-2 and MP2 in
        // a transport stream), a web file (VP8 and Vorbis in WebM), a camera's short clip.
        makeClip(sources_ + "/phone.mp4",
                 {"-f",        "lavfi",    "-i",        "testsrc2=size=1280x720:rate=30",
                  "-f",        "lavfi",    "-i",        "sine=frequency=440:sample_rate=48000",
                  "-t",        "8",        "-shortest", "-c:v",
                  "libx264",   "-preset",  "veryfast",  "-pix_fmt",
                  "yuv420p",   "-threads", "1",         "-c:a",
                  "aac",       "-ac",      "2",         "-movflags",
                  "+faststart"});
        makeClip(sources_ + "/recording.ts", {"-f",
                                              "lavfi",
                                              "-i",
                                              "mandelbrot=size=720x576:rate=25",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "sine=frequency=300:sample_rate=48000",
                                              "-t",
                                              "6",
                                              "-shortest",
                                              "-vf",
                                              "tinterlace=interleave_top,fieldorder=tff",
                                              "-c:v",
                                              "mpeg2video",
                                              "-flags",
                                              "+ilme+ildct",
                                              "-b:v",
                                              "4M",
                                              "-threads",
                                              "1",
                                              "-c:a",
                                              "mp2",
                                              "-b:a",
                                              "192k"});
        makeClip(sources_ + "/web.webm",
                 {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=24", "-f", "lavfi", "-i",
                  "sine=frequency=660:sample_rate=44100", "-t", "6", "-shortest", "-c:v", "libvpx",
                  "-b:v", "800k", "-threads", "1", "-c:a", "libvorbis"});
        makeClip(sources_ + "/camera.mov",
                 {"-f", "lavfi", "-i", "smptehdbars=size=1920x1080:rate=25", "-f", "lavfi", "-i",
                  "sine=frequency=880:sample_rate=48000", "-t", "3", "-shortest", "-c:v", "libx264",
                  "-preset", "ultrafast", "-threads", "1", "-c:a", "pcm_s16le"});
        for (const QString& name : entries(sources_))
            sourceSums_.insert(sources_ + QLatin1Char('/') + name, checksum(sources_ + "/" + name));

        // The uninterrupted run every interrupted one is compared with.
        QElapsedTimer timer;
        timer.start();
        const Result reference = run(convertArguments(reference_));
        fullRunMs_ = timer.elapsed();
        QVERIFY2(reference.exitCode == 0, qPrintable(reference.err + reference.out));
        QCOMPARE(entries(reference_).size(), 4);
        QVERIFY(recordFiles().isEmpty());  // a run that ends removes its record
    }

    void nothingToResume() {
        const Result result = run({QStringLiteral("convert"), QStringLiteral("--resume")});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("no interrupted conversion to continue"),
                 qPrintable(result.err));
        const Result mixed = run({QStringLiteral("convert"), QStringLiteral("--resume"), sources_});
        QCOMPARE(mixed.exitCode, 2);
        QVERIFY2(mixed.err.contains("takes no others"), qPrintable(mixed.err));
    }

    void killedAtRandomMomentsAndResumed() {
        // Fixed, so that a failure can be gone through again; each moment within the length of
        // a whole run, from the start of the program on.
        QRandomGenerator random(20270104);
        int resumed = 0;
        int startedAgain = 0;
        int finishedFirst = 0;
        int keptOutputs = 0;  // outputs finished before a kill, kept by the resumed run
        int killedTwice = 0;  // resumed runs killed as well
        for (int round = 0; round < 20; ++round) {
            const QString output = home_.path() + QStringLiteral("/out%1").arg(round);
            const int delay = static_cast<int>(random.bounded(static_cast<int>(fullRunMs_) + 1));
            const bool powerCut = round % 2 == 1;
            const QString context = QStringLiteral("round %1 (killed after %2 ms%3)")
                                        .arg(round)
                                        .arg(delay)
                                        .arg(powerCut ? ", encoder too" : "");
            QProcess process;
            start(process, convertArguments(output));
            if (process.waitForFinished(delay)) {
                ++finishedFirst;
                QVERIFY2(process.exitCode() == 0, qPrintable(context));
                verifyFinished(output, context);
                if (QTest::currentTestFailed()) return;
                continue;
            }
            const qint64 pid = process.processId();
            // A power cut ends the program and its encoder in the same moment.
            const QList<qint64> encoders = powerCut ? childrenOf(pid) : QList<qint64>{};
            for (qint64 encoder : encoders) ::kill(static_cast<pid_t>(encoder), SIGKILL);
            process.kill();
            QVERIFY(process.waitForFinished(10000));

            // The outputs finished before the kill: kept as they are, not converted again.
            QMap<QString, QPair<quint64, qint64>> finished;
            for (const QString& name : entries(output)) {
                struct stat info {};
                if (name.startsWith(QLatin1Char('.')) ||
                    ::stat(QFile::encodeName(output + "/" + name).constData(), &info) != 0)
                    continue;
                finished.insert(
                    name, {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec});
            }

            // Every third round the resumed run is killed too, at a moment of its own, and
            // resumed again.
            if (round % 3 == 2) {
                QProcess again;
                start(again, {QStringLiteral("convert"), QStringLiteral("--resume")});
                const int second =
                    static_cast<int>(random.bounded(static_cast<int>(fullRunMs_) + 1));
                if (!again.waitForFinished(second)) {
                    for (qint64 encoder : childrenOf(again.processId()))
                        ::kill(static_cast<pid_t>(encoder), SIGKILL);
                    again.kill();
                    QVERIFY(again.waitForFinished(10000));
                    ++killedTwice;
                }
            }

            Result result = run({QStringLiteral("convert"), QStringLiteral("--resume")});
            if (result.exitCode == 2 &&
                result.err.contains(QStringLiteral("no interrupted conversion"))) {
                if (!entries(output).isEmpty()) {
                    // Killed after the run had ended and removed its record.
                    ++finishedFirst;
                    verifyFinished(output, context);
                    if (QTest::currentTestFailed()) return;
                    continue;
                }
                // Killed before the run began (while its files were described): nothing was
                // converted, and the run is simply started again.
                ++startedAgain;
                result = run(convertArguments(output));
            } else {
                ++resumed;
                QVERIFY2(result.err.contains(QStringLiteral("A conversion was interrupted: ")),
                         qPrintable(context + ": " + result.err));
            }
            QVERIFY2(result.exitCode == 0, qPrintable(context + ": " + result.err + result.out));
            verifyFinished(output, context);
            if (QTest::currentTestFailed()) return;
            for (auto it = finished.cbegin(); it != finished.cend(); ++it) {
                struct stat info {};
                QCOMPARE(::stat(QFile::encodeName(output + "/" + it.key()).constData(), &info), 0);
                QVERIFY2(info.st_ino == it.value().first &&
                             info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec ==
                                 it.value().second,
                         qPrintable(context + ": " + it.key() + " was converted again"));
                ++keptOutputs;
            }
        }
        qInfo(
            "resumed %d, started again %d, finished before the kill %d; %d outputs kept; %d "
            "resumed runs killed too",
            resumed, startedAgain, finishedFirst, keptOutputs, killedTwice);
        // The moments fall within the run: most of them interrupt a conversion.
        QVERIFY2(resumed >= 10, qPrintable(QString::number(resumed)));
        QVERIFY2(keptOutputs > 0, "no kill came after a file was finished");
    }

    void deletingSourcesKilledAndResumed() {
        // Each source goes to the trash once its output is verified: killed at any moment and
        // resumed, every source ends in the trash exactly once, and no output is lost.
        QRandomGenerator random(20270105);
        const QString trash = home_.path() + QStringLiteral("/.local/share/Trash/files");
        const auto trashed = [&trash] {
            QMultiMap<QByteArray, QString> sums;
            for (const QString& name : entries(trash))
                sums.insert(checksum(trash + "/" + name), name);
            return sums;
        };
        QList<QByteArray> originals = sourceSums_.values();
        std::sort(originals.begin(), originals.end());
        int resumed = 0;
        for (int round = 0; round < 6; ++round) {
            const QString videos = home_.path() + QStringLiteral("/delete%1/videos").arg(round);
            const QString output = home_.path() + QStringLiteral("/delete%1/out").arg(round);
            QVERIFY(QDir().mkpath(videos));
            for (const QString& source : sourceSums_.keys())
                QVERIFY(QFile::copy(source, videos + "/" + QFileInfo(source).fileName()));
            const QMultiMap<QByteArray, QString> before = trashed();
            const int delay = static_cast<int>(random.bounded(static_cast<int>(fullRunMs_) + 1));
            const QString context =
                QStringLiteral("deleting, round %1 (killed after %2 ms)").arg(round).arg(delay);
            QStringList arguments = convertArguments(output);
            arguments.removeLast();
            arguments << QStringLiteral("--delete-source") << videos;
            QProcess process;
            start(process, arguments);
            if (!process.waitForFinished(delay)) {
                process.kill();
                QVERIFY(process.waitForFinished(10000));
                const Result result = run({QStringLiteral("convert"), QStringLiteral("--resume")});
                if (result.exitCode == 2) {
                    QVERIFY2(entries(output).isEmpty() || entries(videos).isEmpty(),
                             qPrintable(context + ": " + result.err));
                    if (!entries(output).isEmpty()) continue;  // it had ended
                    const Result again = run(arguments);
                    QVERIFY2(again.exitCode == 0, qPrintable(context + ": " + again.err));
                } else {
                    ++resumed;
                    QVERIFY2(result.exitCode == 0,
                             qPrintable(context + ": " + result.err + result.out));
                }
            }
            QVERIFY2(entries(videos).isEmpty(),
                     qPrintable(context + ": " + entries(videos).join(' ')));
            QList<QByteArray> added;
            const QMultiMap<QByteArray, QString> after = trashed();
            for (auto it = after.cbegin(); it != after.cend(); ++it)
                if (!before.contains(it.key(), it.value())) added.append(it.key());
            std::sort(added.begin(), added.end());
            QVERIFY2(added == originals, qPrintable(context + ": the trash gained " +
                                                    QString::number(added.size()) + " files"));
            verifyFinished(output, context);
            if (QTest::currentTestFailed()) return;
        }
        QVERIFY2(resumed >= 2, qPrintable(QString::number(resumed)));
    }

    void anOutputInPlaceIsCheckedNotConvertedAgain() {
        // Interrupted in the moment after the encoder put the second file's output in place and
        // before the run checked it: the resumed run checks that output and keeps it.
        const QString output = home_.path() + QStringLiteral("/placed");
        QProcess process;
        start(process, convertArguments(output));
        QVERIFY(waitForFileInProgress(process, 1));
        for (qint64 encoder : childrenOf(process.processId()))
            ::kill(static_cast<pid_t>(encoder), SIGKILL);
        process.kill();
        QVERIFY(process.waitForFinished(10000));
        const QString name = entries(reference_).at(1);
        // What the encoder would have put there: the finished output, renamed into its place.
        QVERIFY(QFile::copy(reference_ + "/" + name, output + "/.placing"));
        QVERIFY(QFile::rename(output + "/.placing", output + "/" + name));
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(output + "/" + name).constData(), &before), 0);
        // The stale temporary output, if the kill left one, goes with the resume.
        const Result result =
            run({QStringLiteral("convert"), QStringLiteral("--resume"), QStringLiteral("--json")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err + result.out));
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(output + "/" + name).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);  // the same file: not converted again
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        verifyFinished(output, QStringLiteral("placed"));
        // The first file, converted before, is reported again; every file ends converted.
        QCOMPARE(result.out.count(QStringLiteral("\"result\":\"converted\"")), 4);
    }

    void aRunningRunIsNotOfferedToAnotherStart() {
        const QString output = home_.path() + QStringLiteral("/live");
        QProcess process;
        start(process, convertArguments(output));
        QVERIFY(waitForFileInProgress(process, -1));
        const Result other = run({QStringLiteral("convert"), QStringLiteral("--resume")});
        QCOMPARE(other.exitCode, 2);
        QVERIFY2(other.err.contains("no interrupted conversion"), qPrintable(other.err));
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        verifyFinished(output, QStringLiteral("live"));
    }

    void stoppedBySignal_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");  // the record stays for --resume
        QTest::newRow("SIGTERM: a shut-down, gone on with later") << int(SIGTERM) << 143 << true;
        QTest::newRow("SIGINT: stopped by the user") << int(SIGINT) << 130 << false;
    }
    void stoppedBySignal() {
        QFETCH(int, signal);
        QFETCH(int, status);
        QFETCH(bool, kept);
        const QString output = home_.path() + QStringLiteral("/signal%1").arg(signal);
        QProcess process;
        start(process, convertArguments(output));
        QVERIFY(waitForFileInProgress(process, 1));
        ::kill(static_cast<pid_t>(process.processId()), signal);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), status);
        QCOMPARE(recordFiles().size(), kept ? 1 : 0);
        // The stopped file's partial output is removed either way.
        for (const QString& name : entries(output))
            QVERIFY2(!name.startsWith('.'), qPrintable(name));
        if (!kept) {
            QVERIFY(QDir(output).removeRecursively());
            return;
        }
        // Another run meanwhile goes on with nothing of it, but says how it can be gone on with.
        const QString other = home_.path() + QStringLiteral("/other%1").arg(signal);
        QStringList otherRun = convertArguments(other);
        otherRun.last() = sources_ + QStringLiteral("/camera.mov");
        const Result meanwhile = run(otherRun);
        QCOMPARE(meanwhile.exitCode, 0);
        QVERIFY2(meanwhile.err.contains("A conversion was interrupted: 1 of 4 files done. "
                                        "\"quenlix convert --resume\" continues it."),
                 qPrintable(meanwhile.err));
        QCOMPARE(recordFiles().size(), 1);
        const Result result = run({QStringLiteral("convert"), QStringLiteral("--resume")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err + result.out));
        QVERIFY2(result.err.contains(QStringLiteral("\"%1/%2\" was being converted when the "
                                                    "run was interrupted; it is converted again "
                                                    "from its beginning.")
                                         .arg(sources_, entries(sources_).at(1))),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains("A conversion was interrupted: 1 of 4 files done."),
                 qPrintable(result.err));
        verifyFinished(output, QStringLiteral("SIGTERM"));
    }
};

QTEST_GUILESS_MAIN(TestResume)
#include "tst_resume.moc"
