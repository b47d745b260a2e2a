/*
 * Checks an ordering of names that compares runs of digits as numbers, and a sort of whole paths
 * built around folders. Name pairs are tried in both directions, and a shuffled list of paths is
 * sorted and compared with the expected order. The comparison for paths is then tried on each
 * neighbouring pair of that result.
 */
#include "common/NaturalOrder.h"

#include <QTest>

#include <algorithm>

using namespace quenlix;

class NaturalOrderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pairs that must come in this order, and never the other way round.
    void naturalLess_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Compared by character, "1" would put clip10 before clip2; by value 2 comes before 10.
        QTest::newRow("digits by value") << "clip2.avi"
                                         << "clip10.avi";
        QTest::newRow("longer run later") << "batch_9"
                                          << "batch_100";
        QTest::newRow("case ignored") << "Clip1.avi"
                                      << "clip2.avi";
        QTest::newRow("run inside") << "a2b9x"
                                    << "a2b10";
        QTest::newRow("leading zeros by value") << "clip007"
                                                << "clip8";
        QTest::newRow("prefix first") << "clip"
                                      << "clip1";
        QTest::newRow("digit before letter") << "clip1"
                                             << "clipa";
        // Twenty nines against a one with twenty zeros: neither fits a 64-bit integer, so the runs
        // cannot be compared by converting them to one.
        QTest::newRow("numbers beyond 64 bits") << "v99999999999999999999"
                                                << "v100000000000000000000";
        // Names that differ only in case still get a fixed order, capitals first, instead of
        // counting as equal.
        QTest::newRow("equal but for case") << "CLIP"
                                            << "clip";
    }
    void naturalLess() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QVERIFY(NaturalLess(first, second));
        // A comparison that is true both ways would break sorting.
        QVERIFY(!NaturalLess(second, first));
    }

    // A folder's files as the file system lists them come out as a person reads the folder:
    // the folder's own files first, then each subfolder's, subfolders in natural order too.
    void folderOrder() {
        QStringList paths{"/v/sub10/a.avi", "/v/clip10.mkv", "/v/sub2/deep/x.mp4", "/v/Clip1.mov",
                          "/v/sub2/b3.avi", "/v/clip2.webm", "/v/sub2/b20.avi",    "/v/zz.ts"};
        SortInFolderOrder(paths, QStringLiteral("/v"));
        const QStringList expected{"/v/Clip1.mov",       "/v/clip2.webm",  "/v/clip10.mkv",
                                   "/v/zz.ts",           "/v/sub2/b3.avi", "/v/sub2/b20.avi",
                                   "/v/sub2/deep/x.mp4", "/v/sub10/a.avi"};
        QCOMPARE(paths, expected);
        for (qsizetype i = 0; i + 1 < expected.size(); ++i) {
            // Drops the three characters "/v/", so FolderOrderLess gets paths relative to the
            // folder, such as "sub2/b3.avi".
            const QString a = expected.at(i).mid(3);
            const QString b = expected.at(i + 1).mid(3);
            QVERIFY2(FolderOrderLess(a, b) && !FolderOrderLess(b, a), qPrintable(a + " " + b));
        }
    }
};

QTEST_GUILESS_MAIN(NaturalOrderTest)
#include "tst_naturalorder.moc"
