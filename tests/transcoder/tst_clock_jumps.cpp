// Recordings joined end to end in transport and program streams, each part with its own clock:
// the joins the encoder finds without reading the whole file, and the length its description
// gives (the parts together, as a conversion joins them), linked from the encoder's library.
#include "ClockJumps.h"
#include "Description.h"
#include "InputMedia.h"
#include "TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;
using quenlix::test::makeFixture;

class TestClockJumps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void joinedRecordings_data();
    void joinedRecordings();
    void notLookedAt_data();
    void notLookedAt();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Writes the parts ("seconds@clock" each: a recording of that length whose clock starts
    // there), one after another, into `name`.
    bool joinParts(const QString& name, const QString& container, const QStringList& parts);
    QTemporaryDir dir_;
};

void TestClockJumps::initTestCase() {
    QVERIFY(dir_.isValid());
}

bool TestClockJumps::joinParts(const QString& name, const QString& container,
                               const QStringList& parts) {
    QFile joined(path(name));
    if (!joined.open(QIODevice::WriteOnly)) return false;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QStringList part = parts[k].split(QLatin1Char('@'));
        const QString file = path(QStringLiteral("part%1_%2.%3").arg(k).arg(name, container));
        // A TV recording's MPEG-2 at 2 Mb/s and MPEG sound; each part a recording of its own.
        if (!makeFixture({QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=352x288:rate=25:duration=") + part[0],
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("sine=duration=") + part[0],
                          QStringLiteral("-c:v"),
                          QStringLiteral("mpeg2video"),
                          QStringLiteral("-b:v"),
                          QStringLiteral("2M"),
                          QStringLiteral("-threads"),
                          QStringLiteral("1"),
                          QStringLiteral("-c:a"),
                          QStringLiteral("mp2"),
                          QStringLiteral("-output_ts_offset"),
                          part[1],
                          QStringLiteral("-f"),
                          container == QLatin1String("ts") ? QStringLiteral("mpegts")
                                                           : QStringLiteral("vob"),
                          file}))
            return false;
        QFile piece(file);
        if (!piece.open(QIODevice::ReadOnly) || joined.write(piece.readAll()) <= 0) return false;
    }
    return true;
}

void TestClockJumps::joinedRecordings_data() {
    QTest::addColumn<QString>("container");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<int>("joins");
    QTest::addColumn<double>("seconds");  // the parts together
    const auto parts = [](std::initializer_list<const char*> list) {
        QStringList result;
        for (const char* part : list) result << QString::fromLatin1(part);
        return result;
    };
    QTest::newRow("one recording") << QStringLiteral("ts") << parts({"40@0"}) << 0 << 40.0;
    QTest::newRow("the second clock 2 hours ahead")
        << QStringLiteral("ts") << parts({"20@0", "20@7200"}) << 1 << 40.0;
    QTest::newRow("the second clock started again")
        << QStringLiteral("ts") << parts({"20@0", "20@0"}) << 1 << 40.0;
    QTest::newRow("the second clock 10 s behind")
        << QStringLiteral("ts") << parts({"20@0", "20@10"}) << 1 << 40.0;
    QTest::newRow("the second clock a minute ahead")
        << QStringLiteral("ts") << parts({"20@0", "20@80"}) << 1 << 40.0;
    QTest::newRow("three recordings, ahead then back")
        << QStringLiteral("ts") << parts({"20@0", "20@7200", "10@300"}) << 2 << 50.0;
    // A pause of 4 s is no join: the conversion keeps it, and so does the length.
    QTest::newRow("a pause of 4 s")
        << QStringLiteral("ts") << parts({"20@0", "20@25.5"}) << 0 << 45.5;
    QTest::newRow("DVD titles, each clock from its start")
        << QStringLiteral("vob") << parts({"20@0", "20@0"}) << 1 << 40.0;
}

void TestClockJumps::joinedRecordings() {
    QFETCH(QString, container);
    QFETCH(QStringList, parts);
    QFETCH(int, joins);
    QFETCH(double, seconds);
    const QString name = QStringLiteral("joined_%1.%2").arg(QTest::currentDataTag(), container);
    QVERIFY(joinParts(name, container, parts));

    InputMedia media;
    QCOMPARE(media.open(path(name).toStdString()), std::string());
    const std::string url = "file:" + path(name).toStdString();
    // As files come, and with places and stretches small enough for these files to be searched
    // by halves rather than read whole.
    const ClockSearch halves{16, 200 << 10, 400 << 10, 200};
    for (const ClockSearch& search : {ClockSearch{}, halves}) {
        const ClockJumps found = findClockJumps(media.context(), url, media.videoStream(), search);
        QVERIFY(found.looked);
        QCOMPARE(found.joins, joins);
        if (joins == 0) QCOMPARE(found.skippedSeconds, 0.0);
    }
    // A search that cannot finish within what it may read says nothing, rather than a part.
    QVERIFY(!findClockJumps(media.context(), url, media.videoStream(),
                            ClockSearch{16, 200 << 10, 400 << 10, 5})
                 .looked);
    // The description's length is the parts' together, to the tenth of a second; it counts a
    // pause as the time stamps do.
    const QRegularExpressionMatch duration =
        QRegularExpression(QStringLiteral("Duration: (\\d\\d):(\\d\\d):(\\d\\d\\.\\d),"))
            .match(QString::fromStdString(describeMedia(media)));
    QVERIFY(duration.hasMatch());
    const double described = duration.captured(1).toDouble() * 3600 +
                             duration.captured(2).toDouble() * 60 + duration.captured(3).toDouble();
    QVERIFY2(std::fabs(described - seconds) <= 0.15,
             qPrintable(QStringLiteral("%1 s for %2 s").arg(described).arg(seconds)));
}

void TestClockJumps::notLookedAt_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("ffmpegArgs");  // without the output
    const QStringList picture{
        QStringLiteral("-f"),   QStringLiteral("lavfi"),
        QStringLiteral("-i"),   QStringLiteral("testsrc2=size=160x120:rate=25:duration=2"),
        QStringLiteral("-c:v"), QStringLiteral("mpeg4")};
    // Their lengths are not taken from the first and last time stamps.
    QTest::newRow("MP4") << QStringLiteral("plain.mp4") << picture;
    QTest::newRow("Matroska") << QStringLiteral("plain.mkv") << picture;
}

void TestClockJumps::notLookedAt() {
    // Formats whose clock does not jump at joins are not searched (nothing is read for them).
    QFETCH(QString, name);
    QFETCH(QStringList, ffmpegArgs);
    QVERIFY(makeFixture(ffmpegArgs << path(name)));
    InputMedia media;
    QCOMPARE(media.open(path(name).toStdString()), std::string());
    const ClockJumps found =
        findClockJumps(media.context(), "file:" + path(name).toStdString(), media.videoStream());
    QVERIFY(!found.looked);
    QCOMPARE(found.joins, 0);
    QVERIFY(!media.clockJumps().looked);
}

QTEST_GUILESS_MAIN(TestClockJumps)
#include "tst_clock_jumps.moc"
