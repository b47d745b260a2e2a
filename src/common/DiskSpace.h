#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace quenlix {

// The file system a folder lies on, as far as a conversion's outputs are concerned.
struct TVolumeInfo {
    bool Known = false;          // the figures below could be read
    std::int64_t FreeBytes = 0;  // free for an ordinary user (what a conversion may fill)
    bool Fat = false;            // FAT12/16/32: no file of 4 GiB or more (exFAT has no such limit)
    std::uint64_t Id = 0;        // the device number: folders with one Id share their space
    // A card, a stick or a player plugged in: mounted where the desktop mounts such devices
    // (under /media or /run/media), or on a disk the kernel calls removable.
    bool Removable = false;
    QString MountPoint;  // where the file system is mounted; empty when it cannot be read
};

// The largest file a FAT file system can hold: 4 GiB less one byte.
inline constexpr std::int64_t kFatLargestFile = (std::int64_t{1} << 32) - 1;

// The file system of `folder` (statvfs and statfs). A folder not made yet is taken by the
// nearest folder above it that exists.
TVolumeInfo VolumeOf(const QString& folder);

// The mount of a file system, as /proc/self/mountinfo lists it.
struct TMountEntry {
    QString MountPoint;
    unsigned Major = 0;
    unsigned Minor = 0;
};

// The mount under which `path` (absolute, clean) lies on the device `major`:`minor`, read from
// the text of a mountinfo file: of the entries of that device, the one with the longest mount
// point that holds the path. nullopt when none does.
std::optional<TMountEntry> MountOf(const QString& path, unsigned major, unsigned minor,
                                   const QByteArray& mountInfo);

// Whether the file system mounted as `mount` is on a removable device: its mount point lies
// under /media or /run/media, or the block device (or, for a partition, its disk) has a
// "removable" of 1 in sysfs below `sysRoot` ("/sys" on a running system).
bool IsRemovableMount(const TMountEntry& mount, const QString& sysRoot = QStringLiteral("/sys"));

}  // namespace quenlix
