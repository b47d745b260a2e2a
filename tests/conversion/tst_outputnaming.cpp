// Output naming: the container's usual extension, the output path of a source, the new-name rule,
// the same-file test and what counts as a taken name, as tables of cases.

#include "RunHarness.h"

#include "TestSupport.h"

#include "conversion/OutputNaming.h"
#include "devices/DeviceFileLoader.h"
#include "devices/DeviceOptions.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

// Checks OutputNaming's path functions against tables of expected results. Slots come in pairs: Qt
// Test fills rows from the slot ending in _data, then calls its partner once per row. The naming
// cases use made-up paths such as /v/clip.avi, while the same-file and taken-name cases build real
// files and links in a temporary folder that is new for each row. The device format test also
// reads the .dat profiles, so these must be present in QUENLIX_BIN_DIR.
class TestOutputNaming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void destinationFile_data();
    void destinationFile();
    void deviceFormatsWritePlayerExtensions();
    void nextName_data();
    void nextName();
    void freeNameSkipsTakenNames();
    void sameFile_data();
    void sameFile();
    void anythingAtANameExists_data();
    void anythingAtANameExists();
};

void TestOutputNaming::destinationFile_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("format");
    // The mode travels as an int and is cast to TDestinationMode in the test. In these rows 0
    // expects the output beside the source and 1 expects it in the destination folder.
    QTest::addColumn<int>("destinationMode");
    QTest::addColumn<QString>("destination");
    QTest::newRow("beside the source") << "/v/holiday.avi"
                                       << "mp4" << 0 << "/v/holiday.mp4";
    QTest::newRow("last point only") << "/v/my.clip.avi"
                                     << "3gp" << 0 << "/v/my.clip.3gp";
    QTest::newRow("no extension") << "/v/clip"
                                  << "mp4" << 0 << "/v/clip.mp4";
    // The last point of the whole path sits in the folder name here. Cutting there would turn
    // "/v.d/clip" into "/v.avi", so the extension has to be looked for after the last separator.
    QTest::newRow("point in the folder only") << "/v.d/clip"
                                              << "avi" << 0 << "/v.d/clip.avi";
    // The format name is not always the extension: pasting it on would give "game.psp" instead of
    // "game.mp4".
    QTest::newRow("psp writes mp4") << "/v/game.avi"
                                    << "psp" << 0 << "/v/game.mp4";
    QTest::newRow("to the folder") << "/v/holiday.avi"
                                   << "mp4" << 1 << "/out/holiday.mp4";
    QTest::newRow("psp to the folder") << "/v/game.mkv"
                                       << "psp" << 1 << "/out/game.mp4";
    // The test body looks for this row's tag to choose how the folder is written. If the row is
    // renamed here alone, it falls back to "/out/" and no longer tests a missing separator.
    QTest::newRow("folder without a separator") << "/v/holiday.avi"
                                                << "mp4" << 1 << "/out/holiday.mp4";
    QTest::newRow("folder with two separators") << "/v/holiday.avi"
                                                << "mp4" << 1 << "/out//holiday.mp4";
    QTest::newRow("ipod writes m4v") << "/v/holiday.avi"
                                     << "ipod" << 0 << "/v/holiday.m4v";
    QTest::newRow("matroska writes mkv") << "/v/holiday.avi"
                                         << "matroska" << 0 << "/v/holiday.mkv";
    QTest::newRow("mpegts writes ts") << "/v/holiday.avi"
                                      << "mpegts" << 1 << "/out/holiday.ts";
    QTest::newRow("3gp keeps its name") << "/v/holiday.avi"
                                        << "3gp" << 0 << "/v/holiday.3gp";
}

void TestOutputNaming::destinationFile() {
    QFETCH(QString, source);
    QFETCH(QString, format);
    QFETCH(int, destinationMode);
    QFETCH(QString, destination);
    TCommonConversionParameters p = baseParameters();
    p.FileFormat = format;
    p.DestinationMode = static_cast<TDestinationMode>(destinationMode);
    // The row names how the folder is written; the output always has one separator before it.
    p.DestinationFolder = QStringLiteral("/out/");
    // The tag is a plain C string, and wrapping the other side in QLatin1String makes this a
    // comparison of text rather than of pointers.
    if (QTest::currentDataTag() == QLatin1String("folder without a separator"))
        p.DestinationFolder = QStringLiteral("/out");
    // For this row the expected path is replaced as well: "/out//" must still give
    // "/out/holiday.mp4".
    if (QTest::currentDataTag() == QLatin1String("folder with two separators")) {
        p.DestinationFolder = QStringLiteral("/out//");
        destination = QStringLiteral("/out/holiday.mp4");
    }
    QCOMPARE(OutputNaming::DestinationFor(source, p), destination);
}

