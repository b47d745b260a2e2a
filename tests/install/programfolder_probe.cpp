// programfolder_probe: prints programFolder() and encoderPath() as the program sees them, so the
// install test can start it directly, through a symbolic link and by a PATH lookup.

#include "platform/ProgramFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    const QString early = quenlix::programFolder();  // before the application object exists
    QCoreApplication app(argc, argv);
    std::printf("%s\n%s\n%s\n", qPrintable(early), qPrintable(quenlix::programFolder()),
                qPrintable(quenlix::encoderPath()));
    return 0;
}
