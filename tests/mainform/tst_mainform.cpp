// The main window driven through its named controls, with scripted dialogs and shell and the real
// encoder describing real files: the frame and its places, adding and refusing files, the file
// information panel and its timer, Play, the list's commands, drag and drop, long adds with their
// progress window, the Help menu with the About box and the web forms.

#include "FormProbe.h"
#include "MainFormHarness.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "app/Skin.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/AddProgressForm.h"
#include "mainwindow/forms/ListBoxDragExt.h"
#include "mainwindow/forms/MainForm.h"
#include "mainwindow/forms/about.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// The texts of the file information panel that timerEmptiesPanel expects to be blank once nothing
// is selected. The file's path, lblPath, counts as one of them beside the probed values, so a
// label added to the panel belongs here too.
const QStringList kInfoLabels = {"DurationInfo",   "VideoCodecInfo",   "VideoBitRateInfo",
                                 "ResolutionInfo", "FrameRateInfo",    "ChanelsInfo",
                                 "AudioCodecInfo", "AudioBitRateInfo", "SamplingInfo",
                                 "SizeInfo",       "lblPath"};

// Takes the parent by reference, so tests can pass *window straight from a unique_ptr, and hands
// the lookup to NamedControl.
template <typename T>
T* child(QObject& parent, const QString& name) {
    return NamedControl<T>(&parent, name);
}

// Sets the selection through the list's own model, with no mouse or keyboard event. Rows count
// from 0, while the numbers shown in the list start at 1. An empty `rows` leaves nothing selected.
void selectRows(TMainFrm& window, const QList<int>& rows) {
    QItemSelectionModel* selection = window.fileInfoManager()->SelectionModel();
    // This clears the selected rows but leaves the current index where it was, so after
    // selectRows(window, {}) a row can still be current without being selected.
    selection->clearSelection();
    for (int row : rows) {
        const QModelIndex index = window.fileInfoManager()->index(row, 0);
        // Select adds to what earlier rounds of the loop selected, and Rows widens the one index
        // to its whole row. With {2, 1} both rows end up selected, and row 1, handled last, is the
        // current one.
        selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// A missing label yields a text such as "<missing lblPath>". A comparison or an emptiness check
// then fails and shows the name, where an empty string would let the emptiness checks pass for a
// label that isn't there.
QString labelText(TMainFrm& window, const QString& name) {
    auto* label = child<QLabel>(window, name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

}  // namespace

// Each test builds its own main window, queues the answers its dialogs will get, drives the window
// by its named controls, and then compares the rows, the labels and the calls recorded by the
// scripted platform. Answers have to be queued before the command that asks for them. The media
// files are shared by the tests, while the platform and the program folder are renewed before each
// one.
class TestMainForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before everything else, init() and cleanup() around each test
    // function and each of its data rows, and the remaining slots as tests. A failed check in here
    // keeps the tests from running at all.
    void initTestCase();
    void init();
    void cleanup();

    void frame();
    void controlPlaces_data();
    void controlPlaces();
    void listView();
    void toolbarAndMenus();
    void addFiles_data();
    void addFiles();
    void leftOutNamedInOneBox_data();
    void leftOutNamedInOneBox();
    void fileInfoPanel();
    void timerEmptiesPanel();
    void showFileInfoBox();
    void playFirstSelected();
    void playGoneFile();
    void removeAndClear();
    void dragReorder();
    void playListsThroughMenus();
    void dropFromFileManager();
    void longAddProgressAndCancel();
    void helpAddresses_data();
    void helpAddresses();
    void browserNotOpened();
    void aboutBox();
    void webForms_data();
    void webForms();

private:
    // The window lives in the calling test's local pointer, so it is destroyed when the test
    // returns, before cleanup() takes the platform away.
    std::unique_ptr<TMainFrm> makeWindow();
    void addThree(TMainFrm& window);

    // Holds the settings, the media, the program folder and whatever the tests write, and is
    // deleted with this object. It lasts for the whole run, so a file left by one test is still
    // there for the next; tests that write a file of a fixed name delete the old one first.
    QTemporaryDir dir_;
    // Made once in initTestCase and shared, so tests must leave these files as they are.
    // playGoneFile, which deletes its file, works on a copy.
    MainFormFixtures fixtures_;
    // Renewed for each data row, so queued answers and recorded calls don't leak into the next
    // one. Checks such as calls.size() == 1 and calls.first() rely on starting from an empty
    // record.
    std::unique_ptr<ScriptedPlatform> platform_;
};

void TestMainForm::initTestCase() {
    // The window remembers its fields and list in the user's folders: keep them in the test's own.
    QStandardPaths::setTestModeEnabled(true);
    // QSettings::setPath has no effect on QSettings objects that already exist, so it has to come
    // before the first window.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir_.filePath(QStringLiteral("settings")));
    // The program's own font and skin, as the user sees the window.
    TSkinManager skin;
    // Applied to the application object before any window is built; the colours, fonts and sizes
    // checked in frame() and controlPlaces() are taken with the skin on.
    skin.Apply(*qApp);
    QVERIFY(dir_.isValid());
    fixtures_ = makeMainFormFixtures(dir_.filePath(QStringLiteral("media")));
    QVERIFY(fixtures_.ok);
}

// Runs before each data row as well as each test, so no row sees the list or the answers of the
// one before.
void TestMainForm::init() {
    platform_ = std::make_unique<ScriptedPlatform>();
    // A fresh program folder each time: the encoder, and no remembered list.
    QDir(dir_.filePath(QStringLiteral("program"))).removeRecursively();
    // An empty result means that the encoder could not be installed. The adds depend on it, so a
    // failure here stops the test before it starts.
    QVERIFY(!installEncoder(dir_.filePath(QStringLiteral("program")), realEncoderPath()).isEmpty());
}

// Qt Test calls this after a failed test too, so the program folder is reset whatever happened.
void TestMainForm::cleanup() {
    setProgramFolder({});
    platform_.reset();
}

// Shows the window but does not wait for it to become active. Tests that need its background work
// done wait for that themselves.
std::unique_ptr<TMainFrm> TestMainForm::makeWindow() {
    auto window = std::make_unique<TMainFrm>();
    window->show();
    return window;
}

// Three clips chosen together in the file dialog: added in the dialog's order.
void TestMainForm::addThree(TMainFrm& window) {
    // One queue entry is the whole answer to one dialog, here three files at once. On disk clipA
    // is b-first.avi, clipB is a-second.avi and clipC is c-third.avi, so rows sorted by name would
    // differ from rows in the dialog's order.
    platform_->dialogs.fileAnswers.enqueue({fixtures_.clipA, fixtures_.clipB, fixtures_.clipC});
    window.DoAddFile();
    // Adding goes on after DoAddFile returns, so the rows may be counted only after this wait. A
    // failed check in here returns from this helper alone, and the calling test carries on.
    QVERIFY(waitForAdds(window));
    QCOMPARE(window.fileInfoManager()->Count(), 3);
}

void TestMainForm::frame() {
    auto window = makeWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Quenlix"));
    // The designed size on a screen with room for it (tst_screenfit: on every screen), and
    // resizable.
    QCOMPARE(window->size(), QSize(856, 643));
    // The window may be made far smaller than its designed 856 x 643; a minimum above 320 x 240 in
    // either direction fails.
    QVERIFY(window->minimumWidth() <= 320 && window->minimumHeight() <= 240);
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    // The window has no maximize button although its maximum size is unlimited: it is enlarged by
    // dragging its edges.
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    for (const char* name : {"InputLbl", "OutputLbl"}) {
        auto* heading = child<QLabel>(*window, name);
        QVERIFY2(heading, name);
        QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(206, 214, 235));
        QVERIFY(heading->font().bold());
        // QFont::pixelSize() gives -1 for a font set in points, so this also requires the
        // headings' size to be set in pixels.
        QCOMPARE(heading->font().pixelSize(), 16);
        // The whole word shows.
        QVERIFY(heading->width() >= heading->fontMetrics().horizontalAdvance(heading->text()));
    }
    QCOMPARE(child<QLabel>(*window, "InputLbl")->text(), QStringLiteral("Input"));
    QCOMPARE(child<QLabel>(*window, "OutputLbl")->text(), QStringLiteral("Output"));

    auto* timer = child<QTimer>(*window, "InterfaceInteractive");
    QVERIFY(timer);
    // timerEmptiesPanel relies on this interval: it is the longest the panel may go on showing a
    // file that is no longer selected.
    QCOMPARE(timer->interval(), 100);
    QVERIFY(timer->isActive());
}

// The places fit together, so moving one usually means moving its neighbours. The input panel ends
// at 5 + 267 = 272, 8 pixels before the output panel at 280, and that one ends at 280 + 571 = 851,
// 5 short of the window's 856. "Request Device" ends at 698 + 90 = 788, one pixel before "Help".
void TestMainForm::controlPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::newRow("InputLbl") << "InputLbl" << QRect(16, 8, 0, 0) << "Input";
    QTest::newRow("OutputLbl") << "OutputLbl" << QRect(289, 8, 0, 0) << "Output";
    // The text column is compared for labels and tool buttons; for the panels it is just a filler.
    QTest::newRow("InputPanel") << "InputPanel" << QRect(5, 33, 267, 602) << "";
    QTest::newRow("OutputPanel") << "OutputPanel" << QRect(280, 33, 571, 602) << "";
    QTest::newRow("btnRequestDevice")
        << "btnRequestDevice" << QRect(698, 5, 90, 22) << "Request Device";
    QTest::newRow("sSpeedButton1") << "sSpeedButton1" << QRect(789, 5, 59, 22) << "Help";
}

