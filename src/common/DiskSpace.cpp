/*
 * Climbs from the given folder to the nearest directory that exists, then fills one TVolumeInfo
 * from statvfs, statfs and stat; if any of them fails, the defaults come back with Known still
 * false.
 */
#include "common/DiskSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace quenlix {

namespace {

// statfs's f_type of the kernel's FAT drivers (vfat and msdos); exFAT has a type of its own.
constexpr unsigned long kMsdosSuperMagic = 0x4d44;

}  // namespace

TVolumeInfo VolumeOf(const QString& folder) {
    TVolumeInfo volume;
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        // The parent of "/" is "/" again, so without this test the climb would never end.
        if (parent == existing) return volume;
        existing = parent;
    }
    const QByteArray path = QFile::encodeName(existing);
    struct statvfs space {};
    struct statfs kind {};
    struct stat info {};
    if (::statvfs(path.constData(), &space) != 0 || ::statfs(path.constData(), &kind) != 0 ||
        ::stat(path.constData(), &info) != 0)
        return volume;
    volume.Known = true;
    // Free blocks are counted in units of f_frsize: 1000 blocks of 4096 bytes give 4096000.
    volume.FreeBytes =
        static_cast<std::int64_t>(space.f_bavail) * static_cast<std::int64_t>(space.f_frsize);
    volume.Fat = static_cast<unsigned long>(kind.f_type) == kMsdosSuperMagic;
    volume.Id = static_cast<std::uint64_t>(info.st_dev);
    return volume;
}

}  // namespace quenlix
