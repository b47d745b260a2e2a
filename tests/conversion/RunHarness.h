#pragma once

#include "conversion/ProgressForm.h"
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
    QStringList promptedFiles;  // FilePathLbl + FileNameLbl of each prompt, in order
    bool timedOut = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answerPrompt(QWidget* prompt);

    TProgressFrm& form_;
};

}  // namespace quenlix::test
