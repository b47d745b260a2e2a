#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <mutex>

namespace quenlix {

namespace {

std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}

QString& folderOverride() {
    static QString folder;
    return folder;
}

QString withTrailingSeparator(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// The folder of the running executable as the kernel names it: every symbolic link on the way
// (bin/marvessa -> ../lib/quenlix/marvessa) is already followed, and the name the program was
// started by (argv[0], a PATH lookup, a relative path) plays no part. Empty when the kernel does
// not say (no /proc).
QString executableFolder() {
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) return QString();
    const QString exe = QFile::decodeName(QByteArray(buffer, static_cast<int>(length)));
    return QFileInfo(exe).absolutePath();
}

}  // namespace

QString programFolder() {
    {
        std::lock_guard<std::mutex> lock(folderMutex());
        if (!folderOverride().isEmpty()) return folderOverride();
    }
    const QString folder = executableFolder();
    if (!folder.isEmpty()) return withTrailingSeparator(folder);
    if (QCoreApplication::instance() != nullptr)
        return withTrailingSeparator(QCoreApplication::applicationDirPath());
    return QStringLiteral("./");
}

void setProgramFolder(const QString& folder) {
    std::lock_guard<std::mutex> lock(folderMutex());
    folderOverride() = folder.isEmpty() ? QString() : withTrailingSeparator(folder);
}

bool IsInstalledCopy(const QString& folder) {
    const QString clean = QFileInfo(folder).canonicalFilePath();
    const QString path = clean.isEmpty() ? QDir::cleanPath(folder) : clean;
    for (const char* prefix : {"/usr/", "/opt/"}) {
        if (path.startsWith(QLatin1String(prefix))) return true;
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return info.st_uid != ::geteuid();
}

QString encoderPath() {
    return programFolder() + QStringLiteral("encoder/encoder");
}

}  // namespace quenlix
