// valendro: asks the user why the converter is being removed, and offers the free device request.

#include "appicon/AppIcon.h"
#include "platform/qt/ButtonKeys.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtShell.h"
#include "uninstall/uninstallform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // No application title of its own: the desktop shows the executable's name.
    QApplication app(argc, argv);
    // The converter's icon; there is no desktop entry of its own (it runs when the package is
    // removed), so the window names the converter's.
    QGuiApplication::setDesktopFileName(QLatin1String(quenlix::kDesktopId));
    QApplication::setWindowIcon(quenlix::AppIcon());
    // Return and Enter press the focused button, as in the converter.
    quenlix::ButtonKeys::install(&app);

    quenlix::QtDialogs dialogs;
    quenlix::QtShell shell;
    quenlix::Dialogs::install(&dialogs);
    quenlix::Shell::install(&shell);

    int status = 0;
    {
        quenlix::TForm1 form;
        // A device request ends the whole program, the feedback form included.
        quenlix::EndProgramOnRequest(form);
        form.show();
        status = app.exec();
    }

    quenlix::Dialogs::install(nullptr);
    quenlix::Shell::install(nullptr);
    return status;
}
