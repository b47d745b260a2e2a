// The device profile store over small documents: lookup order, duplicates, missing and malformed
// elements, the elements lookups add and how the document is written back.

#include "devices/DeviceFileLoader.h"
#include "devices/DeviceOptions.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quenlix;

namespace {

// For well-formed literals only: malformed text stops a debug build at the assertion, and bad
// input is tested through files in loaderErrors. QDom documents are handles to a shared tree, so
// returning one by value hands over the same tree rather than a deep copy.
QDomDocument parse(const QString& xml) {
    QDomDocument document;
    const bool ok = document.setContent(xml);
    Q_ASSERT(ok);
    return document;
}

// A model element with every value given; `tag` lets the level values differ per model.
QString fullModel(const QString& name, const QString& tag) {
    // The tag goes into the picture path and the four video bit rates, so tag "n" gives img/n.jpg
    // and n-800 down to n-200. These rates are not numbers, which shows that the store hands texts
    // through as they stand. Name and tag are pasted in as markup without escaping, so they must
    // not hold & or <.
    return QStringLiteral(
               "<Model><Name>%1</Name><Image>img/%2.jpg</Image><ResolutionX>320</ResolutionX>"
               "<ResolutionY>240</ResolutionY><VideoCodec>mpeg4</VideoCodec>"
               "<AudioCodec>aac</AudioCodec><FileFormat>mp4</FileFormat><Qualities>"
               "<Best><Video><BitRate>%2-800</BitRate><FrameRate>30</FrameRate></Video>"
               "<Audio><BitRate>128</BitRate><Sampling>44100</Sampling><Channels>2</Channels>"
               "</Audio></Best>"
               "<Good><Video><BitRate>%2-600</BitRate><FrameRate>25</FrameRate></Video>"
               "<Audio><BitRate>96</BitRate><Sampling>44100</Sampling><Channels>2</Channels>"
               "</Audio></Good>"
               "<Medium><Video><BitRate>%2-400</BitRate><FrameRate>20</FrameRate></Video>"
               "<Audio><BitRate>64</BitRate><Sampling>22050</Sampling><Channels>1</Channels>"
               "</Audio></Medium>"
               "<Low><Video><BitRate>%2-200</BitRate><FrameRate>12.5</FrameRate></Video>"
               "<Audio><BitRate>32</BitRate><Sampling>8000</Sampling><Channels>1</Channels>"
               "</Audio></Low></Qualities></Model>")
        .arg(name, tag);
}

// The record fullModel(name, tag) describes.
TDeviceModel fullRecord(const QString& name, const QString& tag) {
    // Must change in step with fullModel, since most expectations are built from the pair. The
    // arrays are indexed by level position: 0 is Best, 1 Good, 2 Medium and 3 Low. Limits stays at
    // its default because fullModel writes no Limits element.
    TDeviceModel m;
    m.Name = name;
    m.Image = QStringLiteral("img/%1.jpg").arg(tag);
    m.ResolutionX = QStringLiteral("320");
    m.ResolutionY = QStringLiteral("240");
    m.VideoCodec = QStringLiteral("mpeg4");
    m.AudioCodec = QStringLiteral("aac");
    m.FileFormat = QStringLiteral("mp4");
    const char* videoRates[] = {"800", "600", "400", "200"};
    const char* frameRates[] = {"30", "25", "20", "12.5"};
    const char* audioRates[] = {"128", "96", "64", "32"};
    const char* samplings[] = {"44100", "44100", "22050", "8000"};
    const int channels[] = {2, 2, 1, 1};
    for (int i = 0; i < QualityLevelCount; ++i) {
        TQuality& q = m.Level(i);
        // The tag is joined to the rate as in fullModel: tag "n" at position 2 gives "n-400".
        q.Video.BitRate = QStringLiteral("%1-%2").arg(tag, QLatin1String(videoRates[i]));
        q.Video.FrameRate = QLatin1String(frameRates[i]);
        q.Audio.BitRate = QLatin1String(audioRates[i]);
        q.Audio.Sampling = QLatin1String(samplings[i]);
        q.Audio.Channels = channels[i];
    }
    return m;
}

// The arguments are inserted as markup. An empty models argument still gives a Models element,
// which matters to the store: it adds that element only where it is absent. Tests that need the
// addition write the manufacturer out by hand instead.
QString maker(const QString& name, const QString& logo, const QString& models) {
    return QStringLiteral(
               "<Manufacturer><Name>%1</Name><Logo>%2</Logo><Models>%3</Models>"
               "</Manufacturer>")
        .arg(name, logo, models);
}

// The content becomes the direct children of the root, so a test can also place a comment or an
// oddly named element where the store expects a manufacturer.
QString root(const QString& content) {
    return QStringLiteral("<Devices>%1</Devices>").arg(content);
}

// A record no lookup produces, to see whether a lookup left the caller's record alone.
TDeviceModel sentinelModel() {
    // Sets one text at the top and one number deep in the last level, so a comparison shows both a
    // record that was reset and one that was only partly filled.
    TDeviceModel m;
    m.Name = QStringLiteral("untouched");
    m.Low.Audio.Channels = 7;
    return m;
}

}  // namespace

// Qt Test calls a slot once for each row that the slot of the same name with _data supplies, and
// once if there is none. The class has no fields: the tests build their own document and store.
// The document is declared before the store, because the store closes the caller's document when
// it is destroyed and so must go first.
class TestDeviceOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manufacturerNames_data();
    void manufacturerNames();
    void manufacturerInfo_data();
    void manufacturerInfo();
    void modelNames_data();
    void modelNames();
    void modelInfo_data();
    void modelInfo();
    void modelInfoErrors_data();
    void modelInfoErrors();
    void channels_data();
    void channels();
    void levelByPosition();
    void limits_data();
    void limits();
    void lookupsAddMissingElementsAndSaveWritesThem();
    void manufacturerLookupsAddNothing();
    void saveKeepsDeclaredEncoding_data();
    void saveKeepsDeclaredEncoding();
    void saveWithoutFileNameWritesNothing();
    void saveToUnwritablePlaceFails();
    void unchangedDocumentIsNotWritten();
    void destructorClosesDocument();
    void loaderErrors_data();
    void loaderErrors();
    void loaderReadsFile();
};

