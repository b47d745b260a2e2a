#include "ListFixtures.h"

#include "TestSupport.h"

#include <QFileInfo>

namespace quenlix::test {

bool makeClip(const QString& path, int seconds, bool audio) {
    QStringList args{"-f", "lavfi", "-i",
                     QStringLiteral("testsrc=size=160x120:rate=10:duration=%1").arg(seconds)};
    if (audio) {
        args += {"-f", "lavfi", "-i",
                 QStringLiteral("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds)};
    }
    args += {"-c:v", "mpeg4"};
    if (audio) {
        const bool mp4Family =
            QStringList{"mp4", "m4v", "mov", "3gp", "3g2"}.contains(QFileInfo(path).suffix());
        args += {"-c:a", mp4Family ? "aac" : "mp2", "-shortest"};
    }
    args += path;
    return makeFixture(args);
}

bool makeAudioOnly(const QString& path) {
    return makeFixture({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2",
                        "-c:a", "mp2", path});
}

TFileInfo syntheticInfo(const QString& name, const QString& duration) {
    TFileInfo info;
    info.FileName = name;
    info.FilePath = QStringLiteral("/nowhere/") + name;
    info.SizeMB = 1.5;
    info.Duration = duration;
    info.VideoCodec = QStringLiteral("mpeg4");
    return info;
}

QStringList namesOf(const TFileInfoArray& files) {
    QStringList names;
    for (const TFileInfo& file : files) names.append(file.FileName);
    return names;
}

}  // namespace quenlix::test
