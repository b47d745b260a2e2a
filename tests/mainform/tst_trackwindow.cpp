// The main window's side of sound tracks and subtitles, driven through its named controls with
// the real encoder describing a film made by ffmpeg: the tracks in the information panel (the
// ones a run takes marked), the row's menu that chooses its sound, and "Sound and Subtitles...",
// whose settings the panel and the next run follow.
#include "FormProbe.h"
#include "MainFormHarness.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "app/Skin.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/LanguageSettingsStore.h"
#include "mainwindow/forms/ListBoxDragExt.h"
#include "mainwindow/forms/MainForm.h"
#include "mainwindow/forms/TrackInfoPanel.h"
#include "platform/ProgramFolder.h"
#include "transcoder/TrackFixtures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

template <typename T>
T* child(QObject& parent, const QString& name) {
    return NamedControl<T>(&parent, name);
}

// The texts of the menu's items, separators as "|".
QStringList itemTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator()
                      ? QStringLiteral("|")
                      : (action->isChecked() ? QStringLiteral("* ") : QString()) + action->text());
    return texts;
}

}  // namespace

class TestTrackWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void panelListsTheTracks();
    void panelLeavesAPlainClipAlone();
    void menuChoosesTheSound();
    void settingsFormChangesTheChoice();

private:
    std::unique_ptr<TMainFrm> windowWith(const QStringList& files);
    // Opens the list's menu as a right click on `row` would (-1: below the rows).
    QMenu* openMenu(TMainFrm& window, int row);
    void select(TMainFrm& window, int row);

    QTemporaryDir dir_;
    QString film_;
    QString clip_;
    std::unique_ptr<ScriptedPlatform> platform_;
};

void TestTrackWindow::initTestCase() {
    QVERIFY(dir_.isValid());
    QStandardPaths::setTestModeEnabled(true);
    TSkinManager skin;
    skin.Apply(*qApp);
    const QString media = dir_.filePath(QStringLiteral("media"));
    QVERIFY(QDir().mkpath(media));
    film_ = makeFilm(media);
    QVERIFY(!film_.isEmpty());
    // A subtitle file beside the film, and a phone's clip with one sound track and nothing else.
    QVERIFY(writeText(media + QStringLiteral("/movie.en.srt"),
                      "1\n00:00:01,000 --> 00:00:02,000\nHello\n"));
    clip_ = media + QStringLiteral("/phone.mp4");
    QStringList args = lavfi(picture(QStringLiteral("320x240"), 2));
    args += lavfi(tone(440, 2));
    args += {QStringLiteral("-c:v"),
             QStringLiteral("mpeg4"),
             QStringLiteral("-threads"),
             QStringLiteral("1"),
             QStringLiteral("-c:a"),
             QStringLiteral("aac"),
             QStringLiteral("-map_metadata"),
             QStringLiteral("-1"),
             clip_};
    QVERIFY(makeFixture(args));
}

void TestTrackWindow::init() {
    platform_ = std::make_unique<ScriptedPlatform>();
    QSettings::setPath(
        QSettings::NativeFormat, QSettings::UserScope,
        dir_.filePath(QStringLiteral("settings-%1").arg(QTest::currentTestFunction())));
    QDir(dir_.filePath(QStringLiteral("program"))).removeRecursively();
    QVERIFY(!installEncoder(dir_.filePath(QStringLiteral("program")), realEncoderPath()).isEmpty());
    // English first, whatever the machine's language.
    WriteLanguageSettings(TLanguageSettings{{QStringLiteral("eng")}, QString()});
}

void TestTrackWindow::cleanup() {
    setProgramFolder({});
    platform_.reset();
}

std::unique_ptr<TMainFrm> TestTrackWindow::windowWith(const QStringList& files) {
    auto window = std::make_unique<TMainFrm>();
    window->show();
    for (const QString& file : files) window->fileInfoManager()->AddFile(file);
    if (auto* box = child<QCheckBox>(*window, "ShowFileInfoChk"); box && !box->isChecked())
        box->click();
    return window;
}

