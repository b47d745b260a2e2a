#include "platform/DesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace quenlix {

namespace {

// The key=value lines of each [group] of a desktop or mimeapps.list file.
using Groups = QHash<QString, QHash<QString, QString>>;

Groups readGroups(const QString& path) {
    Groups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
    QTextStream in(&file);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || group.isEmpty()) continue;
        QHash<QString, QString>& keys = groups[group];
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

QStringList listOf(const QString& value) {
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QStringList pathList(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    QStringList folders =
        (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (QString& f : folders) f = QDir::cleanPath(f);
    return folders;
}

QString homeFolder(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    return QDir::cleanPath(value.isEmpty() ? QDir::homePath() + fallback : value);
}

// Whether a desktop entry names a program that can be started: an application, not hidden,
// with a command (or started over D-Bus), whose TryExec program, if named, is there.
bool launchable(const QHash<QString, QString>& entry) {
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application")) return false;
    if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true")) return false;
    if (entry.value(QStringLiteral("Exec")).isEmpty() &&
        entry.value(QStringLiteral("DBusActivatable")) != QLatin1String("true"))
        return false;
    const QString tryExec = entry.value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty()) {
        if (QFileInfo(tryExec).isAbsolute()) return QFileInfo(tryExec).isExecutable();
        return !QStandardPaths::findExecutable(tryExec).isEmpty();
    }
    return true;
}

// Every type's applications, by desktop file name, with mimeapps.list applied.
QHash<QString, QSet<QString>> associations(const QStringList& configFolders,
                                           const QStringList& dataFolders,
                                           const QStringList& desktops) {
    // The installed applications: the first folder that has a name wins.
    QHash<QString, QHash<QString, QString>> installed;
    for (const QString& data : dataFolders) {
        const QString root = data + QStringLiteral("/applications");
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(root).relativeFilePath(path);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (installed.contains(id)) continue;
            installed.insert(id, readGroups(path).value(QStringLiteral("Desktop Entry")));
        }
    }

    QHash<QString, QSet<QString>> byType;
    for (auto it = installed.cbegin(); it != installed.cend(); ++it) {
        for (const QString& type : listOf(it.value().value(QStringLiteral("MimeType"))))
            byType[type].insert(it.key());
    }

    QStringList lists;
    const auto addLists = [&](const QString& folder) {
        for (const QString& desktop : desktops)
            lists << folder + QLatin1Char('/') + desktop.toLower() +
                         QStringLiteral("-mimeapps.list");
        lists << folder + QStringLiteral("/mimeapps.list");
    };
    for (const QString& config : configFolders) addLists(config);
    for (const QString& data : dataFolders) addLists(data + QStringLiteral("/applications"));
    QHash<QString, QSet<QString>> removed;
    for (const QString& list : lists) {
        const Groups groups = readGroups(list);
        for (const char* added : {"Added Associations", "Default Applications"}) {
            const auto keys = groups.value(QLatin1String(added));
            for (auto it = keys.cbegin(); it != keys.cend(); ++it)
                for (const QString& id : listOf(it.value())) byType[it.key()].insert(id);
        }
        const auto keys = groups.value(QStringLiteral("Removed Associations"));
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            for (const QString& id : listOf(it.value())) removed[it.key()].insert(id);
    }

    for (auto it = byType.begin(); it != byType.end(); ++it) {
        it.value().subtract(removed.value(it.key()));
        for (auto id = it.value().begin(); id != it.value().end();) {
            const auto entry = installed.constFind(*id);
            if (entry == installed.cend() || !launchable(entry.value()))
                id = it.value().erase(id);
            else
                ++id;
        }
    }
    return byType;
}

}  // namespace

TDesktopApplications TDesktopApplications::FromEnvironment() {
    QStringList config{homeFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"))};
    config += pathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    QStringList data{homeFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"))};
    data += pathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return TDesktopApplications(config, data, desktops);
}

TDesktopApplications::TDesktopApplications(QStringList configFolders, QStringList dataFolders,
                                           QStringList desktops)
    : configFolders_(std::move(configFolders)),
      dataFolders_(std::move(dataFolders)),
      desktops_(std::move(desktops)) {}

QStringList TDesktopApplications::ApplicationsFor(const QString& mimeType) const {
    const QSet<QString> ids = associations(configFolders_, dataFolders_, desktops_).value(mimeType);
    return QStringList(ids.cbegin(), ids.cend());
}

bool TDesktopApplications::CanOpen(const QString& path) const {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // A kind the database cannot name (no database installed) cannot be looked up: the desktop
    // decides then.
    if (!type.isValid() || type.isDefault()) return true;
    QStringList kinds{type.name()};
    kinds += type.aliases();
    kinds += type.allAncestors();
    kinds.removeAll(QStringLiteral("application/octet-stream"));
    const auto byType = associations(configFolders_, dataFolders_, desktops_);
    for (const QString& kind : kinds)
        if (!byType.value(kind).isEmpty()) return true;
    return false;
}

bool TDesktopApplications::HasFileManager() const {
    return !ApplicationsFor(QStringLiteral("inode/directory")).isEmpty();
}

}  // namespace quenlix
