// The progress window and the overwrite prompt on their own: controls by name, texts and places,
// the time texts, the estimate, the progress reading, destination names and the prompt's answers.

#include "RunHarness.h"

#include "conversion/OverwriteFilePromtForm.h"
#include "conversion/ProgressForm.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

class TestProgressForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowControls_data();
    void windowControls();
    void windowCaptionAndSize();
    void labelsBeforeProgress();
    void timers_data();
    void timers();
    void timeText_data();
    void timeText();
    void elapsedTimerShowsElapsedText();
    void estimateNeverBelowElapsed_data();
    void estimateNeverBelowElapsed();
    void roundHalfEven_data();
    void roundHalfEven();
    void progressChunk_data();
    void progressChunk();
    void destinationFile_data();
    void destinationFile();
    void promptControls_data();
    void promptControls();
    void promptShowsNameAndFolder();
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
    QTest::newRow("FileConversionProgress") << "FileConversionProgress"
                                            << "bar" << QRect(24, 43, 457, 17) << "";
    QTest::newRow("TotalProgressLabel") << "TotalProgressLabel"
                                        << "label" << QRect(216, 88, 0, 0) << "";
    QTest::newRow("FilesConversionProgress") << "FilesConversionProgress"
                                             << "bar" << QRect(24, 107, 457, 17) << "";
    QTest::newRow("DoStopBtn") << "DoStopBtn"
                               << "button" << QRect(200, 144, 99, 41) << "Stop";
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
    QCOMPARE(control->parentWidget(), &form);
    QCOMPARE(control->pos(), place.topLeft());
    if (place.width() > 0) QCOMPARE(control->size(), place.size());
    // Every control lies wholly inside the client area.
    QVERIFY(QRect(0, 0, 505, 237).contains(control->geometry()));
    if (kind == QLatin1String("label")) {
        auto* label = qobject_cast<QLabel*>(control);
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(206, 214, 235));
    } else if (kind == QLatin1String("bar")) {
        auto* bar = qobject_cast<QProgressBar*>(control);
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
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
    QCOMPARE(form.size(), QSize(505, 237));
    QCOMPARE(form.minimumSize(), QSize(505, 237));
    QCOMPARE(form.maximumSize(), QSize(505, 237));
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowSystemMenuHint);
}

void TestProgressForm::labelsBeforeProgress() {
    TProgressFrm form;
    QCOMPARE(labelOf(&form, "TotalProgressLabel")->text(), QString());
    QCOMPARE(labelOf(&form, "TimeElapsedLabel")->text(), QStringLiteral("Time Elapsed:"));
    QCOMPARE(labelOf(&form, "EstimatedTimeLabel")->text(), QStringLiteral("Estimated Time:"));
    QCOMPARE(form.OverwriteAnswer, std::uint8_t{0});
    QCOMPARE(form.CurrentIndex, 0);
    QCOMPARE(form.ElapsedSeconds, 0);
    QCOMPARE(form.EstimateTicks, 0);
    QVERIFY(!form.Stopped);
    QVERIFY(!form.Finished);
}

void TestProgressForm::timers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("interval");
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
    QVERIFY(!timer->isActive());
}

void TestProgressForm::timeText_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64{0} << "0:0";
    QTest::newRow("5") << qint64{5} << "0:5";
    QTest::newRow("59") << qint64{59} << "0:59";
    QTest::newRow("60") << qint64{60} << "1:0";
    QTest::newRow("65") << qint64{65} << "1:5";
    QTest::newRow("600") << qint64{600} << "10:0";
    QTest::newRow("4000") << qint64{4000} << "66:40";
    QTest::newRow("no hours part") << qint64{36061} << "601:1";
}

void TestProgressForm::timeText() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(TProgressFrm::TimeText(seconds), text);
}

void TestProgressForm::elapsedTimerShowsElapsedText() {
    TProgressFrm form;
    form.ElapsedSeconds = 64;
    form.ElapsedTimerTimer();
    QCOMPARE(form.ElapsedSeconds, 65);
    QCOMPARE(labelOf(&form, "TimeElapsedLabel")->text(), QStringLiteral("Time Elapsed: 1:5"));
}

void TestProgressForm::estimateNeverBelowElapsed_data() {
    QTest::addColumn<int>("elapsedSeconds");
    QTest::addColumn<qint64>("estimateTicks");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet") << 0 << qint64{0} << "Estimated Time: 0:0";
    QTest::newRow("estimate above elapsed") << 10 << qint64{1234} << "Estimated Time: 2:3";
    QTest::newRow("estimate equal to elapsed") << 10 << qint64{100} << "Estimated Time: 0:10";
    QTest::newRow("estimate below elapsed") << 70 << qint64{50} << "Estimated Time: 1:10";
    QTest::newRow("just below elapsed") << 10 << qint64{99} << "Estimated Time: 0:10";
    QTest::newRow("half rounds to even, down") << 0 << qint64{645} << "Estimated Time: 1:4";
    QTest::newRow("half rounds to even, up") << 0 << qint64{655} << "Estimated Time: 1:6";
    QTest::newRow("long run") << 0 << qint64{40000} << "Estimated Time: 66:40";
}

void TestProgressForm::estimateNeverBelowElapsed() {
    QFETCH(int, elapsedSeconds);
    QFETCH(qint64, estimateTicks);
    QFETCH(QString, text);
    TProgressFrm form;
    form.ElapsedSeconds = elapsedSeconds;
    form.ShowEstimatedTime(estimateTicks);
    QCOMPARE(labelOf(&form, "EstimatedTimeLabel")->text(), text);
}

