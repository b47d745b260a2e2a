// Recordings cut short, as a phone or a camera that died while filming leaves them, through the
// run and the real encoder. What such a file holds is converted and kept, reported as incomplete
// with where the source ends and the length it states, and its source stays even where it was to
// be deleted. A file with no readable picture, and one whose index was never written, fail with
// their reasons and leave nothing behind.

#include "TestSupport.h"

#include "conversion/ConversionRun.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace quenlix;
using namespace quenlix::test;

namespace {

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One packet of a file as ffprobe reads it.
struct Packet {
    QString kind;  // "video" or "audio"
    double start = 0;
    double end = 0;
    qint64 pos = -1;
    qint64 size = 0;
};

QList<Packet> packets(const QString& path) {
    QProcess ffprobe;
    ffprobe.setStandardInputFile(QProcess::nullDevice());
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-show_entries"),
                   QStringLiteral("packet=codec_type,pts_time,duration_time,pos,size"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    QList<Packet> found;
    if (!ffprobe.waitForStarted(30000) || !ffprobe.waitForFinished(120000)) return found;
    for (const QByteArray& line : ffprobe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() < 5) continue;
        Packet p;
        p.kind = QString::fromLatin1(f[0]);
        p.start = f[1].toDouble();
        p.end = p.start + f[2].toDouble();
        p.size = f[3].toLongLong();
        p.pos = f[4].toLongLong();
        found << p;
    }
    return found;
}

// Where the data of a file cut at `size` bytes ends: the latest end of a packet wholly in it.
double dataEnd(const QList<Packet>& whole, qint64 size) {
    double end = 0;
    for (const Packet& p : whole)
        if (p.pos >= 0 && p.pos + p.size <= size) end = std::max(end, p.end);
    return end;
}

// The top-level boxes of an MP4 file: offset and size.
QList<QPair<qsizetype, qsizetype>> topBoxes(const QByteArray& mp4, const QByteArray& type) {
    QList<QPair<qsizetype, qsizetype>> found;
    for (qsizetype at = 0; at + 8 <= mp4.size();) {
        const qsizetype size = qFromBigEndian<quint32>(mp4.constData() + at);
        if (size < 8) break;
        if (mp4.mid(at + 4, 4) == type) found.append({at, size});
        at += size;
    }
    return found;
}

double formatSeconds(const QString& path) {
    return ffprobeJson(path)
        .value(QLatin1String("format"))
        .toObject()
        .value(QLatin1String("duration"))
        .toString()
        .toDouble();
}

}  // namespace

class TestDamagedRecordings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cutShortIsKeptAsIncomplete_data();
    void cutShortIsKeptAsIncomplete();
    void unreadableRecordingFails_data();
    void unreadableRecordingFails();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Runs one file through a run that deletes sources after a good conversion, into `out`.
    QList<ConversionRun::FileReport> runOne(const TFileInfo& info, const QString& out,
                                            QString* failureReport);
    QTemporaryDir dir_;
};

void TestDamagedRecordings::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(!installEncoder(path(QStringLiteral("program")), realEncoderPath()).isEmpty());
    // A phone's 30 s recording: H.264 and AAC, a key picture every second.
    const QStringList clip{QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=320x240:rate=25:duration=30"),
                           QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=44100:duration=30"),
                           QStringLiteral("-c:v"),
                           QStringLiteral("libx264"),
                           QStringLiteral("-preset"),
                           QStringLiteral("ultrafast"),
                           QStringLiteral("-g"),
                           QStringLiteral("25"),
                           QStringLiteral("-c:a"),
                           QStringLiteral("aac"),
                           QStringLiteral("-shortest")};
    // Its index first, as phones write it that reserve room for it; fragments of a second, as
    // cameras and live recorders write them; its index at the end, as most recorders do.
    QVERIFY(makeFixture(QStringList(clip)
                        << QStringLiteral("-movflags") << QStringLiteral("+faststart")
                        << path(QStringLiteral("index_first.mp4"))));
    QVERIFY(makeFixture(QStringList(clip)
                        << QStringLiteral("-movflags")
                        << QStringLiteral("frag_keyframe+empty_moov+default_base_moof")
                        << path(QStringLiteral("fragmented.mp4"))));
    QVERIFY(makeFixture(QStringList(clip) << path(QStringLiteral("index_last.mp4"))));
}

