// quenlix through the real program, the real encoder and the device files of the program
// folder: one table of command lines per behaviour.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <unistd.h>

namespace {

const QString kDevice = QStringLiteral("mobile/nokia/n95");

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

QList<QJsonObject> jsonLines(const QString& text) {
    QList<QJsonObject> events;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qWarning("not a JSON object: %s", qPrintable(line));
            return {};
        }
        events << document.object();
    }
    return events;
}

// The processes whose parent is `pid`.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid) children << candidate;
    }
    return children;
}

QStringList eventsOf(const QList<QJsonObject>& events, const QString& name, const QString& key) {
    QStringList values;
    for (const QJsonObject& e : events) {
        if (e.value(QStringLiteral("event")).toString() == name) {
            values << e.value(key).toVariant().toString();
        }
    }
    return values;
}

}  // namespace

class TestCli : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home_;
    QString media_;  // short clips made once
    QString longClip_;
    QString configHome_;  // empty: a folder with no remembered settings

    QString program() const { return QStringLiteral(QUENLIX_BIN_DIR "/quenlix"); }

    QProcessEnvironment environment() const {
        // The remembered settings live in this test's own configuration folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   configHome_.isEmpty() ? home_.path() + QStringLiteral("/config") : configHome_);
        // Its data folder too, where the trash is.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.path() + QStringLiteral("/.local/share"));
        return env;
    }

    Result run(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program(), arguments);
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

    static void makeClip(const QString& path, int seconds, const QString& size) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"),
                                                QStringLiteral("error"),
                                                QStringLiteral("-y"),
                                                QStringLiteral("-f"),
                                                QStringLiteral("lavfi"),
                                                QStringLiteral("-i"),
                                                QStringLiteral("testsrc=size=%1:rate=15").arg(size),
                                                QStringLiteral("-f"),
                                                QStringLiteral("lavfi"),
                                                QStringLiteral("-i"),
                                                QStringLiteral("sine=frequency=440"),
                                                QStringLiteral("-t"),
                                                QString::number(seconds),
                                                QStringLiteral("-shortest"),
                                                QStringLiteral("-c:v"),
                                                QStringLiteral("mpeg4"),
                                                QStringLiteral("-c:a"),
                                                QStringLiteral("mp2"),
                                                QStringLiteral("-threads"),
                                                QStringLiteral("1"),
                                                path});
        QVERIFY2(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(ffmpeg.readAllStandardError())));
    }

    // A fresh folder holding copies of the short clip under `names`.
    QString folderWith(const QStringList& names) const {
        static int count = 0;
        QString folder = home_.path() + QStringLiteral("/case%1").arg(++count);
        QDir().mkpath(folder);
        for (const QString& name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (!QFile::copy(media_, path)) qWarning("cannot copy to %s", qPrintable(path));
        }
        return folder;
    }

    // The trash the converter uses with environment(): in the home's data folder.
    QString trashFolder() const { return home_.path() + QStringLiteral("/.local/share/Trash"); }

    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(home_.isValid());
        QVERIFY2(QFileInfo::exists(program()), "quenlix is not built");
        QVERIFY2(QFileInfo::exists(QStringLiteral(QUENLIX_BIN_DIR "/encoder/encoder")),
                 "the encoder is not built");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "ffmpeg makes the test media");
        media_ = home_.path() + QStringLiteral("/short.avi");
        makeClip(media_, 2, QStringLiteral("160x120"));
        longClip_ = home_.path() + QStringLiteral("/long.avi");
        makeClip(longClip_, 60, QStringLiteral("320x240"));
    }

    // Command lines that must be refused or answered without converting anything.
    void commandLines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("device types") << QStringList{"devices"} << 0 << "Mobile Phone (MobilePhone)"
                                      << "";
        QTest::newRow("models by prefix and case")
            << QStringList{"devices", "MOBILE", "nok"} << 0 << "N95"
            << "";
        QTest::newRow("a model's levels")
            << QStringList{"devices", "Mobile Phone/Nokia/N95"} << 0 << "format mp4"
            << "";
        // What the device takes, as the window shows it under the model's picture.
        QTest::newRow("a model's limits")
            << QStringList{"devices", "Media Player/Apple/iPod classic"} << 0
            << "  H.264 Baseline 3.0, up to 640x480, 2.5 Mbit/s; turns: no\n"
               "  its frame only, with bands; 30 fps; sound up to 48 kHz, 2 channels; square "
               "pixels\n"
            << "";
        QTest::newRow("a PSP's limits")
            << QStringList{"devices", "game", "sony", "PSP-1000"} << 0
            << "  H.264 Main 3.0, up to 480x272, 10 Mbit/s; turns: no\n"
               "  its frame only, with bands; 30 fps; sound at 24 kHz or 48 kHz, 2 channels, "
               "needed; square pixels\n"
            << "";
        QTest::newRow("a phone's limits")
            << QStringList{"devices", "Mobile Phone/Apple/iPhone 15"} << 0
            << "  H.264 High 4.2, up to 1920x1080, 62.5 Mbit/s; turns: yes\n"
               "  any picture up to that size; 60 fps; sound up to 48 kHz, 2 channels\n"
            << "";
        QTest::newRow("ambiguous manufacturer")
            << QStringList{"devices", "mobile", "s"} << 2 << ""
            << "manufacturer \"s\" is ambiguous; candidates: Samsung, Sony Ericsson";
        QTest::newRow("ambiguous device to convert")
            << QStringList{"convert", "--device", "mobile/s/x", "x.avi"} << 2 << ""
            << "is ambiguous; candidates: Samsung, Sony Ericsson";
        QTest::newRow("unknown device type")
            << QStringList{"convert", "--device", "toaster/a/b", "x.avi"} << 2 << ""
            << "device type \"toaster\" is unknown; one of: Media Player, Mobile Phone";
        QTest::newRow("unknown option") << QStringList{"convert", "--fast", "x.avi"} << 2 << ""
                                        << "unknown option --fast";
        QTest::newRow("missing value") << QStringList{"convert", "x.avi", "--device"} << 2 << ""
                                       << "--device needs a value";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << ""
                                         << "unknown command \"frobnicate\"";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "quenlix "
                                 << "";
        QTest::newRow("help has examples") << QStringList{"--help"} << 0 << "Examples:"
                                           << "";
        QTest::newRow("ask without a terminal")
            << QStringList{"convert", "--device", kDevice, "--overwrite", "ask", "x.avi"} << 2 << ""
            << "--overwrite ask needs a terminal";
        QTest::newRow("no device given, none remembered")
            << QStringList{"convert", "x.avi"} << 2 << ""
            << "none remembered";
        QTest::newRow("nothing to convert: the window's launch check")
            << QStringList{"convert", "--device", kDevice, "/nonexistent/x.avi"} << 2 << ""
            << "Please add files to conversion list";
        QTest::newRow("output folder missing: the window's launch check")
            << QStringList{"convert", "--device", kDevice, "--output", "/nonexistent/out", "x.avi"}
            << 2 << ""
            << "Please enter correct Destination Path";
        QTest::newRow("a preferred language that is none")
            << QStringList{"convert",    "--device",           kDevice,
                           "--language", "English,Klingonese", "x.avi"}
            << 2 << ""
            << "--language \"Klingonese\": not a language";
        QTest::newRow("two languages to burn in")
            << QStringList{"convert", "--device", kDevice, "--burn-subtitles", "en,fr", "x.avi"}
            << 2 << ""
            << "--burn-subtitles \"en,fr\": give one language, or none";
        // A size to keep to: read as typed, refused before anything starts where it cannot be
        // kept, with the size that would fit.
        QTest::newRow("a size to fit into that is none")
            << QStringList{"convert", "--device", kDevice, "--fit", "bananas", "x.avi"} << 2 << ""
            << "--fit \"bananas\": give megabytes (700) or a size with its unit (700M, 1.5G)";
        QTest::newRow("each file without a size")
            << QStringList{"convert", "--device", kDevice, "--fit-each", "x.avi"} << 2 << ""
            << "--fit-each needs --fit SIZE";
        QTest::newRow("a size and the device")
            << QStringList{"convert", "--device", kDevice, "--fit", "1G", "--fit-device", "x.avi"}
            << 2 << ""
            << "--fit and --fit-device cannot be given together";
        QTest::newRow("a size too small")
            << QStringList{"convert", "--device", kDevice, "--fit", "10K", "x.avi"} << 2 << ""
            << "The files cannot fit into 0.0 MB: even at the lowest video bit rate of use on the "
               "device they take 1 MB. Fit into 1 MB or more.";
        QTest::newRow("the device where the outputs go to none")
            << QStringList{"convert", "--device", kDevice, "--fit-device", "x.avi"} << 2 << ""
            << "The outputs do not go to a removable device";
        QTest::newRow("a frame rate that is no number: the window's launch check")
            << QStringList{"convert", "--device", kDevice, "--frame-rate", "fast", "x.avi"} << 2
            << ""
            << "Please input valid FrameRate";
        // Values the window's fields would not take are refused before anything starts, with
        // the field named.
        QTest::newRow("a negative frame rate")
            << QStringList{"convert", "--device", kDevice, "--frame-rate", "-5", "x.avi"} << 2 << ""
            << "--frame-rate \"-5\": Please input valid FrameRate: -5 is not from 1 to 240 fps";
        QTest::newRow("a frame rate of 1000")
            << QStringList{"convert", "--device", kDevice, "--frame-rate=1000", "x.avi"} << 2 << ""
            << "Please input valid FrameRate: 1000 is not from 1 to 240 fps";
        QTest::newRow("a video bit rate of 0")
            << QStringList{"convert", "--device", kDevice, "--video-bitrate", "0", "x.avi"} << 2
            << ""
            << "Please input valid Video BitRate: 0 is not from 1 to 100000 kbit/s";
        QTest::newRow("a bit rate in words")
            << QStringList{"convert", "--device", kDevice, "--audio-bitrate", "abc-1.5x", "x.avi"}
            << 2 << ""
            << "Please input valid Audio BitRate: \"abc-1.5x\" is not a number";
        QTest::newRow("a frame too small")
            << QStringList{"convert", "--device", kDevice, "--size", "8x240", "x.avi"} << 2 << ""
            << "Please input valid Resolution width: 8 is not from 16 to 16384 pixels";
        QTest::newRow("a negative volume")
            << QStringList{"convert", "--device", kDevice, "--volume", "-20", "x.avi"} << 2 << ""
            << "Please input valid Volume level: -20 is not from 0 to 1000 %";
        // What the chosen device's encoders take, at the launch checks.
        QTest::newRow("WMA sound below its least bit rate: the launch check")
            << QStringList{"convert",         "--device", "Pocket Computer/HP/iPAQ H3970",
                           "--audio-bitrate", "16",       "x.avi"}
            << 2 << ""
            << "16 is not from 24 to 3072 kbit/s, which the device's wmav2 sound takes";
        QTest::newRow("H.263 at a size it does not make: the launch check")
            << QStringList{"convert", "--device", "Mobile Phone/Nokia/3650",
                           "--size",  "320x240",  "x.avi"}
            << 2 << ""
            << "the device's h263 video makes only 128x96, 176x144, 352x288, 704x576 and "
               "1408x1152, not 320x240";
    }
    void commandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // x.avi stands for a real file wherever one is named.
        for (QString& a : arguments) {
            if (a == QLatin1String("x.avi")) a = media_;
        }
        const Result r = run(arguments);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        if (exitCode == 2) {
            QCOMPARE(r.out, QString());  // nothing was converted, nothing reported done
            QVERIFY(QFileInfo::exists(media_));
        }
        QVERIFY2(!r.out.contains(QLatin1Char('\033')), "control characters on a pipe");
    }

    // An existing output a.mp4 beside a.avi, under each policy.
    void overwritePolicies_data() {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("keptOld");
        QTest::addColumn<QString>("newOutput");  // empty: no conversion
        QTest::addColumn<QString>("result");
        QTest::newRow("default renames") << QString() << true << "a_1.mp4"
                                         << "converted";
        QTest::newRow("rename") << "rename" << true << "a_1.mp4"
                                << "converted";
        QTest::newRow("skip") << "skip" << true << QString() << "skipped";
        QTest::newRow("replace") << "replace" << false << "a.mp4"
                                 << "converted";
    }
    void overwritePolicies() {
        QFETCH(QString, policy);
        QFETCH(bool, keptOld);
        QFETCH(QString, newOutput);
        QFETCH(QString, result);
        const QString folder = folderWith({QStringLiteral("a.avi")});
        const QByteArray mine("the user's own file, not a video");
        writeFile(folder + QStringLiteral("/a.mp4"), mine);
        QStringList arguments{QStringLiteral("convert"), QStringLiteral("--json"),
                              QStringLiteral("--device"), kDevice};
        if (!policy.isEmpty()) arguments << QStringLiteral("--overwrite") << policy;
        arguments << folder + QStringLiteral("/a.avi");
        const Result r = run(arguments);
        QCOMPARE(r.exitCode, 0);
        const QList<QJsonObject> events = jsonLines(r.out);
        QCOMPARE(eventsOf(events, QStringLiteral("file-finished"), QStringLiteral("result")),
                 QStringList{result});
        QCOMPARE(contents(folder + QStringLiteral("/a.mp4")) == mine, keptOld);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/a.avi")));
        if (!newOutput.isEmpty()) {
            const QString output = folder + QLatin1Char('/') + newOutput;
            QCOMPARE(eventsOf(events, QStringLiteral("file-finished"), QStringLiteral("output")),
                     QStringList{output});
            QVERIFY(QFileInfo(output).size() > 1000);
        } else {
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/a_1.mp4")));
        }
    }

    // An output outside its device's limits (30 fps typed for a feature phone of 15) is
    // converted, said on its line and in the summary with what the device may not play, keeps
    // its source though the run deletes sources, and makes the status 1; the JSON summary
    // names it.
    void outputOutsideItsDevice() {
        const QString folder = folderWith({QStringLiteral("fast.avi")});
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/out")));
        const QStringList args = {QStringLiteral("convert"),
                                  QStringLiteral("--device"),
                                  QStringLiteral("mobile/nokia/6630"),
                                  QStringLiteral("--frame-rate"),
                                  QStringLiteral("30"),
                                  QStringLiteral("--delete-source"),
                                  QStringLiteral("--output"),
                                  folder + QStringLiteral("/out"),
                                  folder + QStringLiteral("/fast.avi")};
        const Result r = run(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("converted: ") + folder +
                                QStringLiteral("/fast.avi -> ") + folder +
                                QStringLiteral("/out/fast.3gp (converted, but the 6630 may not "
                                               "play it: ")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("30 fps above its 15")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("; 1 of the converted the 6630 may not play")),
                 qPrintable(r.out));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/fast.avi")));
        QVERIFY(QFileInfo(folder + QStringLiteral("/out/fast.3gp")).size() > 1000);

        const Result json = run(args.mid(0, 1) +
                                QStringList{QStringLiteral("--json"), QStringLiteral("--overwrite"),
                                            QStringLiteral("replace")} +
                                args.mid(1));
        QCOMPARE(json.exitCode, 1);
        QVERIFY2(json.out.contains(QStringLiteral("\"mayNotPlay\":[\"") + folder +
                                   QStringLiteral("/fast.avi\"]")),
                 qPrintable(json.out));
    }

    // The source goes only after its output is verified: a good one goes; a source it could
    // not read stays; a source whose output came out short of its stated length stays (an MP4
    // whose last 1.5 % is cut off: the encoder reads to the cut, within its tolerance, and only
    // the output check sees 197 s of 200 s). The run says so with status 1.
    void deleteSource() {
        const QString folder = folderWith({QStringLiteral("good.avi")});
        writeFile(folder + QStringLiteral("/broken.avi"), QByteArray(4096, 'x'));
        const QString cut = folder + QStringLiteral("/cut.mp4");
        {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",         "error",
                                                    "-f",         "lavfi",
                                                    "-i",         "testsrc=size=160x120:rate=15",
                                                    "-f",         "lavfi",
                                                    "-i",         "sine=frequency=440",
                                                    "-t",         "200",
                                                    "-shortest",  "-c:v",
                                                    "mpeg4",      "-c:a",
                                                    "aac",        "-movflags",
                                                    "+faststart", "-threads",
                                                    "1",          cut});
            QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
            QFile file(cut);
            QVERIFY(file.resize(file.size() * 985 / 1000));
        }
        const QByteArray cutBytes = contents(cut);
        const QString goodIdentity =
            quenlix::test::fileIdentity(folder + QStringLiteral("/good.avi"));
        const Result r =
            run({QStringLiteral("convert"), QStringLiteral("--device"), kDevice,
                 QStringLiteral("--video"), QStringLiteral("low"), QStringLiteral("--audio"),
                 QStringLiteral("low"), QStringLiteral("--delete-source"),
                 folder + QStringLiteral("/good.avi"), folder + QStringLiteral("/broken.avi"), cut,
                 QStringLiteral("--output"), folder + QStringLiteral("/out")});
        QCOMPARE(r.exitCode, 2);  // the output folder does not exist yet: nothing is touched
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/good.avi")));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/out")));

        const Result done =
            run({QStringLiteral("convert"), QStringLiteral("--device"), kDevice,
                 QStringLiteral("--video"), QStringLiteral("low"), QStringLiteral("--audio"),
                 QStringLiteral("low"), QStringLiteral("--delete-source"),
                 folder + QStringLiteral("/good.avi"), folder + QStringLiteral("/broken.avi"), cut,
                 QStringLiteral("--output"), folder + QStringLiteral("/out")});
        QCOMPARE(done.exitCode, 1);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/good.avi")));
        // Asked nothing, it went to the desktop's trash (a rename: the same file), and the
        // summary says so.
        const QString trashed = trashFolder() + QStringLiteral("/files/good.avi");
        QCOMPARE(quenlix::test::fileIdentity(trashed), goodIdentity);
        QVERIFY2(done.out.contains(QStringLiteral("1 source file was moved to the trash.")),
                 qPrintable(done.out));
        QVERIFY(QFileInfo(folder + QStringLiteral("/out/good.mp4")).size() > 1000);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/broken.avi")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/out/broken.mp4")));
        QCOMPARE(contents(cut), cutBytes);
        QVERIFY(QFileInfo(folder + QStringLiteral("/out/cut.mp4")).size() > 1000);
        QVERIFY2(done.err.contains(folder + QStringLiteral("/broken.avi: Sorry, the file format "
                                                           "is unsuported or file is broken")),
                 qPrintable(done.err));
        // Its index lists 200 s, of which the file holds 197 s: the encoder says so.
        QVERIFY2(done.out.contains(QStringLiteral("incomplete: ") + cut +
                                   QStringLiteral(" (converted incompletely: the source ends at "
                                                  "197 s of its stated 200 s)")),
                 qPrintable(done.out));
        QVERIFY2(done.out.contains(QStringLiteral("Converted 1, converted incompletely 1, "
                                                  "failed 0, skipped 1")),
                 qPrintable(done.out));
    }

    // A folder in natural name order, subfolders included, every event a JSON object; the same
    // file given twice converted once; two sources with one stem both kept.
    void folderWalkAndJson() {
        const QString folder =
            folderWith({QStringLiteral("clip10.avi"), QStringLiteral("clip2.avi"),
                        QStringLiteral("Clip1.avi"), QStringLiteral("sub/clip3.avi")});
        QFile::copy(media_, folder + QStringLiteral("/clip2.wmv"));
        writeFile(folder + QStringLiteral("/notes.txt"), "not a video");
        const Result r =
            run({QStringLiteral("convert"), QStringLiteral("--json"), QStringLiteral("--device"),
                 kDevice, QStringLiteral("--video"), QStringLiteral("low"), folder,
                 folder + QStringLiteral("/clip10.avi")});
        QCOMPARE(r.exitCode, 0);
        const QList<QJsonObject> events = jsonLines(r.out);
        QVERIFY(!events.isEmpty());
        QCOMPARE(eventsOf(events, QStringLiteral("file-started"), QStringLiteral("file")),
                 (QStringList{"Clip1.avi", "clip2.avi", "clip2.wmv", "clip10.avi", "clip3.avi"}));
        QCOMPARE(eventsOf(events, QStringLiteral("file-finished"), QStringLiteral("result")),
                 QStringList(5, QStringLiteral("converted")));
        const QStringList outputs =
            eventsOf(events, QStringLiteral("file-finished"), QStringLiteral("output"));
        QCOMPARE(outputs.at(1), folder + QStringLiteral("/clip2.mp4"));
        QCOMPARE(outputs.at(2), folder + QStringLiteral("/clip2_1.mp4"));
        for (const QString& output : outputs)
            QVERIFY2(QFileInfo(output).size() > 1000, qPrintable(output));
        QCOMPARE(events.last().value(QStringLiteral("event")).toString(),
                 QStringLiteral("run-finished"));
        QCOMPARE(events.last().value(QStringLiteral("converted")).toInt(), 5);
        QCOMPARE(events.last().value(QStringLiteral("exitStatus")).toInt(), 0);
        QVERIFY2(r.err.contains(QStringLiteral("is given twice")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("both make")), qPrintable(r.err));
    }

    // Kept to a size for the three outputs together: each file says its rate and size, the end
    // says what became of the size, and the outputs take at most the size and most of it.
    void fitIntoASize() {
        const QString folder =
            folderWith({QStringLiteral("a.avi"), QStringLiteral("b.avi"), QStringLiteral("c.avi")});
        const Result r =
            run({QStringLiteral("convert"), QStringLiteral("--json"), QStringLiteral("--device"),
                 kDevice, QStringLiteral("--fit"), QStringLiteral("300K"), folder});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
        const QList<QJsonObject> events = jsonLines(r.out);
        qint64 total = 0;
        int finished = 0;
        for (const QJsonObject& event : events) {
            if (event.value(QStringLiteral("event")).toString() != QLatin1String("file-finished"))
                continue;
            ++finished;
            QCOMPARE(event.value(QStringLiteral("result")).toString(), QStringLiteral("converted"));
            QVERIFY(event.value(QStringLiteral("fitVideoKbps")).toDouble() > 0);
            const qint64 bytes = event.value(QStringLiteral("outputBytes")).toInteger();
            QCOMPARE(bytes, QFileInfo(event.value(QStringLiteral("output")).toString()).size());
            total += bytes;
        }
        QCOMPARE(finished, 3);
        QVERIFY2(total <= 300 * 1024, qPrintable(QString::number(total)));
        QVERIFY2(total >= 270 * 1024, qPrintable(QString::number(total)));
        const QJsonObject& end = events.last();
        QVERIFY(!end.value(QStringLiteral("sizeMissed")).toBool());
        QVERIFY2(end.value(QStringLiteral("sizeFit"))
                     .toString()
                     .endsWith(QStringLiteral("of the 0.3 MB to fit into.")),
                 qPrintable(end.value(QStringLiteral("sizeFit")).toString()));
    }

    // A folder's files that cannot be named (a name that is not valid UTF-8, a path longer than
    // the system opens) are each reported with the reason, the others converted, and the status
    // says something was left out.
    void folderLeavesOutNamed() {
        const QString folder = folderWith({QStringLiteral("good.avi")});
        const QByteArray bytes = contents(media_);
        const QByteArray bad = QFile::encodeName(folder) + "/bad\xff\xfe.avi";
        QVERIFY(quenlix::test::writeRawNamedFile(bad, bytes));
        const QString far = quenlix::test::writeFileDeeperThan(
            folder + QStringLiteral("/far"), 4096, QStringLiteral("far.avi"), bytes);
        QVERIFY(!far.isEmpty());
        const Result r =
            run({QStringLiteral("convert"), QStringLiteral("--json"), QStringLiteral("--device"),
                 kDevice, QStringLiteral("--video"), QStringLiteral("low"), folder});
        QVERIFY(quenlix::test::removeTree(folder));
        const QList<QJsonObject> events = jsonLines(r.out);
        QCOMPARE(eventsOf(events, QStringLiteral("file-finished"), QStringLiteral("source")),
                 QStringList{folder + QStringLiteral("/good.avi")});
        QCOMPARE(eventsOf(events, QStringLiteral("input-skipped"), QStringLiteral("source")),
                 (QStringList{QFile::decodeName(bad), far}));
        const QStringList reasons =
            eventsOf(events, QStringLiteral("input-skipped"), QStringLiteral("reason"));
        QVERIFY2(reasons.at(0).contains(QStringLiteral("not valid UTF-8")),
                 qPrintable(reasons.at(0)));
        QVERIFY2(reasons.at(1).contains(QStringLiteral("4,095 bytes")), qPrintable(reasons.at(1)));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(events.last().value(QStringLiteral("skipped")).toInt(), 2);
    }

    // The same names given on the command line: each said to be what it is, not a file that
    // does not exist.
    void namesGivenDirectly_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("tooLong");  // otherwise a name that is not valid UTF-8
        QTest::addColumn<QString>("reason");
        QTest::newRow("info, bad name") << "info" << false << "not valid UTF-8";
        QTest::newRow("convert, bad name") << "convert" << false << "not valid UTF-8";
        QTest::newRow("info, long path") << "info" << true << "4,095 bytes";
        QTest::newRow("convert, long path") << "convert" << true << "4,095 bytes";
    }
    void namesGivenDirectly() {
        QFETCH(QString, command);
        QFETCH(bool, tooLong);
        QFETCH(QString, reason);
        const QString folder = folderWith({});
        const QByteArray bytes = contents(media_);
        QByteArray path;
        if (tooLong) {
            path = QFile::encodeName(quenlix::test::writeFileDeeperThan(
                folder + QStringLiteral("/far"), 4096, QStringLiteral("far.avi"), bytes));
        } else {
            path = QFile::encodeName(folder) + "/bad\xff\xfe.avi";
            QVERIFY(quenlix::test::writeRawNamedFile(path, bytes));
        }
        QVERIFY(!path.isEmpty());
        // The name's own bytes, as a shell passes them (QProcess would pass its text).
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QUENLIX_TEST_PATH_HEX"), QString::fromLatin1(path.toHex()));
        process.setProcessEnvironment(env);
        QStringList arguments{QStringLiteral("-c"),
                              QStringLiteral("p=$(printf \"$(echo \"$QUENLIX_TEST_PATH_HEX\" | "
                                             "sed 's/../\\\\x&/g')\"); exec \"$0\" \"$@\" \"$p\""),
                              program(), command};
        if (command == QLatin1String("convert")) arguments << QStringLiteral("--device") << kDevice;
        process.start(QStringLiteral("/bin/bash"), arguments);
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY(quenlix::test::removeTree(folder));
        QVERIFY2(err.contains(QFile::decodeName(path)), qPrintable(err));
        QVERIFY2(err.contains(reason), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("does not exist")), qPrintable(err));
        // Nothing to convert is the launch check's usage error; info says the file failed.
        QCOMPARE(process.exitCode(), command == QLatin1String("info") ? 1 : 2);
    }

    // A file without sound: no audio values, "none"; a file with sound: its values.
    void infoOfAFileWithoutSound() {
        const QString silent = home_.path() + QStringLiteral("/silent.avi");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=15",
                      "-t", "2", "-c:v", "mpeg4", silent});
        QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
        const Result r = run({QStringLiteral("info"), silent, media_});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        const qsizetype first = lines.indexOf(silent);
        const qsizetype second = lines.indexOf(media_);
        QVERIFY2(first >= 0 && second > first, qPrintable(r.out));
        QCOMPARE(lines.mid(first, second - first).filter(QStringLiteral("Audio:")),
                 QStringList{QStringLiteral("  Audio:      none")});
        const QStringList audio = lines.mid(second).filter(QStringLiteral("Audio:"));
        QCOMPARE(audio.size(), 1);
        QVERIFY2(audio.first().startsWith(QStringLiteral("  Audio:      mp2, ")) &&
                     audio.first().endsWith(QStringLiteral(", 44100 Hz, mono")),
                 qPrintable(audio.first()));
    }

    // A film's tracks: "info" lists them, the ones a conversion takes marked; "convert" takes
    // the sound in the language asked for and says on the file's line what it took.
    void tracksOfAFilm() {
        const QString folder = folderWith({});
        const QString srt = folder + QStringLiteral("/eng.srt");
        writeFile(srt, "1\n00:00:00,500 --> 00:00:01,500\nThey speak Klingon here\n");
        const QString film = folder + QStringLiteral("/film.mkv");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-v",
                                                "error",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc=size=160x120:rate=15:duration=2",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=frequency=440:duration=2",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=frequency=660:duration=2",
                                                "-i",
                                                srt,
                                                "-map",
                                                "0:v",
                                                "-map",
                                                "1:a",
                                                "-map",
                                                "2:a",
                                                "-map",
                                                "3:s",
                                                "-c:v",
                                                "mpeg4",
                                                "-threads",
                                                "1",
                                                "-c:a",
                                                "mp2",
                                                "-c:s",
                                                "srt",
                                                "-metadata:s:a:0",
                                                "language=eng",
                                                "-metadata:s:a:1",
                                                "language=fre",
                                                "-metadata:s:s:0",
                                                "language=eng",
                                                "-disposition:a:0",
                                                "default",
                                                "-disposition:a:1",
                                                "0",
                                                "-disposition:s:0",
                                                "forced",
                                                film});
        QVERIFY2(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(ffmpeg.readAllStandardError())));

        // English remembered as the window's preferred language, whatever the desktop's.
        configHome_ = folder + QStringLiteral("/config");
        QDir().mkpath(configHome_);
        writeFile(configHome_ + QStringLiteral("/Torlenza.conf"),
                  "[General]\nPreferredLanguage=eng\n");
        const Result info = run({QStringLiteral("info"), film});
        QCOMPARE(info.exitCode, 0);
        for (const char* line : {"  Sound:      English, mono, MP2, default, taken\n",
                                 "  Sound:      French, mono, MP2\n",
                                 "  Subtitles:  English, SubRip text, forced, burnt in\n"})
            QVERIFY2(info.out.contains(QLatin1String(line)), qPrintable(info.out));

        const Result plain = run({QStringLiteral("convert"), QStringLiteral("--device"), kDevice,
                                  QStringLiteral("--language"), QStringLiteral("French"), film});
        QCOMPARE(plain.exitCode, 0);
        QVERIFY2(plain.out.contains(QStringLiteral("; Sound: French; subtitles: none burnt in")),
                 qPrintable(plain.out));
        const Result json =
            run({QStringLiteral("convert"), QStringLiteral("--json"), QStringLiteral("--device"),
                 kDevice, QStringLiteral("--overwrite"), QStringLiteral("replace"),
                 QStringLiteral("--burn-subtitles"), QStringLiteral("none"), film});
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(eventsOf(jsonLines(json.out), QStringLiteral("file-finished"),
                          QStringLiteral("tracks")),
                 QStringList{QStringLiteral("Sound: English; subtitles: forced English burnt in")});
        configHome_.clear();
    }

    // Without --device the device, levels and values the window remembers are used, and said.
    void rememberedDevice() {
        const Result manufacturers = run({QStringLiteral("devices"), QStringLiteral("mobile")});
        const Result models =
            run({QStringLiteral("devices"), QStringLiteral("mobile"), QStringLiteral("Nokia")});
        const qsizetype manufacturer =
            manufacturers.out.split(QLatin1Char('\n')).indexOf(QStringLiteral("Nokia"));
        const qsizetype model = models.out.split(QLatin1Char('\n')).indexOf(QStringLiteral("N95"));
        QVERIFY(manufacturer >= 0 && model >= 0);
        configHome_ = home_.path() + QStringLiteral("/remembered");
        QDir().mkpath(configHome_);
        writeFile(configHome_ + QStringLiteral("/Torlenza.conf"),
                  QStringLiteral("[General]\nDeviceType=2\n\n[MobilePhone]\nManufacturer=%1\n"
                                 "Model=%2\nVideoQuality=3\nAudioQuality=2\n")
                      .arg(manufacturer)
                      .arg(model)
                      .toUtf8());
        const QString folder = folderWith({QStringLiteral("r.avi")});
        const Result r = run({QStringLiteral("convert"), folder + QStringLiteral("/r.avi")});
        configHome_.clear();
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains(QStringLiteral("Using the device the window remembers: "
                                               "Mobile Phone/Nokia/N95, video Low, audio Medium")),
                 qPrintable(r.err));
        QVERIFY(QFileInfo(folder + QStringLiteral("/r.mp4")).size() > 1000);
    }

    // A conversion leaves what the window remembers as it was: with --device it never writes
    // the settings; without, it reads the remembered device and writes back only the device
    // type it read.
    void rememberedSettingsKept_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("fileUntouched");
        QTest::newRow("device given") << QStringList{"--device", kDevice, "--video", "low"} << true;
        QTest::newRow("remembered device") << QStringList{"--video", "good"} << false;
    }
    void rememberedSettingsKept() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, fileUntouched);
        const Result manufacturers = run({QStringLiteral("devices"), QStringLiteral("mobile")});
        const Result models =
            run({QStringLiteral("devices"), QStringLiteral("mobile"), QStringLiteral("Nokia")});
        const qsizetype manufacturer =
            manufacturers.out.split(QLatin1Char('\n')).indexOf(QStringLiteral("Nokia"));
        const qsizetype model = models.out.split(QLatin1Char('\n')).indexOf(QStringLiteral("N95"));
        QVERIFY(manufacturer >= 0 && model >= 0);
        static int count = 0;
        configHome_ = home_.path() + QStringLiteral("/kept%1").arg(++count);
        QDir().mkpath(configHome_);
        const QString conf = configHome_ + QStringLiteral("/Torlenza.conf");
        // Values of two types, the one used last not the one --device names.
        writeFile(conf, QStringLiteral(
                            "[General]\nDeviceType=2\n\n[MediaPlayer]\nManufacturer=0\nModel=0\n"
                            "VideoQuality=1\nFilesFolder=/somewhere\n\n[MobilePhone]\n"
                            "Manufacturer=%1\nModel=%2\nVideoQuality=2\nAudioQuality=1\n"
                            "ResolutionX=176\nResolutionY=144\nCheckOverwrites=2\n")
                            .arg(manufacturer)
                            .arg(model)
                            .toUtf8());
        const auto remembered = [&conf] {
            QSettings settings(conf, QSettings::IniFormat);
            QMap<QString, QString> values;
            for (const QString& key : settings.allKeys()) {
                values.insert(key, settings.value(key).toString());
            }
            return values;
        };
        const QByteArray before = contents(conf);
        const QMap<QString, QString> valuesBefore = remembered();
        const QString folder = folderWith({QStringLiteral("k.avi")});
        const Result r = run(QStringList{QStringLiteral("convert")} + arguments +
                             QStringList{folder + QStringLiteral("/k.avi")});
        configHome_.clear();
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFileInfo(folder + QStringLiteral("/k.mp4")).size() > 1000);
        QCOMPARE(remembered(), valuesBefore);
        if (fileUntouched) QCOMPARE(contents(conf), before);
    }

    // A signal mid-file stops like Stop: the partial output removed, the source untouched.
    // A file that cannot be converted is named with the window's refusal and, on its next line,
    // the encoder's reason: by "info" and in a run's event alike.
    void refusedFilesGiveTheirReason() {
        const QString folder = folderWith({QStringLiteral("good.avi")});
        const QString sound = folder + QStringLiteral("/sound.mp2");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-c:a"),
                      QStringLiteral("mp2"), sound});
        QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
        const QString notes = folder + QStringLiteral("/notes.avi");
        writeFile(notes, "shopping: milk, eggs\n");
        const QString refusal =
            QStringLiteral("Sorry, the file format is unsuported or file is broken\n");
        const QString noVideo = refusal + QStringLiteral("It has no video.");
        const QString header =
            refusal +
            QStringLiteral("Its header cannot be read: Invalid data found when processing input");

        const Result info = run({QStringLiteral("info"), sound, notes});
        QCOMPARE(info.exitCode, 1);
        QVERIFY2(info.err.contains(sound + QStringLiteral(": ") + noVideo), qPrintable(info.err));
        QVERIFY2(info.err.contains(notes + QStringLiteral(": ") + header), qPrintable(info.err));

        const Result r =
            run({QStringLiteral("convert"), QStringLiteral("--json"), QStringLiteral("--device"),
                 kDevice, QStringLiteral("--video"), QStringLiteral("low"), sound,
                 folder + QStringLiteral("/good.avi"), notes, QStringLiteral("--output"), folder});
        QCOMPARE(r.exitCode, 1);
        const QList<QJsonObject> events = jsonLines(r.out);
        QCOMPARE(eventsOf(events, QStringLiteral("input-skipped"), QStringLiteral("source")),
                 (QStringList{sound, notes}));
        QCOMPARE(eventsOf(events, QStringLiteral("input-skipped"), QStringLiteral("reason")),
                 (QStringList{noVideo, header}));
        QVERIFY(QFileInfo(folder + QStringLiteral("/good.mp4")).size() > 1000);
    }

    void signalStops_data() {
        QTest::addColumn<int>("signal");
        // As a terminal's Ctrl+C, to quenlix's whole group (the encoder has a group of its own:
        // quenlix ends it).
        QTest::addColumn<bool>("wholeGroup");
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("Ctrl+C to the process group") << int(SIGINT) << true;
    }
    void signalStops() {
        QFETCH(int, signal);
        QFETCH(bool, wholeGroup);
        const QString folder = folderWith({});
        const QString source = folder + QStringLiteral("/long.avi");
        QVERIFY(QFile::copy(longClip_, source));
        const QByteArray before = contents(source);
        QProcess process;
        process.setProcessEnvironment(environment());
        // A group of its own, so that a signal to the whole group spares this test.
        process.setChildProcessModifier([] { ::setsid(); });
        process.start(program(), {QStringLiteral("convert"), QStringLiteral("--json"),
                                  QStringLiteral("--device"), kDevice, source});
        QVERIFY(process.waitForStarted());
        QByteArray out;
        // The signal goes once the encoder is at work on the file.
        while (!out.contains("\"progress\"") && process.state() == QProcess::Running) {
            process.waitForReadyRead(10000);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.contains("\"file-started\""), out.constData());
        QTest::qWait(300);
        const auto pid = static_cast<pid_t>(process.processId());
        ::kill(wholeGroup ? -pid : pid, signal);
        QVERIFY(process.waitForFinished(60000));
        out += process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 128 + signal);
        const QList<QJsonObject> events = jsonLines(QString::fromUtf8(out));
        QCOMPARE(eventsOf(events, QStringLiteral("file-finished"), QStringLiteral("result")),
                 QStringList{QStringLiteral("stopped")});
        QCOMPARE(events.last().value(QStringLiteral("stopped")).toBool(), true);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/long.mp4")));
        // Nothing else, hidden files included: the encoder's unfinished output is gone too.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("long.avi")});
        QVERIFY(contents(source) == before);
    }

    // Stopped part way through the first of three files, the summary says the run was stopped
    // and how many files it did not convert, beside the counts; --json says the same in numbers.
    void stoppedRunSaysWhatWasNotConverted_data() {
        QTest::addColumn<bool>("json");
        QTest::newRow("lines") << false;
        QTest::newRow("json") << true;
    }
    void stoppedRunSaysWhatWasNotConverted() {
        QFETCH(bool, json);
        const QString folder = folderWith({});
        QStringList sources;
        for (const char* name : {"one.avi", "two.avi", "three.avi"}) {
            sources << folder + QLatin1Char('/') + QLatin1String(name);
            QVERIFY(QFile::copy(longClip_, sources.last()));
        }
        QProcess process;
        process.setProcessEnvironment(environment());
        QStringList arguments{QStringLiteral("convert"), QStringLiteral("--device"), kDevice};
        if (json) arguments << QStringLiteral("--json");
        process.start(program(), arguments + sources);
        QVERIFY(process.waitForStarted());
        QByteArray out;
        const QByteArray started = json ? QByteArray("\"file-started\"") : QByteArray("[1/3]");
        while (!out.contains(started) && process.state() == QProcess::Running) {
            process.waitForReadyRead(10000);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.contains(started), out.constData());
        QTest::qWait(500);
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(60000));
        out += process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        if (json) {
            const QList<QJsonObject> events = jsonLines(QString::fromUtf8(out));
            QVERIFY(!events.isEmpty());
            const QJsonObject& last = events.last();
            QCOMPARE(last.value(QStringLiteral("event")).toString(),
                     QStringLiteral("run-finished"));
            QCOMPARE(last.value(QStringLiteral("stopped")).toBool(), true);
            QCOMPARE(last.value(QStringLiteral("notConverted")).toInt(-1), 3);
        } else {
            QVERIFY2(out.contains("The run was stopped: 3 files were not converted."),
                     out.constData());
            QVERIFY2(out.contains("Converted 0, converted incompletely 0, failed 0, skipped 0"),
                     out.constData());
        }
        for (const QString& source : sources) QVERIFY(QFileInfo::exists(source));
    }

    // Ctrl-Z (SIGTSTP) pauses the conversion where it is: the encoder is held at once, with
    // quenlix itself, and its unfinished output does not grow; fg (SIGCONT) goes on from there,
    // and the file is converted whole. --json says when it paused and resumed.
    void ctrlZPausesTheEncoder() {
        const QString folder = folderWith({});
        const QString source = folder + QStringLiteral("/long.avi");
        QVERIFY(QFile::copy(longClip_, source));
        QProcess process;
        process.setProcessEnvironment(environment());
        // A group of its own, as a shell's job: the encoder is not in it.
        process.setChildProcessModifier([] { ::setsid(); });
        process.start(program(), {QStringLiteral("convert"), QStringLiteral("--json"),
                                  QStringLiteral("--device"), kDevice, source});
        QVERIFY(process.waitForStarted());
        const auto pid = static_cast<pid_t>(process.processId());
        QByteArray out;
        while (!out.contains("\"progress\"") && process.state() == QProcess::Running) {
            process.waitForReadyRead(10000);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.contains("\"progress\""), out.constData());
        const QList<qint64> encoders = childrenOf(pid);
        QVERIFY(!encoders.isEmpty());
        ::kill(pid, SIGTSTP);
        QTRY_COMPARE_WITH_TIMEOUT(quenlix::test::processState(pid), 'T', 10000);
        for (const qint64 encoder : childrenOf(pid))
            QTRY_COMPARE_WITH_TIMEOUT(quenlix::test::processState(encoder), 'T', 10000);
        const auto partSizes = [&folder] {
            QList<qint64> sizes;
            for (const QFileInfo& part : QDir(folder).entryInfoList({QStringLiteral(".*.part")},
                                                                    QDir::Files | QDir::Hidden))
                sizes << part.size();
            return sizes;
        };
        const QList<qint64> held = partSizes();
        QTest::qWait(1500);
        QCOMPARE(partSizes(), held);
        QVERIFY(process.state() == QProcess::Running);
        ::kill(pid, SIGCONT);
        QVERIFY(process.waitForFinished(120000));
        out += process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 0);
        const QList<QJsonObject> events = jsonLines(QString::fromUtf8(out));
        QStringList kinds;
        for (const QJsonObject& event : events) {
            const QString kind = event.value(QStringLiteral("event")).toString();
            if (kind != QStringLiteral("progress")) kinds << kind;
        }
        QCOMPARE(kinds, (QStringList{"file-started", "paused", "resumed", "file-finished",
                                     "run-finished"}));
        QCOMPARE(eventsOf(events, QStringLiteral("file-finished"), QStringLiteral("result")),
                 QStringList{QStringLiteral("converted")});
        QVERIFY(QFileInfo(folder + QStringLiteral("/long.mp4")).size() > 1000);
    }

    // quenlix killed while Ctrl-Z holds its encoder: the encoder, held in a group of its own that
    // its parent's end leaves orphaned, is let go by the kernel, ends and removes its unfinished
    // output; nothing stays held or behind.
    void heldEncoderEndsWithItsConverter() {
        const QString folder = folderWith({});
        const QString source = folder + QStringLiteral("/long.avi");
        QVERIFY(QFile::copy(longClip_, source));
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setChildProcessModifier([] { ::setsid(); });
        process.start(program(), {QStringLiteral("convert"), QStringLiteral("--json"),
                                  QStringLiteral("--device"), kDevice, source});
        QVERIFY(process.waitForStarted());
        const auto pid = static_cast<pid_t>(process.processId());
        QByteArray out;
        while (!out.contains("\"progress\"") && process.state() == QProcess::Running) {
            process.waitForReadyRead(10000);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.contains("\"progress\""), out.constData());
        ::kill(pid, SIGTSTP);
        QTRY_COMPARE_WITH_TIMEOUT(quenlix::test::processState(pid), 'T', 10000);
        const QList<qint64> encoders = childrenOf(pid);
        QVERIFY(!encoders.isEmpty());
        for (const qint64 encoder : encoders)
            QTRY_COMPARE_WITH_TIMEOUT(quenlix::test::processState(encoder), 'T', 10000);
        ::kill(pid, SIGKILL);
        QVERIFY(process.waitForFinished(10000));
        for (const qint64 encoder : encoders) {
            QTRY_VERIFY_WITH_TIMEOUT(quenlix::test::processState(encoder) == 0 ||
                                         quenlix::test::processState(encoder) == 'Z',
                                     20000);
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("long.avi")});
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