void TestProgressForm::roundHalfEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");
    QTest::newRow("0.5") << 0.5 << qint64{0};
    QTest::newRow("1.5") << 1.5 << qint64{2};
    QTest::newRow("2.5") << 2.5 << qint64{2};
    QTest::newRow("72.5") << 72.5 << qint64{72};
    QTest::newRow("73.5") << 73.5 << qint64{74};
    QTest::newRow("49.4") << 49.4 << qint64{49};
    QTest::newRow("49.6") << 49.6 << qint64{50};
    QTest::newRow("100") << 100.0 << qint64{100};
}

void TestProgressForm::roundHalfEven() {
    QFETCH(double, value);
    QFETCH(qint64, rounded);
    QCOMPARE(TProgressFrm::RoundHalfEven(value), rounded);
}

void TestProgressForm::progressChunk_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("tenths");
    QTest::newRow("progress line")
        << QByteArray("frame=  1 size= 1kB time=12.3 bitrate= 1.0kbits/s\r") << true << qint64{123};
    QTest::newRow("no marker") << QByteArray("Press [q] to stop\r\n") << false << qint64{0};
    QTest::newRow("first marker counts")
        << QByteArray("time=1.0 b=1\rtime=9.0 b=1\r") << true << qint64{10};
    QByteArray afterNul("frame=1");
    afterNul.append('\0').append(" time=5.0 bitrate=1\r");
    QTest::newRow("marker after a NUL is not read") << afterNul << false << qint64{0};
    QTest::newRow("whole seconds only") << QByteArray("time=42 bitrate=1\r") << true << qint64{420};
    QTest::newRow("leading digits of a ragged value")
        << QByteArray("time=7x.3y bitrate=1\r") << true << qint64{73};
    QTest::newRow("nothing after the marker") << QByteArray("time= x\r\n") << false << qint64{0};
    QTest::newRow("marker in the chunk's last characters")
        << QByteArray("frame=1 time=") << false << qint64{0};
    QTest::newRow("chunk end cuts the value") << QByteArray("time=12.3") << true << qint64{120};
    QTest::newRow("hours in seconds")
        << QByteArray("time=3723.4 bitrate=1\r") << true << qint64{37234};
}

void TestProgressForm::progressChunk() {
    QFETCH(QByteArray, chunk);
    QFETCH(bool, read);
    QFETCH(qint64, tenths);
    std::int64_t value = -1;
    QCOMPARE(TProgressFrm::ParseProgressTenths(chunk, value), read);
    if (read) QCOMPARE(qint64{value}, tenths);
}

void TestProgressForm::destinationFile_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("destinationMode");
    QTest::addColumn<QString>("destination");
    QTest::newRow("beside the source") << "/v/holiday.avi"
                                       << "mp4" << 0 << "/v/holiday.mp4";
    QTest::newRow("last point only") << "/v/my.clip.avi"
                                     << "3gp" << 0 << "/v/my.clip.3gp";
    QTest::newRow("no extension") << "/v/clip"
                                  << "mp4" << 0 << "/v/clip.mp4";
    QTest::newRow("point in the folder only") << "/v.d/clip"
                                              << "avi" << 0 << "/v.d/clip.avi";
    QTest::newRow("psp writes mp4") << "/v/game.avi"
                                    << "psp" << 0 << "/v/game.mp4";
    QTest::newRow("to the folder") << "/v/holiday.avi"
                                   << "mp4" << 1 << "/out/holiday.mp4";
    QTest::newRow("psp to the folder") << "/v/game.mkv"
                                       << "psp" << 1 << "/out/game.mp4";
}

void TestProgressForm::destinationFile() {
    QFETCH(QString, source);
    QFETCH(QString, format);
    QFETCH(int, destinationMode);
    QFETCH(QString, destination);
    TCommonConversionParameters p = baseParameters();
    p.FileFormat = format;
    p.DestinationMode = static_cast<std::uint8_t>(destinationMode);
    p.DestinationFolder = QStringLiteral("/out/");
    QCOMPARE(TProgressFrm::DestinationFileFor(source, p), destination);
}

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
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
    } else {
        auto* button = qobject_cast<QPushButton*>(control);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->size(), QSize(75, 21));
    }
    if (name == QLatin1String("FilePathLbl")) QCOMPARE(control->width(), 232);
}

void TestProgressForm::promptShowsNameAndFolder() {
    TOverwriteFilePromt prompt;
    prompt.FileName = QStringLiteral("/home/ann/My Videos/holiday.mp4");
    prompt.show();
    QCOMPARE(labelOf(&prompt, "FileNameLbl")->text(), QStringLiteral("holiday.mp4"));
    QCOMPARE(labelOf(&prompt, "FilePathLbl")->text(), QStringLiteral("/home/ann/My Videos/"));
    // Tab order of the buttons: Yes, Yes All, No, No All.
    auto* yes = prompt.findChild<QWidget*>(QStringLiteral("YesAnswearBtn"));
    QCOMPARE(yes->nextInFocusChain()->objectName(), QStringLiteral("YesAllAnswearBtn"));
    QCOMPARE(yes->nextInFocusChain()->nextInFocusChain()->objectName(),
             QStringLiteral("NoAnswearBtn"));
    QCOMPARE(yes->nextInFocusChain()->nextInFocusChain()->nextInFocusChain()->objectName(),
             QStringLiteral("NoAllAnswearBtn"));
}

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
    QCOMPARE(int{prompt.Answer}, 0);
}

QTEST_MAIN(TestProgressForm)
#include "tst_progressform.moc"