// Places in the window's client area; a width or height of 0 is left to the font.
void TestMainForm::controlPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    auto window = makeWindow();
    auto* widget = child<QWidget>(*window, name);
    QVERIFY2(widget, qPrintable(name));
    // mapTo adds up the offsets of all parents between the control and the window. The control's
    // own geometry() would be relative to its direct parent and give other numbers for a nested
    // control.
    const QRect actual(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    QCOMPARE(actual.topLeft(), place.topLeft());
    // The two headings have 0 for width and height, so their size is not compared here; frame()
    // checks that their whole word fits.
    if (place.width() > 0) QCOMPARE(actual.size(), place.size());
    if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
    // The casts give null for other classes, so a row gets just the checks that suit its control.
    if (auto* button = qobject_cast<QToolButton*>(widget)) {
        QCOMPARE(button->text(), text);
        // The caption fits in the button, inside its border and a little room.
        const int needed = button->fontMetrics().horizontalAdvance(text) + 6;
        // The caption's width plus 6 must fit. For "Help", 59 pixels wide, that leaves 53 for the
        // text, so a wider font or a longer caption fails here before it is cut off on the screen.
        QVERIFY2(needed <= button->width(), qPrintable(QString::number(needed)));
    }
}

void TestMainForm::listView() {
    auto window = makeWindow();
    auto* list = child<TListBoxDragExt>(*window, "FilesLvw");
    QVERIFY(list);
    QVERIFY(list->isHeaderHidden());
    QCOMPARE(list->model()->columnCount(), 3);
    // The three columns take 20 + 183 + 60 = 263 pixels, which fits within the input panel's 267.
    // Widening one means narrowing another.
    QCOMPARE(list->header()->sectionSize(0), 20);
    QCOMPARE(list->header()->sectionSize(1), 183);
    QCOMPARE(list->header()->sectionSize(2), 60);
    // Extended selection is what makes a plain click replace the selection and a Ctrl-click toggle
    // one row, as fileInfoPanel() expects.
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(list->dragEnabled());
    QVERIFY(list->acceptDrops());
    // In a scrolling view the drag events arrive at the viewport, not at the view itself, so both
    // must accept drops. The drop tests send their events to the viewport for the same reason.
    QVERIFY(list->viewport()->acceptDrops());
    // The view and the list share one selection, so the commands act on what the user selected.
    QCOMPARE(list->selectionModel(), window->fileInfoManager()->SelectionModel());
}

