#include "RunHarness.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

namespace quenlix::test {

QByteArray progressScriptLine(const QString& time) {
    QByteArray text = "frame=   25 fps= 12 q=2.0 size=      64kB time=" + time.toLatin1() +
                      " bitrate= 512.0kbits/s";
    text = text.leftJustified(255, ' ');  // 255 bytes and the CR make one 256-byte chunk
    return "err " + text + "\\r\n";
}

TFileInfo listedFile(const QString& path, const QString& duration) {
    return describedClip(path, duration, QStringLiteral("320x240"), 0.5);
}

TCommonConversionParameters baseParameters() {
    TCommonConversionParameters p = mp4Settings(256);
    p.ZoomMode = TZoomMode::FitToScreen;
    p.OverwriteMode = TOverwriteMode::Replace;
    p.DestinationMode = TDestinationMode::BesideSource;
    return p;
}

QLabel* labelOf(QObject* form, const char* name) {
    return form->findChild<QLabel*>(QString::fromLatin1(name));
}

QProgressBar* barOf(QObject* form, const char* name) {
    return form->findChild<QProgressBar*>(QString::fromLatin1(name));
}

RunHarness::RunHarness(TProgressFrm& form) : form_(form) {
    QProgressBar* fileBar = barOf(&form, "FileConversionProgress");
    QProgressBar* totalBar = barOf(&form, "FilesConversionProgress");
    if (fileBar != nullptr) {
        connect(fileBar, &QProgressBar::valueChanged, this, [this](int value) {
            fileBarValues.append(value);
            if (value != 0) {
                filesLabels.append(labelOf(&form_, "CurrentConversingLabel")->text());
                fileNames.append(labelOf(&form_, "FileNameLabel")->text());
            }
            if (onFileBarChange) QTimer::singleShot(0, this, [this] { onFileBarChange(); });
        });
    }
    if (totalBar != nullptr) {
        connect(totalBar, &QProgressBar::valueChanged, this,
                [this](int value) { totalBarValues.append(value); });
    }
    qApp->installEventFilter(this);
}

RunHarness::~RunHarness() {
    qApp->removeEventFilter(this);
}

void RunHarness::exec() {
    QPointer<TProgressFrm> form(&form_);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [this, form] {
        timedOut = true;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != form)
            modal->close();
        if (form) {
            if (auto* stop = form->findChild<QAbstractButton*>(QStringLiteral("DoStopBtn")))
                stop->click();
        }
    });
    watchdog.start(120000);
    form_.exec();
}

bool RunHarness::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        watched->objectName() == QLatin1String("OverwriteFilePromt")) {
        QPointer<QWidget> prompt(static_cast<QWidget*>(watched));
        // Answered once it is up and running its own modal loop.
        QTimer::singleShot(0, this, [this, prompt] {
            if (prompt) answerPrompt(prompt);
        });
    }
    return QObject::eventFilter(watched, event);
}

void RunHarness::answerPrompt(QWidget* prompt) {
    // The labels elide a long path in the middle (the temporary folder's name varies in length);
    // both carry the whole path as their tool tip.
    promptedFiles.append(labelOf(prompt, "FileNameLbl")->toolTip());
    const QString answer =
        promptAnswers.isEmpty() ? QStringLiteral("close") : promptAnswers.takeFirst();
    if (answer == QLatin1String("close")) {
        prompt->close();
        return;
    }
    if (auto* button = prompt->findChild<QAbstractButton*>(answer)) {
        button->click();
    } else {
        prompt->close();
    }
}

RunRecorder::RunRecorder(ConversionRun& run) : run_(run) {
    connect(&run, &ConversionRun::fileStarted, this,
            [this](int index, int count, const QString& fileName) {
                currentFiles = QStringLiteral("Files %1 of %2").arg(index + 1).arg(count);
                currentName = fileName;
            });
    connect(&run, &ConversionRun::fileProgress, this, [this](int value) {
        if (value == fileBar) return;  // a bar records changes only
        fileBar = value;
        fileBarValues.append(value);
        if (value != 0) {
            filesLabels.append(currentFiles);
            fileNames.append(currentName);
        }
        if (onFileBarChange) QTimer::singleShot(0, this, [this] { onFileBarChange(); });
    });
    connect(&run, &ConversionRun::totalProgress, this, [this](int value) {
        lastTotal = value;
        if (value == totalBar) return;
        totalBar = value;
        totalBarValues.append(value);
    });
    // Each question is answered through the run's slot, once the question's signal is over.
    connect(&run, &ConversionRun::overwriteQuestion, this,
            [this](int, const QString&, const QString& destination) {
                promptedFiles.append(destination);
                const QString answer =
                    promptAnswers.isEmpty() ? QStringLiteral("close") : promptAnswers.takeFirst();
                std::uint8_t value = ConversionRun::AnswerNone;
                if (answer == QLatin1String("YesAnswearBtn")) value = ConversionRun::AnswerYes;
                if (answer == QLatin1String("NoAnswearBtn")) value = ConversionRun::AnswerNo;
                if (answer == QLatin1String("YesAllAnswearBtn"))
                    value = ConversionRun::AnswerYesAll;
                if (answer == QLatin1String("NoAllAnswearBtn")) value = ConversionRun::AnswerNoAll;
                QTimer::singleShot(0, &run_, [this, value] { run_.answerOverwrite(value); });
            });
    connect(&run, &ConversionRun::fileFinished, this,
            [this](const ConversionRun::FileReport& report) { reports.append(report); });
    connect(&run, &ConversionRun::finished, this, [this](const ConversionRun::Summary& summary) {
        ++finishedCount;
        lastSummary = summary;
    });
}

void RunRecorder::exec() {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [this] {
        timedOut = true;
        run_.stop();
    });
    watchdog.start(120000);
    QEventLoop loop;
    connect(&run_, &ConversionRun::finished, &loop, &QEventLoop::quit);
    run_.start();
    if (run_.state() != ConversionRun::State::Finished) loop.exec();
}

QString RunRecorder::totalLabel() const {
    return lastTotal < 0 ? QString() : QStringLiteral("Total: %1%").arg(lastTotal);
}

}  // namespace quenlix::test
