#include "common/DiskSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace quenlix {

namespace {

// statfs's f_type of the kernel's FAT drivers (vfat and msdos); exFAT has a type of its own.
constexpr unsigned long kMsdosSuperMagic = 0x4d44;

// A field of mountinfo with its escapes undone: the kernel writes a blank, a tab, a newline and a
// backslash in a path as \040, \011, \012 and \134.
QByteArray unescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && code >= 0 && code < 256) {
                out.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return out;
}

// Whether `path` is `folder` or lies inside it.
bool liesIn(const QString& path, const QString& folder) {
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The first line of a small sysfs file, trimmed; empty when it cannot be read.
QByteArray readSysLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readLine(64).trimmed();
}

}  // namespace

std::optional<TMountEntry> MountOf(const QString& path, unsigned major, unsigned minor,
                                   const QByteArray& mountInfo) {
    std::optional<TMountEntry> best;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields] - type source ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) continue;
        const QList<QByteArray> device = fields.at(2).split(':');
        if (device.size() != 2) continue;
        bool majorOk = false;
        bool minorOk = false;
        const unsigned entryMajor = device.at(0).toUInt(&majorOk);
        const unsigned entryMinor = device.at(1).toUInt(&minorOk);
        if (!majorOk || !minorOk || entryMajor != major || entryMinor != minor) continue;
        const QString mountPoint = QFile::decodeName(unescapeMountField(fields.at(4)));
        if (!liesIn(path, mountPoint)) continue;
        if (!best || mountPoint.size() > best->MountPoint.size())
            best = TMountEntry{mountPoint, entryMajor, entryMinor};
    }
    return best;
}

bool IsRemovableMount(const TMountEntry& mount, const QString& sysRoot) {
    // Strictly below: the desktop mounts each device in a folder of its own there.
    for (const QString& place : {QStringLiteral("/media"), QStringLiteral("/run/media")})
        if (mount.MountPoint != place && liesIn(mount.MountPoint, place)) return true;
    const QString block =
        QStringLiteral("%1/dev/block/%2:%3").arg(sysRoot).arg(mount.Major).arg(mount.Minor);
    if (readSysLine(block + QStringLiteral("/removable")) == "1") return true;
    // A partition has no "removable" of its own: its disk, the folder above it, has.
    return QFileInfo::exists(block + QStringLiteral("/partition")) &&
           readSysLine(block + QStringLiteral("/../removable")) == "1";
}

TVolumeInfo VolumeOf(const QString& folder) {
    TVolumeInfo volume;
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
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
    volume.FreeBytes =
        static_cast<std::int64_t>(space.f_bavail) * static_cast<std::int64_t>(space.f_frsize);
    volume.Fat = static_cast<unsigned long>(kind.f_type) == kMsdosSuperMagic;
    volume.Id = static_cast<std::uint64_t>(info.st_dev);
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (mounts.open(QIODevice::ReadOnly)) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (const std::optional<TMountEntry> mount =
                MountOf(canonical.isEmpty() ? existing : canonical, major(info.st_dev),
                        minor(info.st_dev), mounts.readAll())) {
            volume.MountPoint = mount->MountPoint;
            volume.Removable = IsRemovableMount(*mount);
        }
    }
    return volume;
}

}  // namespace quenlix
