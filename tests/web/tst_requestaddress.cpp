#include "web/RequestAddress.h"

#include <QTest>

using namespace quenlix;

namespace {

const QString base = QStringLiteral("https://www.example.com/quenlix/");

}  // namespace

class RequestAddressTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildBaseEndsInSlash() { QVERIFY(WebSiteBase().endsWith(QLatin1Char('/'))); }

    void bugReport_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("address");
        QTest::newRow("empty name and e-mail") << ""
                                               << ""
                                               << "No sound"
                                               << "Feedback/?name=&email=&content=No%20sound";
        QTest::newRow("two lines") << ""
                                   << ""
                                   << "a\nb"
                                   << "Feedback/?name=&email=&content=a%0D%0Ab";
        QTest::newRow("two lines with CR LF") << ""
                                              << ""
                                              << "a\r\nb"
                                              << "Feedback/?name=&email=&content=a%0D%0Ab";
        QTest::newRow("line separator") << ""
                                        << "" << QString("a") + QChar::LineSeparator + "b"
                                        << "Feedback/?name=&email=&content=a%0D%0Ab";
        QTest::newRow("query characters in every field")
            << "a&b=c"
            << "x?y#z"
            << "1+1=2&3"
            << "Feedback/?name=a%26b%3Dc&email=x%3Fy%23z&content=1%2B1%3D2%263";
        QTest::newRow("blanks never as plus")
            << "Anna L"
            << " "
            << "too slow"
            << "Feedback/?name=Anna%20L&email=%20&content=too%20slow";
        QTest::newRow("non-ASCII as UTF-8")
            << QString::fromUtf8("Zoë") << "" << QString::fromUtf8("音が出ない")
            << "Feedback/"
               "?name=Zo%C3%AB&email=&content=%E9%9F%B3%E3%81%8C%E5%87%BA%E3%81%AA%E3%81%84";
        QTest::newRow("kept characters and the rest")
            << "A-z_0.9"
            << "a@b.c"
            << "~*/%"
            << "Feedback/?name=A-z_0.9&email=a%40b.c&content=%7E%2A%2F%25";
    }
    void bugReport() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, description);
        QFETCH(QString, address);
        QCOMPARE(BugReportAddress(base, {name, email, description}), base + address);
    }

    void deviceRequest_data() {
        QTest::addColumn<QStringList>("fields");  // the seven fields in the form's order
        QTest::addColumn<QString>("address");
        QTest::newRow("picked type, optional fields empty")
            << QStringList{"Anna", "anna@example.com", "Media Player", "Sandisk", "Clip", "", ""}
            << "requestdevice/?fullname=Anna&email=anna%40example.com&devicetype=Media%20Player"
               "&manufacturer=Sandisk&model=Clip&specUrl=&comments=";
        QTest::newRow("typed type")
            << QStringList{"A", "e", "Smart Watch", "M", "X1", "", ""}
            << "requestdevice/?fullname=A&email=e&devicetype=Smart%20Watch&manufacturer=M"
               "&model=X1&specUrl=&comments=";
        QTest::newRow("query characters in every field")
            << QStringList{"&", "=", "?", "#", "+", "http://x/?a=1&b=2#c", "a&b=c"}
            << "requestdevice/?fullname=%26&email=%3D&devicetype=%3F&manufacturer=%23"
               "&model=%2B&specUrl=http%3A%2F%2Fx%2F%3Fa%3D1%26b%3D2%23c&comments=a%26b%3Dc";
        QTest::newRow("comments on two lines")
            << QStringList{"A", "e", "Game Console", "M", "X", "u", "a\nb"}
            << "requestdevice/?fullname=A&email=e&devicetype=Game%20Console&manufacturer=M"
               "&model=X&specUrl=u&comments=a%0D%0Ab";
        QTest::newRow("non-ASCII as UTF-8")
            << QStringList{QString::fromUtf8("Jörg"),
                           "e",
                           "Mobile Phone",
                           QString::fromUtf8("Sony Ericsson ™"),
                           "K750i",
                           "",
                           QString::fromUtf8("€")}
            << "requestdevice/?fullname=J%C3%B6rg&email=e&devicetype=Mobile%20Phone"
               "&manufacturer=Sony%20Ericsson%20%E2%84%A2&model=K750i&specUrl=&comments=%E2%82%AC";
        QTest::newRow("all empty keeps every key")
            << QStringList{"", "", "", "", "", "", ""}
            << "requestdevice/?fullname=&email=&devicetype=&manufacturer=&model=&specUrl="
               "&comments=";
    }
    void deviceRequest() {
        QFETCH(QStringList, fields);
        QFETCH(QString, address);
        const TDeviceRequestFields request{fields[0], fields[1], fields[2], fields[3],
                                           fields[4], fields[5], fields[6]};
        QCOMPARE(DeviceRequestAddress(base, request), base + address);
    }

    void uninstallFeedback_data() {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("address");
        QTest::newRow("blanks as plus") << "too slow"
                                        << "Feedback/?name=&email=&content=too+slow";
        QTest::newRow("two lines") << "a\nb"
                                   << "Feedback/?name=&email=&content=a%0D%0Ab";
        QTest::newRow("plus and query characters")
            << "a+b & c=d?#"
            << "Feedback/?name=&email=&content=a%2Bb+%26+c%3Dd%3F%23";
        QTest::newRow("non-ASCII as UTF-8")
            << QString::fromUtf8("trop lent à démarrer")
            << "Feedback/?name=&email=&content=trop+lent+%C3%A0+d%C3%A9marrer";
    }
    void uninstallFeedback() {
        QFETCH(QString, comment);
        QFETCH(QString, address);
        QCOMPARE(UninstallFeedbackAddress(base, comment), base + address);
    }

    void firstMissingField_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");  // empty: all required fields filled
        QTest::newRow("all empty")
            << QStringList{"", "", "", "", "", "", ""} << "Please enter your Full Name";
        QTest::newRow("name and model empty")
            << QStringList{"", "e", "Media Player", "M", "", "", ""}
            << "Please enter your Full Name";
        QTest::newRow("model empty")
            << QStringList{"A", "e", "Media Player", "M", "", "", ""} << "Please enter Model";
        QTest::newRow("e-mail empty")
            << QStringList{"A", "", "", "", "", "", ""} << "Please enter your Email";
        QTest::newRow("device type empty")
            << QStringList{"A", "e", "", "M", "X", "u", "c"} << "Please select Device Type";
        QTest::newRow("manufacturer empty")
            << QStringList{"A", "e", "Other", "", "X", "", ""} << "Please enter Manufacturer";
        QTest::newRow("blanks count as filled")
            << QStringList{" ", " ", " ", " ", " ", "", ""} << "";
        QTest::newRow("optional fields may stay empty")
            << QStringList{"A", "e", "Media Player", "M", "X", "", ""} << "";
    }
    void firstMissingField() {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        const TDeviceRequestFields request{fields[0], fields[1], fields[2], fields[3],
                                           fields[4], fields[5], fields[6]};
        const std::optional<TMissingField> missing = FirstMissingField(request);
        QCOMPARE(missing.has_value(), !message.isEmpty());
        if (missing) QCOMPARE(missing->message, message);
    }

    void deviceTypesInOrder() {
        QCOMPARE(DeviceRequestTypes(),
                 QStringList({"Media Player", "Mobile Phone", "Pocket Computer", "Game Console"}));
    }
};

QTEST_GUILESS_MAIN(RequestAddressTest)
#include "tst_requestaddress.moc"