// Works in two passes: it first collects the distinct formats of all models in the four profile
// files, then derives one output name per format and looks up its type.
void TestOutputNaming::deviceFormatsWritePlayerExtensions() {
    // Every container a shipped device profile names gives an output name whose extension the
    // system's file type database knows as video, as players and file managers do.
    QSet<QString> formats;
    for (const char* file :
         {"MediaPlayer.dat", "MobilePhone.dat", "PocketComputer.dat", "GameConsole.dat"}) {
        const QString path = QStringLiteral(QUENLIX_BIN_DIR "/") + QLatin1String(file);
        QDomDocument document;
        LoadDeviceFile(path, document);
        TDeviceOptionsStorage store(document);
        for (const QString& manufacturer : store.GetManufacturerNames()) {
            for (const QString& name : store.GetModelNames(manufacturer)) {
                TDeviceModel model;
                // QVERIFY leaves the test function when it fails, so a model that was not found is
                // never read below.
                QVERIFY(store.GetModelInfo(name, manufacturer, model));
                // An empty format stops the test here, where the message can still name the
                // profile file and the model.
                QVERIFY2(!model.FileFormat.isEmpty(), qPrintable(path + ": " + name));
                // Models that share a format add it once, so the second pass checks each format a
                // single time.
                formats.insert(model.FileFormat);
            }
        }
    }
    // Without this check, profiles that yield no models would leave the loop below with nothing to
    // do and the test would pass.
    QVERIFY(!formats.isEmpty());
    const QMimeDatabase mime;
    for (const QString& format : formats) {
        TCommonConversionParameters p = baseParameters();
        p.FileFormat = format;
        const QString output = OutputNaming::DestinationFor(QStringLiteral("/v/clip.avi"), p);
        QVERIFY2(output.startsWith(QLatin1String("/v/clip.")), qPrintable(output));
        bool video = false;
        // The lookup goes by name alone, so no file has to exist. One extension may match several
        // types, and a type may carry its video name only as an alias, so a single match among all
        // of these names is enough.
        for (const QMimeType& type : mime.mimeTypesForFileName(output)) {
            QStringList names = type.aliases();
            names.append(type.name());
            for (const QString& name : names) video = video || name.startsWith("video/");
        }
        QVERIFY2(video, qPrintable(format + " writes " + output));
    }
}

void TestOutputNaming::nextName_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("next");
    QTest::newRow("before the extension") << "/v/movie.mp4"
                                          << "mp4"
                                          << "/v/movie_1.mp4";
    // The suffix is added again rather than counted up: "movie_1" becomes "movie_1_1", not
    // "movie_2".
    QTest::newRow("again") << "/v/movie_1.mp4"
                           << "mp4"
                           << "/v/movie_1_1.mp4";
    QTest::newRow("psp keeps mp4") << "/v/game.mp4"
                                   << "psp"
                                   << "/v/game_1.mp4";
    QTest::newRow("last point only") << "/v/my.clip.3gp"
                                     << "3gp"
                                     << "/v/my.clip_1.3gp";
    // With no extension to put the suffix before, the format supplies one: "/v/clip" with matroska
    // gives "/v/clip_1.mkv".
    QTest::newRow("no extension takes the container's") << "/v/clip"
                                                        << "matroska"
                                                        << "/v/clip_1.mkv";
    // The suffix belongs to the file name: placed before the point in the folder it would give
    // "/v_1.d/clip".
    QTest::newRow("point in the folder only") << "/v.d/clip"
                                              << "avi"
                                              << "/v.d/clip_1.avi";
    // A name without any separator must not gain a folder on the way.
    QTest::newRow("bare name") << "clip.avi"
                               << "avi"
                               << "clip_1.avi";
}

void TestOutputNaming::nextName() {
    QFETCH(QString, destination);
    QFETCH(QString, format);
    QFETCH(QString, next);
    QCOMPARE(OutputNaming::NextName(destination, format), next);
}

