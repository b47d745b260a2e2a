#pragma once

#include "conversion/ConversionRun.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdio>

class QSocketNotifier;

namespace quenlix::cli {

// Shows one run on the console and decides the exit status. Three ways to show it: a terminal
// (a file line and an overall line redrawn in place), plain lines (a pipe, a log), or one JSON
// object per line per event (--json). Messages go to standard error, never into the JSON.
class TRunPresenter : public QObject {
    Q_OBJECT

public:
    enum class Mode { Terminal, Plain, Json };

    TRunPresenter(ConversionRun& run, Mode mode, QObject* parent = nullptr);

    // Durations of the listed files in tenths (for the speed), by index.
    void setDurations(const QList<int>& tenths) { durations_ = tenths; }
    // Files left out before the run (unreadable, twice given): counted in the summary.
    void addUnreadable(const QString& source, const QString& reason);
    // Overwrite questions are asked on the terminal (stdin must be one).
    void askOnTerminal();
    // A signal arrived: the run is stopped, and the exit status becomes 128 + signal.
    void stopForSignal(int signal);
    // SIGTSTP arrived (Ctrl-Z): the run is paused where it is (its encoder held), this program
    // stops itself as Ctrl-Z would stop it, and once it is continued (fg, bg, SIGCONT) the run
    // goes on from there. Said on the console ("paused", "resumed" events with --json).
    void pauseForTerminal();

    int exitStatus() const { return exitStatus_; }

    // One JSON line on standard output.
    static void printJson(const QJsonObject& object);

Q_SIGNALS:
    void done(int exitStatus);

private:
    void onFileStarted(int index, int count, const QString& fileName);
    void onFileProgress(int percent);
    void onFileFinished(const ConversionRun::FileReport& report);
    void onTotalProgress(int percent);
    void onFinished(const ConversionRun::Summary& summary);
    void onQuestion(int index, const QString& source, const QString& destination);
    void onAnswerTyped();
    void redraw();
    QString fileLine() const;
    QString overallLine() const;

    ConversionRun& run_;
    Mode mode_;
    QList<int> durations_;
    struct Unreadable {
        QString source;
        QString reason;
    };
    QList<Unreadable> unreadable_;
    QSocketNotifier* answerNotifier_ = nullptr;
    int signal_ = 0;
    int exitStatus_ = 0;

    int index_ = -1;
    int count_ = 0;
    QString fileName_;
    int filePercent_ = 0;
    int totalPercent_ = 0;
    qint64 fileStartMs_ = 0;   // the run's converting time when the file started
    QElapsedTimer jsonClock_;  // progress events at most 4 times a second
    QElapsedTimer drawClock_;
    bool lineOpen_ = false;  // the terminal shows the two live lines
};

}  // namespace quenlix::cli
