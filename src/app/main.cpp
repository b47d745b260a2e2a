#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtShell.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marvessa"));

    // Message boxes, pickers and shell calls of the whole program go through these.
    quenlix::QtDialogs dialogs;
    quenlix::QtShell shell;
    quenlix::Dialogs::install(&dialogs);
    quenlix::Shell::install(&shell);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quenlix"));
    window.resize(640, 480);
    window.show();
    const int status = app.exec();

    quenlix::Dialogs::install(nullptr);
    quenlix::Shell::install(nullptr);
    return status;
}