void TestOutputNaming::freeNameSkipsTakenNames() {
    const QSet<QString> taken{"/v/movie_1.mp4", "/v/movie_1_1.mp4"};
    // Records every candidate in the order FreeName asks about it, so the test covers the search
    // as well as its result.
    QStringList asked;
    const QString name =
        OutputNaming::FreeName("/v/movie.mp4", "mp4", [&](const QString& candidate) {
            asked.append(candidate);
            return taken.contains(candidate);
        });
    QCOMPARE(name, QStringLiteral("/v/movie_1_1_1.mp4"));
    // The starting name "/v/movie.mp4" is not among the questions. The first two candidates are
    // taken, the third is free, and the search ends there.
    QCOMPARE(asked, (QStringList{"/v/movie_1.mp4", "/v/movie_1_1.mp4", "/v/movie_1_1_1.mp4"}));
}

void TestOutputNaming::sameFile_data() {
    QTest::addColumn<QString>("a");  // relative to a temporary folder holding clip.mp4
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("one path") << "clip.mp4"
                              << "clip.mp4" << true;
    QTest::newRow("folder written otherwise") << "clip.mp4"
                                              << "./sub/../clip.mp4" << true;
    QTest::newRow("through a link") << "clip.mp4"
                                    << "link.mp4" << true;
    QTest::newRow("another file") << "clip.mp4"
                                  << "other.mp4" << false;
    // With no file on disk to identify, equal paths alone must be enough.
    QTest::newRow("neither exists, same path") << "new.mp4"
                                               << "new.mp4" << true;
    QTest::newRow("neither exists, other paths") << "new.mp4"
                                                 << "newer.mp4" << false;
    // This row relies on a file system that tells letter case apart; elsewhere CLIP.MP4 would open
    // clip.mp4 itself.
    QTest::newRow("other letter case, one exists") << "clip.mp4"
                                                   << "CLIP.MP4" << false;
    QTest::newRow("other letter case, neither exists") << "new.mp4"
                                                       << "NEW.mp4" << false;
}

void TestOutputNaming::sameFile() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + QLatin1Char('/');
    // The row with "./sub/../clip.mp4" passes through this folder, so it has to exist for the path
    // to resolve.
    QVERIFY(QDir().mkpath(root + "sub"));
    QVERIFY(writeFile(root + "clip.mp4", "clip"));
    QVERIFY(writeFile(root + "other.mp4", "other"));
    QVERIFY(QFile::link(root + "clip.mp4", root + "link.mp4"));
    QCOMPARE(OutputNaming::SameFile(root + a, root + b), same);
    // The answer must not depend on the order of the arguments, so each row is asked both ways.
    QCOMPARE(OutputNaming::SameFile(root + b, root + a), same);
}

void TestOutputNaming::anythingAtANameExists_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("exists");
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("a file") << "file" << true;
    QTest::newRow("an empty file") << "empty" << true;
    QTest::newRow("a folder") << "folder" << true;
    QTest::newRow("a link to a file") << "link" << true;
    // The link itself occupies the name. A plain QFile::exists follows the link and reports false
    // when the target is absent, so Exists has to notice the link too.
    QTest::newRow("a link that leads nowhere") << "dangling" << true;
}

void TestOutputNaming::anythingAtANameExists() {
    QFETCH(QString, kind);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("clip.mp4"));
    const QString other = dir.filePath(QStringLiteral("other.mp4"));
    // This file is there in every row, including "nothing", so a neighbour in the same folder must
    // not count as a taken name.
    QVERIFY(writeFile(other, "video"));
    // At most one of these conditions holds per row. For "nothing" none does, which leaves the
    // name free.
    if (kind == QLatin1String("file")) QVERIFY(writeFile(name, "video"));
    if (kind == QLatin1String("empty")) QVERIFY(writeFile(name, QByteArray()));
    if (kind == QLatin1String("folder")) QVERIFY(QDir().mkpath(name));
    if (kind == QLatin1String("link")) QVERIFY(QFile::link(other, name));
    if (kind == QLatin1String("dangling")) QVERIFY(QFile::link(dir.filePath("gone.mp4"), name));
    QCOMPARE(OutputNaming::Exists(name), exists);
}

QTEST_MAIN(TestOutputNaming)
#include "tst_outputnaming.moc"
