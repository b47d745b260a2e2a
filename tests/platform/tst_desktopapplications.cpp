// Which programs the desktop registers for a kind of file: desktop files in the data folders,
// the associations of mimeapps.list added and removed, programs that cannot be started left out.

#include "platform/DesktopApplications.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;

namespace {

// Builds a desktop file whose Exec runs the common `true` command, so a row that wants a startable
// program gets one. The text in `more` lands on its own line after MimeType, still inside [Desktop
// Entry], which lets a row add a key such as TryExec.
QByteArray entry(const QString& mimeTypes, const QString& more = {}) {
    return ("[Desktop Entry]\nType=Application\nName=A program\nExec=true %f\nMimeType=" +
            mimeTypes + "\n" + more + "\n")
        .toUtf8();
}

}  // namespace

// Every row works on a fresh folder tree: writeFiles() fills it from the row's "path=content"
// strings, desktop() makes a new TDesktopApplications over it, and the answer is compared with the
// row.
class DesktopApplicationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row, and replacing dir_ deletes the previous row's tree,
    // so no desktop file or association carries over.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The closing slashes matter: writeFiles() puts these strings in place of "home/",
        // "system/" and "config/", slash included.
        home_ = dir_->filePath("home/applications/");
        system_ = dir_->filePath("system/applications/");
        config_ = dir_->filePath("config/");
        QVERIFY(QDir().mkpath(home_) && QDir().mkpath(system_) && QDir().mkpath(config_));
        QVERIFY(QDir().mkpath(dir_->filePath("media")));
        // This is the one file made under media. The paths media/clip.avi and
        // media/gone-without-an-extension in canOpen_data() are never created, so the kind of the
        // first has to come from its name.
        QVERIFY(test::writeFile(dir_->filePath("media/clip.mp4"), "not really a video"));
    }

    void programsForAKind_data() {
        QTest::addColumn<QStringList>("files");  // "path=content", content "@types" for an entry
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QStringList>("programs");
        QTest::newRow("none installed") << QStringList() << "video/mp4" << QStringList();
        QTest::newRow("a player for the kind")
            << QStringList{"system/player.desktop=@video/mp4;video/x-matroska;"} << "video/mp4"
            << QStringList{"player.desktop"};
        QTest::newRow("a player for other kinds only")
            << QStringList{"system/player.desktop=@audio/mpeg;"} << "video/mp4" << QStringList();
        // The name is the path below applications with the slash turned into a dash:
        // kde/player.desktop becomes kde-player.desktop.
        QTest::newRow("in a subfolder: its name takes the folder")
            << QStringList{"system/kde/player.desktop=@video/mp4;"} << "video/mp4"
            << QStringList{"kde-player.desktop"};
        // Both files have the same name below their applications folders, and desktop() lists home
        // before system, so the Hidden entry has to win over the working one.
        QTest::newRow("hidden by the user's own copy")
            << QStringList{"system/player.desktop=@video/mp4;",
                           "home/player.desktop=[Desktop Entry]\nType=Application\nHidden=true\n"}
            << "video/mp4" << QStringList();
        // Written out in full rather than with "@", because entry() would put in the Exec line
        // this row has to lack.
        QTest::newRow("no command")
            << QStringList{"system/player.desktop=[Desktop Entry]\nType=Application\n"
                           "MimeType=video/mp4;\n"}
            << "video/mp4" << QStringList();
        // The text after the line break reaches entry() as `more`, so the file has a working Exec
        // and only TryExec rules it out.
        QTest::newRow("its program is not installed")
            << QStringList{"system/player.desktop=@video/mp4;\nTryExec=no-such-player-here"}
            << "video/mp4" << QStringList();
        QTest::newRow("association removed by the user")
            << QStringList{"system/player.desktop=@video/mp4;",
                           "config/mimeapps.list=[Removed Associations]\n"
                           "video/mp4=player.desktop;\n"}
            << "video/mp4" << QStringList();
        QTest::newRow("association added by the user")
            << QStringList{"system/player.desktop=@audio/mpeg;",
                           "config/mimeapps.list=[Added Associations]\nvideo/mp4=player.desktop;\n"}
            << "video/mp4" << QStringList{"player.desktop"};
        // Naming a program as the default is not enough; without a desktop file of that name in a
        // data folder the result stays empty.
        QTest::newRow("a default that is not installed")
            << QStringList{"config/mimeapps.list=[Default Applications]\nvideo/mp4=gone.desktop\n"}
            << "video/mp4" << QStringList();
        QTest::newRow("a file manager") << QStringList{"system/files.desktop=@inode/directory;"}
                                        << "inode/directory" << QStringList{"files.desktop"};
    }
    void programsForAKind() {
        QFETCH(QStringList, files);
        QFETCH(QString, mimeType);
        QFETCH(QStringList, programs);
        writeFiles(files);
        QStringList found = desktop().ApplicationsFor(mimeType);
        // The order of the result is not under test. A row that expects several programs must list
        // them sorted.
        found.sort();
        QCOMPARE(found, programs);
    }

    // A file opens where its kind, an alias or a kind it is a special case of has a program;
    // "any file" does not count.
    void canOpen_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no program") << QStringList() << "media/clip.mp4" << false;
        QTest::newRow("a video player")
            << QStringList{"system/player.desktop=@video/mp4;"} << "media/clip.mp4" << true;
        QTest::newRow("a player by an alias of the kind")
            << QStringList{"system/player.desktop=@video/x-msvideo;"} << "media/clip.avi" << true;
        // Every kind of file descends from application/octet-stream, so a search through the
        // parent kinds that did not leave it out would answer true here.
        QTest::newRow("only a program for any file")
            << QStringList{"system/hex.desktop=@application/octet-stream;"} << "media/clip.mp4"
            << false;
        QTest::newRow("a folder without a file manager")
            << QStringList{"system/player.desktop=@video/mp4;"} << "media" << false;
        QTest::newRow("a folder with a file manager")
            << QStringList{"system/files.desktop=@inode/directory;"} << "media" << true;
        QTest::newRow("a kind the type database cannot name: the desktop decides")
            << QStringList() << "media/gone-without-an-extension" << true;
    }
    void canOpen() {
        QFETCH(QStringList, files);
        QFETCH(QString, path);
        QFETCH(bool, opens);
        writeFiles(files);
        QCOMPARE(desktop().CanOpen(dir_->filePath(path)), opens);
        // The expected answer is taken from the row's own text, so a row may mention
        // inode/directory only where it registers a program for it.
        QCOMPARE(desktop().HasFileManager(), files.join(' ').contains("inode/directory"));
    }

