#include "app/ConverterApp.h"
#include "appicon/AppIcon.h"
#include "platform/dbus/DBusDesktopSession.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtShell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marvessa"));
    // The desktop entry's name: Wayland shows the entry's icon and name for the windows.
    QGuiApplication::setDesktopFileName(QLatin1String(quenlix::kDesktopId));
    QApplication::setWindowIcon(quenlix::AppIcon());

    // Message boxes, pickers and shell calls of the whole program go through these.
    quenlix::QtDialogs dialogs;
    quenlix::QtShell shell;
    quenlix::Dialogs::install(&dialogs);
    quenlix::Shell::install(&shell);
    // Notices at the end of a run and the sleep lock during one, where the desktop offers them.
    quenlix::DBusDesktopSession session({QStringLiteral("Quenlix"),
                                         QLatin1String(quenlix::kDesktopId),
                                         QLatin1String(quenlix::kDesktopId)});
    quenlix::DesktopSession::install(&session);

    const int status =
        quenlix::StartConverter(app, quenlix::StartFiles(QCoreApplication::arguments()));

    quenlix::DesktopSession::install(nullptr);
    quenlix::Dialogs::install(nullptr);
    quenlix::Shell::install(nullptr);
    return status;
}
