// The desktop's trash as the run uses it: which trash folder a file would go to, whether moving
// it there is a rename on its own file system, and what RemoveSource then does. The home trash
// lies in a data folder of the test's own; the other file systems are tmpfs mounts made by the
// test (those rows are skipped where mounting is refused).

#include "TestSupport.h"

#include "common/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

using namespace quenlix;
using namespace quenlix::test;

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `folder`, hidden ones included, as paths relative to it.
QStringList filesBelow(const QString& folder) {
    QStringList found;
    const QDir base(folder);
    const std::function<void(const QString&)> walk = [&](const QString& path) {
        for (const QFileInfo& entry :
             QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink())
                walk(entry.filePath());
            else
                found << base.relativeFilePath(entry.filePath());
        }
    };
    walk(folder);
    found.sort();
    return found;
}

}  // namespace

class TestTrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void placeAndRemoval_data();
    void placeAndRemoval();
    void qtNeverCopiesAcrossFileSystems();

private:
    QTemporaryDir dir_;
};

void TestTrash::initTestCase() {
    QVERIFY(dir_.isValid());
}

void TestTrash::placeAndRemoval_data() {
    // Where the file lies: "home" (the home's file system) or "stick" (a tmpfs of its own), and
    // what the stick's top folder holds beforehand.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("top");     // "", "admin" (.Trash, sticky), "admin unsticky",
                                          // "blocked" (a file where .Trash-UID goes), "read-only"
    QTest::addColumn<QString>("data");    // the data home: "made", "missing" or "on the stick"
    QTest::addColumn<QString>("folder");  // the trash folder expected: STICK, DATA, UID stand in
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("forGood");
    QTest::addColumn<int>("outcome");
    const int trashed = int(TRemoval::Trashed);
    const int kept = int(TRemoval::KeptNoTrash);
    const int deleted = int(TRemoval::Deleted);
    const int failed = int(TRemoval::Failed);
    QTest::newRow("home trash") << "home"
                                << ""
                                << "made"
                                << "DATA/Trash" << true << false << trashed;
    QTest::newRow("home trash, its data folder not made yet")
        << "home"
        << ""
        << "missing"
        << "DATA/Trash" << true << false << trashed;
    QTest::newRow("home trash on another file system: kept")
        << "home"
        << ""
        << "on the stick"
        << "DATA/Trash" << false << false << kept;
    QTest::newRow("home trash on another file system: deleted for good")
        << "home"
        << ""
        << "on the stick"
        << "DATA/Trash" << false << true << deleted;
    QTest::newRow("a stick's own trash folder, made there")
        << "stick"
        << ""
        << "made"
        << "STICK/.Trash-UID" << true << false << trashed;
    QTest::newRow("a stick's administrator trash")
        << "stick"
        << "admin"
        << "made"
        << "STICK/.Trash/UID" << true << false << trashed;
    QTest::newRow("an administrator trash without the sticky bit is passed over")
        << "stick"
        << "admin unsticky"
        << "made"
        << "STICK/.Trash-UID" << true << false << trashed;
    QTest::newRow("a stick where no trash folder can be made: kept")
        << "stick"
        << "blocked"
        << "made"
        << "DATA/Trash" << false << false << kept;
    QTest::newRow("a stick where no trash folder can be made: deleted for good")
        << "stick"
        << "blocked"
        << "made"
        << "DATA/Trash" << false << true << deleted;
    QTest::newRow("a read-only stick: deleting fails and says why")
        << "stick"
        << "read-only"
        << "made"
        << "DATA/Trash" << false << true << failed;
}