// A row with errorParts expects an exception whose message holds each of those pieces; its names
// column is then not looked at.
void TestDeviceOptions::manufacturerNames_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("errorParts");  // empty: no error expected

    // A root without children is a valid, empty list and not an error.
    QTest::newRow("no entries") << root("") << QStringList() << QStringList();
    QTest::newRow("document order, no sorting")
        << root(maker("Zeta", "z.jpg", "") + maker("Alpha", "a.jpg", "") +
                maker("Mid", "m.jpg", ""))
        << QStringList{"Zeta", "Alpha", "Mid"} << QStringList();
    // The list is not reduced to distinct names. The test fileLoads of the shipped files relies on
    // this: it finds a manufacturer listed twice by comparing the size of the list with that of a
    // set.
    QTest::newRow("duplicates stay")
        << root(maker("Sony", "s.jpg", "") + maker("Sony", "s2.jpg", ""))
        << QStringList{"Sony", "Sony"} << QStringList();
    // Entries are taken by their place under the root, whatever their tag, and their children are
    // found by name in any order.
    QTest::newRow("entry element name not examined, Name after Models")
        << root("<Whatever><Models/><Logo>l.jpg</Logo><Name>Acme</Name></Whatever>")
        << QStringList{"Acme"} << QStringList();
    QTest::newRow("CDATA name") << root("<M><Name><![CDATA[A&B <Co>]]></Name><Logo>x</Logo></M>")
                                << QStringList{"A&B <Co>"} << QStringList();
    QTest::newRow("entity in name")
        << root("<M><Name>A&amp;B</Name><Logo>x</Logo></M>") << QStringList{"A&B"} << QStringList();
    QTest::newRow("first Name of two")
        << root("<M><Name>One</Name><Name>Two</Name></M>") << QStringList{"One"} << QStringList();
    // Entries are counted from one over all child nodes, comments included: Apple is entry 1 and
    // the comment is entry 2. Having no Name, the comment makes the whole listing fail, although
    // Apple could be read. GetManufacturerInfo passes over such entries instead.
    QTest::newRow("comment under root is an entry without Name")
        << root(maker("Apple", "a.jpg", "") + "<!-- retired makers below -->") << QStringList()
        << QStringList{"entry 2", "comment", "Name"};
    // The message gives both the position and the tag, since an entry without a name cannot be
    // told apart in any other way.
    QTest::newRow("missing Name") << root(maker("Apple", "a.jpg", "") + "<M><Logo>x.jpg</Logo></M>")
                                  << QStringList() << QStringList{"entry 2", "<M>", "Name"};
    QTest::newRow("empty Name") << root("<Maker><Name></Name><Logo>x.jpg</Logo></Maker>")
                                << QStringList() << QStringList{"entry 1", "<Maker>", "Name"};
    QTest::newRow("name holding an element")
        << root("<M><Name><b>Apple</b></Name><Logo>x</Logo></M>") << QStringList()
        << QStringList{"Name", "entry 1", "other content"};
    // A value must be plain text or CDATA alone. "Apple" is readable here, yet the comment beside
    // it is enough to refuse the value instead of returning part of its content.
    QTest::newRow("name holding a comment")
        << root("<M><Name>Apple<!-- x --></Name><Logo>x</Logo></M>") << QStringList()
        << QStringList{"Name", "entry 1", "other content"};
}

void TestDeviceOptions::manufacturerNames() {
    QFETCH(QString, xml);
    QFETCH(QStringList, names);
    QFETCH(QStringList, errorParts);

    QDomDocument document = parse(xml);
    TDeviceOptionsStorage store(document, QStringLiteral("/data/Test.dat"));
    if (errorParts.isEmpty()) {
        QCOMPARE(store.GetManufacturerNames(), names);
        return;
    }
    try {
        store.GetManufacturerNames();
        // Reached only when the call returns normally. The catch below takes just the store's own
        // error type, so an exception of another type still fails the test.
        QFAIL("no error raised");
    } catch (const EDeviceOptionsError& error) {
        for (const QString& part : errorParts) {
            // The whole message is the failure text, so a missing piece can be judged against what
            // was really said.
            QVERIFY2(error.message().contains(part), qPrintable(error.message()));
        }
    }
}

// Three outcomes are told apart: true with the record filled, false with the record left alone,
// and an exception. In rows with errorParts the found and logo columns are placeholders that the
// test does not read.
void TestDeviceOptions::manufacturerInfo_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QStringList>("errorParts");

    // The two logos differ so that the result shows which entry was taken. For manufacturers the
    // first of a name wins; for models within one manufacturer it is the last, see modelInfo_data.
    const QString twoSony = root(maker("Sony", "first.jpg", "") + maker("Sony", "second.jpg", ""));
    QTest::newRow("first of two of a name")
        << twoSony << "Sony" << true << "first.jpg" << QStringList();
    QTest::newRow("letter case differs") << twoSony << "sony" << false << "" << QStringList();
    QTest::newRow("no such name") << twoSony << "Nokia" << false << "" << QStringList();
    // If a missing Name were read as an empty one, a search for "" would match this entry. It must
    // report not found, and without an error.
    QTest::newRow("empty name matches no entry without Name")
        << root("<M><Logo>x.jpg</Logo></M>") << "" << false << "" << QStringList();
    // The same kinds of entry make GetManufacturerNames fail. A search for a name only has to pass
    // them, so a damaged entry does not block the others.
    QTest::newRow("entries without Name do not stop the search")
        << root("<!-- c --><M><Logo>x</Logo></M>" + maker("Palm", "palm.bmp", "")) << "Palm" << true
        << "palm.bmp" << QStringList();
    QTest::newRow("logo with sub-folder")
        << root(maker("HP", "Logos/HP.jpg", "")) << "HP" << true << "Logos/HP.jpg" << QStringList();
    QTest::newRow("first Logo of two")
        << root("<M><Name>A</Name><Logo>1.jpg</Logo><Logo>2.jpg</Logo></M>") << "A" << true
        << "1.jpg" << QStringList();
    // False is kept for a manufacturer that is not listed. One that is listed but has no Logo is a
    // damaged file, so it raises an error naming the manufacturer and the element.
    QTest::newRow("missing Logo") << root("<M><Name>Archos</Name></M>") << "Archos" << false << ""
                                  << QStringList{"Archos", "Logo"};
    QTest::newRow("empty Logo") << root("<M><Name>Archos</Name><Logo/></M>") << "Archos" << false
                                << "" << QStringList{"Archos", "Logo"};
    QTest::newRow("Logo holding an element")
        << root("<M><Name>Archos</Name><Logo><f>a.jpg</f></Logo></M>") << "Archos" << false << ""
        << QStringList{"Archos", "Logo", "other content"};
    // The search ends at the first Dell, so the second entry, which has no Logo, cannot raise an
    // error.
    QTest::newRow("missing Logo of a later entry of the name is not read")
        << root(maker("Dell", "dell.jpg", "") + "<M><Name>Dell</Name></M>") << "Dell" << true
        << "dell.jpg" << QStringList();
}

