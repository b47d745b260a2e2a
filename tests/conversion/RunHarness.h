#pragma once

#include "conversion/ConversionRun.h"
#include "conversion/forms/ProgressForm.h"
#include "encoder/ConversionParameters.h"
#include "encoder/FileInfoParser.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QEvent;
class QLabel;
class QProgressBar;

namespace quenlix::test {

// One line of encoder progress as the fake encoder's script writes it: "frame=… time=<time>
// bitrate=…" padded to exactly one read chunk (256 bytes with its CR), so that every line is read
// on its own.
QByteArray progressScriptLine(const QString& time);

// A media record as the conversion list hands it over: name, path, a size, the duration, and a
// 320x240 MPEG-4 picture.
TFileInfo listedFile(const QString& path, const QString& duration);

// Run settings for MPEG-4/AAC in MP4 at 320x240, beside the sources, Replace, nothing else on.
TCommonConversionParameters baseParameters();

// The controls of a progress window, found by their names.
QLabel* labelOf(QObject* form, const char* name);
QProgressBar* barOf(QObject* form, const char* name);

// Runs one progress window modally and records what happened on the way: every value the two bars
// took, the "Files i of N" and file name texts whenever the file bar moved, and each overwrite
// prompt shown, answered from a queue of button names ("close" uses its close box).
class RunHarness : public QObject {
    Q_OBJECT

public:
    explicit RunHarness(TProgressFrm& form);
    ~RunHarness() override;

    // Shows the window modally; returns when the run has closed it. A run still open after two
    // minutes is stopped and `timedOut` set, so a broken run fails instead of hanging.
    void exec();

    QStringList promptAnswers;
    // Called (from the window's event loop) after each change of the file bar.
    std::function<void()> onFileBarChange;

    QList<int> fileBarValues;
    QList<int> totalBarValues;
    QStringList filesLabels;    // CurrentConversingLabel when the file bar moved off 0
    QStringList fileNames;      // FileNameLabel likewise
    QStringList promptedFiles;  // the whole path each prompt asked about, in order
    bool timedOut = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answerPrompt(QWidget* prompt);

    TProgressFrm& form_;
};

// Runs one ConversionRun without a window and records what it reports the way the window shows
// it: every value the two bars would take, the "Files i of N" and file name texts whenever the
// file bar moved off 0, the last total, and each overwrite question, answered from a queue of
// the prompt's button names ("close": closed without an answer).
class RunRecorder : public QObject {
    Q_OBJECT

public:
    explicit RunRecorder(ConversionRun& run);

    // Starts the job and serves events until it reports its end. A run still going after two
    // minutes is stopped and `timedOut` set, so a broken run fails instead of hanging.
    void exec();

    // "Total: p%" for the last total reported, empty before any.
    QString totalLabel() const;

    QStringList promptAnswers;
    // Called (from the run's event loop) after each change of the file bar.
    std::function<void()> onFileBarChange;

    QList<int> fileBarValues;
    QList<int> totalBarValues;
    QStringList filesLabels;
    QStringList fileNames;
    QStringList promptedFiles;
    int fileBar = 0;
    int totalBar = 0;
    int lastTotal = -1;
    QString currentFiles;  // "Files i of N" of the file being converted
    QString currentName;
    QList<ConversionRun::FileReport> reports;  // every fileFinished, in order
    int finishedCount = 0;                     // finished signals seen
    ConversionRun::Summary lastSummary;
    bool timedOut = false;

private:
    ConversionRun& run_;
};

}  // namespace quenlix::test
