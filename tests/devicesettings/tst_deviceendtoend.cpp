// The whole job as a user does it, with the real encoder and the shipped device files: add three
// files, pick a phone and two quality levels, send the outputs to a folder, press Convert, answer
// the overwrite prompt, and get files of the phone's container, codecs and frame size; then close
// and start again on the same choices. Also run under a real X server (see CMakeLists.txt).

#include "FormProbe.h"
#include "MainWindowProbe.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "conversion/forms/OverwriteFilePromtForm.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// Copies the files below one folder into another and keeps their sub-folders. The relative path is
// appended straight to the target name, so that name must end in a slash: "Logos/" plus "a/b.jpg"
// gives "Logos/a/b.jpg". Empty folders are not re-created, and a source without files still
// returns true.
bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QDir(from).relativeFilePath(source);
        // mkpath also succeeds when the folder exists, so it can run once per file. QFile::copy
        // refuses to replace an existing target, which makes a second copy into the same place
        // fail here.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target)) return false;
    }
    return true;
}

}  // namespace

class TestDeviceEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void convertAsAUser();

private:
    template <typename T>
    T* get(TMainFrm& window, const char* name) {
        return NamedControl<T>(&window, name);
    }

    QTemporaryDir dir_;
    QString program_;
    QStringList clips_;
};

void TestDeviceEndToEnd::initTestCase() {
    QVERIFY(dir_.isValid());
    // Redirected before any window is made, so the test neither reads nor changes the settings of
    // the person running it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    program_ = installEncoder(dir_.filePath("program"), realEncoderPath());
    QVERIFY(!program_.isEmpty());
    // The slash belongs to the value, because file and folder names are appended to it directly.
    const QString shipped = QStringLiteral(QUENLIX_BIN_DIR "/");
    for (const char* file :
         {"MediaPlayer.dat", "MobilePhone.dat", "PocketComputer.dat", "GameConsole.dat"}) {
        QVERIFY(QFile::copy(shipped + file, program_ + file));
    }
    QVERIFY(copyTree(shipped + "Logos", program_ + "Logos/"));
    QVERIFY(copyTree(shipped + "Devices", program_ + "Devices/"));

    // Three sources of other sizes than the phone's frame.
    const QString media = dir_.filePath("media/");
    QVERIFY(QDir().mkpath(media));
    const struct {
        const char* name;
        const char* size;
    } clips[] = {{"wide clip.avi", "640x360"}, {"square.mkv", "240x240"}, {"small.mp4", "160x120"}};
    for (const auto& clip : clips) {
        const QString path = media + clip.name;
        // One second of test picture at 25 frames per second with a stereo tone at 44100 Hz, in
        // mpeg4 and aac. Only the frame size and the container differ between the clips.
        QVERIFY(makeFixture({"-f", "lavfi", "-i",
                             QStringLiteral("testsrc=size=%1:rate=25:duration=1").arg(clip.size),
                             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1",
                             "-ac", "2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", path}));
        clips_ << path;
    }
}

void TestDeviceEndToEnd::cleanupTestCase() {
    setProgramFolder({});
}