void TestTrackWindow::select(TMainFrm& window, int row) {
    window.fileInfoManager()->SelectionModel()->setCurrentIndex(
        window.fileInfoManager()->index(row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QMenu* TestTrackWindow::openMenu(TMainFrm& window, int row) {
    auto* list = child<TListBoxDragExt>(window, "FilesLvw");
    auto* menu = child<QMenu>(window, "FilesWorksMnu");
    if (!list || !menu) return nullptr;
    const QRect cell = row >= 0 ? list->visualRect(window.fileInfoManager()->index(row, 1))
                                : QRect(10, list->viewport()->height() - 10, 1, 1);
    Q_EMIT list->customContextMenuRequested(cell.center());
    menu->hide();  // its items are what counts here
    return menu;
}

void TestTrackWindow::panelListsTheTracks() {
    auto window = windowWith({film_});
    select(*window, 0);
    auto* panel = child<TTrackInfoPanel>(*window, "TracksPanel");
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    const QStringList whole = {"Sound: English, 5.1, AC-3, default, taken",
                               "Sound: French, stereo, AAC, \u201cCommentaire, version 2\u201d",
                               "Sound: German, mono, MP3",
                               "Subtitles: English, SubRip text, forced, burnt in",
                               "Subtitles: French, SubRip text",
                               "Subtitles: English, DVD pictures",
                               "Subtitles: English, SubRip text, movie.en.srt"};
    QCOMPARE(panel->Lines(), whole);
    // Six lines fit: five, and how many more; every line is the tool tip.
    auto* text = child<QLabel>(*window, "TracksInfo");
    const QStringList shown = text->text().split(QLatin1Char('\n'));
    QCOMPARE(shown.size(), TTrackInfoPanel::kShownLines);
    QCOMPARE(shown.last(), QStringLiteral("and 2 more"));
    QCOMPARE(shown.first(), whole.first());
    QCOMPARE(text->toolTip(), whole.join(QLatin1Char('\n')));
    // The panel grows by the tracks' part, and the list keeps the rest of the height.
    auto* wrap = child<QFrame>(*window, "FileInfoPanelWrap");
    QCOMPARE(wrap->height(), 29 + panel->y() + panel->WantedHeight());
    QVERIFY(wrap->height() > 208);
    QVERIFY(panel->WantedHeight() > 6 * 12);
    QTRY_VERIFY2(panel->geometry().bottom() < child<QFrame>(*window, "FileInfoPanel")->height(),
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(panel->geometry().bottom())
                                .arg(child<QFrame>(*window, "FileInfoPanel")->height())));
    // Nothing selected: the timer empties the panel, and the tracks go with it.
    window->fileInfoManager()->SelectionModel()->clearSelection();
    QTRY_VERIFY(!panel->isVisible());
    QCOMPARE(wrap->height(), 208);
}

void TestTrackWindow::panelLeavesAPlainClipAlone() {
    auto window = windowWith({clip_, film_});
    select(*window, 1);
    auto* panel = child<TTrackInfoPanel>(*window, "TracksPanel");
    QVERIFY(panel->isVisible());
    // One sound track of no known language, nothing else: the Audio part says it all.
    select(*window, 0);
    QVERIFY(!panel->isVisible());
    QCOMPARE(child<QFrame>(*window, "FileInfoPanelWrap")->height(), 208);
    // Folded, the panel shows nothing of the tracks either.
    select(*window, 1);
    child<QCheckBox>(*window, "ShowFileInfoChk")->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(child<QFrame>(*window, "FileInfoPanelWrap")->height(), 29);
    child<QCheckBox>(*window, "ShowFileInfoChk")->click();
    QVERIFY(panel->isVisible());
}

void TestTrackWindow::menuChoosesTheSound() {
    auto window = windowWith({film_, clip_});
    select(*window, 0);
    const QStringList original = {"Add", "Remove", "List", "Play"};
    QMenu* menu = openMenu(*window, 0);
    QVERIFY(menu);
    const QStringList withSound =
        original + QStringList{"|",
                               "* Sound: English (5.1, AC-3)",
                               "Sound: French (stereo, AAC) \u201cCommentaire, version 2\u201d",
                               "Sound: German (mono, MP3)",
                               "|",
                               "Sound and Subtitles..."};
    QCOMPARE(itemTexts(menu), withSound);
    child<QAction>(*menu, "FilesWorksSound3")->trigger();
    QCOMPARE(window->fileInfoManager()->GetFileInfos().first().SoundChoice, 3);
    // The panel shows the new choice, and so does the menu when it opens again.
    QCOMPARE(child<TTrackInfoPanel>(*window, "TracksPanel")->Lines().value(2),
             QStringLiteral("Sound: German, mono, MP3, taken"));
    QVERIFY(child<QAction>(*openMenu(*window, 0), "FilesWorksSound3")->isChecked());
    QVERIFY(!child<QAction>(*menu, "FilesWorksSound1")->isChecked());
    // A row with one sound track has nothing to choose; below the rows the menu is as it was.
    const QStringList withSettings = original + QStringList{"|", "Sound and Subtitles..."};
    QCOMPARE(itemTexts(openMenu(*window, 1)), withSettings);
    // Opened below the rows (or by the keyboard) the menu is for the selected row; with none
    // selected it is as it was.
    QVERIFY(
        itemTexts(openMenu(*window, -1)).contains(QStringLiteral("* Sound: German (mono, MP3)")));
    window->fileInfoManager()->SelectionModel()->clearSelection();
    QCOMPARE(itemTexts(openMenu(*window, -1)), original);
    // The other row keeps the rule's choice.
    QCOMPARE(window->fileInfoManager()->GetFileInfos().at(1).SoundChoice, -1);
}

void TestTrackWindow::settingsFormChangesTheChoice() {
    auto window = windowWith({film_});
    select(*window, 0);
    QMenu* menu = openMenu(*window, 0);
    bool refused = false;
    bool accepted = false;
    QVERIFY(withModal([&] { child<QAction>(*menu, "FilesWorksLanguages")->trigger(); },
                      [&](QWidget* form) {
                          QCOMPARE(form->objectName(), QStringLiteral("LanguageSettingsFrm"));
                          auto* languages = child<QLineEdit>(*form, "PreferredLanguageEdt");
                          auto* burnIn = child<QComboBox>(*form, "BurnInSubtitlesCmb");
                          QCOMPARE(languages->text(), QStringLiteral("English"));
                          QCOMPARE(burnIn->currentText(), QStringLiteral("None"));
                          // A language that is none is named, and the form stays.
                          languages->setText(QStringLiteral("French, Klingonese"));
                          child<QPushButton>(*form, "OkBtn")->click();
                          refused = form->isVisible() && !platform_->dialogs.calls.isEmpty() &&
                                    platform_->dialogs.calls.last().caption == "Warning" &&
                                    platform_->dialogs.calls.last().text.contains("Klingonese");
                          languages->setText(QStringLiteral("fr, English"));
                          burnIn->setCurrentIndex(burnIn->findText(QStringLiteral("French")));
                          child<QPushButton>(*form, "OkBtn")->click();
                          accepted = !form->isVisible();
                      }));
    QVERIFY(refused);
    QVERIFY(accepted);
    QCOMPARE(
        ReadLanguageSettings(),
        (TLanguageSettings{{QStringLiteral("fra"), QStringLiteral("eng")}, QStringLiteral("fra")}));
    // The panel follows: French sound, the French subtitles burnt in.
    const QStringList lines = child<TTrackInfoPanel>(*window, "TracksPanel")->Lines();
    QCOMPARE(
        lines.value(1),
        QStringLiteral("Sound: French, stereo, AAC, taken, \u201cCommentaire, version 2\u201d"));
    QCOMPARE(lines.value(4), QStringLiteral("Subtitles: French, SubRip text, burnt in"));
    // And so does a run's command: its settings come with the parameters.
    window->deviceSide().BuildParameters(0);
    QCOMPARE(window->deviceSide().Parameters.Languages, ReadLanguageSettings());
    // Cancel leaves the settings as they are.
    QVERIFY(
        withModal([&] { child<QAction>(*openMenu(*window, 0), "FilesWorksLanguages")->trigger(); },
                  [&](QWidget* form) {
                      child<QLineEdit>(*form, "PreferredLanguageEdt")->setText("German");
                      child<QPushButton>(*form, "CancelBtn")->click();
                  }));
    QCOMPARE(ReadLanguageSettings().PreferredLanguages,
             (QStringList{QStringLiteral("fra"), QStringLiteral("eng")}));
}

QTEST_MAIN(TestTrackWindow)
#include "tst_trackwindow.moc"
