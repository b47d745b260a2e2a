#pragma once

#include <QString>

namespace quenlix::test {

// What Debian's ffprobe says about a media file: the format's duration and bit rate, the first
// video stream that is not an attached picture, and the first audio stream.
struct ReferenceProbe {
    bool ok = false;
    double durationSeconds = 0;
    double bitRateKbps = 0;
    QString videoCodec;
    int width = 0;
    int height = 0;
    double frameRate = 0;  // r_frame_rate
    QString audioCodec;
    int sampleRate = 0;
    int channels = 0;
};

ReferenceProbe ffprobe(const QString& path);

}  // namespace quenlix::test