void TestDeviceOptions::manufacturerInfo() {
    QFETCH(QString, xml);
    QFETCH(QString, wanted);
    QFETCH(bool, found);
    QFETCH(QString, logo);
    QFETCH(QStringList, errorParts);

    QDomDocument document = parse(xml);
    TDeviceOptionsStorage store(document);
    // Filled with values no row expects, so that the last comparison shows whether an unsuccessful
    // lookup wrote to the caller's record.
    const TDeviceManufacturer sentinel{QStringLiteral("keep"), QStringLiteral("keep.jpg")};
    TDeviceManufacturer info = sentinel;
    if (!errorParts.isEmpty()) {
        try {
            store.GetManufacturerInfo(wanted, info);
            QFAIL("no error raised");
        } catch (const EDeviceOptionsError& error) {
            for (const QString& part : errorParts) {
                QVERIFY2(error.message().contains(part), qPrintable(error.message()));
            }
        }
        return;
    }
    QCOMPARE(store.GetManufacturerInfo(wanted, info), found);
    if (found) {
        // The name in the record must equal the name asked for, as matching is exact, including
        // letter case.
        QCOMPARE(info, (TDeviceManufacturer{wanted, logo}));
    } else {
        QCOMPARE(info, sentinel);
    }
}

void TestDeviceOptions::modelNames_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QStringList>("names");

    // Nokia stands first and third with Sony between, so the rows show that entries of one name
    // are joined even when they are not neighbours.
    const QString twoNokia = root(
        maker("Nokia", "n.jpg", "<Model><Name>N95</Name></Model><Model><Name>6300</Name></Model>") +
        maker("Sony", "s.jpg", "<Model><Name>K750i</Name></Model>") +
        maker("Nokia", "n.jpg", "<Model><Name>3650</Name></Model>"));
    // The list spans both entries, but GetModelInfo searches only the first one. Here 3650 is
    // listed, yet looking it up would give true and an empty record. A caller that needs the model
    // itself has to compare the Name in the record, as findModel does in the test of the shipped
    // files.
    QTest::newRow("models of every entry of the name")
        << twoNokia << "Nokia" << QStringList{"N95", "6300", "3650"};
    QTest::newRow("one entry") << twoNokia << "Sony" << QStringList{"K750i"};
    QTest::newRow("letter case differs") << twoNokia << "NOKIA" << QStringList();
    QTest::newRow("no such manufacturer") << twoNokia << "LG" << QStringList();
    QTest::newRow("manufacturer without Models")
        << root("<M><Name>Palm</Name><Logo>p.jpg</Logo></M>") << "Palm" << QStringList();
    QTest::newRow("same model name twice stays twice")
        << root(maker("Apple", "a.jpg", fullModel("iPod", "a") + fullModel("iPod", "b"))) << "Apple"
        << QStringList{"iPod", "iPod"};
    // Each child node of Models gives one name, so the nameless model and the comment both read as
    // "" and three names come back. This is milder than for manufacturers, where a missing Name is
    // an error.
    QTest::newRow("model without Name, and a comment, read as empty names")
        << root(maker("Apple", "a.jpg",
                      "<Model><Image>x.jpg</Image></Model><!-- c --><Model><Name>X</Name></Model>"))
        << "Apple" << QStringList{"", "", "X"};
}

void TestDeviceOptions::modelNames() {
    QFETCH(QString, xml);
    QFETCH(QString, manufacturer);
    QFETCH(QStringList, names);

    QDomDocument document = parse(xml);
    TDeviceOptionsStorage store(document);
    QCOMPARE(store.GetModelNames(manufacturer), names);
}

