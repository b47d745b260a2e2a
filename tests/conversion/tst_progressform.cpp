// The progress window and the overwrite prompt on their own: controls by name, texts and places,
// the time texts, the estimate, and the prompt: its answers and how it shows long names.

#include "RunHarness.h"

#include "conversion/forms/OverwriteFilePromtForm.h"
#include "conversion/forms/ProgressForm.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

// Examines the progress window and the overwrite prompt from outside, finding controls by object
// name, so those names are as much a part of the contract as texts and positions. No conversion is
// started: the time labels are driven by emitting the run's signals or calling the form's methods
// directly. The prompt is modal, so its answer tests queue a click or a close before entering
// exec(), which then handles it.
class TestProgressForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowControls_data();
    void windowControls();
    void windowCaptionAndSize();
    void controlsDoNotOverlap();
    void labelsBeforeProgress();
    void timers_data();
    void timers();
    void timeText_data();
    void timeText();
    void elapsedTimerShowsElapsedText();
    void estimateNeverBelowElapsed_data();
    void estimateNeverBelowElapsed();
    void promptControls_data();
    void promptControls();
    void promptShowsNameAndFolder();
    void promptElidesLongNames_data();
    void promptElidesLongNames();
    void promptAnswers_data();
    void promptAnswers();
    void promptCloseBoxLeavesNoAnswer();
};

void TestProgressForm::windowControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("place");  // a width or height of 0: not fixed by the layout
    QTest::addColumn<QString>("text");

    QTest::newRow("FileNameLabel") << "FileNameLabel"
                                   << "label" << QRect(24, 24, 177, 13) << "";
    QTest::newRow("CurrentConversingLabel") << "CurrentConversingLabel"
                                            << "label" << QRect(216, 24, 0, 0) << "";
    // The bar starts at 24 and is 457 wide, so it ends at 481 and leaves the same margin of 24 in
    // the window's width of 505.
    QTest::newRow("FileConversionProgress") << "FileConversionProgress"
                                            << "bar" << QRect(24, 43, 457, 17) << "";
    QTest::newRow("TotalProgressLabel") << "TotalProgressLabel"
                                        << "label" << QRect(216, 88, 0, 0) << "";
    QTest::newRow("FilesConversionProgress") << "FilesConversionProgress"
                                             << "bar" << QRect(24, 107, 457, 17) << "";
    QTest::newRow("DoStopBtn") << "DoStopBtn"
                               << "button" << QRect(200, 144, 99, 41) << "Stop";
    // Pause covers x from 93 to 191 and Stop starts at 200, which leaves 8 pixels between them.
    // Widening either button has to respect this gap.
    QTest::newRow("PauseBtn") << "PauseBtn"
                              << "button" << QRect(93, 144, 99, 41) << "Pause";
    QTest::newRow("PauseStateLabel") << "PauseStateLabel"
                                     << "label" << QRect(24, 88, 0, 0) << "";
    QTest::newRow("TimeElapsedLabel") << "TimeElapsedLabel"
                                      << "label" << QRect(24, 206, 0, 0) << "Time Elapsed:";
    QTest::newRow("EstimatedTimeLabel") << "EstimatedTimeLabel"
                                        << "label" << QRect(192, 206, 0, 0) << "Estimated Time:";
}

void TestProgressForm::windowControls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, place);
    QFETCH(QString, text);

    TProgressFrm form;
    QWidget* control = form.findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    // pos() is relative to the parent, so the places in the table are window coordinates only
    // while each control is a direct child of the form.
    QCOMPARE(control->parentWidget(), &form);
    QCOMPARE(control->pos(), place.topLeft());
    // A zero width marks a control whose size is left open, so only its position is compared.
    if (place.width() > 0) QCOMPARE(control->size(), place.size());
    // Every control lies wholly inside the client area.
    QVERIFY(QRect(0, 0, 505, 237).contains(control->geometry()));
    if (kind == QLatin1String("label")) {
        auto* label = qobject_cast<QLabel*>(control);
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), text);
        // WindowText is the palette role a label draws its text with, so this compares the set
        // colour without painting anything.
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(206, 214, 235));
    } else if (kind == QLatin1String("bar")) {
        auto* bar = qobject_cast<QProgressBar*>(control);
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        // The remaining kind is a button; a mistyped kind in the table would also come here and
        // fail at the cast.
        QCOMPARE(bar->value(), 0);
    } else {
        auto* button = qobject_cast<QPushButton*>(control);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), text);
    }
}

