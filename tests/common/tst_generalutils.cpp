#include "common/GeneralUtils.h"
#include "platform/Shell.h"

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include <QTest>

using namespace quenlix;
using namespace quenlix::test;

class GeneralUtilsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void urlEncode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("spaceAsPlus");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("kept unchanged")
            << QStringLiteral("A-z_0.9") << false << QStringLiteral("A-z_0.9");
        QTest::newRow("all kept letters")
            << QStringLiteral("ABCXYZabcxyz0189") << true << QStringLiteral("ABCXYZabcxyz0189");
        QTest::newRow("tilde") << QStringLiteral("~") << false << QStringLiteral("%7E");
        QTest::newRow("percent") << QStringLiteral("100%") << false << QStringLiteral("100%25");
        QTest::newRow("blank and ampersand")
            << QStringLiteral("a b&c") << false << QStringLiteral("a%20b%26c");
        QTest::newRow("blank as plus")
            << QStringLiteral("a b&c") << true << QStringLiteral("a+b%26c");
        QTest::newRow("line break") << QStringLiteral("\r\n") << false << QStringLiteral("%0D%0A");
        QTest::newRow("reserved") << QStringLiteral("*/=?+") << true
                                  << QStringLiteral("%2A%2F%3D%3F%2B");
        QTest::newRow("e acute as UTF-8")
            << QStringLiteral("\u00e9") << false << QStringLiteral("%C3%A9");
        QTest::newRow("euro sign")
            << QStringLiteral("\u20ac") << true << QStringLiteral("%E2%82%AC");
        QTest::newRow("control byte") << QStringLiteral("a\tb") << false << QStringLiteral("a%09b");
    }
    void urlEncode() {
        QFETCH(QString, text);
        QFETCH(bool, spaceAsPlus);
        QFETCH(QString, encoded);
        QCOMPARE(UrlEncode(text, spaceAsPlus), encoded);
    }

    void urlEncodeTextNeverGivesPlus_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("one blank") << QStringLiteral(" ") << QStringLiteral("%20");
        QTest::newRow("sentence") << QStringLiteral("My device: X 1+2")
                                  << QStringLiteral("My%20device%3A%20X%201%2B2");
    }
    void urlEncodeTextNeverGivesPlus() {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(UrlEncodeText(text), encoded);
        QCOMPARE(UrlEncode(text, false), encoded);
    }

    void strToFloatLoose_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("point locale, comma") << "en_US"
                                             << "29,97" << 29.97;
        QTest::newRow("point locale, point") << "en_US"
                                             << "29.97" << 29.97;
        QTest::newRow("point locale, blanks") << "en_US"
                                              << " 25 " << 25.0;
        QTest::newRow("point locale, sign and exponent") << "en_US"
                                                         << "-1.5e3" << -1500.0;
        QTest::newRow("C locale, comma") << "C"
                                         << "23,976" << 23.976;
        QTest::newRow("comma locale, comma") << "de_DE"
                                             << "29,97" << 29.97;
        QTest::newRow("comma locale, integer") << "de_DE"
                                               << "44100" << 44100.0;
        QTest::newRow("comma locale, blanks") << "fr_FR"
                                              << "\t12,5 " << 12.5;
    }
    void strToFloatLoose() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, value);
        ScopedDefaultLocale scope{QLocale(locale)};
        QCOMPARE(StrToFloatLoose(text), value);
    }

    void strToFloatLooseFails_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("comma locale, point") << "de_DE"
                                             << "29.97"
                                             << "'29.97' is not a valid floating point value";
        QTest::newRow("comma locale, grouped") << "de_DE"
                                               << "1.000,5"
                                               << "'1.000.5' is not a valid floating point value";
        QTest::newRow("point locale, grouped") << "en_US"
                                               << "1,000.5"
                                               << "'1.000.5' is not a valid floating point value";
        QTest::newRow("empty") << "en_US"
                               << ""
                               << "'' is not a valid floating point value";
        QTest::newRow("word") << "en_US"
                              << "N/A"
                              << "'N/A' is not a valid floating point value";
        QTest::newRow("two commas") << "en_US"
                                    << "1,2,3"
                                    << "'1.2.3' is not a valid floating point value";
        QTest::newRow("not finite") << "en_US"
                                    << "inf"
                                    << "'inf' is not a valid floating point value";
    }
    void strToFloatLooseFails() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, message);
        ScopedDefaultLocale scope{QLocale(locale)};
        bool thrown = false;
        try {
            StrToFloatLoose(text);
        } catch (const EConvertError& error) {
            thrown = true;
            QCOMPARE(error.message(), message);
            QCOMPARE(QString::fromStdString(error.what()), message);
        }
        QVERIFY(thrown);
    }

    void openInBrowserGoesThroughShell() {
        ScriptedPlatform platform;
        const QString url = QStringLiteral("https://www.example.com/quenlix/forum/?a=1&b=%20");
        QVERIFY(OpenInBrowser(url));
        platform.shell.urlAnswers.enqueue(false);
        QVERIFY(!OpenInBrowser(url));
        QCOMPARE(platform.shell.calls.size(), 2);
        QCOMPARE(platform.shell.calls[0].kind, QStringLiteral("openUrl"));
        QCOMPARE(platform.shell.calls[0].target, url);
        QVERIFY(platform.dialogs.calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(GeneralUtilsTest)
#include "tst_generalutils.moc"
