/*
 * Checks how TDurationParser reads texts of the form "hh:mm:ss.t". The tables give good texts with
 * the value of each getter, texts with one bad position, and texts that ShortText must accept
 * although the numeric getters would refuse them. Together they show that errors come from reading
 * a part, not from constructing the parser.
 */
#include "common/GeneralUtils.h"
#include "encoder/DurationParser.h"

#include <QtTest>

using quenlix::EConvertError;
using quenlix::TDurationParser;

class DurationParserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsParts_data();
    void readsParts();
    void nonDigitFails_data();
    void nonDigitFails();
    void shortTextNeverFails_data();
    void shortTextNeverFails();
};

// totalTenths is the whole duration in tenths of a second: "00:01:23.4" is (60 + 23) * 10 + 4 =
// 834, and the largest row is (99 * 3600 + 59 * 60 + 59) * 10 + 9 = 3599999. Further decimals are
// cut, not rounded: 9.57 seconds count as 95 tenths.
void DurationParserTest::readsParts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("tenths");
    QTest::addColumn<int>("totalTenths");
    QTest::addColumn<QString>("shortText");

    QTest::newRow("one minute and some") << "00:01:23.4" << 0 << 1 << 23 << 4 << 834 << "00:01:23";
    QTest::newRow("one hour") << "01:00:00.0" << 1 << 0 << 0 << 0 << 36000 << "01:00:00";
    QTest::newRow("under ten seconds") << "00:00:09.5" << 0 << 0 << 9 << 5 << 95 << "00:00:09";
    QTest::newRow("only the first digit after the point")
        << "00:00:09.57" << 0 << 0 << 9 << 5 << 95 << "00:00:09";
    QTest::newRow("all fields at their largest")
        << "99:59:59.9" << 99 << 59 << 59 << 9 << 3599999 << "99:59:59";
}

void DurationParserTest::readsParts() {
    QFETCH(QString, text);
    const TDurationParser parser(text);
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    QFETCH(int, tenths);
    QFETCH(int, totalTenths);
    QFETCH(QString, shortText);
    QCOMPARE(parser.Hours(), hours);
    QCOMPARE(parser.Minutes(), minutes);
    QCOMPARE(parser.Seconds(), seconds);
    QCOMPARE(parser.Tenths(), tenths);
    QCOMPARE(parser.TotalTenths(), totalTenths);
    QCOMPARE(parser.ShortText(), shortText);
}

// Each row spoils the part named in badPart. A blank does not pass for a leading zero, and
// "00:01:23" ends before the position of the tenths, which is an error and not 0.
void DurationParserTest::nonDigitFails_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("badPart");  // which getter reads the bad position

    QTest::newRow("letter in the hours") << "0a:01:23.4"
                                         << "hours";
    QTest::newRow("letter in the minutes") << "00:x1:23.4"
                                           << "minutes";
    QTest::newRow("blank in the seconds") << "00:01: 3.4"
                                          << "seconds";
    QTest::newRow("no tenths digit") << "00:01:23.-"
                                     << "tenths";
    QTest::newRow("text too short for tenths") << "00:01:23"
                                               << "tenths";
    QTest::newRow("not a duration") << "N/A"
                                    << "hours";
}

void DurationParserTest::nonDigitFails() {
    QFETCH(QString, text);
    QFETCH(QString, badPart);
    // Constructed outside the exception checks, so a constructor that threw on a bad text would
    // fail the test.
    const TDurationParser parser(text);
    if (badPart == QLatin1String("hours")) {
        QVERIFY_THROWS_EXCEPTION(EConvertError, parser.Hours());
    } else if (badPart == QLatin1String("minutes")) {
        QVERIFY_THROWS_EXCEPTION(EConvertError, parser.Minutes());
    } else if (badPart == QLatin1String("seconds")) {
        QVERIFY_THROWS_EXCEPTION(EConvertError, parser.Seconds());
    } else {
        QVERIFY_THROWS_EXCEPTION(EConvertError, parser.Tenths());
    }
    // The total reads every part, so it fails as well.
    QVERIFY_THROWS_EXCEPTION(EConvertError, parser.TotalTenths());
}

// ShortText cuts after eight characters without looking at them: "ab:cd:ef.g" gives "ab:cd:ef",
// and a shorter text such as "N/A" comes back whole.
void DurationParserTest::shortTextNeverFails_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortText");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("shorter than eight") << "N/A"
                                        << "N/A";
    QTest::newRow("letters") << "ab:cd:ef.g"
                             << "ab:cd:ef";
}

void DurationParserTest::shortTextNeverFails() {
    QFETCH(QString, text);
    QFETCH(QString, shortText);
    QCOMPARE(TDurationParser(text).ShortText(), shortText);
}

QTEST_GUILESS_MAIN(DurationParserTest)
#include "tst_duration_parser.moc"