void TestProgressForm::windowCaptionAndSize() {
    TProgressFrm form;
    QCOMPARE(form.objectName(), QStringLiteral("ProgressFrm"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Progress"));
    // Equal size, minimum and maximum mean the window cannot be resized, which the fixed positions
    // of the controls depend on.
    QCOMPARE(form.size(), QSize(505, 237));
    QCOMPARE(form.minimumSize(), QSize(505, 237));
    QCOMPARE(form.maximumSize(), QSize(505, 237));
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowSystemMenuHint);
}

void TestProgressForm::controlsDoNotOverlap() {
    // Pause came in beside Stop: no two controls share a pixel, and Pause and Stop keep the
    // keyboard order they show (Pause first).
    TProgressFrm form;
    // Only direct children are compared: a widget nested inside a control would overlap its own
    // parent and fail the test.
    const QList<QWidget*> controls = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            QVERIFY2(
                !controls.at(i)->geometry().intersects(controls.at(j)->geometry()),
                qPrintable(controls.at(i)->objectName() + " / " + controls.at(j)->objectName()));
    auto* pause = form.findChild<QWidget*>(QStringLiteral("PauseBtn"));
    // The focus chain also holds widgets that Tab skips, so the order checked next says nothing
    // about whether Tab can reach Pause; the policy is checked separately.
    QVERIFY(pause->focusPolicy() & Qt::TabFocus);
    QCOMPARE(pause->nextInFocusChain()->objectName(), QStringLiteral("DoStopBtn"));
}

void TestProgressForm::labelsBeforeProgress() {
    TProgressFrm form;
    QCOMPARE(labelOf(&form, "TotalProgressLabel")->text(), QString());
    QCOMPARE(labelOf(&form, "TimeElapsedLabel")->text(), QStringLiteral("Time Elapsed:"));
    QCOMPARE(labelOf(&form, "EstimatedTimeLabel")->text(), QStringLiteral("Estimated Time:"));
    const ConversionRun& run = form.Conversion();
    // Zero means that no answer has been given, the same value the prompt keeps when it is closed
    // without a button.
    QCOMPARE(run.overwriteAnswer(), std::uint8_t{0});
    QCOMPARE(run.currentIndex(), 0);
    QCOMPARE(run.elapsedSeconds(), 0);
    QCOMPARE(run.estimateTicks(), 0);
    QVERIFY(!run.isStopped());
    // A run that has not begun is neither stopped nor finished, so neither flag can be used to
    // tell that it is idle; the state does that.
    QVERIFY(!run.isWorkerFinished());
    QCOMPARE(run.state(), ConversionRun::State::Idle);
}

void TestProgressForm::timers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("interval");
    // Intervals are in milliseconds: two timers tick ten times a second, the elapsed one once a
    // second.
    QTest::newRow("ExecuteTaskTimer") << "ExecuteTaskTimer" << 100;
    QTest::newRow("EstimatedTimer") << "EstimatedTimer" << 100;
    QTest::newRow("ElapsedTimer") << "ElapsedTimer" << 1000;
}

void TestProgressForm::timers() {
    QFETCH(QString, name);
    QFETCH(int, interval);
    TProgressFrm form;
    auto* timer = form.findChild<QTimer*>(name);
    QVERIFY(timer != nullptr);
    QCOMPARE(timer->interval(), interval);
    // Building the form must not start its timers, so no tick arrives before a run begins.
    QVERIFY(!timer->isActive());
}

