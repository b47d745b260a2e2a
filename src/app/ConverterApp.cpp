#include "app/ConverterApp.h"

#include "app/SingleInstance.h"
#include "app/Skin.h"
#include "app/TerminationSignals.h"
#include "mainwindow/PlayList.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace quenlix {

namespace {

// The window, and a box it shows (a run's progress window), in front, and not minimised.
void bringToFront(TMainFrm& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != &window) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace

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

void AddStartFiles(TMainFrm& window, const QStringList& files) {
    if (!files.isEmpty()) window.AddPaths(files);
}

int RunConverter(QApplication& app, const QStringList& files,
                 const std::function<void(TMainFrm&)>& started, SingleInstance* instance) {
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
        AddStartFiles(window, files);
        if (instance != nullptr) {
            QObject::connect(instance, &SingleInstance::FilesHandedOver, &window,
                             [&window](const QStringList& handed) {
                                 AddStartFiles(window, handed);
                                 bringToFront(window);
                             });
        }
        window.show();
        if (started) QTimer::singleShot(0, &window, [&window, &started] { started(window); });
        // Once the window is up: a run that was interrupted is offered to be gone on with.
        QTimer::singleShot(0, &window, &TMainFrm::OfferInterruptedRun);
        status = app.exec();
        termination.watch(nullptr);
    }
    if (termination.received() != 0) return TTerminationSignals::exitStatus(termination.received());
    return status;
}

int StartConverter(QApplication& app, const QStringList& files) {
    SingleInstance instance(RememberedListPath());
    const SingleInstance::Start start = instance.Begin(files);
    if (start == SingleInstance::Start::HandedOver) return 0;
    if (!instance.ListenError().isEmpty()) {
        std::fprintf(stderr,
                     "marvessa: later starts cannot hand their files to this window (%s); each "
                     "will open a window of its own\n",
                     qPrintable(instance.ListenError()));
    }
    std::function<void(TMainFrm&)> started;
    if (start == SingleInstance::Start::NotAnswered) {
        std::fprintf(stderr,
                     "marvessa: the Quenlix window already open did not answer; this start opens "
                     "a window of its own with its files\n");
        started = [](TMainFrm& window) {
            Dialogs::instance().messageBox(
                &window,
                QStringLiteral("Another Quenlix window is open but did not answer, so this window "
                               "opened with the files you chose. Both windows remember their "
                               "list in the same file: close the other window before this one, "
                               "so that this window's list is the one kept."),
                QStringLiteral("Warning"), Dialogs::Icon::Warning, Dialogs::Ok);
        };
    }
    return RunConverter(app, files, started, &instance);
}

}  // namespace quenlix
