// The converter by keyboard alone: Return and Enter press the focused button, the list's keys
// shown in its menus, Ctrl+Return, F1 and Ctrl+Q, the overwrite prompt's Return and Escape; and
// the skin's focus mark and drop-down arrow, checked on the painted pixels.

#include "FormProbe.h"
#include "MainFormHarness.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "app/Skin.h"
#include "conversion/forms/OverwriteFilePromtForm.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/SkinColours.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
    }
    return true;
}

// Runs `inPopup` on the menu that `open` pops up (now or after the current event), then closes it.
bool withPopup(const std::function<void()>& open, const std::function<void(QMenu*)>& inPopup) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        seen = true;
        poll.stop();
        inPopup(menu);
        menu->close();
    });
    poll.start(10);
    open();
    return QTest::qWaitFor([&] { return seen; }, 5000);
}

// How many pixels of `image` inside `area` are within a small distance of `colour`.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                    qAbs(c.blue() - colour.blue()) <
                24)
                ++count;
        }
    }
    return count;
}

// Gives `control` the keyboard focus, its window made active first (a closed dialog or the adding
// progress window may have taken the activation).
bool focusOn(QWidget* control) {
    QWidget* window = control->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) return false;
    // Offscreen, a hidden window can leave no window active although the window manager part
    // says this one is.
    if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
    control->setFocus(Qt::TabFocusReason);
    return control->hasFocus();
}

void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void returnAndEnterPressTheFocusedButton_data();
    void returnAndEnterPressTheFocusedButton();
    void toolButtonMenuOpensOnReturn();
    void menusShowTheirKeys();
    void listByKeyboard();
    void helpAndRequestByKeyboard();
    void convertAndQuitByKeyboard();
    void overwritePromptKeys_data();
    void overwritePromptKeys();
    void focusMarkIsPainted_data();
    void focusMarkIsPainted();
    void dropDownHasItsArrow();

private:
    std::unique_ptr<TMainFrm> startWindow();

    QTemporaryDir dir_;
    MainFormFixtures fixtures_;
    QString program_;
    std::unique_ptr<ScriptedPlatform> platform_;
};

void TestKeyboard::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    fixtures_ = makeMainFormFixtures(dir_.filePath(QStringLiteral("media")));
    QVERIFY(fixtures_.ok);
    TSkinManager skin;
    skin.Apply(*qApp);
}

void TestKeyboard::init() {
    platform_ = std::make_unique<ScriptedPlatform>();
    QDir(dir_.filePath("program")).removeRecursively();
    QFile::remove(dir_.filePath("settings/Torlenza.conf"));
    program_ = installEncoder(dir_.filePath("program"), realEncoderPath());
    QVERIFY(!program_.isEmpty());
    const QString shipped = QStringLiteral(QUENLIX_BIN_DIR "/");
    QVERIFY(QFile::copy(shipped + "MobilePhone.dat", program_ + "MobilePhone.dat"));
    QVERIFY(copyTree(shipped + "Logos", program_ + "Logos/"));
    QVERIFY(copyTree(shipped + "Devices", program_ + "Devices/"));
}

void TestKeyboard::cleanup() {
    setProgramFolder({});
    platform_.reset();
}

std::unique_ptr<TMainFrm> TestKeyboard::startWindow() {
    auto window = std::make_unique<TMainFrm>();
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) qFatal("the main window did not get active");
    waitForAdds(*window);
    return window;
}

void TestKeyboard::returnAndEnterPressTheFocusedButton_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("clicks");
    QTest::newRow("push, Return") << "push" << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("push, keypad Enter")
        << "push" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("tool, Return") << "tool" << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("tool, keypad Enter")
        << "tool" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("push, Ctrl+Return is a shortcut, not a press")
        << "push" << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
    QTest::newRow("tool, Shift+Return")
        << "tool" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0;
}