void TestDamagedRecordings::cleanupTestCase() {
    setProgramFolder({});
}

QList<ConversionRun::FileReport> TestDamagedRecordings::runOne(const TFileInfo& info,
                                                               const QString& out,
                                                               QString* failureReport) {
    TCommonConversionParameters parameters = mp4Settings(200);
    parameters.OverwriteMode = TOverwriteMode::Replace;
    parameters.DestinationMode = TDestinationMode::DestinationFolder;
    parameters.DestinationFolder = out + QLatin1Char('/');
    parameters.DeleteSource = true;
    parameters.TotalDuration = 300;
    ConversionRun run;
    run.setParameters(parameters);
    run.setFiles(TFileInfoArray{info});
    QEventLoop loop;
    connect(&run, &ConversionRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    run.start();
    loop.exec();
    if (run.state() != ConversionRun::State::Finished) return {};
    *failureReport = run.FailureReport();
    return run.reports();
}

void TestDamagedRecordings::cutShortIsKeptAsIncomplete_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reason");
    // A file is at the output's name, and the policy replaces it.
    QTest::addColumn<bool>("nameTaken");
    const QString cutAt30 =
        QStringLiteral("converted incompletely: the source ends at 10 s of its stated 30 s");
    // Its index lists all 30 s; the data stops at 10 s.
    QTest::newRow("index first, cut in its data at 10 s")
        << QStringLiteral("index_first.mp4") << cutAt30 << false;
    // The fragment from 10 s on is cut half-way, and nothing comes after it: the file states the
    // fragments it holds, 11 s.
    QTest::newRow("fragmented, cut inside the fragment at 10 s")
        << QStringLiteral("fragmented.mp4")
        << QStringLiteral("converted incompletely: the source ends at 10 s of its stated 11 s")
        << false;
    // An output that is not the whole of its source never takes a file's place: it takes the
    // next free name.
    QTest::newRow("index first, cut, a file at the output's name")
        << QStringLiteral("index_first.mp4") << cutAt30 << true;
}

void TestDamagedRecordings::cutShortIsKeptAsIncomplete() {
    QFETCH(QString, source);
    QFETCH(QString, reason);
    QFETCH(bool, nameTaken);
    const QByteArray whole = readBytes(path(source));
    const QList<Packet> all = packets(path(source));
    QVERIFY(!all.isEmpty());
    // The first picture at 10 s or later, in the file.
    qint64 at = -1;
    for (const Packet& p : all)
        if (p.kind == QLatin1String("video") && p.start >= 10.0 && (at < 0 || p.pos < at))
            at = p.pos;
    QVERIFY(at > 0);
    if (topBoxes(whole, "moof").isEmpty()) {
        // Cut where that picture's data begins.
    } else {
        // Cut half-way through the data of the fragment that picture is in.
        qsizetype cut = -1;
        for (const auto& [offset, size] : topBoxes(whole, "mdat"))
            if (offset < at && at < offset + size) cut = offset + size / 2;
        QVERIFY(cut > at);
        at = cut;
    }
    const QString input = path(QStringLiteral("cut_") + source);
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(whole.left(at)), at);
    file.close();
    const QByteArray hash = QCryptographicHash::hash(whole.left(at), QCryptographicHash::Sha1);
    // What the file holds in whole packets ends at about 10 s.
    const double end = dataEnd(all, at);
    QVERIFY2(end >= 9.9 && end < 10.6, qPrintable(QString::number(end)));

    // Listed as the list takes it: the file reads, with warnings.
    TFileInfo info;
    TFileInfoParser(input).Probe(info);
    QVERIFY2(info.IsConvertible(), qPrintable(UnsupportedFileMessage(info)));
    const QString out =
        path(QStringLiteral("out_") + source + (nameTaken ? QStringLiteral("_taken") : QString()));
    QVERIFY(QDir().mkpath(out));
    const QString named = out + QStringLiteral("/cut_") + source;
    const QByteArray old("an earlier output, whole");
    if (nameTaken) {
        QFile earlier(named);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QCOMPARE(earlier.write(old), old.size());
    }
    QString report;
    const QList<ConversionRun::FileReport> reports = runOne(info, out, &report);
    QCOMPARE(reports.size(), 1);
    const ConversionRun::FileReport& r = reports.first();
    QCOMPARE(r.result, ConversionRun::FileResult::Incomplete);
    QCOMPARE(r.why, ConversionRun::Reason::SourceCutShort);
    QCOMPARE(r.reason, reason);
    QVERIFY2(report.contains(reason) && report.contains(input), qPrintable(report));
    // The output holds what there was, and is where the run says; a file at its name stays.
    if (nameTaken) {
        QCOMPARE(readBytes(named), old);
        QCOMPARE(r.destination, out + QStringLiteral("/cut_") +
                                    QFileInfo(source).completeBaseName() +
                                    QStringLiteral("_1.mp4"));
    } else {
        QCOMPARE(r.destination, named);
    }
    QVERIFY(QFileInfo(r.destination).size() > 0);
    QVERIFY2(std::fabs(formatSeconds(r.destination) - end) < 0.5,
             qPrintable(QString::number(formatSeconds(r.destination))));
    QVERIFY2(std::abs(r.outputTenths - std::llround(end * 10)) <= 5,
             qPrintable(QString::number(r.outputTenths)));
    // The source is never deleted, though the run was to delete converted ones.
    QCOMPARE(QCryptographicHash::hash(readBytes(input), QCryptographicHash::Sha1), hash);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), nameTaken ? 2 : 1);
}

