#include "common/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace quenlix {

namespace {

// The device of `path`, or, for a path not made yet, of the nearest folder above it that exists.
std::optional<dev_t> deviceOf(QString path) {
    for (;;) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) return info.st_dev;
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path || parent.isEmpty()) return std::nullopt;
        path = parent;
    }
}

bool writableFolder(const QString& folder) {
    return QFileInfo(folder).isDir() &&
           ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// The trash folder `folder` is there as a folder, or can be made in the folder above it (which
// must exist: a trash folder is made on its own, never with the folders above it).
bool canHave(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isDir()) return true;
    if (info.exists() || info.isSymLink()) return false;  // a file, or a link to nothing
    return writableFolder(info.absolutePath());
}

// Where a trash folder that is to be made would be written: the folder itself when it is there,
// otherwise the nearest folder above it that is.
bool writableOrCreatable(const QString& folder) {
    QString path = folder;
    for (;;) {
        const QFileInfo info(path);
        if (info.isDir()) return writableFolder(path);
        if (info.exists()) return false;
        const QString parent = info.absolutePath();
        if (parent == path || parent.isEmpty()) return false;
        path = parent;
    }
}

QString homeTrashFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trash");
}

// Makes `folder` and the folders above it that are missing, each for its owner only.
bool makeOwnFolders(const QString& folder) {
    if (QFileInfo(folder).isDir()) return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makeOwnFolders(parent)) return false;
    return QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(folder).isDir();
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

TTrashPlace TrashPlaceFor(const QString& file) {
    TTrashPlace place;
    const QString path = QFileInfo(file).absoluteFilePath();
    struct stat own {};
    if (::lstat(QFile::encodeName(path).constData(), &own) != 0) return place;
    // The same steps as QFile::moveToTrash: on a file system other than the home's, the top
    // folder's administrator trash (a folder with the sticky bit, not a link) and then the
    // user's own trash folder there; failing both, and for the home's file system, the home
    // trash.
    const QStorageInfo storage(path);
    place.MountPoint = storage.rootPath();
    if (storage != QStorageInfo(QDir::home())) {
        const QString top = storage.rootPath();
        const QString uid = QString::number(::getuid());
        const QString admin = top + QStringLiteral("/.Trash");
        struct stat info {};
        if (::lstat(QFile::encodeName(admin).constData(), &info) == 0 && !S_ISLNK(info.st_mode) &&
            (info.st_mode & S_ISVTX) != 0 && S_ISDIR(info.st_mode)) {
            const QString folder = admin + QLatin1Char('/') + uid;
            if (canHave(folder)) place.Folder = folder;
        }
        if (place.Folder.isEmpty()) {
            const QString folder = top + QStringLiteral("/.Trash-") + uid;
            if (canHave(folder)) place.Folder = folder;
        }
    }
    if (place.Folder.isEmpty()) place.Folder = homeTrashFolder();
    const std::optional<dev_t> device = deviceOf(place.Folder);
    place.SameFileSystem = device && *device == own.st_dev;
    place.Writable = writableOrCreatable(place.Folder);
    return place;
}

TRemovalResult RemoveSource(const QString& file, bool forGoodWithoutTrash) {
    TRemovalResult result;
    const TTrashPlace place = TrashPlaceFor(file);
    if (place.Usable()) {
        result.ToTrash = true;
        // The home trash's data folder is the desktop's to have; a user who never had one gets it
        // as the desktop's programs make it (QFile::moveToTrash makes only the trash folder).
        if (place.Folder == homeTrashFolder() && !makeOwnFolders(QFileInfo(place.Folder).path())) {
            result.Error =
                QStringLiteral("the folder %1 cannot be made").arg(QFileInfo(place.Folder).path());
            return result;
        }
        QFile source(file);
        if (source.moveToTrash()) {
            result.Outcome = TRemoval::Trashed;
            result.TrashedAs = source.fileName();
        } else {
            result.Error = source.error() == QFileDevice::NoError
                               ? QStringLiteral("no trash folder could be made in %1")
                                     .arg(QFileInfo(place.Folder).path())
                               : source.errorString();
        }
        return result;
    }
    if (!forGoodWithoutTrash) {
        result.Outcome = TRemoval::KeptNoTrash;
        return result;
    }
    if (::unlink(QFile::encodeName(file).constData()) == 0) {
        result.Outcome = TRemoval::Deleted;
    } else {
        result.Error = errorText(errno);
    }
    return result;
}

}  // namespace quenlix
