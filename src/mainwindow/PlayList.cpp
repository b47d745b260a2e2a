#include "mainwindow/PlayList.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QUrl>

namespace quenlix {

namespace {

// The user's data folder for an installed copy.
QString userDataFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Quenlix/");
}

// One line of a play list as text: UTF-8, or, for a list written by an older program in a
// single-byte code page, Latin-1.
QString decodeLine(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return QString::fromLatin1(bytes);
    return text;
}

}  // namespace

bool IsFolderWritable(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quenlix-write-XXXXXX")));
    return probe.open();
}

QString RememberedListPath() {
    const QString folder = programFolder();
    if (!IsInstalledCopy(folder) && IsFolderWritable(folder))
        return folder + QLatin1String(kRememberedListName);
    return userDataFolder() + QLatin1String(kRememberedListName);
}

bool WritePlayList(const QString& fileName, const QStringList& paths, QString* error) {
    auto fail = [&](const QString& reason) {
        if (error != nullptr)
            *error = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason);
        return false;
    };
    const QFileInfo target(fileName);
    if (!QDir().mkpath(target.absolutePath())) return fail(QStringLiteral("No such folder."));

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
    QByteArray bytes;
    for (const QString& path : paths) {
        // A name holding a line break would become two lines: it is written as a file address,
        // which players read as well and ReadPlayList turns back into the name.
        if (path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n'))) {
            bytes += QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
        } else {
            bytes += path.toUtf8();
        }
        bytes += "\r\n";
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

bool ReadPlayList(const QString& fileName, QStringList& paths, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error != nullptr)
            *error =
                QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);

    const QDir listFolder = QFileInfo(fileName).absoluteDir();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && bytes.at(end) != '\r' && bytes.at(end) != '\n') ++end;
        const QByteArray line = bytes.mid(start, end - start);
        if (end < n && bytes.at(end) == '\r') ++end;
        if (end < n && bytes.at(end) == '\n') ++end;
        start = end;

        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith("file://")) {
            const QUrl address = QUrl::fromEncoded(line);
            if (address.isLocalFile()) {
                paths.append(address.toLocalFile());
                continue;
            }
        }
        const QString path = decodeLine(line);
        paths.append(QDir::cleanPath(listFolder.absoluteFilePath(path)));
    }
    return true;
}

QString PlayListSaveName(const QString& chosen) {
    if (chosen.isEmpty()) return chosen;
    if (QFileInfo(chosen).suffix().isEmpty()) return chosen + QStringLiteral(".m3u");
    return chosen;
}

}  // namespace quenlix
