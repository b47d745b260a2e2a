#pragma once

#include <QString>

#include <cstdint>

namespace quenlix {

// The file system a folder lies on, as far as a conversion's outputs are concerned.
struct TVolumeInfo {
    bool Known = false;          // the figures below could be read
    std::int64_t FreeBytes = 0;  // free for an ordinary user (what a conversion may fill)
    bool Fat = false;            // FAT12/16/32: no file of 4 GiB or more (exFAT has no such limit)
    std::uint64_t Id = 0;        // the device number: folders with one Id share their space
};

// The largest file a FAT file system can hold: 4 GiB less one byte.
inline constexpr std::int64_t kFatLargestFile = (std::int64_t{1} << 32) - 1;

// The file system of `folder` (statvfs and statfs). A folder not made yet is taken by the
// nearest folder above it that exists.
TVolumeInfo VolumeOf(const QString& folder);

}  // namespace quenlix
