#include "encoder/VideoExtensions.h"

#include <QFileInfo>

namespace quenlix {

QStringList VideoFileExtensions() {
    // Every one of these is a container FFmpeg's demuxers open by its content, whatever the
    // name says; "divx" is AVI under another name, "mts"/"m2ts" are camcorder transport streams,
    // "vcd" and "vob" are MPEG program streams.
    static const QStringList extensions{
        QStringLiteral("3g2"),  QStringLiteral("3gp"), QStringLiteral("avi"),
        QStringLiteral("asf"),  QStringLiteral("flv"), QStringLiteral("m4v"),
        QStringLiteral("mp4"),  QStringLiteral("vob"), QStringLiteral("vcd"),
        QStringLiteral("wmv"),  QStringLiteral("mov"), QStringLiteral("mkv"),
        QStringLiteral("webm"), QStringLiteral("ts"),  QStringLiteral("m2ts"),
        QStringLiteral("mts"),  QStringLiteral("mpg"), QStringLiteral("mpeg"),
        QStringLiteral("ogv"),  QStringLiteral("f4v"), QStringLiteral("divx"),
        QStringLiteral("dv")};
    return extensions;
}

QString VideoFilePatterns() {
    QStringList patterns;
    for (const QString& extension : VideoFileExtensions())
        patterns.append(QStringLiteral("*.") + extension);
    return patterns.join(QLatin1Char(';'));
}

bool IsVideoFileName(const QString& path) {
    return VideoFileExtensions().contains(QFileInfo(path).suffix().toLower());
}

}  // namespace quenlix