void TestMainForm::toolbarAndMenus() {
    auto window = makeWindow();
    auto* bar = child<QToolBar>(*window, "FilesCmdBar");
    QVERIFY(bar);
    QStringList texts;
    // Separators become "|" in the joined text, so the single comparison below covers the order,
    // the captions and the grouping of the buttons.
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            texts << "|";
            continue;
        }
        // A toolbar shows an action through a widget, and it is that widget's caption the user
        // reads. Anything but a tool button fails the next check.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        QVERIFY(button);
        texts << button->text();
    }
    // The spaces around "Remove" are part of its caption and are compared too.
    QCOMPARE(texts.join(","), QStringLiteral("Add,|,  Remove  ,|,List,|,Play"));
    QVERIFY(!child<QToolButton>(*window, "PlayBtn")->isEnabled());

    // Joins a menu's items in order and marks one that opens a submenu with "{", so "Add{" is a
    // submenu and "Play" a plain command.
    auto menuTexts = [](QMenu* menu) {
        QStringList items;
        for (QAction* action : menu->actions())
            items << (action->menu() ? action->text() + "{" : action->text());
        return items.join(",");
    };
    QCOMPARE(menuTexts(child<QMenu>(*window, "miAddPopup")), QStringLiteral("File...,Folder..."));
    QCOMPARE(menuTexts(child<QMenu>(*window, "miRemovePopup")), QStringLiteral("Selected,Clear"));
    QCOMPARE(menuTexts(child<QMenu>(*window, "miListPopup")), QStringLiteral("Save...,Load..."));
    QCOMPARE(menuTexts(child<QMenu>(*window, "FilesWorksMnu")),
             QStringLiteral("Add{,Remove{,List{,Play"));
    // The texts are compared character by character: the context menu's file item has two dots
    // where the toolbar's has three.
    QCOMPARE(menuTexts(child<QMenu>(*window, "FilesWorksAddMnu")),
             QStringLiteral("File..,Folder..."));
    QCOMPARE(menuTexts(child<QMenu>(*window, "menuHelp")),
             QStringLiteral("About,Report a bug,Home Page,Forum"));
    // Compares pointers, not texts: the Help button must open this very menu, not a second one
    // with the same items.
    QCOMPARE(child<QToolButton>(*window, "sSpeedButton1")->menu(),
             child<QMenu>(*window, "menuHelp"));
}

// `rows` lists just the files that are taken. A refused file leaves no gap in the numbering, and a
// file chosen twice gives two rows.
void TestMainForm::addFiles_data() {
    QTest::addColumn<QStringList>("chosen");  // names of fixtures
    QTest::addColumn<QStringList>("rows");    // file names of the rows, in order
    QTest::addColumn<bool>("warned");
    QTest::newRow("one file") << QStringList{"ntsc"} << QStringList{"ntsc clip.avi"} << false;
    QTest::newRow("one refused file, told") << QStringList{"audioOnly"} << QStringList{} << true;
    QTest::newRow("several, the refused one named")
        << QStringList{"clipA", "audioOnly", "clipB"} << QStringList{"b-first.avi", "a-second.avi"}
        << true;
    QTest::newRow("the same file twice")
        << QStringList{"clipC", "clipC"} << QStringList{"c-third.avi", "c-third.avi"} << false;
}

void TestMainForm::addFiles() {
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, rows);
    QFETCH(bool, warned);
    // Turns the short names of the data rows into real paths. A name missing here would give an
    // empty path, so a new fixture used in a data row needs its entry.
    const QHash<QString, QString> paths = {{"ntsc", fixtures_.ntsc},
                                           {"clipA", fixtures_.clipA},
                                           {"clipB", fixtures_.clipB},
                                           {"clipC", fixtures_.clipC},
                                           {"audioOnly", fixtures_.audioOnly}};
    QStringList files;
    for (const QString& name : chosen) files << paths.value(name);

    auto window = makeWindow();
    // The answer must be in the queue before the action is triggered, because the dialog is asked
    // while trigger() runs.
    platform_->dialogs.fileAnswers.enqueue(files);
    // Through the toolbar's "Add" menu, as the user does it.
    child<QAction>(*window, "miAddFile")->trigger();
    // The refused files are reported at the end of the add, so the dialog calls too are complete
    // only after this wait.
    QVERIFY(waitForAdds(*window));

    QStringList expected;
    // Builds what rowTexts() returns: number, file name and duration. For clipA, audioOnly, clipB
    // the result is "1|b-first.avi|00:00:01" and "2|a-second.avi|00:00:01".
    for (int i = 0; i < rows.size(); ++i)
        expected << QStringLiteral("%1|%2|00:00:01").arg(i + 1).arg(rows[i]);
    QCOMPARE(rowTexts(*window), expected);

    const auto& calls = platform_->dialogs.calls;
    QCOMPARE(calls.first().kind, QStringLiteral("openFiles"));
    QCOMPARE(calls.first().owner, window.get());
    QCOMPARE(calls.first().text, QStringLiteral("Open file"));
    // The file dialog is the first call and the warning, if there is one, the second. A third call
    // would mean that the user was told twice.
    QCOMPARE(calls.size(), warned ? 2 : 1);
    if (warned) {
        // One file: the refusal with the probe's reason on its next line, and the file it is
        // about; several: the box that names each file left out.
        QCOMPARE(calls[1].text,
                 chosen.size() == 1
                     ? QStringLiteral("Sorry, the file format is unsuported or file is "
                                      "broken\nIt has no video.")
                     : QStringLiteral("Some files were not added to the list:"));
        QCOMPARE(calls[1].caption, QStringLiteral("Warning"));
        QCOMPARE(calls[1].icon, Dialogs::Icon::Warning);
        QCOMPARE(calls[1].owner, window.get());
        // Either way the text that can be copied has to hold the full path of the refused file.
        QVERIFY2(calls[1].copyable.contains(fixtures_.audioOnly), qPrintable(calls[1].copyable));
    }
}

