// make_icons: writes the application's icon as PNG files for the desktop's icon theme,
// OUTDIR/hicolor/NxN/apps/<id>.png for every size the desktop uses. Run at build time.

#include "appicon/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTDIR\n");
        return 2;
    }
    // Painting needs the font and image machinery of a GUI application; no screen is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(out).arg(size);
        const QString file =
            folder + QLatin1Char('/') + QLatin1String(quenlix::kDesktopId) + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !quenlix::DrawAppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
