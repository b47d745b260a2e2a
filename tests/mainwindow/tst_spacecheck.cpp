// Room for a run's outputs before it starts: the outputs' estimates summed per file system, and
// the questions asked from the free space and the kind of file system (a table of cases); the
// estimates the window shows for the list and the selected file.

#include "TestSupport.h"
#include "encoder/OutputSizeEstimate.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/OutputSizeView.h"
#include "session/ConversionLaunch.h"

#include <QLocale>
#include <QtTest>

using namespace quenlix;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 GiB = 1024 * MiB;

TFileInfo clip(const QString& path, const QString& duration) {
    return test::describedClip(path, duration);
}

TCommonConversionParameters settings() {
    return test::mp4Settings(1000);
}

TVolumeNeed need(const QString& folder, qint64 needBytes, qint64 freeBytes, bool fat = false,
                 qint64 largest = 0) {
    TVolumeNeed n;
    n.Folder = folder;
    n.Volume.Known = true;
    n.Volume.FreeBytes = freeBytes;
    n.Volume.Fat = fat;
    n.NeedBytes = needBytes;
    n.LargestBytes = largest > 0 ? largest : needBytes;
    n.LargestSource = QStringLiteral("/media/big.avi");
    return n;
}

}  // namespace

Q_DECLARE_METATYPE(QList<TVolumeNeed>)

class TestSpaceCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void questions_data();
    void questions();
    void needsAreSummedPerFileSystem();
    void outputsInOneFolderGoToItsFileSystem();
    void windowTextsFollowTheListAndTheSettings();
};

void TestSpaceCheck::questions_data() {
    QTest::addColumn<QList<TVolumeNeed>>("needs");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("plenty of room")
        << QList<TVolumeNeed>{need("/out", 100 * MiB, 10 * GiB)} << QStringList{};
    QTest::newRow("the example")
        << QList<TVolumeNeed>{need("/out", qint64(1.2 * GiB), 640 * MiB)}
        << QStringList{
               "The converted files need about 1.2 GB; the destination has 640 MB free. "
               "Convert anyway?"};
    // Room for the estimate but not for the margin above it (15 % and 8 MiB).
    QTest::newRow("within the margin")
        << QList<TVolumeNeed>{need("/out", 100 * MiB, 110 * MiB)}
        << QStringList{
               "The converted files need about 100 MB; the destination has 110 MB free. "
               "Convert anyway?"};
    // The margin's edge, in literal sizes: 100 MiB need 15 MiB and 8 MiB more, 1000 MiB need
    // 150 MiB and 8 MiB more.
    QTest::newRow("a byte short of the margin")
        << QList<TVolumeNeed>{need("/out", 100 * MiB, 123 * MiB - 1)}
        << QStringList{
               "The converted files need about 100 MB; the destination has 123 MB free. "
               "Convert anyway?"};
    QTest::newRow("just beyond the margin")
        << QList<TVolumeNeed>{need("/out", 100 * MiB, 123 * MiB)} << QStringList{};
    QTest::newRow("a byte short of the margin, 1000 MiB")
        << QList<TVolumeNeed>{need("/out", 1000 * MiB, 1158 * MiB - 1)}
        << QStringList{
               "The converted files need about 1000 MB; the destination has 1.1 GB free. "
               "Convert anyway?"};
    QTest::newRow("just beyond the margin, 1000 MiB")
        << QList<TVolumeNeed>{need("/out", 1000 * MiB, 1158 * MiB)} << QStringList{};
    QTest::newRow("unknown free space") << QList<TVolumeNeed>{[] {
        TVolumeNeed n = need("/out", GiB, 0);
        n.Volume.Known = false;
        return n;
    }()} << QStringList{};
    QTest::newRow("FAT, an output of 4 GiB")
        << QList<TVolumeNeed>{need("/stick", 5 * GiB, 30 * GiB, true, 4 * GiB)}
        << QStringList{
               "The output of \"/media/big.avi\" needs about 4.0 GB, but the destination "
               "\"/stick\" is a FAT file system, which cannot hold a file of 4 GB or "
               "more. Convert anyway?"};
    QTest::newRow("FAT, outputs below 4 GiB")
        << QList<TVolumeNeed>{need("/stick", 9 * GiB, 30 * GiB, true, 4 * GiB - 1)}
        << QStringList{};
    QTest::newRow("not FAT, an output of 5 GiB")
        << QList<TVolumeNeed>{need("/disk", 5 * GiB, 30 * GiB, false, 5 * GiB)} << QStringList{};
    QTest::newRow("FAT and too full")
        << QList<TVolumeNeed>{need("/stick", 5 * GiB, GiB, true, 5 * GiB)}
        << QStringList{
               "The converted files need about 5.0 GB; the destination has 1.0 GB free. "
               "Convert anyway?",
               "The output of \"/media/big.avi\" needs about 5.0 GB, but the destination "
               "\"/stick\" is a FAT file system, which cannot hold a file of 4 GB or "
               "more. Convert anyway?"};
    // Two file systems: the one that is short of room is named.
    QTest::newRow("two destinations")
        << QList<TVolumeNeed>{need("/a", 10 * MiB, GiB), need("/b", 300 * MiB, 200 * MiB)}
        << QStringList{
               "The converted files need about 300 MB; the destination \"/b\" has 200 MB "
               "free. Convert anyway?"};
}

