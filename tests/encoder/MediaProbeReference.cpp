#include "MediaProbeReference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtDebug>

namespace quenlix::test {

namespace {

double rational(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts.at(1).toDouble() == 0) {
        return 0;
    }
    return parts.at(0).toDouble() / parts.at(1).toDouble();
}

}  // namespace

ReferenceProbe ffprobe(const QString& path) {
    ReferenceProbe result;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration,bit_rate:stream=codec_type,codec_name,width,"
                                  "height,r_frame_rate,sample_rate,channels:stream_disposition="
                                  "attached_pic"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << "ffprobe failed on" << path << process.readAllStandardError();
        return result;
    }
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    result.durationSeconds = format.value(QStringLiteral("duration")).toString().toDouble();
    result.bitRateKbps = format.value(QStringLiteral("bit_rate")).toString().toDouble() / 1000;
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        const bool attached = stream.value(QStringLiteral("disposition"))
                                  .toObject()
                                  .value(QStringLiteral("attached_pic"))
                                  .toInt() != 0;
        if (type == QLatin1String("video") && !attached && result.videoCodec.isEmpty()) {
            result.videoCodec = stream.value(QStringLiteral("codec_name")).toString();
            result.width = stream.value(QStringLiteral("width")).toInt();
            result.height = stream.value(QStringLiteral("height")).toInt();
            result.frameRate = rational(stream.value(QStringLiteral("r_frame_rate")).toString());
        } else if (type == QLatin1String("audio") && result.audioCodec.isEmpty()) {
            result.audioCodec = stream.value(QStringLiteral("codec_name")).toString();
            result.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
            result.channels = stream.value(QStringLiteral("channels")).toInt();
        }
    }
    result.ok = true;
    return result;
}

}  // namespace quenlix::test
