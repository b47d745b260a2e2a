#include "platform/qt/CopyableMessageBox.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtShell.h"

#include "FormProbe.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

using namespace quenlix;
using namespace quenlix::test;

// Receives what QDesktopServices would have handed to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void handle(const QUrl& url) { urls.append(url); }
};

namespace {

// Runs `act` on the modal dialog as soon as the event loop shows it.
void whenModalShows(const std::function<void(QWidget*)>& act) {
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            // Not shown yet: look again on the next turn of the loop.
            whenModalShows(act);
            return;
        }
        act(modal);
    });
}

}  // namespace

class QtPlatformTest : public QObject {
    Q_OBJECT

private:
    UrlCatcher catcher_;
    QTemporaryDir desktop_;

private Q_SLOTS:
    void initTestCase() {
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher_, "handle");
        // The desktop's registry of programs: a player for AVI videos and a file manager, and
        // nothing else.
        QVERIFY(desktop_.isValid());
        QVERIFY(QDir().mkpath(desktop_.filePath("data/applications")));
        QFile player(desktop_.filePath("data/applications/player.desktop"));
        QVERIFY(player.open(QIODevice::WriteOnly));
        player.write(
            "[Desktop Entry]\nType=Application\nName=Player\nExec=true %f\n"
            "MimeType=video/x-msvideo;inode/directory;\n");
        player.close();
        // The system's data folder holds only its type database, so what a machine has
        // installed does not count.
        QVERIFY(QDir().mkpath(desktop_.filePath("system")));
        QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), desktop_.filePath("system/mime")));
        qputenv("XDG_DATA_HOME", desktop_.filePath("data").toUtf8());
        qputenv("XDG_DATA_DIRS", desktop_.filePath("system").toUtf8());
        qputenv("XDG_CONFIG_HOME", desktop_.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", desktop_.filePath("none").toUtf8());
    }
    void cleanupTestCase() {
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    void init() { catcher_.urls.clear(); }

    void shellOpensUrlsAndLocalPaths_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("web address")
            << "openUrl"
            << "https://www.example.com/quenlix/Feedback/?name=a%20b&email=x"
            << QUrl("https://www.example.com/quenlix/Feedback/?name=a%20b&email=x");
        QTest::newRow("file with blanks and hash")
            << "openFile"
            << "/tmp/my clips/#1 clip?.avi" << QUrl::fromLocalFile("/tmp/my clips/#1 clip?.avi");
        QTest::newRow("folder") << "exploreFolder"
                                << "/tmp/out put" << QUrl::fromLocalFile("/tmp/out put");
    }
    void shellOpensUrlsAndLocalPaths() {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(QUrl, url);
        QtShell shell;
        if (kind == "openUrl")
            QVERIFY(shell.openUrl(target));
        else if (kind == "openFile")
            QVERIFY(shell.openFile(target));
        else
            QVERIFY(shell.exploreFolder(nullptr, target));
        QCOMPARE(catcher_.urls, QList<QUrl>{url});
        if (kind != "openUrl") QCOMPARE(catcher_.urls.first().toLocalFile(), target);
    }

    // The box with a text to copy (the files a run could not convert, an address) is an alert
    // to assistive technology, as a message box is, and says what it says.
    void copyableBoxIsAnAlert() {
        CopyableMessageBox box(nullptr, QStringLiteral("Some files were not converted:"),
                               QStringLiteral("/media/b.avi: The file no longer exists."),
                               QStringLiteral("Warning"), Dialogs::Icon::Warning, Dialogs::Ok);
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&box);
        QVERIFY(alert != nullptr);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("Warning"));
        QCOMPARE(alert->text(QAccessible::Description),
                 QStringLiteral("Some files were not converted:"));
        QMessageBox plain(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("text"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::AlertMessage);
        box.show();
        QCOMPARE(UnnamedControls(&box), QStringList());
    }

    // A file of a kind no program is registered for is not handed on, and the answer says so.
    void shellSaysWhenNoProgramIsRegistered() {
        QtShell shell;
        QVERIFY(!shell.openFile(QStringLiteral("/tmp/my clips/clip.mkv")));
        QVERIFY(catcher_.urls.isEmpty());
        QVERIFY(shell.openFile(QStringLiteral("/tmp/my clips/clip.avi")));
        QCOMPARE(catcher_.urls.size(), 1);
    }

    void filterForms_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qtFilter");
        QTest::newRow("Qt form kept") << "Videos (*.avi *.mp4);;All files (*)"
                                      << "Videos (*.avi *.mp4);;All files (*)";
        QTest::newRow("pairs") << "Video files|*.avi;*.mp4|Play lists|*.m3u"
                               << "Video files (*.avi *.mp4);;Play lists (*.m3u)";
        QTest::newRow("any name") << "All files|*.*"
                                  << "All files (*)";
        QTest::newRow("empty") << ""
                               << "";
    }
    void filterForms() {
        QFETCH(QString, filter);
        QFETCH(QString, qtFilter);
        QCOMPARE(QtDialogs::toQtFilter(filter), qtFilter);
    }

    void messageBoxShowsAndAnswers_data() {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");  // the Qt button to press, or 0 to press Escape
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("qtIcon");
        QTest::newRow("warning, Ok")
            << int(Dialogs::Icon::Warning) << int(Dialogs::Ok) << int(QMessageBox::Ok)
            << int(Dialogs::Ok) << int(QMessageBox::Warning);
        QTest::newRow("question, Yes")
            << int(Dialogs::Icon::Question) << int(Dialogs::Yes | Dialogs::No)
            << int(QMessageBox::Yes) << int(Dialogs::Yes) << int(QMessageBox::Question);
        QTest::newRow("question, No")
            << int(Dialogs::Icon::Question) << int(Dialogs::Yes | Dialogs::No)
            << int(QMessageBox::No) << int(Dialogs::No) << int(QMessageBox::Question);
        QTest::newRow("error, Escape with Cancel")
            << int(Dialogs::Icon::Error) << int(Dialogs::Ok | Dialogs::Cancel) << 0
            << int(Dialogs::Cancel) << int(QMessageBox::Critical);
        QTest::newRow("information, no buttons asked")
            << int(Dialogs::Icon::Information) << 0 << int(QMessageBox::Ok) << int(Dialogs::Ok)
            << int(QMessageBox::Information);
    }
    void messageBoxShowsAndAnswers() {
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(int, answer);
        QFETCH(int, qtIcon);
        QWidget owner;
        owner.show();
        QString seenText, seenTitle;
        int seenIcon = -1;
        QWidget* seenParent = nullptr;
        whenModalShows([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return;
            seenText = box->text();
            seenTitle = box->windowTitle();
            seenIcon = box->icon();
            seenParent = box->parentWidget();
            if (press == 0)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(QMessageBox::StandardButton(press))->click();
        });
        QtDialogs dialogs;
        const int result = dialogs.messageBox(&owner, "File \"a.avi\" exists.", "Warning",
                                              Dialogs::Icon(icon), buttons);
        QCOMPARE(result, answer);
        QCOMPARE(seenText, QStringLiteral("File \"a.avi\" exists."));
        QCOMPARE(seenTitle, QStringLiteral("Warning"));
        QCOMPARE(seenIcon, qtIcon);
        QCOMPARE(seenParent, &owner);
    }

    void saveFileAddsTheDefaultSuffix() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString seenTitle;
        whenModalShows([&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            if (picker == nullptr) return;
            seenTitle = picker->windowTitle();
            picker->setDirectory(dir.path());
            picker->selectFile(dir.filePath("list"));
            QMetaObject::invokeMethod(picker, "accept", Qt::DirectConnection);
        });
        QtDialogs dialogs;
        const QString chosen =
            dialogs.saveFile(nullptr, "Save play list", "Play lists|*.m3u", "m3u");
        QCOMPARE(seenTitle, QStringLiteral("Save play list"));
        QCOMPARE(chosen, dir.filePath("list.m3u"));
    }

    // The file dialog opens large enough for long names where the screen has room, and never
    // larger than the screen (run at 2x too: CMakeLists.txt).
    void fileDialogFitsTheScreen() {
        QSize seen;
        QRect area;
        whenModalShows([&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            if (picker == nullptr) return;
            seen = picker->size();
            area = picker->screen()->availableGeometry();
            picker->reject();
        });
        QtDialogs dialogs;
        QCOMPARE(dialogs.openFiles(nullptr, "Open file", "All files|*.*"), QStringList());
        QVERIFY(seen.isValid());
        QVERIFY2(seen.width() < area.width() && seen.height() < area.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(seen.width())
                                .arg(seen.height())
                                .arg(area.width())
                                .arg(area.height())));
        if (area.width() >= 900 && area.height() >= 600) QCOMPARE(seen, QSize(860, 520));
    }

    void chooseFolderReturnsTheFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("Videos"));
        whenModalShows([&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            if (picker == nullptr) return;
            picker->setDirectory(dir.filePath("Videos"));
            QMetaObject::invokeMethod(picker, "accept", Qt::DirectConnection);
        });
        QtDialogs dialogs;
        QCOMPARE(dialogs.chooseFolder(nullptr, "Please specify a directory"),
                 dir.filePath("Videos"));
    }

    void shellReportsAnAddressNobodyOpens() {
        // No handler and no desktop for this scheme: the address is not opened, and openUrl says
        // so.
        QtShell shell;
        QVERIFY(!shell.openUrl(QStringLiteral("quenlix-nothing-opens-this:/x")));
        QVERIFY(catcher_.urls.isEmpty());
    }

    void copyableBoxShowsTheTextSelected_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<int>("answer");
        QTest::newRow("Ok pressed") << int(Dialogs::Ok) << true << int(Dialogs::Ok);
        QTest::newRow("Escape with Cancel")
            << int(Dialogs::Ok | Dialogs::Cancel) << false << int(Dialogs::Cancel);
        QTest::newRow("Escape, Ok only") << int(Dialogs::Ok) << false << int(Dialogs::Ok);
    }
    void copyableBoxShowsTheTextSelected() {
        QFETCH(int, buttons);
        QFETCH(bool, pressOk);
        QFETCH(int, answer);
        const QString address =
            QStringLiteral("https://www.example.com/quenlix/Feedback/?name=<b>&email=&content=a");
        QWidget owner;
        owner.show();
        QString seenTitle, seenMessage, seenCopyable, seenSelection;
        bool readOnly = false;
        QWidget* seenParent = nullptr;
        whenModalShows([&](QWidget* modal) {
            auto* copy = modal->findChild<QPlainTextEdit*>(QStringLiteral("copyable"));
            auto* message = modal->findChild<QLabel*>(QStringLiteral("message"));
            if (copy == nullptr || message == nullptr) return;
            seenTitle = modal->windowTitle();
            seenMessage = message->text();
            seenCopyable = copy->toPlainText();
            seenSelection = copy->textCursor().selectedText();
            readOnly =
                copy->isReadOnly() && (copy->textInteractionFlags() & Qt::TextSelectableByKeyboard);
            seenParent = modal->parentWidget();
            auto* buttonBox = modal->findChild<QDialogButtonBox*>();
            if (pressOk && buttonBox != nullptr)
                buttonBox->button(QDialogButtonBox::Ok)->click();
            else
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        QtDialogs dialogs;
        QCOMPARE(dialogs.copyableMessageBox(&owner, "The browser could not be opened.", address,
                                            "Warning", Dialogs::Icon::Warning, buttons),
                 answer);
        QCOMPARE(seenTitle, QStringLiteral("Warning"));
        QCOMPARE(seenMessage, QStringLiteral("The browser could not be opened."));
        QCOMPARE(seenCopyable, address);
        QCOMPARE(seenSelection, address);
        QVERIFY(readOnly);
        QCOMPARE(seenParent, &owner);
    }

    // A list of files with their reasons is read, not copied whole: it starts unselected and
    // is taller than the one-address box.
    void copyableListStartsUnselected() {
        const QString list = QStringLiteral(
            "The file \"/v/a.mkv\" could not be converted.\n    No space left on device\n"
            "The file \"/v/b.avi\" could not be converted.\n    Invalid data found");
        QWidget owner;
        owner.show();
        QString seenCopyable, seenSelection;
        int listHeight = 0, addressHeight = 0;
        whenModalShows([&](QWidget* modal) {
            auto* copy = modal->findChild<QPlainTextEdit*>(QStringLiteral("copyable"));
            if (copy == nullptr) return;
            seenCopyable = copy->toPlainText();
            seenSelection = copy->textCursor().selectedText();
            listHeight = copy->height();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QtDialogs dialogs;
        dialogs.copyableMessageBox(&owner, "Some files were not converted.", list, "Warning",
                                   Dialogs::Icon::Warning, Dialogs::Ok);
        whenModalShows([&](QWidget* modal) {
            auto* copy = modal->findChild<QPlainTextEdit*>(QStringLiteral("copyable"));
            if (copy == nullptr) return;
            addressHeight = copy->height();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        dialogs.copyableMessageBox(&owner, "The browser could not be opened.",
                                   "https://www.example.com/", "Warning", Dialogs::Icon::Warning,
                                   Dialogs::Ok);
        QCOMPARE(seenCopyable, list);
        QCOMPARE(seenSelection, QString());
        QVERIFY2(listHeight > addressHeight,
                 qPrintable(QStringLiteral("%1 <= %2").arg(listHeight).arg(addressHeight)));
    }

    void cancelledPickerGivesNothing() {
        whenModalShows([](QWidget* modal) {
            if (auto* picker = qobject_cast<QFileDialog*>(modal)) picker->reject();
        });
        QtDialogs dialogs;
        QCOMPARE(dialogs.openFiles(nullptr, "Add files", "Video files|*.avi"), QStringList());
    }
};

QTEST_MAIN(QtPlatformTest)
#include "tst_qtplatform.moc"