void TestSpaceCheck::questions() {
    QFETCH(QList<TVolumeNeed>, needs);
    QFETCH(QStringList, expected);
    QCOMPARE(SpaceQuestions(needs), expected);
}

void TestSpaceCheck::needsAreSummedPerFileSystem() {
    // Outputs beside their sources: /a and /b share a file system, /c has one of its own.
    const TFileInfoArray files{clip("/a/one.avi", "00:00:10.0"), clip("/c/two.avi", "00:00:40.0"),
                               clip("/b/three.avi", "00:00:20.0"), clip("/a/bad.avi", "N/A")};
    const TCommonConversionParameters p = settings();
    QStringList asked;
    const QList<TVolumeNeed> needs = VolumeNeeds(files, p, [&asked](const QString& folder) {
        asked << folder;
        TVolumeInfo v;
        v.Known = true;
        v.Id = folder == QLatin1String("/c") ? 2 : 1;
        v.FreeBytes = v.Id * GiB;
        return v;
    });
    QCOMPARE(asked, (QStringList{"/a", "/c", "/b"}));  // each folder read once
    QCOMPARE(needs.size(), 2);
    QCOMPARE(needs.at(0).Folder, QStringLiteral("/a"));
    QCOMPARE(needs.at(0).NeedBytes,
             *EstimateOutputSize(files.at(0), p) + *EstimateOutputSize(files.at(2), p));
    QCOMPARE(needs.at(0).LargestSource, QStringLiteral("/b/three.avi"));
    QCOMPARE(needs.at(0).LargestBytes, *EstimateOutputSize(files.at(2), p));
    QCOMPARE(needs.at(1).Folder, QStringLiteral("/c"));
    QCOMPARE(needs.at(1).NeedBytes, *EstimateOutputSize(files.at(1), p));
    QCOMPARE(needs.at(1).Volume.FreeBytes, 2 * GiB);
}

void TestSpaceCheck::outputsInOneFolderGoToItsFileSystem() {
    TCommonConversionParameters p = settings();
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = QStringLiteral("/out/");
    const TFileInfoArray files{clip("/a/one.avi", "00:00:10.0"), clip("/c/two.avi", "00:00:40.0")};
    QStringList asked;
    const QList<TVolumeNeed> needs = VolumeNeeds(files, p, [&asked](const QString& folder) {
        asked << folder;
        TVolumeInfo v;
        v.Known = true;
        v.FreeBytes = 1;
        return v;
    });
    QCOMPARE(asked, QStringList{"/out/"});
    QCOMPARE(needs.size(), 1);
    QCOMPARE(needs.at(0).NeedBytes, EstimateRunSize(files, p));
    QCOMPARE(SpaceQuestions(needs).size(), 1);
}

void TestSpaceCheck::windowTextsFollowTheListAndTheSettings() {
    TFileInfoManager list;
    TOutputSizeView view(&list);
    const TCommonConversionParameters p = settings();
    QCOMPARE(view.TotalText(p), QString());  // no rows
    QCOMPARE(list.AddFileInfo(clip("/a/one.avi", "00:01:00.0")), int(TFileInfoManager::Added));
    const std::int64_t one = *EstimateOutputSize(clip("/a/one.avi", "00:01:00.0"), p);
    QCOMPARE(view.TotalText(p), "Output: about " + SizeText(one));
    QCOMPARE(view.FileText(p, 0), "about " + PanelSizeText(one));
    QCOMPARE(view.FileText(p, 1), QString());
    QCOMPARE(view.FileText(std::nullopt, 0), QString());

    // A second row counts as soon as it is there.
    list.AddFileInfo(clip("/a/two.avi", "00:10:00.0"));
    const std::int64_t two = *EstimateOutputSize(clip("/a/two.avi", "00:10:00.0"), p);
    QCOMPARE(view.TotalText(p), "Output: about " + SizeText(one + two));
    // Another bit rate gives another total; no device, no text.
    TCommonConversionParameters lower = p;
    lower.VideoBitRate = 100;
    QVERIFY(view.TotalText(lower) != view.TotalText(p));
    QCOMPARE(view.TotalText(std::nullopt), QString());
    list.Clear();
    QCOMPARE(view.TotalText(p), QString());
}

QTEST_GUILESS_MAIN(TestSpaceCheck)
#include "tst_spacecheck.moc"