// The found column tells whether the manufacturer was found, not the model. An unknown model of a
// known manufacturer gives true and an empty record; an unknown manufacturer gives false and
// leaves the record as it was.
void TestDeviceOptions::modelInfo_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<bool>("found");
    QTest::addColumn<TDeviceModel>("expected");

    const TDeviceModel empty;
    const QString canonical = root(maker("Apple", "a.jpg", fullModel("iPod nano", "n")));
    QTest::newRow("full model") << canonical << "iPod nano"
                                << "Apple" << true << fullRecord("iPod nano", "n");

    // The same model with its elements in reverse order and extra elements and attributes: the
    // record is the same.
    const QString shuffled = root(maker(
        "Apple", "a.jpg",
        "<Entry kind='x'><Extra>1</Extra><Qualities><Low><Audio><Channels>1</Channels>"
        "<Sampling>8000</Sampling><BitRate>32</BitRate></Audio><Video><FrameRate>12.5</FrameRate>"
        "<BitRate>n-200</BitRate></Video></Low><Medium><Audio><Channels>1</Channels>"
        "<Sampling>22050</Sampling><BitRate>64</BitRate></Audio><Video><FrameRate>20</FrameRate>"
        "<BitRate>n-400</BitRate></Video></Medium><Good><Audio><Channels>2</Channels>"
        "<Sampling>44100</Sampling><BitRate>96</BitRate></Audio><Video><FrameRate>25</FrameRate>"
        "<BitRate>n-600</BitRate></Video></Good><Best><Audio><Channels>2</Channels>"
        "<Sampling>44100</Sampling><BitRate>128</BitRate></Audio><Video><FrameRate>30</FrameRate>"
        "<BitRate>n-800</BitRate></Video><Unknown/></Best></Qualities>"
        "<FileFormat>mp4</FileFormat><AudioCodec>aac</AudioCodec><VideoCodec>mpeg4</VideoCodec>"
        "<ResolutionY>240</ResolutionY><ResolutionX>320</ResolutionX><Image>img/n.jpg</Image>"
        "<Name>iPod nano</Name></Entry>"));
    QTest::newRow("any order, extra elements") << shuffled << "iPod nano"
                                               << "Apple" << true << fullRecord("iPod nano", "n");

    // Both iPod entries are complete, and the tag shows which was read: the result must hold
    // img/last.jpg and last-800, not first-800.
    QTest::newRow("last model of a name wins")
        << root(maker(
               "Apple", "a.jpg",
               fullModel("iPod", "first") + fullModel("Other", "o") + fullModel("iPod", "last")))
        << "iPod"
        << "Apple" << true << fullRecord("iPod", "last");
    // PS Vita stands only under the second Sony entry, which is not searched. The first one was
    // found, so the result is true, with an empty record.
    QTest::newRow("only the first manufacturer of a name is searched")
        << root(maker("Sony", "s.jpg", fullModel("PSP", "p")) +
                maker("Sony", "s.jpg", fullModel("PS Vita", "v")))
        << "PS Vita"
        << "Sony" << true << empty;
    // The rule that the last model wins holds only inside one manufacturer entry: the PSP of the
    // second Sony does not replace that of the first, so the rates start with p and not q.
    QTest::newRow("model of the first manufacturer of a name")
        << root(maker("Sony", "s.jpg", fullModel("PSP", "p")) +
                maker("Sony", "s.jpg", fullModel("PSP", "q")))
        << "PSP"
        << "Sony" << true << fullRecord("PSP", "p");
    // The empty record must replace what the caller passed in, otherwise values of a model looked
    // up earlier would seem to belong to this one.
    QTest::newRow("model name letter case differs") << canonical << "iPod Nano"
                                                    << "Apple" << true << empty;
    // Here the caller's record must come back unchanged, hence the sentinel as the expected value.
    QTest::newRow("no such manufacturer") << canonical << "iPod nano"
                                          << "Nokia" << false << sentinelModel();
    QTest::newRow("manufacturer letter case differs") << canonical << "iPod nano"
                                                      << "apple" << false << sentinelModel();
    QTest::newRow("manufacturer without Models")
        << root("<M><Name>Palm</Name><Logo>p.jpg</Logo></M>") << "Zire 72"
        << "Palm" << true << empty;

    // Fields not set here must read as empty text, or 0 for the channels, on all four levels: a
    // missing element is not an error.
    TDeviceModel noQualities;
    noQualities.Name = QStringLiteral("Zen");
    noQualities.Image = QStringLiteral("zen.bmp");
    noQualities.ResolutionX = QStringLiteral("320");
    noQualities.ResolutionY = QStringLiteral("240");
    QTest::newRow("model without Qualities and codecs")
        << root(maker("Creative", "c.jpg",
                      "<Model><Name>Zen</Name><Image>zen.bmp</Image><ResolutionX>320</ResolutionX>"
                      "<ResolutionY>240</ResolutionY></Model>"))
        << "Zen"
        << "Creative" << true << noQualities;

    // Covers several ways to leave a value out: Good and Medium are absent altogether, Audio and
    // FrameRate are empty elements, and Channels is present without text. They read alike, and the
    // two values that are given must still land on their own levels.
    TDeviceModel sparse;
    sparse.Name = QStringLiteral("Axim X51v");
    sparse.VideoCodec = QStringLiteral("wmv2");
    sparse.Best.Video.BitRate = QStringLiteral("768");
    sparse.Low.Audio.Sampling = QStringLiteral("22050");
    QTest::newRow("values left out read empty")
        << root(maker("Dell", "d.jpg",
                      "<Model><Name>Axim X51v</Name><VideoCodec>wmv2</VideoCodec><Qualities>"
                      "<Best><Video><BitRate>768</BitRate><FrameRate/></Video><Audio/></Best>"
                      "<Low><Audio><Sampling>22050</Sampling><Channels></Channels></Audio></Low>"
                      "</Qualities></Model>"))
        << "Axim X51v"
        << "Dell" << true << sparse;

    // Repeated elements are neither merged nor overwritten. The first VideoCodec gives h263, and
    // of the three frame rates 15 is taken; neither 12 in the same Video nor 10 in the second Good
    // counts.
    TDeviceModel firstOfTwo;
    firstOfTwo.Name = QStringLiteral("W810i");
    firstOfTwo.VideoCodec = QStringLiteral("h263");
    firstOfTwo.Good.Video.FrameRate = QStringLiteral("15");
    QTest::newRow("first element of a name is read")
        << root(maker("Sony Ericsson", "se.jpg",
                      "<Model><Name>W810i</Name><VideoCodec>h263</VideoCodec>"
                      "<VideoCodec>mpeg4</VideoCodec><Qualities><Good><Video>"
                      "<FrameRate>15</FrameRate><FrameRate>12</FrameRate></Video></Good>"
                      "<Good><Video><FrameRate>10</FrameRate></Video></Good></Qualities></Model>"))
        << "W810i"
        << "Sony Ericsson" << true << firstOfTwo;

    // A value made of one CDATA section reads like text. A mixture of text and CDATA is refused,
    // see modelInfoErrors_data.
    TDeviceModel cdata;
    cdata.Name = QStringLiteral("Bold 9700");
    cdata.FileFormat = QStringLiteral("3gp");
    cdata.Image = QStringLiteral("Devices/a b&c.jpg");
    QTest::newRow("CDATA and entities")
        << root(maker("BlackBerry", "b.jpg",
                      "<Model><Name><![CDATA[Bold 9700]]></Name><FileFormat>3gp</FileFormat>"
                      "<Image>Devices/a b&amp;c.jpg</Image></Model>"))
        << "Bold 9700"
        << "BlackBerry" << true << cdata;
    QTest::newRow("manufacturer entries without Name before the match")
        << root("<!-- c --><M><Logo>x</Logo></M>" + maker("Apple", "a.jpg", fullModel("X", "x")))
        << "X"
        << "Apple" << true << fullRecord("X", "x");
}

void TestDeviceOptions::modelInfo() {
    QFETCH(QString, xml);
    QFETCH(QString, model);
    QFETCH(QString, manufacturer);
    QFETCH(bool, found);
    QFETCH(TDeviceModel, expected);

    QDomDocument document = parse(xml);
    TDeviceOptionsStorage store(document);
    // Starting from the sentinel shows leftovers: if a lookup filled only the fields it found, the
    // 7 channels on Low would remain and the comparison would fail.
    TDeviceModel result = sentinelModel();
    QCOMPARE(store.GetModelInfo(model, manufacturer, result), found);
    QCOMPARE(result, expected);
    // Asking twice (now that missing elements exist) gives the same record.
    TDeviceModel again = sentinelModel();
    store.GetModelInfo(model, manufacturer, again);
    QCOMPARE(again, expected);
}

// The fragments are placed under the manufacturer Nokia and the lookup asks for N95. The message
// must name the field, and for most rows the model and manufacturer too, so that the faulty place
// can be found in a long file.
void TestDeviceOptions::modelInfoErrors_data() {
    QTest::addColumn<QString>("modelXml");
    QTest::addColumn<QStringList>("errorParts");

    QTest::newRow("element in a value")
        << "<Model><Name>N95</Name><ResolutionX><v>320</v></ResolutionX></Model>"
        << QStringList{"ResolutionX", "N95", "Nokia", "other content"};
    QTest::newRow("comment in a value")
        << "<Model><Name>N95</Name><Image>a.jpg<!-- old --></Image></Model>"
        << QStringList{"Image", "N95", "Nokia"};
    // Joined, the two pieces would read "3gp", but a value has to be a single node, so this is
    // refused.
    QTest::newRow("text and CDATA in a value")
        << "<Model><Name>N95</Name><FileFormat>3<![CDATA[gp]]></FileFormat></Model>"
        << QStringList{"FileFormat", "N95", "Nokia"};
    // For a value of a quality level the message gives the path below the model, since FrameRate
    // alone would not say which level is at fault.
    QTest::newRow("element in a level value")
        << "<Model><Name>N95</Name><Qualities><Medium><Video><FrameRate>15<i/></FrameRate>"
           "</Video></Medium></Qualities></Model>"
        << QStringList{"Qualities/Medium/Video/FrameRate", "N95", "Nokia"};
    QTest::newRow("element in an audio value")
        << "<Model><Name>N95</Name><Qualities><Low><Audio><Sampling><x/></Sampling></Audio>"
           "</Low></Qualities></Model>"
        << QStringList{"Qualities/Low/Audio/Sampling", "N95"};
    // The search has to read the names of the models it passes, so a damaged Name in entry 1 stops
    // the lookup of N95 in entry 2. The message gives the position, as that entry has no readable
    // name.
    QTest::newRow("element in the Name of another model")
        << "<Model><Name><b>N73</b></Name></Model><Model><Name>N95</Name></Model>"
        << QStringList{"Name", "model entry 1", "Nokia"};
}