void TestProgressForm::timeText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64{0} << "0:00";
    QTest::newRow("5") << qint64{5} << "0:05";
    // Seconds are padded to two digits and minutes are not; 59 is the last value before the minute
    // turns.
    QTest::newRow("59") << qint64{59} << "0:59";
    QTest::newRow("60") << qint64{60} << "1:00";
    QTest::newRow("65") << qint64{65} << "1:05";
    QTest::newRow("600") << qint64{600} << "10:00";
    QTest::newRow("4000") << qint64{4000} << "66:40";
    // Minutes run on past 59: 36061 seconds are 601 minutes and 1 second, not 10 hours and 1
    // minute.
    QTest::newRow("no hours part") << qint64{36061} << "601:01";
}

void TestProgressForm::timeText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(TProgressFrm::TimeText(seconds), text);
}

// Calls the timer's handler directly instead of waiting a second for a tick, then feeds later
// times in through the run's own signal.
void TestProgressForm::elapsedTimerShowsElapsedText() {
    TProgressFrm form;
    // Before the run has converted anything, a tick shows no time spent.
    form.ElapsedTimerTimer();
    QCOMPARE(form.Conversion().elapsedSeconds(), 0);
    QCOMPARE(labelOf(&form, "TimeElapsedLabel")->text(), QStringLiteral("Time Elapsed: 0:00"));
    // The label is read straight after the emit with no event loop in between, so the form has to
    // handle the signal before the emit returns. 64 seconds read as 1:04.
    Q_EMIT form.Conversion().elapsedChanged(64);
    QCOMPARE(labelOf(&form, "TimeElapsedLabel")->text(), QStringLiteral("Time Elapsed: 1:04"));
    Q_EMIT form.Conversion().elapsedChanged(65);
    QCOMPARE(labelOf(&form, "TimeElapsedLabel")->text(), QStringLiteral("Time Elapsed: 1:05"));
}

// Elapsed time is in seconds and the estimate in tenths of a second. The text shows the larger of
// the two after the estimate is rounded to whole seconds.
void TestProgressForm::estimateNeverBelowElapsed_data() {
    QTest::addColumn<int>("elapsedSeconds");
    QTest::addColumn<qint64>("estimateTicks");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet") << 0 << qint64{0} << "Estimated Time: 0:00";
    // 1234 ticks are 123.4 seconds, rounded to 123 and shown as 2:03, well above the 10 seconds
    // elapsed.
    QTest::newRow("estimate above elapsed") << 10 << qint64{1234} << "Estimated Time: 2:03";
    QTest::newRow("estimate equal to elapsed") << 10 << qint64{100} << "Estimated Time: 0:10";
    // 50 ticks are only 5 seconds, so the 70 seconds already spent are shown instead, as 1:10.
    QTest::newRow("estimate below elapsed") << 70 << qint64{50} << "Estimated Time: 1:10";
    QTest::newRow("just below elapsed") << 10 << qint64{99} << "Estimated Time: 0:10";
    // 645 ticks are 64.5 seconds, exactly halfway, and go to the even 64. Rounding halves up would
    // show 1:05 here, while the next row, 65.5 to 66, would look the same either way.
    QTest::newRow("half rounds to even, down") << 0 << qint64{645} << "Estimated Time: 1:04";
    QTest::newRow("half rounds to even, up") << 0 << qint64{655} << "Estimated Time: 1:06";
    QTest::newRow("long run") << 0 << qint64{40000} << "Estimated Time: 66:40";
}

