#include "MediaProbeReference.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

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
    const QJsonObject root = ffprobeJson(path);
    if (root.isEmpty()) return result;
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    result.durationSeconds = format.value(QStringLiteral("duration")).toString().toDouble();
    result.bitRateKbps = format.value(QStringLiteral("bit_rate")).toString().toDouble() / 1000;
    for (const QJsonValue value : root.value(QStringLiteral("streams")).toArray()) {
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