private:
    // Data folders are passed one level above applications: home_ + ".." cleans to ".../home".
    // Their order counts, the user's folder before the system's.
    TDesktopApplications desktop() const {
        return TDesktopApplications({QDir::cleanPath(config_)}, {QDir::cleanPath(home_ + ".."),
                                                                 QDir::cleanPath(system_ + "..")});
    }
    void writeFiles(const QStringList& files) {
        for (const QString& file : files) {
            // Splits at the first "=", so the content may hold more of them, as "Hidden=true"
            // does.
            const qsizetype eq = file.indexOf('=');
            QString where = file.left(eq);
            QString content = file.mid(eq + 1);
            if (content.startsWith('@')) {
                const qsizetype more = content.indexOf('\n');
                // For "@video/mp4;\nTryExec=x" the line break is at 11, so mid(1, 10) gives
                // "video/mp4;" and mid(12) gives "TryExec=x". Without a line break the length -1
                // takes all that follows the "@".
                content = QString::fromUtf8(entry(content.mid(1, more < 0 ? -1 : more - 1),
                                                  more < 0 ? "" : content.mid(more + 1)));
            }
            where.replace("system/", system_).replace("home/", home_).replace("config/", config_);
            // Needed for paths with a further folder, such as system/kde/, which init() does not
            // make.
            QVERIFY(QDir().mkpath(QFileInfo(where).path()));
            QVERIFY(test::writeFile(where, content.toUtf8()));
        }
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString home_;
    QString system_;
    QString config_;
};

QTEST_GUILESS_MAIN(DesktopApplicationsTest)
#include "tst_desktopapplications.moc"
