// quenlix_probe: probes files the way the converter does when they are added to its list, and
// prints what it read. A bench helper (bench/probe.sh), not a test.
//
//   quenlix_probe [--program-folder DIR] FILE...
//
// DIR is the program folder holding encoder/encoder (by default the build's program folder).

#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QString folder = QStringLiteral(QUENLIX_BIN_DIR);
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--program-folder") == 0) {
        folder = QString::fromLocal8Bit(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--program-folder DIR] FILE...\n", argv[0]);
        return 2;
    }
    quenlix::setProgramFolder(folder);
    int status = 0;
    for (int i = first; i < argc; ++i) {
        quenlix::TFileInfoParser parser(QString::fromLocal8Bit(argv[i]));
        quenlix::TFileInfo info;
        parser.Probe(info);
        std::printf(
            "%s: duration %s, %.0f kb/s, video %s %s %.2f fps, audio %s %d Hz %d ch %.0f kb/s, "
            "%.3f MiB%s\n",
            qPrintable(info.FileName), qPrintable(info.Duration), info.BitRate,
            qPrintable(info.VideoCodec), qPrintable(info.Resolution), info.FrameRate,
            qPrintable(info.AudioCodec), info.Sampling, int(info.Channels), info.AudioBitRate,
            info.SizeMB, info.IsConvertible() ? "" : " (cannot be converted)");
        if (!info.IsConvertible()) {
            status = 1;
        }
    }
    return status;
}