void TestProgressForm::estimateNeverBelowElapsed() {
    QFETCH(int, elapsedSeconds);
    QFETCH(qint64, estimateTicks);
    QFETCH(QString, text);
    TProgressFrm form;
    // This has to come before the estimate is shown, because the estimate is held against the
    // elapsed time the form knows at that moment.
    Q_EMIT form.Conversion().elapsedChanged(elapsedSeconds);  // the elapsed time shown
    form.ShowEstimatedTime(estimateTicks);
    QCOMPARE(labelOf(&form, "EstimatedTimeLabel")->text(), text);
}

// Names and texts are compared letter for letter, so any change of spelling must be made in the
// form and here together. The name and folder labels are empty because no FileName has been set.
void TestProgressForm::promptControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label1") << "Label1" << QPoint(24, 16) << "File:";
    QTest::newRow("FileNameLbl") << "FileNameLbl" << QPoint(50, 16) << "";
    QTest::newRow("Label3") << "Label3" << QPoint(24, 35) << "Aready exists in:";
    QTest::newRow("FilePathLbl") << "FilePathLbl" << QPoint(27, 54) << "";
    QTest::newRow("Label4") << "Label4" << QPoint(80, 80) << "Overwrite existing file?";
    QTest::newRow("YesAnswearBtn") << "YesAnswearBtn" << QPoint(24, 112) << "Yes";
    QTest::newRow("YesAllAnswearBtn") << "YesAllAnswearBtn" << QPoint(24, 139) << "Yes, All";
    QTest::newRow("NoAnswearBtn") << "NoAnswearBtn" << QPoint(184, 112) << "No";
    QTest::newRow("NoAllAnswearBtn") << "NoAllAnswearBtn" << QPoint(184, 139) << "No, All";
}

void TestProgressForm::promptControls() {
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(QString, text);
    TOverwriteFilePromt prompt;
    QCOMPARE(prompt.objectName(), QStringLiteral("OverwriteFilePromt"));
    QCOMPARE(prompt.windowTitle(), QStringLiteral("Overwrite File Promt"));
    QCOMPARE(prompt.size(), QSize(285, 177));
    QWidget* control = prompt.findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QCOMPARE(control->pos(), place);
    QVERIFY(QRect(0, 0, 285, 177).contains(control->geometry()));
    // The table has no column for the kind of control: whatever is not a label must be a push
    // button.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
    } else {
        auto* button = qobject_cast<QPushButton*>(control);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), text);
        // At 21 high, the upper buttons end at 133, 6 pixels above the lower row at 139.
        QCOMPARE(button->size(), QSize(75, 21));
    }
    // Only the folder label has its width pinned. It runs from 27 to 259 and so stays inside the
    // window's 285.
    if (name == QLatin1String("FilePathLbl")) QCOMPARE(control->width(), 232);
}

void TestProgressForm::promptShowsNameAndFolder() {
    TOverwriteFilePromt prompt;
    // The name is set before show(): the labels of a new prompt are empty, and they are read right
    // after it is shown.
    prompt.FileName = QStringLiteral("/home/ann/My Videos/holiday.mp4");
    prompt.show();
    QCOMPARE(labelOf(&prompt, "FileNameLbl")->text(), QStringLiteral("holiday.mp4"));
    // The folder keeps its closing separator, so the two labels joined give the full path again.
    QCOMPARE(labelOf(&prompt, "FilePathLbl")->text(), QStringLiteral("/home/ann/My Videos/"));
    // Tab order of the buttons: Yes, Yes All, No, No All.
    auto* yes = prompt.findChild<QWidget*>(QStringLiteral("YesAnswearBtn"));
    // The chain counts widgets that Tab skips as well, so these checks also require that no label
    // sits between two buttons.
    QCOMPARE(yes->nextInFocusChain()->objectName(), QStringLiteral("YesAllAnswearBtn"));
    QCOMPARE(yes->nextInFocusChain()->nextInFocusChain()->objectName(),
             QStringLiteral("NoAnswearBtn"));
    QCOMPARE(yes->nextInFocusChain()->nextInFocusChain()->nextInFocusChain()->objectName(),
             QStringLiteral("NoAllAnswearBtn"));
}

