// The encoder's progress lines as the conversion worker reads them: one chunk of its error stream
// at a time, the first "time=" marker of a chunk giving the position in tenths of a second.

#include "encoder/ProgressLineParser.h"

#include <QtTest>

using namespace quenlix;

// Feeds single byte chunks to ProgressLineParser::ParseTenths() and checks both results, the
// returned bool for whether a position was read and the position in tenths of a second. The rows
// cover well-formed lines as well as chunks with a missing, ragged or cut value.
class TestProgressLineParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void progressChunk_data();
    void progressChunk();
};

void TestProgressLineParser::progressChunk_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("tenths");
    QTest::newRow("progress line")
        << QByteArray("frame=  1 size= 1kB time=12.3 bitrate= 1.0kbits/s\r") << true << qint64{123};
    QTest::newRow("no marker") << QByteArray("Press [q] to stop\r\n") << false << qint64{0};
    QTest::newRow("first marker counts")
        << QByteArray("time=1.0 b=1\rtime=9.0 b=1\r") << true << qint64{10};
    // Built in two steps because a QByteArray made from a C string ends at its first NUL, so a NUL
    // in the literal would drop the rest.
    QByteArray afterNul("frame=1");
    afterNul.append('\0').append(" time=5.0 bitrate=1\r");
    QTest::newRow("marker after a NUL is not read") << afterNul << false << qint64{0};
    QTest::newRow("whole seconds only") << QByteArray("time=42 bitrate=1\r") << true << qint64{420};
    // Digits count until the first other character on either side of the point: "7x" gives 7 and
    // "3y" gives 3, so 7.3 s or 73 tenths.
    QTest::newRow("leading digits of a ragged value")
        << QByteArray("time=7x.3y bitrate=1\r") << true << qint64{73};
    QTest::newRow("nothing after the marker") << QByteArray("time= x\r\n") << false << qint64{0};
    QTest::newRow("marker in the chunk's last characters")
        << QByteArray("frame=1 time=") << false << qint64{0};
    // With nothing after it, the last digit is not counted: "12.3" at the chunk's end gives 120,
    // while the same value followed by a space gives 123 in the first row.
    QTest::newRow("chunk end cuts the value") << QByteArray("time=12.3") << true << qint64{120};
    QTest::newRow("hours in seconds")
        << QByteArray("time=3723.4 bitrate=1\r") << true << qint64{37234};
}

void TestProgressLineParser::progressChunk() {
    QFETCH(QByteArray, chunk);
    QFETCH(bool, read);
    QFETCH(qint64, tenths);
    std::int64_t value = -1;
    QCOMPARE(ProgressLineParser::ParseTenths(chunk, value), read);
    // The position is compared only when one was read, so the zeros in the other rows are not
    // checked.
    if (read) QCOMPARE(qint64{value}, tenths);
}

QTEST_MAIN(TestProgressLineParser)
#include "tst_progresslineparser.moc"
