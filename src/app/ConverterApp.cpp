#include "app/ConverterApp.h"

#include "app/Skin.h"
#include "app/TerminationSignals.h"
#include "mainwindow/forms/MainForm.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>

namespace quenlix {

QStringList StartFiles(const QStringList& arguments) {
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty()) continue;
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) continue;
        QString path = argument;
        if (argument.startsWith(QLatin1String("file://"))) path = QUrl(argument).toLocalFile();
        files.append(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    }
    return files;
}

int RunConverter(QApplication& app, const QStringList& files,
                 const std::function<void(TMainFrm&)>& started) {
    // Before the window exists, so that a signal during the start is not lost: it is acted on
    // as soon as the window is there.
    TTerminationSignals termination;

    // The skin first, so that every window of the converter is made with it.
    TSkinManager skin;
    skin.Apply(app);

    int status = 0;
    {
        // Creating the window runs its start (DoAppInitialize, which queues the remembered
        // list); closing it runs DoAppClose, which asks the application to end.
        TMainFrm window;
        QObject::connect(&window, &TMainFrm::terminateRequested, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        termination.watch(&window);
        if (!files.isEmpty()) window.AddPaths(files);
        window.show();
        if (started) QTimer::singleShot(0, &window, [&window, &started] { started(window); });
        status = app.exec();
        termination.watch(nullptr);
    }
    if (termination.received() != 0) return TTerminationSignals::exitStatus(termination.received());
    return status;
}

}  // namespace quenlix