// The steps depend on each other: the second window can only show what the first one stored, and
// the run needs the program folder and clips made by initTestCase.
void TestDeviceEndToEnd::convertAsAUser() {
    ScriptedPlatform platform;
    const QString out = dir_.filePath("out");
    QVERIFY(QDir().mkpath(out));
    // One output exists already, so the run asks.
    QVERIFY(writeFile(out + "/square.mp4", "old"));

    auto window = std::make_unique<TMainFrm>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // The answer has to be queued before DoAddFile opens the file dialog that takes it.
    platform.dialogs.fileAnswers.enqueue(clips_);
    window->DoAddFile();
    // Waiting only makes sense while the adder still runs. Had it finished already, the spy would
    // miss the signal and the wait would last its full 120 seconds and fail.
    if (window->fileAdder()->IsRunning()) {
        QSignalSpy finished(window->fileAdder(), &TBatchAdder::Finished);
        QVERIFY(finished.wait(120000));
    }
    QCOMPARE(window->fileInfoManager()->Count(), 3);

    get<QPushButton>(*window, "btnMobilePhone")->click();
    // The lists are filled from the device file after the click, so the choices below must wait
    // for it. An empty string means the wait went well.
    QCOMPARE(WaitForDeviceSide(*window), QString());
    // The order matters: the manufacturer fills the model list, and choosing a model puts both
    // quality levels back to "Best", so the levels come last.
    ChooseInCombo(*window, "ManufacturerCmb", "Nokia");
    ChooseInCombo(*window, "ModelCmb", "N95");
    ChooseInCombo(*window, "VideoQualityCmb", "Best");
    ChooseInCombo(*window, "AudioQualityCmb", "Low");
    get<QRadioButton>(*window, "SaveFilesToFolderRdo")->click();
    get<QLineEdit>(*window, "DestPathEdt")->setText(out);

    // Answers the overwrite prompt with "Yes" when it shows.
    int prompts = 0;
    // The click on Convert does not return until the run is over, so nothing after it could answer
    // the prompt. The timer fires from the event loop that runs meanwhile.
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* prompt = qobject_cast<TOverwriteFilePromt*>(top);
            if (prompt && prompt->isVisible()) {
                // A prompt still open at the next tick would be counted again, so the later check
                // for 1 also shows that "Yes" closes it.
                ++prompts;
                prompt->findChild<QPushButton*>("YesAnswearBtn")->click();
            }
        }
    });
    answer.start(50);
    get<QPushButton>(*window, "ConvertBtn")->click();  // returns when the run is over
    answer.stop();

    QCOMPARE(prompts, 1);
    for (const auto& call : platform.dialogs.calls) {
        QVERIFY2(call.kind != "messageBox", qPrintable(call.text));
    }
    QCOMPARE(window->deviceSide().Parameters.FileFormat, QStringLiteral("mp4"));
    // The folder was typed without a closing slash and is handed to the run with one.
    QCOMPARE(window->deviceSide().Parameters.DestinationFolder, out + "/");
    for (const QString& clip : clips_) {
        const QString output = out + "/" + QFileInfo(clip).completeBaseName() + ".mp4";
        QString error;
        const QJsonObject probe = ffprobeJson(output, &error);
        QVERIFY2(!probe.isEmpty(), qPrintable(output + ": " + error));
        QVERIFY2(probe["format"].toObject()["format_name"].toString().contains("mp4"),
                 qPrintable(output));
        QString video;
        QString audio;
        // Size and codec names start out empty, so an output that lacks a video or audio stream
        // fails the comparisons after the loop.
        int width = 0;
        int height = 0;
        for (const QJsonValue stream : probe["streams"].toArray()) {
            const QJsonObject s = stream.toObject();
            if (s["codec_type"] == "video") {
                video = s["codec_name"].toString();
                width = s["width"].toInt();
                height = s["height"].toInt();
            } else if (s["codec_type"] == "audio") {
                audio = s["codec_name"].toString();
            }
        }
        QCOMPARE(video, QStringLiteral("mpeg4"));
        QCOMPARE(audio, QStringLiteral("aac"));
        QCOMPARE(QSize(width, height), QSize(320, 240));
    }

    // Closed and started again: the same choices.
    window->close();
    // The first window is destroyed before the second is built, so the choices checked below can
    // only have come through the stored settings.
    window.reset();
    window = std::make_unique<TMainFrm>();
    QCOMPARE(WaitForDeviceSide(*window), QString());
    QVERIFY(get<QPushButton>(*window, "btnMobilePhone")->isChecked());
    QCOMPARE(get<QComboBox>(*window, "ManufacturerCmb")->currentText(), QStringLiteral("Nokia"));
    QCOMPARE(get<QComboBox>(*window, "ModelCmb")->currentText(), QStringLiteral("N95"));
    QCOMPARE(get<QComboBox>(*window, "VideoQualityCmb")->currentText(), QStringLiteral("Best"));
    QCOMPARE(get<QComboBox>(*window, "AudioQualityCmb")->currentText(), QStringLiteral("Low"));
    QVERIFY(get<QRadioButton>(*window, "SaveFilesToFolderRdo")->isChecked());
    QCOMPARE(get<QLineEdit>(*window, "DestPathEdt")->text(), out);
    // This second window is not shown, and isVisible would be false for each control in it.
    // isHidden asks only about the button's own state.
    QVERIFY(!get<QWidget>(*window, "ConvertBtn")->isHidden());
    window->close();
}

QTEST_MAIN(TestDeviceEndToEnd)
#include "tst_deviceendtoend.moc"
