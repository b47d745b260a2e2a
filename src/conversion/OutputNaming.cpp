#include "conversion/OutputNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace quenlix::OutputNaming {

namespace {

// The text up to and including the last separator of `path` (empty for a bare name).
QString folderPart(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString namePart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// `name` with its extension (from its last ".") replaced by `extension` (which has its point).
QString withExtension(const QString& name, const QString& extension) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + extension;
}

}  // namespace

QString Extension(const QString& format) {
    // Container names of the encoder that are not themselves the extension players look for.
    static const QHash<QString, QString> extensions = {
        {QStringLiteral("psp"), QStringLiteral("mp4")},
        {QStringLiteral("ipod"), QStringLiteral("m4v")},
        {QStringLiteral("matroska"), QStringLiteral("mkv")},
        {QStringLiteral("mpegts"), QStringLiteral("ts")},
        {QStringLiteral("mpeg"), QStringLiteral("mpg")},
        {QStringLiteral("vcd"), QStringLiteral("mpg")},
        {QStringLiteral("svcd"), QStringLiteral("vob")},
        {QStringLiteral("dvd"), QStringLiteral("vob")},
        {QStringLiteral("mpeg1video"), QStringLiteral("m1v")},
        {QStringLiteral("mpeg2video"), QStringLiteral("m2v")},
        {QStringLiteral("asf_stream"), QStringLiteral("asf")},
        {QStringLiteral("avm2"), QStringLiteral("swf")},
        {QStringLiteral("mjpeg"), QStringLiteral("mjpg")},
        {QStringLiteral("yuv4mpegpipe"), QStringLiteral("y4m")},
    };
    return QStringLiteral(".") + extensions.value(format, format);
}

QString DestinationFor(const QString& source, const TCommonConversionParameters& parameters) {
    QString name = withExtension(namePart(source), Extension(parameters.FileFormat));
    QString folder = parameters.DestinationMode == TDestinationMode::DestinationFolder
                         ? parameters.DestinationFolder
                         : folderPart(source);
    if (folder.isEmpty()) return name;
    // Exactly one separator between folder and name, whether the folder ends in none or several.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString NextName(const QString& destination, const QString& format) {
    // "_1" goes before the extension the destination already has, so a "psp" output stays .mp4.
    const QString name = namePart(destination);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? Extension(format) : name.mid(dot);
    return folderPart(destination) + stem + QStringLiteral("_1") + extension;
}

QString FreeName(QString destination, const QString& format,
                 const std::function<bool(const QString&)>& taken) {
    do {
        destination = NextName(destination, format);
    } while (taken(destination));
    return destination;
}

bool SameFile(const QString& a, const QString& b) {
    // Two existing paths are one file when they lead to one device and inode: another spelling
    // of a folder, a link, or another letter case on a file system that ignores case. Letter
    // case alone decides nothing: elsewhere CAM.MP4 and CAM.mp4 are two files.
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool Exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString TemporaryName(const QString& destination, const QString& tag) {
    constexpr qsizetype kLongestName = 255;  // bytes in one file name on the usual file systems
    const QByteArray path = QFile::encodeName(destination);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash + 1);
    QByteArray name = path.mid(slash + 1);
    const QByteArray suffix = '.' + tag.toLatin1() + ".part";
    const qsizetype room = kLongestName - 1 - suffix.size();
    if (name.size() > room) {
        qsizetype cut = room;
        // Not inside a character: continuation bytes of UTF-8 are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name.at(cut)) & 0xC0) == 0x80) --cut;
        name.truncate(cut);
    }
    return QFile::decodeName(folder + '.' + name + suffix);
}

}  // namespace quenlix::OutputNaming