void TestDeviceOptions::modelInfoErrors() {
    QFETCH(QString, modelXml);
    QFETCH(QStringList, errorParts);

    QDomDocument document = parse(root(maker("Nokia", "n.jpg", modelXml)));
    TDeviceOptionsStorage store(document);
    TDeviceModel result = sentinelModel();
    try {
        store.GetModelInfo(QStringLiteral("N95"), QStringLiteral("Nokia"), result);
        QFAIL("no error raised");
    } catch (const EDeviceOptionsError& error) {
        for (const QString& part : errorParts) {
            QVERIFY2(error.message().contains(part), qPrintable(error.message()));
        }
    }
    // No half-filled record may reach the caller. In the row for Low/Audio/Sampling the model's
    // Name and earlier values are readable, and still nothing of them may show in the result.
    QCOMPARE(result, sentinelModel());
}

// Channels is the one value turned into a number. Whatever does not convert gives 0, the same as a
// missing element, and raises no error. The range is not checked here, so 6 is returned as it is.
void TestDeviceOptions::channels_data() {
    QTest::addColumn<QString>("channelsXml");
    QTest::addColumn<int>("channels");

    QTest::newRow("2") << "<Channels>2</Channels>" << 2;
    QTest::newRow("1") << "<Channels>1</Channels>" << 1;
    QTest::newRow("6") << "<Channels>6</Channels>" << 6;
    QTest::newRow("CDATA 1") << "<Channels><![CDATA[1]]></Channels>" << 1;
    QTest::newRow("word") << "<Channels>stereo</Channels>" << 0;
    QTest::newRow("blanks only") << "<Channels>   </Channels>" << 0;
    QTest::newRow("empty") << "<Channels/>" << 0;
    QTest::newRow("missing") << "" << 0;
    // Not rounded to 1 or 2: a value that is not a whole number counts as not given.
    QTest::newRow("fraction") << "<Channels>1.5</Channels>" << 0;
    QTest::newRow("digit and word") << "<Channels>2ch</Channels>" << 0;
    // Only decimal digits count. A conversion that detects the base from the prefix would give 2.
    QTest::newRow("hexadecimal") << "<Channels>0x2</Channels>" << 0;
    // This is 2 to the power of 32, plus 2. Cut down to 32 bits it would become a plausible 2, so
    // the row tells a refused value from one that wrapped around.
    QTest::newRow("beyond 32 bits") << "<Channels>4294967298</Channels>" << 0;
    // The same content in another value, such as Sampling, raises an error. Here it must give 0,
    // and not the 2 that the text of the inner element would yield.
    QTest::newRow("element inside, no error") << "<Channels><n>2</n></Channels>" << 0;
    QTest::newRow("comment inside, no error") << "<Channels>2<!-- x --></Channels>" << 0;
}

void TestDeviceOptions::channels() {
    QFETCH(QString, channelsXml);
    QFETCH(int, channels);

    // The value sits on "Good"; the other levels have no Channels and read 0.
    QDomDocument document =
        parse(root(maker("LG", "lg.jpg",
                         "<Model><Name>KU990</Name><Qualities><Good><Audio>" + channelsXml +
                             "<Sampling>8000</Sampling></Audio></Good></Qualities></Model>")));
    TDeviceOptionsStorage store(document);
    TDeviceModel result;
    QVERIFY(store.GetModelInfo(QStringLiteral("KU990"), QStringLiteral("LG"), result));
    QCOMPARE(result.Good.Audio.Channels, channels);
    // An unusable Channels must not disturb the value next to it.
    QCOMPARE(result.Good.Audio.Sampling, QStringLiteral("8000"));
    QCOMPARE(result.Best.Audio.Channels, 0);
    QCOMPARE(result.Low.Audio.Channels, 0);
}

void TestDeviceOptions::levelByPosition() {
    TDeviceModel m = fullRecord("X", "x");
    // The addresses are compared, not the values, so Level has to return the field itself.
    // fullRecord depends on this, as it fills a record by writing through Level(i); with a copy
    // those writes would be lost.
    QCOMPARE(&m.Level(0), &m.Best);
    QCOMPARE(&m.Level(1), &m.Good);
    QCOMPARE(&m.Level(2), &m.Medium);
    QCOMPARE(&m.Level(3), &m.Low);
    // Both sides of the valid range 0 to 3 must throw, the negative position included.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, m.Level(4));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, m.Level(-1));
    QVERIFY(TDeviceModel().IsEmpty());
    QVERIFY(!m.IsEmpty());
}

// Reads the element at `path` (names separated by "/") below `node`, or a null element.
static QDomElement at(QDomNode node, const QString& path) {
    for (const QString& name : path.split('/')) {
        // A missing step gives a null node, whose firstChildElement is null again, so a path that
        // breaks off anywhere ends in a null element without a check in the loop. Where a name
        // occurs twice the first is taken, as in the store.
        node = node.firstChildElement(name);
    }
    return node.toElement();
}

