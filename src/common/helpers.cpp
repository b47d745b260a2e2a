/*
 * Answers questions about files by name (size, creation time), copies their times and collects
 * paths that match a mask. The lookups use stat or statx and follow links, so a link gives its
 * target's values. Failures come back as 0, an empty text or no change, without an error. Creation
 * times pass through the 1601-based tick count on their way to local text.
 */
#include "common/helpers.h"

#include "common/FolderWalk.h"
#include "common/MaskMatch.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>

namespace quenlix {

namespace {

// Seconds from 1601-01-01 to 1970-01-01, both UTC.
constexpr qint64 kFileTimeEpochOffsetSeconds = 11644473600LL;
constexpr qint64 kTicksPerSecond = 10000000LL;

}  // namespace

qint64 FileSizeByName(const QString& name) {
    if (name.isEmpty()) return 0;
    struct stat info {};
    if (::stat(QFile::encodeName(name).constData(), &info) != 0) return 0;
    // Devices and pipes count as 0 too; ConversionRun::advance() skips a source whose size is 0.
    if (!S_ISREG(info.st_mode)) return 0;
    return static_cast<qint64>(info.st_size);
}

QDateTime FileTimeToLocalDateTime(std::uint64_t fileTime) {
    // Dividing before the cast keeps every input within qint64; 116444736000000000 gives
    // 11644473600000 here and 0 after the offset, which is 1970-01-01 UTC.
    const qint64 ticks = static_cast<qint64>(fileTime / 10000ULL);  // milliseconds since 1601
    const qint64 msecsSinceUnixEpoch = ticks - kFileTimeEpochOffsetSeconds * 1000LL;
    // The local zone's rules for that date decide whether daylight saving time applies.
    return QDateTime::fromMSecsSinceEpoch(msecsSinceUnixEpoch, QTimeZone::utc()).toLocalTime();
}

std::uint64_t UnixTimeToFileTime(qint64 seconds, qint64 nanoseconds) {
    // One second and 250 ns give 116444736010000002, the remaining 50 ns being dropped.
    return static_cast<std::uint64_t>((seconds + kFileTimeEpochOffsetSeconds) * kTicksPerSecond +
                                      nanoseconds / 100);
}

QString FileCreationTimeText(const QString& name) {
    if (name.isEmpty()) return {};
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(name).constData(), 0, STATX_BTIME | STATX_MTIME,
                &info) != 0)
        return {};
    // Asking for the birth time does not ensure it; stx_mask tells whether it was filled in.
    const statx_timestamp& moment = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    const QDateTime local =
        FileTimeToLocalDateTime(UnixTimeToFileTime(moment.tv_sec, moment.tv_nsec));
    return local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void CopyFileTimes(const QString& source, const QString& destination) {
    if (source.isEmpty() || destination.isEmpty()) return;
    struct stat info {};
    if (::stat(QFile::encodeName(source).constData(), &info) != 0) return;
    // utimensat expects the access time first, then the modification time.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(destination).constData(), times, 0);
}

void FindFilesByMask(const QString& mask, const QString& folder, bool recursive, QStringList& list,
                     QStringList* unnamed) {
    TWalkRules rules;
    rules.Takes = [&mask](const QString& name) { return MatchesMask(name, mask); };
    rules.Recursive = recursive;
    rules.ListFolders = true;
    const TFolderWalk walk = WalkFolder(folder, rules);
    list += walk.Paths;
    if (unnamed == nullptr) return;
    // Other walk problems are dropped here, so the caller does not hear of them.
    for (const TWalkProblem& problem : walk.Problems) {
        if (problem.Reason == NotUtf8NameReason() || problem.Reason == NotUtf8FolderReason())
            unnamed->append(problem.Path);
    }
}

}  // namespace quenlix