// A plain window (no dialog, where Qt alone would press nothing) with a push and a tool button.
void TestKeyboard::returnAndEnterPressTheFocusedButton() {
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, clicks);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* push = new QPushButton(QStringLiteral("Push"), &window);
    auto* tool = new QToolButton(&window);
    tool->setText(QStringLiteral("Tool"));
    layout->addWidget(push);
    layout->addWidget(tool);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAbstractButton* button = kind == "push" ? static_cast<QAbstractButton*>(push) : tool;
    button->setFocus();
    QVERIFY(button->hasFocus());
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicked.size(), clicks);
}

// The list's Add, Remove and List buttons open their menus on Return, as on a click.
void TestKeyboard::toolButtonMenuOpensOnReturn() {
    auto window = startWindow();
    for (const char* name : {"AddBtn", "RemoveBtn", "ListBtn"}) {
        auto* button = NamedControl<QToolButton>(window.get(), name);
        QVERIFY2(focusOn(button), name);
        QVERIFY(withPopup([&] { press(button, Qt::Key_Return); },
                          [&](QMenu* menu) { QCOMPARE(menu, button->menu()); }));
    }
}

void TestKeyboard::menusShowTheirKeys() {
    auto window = startWindow();
    const struct {
        const char* toolbarItem;
        const char* contextItem;
        QKeySequence key;
    } keys[] = {
        {"miAddFile", "FilesWorksAddFile", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"miAddFolder", "FilesWorksAddFolder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {"miRemoveSelected", "FilesWorksRemoveSelected", QKeySequence(Qt::Key_Delete)},
        {"miSaveList", "FilesWorksSaveList", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"miLoadList", "FilesWorksLoadList", QKeySequence(Qt::CTRL | Qt::Key_L)},
    };
    for (const auto& k : keys) {
        QCOMPARE(NamedControl<QAction>(window.get(), k.toolbarItem)->shortcut(), k.key);
        QCOMPARE(NamedControl<QAction>(window.get(), k.contextItem)->shortcut(), k.key);
    }
    QCOMPARE(NamedControl<QAction>(window.get(), "About1")->shortcut(), QKeySequence(Qt::Key_F1));
}

// Ctrl+O and the dialog, Ctrl+A and Delete in the list, Ctrl+S and Ctrl+L for the play list,
// Ctrl+Shift+O for a folder.
void TestKeyboard::listByKeyboard() {
    auto window = startWindow();
    auto& dialogs = platform_->dialogs;
    auto* list = NamedControl<QTreeView>(window.get(), "FilesLvw");

    dialogs.fileAnswers.enqueue({fixtures_.clipA, fixtures_.clipB});
    press(window.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs.calls.size(), 1);
    QCOMPARE(dialogs.calls.last().kind, QStringLiteral("openFiles"));
    QVERIFY(dialogs.calls.last().caption.startsWith("All Supported Formats|"));
    QVERIFY(dialogs.calls.last().caption.contains("*.mkv;"));
    QVERIFY(waitForAdds(*window));
    QCOMPARE(window->fileInfoManager()->Count(), 2);

    // Ctrl+A selects every row, Delete (with the list focused) removes them.
    QVERIFY(focusOn(list));
    press(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 2);
    const QString saved = dir_.filePath("keys.m3u");
    QFile::remove(saved);
    dialogs.fileAnswers.enqueue({saved});
    press(list, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(dialogs.calls.last().kind, QStringLiteral("saveFile"));
    QVERIFY(QFile::exists(saved));
    press(list, Qt::Key_Delete);
    QCOMPARE(window->fileInfoManager()->Count(), 0);

    dialogs.fileAnswers.enqueue({saved});
    press(window.get(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(dialogs.calls.last().kind, QStringLiteral("openFile"));
    QVERIFY(waitForAdds(*window));
    QCOMPARE(window->fileInfoManager()->Count(), 2);

    // Delete elsewhere is not the list's.
    QVERIFY(focusOn(NamedControl<QToolButton>(window.get(), "AddBtn")));
    list->selectAll();
    press(window.get(), Qt::Key_Delete);
    QCOMPARE(window->fileInfoManager()->Count(), 2);

    dialogs.folderAnswers.enqueue(QString());  // the folder question, cancelled
    press(window.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(dialogs.calls.last().kind, QStringLiteral("chooseFolder"));
}

// F1 opens the About box and Escape closes it; Return on "Request Device" opens the request form,
// Escape closes it; Return on "Help" opens its menu.
void TestKeyboard::helpAndRequestByKeyboard() {
    auto window = startWindow();
    QString seen;
    QVERIFY(withModal([&] { press(window.get(), Qt::Key_F1); },
                      [&](QWidget* modal) {
                          seen = modal->objectName();
                          press(modal, Qt::Key_Escape);
                          QVERIFY(!modal->isVisible());
                      }));
    QCOMPARE(seen, QStringLiteral("AboutForm"));

    auto* request = NamedControl<QToolButton>(window.get(), "btnRequestDevice");
    QVERIFY(focusOn(request));
    QVERIFY(withModal([&] { press(request, Qt::Key_Return); },
                      [&](QWidget* modal) {
                          seen = modal->objectName();
                          press(modal, Qt::Key_Escape);
                          QVERIFY(!modal->isVisible());
                      }));
    QCOMPARE(seen, QStringLiteral("formRequestDevice"));

    auto* help = NamedControl<QToolButton>(window.get(), "sSpeedButton1");
    QVERIFY(focusOn(help));
    QVERIFY(
        withPopup([&] { press(help, Qt::Key_Return); },
                  [&](QMenu* menu) { QCOMPARE(menu->objectName(), QStringLiteral("menuHelp")); }));
}

// The device picked by keyboard (Return on the type button, letters in the drop-down lists);
// Ctrl+Return presses Convert, which asks for files first; Ctrl+Q closes the window.
void TestKeyboard::convertAndQuitByKeyboard() {
    auto window = startWindow();
    auto& dialogs = platform_->dialogs;
    auto* convert = NamedControl<QPushButton>(window.get(), "ConvertBtn");
    // Before a device is chosen Convert is not on the screen, and Ctrl+Return does nothing.
    press(window.get(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(dialogs.calls.size(), 0);

    auto* phone = NamedControl<QPushButton>(window.get(), "btnMobilePhone");
    QVERIFY(focusOn(phone));
    press(phone, Qt::Key_Return);
    auto* manufacturer = NamedControl<QComboBox>(window.get(), "ManufacturerCmb");
    QTRY_VERIFY(manufacturer->isVisible() && manufacturer->count() > 0);
    QVERIFY(focusOn(manufacturer));
    QTest::keyClicks(manufacturer, QStringLiteral("Nokia"));
    QCOMPARE(manufacturer->currentText(), QStringLiteral("Nokia"));
    auto* model = NamedControl<QComboBox>(window.get(), "ModelCmb");
    QTRY_VERIFY(model->isVisible() && model->count() > 0);
    QVERIFY(focusOn(model));
    press(model, Qt::Key_Down);
    QVERIFY(!model->currentText().isEmpty());
    QTRY_VERIFY(convert->isVisible());
    const qsizetype before = dialogs.calls.size();

    press(window.get(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(dialogs.calls.size(), before + 1);
    QCOMPARE(dialogs.calls.last().kind, QStringLiteral("messageBox"));
    QCOMPARE(dialogs.calls.last().text, QStringLiteral("Please add files to conversion list"));
    // The same with keypad Enter, and with Return on the focused button.
    press(window.get(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(dialogs.calls.size(), before + 2);
    QVERIFY(focusOn(convert));
    press(convert, Qt::Key_Return);
    QCOMPARE(dialogs.calls.size(), before + 3);

    QSignalSpy closing(window.get(), &TMainFrm::terminateRequested);
    press(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(closing.size(), 1);
    QVERIFY(!window->isVisible());
}

void TestKeyboard::overwritePromptKeys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    QTest::newRow("Return on Yes")
        << "YesAnswearBtn" << int(Qt::Key_Return) << int(TOverwriteFilePromt::AnswerYes);
    QTest::newRow("keypad Enter on Yes")
        << "YesAnswearBtn" << int(Qt::Key_Enter) << int(TOverwriteFilePromt::AnswerYes);
    QTest::newRow("Return on No, All")
        << "NoAllAnswearBtn" << int(Qt::Key_Return) << int(TOverwriteFilePromt::AnswerNoAll);
    QTest::newRow("Return on Yes, All")
        << "YesAllAnswearBtn" << int(Qt::Key_Return) << int(TOverwriteFilePromt::AnswerYesAll);
    QTest::newRow("Escape") << "YesAnswearBtn" << int(Qt::Key_Escape)
                            << int(TOverwriteFilePromt::AnswerNo);
}

void TestKeyboard::overwritePromptKeys() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, answer);
    TOverwriteFilePromt prompt;
    prompt.FileName = dir_.filePath("out/clip.mp4");
    int result = -1;
    QTimer::singleShot(0, [&] {
        QWidget* button = NamedControl<QPushButton>(&prompt, focus);
        prompt.activateWindow();
        if (!QTest::qWaitForWindowActive(&prompt)) return prompt.reject();
        button->setFocus();
        QTest::keyClick(button, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (prompt.isVisible()) prompt.reject();  // the key did nothing: end the test's wait
    });
    result = prompt.exec();
    QCOMPARE(int(prompt.Answer), answer);
    QCOMPARE(result, int(QDialog::Accepted));
}

void TestKeyboard::focusMarkIsPainted_data() {
    QTest::addColumn<QString>("control");
    for (const char* name : {"AddBtn", "RemoveBtn", "ListBtn", "btnRequestDevice", "sSpeedButton1",
                             "FilesLvw", "ShowFileInfoChk", "btnMobilePhone"})
        QTest::newRow(name) << name;
    QTest::newRow("ManufacturerCmb (after a type)") << "ManufacturerCmb";
}

// The focused control shows the focus colour; the same control without the focus does not.
void TestKeyboard::focusMarkIsPainted() {
    QFETCH(QString, control);
    auto window = startWindow();
    if (control == "ManufacturerCmb") {
        NamedControl<QPushButton>(window.get(), "btnMobilePhone")->click();
    }
    QWidget* widget = NamedControl<QWidget>(window.get(), control);
    QTRY_VERIFY(widget->isVisible());
    const QColor mark = skin::FocusColour();
    NamedControl<QWidget>(window.get(), "InputLbl")->setFocus();  // a label: takes no focus
    window->setFocus();
    QVERIFY(!widget->hasFocus());
    const QImage before = widget->grab().toImage();
    QCOMPARE(pixelsNear(before, before.rect(), mark), 0);

    QVERIFY(focusOn(widget));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    const QImage after = widget->grab().toImage();
    QVERIFY2(pixelsNear(after, after.rect(), mark) >= 8,
             qPrintable(QString::number(pixelsNear(after, after.rect(), mark))));
}

// The drop-down part of a list shows the arrow, in the skin's dark blue, at its middle.
void TestKeyboard::dropDownHasItsArrow() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("Best"), QStringLiteral("Good")});
    combo->setFixedSize(120, 21);
    layout->addWidget(combo);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = combo->grab().toImage();
    const QRect dropDown(shot.width() - 16, 0, 16, shot.height());
    const int arrow = pixelsNear(shot, dropDown, QColor(0x1d, 0x2f, 0x5c));
    // The arrow is 9 + 7 + 5 + 3 + 1 pixels; nothing else of that colour is in the button.
    QVERIFY2(arrow >= 20 && arrow <= 30, qPrintable(QString::number(arrow)));

    combo->setEnabled(false);
    const QImage disabled = combo->grab().toImage();
    QCOMPARE(pixelsNear(disabled, dropDown, QColor(0x1d, 0x2f, 0x5c)), 0);
    QVERIFY(pixelsNear(disabled, dropDown, QColor(0x3a, 0x45, 0x62)) >= 20);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
