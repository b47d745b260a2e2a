#include "app/TerminationSignals.h"

#include "conversion/RunJournal.h"
#include "conversion/forms/ProgressForm.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quenlix {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The self-pipe: [0] read by the event loop, [1] written by the handler.
int pipeEnds[2] = {-1, -1};

void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe only means an earlier signal is still waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

void setHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("marvessa: the signal pipe cannot be made; signals end the program at once");
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::readPipe);
    setHandlers(onSignal);
}

TTerminationSignals::~TTerminationSignals() {
    setHandlers(SIG_DFL);
    delete notifier_;
    for (int& end : pipeEnds) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

void TTerminationSignals::watch(QWidget* mainWindow) {
    window_ = mainWindow;
    hasWindow_ = mainWindow != nullptr;
    if (received_ != 0 && hasWindow_) QTimer::singleShot(0, this, [this] { stepTowardsClose(); });
}

void TTerminationSignals::readPipe() {
    unsigned char number = 0;
    int first = 0;
    while (::read(pipeEnds[0], &number, 1) == 1) {
        if (first == 0) first = number;
    }
    if (first == 0 || received_ != 0) return;
    received_ = first;
    // From now on a second signal takes its default action and ends the program at once.
    setHandlers(SIG_DFL);
    std::fprintf(stderr, "marvessa: %s received, stopping and saving before exit\n",
                 ::strsignal(first));
    Q_EMIT arrived(first);
    if (hasWindow_) stepTowardsClose();
}

void TTerminationSignals::stepTowardsClose() {
    bool busy = false;
    // A run in progress stops as its Stop button stops it; its window closes itself once the run
    // has ended and removed its partial output.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* progress = qobject_cast<TProgressFrm*>(widget);
        if (progress != nullptr && progress->isVisible()) {
            // Made to end, not stopped by its user: the run is gone on with at the next start.
            if (auto* journal = progress->Conversion().findChild<RunJournal*>())
                journal->KeepForLater();
            if (!progress->Conversion().isStopped()) progress->DoStopBtnClick();
            busy = true;
        }
    }
    // A box or question waiting for an answer: nobody will give it. Its text is kept on standard
    // error and the box closes as its close box would close it.
    if (QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && qobject_cast<TProgressFrm*>(modal) == nullptr) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            std::fprintf(stderr, "marvessa: closed unanswered: %s: %s\n",
                         qPrintable(box->windowTitle()), qPrintable(box->text()));
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        busy = true;
    }
    if (busy) {
        QTimer::singleShot(50, this, [this] { stepTowardsClose(); });
        return;
    }
    if (window_ != nullptr) window_->close();
}

}  // namespace quenlix
