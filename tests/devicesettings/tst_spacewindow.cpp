// Size and space in the main window: the run's estimate beside Convert and the selected file's in
// the file information panel, and Convert with a destination that has too little room (a 2 MiB
// tmpfs mounted by the test; skipped where mounting is refused) asking first, No starting nothing.

#include "FormProbe.h"
#include "MainWindowProbe.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "encoder/OutputSizeEstimate.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

class TestSpaceWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void estimatesShownAndTooLittleRoomAsked();

private:
    template <typename T>
    T* get(TMainFrm& window, const char* name) {
        return NamedControl<T>(&window, name);
    }
    QTemporaryDir dir_;
    QString small_;
    QString clip_;
    ScopedTmpfs tmpfs_;
};

void TestSpaceWindow::initTestCase() {
    QLocale::setDefault(QLocale::c());
    QVERIFY(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    const QString program = installEncoder(dir_.filePath("program"), realEncoderPath());
    QVERIFY(!program.isEmpty());
    QVERIFY(QFile::copy(QStringLiteral(QUENLIX_BIN_DIR "/MobilePhone.dat"),
                        program + "MobilePhone.dat"));
    QVERIFY(QDir().mkpath(dir_.filePath("media")));
    clip_ = dir_.filePath("media/long clip.avi");
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=60", "-f",
                         "lavfi", "-i", "sine=duration=60", "-shortest", clip_}));
    small_ = dir_.filePath("small");
    QString said;
    if (!tmpfs_.mount(small_, QStringLiteral("2m"), &said))
        QSKIP(qPrintable("a 2 MiB tmpfs cannot be mounted here: " + said));
}

void TestSpaceWindow::cleanupTestCase() {
    QVERIFY(tmpfs_.unmount());
    setProgramFolder({});
}

void TestSpaceWindow::estimatesShownAndTooLittleRoomAsked() {
    ScriptedPlatform platform;
    auto window = std::make_unique<TMainFrm>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    platform.dialogs.fileAnswers.enqueue({clip_});
    window->DoAddFile();
    QCOMPARE(window->fileInfoManager()->Count(), 1);
    auto* total = get<QLabel>(*window, "OutputSizeLbl");
    QCOMPARE(total->text(), QString());  // no device yet
    // A selected file with no device: the panel shows no "Output:" caption over an empty value.
    window->fileInfoManager()->SelectionModel()->select(
        window->fileInfoManager()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    auto* file = get<QLabel>(*window, "OutputSizeInfo");
    auto* caption = get<QLabel>(*window, "OutputSizeInfoCaption");
    QTRY_VERIFY(caption->isHidden());
    QCOMPARE(file->text(), QString());

    get<QPushButton>(*window, "btnMobilePhone")->click();
    QCOMPARE(WaitForDeviceSide(*window), QString());
    ChooseInCombo(*window, "ManufacturerCmb", "Nokia");
    ChooseInCombo(*window, "ModelCmb", "N95");
    ChooseInCombo(*window, "VideoQualityCmb", "Best");
    ChooseInCombo(*window, "AudioQualityCmb", "Best");
    get<QRadioButton>(*window, "SaveFilesToFolderRdo")->click();
    get<QLineEdit>(*window, "DestPathEdt")->setText(small_);

    // The run's total beside Convert, the selected file's in the panel, both from one estimate.
    QTRY_VERIFY(total->text().startsWith("Output: about "));
    QTRY_VERIFY(file->text().startsWith("about ") && file->text().endsWith(" mb"));
    QVERIFY(!caption->isHidden());

    // Convert: the outputs need more than the 2 MiB free; No starts nothing.
    platform.dialogs.messageAnswers.enqueue(Dialogs::No);
    get<QPushButton>(*window, "ConvertBtn")->click();
    QList<ScriptedDialogs::Call> boxes;
    for (const auto& call : platform.dialogs.calls)
        if (call.kind == "messageBox") boxes << call;
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().caption, QStringLiteral("Warning"));
    QVERIFY2(boxes.first().text.startsWith("The converted files need about ") &&
                 boxes.first().text.endsWith("; the destination has 2 MB free. Convert anyway?"),
             qPrintable(boxes.first().text));
    QCOMPARE(boxes.first().buttons, Dialogs::Yes | Dialogs::No | Dialogs::NoIsDefault);
    QCOMPARE(boxes.first().owner, window.get());
    // The estimate the question gives is the one beside Convert.
    QVERIFY2(
        boxes.first().text.contains(total->text().mid(QStringLiteral("Output: about ").size())),
        qPrintable(total->text()));
    QCOMPARE(QDir(small_).entryList(QDir::Files | QDir::Hidden), QStringList());
    window->close();
}

QTEST_MAIN(TestSpaceWindow)
#include "tst_spacewindow.moc"
