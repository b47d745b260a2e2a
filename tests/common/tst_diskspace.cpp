// The volume a folder lies on: its mount as the kernel lists it, and whether it is a removable
// device (a card, a stick, a player) to which a conversion may be fitted.

#include "common/DiskSpace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;

namespace {

// A mountinfo as the kernel writes it: the root, /home on another partition, a card with a
// blank in its name (\040), and a bind mount of the card's folder elsewhere.
const QByteArray kMountInfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "30 22 8:3 / /home rw,relatime shared:2 - ext4 /dev/sda3 rw\n"
    "41 22 179:1 / /media/ana/MY\\040CARD rw,nosuid - vfat /dev/mmcblk0p1 rw\n"
    "42 30 179:1 /music /home/ana/music rw - vfat /dev/mmcblk0p1 rw\n"
    "broken line\n";

void writeFile(const QString& path, const QByteArray& text) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

class TestDiskSpace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mountOf_data();
    void mountOf();
    void removable_data();
    void removable();
    void volumeOfATemporaryFolder();
};

void TestDiskSpace::mountOf_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("mountPoint");  // empty: none
    QTest::newRow("root") << "/usr/share" << 8 << 2 << "/";
    QTest::newRow("home") << "/home/ana/Videos" << 8 << 3 << "/home";
    QTest::newRow("home itself") << "/home" << 8 << 3 << "/home";
    QTest::newRow("blank in the name")
        << "/media/ana/MY CARD/VIDEO" << 179 << 1 << "/media/ana/MY CARD";
    QTest::newRow("bind mount") << "/home/ana/music/a" << 179 << 1 << "/home/ana/music";
    // A name that only starts like the mount point does not lie in it.
    QTest::newRow("prefix is not inside") << "/homework" << 8 << 3 << "";
    QTest::newRow("other device") << "/home/ana" << 9 << 9 << "";
}

void TestDiskSpace::mountOf() {
    QFETCH(QString, path);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, mountPoint);
    const std::optional<TMountEntry> mount =
        MountOf(path, static_cast<unsigned>(major), static_cast<unsigned>(minor), kMountInfo);
    if (mountPoint.isEmpty()) {
        QVERIFY2(!mount.has_value(), qPrintable(mount ? mount->MountPoint : QString()));
        return;
    }
    QVERIFY(mount.has_value());
    QCOMPARE(mount->MountPoint, mountPoint);
    QCOMPARE(int(mount->Major), major);
    QCOMPARE(int(mount->Minor), minor);
}

void TestDiskSpace::removable_data() {
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("device");     // major:minor
    QTest::addColumn<QString>("removable");  // the disk's sysfs flag, empty for none
    QTest::addColumn<bool>("partition");     // the device is a partition of that disk
    QTest::addColumn<bool>("expected");
    QTest::newRow("under /media") << "/media/ana/CARD"
                                  << "179:1"
                                  << "" << false << true;
    QTest::newRow("under /run/media") << "/run/media/ana/STICK"
                                      << "8:17"
                                      << "" << false << true;
    QTest::newRow("/media itself") << "/media"
                                   << "8:2"
                                   << "0" << false << false;
    QTest::newRow("removable disk") << "/mnt/player"
                                    << "8:16"
                                    << "1" << false << true;
    QTest::newRow("partition of removable disk") << "/mnt/player"
                                                 << "8:17"
                                                 << "1" << true << true;
    QTest::newRow("fixed disk") << "/home"
                                << "8:3"
                                << "0" << true << false;
    QTest::newRow("no sysfs entry") << "/srv"
                                    << "0:44"
                                    << "" << false << false;
}

void TestDiskSpace::removable() {
    QFETCH(QString, mountPoint);
    QFETCH(QString, device);
    QFETCH(QString, removable);
    QFETCH(bool, partition);
    QFETCH(bool, expected);
    QTemporaryDir sys;
    QVERIFY(sys.isValid());
    // /sys/dev/block/M:m links to the device's folder; a partition's folder lies in its disk's.
    const QString disk = sys.path() + QStringLiteral("/devices/disk");
    const QString folder = partition ? disk + QStringLiteral("/part1") : disk;
    QVERIFY(QDir().mkpath(folder));
    if (!removable.isEmpty()) writeFile(disk + QStringLiteral("/removable"), removable.toLatin1());
    if (partition) writeFile(folder + QStringLiteral("/partition"), "1\n");
    if (!device.startsWith(QLatin1String("0:"))) {
        QVERIFY(QDir().mkpath(sys.path() + QStringLiteral("/dev/block")));
        QVERIFY(QFile::link(folder, sys.path() + QStringLiteral("/dev/block/") + device));
    }
    const QStringList numbers = device.split(QLatin1Char(':'));
    const TMountEntry mount{mountPoint, numbers.at(0).toUInt(), numbers.at(1).toUInt()};
    QCOMPARE(IsRemovableMount(mount, sys.path()), expected);
}

void TestDiskSpace::volumeOfATemporaryFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder not made yet: the volume of the nearest one above it.
    const TVolumeInfo volume = VolumeOf(dir.path() + QStringLiteral("/not/yet"));
    QVERIFY(volume.Known);
    QVERIFY(!volume.MountPoint.isEmpty());
    QVERIFY(dir.path().startsWith(volume.MountPoint));
}

QTEST_GUILESS_MAIN(TestDiskSpace)
#include "tst_diskspace.moc"
