#include "common/MaskMatch.h"
#include "common/helpers.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

#include <dirent.h>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// The names of `folder` in the order the file system lists them, "." and ".." left out.
QStringList listedNames(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QStringLiteral(".") && name != QStringLiteral("..")) names.append(name);
    }
    ::closedir(dir);
    return names;
}

QStringList relativeTo(const QString& root, const QStringList& paths) {
    QStringList result;
    for (const QString& path : paths) result.append(path.mid(root.size()));
    return result;
}

}  // namespace

class FindFilesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp_;
    QString root_;  // the searched tree, ending in '/'

    void makeFile(const QString& relative) {
        QVERIFY(QDir(root_).mkpath(QFileInfo(root_ + relative).path()));
        QVERIFY(writeFile(root_ + relative, "x"));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(tmp_.isValid());
        root_ = QDir(tmp_.path()).canonicalPath() + QStringLiteral("/tree/");
        makeFile(QStringLiteral("clip.AVI"));
        makeFile(QStringLiteral("clip.avi.bak"));
        makeFile(QStringLiteral("b.avi"));
        makeFile(QStringLiteral("notes.txt"));
        makeFile(QStringLiteral("movies.avi/inner.avi"));
        makeFile(QStringLiteral("movies.avi/inner.mp4"));
        makeFile(QStringLiteral("deep/one/two/three.Avi"));
        makeFile(QStringLiteral("deep/one/other.mkv"));
        makeFile(QStringLiteral("deep/one/two/four.avi"));
        makeFile(QStringLiteral("deep/a.avi"));
        QVERIFY(QDir(root_).mkpath(QStringLiteral("empty")));
    }

    void matchesMask_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("matches");
        QTest::newRow("letter case") << "clip.AVI"
                                     << "*.avi" << true;
        QTest::newRow("longer extension") << "clip.avi.bak"
                                          << "*.avi" << false;
        QTest::newRow("two dots") << "a.b.avi"
                                  << "*.avi" << true;
        QTest::newRow("no extension") << "avi"
                                      << "*.avi" << false;
        QTest::newRow("only extension") << ".avi"
                                        << "*.avi" << true;
        QTest::newRow("star matches nothing") << ""
                                              << "*" << true;
        QTest::newRow("question mark one") << "a"
                                           << "?" << true;
        QTest::newRow("question mark not two") << "ab"
                                               << "?" << false;
        QTest::newRow("question mark not none") << ""
                                                << "?" << false;
        QTest::newRow("set") << "b.avi"
                             << "[abc].avi" << true;
        QTest::newRow("set misses") << "d.avi"
                                    << "[abc].avi" << false;
        QTest::newRow("range") << "c7"
                               << "[a-c][0-9]" << true;
        QTest::newRow("range ignores case") << "B1"
                                            << "[a-c]1" << true;
        QTest::newRow("range misses") << "d1"
                                      << "[a-c]1" << false;
        QTest::newRow("negated set") << "d.avi"
                                     << "[!abc].avi" << true;
        QTest::newRow("negated set misses") << "A.avi"
                                            << "[!abc].avi" << false;
        QTest::newRow("negated range") << "x"
                                       << "[!a-f]" << true;
        QTest::newRow("unclosed bracket is literal") << "[a"
                                                     << "[a" << true;
        QTest::newRow("backtracking") << "aXbXbc"
                                      << "a*b*c" << true;
        QTest::newRow("backtracking fails") << "aXbXb"
                                            << "a*b*c" << false;
        QTest::newRow("star in middle") << "movie.part1.avi"
                                        << "movie*.avi" << true;
        QTest::newRow("accented letters") << "\u00c9T\u00c9.AVI"
                                          << "\u00e9t\u00e9.avi" << true;
        QTest::newRow("whole name") << "xclip.avi"
                                    << "clip.avi" << false;
    }
    void matchesMask() {
        QFETCH(QString, name);
        QFETCH(QString, mask);
        QFETCH(bool, matches);
        QCOMPARE(MatchesMask(name, mask), matches);
    }

    void findsByMask_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("expected");  // relative to the tree, in any order
        QTest::newRow("flat") << "*.avi" << false << QStringList{"clip.AVI", "b.avi", "movies.avi"};
        QTest::newRow("recursive") << "*.avi" << true
                                   << QStringList{"clip.AVI",
                                                  "b.avi",
                                                  "movies.avi",
                                                  "movies.avi/inner.avi",
                                                  "deep/a.avi",
                                                  "deep/one/two/three.Avi",
                                                  "deep/one/two/four.avi"};
        QTest::newRow("other extension") << "*.MKV" << true << QStringList{"deep/one/other.mkv"};
        QTest::newRow("folders too") << "[d-e]*" << false << QStringList{"deep", "empty"};
        QTest::newRow("nothing") << "*.wmv" << true << QStringList{};
    }
    void findsByMask() {
        QFETCH(QString, mask);
        QFETCH(bool, recursive);
        QFETCH(QStringList, expected);
        ScopedCurrentDir keep;
        QStringList found;
        FindFilesByMask(mask, root_, recursive, found);
        QStringList relative = relativeTo(root_, found);
        QCOMPARE(found.size(), expected.size());
        for (const QString& path : found) QVERIFY2(path.startsWith(root_), qPrintable(path));
        relative.sort();
        expected.sort();
        QCOMPARE(relative, expected);
    }

    void keepsTheOrderTheFileSystemLists() {
        ScopedCurrentDir keep;
        QStringList found;
        FindFilesByMask(QStringLiteral("*"), root_, true, found);
        // Walk the tree with the listing order of each folder: an entry, then (for a folder)
        // what is inside it, then the next entry.
        QStringList expected;
        std::function<void(const QString&)> walk = [&](const QString& folder) {
            for (const QString& name : listedNames(folder)) {
                expected.append(folder + name);
                if (QFileInfo(folder + name).isDir()) walk(folder + name + QLatin1Char('/'));
            }
        };
        walk(root_);
        QCOMPARE(found, expected);
        // A matching folder comes before the matches inside it.
        QVERIFY(found.indexOf(root_ + "movies.avi") <
                found.indexOf(root_ + "movies.avi/inner.avi"));
    }

    void appendsToTheList() {
        ScopedCurrentDir keep;
        QStringList found{QStringLiteral("kept")};
        FindFilesByMask(QStringLiteral("*.mkv"), root_ + QStringLiteral("deep/one"), false, found);
        QCOMPARE(found, QStringList({"kept", root_ + "deep/one/other.mkv"}));
    }

    // The search never changes the process's working folder: other threads resolve relative
    // names against it meanwhile.
    void leavesTheWorkingFolderAlone_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("recursive");
        QTest::newRow("trailing separator") << "deep/" << true;
        QTest::newRow("no trailing separator") << "deep" << true;
        QTest::newRow("flat") << "deep" << false;
    }
    void leavesTheWorkingFolderAlone() {
        QFETCH(QString, folder);
        QFETCH(bool, recursive);
        ScopedCurrentDir keep;
        QVERIFY(QDir::setCurrent(tmp_.path()));
        const QString before = QDir::currentPath();
        // Another thread watches the working folder while the search runs.
        std::atomic<bool> searching{true};
        std::atomic<bool> moved{false};
        std::thread watcher([&] {
            while (searching) {
                if (QDir::currentPath() != before) moved = true;
            }
        });
        QStringList found;
        for (int i = 0; i < 200; ++i)
            FindFilesByMask(QStringLiteral("*.avi"), root_ + folder, recursive, found);
        searching = false;
        watcher.join();
        QCOMPARE(QDir::currentPath(), before);
        QVERIFY(!moved);
        QVERIFY(found.contains(root_ + QStringLiteral("deep/a.avi")));
    }

    void relativeFolderGivesFullPaths() {
        ScopedCurrentDir keep;
        QVERIFY(QDir::setCurrent(root_));
        QStringList found;
        FindFilesByMask(QStringLiteral("*.avi"), QStringLiteral("movies.avi"), false, found);
        QCOMPARE(found, QStringList{root_ + QStringLiteral("movies.avi/inner.avi")});
    }

    void nothingHappensWithoutAFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty name") << QString();
        QTest::newRow("missing folder") << QStringLiteral("/nonexistent/quenlix/folder");
        QTest::newRow("a file") << QStringLiteral("tree/clip.AVI");
    }
    void nothingHappensWithoutAFolder() {
        QFETCH(QString, folder);
        ScopedCurrentDir keep;
        QVERIFY(QDir::setCurrent(tmp_.path()));
        const QString before = QDir::currentPath();
        QStringList found{QStringLiteral("untouched")};
        FindFilesByMask(QStringLiteral("*"), folder, true, found);
        QCOMPARE(found, QStringList{QStringLiteral("untouched")});
        QCOMPARE(QDir::currentPath(), before);
    }

    void loopingLinkIsNotFollowedForever() {
        ScopedCurrentDir keep;
        const QString loopRoot = QDir(tmp_.path()).canonicalPath() + QStringLiteral("/loop/");
        QVERIFY(QDir().mkpath(loopRoot + QStringLiteral("sub")));
        QVERIFY(writeFile(loopRoot + QStringLiteral("sub/clip.avi"), "x"));
        QVERIFY(QFile::link(loopRoot, loopRoot + QStringLiteral("sub/back")));
        QStringList found;
        FindFilesByMask(QStringLiteral("*.avi"), loopRoot, true, found);
        QCOMPARE(found, QStringList{loopRoot + QStringLiteral("sub/clip.avi")});
    }
};

QTEST_GUILESS_MAIN(FindFilesTest)
#include "tst_findfiles.moc"