void TestDeviceOptions::limits_data() {
    QTest::addColumn<QString>("limits");     // the model's Limits element, or nothing
    QTest::addColumn<QStringList>("texts");  // Screen .. SoundRequired as read

    const QString all = QStringLiteral(
        "<Limits><Screen>exact</Screen><Turns>no</Turns><Profile>simple</Profile>"
        "<Level>4a</Level><MaxWidth>640</MaxWidth><MaxHeight>480</MaxHeight>"
        "<MaxVideoBitRate>2500</MaxVideoBitRate><MaxFrameRate>30</MaxFrameRate>"
        "<SoundRates>24000 48000</SoundRates><MaxChannels>2</MaxChannels>"
        "<SquarePixels>yes</SquarePixels><MoovFirst>no</MoovFirst>"
        "<SoundRequired>yes</SoundRequired></Limits>");
    // Thirteen texts in the order in which limits() collects the fields. The rows below change
    // single ones by index, so a new limit has to be added at the same place in both lists and in
    // the count of 13.
    const QStringList allTexts = {"exact", "no",          "simple", "4a",  "640", "480", "2500",
                                  "30",    "24000 48000", "2",      "yes", "no",  "yes"};
    QTest::newRow("every limit") << all << allTexts;
    QTest::newRow("none: a file of the older kind") << QString() << QStringList(13, QString());
    QTest::newRow("an empty Limits") << "<Limits/>" << QStringList(13, QString());
    // In any order, with blanks around the values and a comment beside them.
    QTest::newRow("any order, blanks, a comment")
        << "<Limits><SoundRequired>yes</SoundRequired><!-- PSP --><Screen> exact </Screen>"
           "<Turns>no</Turns><Level>4a</Level><Profile>simple</Profile>"
           "<MaxHeight>480</MaxHeight><MaxWidth>640</MaxWidth><MaxFrameRate>30</MaxFrameRate>"
           "<MaxVideoBitRate>2500</MaxVideoBitRate><MaxChannels>2</MaxChannels>"
           "<SoundRates>24000 48000</SoundRates><MoovFirst>no</MoovFirst>"
           "<SquarePixels>yes</SquarePixels></Limits>"
        << allTexts;
    // A limit that holds other content than text reads as missing: the model still loads, and
    // the launch says which limit is at fault.
    QStringList withoutLevel = allTexts;
    // Index 3 is Level, after Screen, Turns and Profile.
    withoutLevel[3].clear();
    // The text is copied first because replace changes the string it is called on, and the other
    // rows still need the full one.
    QTest::newRow("a limit with an element inside")
        << QString(all).replace("<Level>4a</Level>", "<Level><b>4a</b></Level>") << withoutLevel;
    QStringList withoutTurns = allTexts;
    // Index 1 is Turns.
    withoutTurns[1].clear();
    QTest::newRow("a limit missing") << QString(all).remove("<Turns>no</Turns>") << withoutTurns;
}

// A model's Limits are read as texts; a model without them, or with some missing, reads empty
// texts, and no lookup adds a Limits element or any of its children to the document.
void TestDeviceOptions::limits() {
    QFETCH(QString, limits);
    QFETCH(QStringList, texts);
    QString model = fullModel("N95", "n");
    // Puts the row's Limits in as the last child of the model. This happens before maker wraps it,
    // when the string holds a single closing Model tag; an empty row leaves the model unchanged.
    model.replace("</Model>", limits + "</Model>");
    QDomDocument document = parse(root(maker("Nokia", "n.jpg", model)));
    const QString before = document.toString();
    TDeviceOptionsStorage store(document);
    TDeviceModel read;
    QVERIFY(store.GetModelInfo(QStringLiteral("N95"), QStringLiteral("Nokia"), read));
    const TDeviceLimitTexts& l = read.Limits;
    QCOMPARE((QStringList{l.Screen, l.Turns, l.Profile, l.Level, l.MaxWidth, l.MaxHeight,
                          l.MaxVideoBitRate, l.MaxFrameRate, l.SoundRates, l.MaxChannels,
                          l.SquarePixels, l.MoovFirst, l.SoundRequired}),
             texts);
    // The rest of the model reads as before.
    TDeviceModel withoutLimits = read;
    // Cleared because fullRecord describes a model without limits; what remains must match it in
    // full.
    withoutLimits.Limits = {};
    QCOMPARE(withoutLimits, fullRecord("N95", "n"));
    // Unlike the other elements of a model, missing limits are not added. If they were, merely
    // reading a file of the older kind would mark it as changed and the next save would rewrite
    // it.
    QVERIFY(!store.DocumentChanged());
    QCOMPARE(document.toString(), before);
}

void TestDeviceOptions::lookupsAddMissingElementsAndSaveWritesThem() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("MobilePhone.dat");
    {
        // The inner block closes the file before it is loaded; until then the written bytes may
        // still sit in the buffer.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Devices>\n"
            "  <!-- kept -->\n"
            "  <M><Name>Nokia</Name><Logo>n.jpg</Logo></M>\n"
            "  <M><Name>Motorola</Name><Logo>m.jpg</Logo><Models>\n"
            "    <Model><Name>RAZR V3</Name><VideoCodec>h263</VideoCodec>\n"
            "      <Qualities><Best><Audio><Channels>1</Channels></Audio></Best></Qualities>\n"
            "    </Model>\n"
            "    <Model><Name>Untouched</Name></Model>\n"
            "  </Models></M>\n"
            "</Devices>\n");
    }
    QDomDocument document;
    LoadDeviceFile(path, document);
    {
        // The inner block ends the store's life here, so that the document can be seen closed
        // right after it, and what follows can rest on the saved file alone.
        TDeviceOptionsStorage store(document, path);
        QCOMPARE(store.SourceFileName, path);
        TDeviceModel model;
        // This call adds the missing elements to the document in memory; they reach the file only
        // with SaveDocument.
        QVERIFY(store.GetModelInfo(QStringLiteral("RAZR V3"), QStringLiteral("Motorola"), model));
        QCOMPARE(model.VideoCodec, QStringLiteral("h263"));
        QCOMPARE(model.Best.Audio.Channels, 1);
        // The list is empty, but asking for it gives the Nokia entry a Models element, which is
        // checked below.
        QCOMPARE(store.GetModelNames(QStringLiteral("Nokia")), QStringList());
        store.SaveDocument();
    }
    QVERIFY(document.isNull());  // closed by the store

    QDomDocument saved;
    // Read back from disk into a new document, so the checks concern what was written and not the
    // tree the store worked on.
    LoadDeviceFile(path, saved);
    const QDomElement rootElement = saved.documentElement();
    // The loader drops the white space between elements, so the comment, not the indentation, is
    // the first child.
    QVERIFY(rootElement.firstChild().isComment());
    QCOMPARE(rootElement.firstChild().nodeValue().trimmed(), QStringLiteral("kept"));

    // The Nokia entry now has an empty Models element.
    const QDomElement nokia = rootElement.firstChild().nextSibling().toElement();
    QCOMPARE(at(nokia, "Name").text(), QStringLiteral("Nokia"));
    QVERIFY(!at(nokia, "Models").isNull());
    QVERIFY(!at(nokia, "Models").hasChildNodes());

    // The model that was read has every element, empty where it had none, values kept.
    const QDomElement models = at(rootElement.lastChild(), "Models");
    const QDomElement razr = models.firstChildElement();
    QCOMPARE(at(razr, "VideoCodec").text(), QStringLiteral("h263"));
    QCOMPARE(at(razr, "Qualities/Best/Audio/Channels").text(), QStringLiteral("1"));
    // These seven values and five for each of the four levels make 27 paths that must exist after
    // one lookup.
    QStringList paths{"Name",       "Image",      "ResolutionX", "ResolutionY",
                      "VideoCodec", "AudioCodec", "FileFormat"};
    for (const char* level : QualityLevelNames) {
        for (const char* value : {"Video/BitRate", "Video/FrameRate", "Audio/BitRate",
                                  "Audio/Sampling", "Audio/Channels"}) {
            paths << QStringLiteral("Qualities/%1/%2").arg(level, value);
        }
    }
    for (const QString& p : paths) {
        QVERIFY2(!at(razr, p).isNull(), qPrintable(p));
    }
    QVERIFY(at(razr, "Image").text().isEmpty());
    QVERIFY(at(razr, "Qualities/Low/Video/FrameRate").text().isEmpty());
    // Exactly one of each: nothing was added twice.
    QCOMPARE(at(razr, "Qualities").elementsByTagName("Best").size(), 1);
    // Best had its Channels from the start and the three other levels gained one each, which makes
    // four. A second element on Best would make it five.
    QCOMPARE(razr.elementsByTagName("Channels").size(), 4);

    // The model that was only listed gained nothing but its (present) Name.
    const QDomElement untouched = razr.nextSiblingElement();
    // Completing applies to the model that matched, not to its neighbours in the same
    // manufacturer.
    QCOMPARE(untouched.childNodes().size(), 1);
}