void TestDamagedRecordings::unreadableRecordingFails_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    // The index is there; the data stops before the first picture is whole.
    QTest::newRow("index first, cut before its first picture")
        << QStringLiteral("index_first.mp4") << QStringLiteral("no picture")
        << QStringLiteral("No video frame could be decoded from the input");
    // The recording stopped before its index was written: the file is data alone.
    QTest::newRow("index never written")
        << QStringLiteral("index_last.mp4") << QStringLiteral("no index")
        << QStringLiteral(
               "It cannot be read: the recording was never finished: its index is missing");
    // The same, stopped half-way through the data.
    QTest::newRow("index never written, cut in its data")
        << QStringLiteral("index_last.mp4") << QStringLiteral("half")
        << QStringLiteral(
               "It cannot be read: the recording was never finished: its index is missing");
}

void TestDamagedRecordings::unreadableRecordingFails() {
    QFETCH(QString, source);
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    const QByteArray whole = readBytes(path(source));
    const QList<QPair<qsizetype, qsizetype>> data = topBoxes(whole, "mdat");
    QCOMPARE(data.size(), 1);
    qsizetype at = whole.size() / 2;
    if (damage == QLatin1String("no picture")) {
        // Half-way through the first picture: the sound before it is whole, no picture is.
        const Packet* first = nullptr;
        const QList<Packet> all = packets(path(source));
        for (const Packet& p : all)
            if (p.kind == QLatin1String("video") && (!first || p.pos < first->pos)) first = &p;
        QVERIFY(first && first->pos > data.first().first && first->size > 2);
        at = first->pos + first->size / 2;
    } else if (damage == QLatin1String("no index")) {
        const QList<QPair<qsizetype, qsizetype>> index = topBoxes(whole, "moov");
        QCOMPARE(index.size(), 1);
        QVERIFY(index.first().first > data.first().first);
        at = index.first().first;
    }
    const QString input = path(damage + QStringLiteral("_") + source);
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(whole.left(at)), at);
    file.close();

    // The list refuses a file whose index is missing with the same reason.
    TFileInfo probed;
    TFileInfoParser(input).Probe(probed);
    if (damage != QLatin1String("no picture")) {
        QVERIFY(!probed.IsConvertible());
        QVERIFY2(UnsupportedFileMessage(probed).endsWith(QLatin1Char('\n') + reason),
                 qPrintable(UnsupportedFileMessage(probed)));
    }
    // A file the list took while it was whole, converted after it was cut.
    TFileInfo info = describedClip(input, QStringLiteral("00:00:30.0"), QStringLiteral("320x240"));
    const QString out = path(QStringLiteral("out_") + damage);
    QVERIFY(QDir().mkpath(out));
    QString report;
    const QList<ConversionRun::FileReport> reports = runOne(info, out, &report);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().result, ConversionRun::FileResult::Failed);
    QCOMPARE(reports.first().why, ConversionRun::Reason::EncoderFailed);
    QCOMPARE(reports.first().reason, reason);
    QVERIFY2(report.contains(reason), qPrintable(report));
    // Nothing left behind, the source as it was.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(readBytes(input), whole.left(at));
}

QTEST_GUILESS_MAIN(TestDamagedRecordings)
#include "tst_damagedrecordings.moc"