// After an add, whichever way the files came, one box names each file that was left out and
// why, as the end of a run does; the files that can be converted are added all the same.
void TestMainForm::leftOutNamedInOneBox_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("leftOut");  // names below the mixed folder, or addresses
    QTest::addColumn<QStringList>("reasons");  // the start of each one's reason
    const QString refused =
        QStringLiteral("Sorry, the file format is unsuported or file is broken");
    QTest::newRow("file dialog") << "dialog" << QStringList{"sound.mp4", "broken.avi", "gone.avi"}
                                 << QStringList{refused, refused, "the file does not exist"};
    // The folder row lists broken.avi before sound.mp4, the other way round from the ways that
    // pass the files in a given order. It has no gone.avi, since a folder add can only come across
    // files that exist.
    QTest::newRow("folder") << "folder" << QStringList{"broken.avi", "sound.mp4"}
                            << QStringList{refused, refused};
    // Just this way can carry a web address, which is refused for a reason of its own and kept in
    // its place after the files.
    QTest::newRow("drop") << "drop"
                          << QStringList{"sound.mp4", "broken.avi", "https://example.com/clip.avi"}
                          << QStringList{refused, refused, "an address, not a local file"};
    QTest::newRow("play list") << "list" << QStringList{"sound.mp4", "broken.avi", "gone.avi"}
                               << QStringList{refused, refused, "the file does not exist"};
}

void TestMainForm::leftOutNamedInOneBox() {
    QFETCH(QString, way);
    QFETCH(QStringList, leftOut);
    QFETCH(QStringList, reasons);
    // The closing slash matters: file names are appended to this text directly.
    const QString mixed = dir_.filePath(QStringLiteral("mixed/"));
    // Each data row builds the folder afresh, because QFile::copy refuses to overwrite the files
    // left by the row before.
    QDir(mixed).removeRecursively();
    QVERIFY(QDir().mkpath(mixed));
    QVERIFY(QFile::copy(fixtures_.clipA, mixed + "good.avi"));
    QVERIFY(QFile::copy(fixtures_.audioOnly, mixed + "sound.mp4"));
    // 8192 bytes of the letter x under a video's name: a file that exists and can be read but is
    // no video.
    QVERIFY(writeFile(mixed + "broken.avi", QByteArray(8192, 'x')));
    const QStringList files{mixed + "good.avi", mixed + "sound.mp4", mixed + "broken.avi"};

    auto window = makeWindow();
    if (way == QLatin1String("dialog")) {
        // gone.avi is not written anywhere, so it stands for a file that was chosen and then
        // vanished.
        platform_->dialogs.fileAnswers.enqueue(files + QStringList{mixed + "gone.avi"});
        window->DoAddFile();
    } else if (way == QLatin1String("folder")) {
        platform_->dialogs.folderAnswers.enqueue(mixed);
        window->DoAddFolder();
    } else if (way == QLatin1String("drop")) {
        auto* list = child<TListBoxDragExt>(*window, "FilesLvw");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1]),
                      QUrl::fromLocalFile(files[2]),
                      QUrl(QStringLiteral("https://example.com/clip.avi"))});
        // The enter event goes first, as in a real drag, and the drop follows with the same data.
        // Both are sent directly, without the window system.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
    } else {
        const QString playList = dir_.filePath(QStringLiteral("mixed.m3u"));
        // The play list has one path on each line, ended by CR LF, with the missing file last to
        // match the order in the data row.
        QVERIFY(
            writeFile(playList, (files.join("\r\n") + "\r\n" + mixed + "gone.avi\r\n").toUtf8()));
        platform_->dialogs.fileAnswers.enqueue({playList});
        window->DoLoadPlaylist();
    }
    QVERIFY(waitForAdds(*window));
    // Only the good file becomes a row, whichever way it came; the refusals around it don't stop
    // it.
    QCOMPARE(window->fileInfoManager()->GetPathList(), QStringList{mixed + "good.avi"});

    QList<ScriptedDialogs::Call> boxes;
    for (const auto& call : platform_->dialogs.calls) {
        // Leaving out the first letter lets one test match both "messageBox" and
        // "copyableMessageBox", so a stray plain box is counted as well and the check for exactly
        // one box fails.
        if (call.kind.endsWith(QLatin1String("essageBox"))) boxes << call;
    }
    QCOMPARE(boxes.size(), 1);
    const ScriptedDialogs::Call& box = boxes.first();
    QCOMPARE(box.kind, QStringLiteral("copyableMessageBox"));
    QCOMPARE(box.caption, QStringLiteral("Warning"));
    QCOMPARE(box.icon, Dialogs::Icon::Warning);
    QCOMPARE(box.owner, window.get());
    QCOMPARE(box.text, QStringLiteral("Some files were not added to the list:"));
    // Each file's line, then its reason's lines, indented.
    QStringList named;
    // `named` and `said` grow together: entry i of `said` is the reason for entry i of `named`.
    // Four leading spaces mark a line as part of a reason, and any other line starts a new file.
    QStringList said;
    for (const QString& line : box.copyable.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("    "))) {
            // An indented line before the first file would make last() read from an empty list, so
            // this has to come first.
            QVERIFY2(!said.isEmpty(), qPrintable(box.copyable));
            // Strips the four spaces and joins further lines with a line break, without one at the
            // start. The line "    an address, not a local file" becomes "an address, not a local
            // file".
            said.last() += (said.last().isEmpty() ? QString() : QStringLiteral("\n")) + line.mid(4);
        } else {
            named << line;
            said << QString();
        }
    }
    QCOMPARE(named.size(), leftOut.size());
    for (qsizetype i = 0; i < leftOut.size(); ++i) {
        // A colon marks an address, which must appear just as it was dropped; plain names get the
        // folder's path in front.
        const QString name =
            leftOut[i].contains(QLatin1Char(':')) ? leftOut[i] : mixed + leftOut[i];
        QCOMPARE(named[i], QStringLiteral("The file \"%1\" was not added.").arg(name));
        // Only the start is compared, since the reason can go on with the probe's own words, as
        // "It has no video." does in addFiles().
        QVERIFY2(said[i].startsWith(reasons[i]), qPrintable(said[i]));
    }
}