// Names and logos are looked up without touching the document, in contrast to model lookups. Palm
// has neither Logo nor Models: listing the names does not mind, asking for its logo raises an
// error, and neither adds the missing elements.
void TestDeviceOptions::manufacturerLookupsAddNothing() {
    const QString xml = root(maker("Apple", "a.jpg", "<Model/>") + "<M><Name>Palm</Name></M>");
    QDomDocument document = parse(xml);
    const QString before = document.toString();
    TDeviceOptionsStorage store(document);
    QCOMPARE(store.GetManufacturerNames(), (QStringList{"Apple", "Palm"}));
    TDeviceManufacturer info;
    QVERIFY(store.GetManufacturerInfo(QStringLiteral("Apple"), info));
    QVERIFY_THROWS_EXCEPTION(EDeviceOptionsError,
                             store.GetManufacturerInfo(QStringLiteral("Palm"), info));
    QCOMPARE(document.toString(), before);
}

// The encodedName column holds the bytes expected in the file. It is what tells the encodings
// apart, as a declaration alone could name one encoding while the text is in another.
void TestDeviceOptions::saveKeepsDeclaredEncoding_data() {
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("encodedName");   // the name's bytes in the written file
    QTest::addColumn<QString>("writtenEncoding");  // empty: no declaration written

    // The last word begins with U+00DC, which is the single byte DC in Latin-1 but the two bytes
    // C3 9C in UTF-8.
    const QString walkman = QStringLiteral("Walkman NW-A45 \u00dcber");
    QTest::newRow("UTF-8") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") << walkman
                           << walkman.toUtf8() << "UTF-8";
    // Without a declaration the text is written as UTF-8, the XML default, and none is added.
    QTest::newRow("no declaration") << QByteArray() << walkman << walkman.toUtf8() << "";
    QTest::newRow("Latin-1") << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>") << walkman
                             << walkman.toLatin1() << "ISO-8859-1";
    // A character Latin-1 cannot hold: the file is written in UTF-8 and says so.
    const QString euro = QStringLiteral("Caf\u00e9 \u20ac Player");
    QTest::newRow("Latin-1 cannot hold it")
        << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>") << euro << euro.toUtf8()
        << "UTF-8";
}

void TestDeviceOptions::saveKeepsDeclaredEncoding() {
    QFETCH(QByteArray, declaration);
    QFETCH(QString, name);
    QFETCH(QByteArray, encodedName);
    QFETCH(QString, writtenEncoding);

    QTemporaryDir dir;
    const QString path = dir.filePath("MediaPlayer.dat");
    {
        // The name goes in as character references, so the source bytes are plain ASCII.
        QString escaped;
        for (const QChar c : name) {
            // U+00DC becomes &#220; for example. The loop takes one UTF-16 unit at a time, so a
            // name in the rows must not hold characters beyond U+FFFF, which are made of two
            // units.
            escaped += c.unicode() < 128 ? QString(c) : QStringLiteral("&#%1;").arg(c.unicode());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(declaration + "<Devices><M><Name>" + escaped.toLatin1() +
                   "</Name><Logo>l.jpg</Logo></M></Devices>");
    }
    QDomDocument document;
    LoadDeviceFile(path, document);
    {
        TDeviceOptionsStorage store(document, path);
        store.GetModelNames(name);  // adds an empty Models, so there is something to write
        QVERIFY(store.DocumentChanged());
        store.SaveDocument();
    }

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.contains(encodedName), bytes.constData());
    static const QRegularExpression declarationPattern(
        QStringLiteral("^<\\?xml[^>]*encoding=[\"']([^\"']*)[\"'][^>]*\\?>"));
    // Latin-1 maps each byte to one character and cannot fail, so the declaration, which is ASCII,
    // can be searched before the encoding of the rest is known.
    const QRegularExpressionMatch match = declarationPattern.match(QString::fromLatin1(bytes));
    QCOMPARE(match.hasMatch() ? match.captured(1) : QString(), writtenEncoding);
    QDomDocument reread;
    LoadDeviceFile(path, reread);
    TDeviceOptionsStorage store(reread, path);
    // Loading the file again shows that the declaration and the bytes agree: if they did not, the
    // name would come back garbled or the load would fail.
    QCOMPARE(store.GetManufacturerNames(), QStringList{name});
}

