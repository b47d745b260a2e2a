#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

namespace quenlix {

// Ends the converter in order when the session asks it to: SIGTERM (logging out, shutting down),
// SIGHUP (the terminal it was started from went away) and SIGINT (Ctrl+C). The signal handler
// only writes the signal's number into a pipe; the event loop reads it and then does what the
// user would do: Stop on a running progress window (the run removes its partial output), a box
// left open is closed (its text goes to standard error, nobody is there to read it), and the main
// window is closed, which saves the settings and the list and ends the program.
//
// After the first signal the default actions are back: a second signal ends the program at once,
// for a session that will not wait.
class TTerminationSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; only one object may exist at a time.
    explicit TTerminationSignals(QObject* parent = nullptr);
    // Restores the default actions.
    ~TTerminationSignals() override;
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // The window closed on a signal. A signal that came before it existed is acted on now.
    void watch(QWidget* mainWindow);

    // The first signal received, 0 while none came.
    int received() const { return received_; }

    // The exit status of a program ended by `signal`: 128 + its number, as shells report it.
    static int exitStatus(int signal) { return 128 + signal; }

Q_SIGNALS:
    void arrived(int signal);

private:
    void readPipe();
    // One step of the way out: stops what runs, closes what waits for an answer, and closes the
    // main window once nothing is left running.
    void stepTowardsClose();

    QSocketNotifier* notifier_ = nullptr;
    QPointer<QWidget> window_;
    bool hasWindow_ = false;
    int received_ = 0;
};

}  // namespace quenlix