void TestMainForm::fileInfoPanel() {
    // The panel writes numbers by the default locale. Fixing it to US English keeps the decimal
    // point in "29.97 fps" and "12.3 mb" on machines set to a decimal comma.
    ScopedDefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    auto window = makeWindow();
    platform_->dialogs.fileAnswers.enqueue({fixtures_.clipA});
    window->DoAddFile();
    platform_->dialogs.fileAnswers.enqueue({fixtures_.ntsc});
    window->DoAddFile();
    // There is no wait before this count: a single chosen file has to be in the list when
    // DoAddFile returns.
    QCOMPARE(window->fileInfoManager()->Count(), 2);

    // The user clicks the second row.
    auto* list = child<TListBoxDragExt>(*window, "FilesLvw");
    // visualRect gives coordinates within the viewport, which is why the clicks are sent to the
    // viewport and not to the list.
    const QRect second = list->visualRect(window->fileInfoManager()->index(1, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());

    QCOMPARE(labelText(*window, "FrameRateInfo"), QStringLiteral("29.97 fps"));
    QCOMPARE(labelText(*window, "SizeInfo"), QStringLiteral("12.3 mb"));
    QCOMPARE(labelText(*window, "ResolutionInfo"), QStringLiteral("320x240"));
    QCOMPARE(labelText(*window, "ChanelsInfo"), QStringLiteral("stereo"));
    QCOMPARE(labelText(*window, "SamplingInfo"), QStringLiteral("44100 Hz"));
    QCOMPARE(labelText(*window, "VideoCodecInfo"), QStringLiteral("mpeg4"));
    QCOMPARE(labelText(*window, "AudioCodecInfo"), QStringLiteral("aac"));
    // Duration and video bit rate are pinned only by their fixed part, so a small change in the
    // fractions or the measured rate doesn't fail the test.
    QVERIFY(labelText(*window, "DurationInfo").startsWith(QStringLiteral("00:00:01")));
    QVERIFY(labelText(*window, "VideoBitRateInfo").endsWith(QStringLiteral(" kbit/s")));
    QCOMPARE(labelText(*window, "lblPath"), fixtures_.ntsc);
    QVERIFY(child<QToolButton>(*window, "PlayBtn")->isEnabled());

    // Ctrl-click on the first row adds it; ctrl-click on it again shows the row just deselected.
    const QRect first = list->visualRect(window->fileInfoManager()->index(0, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
    QCOMPARE(labelText(*window, "ResolutionInfo"), QStringLiteral("160x120"));
    // The second row was still selected, so this click takes it out of the selection. The panel
    // follows the row just clicked all the same: it shows 320x240 although the one row left
    // selected is row 0, with 160x120.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    QCOMPARE(labelText(*window, "ResolutionInfo"), QStringLiteral("320x240"));
    QCOMPARE(window->fileInfoManager()->SelectedRows(), QList<int>{0});

    // A file without sound shows no audio values, its codec "none".
    platform_->dialogs.fileAnswers.enqueue({fixtures_.silent});
    window->DoAddFile();
    QCOMPARE(window->fileInfoManager()->Count(), 3);
    // Taken after the add, because the row has no rectangle before it exists.
    const QRect third = list->visualRect(window->fileInfoManager()->index(2, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(labelText(*window, "ResolutionInfo"), QStringLiteral("160x120"));
    // A missing sound track is spelled out in the codec's place alone; the other audio values stay
    // blank instead of keeping those of the file shown before.
    QCOMPARE(labelText(*window, "AudioCodecInfo"), QStringLiteral("none"));
    for (const char* name : {"ChanelsInfo", "AudioBitRateInfo", "SamplingInfo"})
        QVERIFY2(labelText(*window, name).isEmpty(), name);
}

// The panel empties on the timer's next tick once nothing is selected, and not before.
void TestMainForm::timerEmptiesPanel() {
    auto window = makeWindow();
    addThree(*window);
    auto* timer = child<QTimer>(*window, "InterfaceInteractive");
    selectRows(*window, {0});
    QVERIFY(!labelText(*window, "lblPath").isEmpty());

    // A tick with a row selected changes nothing.
    window->InterfaceInteractiveTimer();
    // The line above calls the timer's handler directly, so this check doesn't depend on when a
    // real tick comes.
    QCOMPARE(labelText(*window, "lblPath"), fixtures_.clipA);

    // The selected row is removed: the panel keeps its texts until the timer's next tick, which
    // comes within its interval of 100 ms.
    child<QAction>(*window, "miRemoveSelected")->trigger();
    QCOMPARE(window->fileInfoManager()->Count(), 2);
    QVERIFY(timer->isActive());
    QVERIFY(timer->interval() <= 100);
    // The timer can fire only while an event loop runs, and wait() runs one. It returns at the
    // first tick; the 5000 ms are just the limit for a slow machine.
    QSignalSpy ticks(timer, &QTimer::timeout);
    QVERIFY(ticks.wait(5000));
    for (const QString& name : kInfoLabels)
        QVERIFY2(labelText(*window, name).isEmpty(), qPrintable(name));
    // The Play button goes by the selection too: with nothing selected there is nothing to play,
    // even though two rows are left.
    QVERIFY(!child<QToolButton>(*window, "PlayBtn")->isEnabled());
}

void TestMainForm::showFileInfoBox() {
    auto window = makeWindow();
    auto* wrap = child<QFrame>(*window, "FileInfoPanelWrap");
    auto* panel = child<QFrame>(*window, "FileInfoPanel");
    auto* box = child<QCheckBox>(*window, "ShowFileInfoChk");
    QCOMPARE(box->text(), QStringLiteral("Show File Info"));
    // A first start shows the panel, and the box says so.
    QCOMPARE(wrap->height(), 208);
    QVERIFY(panel->isVisible());
    QVERIFY(box->isChecked());
    QCOMPARE(child<QFrame>(*window, "FileInfoCaptionPanel")->height(), 29);

    box->click();
    // A change of size reaches the layout through posted events. Without this the heights below
    // could still be the old ones.
    QApplication::processEvents();
    QCOMPARE(wrap->height(), 29);
    QVERIFY(!panel->isVisible());
    box->click();
    QApplication::processEvents();
    QCOMPARE(wrap->height(), 208);
    QVERIFY(panel->isVisible());
    box->click();
    QApplication::processEvents();
    // The list takes the room the panel gave up.
    auto* list = child<QWidget>(*window, "FilesLvw");
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. Both places are
    // relative to their parents, so the comparison holds as long as the list and the frame share
    // one.
    QCOMPARE(list->geometry().bottom() + 1, wrap->geometry().top());
}

void TestMainForm::playFirstSelected() {
    auto window = makeWindow();
    addThree(*window);
    // The rows are given in reverse on purpose: row 2 is selected first, yet clipB from row 1 must
    // play, so "first" goes by place in the list and not by the order of selecting.
    selectRows(*window, {2, 1});
    child<QToolButton>(*window, "PlayBtn")->click();
    QCOMPARE(platform_->shell.calls.size(), 1);
    QCOMPARE(platform_->shell.calls[0].kind, QStringLiteral("openFile"));
    QCOMPARE(platform_->shell.calls[0].target, fixtures_.clipB);

    // The context menu's "Play" and a double click on a row do the same.
    child<QAction>(*window, "FilesWorksPlay")->trigger();
    auto* list = child<TListBoxDragExt>(*window, "FilesLvw");
    const QRect third = list->visualRect(window->fileInfoManager()->index(2, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    // The plain click before it selects the third row and must not play anything itself: the total
    // goes from 2 to 3 for the click and the double click together.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(platform_->shell.calls.size(), 3);
    QCOMPARE(platform_->shell.calls[1].target, fixtures_.clipB);
    QCOMPARE(platform_->shell.calls[2].target, fixtures_.clipC);

    // Nothing selected: nothing plays.
    selectRows(*window, {});
    // Clearing the selection leaves the third row current, so this also shows that Play goes by
    // the selected rows, not by the current one.
    window->DoPlay();
    QCOMPARE(platform_->shell.calls.size(), 3);
}

void TestMainForm::playGoneFile() {
    auto window = makeWindow();
    const QString copy = dir_.filePath(QStringLiteral("gone.avi"));
    // QFile::copy fails if the target exists, so a leftover copy has to go first.
    QFile::remove(copy);
    QVERIFY(QFile::copy(fixtures_.clipA, copy));
    platform_->dialogs.fileAnswers.enqueue({copy});
    window->DoAddFile();
    QCOMPARE(window->fileInfoManager()->Count(), 1);
    // Deleted only after the file was probed and added: the row is there and selected, and the
    // loss has to be noticed when it is played.
    QVERIFY(QFile::remove(copy));
    selectRows(*window, {0});
    window->DoPlay();
    // The missing file is caught before the system is asked to open it; the user gets one warning
    // that names the path.
    QVERIFY(platform_->shell.calls.isEmpty());
    QCOMPARE(platform_->dialogs.calls.last().caption, QStringLiteral("Warning"));
    QVERIFY(platform_->dialogs.calls.last().text.contains(copy));
    QCOMPARE(platform_->dialogs.calls.last().owner, window.get());
}

void TestMainForm::removeAndClear() {
    auto window = makeWindow();
    addThree(*window);
    auto* list = child<TListBoxDragExt>(*window, "FilesLvw");

    // Delete with nothing selected changes nothing; with a modifier it still removes.
    selectRows(*window, {});
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(window->fileInfoManager()->Count(), 3);
    selectRows(*window, {1});
    // Row 1 is clipA's neighbour a-second.avi. Removing it must also renumber what follows, so
    // c-third.avi goes from 3 to 2.
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(rowTexts(*window), (QStringList{"1|b-first.avi|00:00:01", "2|c-third.avi|00:00:01"}));

    // Clear asks first: No keeps the list, Yes empties it.
    platform_->dialogs.messageAnswers.enqueue(Dialogs::No);
    // The first question comes through the context menu and the second through the toolbar's menu,
    // so both commands are shown to ask before they empty the list.
    child<QAction>(*window, "FilesWorksClear")->trigger();
    QCOMPARE(window->fileInfoManager()->Count(), 2);
    QCOMPARE(platform_->dialogs.calls.last().text,
             QStringLiteral("Are you sure you want to clear the list"));
    // The box must offer exactly Yes and No; the scripted answers are chosen from these two.
    QCOMPARE(platform_->dialogs.calls.last().buttons, int(Dialogs::Yes | Dialogs::No));
    platform_->dialogs.messageAnswers.enqueue(Dialogs::Yes);
    child<QAction>(*window, "miClear")->trigger();
    QCOMPARE(window->fileInfoManager()->Count(), 0);
}

void TestMainForm::dragReorder() {
    auto window = makeWindow();
    addThree(*window);
    auto* list = child<TListBoxDragExt>(*window, "FilesLvw");
    // What a drop moves is the selection, so the row has to be selected before the drag starts.
    selectRows(*window, {2});

    // A drag of rows that does not come from the list itself is refused on entering.
    QMimeData rows;
    // The right type with an empty payload. With no drag running, the event has no source widget,
    // so the list must refuse it although the type matches.
    rows.setData(TListBoxDragExt::rowsMimeType(), QByteArray());
    const QPoint onFirst = list->visualRect(window->fileInfoManager()->index(0, 1)).center();
    QDragEnterEvent enter(onFirst, Qt::MoveAction, &rows, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    // The form applies the same rule in its own handler: a source other than the list is refused,
    // and the list itself is accepted.
    QVERIFY(!window->FilesLvwDragOver(nullptr));
    QVERIFY(window->FilesLvwDragOver(list));

    // The list's own rows dropped on row 1: the selection moves before it, renumbered.
    window->FilesLvwDragDrop(list, 0);
    // Selected row 2 goes before row 0, so clipA, clipB, clipC becomes clipC, clipA, clipB, and
    // the numbers are given anew from 1.
    QCOMPARE(rowTexts(*window), (QStringList{"1|c-third.avi|00:00:01", "2|b-first.avi|00:00:01",
                                             "3|a-second.avi|00:00:01"}));
    // Each row still shows its own file.
    selectRows(*window, {0});
    // Checks that the data moved along with the text: the panel is filled from the row's file, so
    // a move of the visible text alone would show the wrong path.
    QCOMPARE(labelText(*window, "lblPath"), fixtures_.clipC);
    const TFileInfoArray infos = window->fileInfoManager()->GetFileInfos();
    // Three rows give an array of four: the files stand at 0 to 2 and one more entry follows. Code
    // that walks this array must not take its size for the number of files.
    QCOMPARE(infos.size(), 4);
    QCOMPARE(infos[0].FilePath, fixtures_.clipC);
    QCOMPARE(infos[2].FilePath, fixtures_.clipB);
}

// "Save..." writes the rows as a play list (".m3u" added to a bare name); "Load..." reads it back
// into the list after the rows already there.
void TestMainForm::playListsThroughMenus() {
    auto window = makeWindow();
    addThree(*window);
    const QString chosen = dir_.filePath(QStringLiteral("my list"));
    // The name is fixed and the folder outlives the test, so an old list is removed; the file read
    // below is then surely the one just saved.
    QFile::remove(chosen + QStringLiteral(".m3u"));
    platform_->dialogs.fileAnswers.enqueue({chosen});
    child<QAction>(*window, "miSaveList")->trigger();
    QCOMPARE(platform_->dialogs.calls.last().kind, QStringLiteral("saveFile"));
    QCOMPARE(platform_->dialogs.calls.last().text, QStringLiteral("Save list"));
    QFile saved(chosen + QStringLiteral(".m3u"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Each path, the last one included, ends in CR LF, and the file is UTF-8 with nothing before
    // the first path.
    QCOMPARE(
        saved.readAll(),
        (fixtures_.clipA + "\r\n" + fixtures_.clipB + "\r\n" + fixtures_.clipC + "\r\n").toUtf8());

    platform_->dialogs.fileAnswers.enqueue({chosen + QStringLiteral(".m3u")});
    child<QAction>(*window, "FilesWorksLoadList")->trigger();
    QVERIFY(waitForAdds(*window));
    QCOMPARE(platform_->dialogs.calls.last().text, QStringLiteral("Open files list"));
    const QStringList paths = window->fileInfoManager()->GetPathList();
    // Loading appends and does not merge: the same three files appear a second time as rows 4 to
    // 6.
    QCOMPARE(paths, (QStringList{fixtures_.clipA, fixtures_.clipB, fixtures_.clipC, fixtures_.clipA,
                                 fixtures_.clipB, fixtures_.clipC}));
    QCOMPARE(rowTexts(*window).last(), QStringLiteral("6|c-third.avi|00:00:01"));
}

void TestMainForm::dropFromFileManager() {
    auto window = makeWindow();
    auto* list = child<TListBoxDragExt>(*window, "FilesLvw");
    // A file manager drops two files, a folder and a web address: the files arrive whole, in
    // the drop's order, the folder's videos where the folder was (as a folder add takes them);
    // the address is named in the box after the add as no local file.
    const QString longFolder = dir_.filePath(QString(120, QLatin1Char('d')) + QLatin1Char('/') +
                                             QString(120, QLatin1Char('e')));
    QVERIFY(QDir().mkpath(longFolder));
    // The parts below the test folder alone make 120 + 1 + 120 + 1 + 60 + 4 = 306 characters,
    // while each single name stays well under the usual limit of 255.
    const QString longPath =
        longFolder + QLatin1Char('/') + QString(60, QLatin1Char('f')) + QStringLiteral(".avi");
    QFile::remove(longPath);
    QVERIFY(QFile::copy(fixtures_.clipB, longPath));
    // Guards the test's own premise: if someone shortens the names, this fails instead of the test
    // passing without trying a long path.
    QVERIFY(longPath.size() > 253);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(longPath), QUrl::fromLocalFile(fixtures_.folder),
                  QUrl(QStringLiteral("https://example.com/clip.avi")),
                  QUrl::fromLocalFile(fixtures_.clipC)});
    QSignalSpy dropped(list, &TListBoxDragExt::OnDropFile);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    // One drop gives one signal with everything in it. The list passes the folder and the web
    // address on unsorted; what can be added is decided further on.
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(
        dropped[0][0].toStringList(),
        (QStringList{longPath, fixtures_.folder, "https://example.com/clip.avi", fixtures_.clipC}));
    QVERIFY(waitForAdds(*window));
    // The folder opens up in its own place, between the long path and the last clipC. Its files
    // come by name, so clipB (a-second.avi) stands before clipA (b-first.avi).
    QCOMPARE(window->fileInfoManager()->GetPathList(),
             (QStringList{longPath, fixtures_.clipB, fixtures_.clipA, fixtures_.clipC,
                          fixtures_.ntsc, fixtures_.silent, fixtures_.clipC}));
    QCOMPARE(platform_->dialogs.calls.size(), 1);
    QCOMPARE(platform_->dialogs.calls.first().copyable,
             QStringLiteral("The file \"https://example.com/clip.avi\" was not added.\n"
                            "    an address, not a local file"));
}

// A long add shows "i of N" with Cancel; Cancel keeps what was added, in order.
void TestMainForm::longAddProgressAndCancel() {
    auto window = makeWindow();
    TBatchAdder* adder = window->fileAdder();
    // With one probe at a time the 40 files take long enough for Cancel to come while some are
    // still waiting.
    adder->SetParallelProbes(1);
    QStringList many;
    // Even places get clipB and odd ones clipA, so a file added out of turn shows up as a wrong
    // path below.
    for (int i = 0; i < 40; ++i) many << (i % 2 ? fixtures_.clipA : fixtures_.clipB);

    auto* progress = child<TAddProgressForm>(*window, "AddProgressForm");
    QVERIFY(progress);
    // Both spies must exist before the add starts, or an early signal would be missed.
    QSignalSpy progressed(adder, &TBatchAdder::Progress);
    QSignalSpy finished(adder, &TBatchAdder::Finished);
    window->FilesLvwDropFile(many);
    QVERIFY(adder->IsRunning());
    QVERIFY(!progress->isVisible());  // not before half a second
    QVERIFY(progressed.wait(60000));
    // The half second has passed: the window shows the count so far.
    progress->ShowTimerTimer();
    // The handler of the form's show timer was called by hand, so the test needs no real half
    // second and works even if the first file is done sooner.
    QVERIFY(progress->isVisible());
    const QString text = child<QLabel>(*progress, "AddProgressLbl")->text();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ of 40$")).match(text).hasMatch(),
             qPrintable(text));

    child<QPushButton>(*progress, "AddCancelBtn")->click();
    // Finished may come during the click itself or only once the running probe ends. A spy's
    // wait() looks for a new signal, so without the size check it would run into its limit in the
    // first case.
    QVERIFY(finished.size() == 1 || finished.wait(60000));
    // The signal's second argument is true when the add ended by Cancel.
    QCOMPARE(finished[0][1].toBool(), true);
    QVERIFY(!progress->isVisible());
    const int added = window->fileInfoManager()->Count();
    // At least one file is in, since Progress had already come, and fewer than 40, since the
    // cancel took effect.
    QVERIFY(added >= 1);
    QVERIFY(added < 40);
    const QStringList paths = window->fileInfoManager()->GetPathList();
    // What was added has to be an unbroken start of the request: after 3 files the list is clipB,
    // clipA, clipB.
    QCOMPARE(paths, many.mid(0, added));
}

void TestMainForm::helpAddresses_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("address");
    // The base address is set by the build. The forum's address is made by plain joining, so the
    // base must end in a slash, as the test checks.
    const QString base = QStringLiteral(QUENLIX_WEB_BASE);
    QTest::newRow("Home Page") << "HomePage1" << base;
    QTest::newRow("Forum") << "Forum1" << base + "forum/";
}

void TestMainForm::helpAddresses() {
    QFETCH(QString, item);
    QFETCH(QString, address);
    QVERIFY(address.endsWith('/'));
    auto window = makeWindow();
    child<QAction>(*window, item)->trigger();
    QCOMPARE(platform_->shell.calls.size(), 1);
    QCOMPARE(platform_->shell.calls[0].kind, QStringLiteral("openUrl"));
    QCOMPARE(platform_->shell.calls[0].target, address);
    QVERIFY(platform_->dialogs.calls.isEmpty());
}

void TestMainForm::browserNotOpened() {
    auto window = makeWindow();
    // Makes the shell report that no browser was opened. The user then gets the address in a form
    // that can be copied, so the page can still be reached by hand.
    platform_->shell.urlAnswers.enqueue(false);
    child<QAction>(*window, "Forum1")->trigger();
    QCOMPARE(platform_->dialogs.calls.size(), 1);
    QCOMPARE(platform_->dialogs.calls[0].caption, QStringLiteral("Warning"));
    QCOMPARE(platform_->dialogs.calls[0].owner, window.get());
    QCOMPARE(platform_->dialogs.calls[0].copyable,
             QStringLiteral(QUENLIX_WEB_BASE) + QStringLiteral("forum/"));
}

void TestMainForm::aboutBox() {
    auto window = makeWindow();
    QString title;
    QStringList texts;
    QRect picture;
    QSize pixmap;
    QWidget* parent = nullptr;
    // The second function runs while the box is open. It stores what it reads in variables
    // outside, to be compared once the box is closed; a failed check inside it ends that function
    // alone.
    const bool shown = withModal([&] { child<QAction>(*window, "About1")->trigger(); },
                                 [&](QWidget* modal) {
                                     title = modal->windowTitle();
                                     parent = modal->parentWidget();
                                     for (const char* name : {"Label1", "Label2"})
                                         texts << child<QLabel>(*modal, name)->text();
                                     auto* image = child<QLabel>(*modal, "Image1");
                                     picture = image->geometry();
                                     pixmap = image->pixmap().size();
                                     QCOMPARE(modal->size(), QSize(428, 239));
                                     for (const char* name : {"Label1", "Label2", "Label3"}) {
                                         auto* label = child<QLabel>(*modal, name);
                                         QCOMPARE(label->palette().color(QPalette::WindowText),
                                                  QColor(206, 214, 235));
                                     }
                                     // The button must close the box by itself, which the next
                                     // line checks.
                                     child<QPushButton>(*modal, "Button1")->click();
                                     QVERIFY(!modal->isVisible());
                                 });
    QVERIFY(shown);
    QCOMPARE(title, QStringLiteral("About - Quenlix"));
    QCOMPARE(parent, window.get());
    QCOMPARE(texts, (QStringList{"Quenlix", "Version 2.07.12.29"}));
    QCOMPARE(picture, QRect(8, 36, 97, 97));
    // The pixmap is as large as its label, 97 x 97, so the picture is neither cropped nor
    // stretched.
    QCOMPARE(pixmap, QSize(97, 97));

    // The picture is a drawing, not an empty square: it has many colours and an opaque middle.
    const QImage image = TAboutForm::ProductPicture();
    QSet<QRgb> colours;
    // Every third pixel in both directions is enough to tell a drawing from a flat square; 97
    // pixels give 33 samples a side.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 20);
    // Pixel 48, 48 is the centre of a 97 x 97 picture, counted from 0.
    QCOMPARE(qAlpha(image.pixel(48, 48)), 255);
}

void TestMainForm::webForms_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("className");
    QTest::newRow("Report a bug") << "Reportabug1"
                                  << "quenlix::TfrmReportBug";
    QTest::newRow("Request Device") << "btnRequestDevice"
                                    << "quenlix::TformRequestDevice";
}

// Each command makes a new, empty form owned by the main window.
void TestMainForm::webForms() {
    QFETCH(QString, item);
    QFETCH(QString, className);
    auto window = makeWindow();
    // One form is opened by a menu action and the other by a tool button, so the name is tried as
    // an action first and then taken as a button.
    auto open = [&] {
        if (auto* action = window->findChild<QAction*>(item))
            action->trigger();
        else
            child<QToolButton>(*window, item)->click();
    };
    QList<QObject*> seen;
    // The first round types into the form's fields and the second expects them blank. A form that
    // was kept and shown again, or that remembered its input, would fail.
    for (int round = 0; round < 2; ++round) {
        const bool shown = withModal(open, [&](QWidget* modal) {
            QCOMPARE(QString::fromLatin1(modal->metaObject()->className()), className);
            QCOMPARE(modal->parentWidget(), window.get());
            for (QLineEdit* edit : modal->findChildren<QLineEdit*>()) {
                QVERIFY(edit->text().isEmpty());
                if (round == 0) edit->setText(QStringLiteral("typed"));
            }
            // The pointers are counted and not followed, since a form may be gone by then. They
            // are not compared either: a new form can get the address of a deleted one.
            seen << modal;
        });
        QVERIFY(shown);
        QApplication::processEvents();
    }
    QCOMPARE(seen.size(), 2);
}

// Builds the application object the widgets need and runs the slots above. The class is declared
// in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
