#include "common/helpers.h"

#include "common/MaskMatch.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace quenlix {

namespace {

// Seconds from 1601-01-01 to 1970-01-01, both UTC.
constexpr qint64 kFileTimeEpochOffsetSeconds = 11644473600LL;
constexpr qint64 kTicksPerSecond = 10000000LL;

using FolderIdentity = std::pair<dev_t, ino_t>;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void findInFolder(const QString& mask, const QString& folder, bool recursive, QStringList& list,
                  QStringList* unnamed, const std::vector<FolderIdentity>& ancestors) {
    if (folder.isEmpty()) return;
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');

    // Full paths are the names expanded against the folder, which becomes the current directory.
    QString absoluteDir = QDir::cleanPath(QDir::current().absoluteFilePath(dir));
    if (!absoluteDir.endsWith(QLatin1Char('/'))) absoluteDir += QLatin1Char('/');
    const QByteArray absoluteDirBytes = QFile::encodeName(absoluteDir);

    if (::chdir(absoluteDirBytes.constData()) != 0) return;

    std::vector<FolderIdentity> lineage = ancestors;
    struct stat self {};
    if (::stat(".", &self) == 0) lineage.emplace_back(self.st_dev, self.st_ino);

    std::unique_ptr<DIR, DirCloser> listing(::opendir("."));
    if (!listing) return;

    while (dirent* entry = ::readdir(listing.get())) {
        const char* rawName = entry->d_name;
        if (std::strcmp(rawName, ".") == 0 || std::strcmp(rawName, "..") == 0) continue;
        const QString name = QFile::decodeName(rawName);
        const QString fullPath = absoluteDir + name;
        // A name whose bytes are not valid in the system's encoding does not come back from its
        // text: no path built from it names the file. It is reported, never listed.
        if (QFile::encodeName(name) != QByteArray(rawName)) {
            struct stat info {};
            const bool folderEntry = ::stat(rawName, &info) == 0 && S_ISDIR(info.st_mode);
            if (unnamed != nullptr && (MatchesMask(name, mask) || (recursive && folderEntry)))
                unnamed->append(fullPath);
            continue;
        }
        if (MatchesMask(name, mask)) list.append(fullPath);
        if (!recursive) continue;

        // A link to a folder counts as a folder, as a shell search would see it; a folder that
        // is one of its own ancestors is skipped so that a looping link cannot recurse forever.
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        struct stat info {};
        if (::stat(rawName, &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        const FolderIdentity identity(info.st_dev, info.st_ino);
        bool seen = false;
        for (const FolderIdentity& ancestor : lineage) seen = seen || ancestor == identity;
        if (seen) continue;

        findInFolder(mask, fullPath, recursive, list, unnamed, lineage);
        if (::chdir(absoluteDirBytes.constData()) != 0) {
            const int error = errno;
            throw EInOutError(QStringLiteral("Cannot enter the folder '%1' again: %2")
                                  .arg(absoluteDir, errnoText(error)));
        }
    }
}

}  // namespace

qint64 FileSizeByName(const QString& name) {
    if (name.isEmpty()) return 0;
    struct stat info {};
    if (::stat(QFile::encodeName(name).constData(), &info) != 0) return 0;
    if (!S_ISREG(info.st_mode)) return 0;
    return static_cast<qint64>(info.st_size);
}

QDateTime FileTimeToLocalDateTime(std::uint64_t fileTime) {
    const qint64 ticks = static_cast<qint64>(fileTime / 10000ULL);  // milliseconds since 1601
    const qint64 msecsSinceUnixEpoch = ticks - kFileTimeEpochOffsetSeconds * 1000LL;
    // The local zone's rules for that date decide whether daylight saving time applies.
    return QDateTime::fromMSecsSinceEpoch(msecsSinceUnixEpoch, QTimeZone::utc()).toLocalTime();
}

std::uint64_t UnixTimeToFileTime(qint64 seconds, qint64 nanoseconds) {
    return static_cast<std::uint64_t>((seconds + kFileTimeEpochOffsetSeconds) * kTicksPerSecond +
                                      nanoseconds / 100);
}

QString FileCreationTimeText(const QString& name) {
    if (name.isEmpty()) return {};
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(name).constData(), 0, STATX_BTIME | STATX_MTIME,
                &info) != 0)
        return {};
    const statx_timestamp& moment = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    const QDateTime local =
        FileTimeToLocalDateTime(UnixTimeToFileTime(moment.tv_sec, moment.tv_nsec));
    return local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void CopyFileTimes(const QString& source, const QString& destination) {
    if (source.isEmpty() || destination.isEmpty()) return;
    struct stat info {};
    if (::stat(QFile::encodeName(source).constData(), &info) != 0) return;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(destination).constData(), times, 0);
}

void FindFilesByMask(const QString& mask, const QString& folder, bool recursive, QStringList& list,
                     QStringList* unnamed) {
    findInFolder(mask, folder, recursive, list, unnamed, {});
}

}  // namespace quenlix
