#include "app/Skin.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtShell.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marvessa"));

    // Message boxes, pickers and shell calls of the whole program go through these.
    quenlix::QtDialogs dialogs;
    quenlix::QtShell shell;
    quenlix::Dialogs::install(&dialogs);
    quenlix::Shell::install(&shell);

    // The skin first, so that every window of the converter is made with it.
    quenlix::TSkinManager skin;
    skin.Apply(app);

    int status = 0;
    {
        // Creating the window runs its start (DoAppInitialize); closing it runs DoAppClose, which
        // asks the application to end.
        quenlix::TMainFrm window;
        QObject::connect(&window, &quenlix::TMainFrm::terminateRequested, &app,
                         &QCoreApplication::quit, Qt::QueuedConnection);
        window.show();
        status = app.exec();
    }

    quenlix::Dialogs::install(nullptr);
    quenlix::Shell::install(nullptr);
    return status;
}