void TestTrash::placeAndRemoval() {
    QFETCH(QString, where);
    QFETCH(QString, top);
    QFETCH(QString, data);
    QFETCH(QString, folder);
    QFETCH(bool, usable);
    QFETCH(bool, forGood);
    QFETCH(int, outcome);

    static int round = 0;
    const QString base = dir_.filePath(QStringLiteral("round%1").arg(++round));
    const QString home = base + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(home));
    ScopedTmpfs tmpfs;
    const QString stick = base + QStringLiteral("/stick");
    const bool needsStick =
        where == QLatin1String("stick") || data == QLatin1String("on the stick");
    if (needsStick) {
        QString why;
        if (!tmpfs.mount(stick, QStringLiteral("4m"), &why))
            QSKIP(qPrintable("a tmpfs cannot be mounted here: " + why));
    }
    ScopedTrashHome trash(home);
    // The data home the row asks for, in place of the one ScopedTrashHome made.
    QString dataHome = trash.dataHome();
    if (data == QLatin1String("missing")) {
        dataHome = home + QStringLiteral("/not yet/share");
    } else if (data == QLatin1String("on the stick")) {
        dataHome = stick + QStringLiteral("/share");
        QVERIFY(QDir().mkpath(dataHome));
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));

    const QString uid = QString::number(::getuid());
    if (top == QLatin1String("admin") || top == QLatin1String("admin unsticky")) {
        QVERIFY(QDir().mkdir(stick + QStringLiteral("/.Trash")));
        const mode_t mode = top == QLatin1String("admin") ? 01777 : 0777;
        QCOMPARE(::chmod(QFile::encodeName(stick + QStringLiteral("/.Trash")).constData(), mode),
                 0);
    } else if (top == QLatin1String("blocked")) {
        QVERIFY(writeFile(stick + QStringLiteral("/.Trash-") + uid, "not a folder"));
    }
    const QString sourceFolder = where == QLatin1String("stick") ? stick : home + "/Videos";
    QVERIFY(QDir().mkpath(sourceFolder));
    const QString source = sourceFolder + QStringLiteral("/holiday clip.avi");
    QVERIFY(writeFile(source, "the user's video"));
    const QString identity = fileIdentity(source);
    if (top == QLatin1String("read-only")) {
        QCOMPARE(::mount("tmpfs", QFile::encodeName(stick).constData(), "tmpfs",
                         MS_REMOUNT | MS_RDONLY, "size=4m"),
                 0);
    }
    const QStringList stickBefore = needsStick ? filesBelow(stick) : QStringList();

    const TTrashPlace place = TrashPlaceFor(source);
    folder.replace(QStringLiteral("STICK"), stick)
        .replace(QStringLiteral("DATA"), dataHome)
        .replace(QStringLiteral("UID"), uid);
    QCOMPARE(place.Folder, folder);
    QCOMPARE(place.Usable(), usable);
    QCOMPARE(place.MountPoint,
             where == QLatin1String("stick") ? stick : QStorageInfo(home).rootPath());
    // Nothing was made by looking.
    if (needsStick) QCOMPARE(filesBelow(stick), stickBefore);
    QCOMPARE(QFileInfo::exists(dataHome), data != QLatin1String("missing"));

    const TRemovalResult removal = RemoveSource(source, forGood);
    QCOMPARE(int(removal.Outcome), outcome);
    switch (removal.Outcome) {
        case TRemoval::Trashed: {
            QVERIFY(!QFileInfo::exists(source));
            QCOMPARE(removal.TrashedAs, folder + QStringLiteral("/files/holiday clip.avi"));
            // Renamed: the file in the trash is the source itself.
            QCOMPARE(fileIdentity(removal.TrashedAs), identity);
            QVERIFY(QFileInfo::exists(folder + QStringLiteral("/info/holiday clip.avi.trashinfo")));
            if (data == QLatin1String("missing")) {
                // The data folder is made for its owner only.
                QCOMPARE(
                    QFileInfo(dataHome).permissions() & (QFile::ReadGroup | QFile::ReadOther |
                                                         QFile::WriteGroup | QFile::WriteOther),
                    QFile::Permissions());
            }
            break;
        }
        case TRemoval::KeptNoTrash:
            QCOMPARE(fileIdentity(source), identity);
            QCOMPARE(contentOf(source), QByteArray("the user's video"));
            break;
        case TRemoval::Deleted:
            QVERIFY(!QFileInfo::exists(source));
            break;
        case TRemoval::Failed:
            QCOMPARE(fileIdentity(source), identity);
            QVERIFY(!removal.ToTrash);
            QCOMPARE(removal.Error, QString::fromLocal8Bit(std::strerror(EROFS)));
            break;
    }
    if (removal.Outcome != TRemoval::Trashed) {
        // Nothing went into any trash: no copy anywhere.
        QCOMPARE(QDir(dataHome + QStringLiteral("/Trash/files")).entryList(QDir::Files),
                 QStringList());
        if (needsStick && where == QLatin1String("stick") && removal.Outcome != TRemoval::Deleted)
            QCOMPARE(filesBelow(stick), stickBefore);
    }
    if (top == QLatin1String("read-only"))
        QCOMPARE(
            ::mount("tmpfs", QFile::encodeName(stick).constData(), "tmpfs", MS_REMOUNT, "size=4m"),
            0);
    QVERIFY(tmpfs.unmount());
}

void TestTrash::qtNeverCopiesAcrossFileSystems() {
    // The rule above rests on this: where the trash QFile::moveToTrash picks is on another file
    // system (here the home's data folder on a stick, the file on the home's disk), it fails
    // rather than copy, and leaves the file where it was.
    const QString base = dir_.filePath(QStringLiteral("qt"));
    ScopedTmpfs tmpfs;
    QString why;
    if (!tmpfs.mount(base + QStringLiteral("/stick"), QStringLiteral("4m"), &why))
        QSKIP(qPrintable("a tmpfs cannot be mounted here: " + why));
    ScopedTrashHome trash(base + QStringLiteral("/home"));
    const QString dataHome = base + QStringLiteral("/stick/share");
    QVERIFY(QDir().mkpath(dataHome));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString source = base + QStringLiteral("/home/clip.avi");
    QVERIFY(writeFile(source, QByteArray(100000, 'v')));
    const QString identity = fileIdentity(source);
    QFile file(source);
    QVERIFY(!file.moveToTrash());
    QCOMPARE(fileIdentity(source), identity);
    QCOMPARE(QDir(dataHome + QStringLiteral("/Trash/files")).entryList(QDir::Files), QStringList());
    QVERIFY(tmpfs.unmount());
}

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