void TestDeviceOptions::saveWithoutFileNameWritesNothing() {
    QTemporaryDir dir;
    // Moves into an empty folder, so that a file written under a relative name would show up in
    // the listing below. The setting holds for the whole process; the other tests build their
    // paths from their own temporary folder and do not depend on it.
    QVERIFY(QDir::setCurrent(dir.path()));
    QDomDocument document = parse(root(maker("A", "a.jpg", "")));
    TDeviceOptionsStorage store(document, QString());
    TDeviceModel model;
    store.GetModelInfo(QStringLiteral("x"), QStringLiteral("A"), model);
    store.SaveDocument();
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestDeviceOptions::saveToUnwritablePlaceFails() {
    QTemporaryDir dir;
    // The folder inside the temporary one is not created, so the file cannot be opened for
    // writing, whatever rights the user has.
    const QString path = dir.filePath("no-such-folder/GameConsole.dat");
    // A manufacturer without Models: looking for a model adds one, so there is something to write.
    QDomDocument document = parse(root("<M><Name>A</Name><Logo>a.jpg</Logo></M>"));
    TDeviceOptionsStorage store(document, path);
    TDeviceModel model;
    store.GetModelInfo(QStringLiteral("x"), QStringLiteral("A"), model);
    QVERIFY(store.DocumentChanged());
    try {
        store.SaveDocument();
        QFAIL("no error raised");
    } catch (const EDeviceOptionsError& error) {
        // The message must hold the full path, so the user can see which file was not saved.
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
}

// Lookups that find every element change nothing, so nothing is written: the store's file lies in
// a folder that does not exist, where any write would fail. The first element a lookup adds makes
// the next save write, and fail there.
void TestDeviceOptions::unchangedDocumentIsNotWritten() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A write to this path fails, so a save that returns quietly proves that no write was tried.
    const QString path = dir.filePath("no-such-folder/MediaPlayer.dat");
    QDomDocument document = parse(root(maker("Apple", "a.jpg", fullModel("iPod", "p")) +
                                       "<M><Name>Sony</Name><Logo>s.jpg</Logo></M>"));
    TDeviceOptionsStorage store(document, path);
    QCOMPARE(store.GetManufacturerNames(), (QStringList{"Apple", "Sony"}));
    TDeviceManufacturer info;
    QVERIFY(store.GetManufacturerInfo(QStringLiteral("Apple"), info));
    QCOMPARE(store.GetModelNames(QStringLiteral("Apple")), QStringList{"iPod"});
    TDeviceModel model;
    QVERIFY(store.GetModelInfo(QStringLiteral("iPod"), QStringLiteral("Apple"), model));
    QCOMPARE(model, fullRecord("iPod", "p"));
    // The iPod entry holds every element a lookup may add, so four kinds of lookup leave the
    // document unchanged. That it has no Limits does not count, as those are not added.
    QVERIFY(!store.DocumentChanged());
    store.SaveDocument();  // nothing to write, so no error

    // Sony has no Models element: listing its models adds one.
    QCOMPARE(store.GetModelNames(QStringLiteral("Sony")), QStringList());
    QVERIFY(store.DocumentChanged());
    QVERIFY_THROWS_EXCEPTION(EDeviceOptionsError, store.SaveDocument());
    // The mark must be cleared only by a successful write. Otherwise a later save would see
    // nothing to do and the additions would be lost.
    QVERIFY(store.DocumentChanged());  // still unwritten

    // Written once to a place that takes it, the document is unchanged again.
    store.SourceFileName = dir.filePath("MediaPlayer.dat");
    // SaveDocument goes by the value SourceFileName has at the time of the call, so setting a new
    // path is enough to repeat a failed save elsewhere.
    store.SaveDocument();
    QVERIFY(!store.DocumentChanged());
    QVERIFY(QFile::exists(store.SourceFileName));
}

void TestDeviceOptions::destructorClosesDocument() {
    QDomDocument document = parse(root(maker("A", "a.jpg", "")));
    { TDeviceOptionsStorage store(document); }
    // The store works on the caller's own document object, not on a private one, so its destructor
    // leaves this variable null. The document must therefore outlive the store and cannot be read
    // after it.
    QVERIFY(document.isNull());
    QVERIFY(document.documentElement().isNull());
    // The same document takes the next file.
    QVERIFY(document.setContent(root(maker("B", "b.jpg", ""))));
    TDeviceOptionsStorage store(document);
    QCOMPARE(store.GetManufacturerNames(), QStringList{"B"});
}

// A null byte array and an empty one mean different things here: the first creates no file, the
// second a file of zero bytes.
void TestDeviceOptions::loaderErrors_data() {
    QTest::addColumn<QByteArray>("content");  // null: no file at all
    QTest::addColumn<QStringList>("errorParts");

    QTest::newRow("missing file") << QByteArray() << QStringList{"Cannot open"};
    QTest::newRow("empty file") << QByteArray("") << QStringList{"empty"};
    // The M element is still open when the closing Devices tag comes on the third line, and that
    // is the line the message has to name.
    QTest::newRow("unclosed element")
        << QByteArray("<Devices>\n<M><Name>A</Name>\n</Devices>") << QStringList{"line 3"};
    QTest::newRow("text only") << QByteArray("not xml at all") << QStringList{"not well-formed"};
    // Both elements are complete, but an XML document may have only one root.
    QTest::newRow("two roots") << QByteArray("<a/><b/>") << QStringList{"not well-formed"};
    // Beyond sane limits: refused before a document is built (a deep nesting would otherwise
    // take minutes and overflow the stack).
    QTest::newRow("nested 5,000 deep")
        << (QByteArray("<Devices>") + QByteArray("<a>").repeated(5000) +
            QByteArray("</a>").repeated(5000) + QByteArray("</Devices>"))
        << QStringList{"nested deeper than"};
    QTest::newRow("nested 200,000 deep")
        << (QByteArray("<Devices>") + QByteArray("<a>").repeated(200000) +
            QByteArray("</a>").repeated(200000) + QByteArray("</Devices>"))
        << QStringList{"nested deeper than"};
    // Blanks inside the root are allowed, so nothing but the size, a little over 9 MiB, is wrong
    // with this file.
    QTest::newRow("too large") << (QByteArray("<Devices>") + QByteArray(9 * 1024 * 1024, ' ') +
                                   QByteArray("</Devices>"))
                               << QStringList{"larger than"};
}

void TestDeviceOptions::loaderErrors() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, errorParts);

    QTemporaryDir dir;
    const QString path = dir.filePath("PocketComputer.dat");
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The document starts with content from another manufacturer list, so the last check can tell
    // a document that was cleared from one that was left alone.
    QDomDocument document = parse(root(maker("Old", "o.jpg", "")));
    try {
        LoadDeviceFile(path, document);
        QFAIL("no error raised");
    } catch (const EDeviceOptionsError& error) {
        // This must hold for every kind of failure, as the program has several device files and
        // the user has to know which one is meant.
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        for (const QString& part : errorParts) {
            QVERIFY2(error.message().contains(part), qPrintable(error.message()));
        }
    }
    // After a failed load the document must be empty: the old entries may not pass for those of
    // the file that was asked for.
    QVERIFY(document.documentElement().isNull());
}

void TestDeviceOptions::loaderReadsFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("GameConsole.dat");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // UTF-8 bytes, whitespace between elements dropped.
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices>\n  <M>\n    <Name>"
        "Nintendo \xc3\xa9</Name>\n    <Logo>n.jpg</Logo>\n  </M>\n</Devices>\n");
    // The file object lives on to the end of the test, so it has to be closed by hand before the
    // loader reads the file; otherwise the bytes could still be in its buffer.
    file.close();
    QDomDocument document;
    LoadDeviceFile(path, document);
    TDeviceOptionsStorage store(document, path);
    // That the call returns at all shows that the white space was dropped: a text node left under
    // the root would count as an entry without a Name and raise an error. The bytes C3 A9 must
    // read as the one character U+00E9.
    QCOMPARE(store.GetManufacturerNames(), QStringList{QStringLiteral("Nintendo \u00e9")});
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDeviceOptions)
#include "tst_deviceoptions.moc"