void TestProgressForm::promptElidesLongNames_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << "/home/ann/Videos/holiday.mp4" << false;
    // The flag applies to both labels, so the name and the folder in this row must each be too
    // wide for their own label.
    QTest::newRow("long name and folder")
        << "/home/ann/Videos/Family gatherings and birthdays/2009 summer holiday at the lake, "
           "second week, with grandparents.mp4"
        << true;
}

void TestProgressForm::promptElidesLongNames() {
    QFETCH(QString, fileName);
    QFETCH(bool, elided);
    TOverwriteFilePromt prompt;
    prompt.FileName = fileName;
    prompt.show();
    // The last separator goes with the folder. In "/home/ann/Videos/holiday.mp4" it is at index
    // 16, so the name starts at 17 and the folder is the first 17 characters.
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const struct {
        const char* label;
        QString whole;
    } parts[] = {{"FileNameLbl", fileName.mid(slash + 1)},
                 {"FilePathLbl", fileName.left(slash + 1)}};
    for (const auto& part : parts) {
        QLabel* label = labelOf(&prompt, part.label);
        const QString shown = label->text();
        // The text fits its label, and the label's tool tip names the whole path.
        QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(shown) <= label->width(),
                 qPrintable(shown));
        QVERIFY(QRect(0, 0, 285, 177).contains(label->geometry()));
        QCOMPARE(label->toolTip(), fileName);
        if (!elided) {
            // A text that fits must be shown unchanged. It has no ellipsis, so the checks below
            // are skipped for it.
            QCOMPARE(shown, part.whole);
            continue;
        }
        // Cut in the middle: both ends of the whole text stay.
        const qsizetype mark = shown.indexOf(QChar(0x2026));
        // Rejects a missing ellipsis, where the index is -1, as well as one at the very start or
        // end, which would mean a cut on one side only.
        QVERIFY2(mark > 0 && mark < shown.size() - 1, qPrintable(shown));
        QVERIFY(part.whole.startsWith(shown.left(mark)));
        QVERIFY(part.whole.endsWith(shown.mid(mark + 1)));
    }
}

// Each button has its own code from 1 to 4, which leaves 0 free to mean no answer.
void TestProgressForm::promptAnswers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << "YesAnswearBtn" << 1;
    QTest::newRow("No") << "NoAnswearBtn" << 2;
    QTest::newRow("Yes, All") << "YesAllAnswearBtn" << 3;
    QTest::newRow("No, All") << "NoAllAnswearBtn" << 4;
}

void TestProgressForm::promptAnswers() {
    QFETCH(QString, button);
    QFETCH(int, answer);
    TOverwriteFilePromt prompt;
    prompt.FileName = QStringLiteral("/tmp/x.mp4");
    // exec() blocks until the prompt closes, so the click is queued first and is delivered once
    // the prompt's event loop runs. A button that did not close the prompt would show up as a hang
    // in exec(), not as a failed comparison.
    QTimer::singleShot(0, &prompt,
                       [&prompt, button] { prompt.findChild<QAbstractButton*>(button)->click(); });
    prompt.exec();
    QCOMPARE(int{prompt.Answer}, answer);
    QVERIFY(!prompt.isVisible());
}

void TestProgressForm::promptCloseBoxLeavesNoAnswer() {
    TOverwriteFilePromt prompt;
    prompt.FileName = QStringLiteral("/tmp/x.mp4");
    QTimer::singleShot(0, &prompt, [&prompt] { prompt.close(); });
    prompt.exec();
    // Closing the window is not the same as No: the answer stays 0, while the No button gives 2,
    // so a caller can tell them apart.
    QCOMPARE(int{prompt.Answer}, 0);
}

// Widgets need a QApplication, which this macro creates before it runs the tests when the widgets
// module is in use.
QTEST_MAIN(TestProgressForm)
#include "tst_progressform.moc"
