#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include "ScriptedPlatform.h"

#include <QTest>

using namespace quenlix;
using namespace quenlix::test;

class FallbackPlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void silentMessageBoxBacksOut_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::newRow("Ok") << int(Dialogs::Ok) << int(Dialogs::Ok);
        QTest::newRow("Ok Cancel") << int(Dialogs::Ok | Dialogs::Cancel) << int(Dialogs::Cancel);
        QTest::newRow("Yes No") << int(Dialogs::Yes | Dialogs::No) << int(Dialogs::No);
        QTest::newRow("Yes No Cancel")
            << int(Dialogs::Yes | Dialogs::No | Dialogs::Cancel) << int(Dialogs::Cancel);
        QTest::newRow("Yes") << int(Dialogs::Yes) << int(Dialogs::Yes);
        QTest::newRow("none") << 0 << int(Dialogs::Ok);
    }
    void silentMessageBoxBacksOut() {
        QFETCH(int, buttons);
        QFETCH(int, answer);
        Dialogs::install(nullptr);
        QCOMPARE(Dialogs::instance().messageBox(nullptr, "text", "Warning", Dialogs::Icon::Warning,
                                                buttons),
                 answer);
    }

    void silentPickersChooseNothing() {
        Dialogs::install(nullptr);
        Dialogs& dialogs = Dialogs::instance();
        QCOMPARE(dialogs.openFiles(nullptr, "Add", "*.avi"), QStringList());
        QCOMPARE(dialogs.openFile(nullptr, "Open", "*.m3u"), QString());
        QCOMPARE(dialogs.saveFile(nullptr, "Save", "*.m3u", "m3u"), QString());
        QCOMPARE(dialogs.chooseFolder(nullptr, "Folder"), QString());
    }

    void installedImplementationIsUsedUntilRemoved() {
        Dialogs* silentDialogs = &Dialogs::instance();
        Shell* silentShell = &Shell::instance();
        {
            ScriptedPlatform platform;
            QCOMPARE(&Dialogs::instance(), static_cast<Dialogs*>(&platform.dialogs));
            QCOMPARE(&Shell::instance(), static_cast<Shell*>(&platform.shell));
            platform.dialogs.messageAnswers.enqueue(Dialogs::Yes);
            QCOMPARE(
                Dialogs::instance().messageBox(nullptr, "Replace?", "Warning",
                                               Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No),
                int(Dialogs::Yes));
            Shell::instance().exploreFolder(nullptr, "/tmp/out");
            QCOMPARE(platform.dialogs.calls.size(), 1);
            QCOMPARE(platform.dialogs.calls[0].text, QStringLiteral("Replace?"));
            QCOMPARE(platform.dialogs.calls[0].caption, QStringLiteral("Warning"));
            QCOMPARE(platform.dialogs.calls[0].icon, Dialogs::Icon::Question);
            QCOMPARE(platform.shell.calls.size(), 1);
            QCOMPARE(platform.shell.calls[0].kind, QStringLiteral("exploreFolder"));
            QCOMPARE(platform.shell.calls[0].target, QStringLiteral("/tmp/out"));
        }
        QCOMPARE(&Dialogs::instance(), silentDialogs);
        QCOMPARE(&Shell::instance(), silentShell);
        // The silent shell opens nothing and says so.
        QVERIFY(!Shell::instance().openUrl("https://www.example.com/"));
    }

    void silentCopyableBoxBacksOut() {
        Dialogs::install(nullptr);
        QCOMPARE(Dialogs::instance().copyableMessageBox(nullptr, "text", "https://x/?a=1",
                                                        "Warning", Dialogs::Icon::Warning,
                                                        Dialogs::Ok | Dialogs::Cancel),
                 int(Dialogs::Cancel));
    }

    void scriptedShellAnswersFromItsQueue() {
        ScriptedPlatform platform;
        platform.shell.urlAnswers.enqueue(false);
        QVERIFY(!Shell::instance().openUrl("https://a/"));
        QVERIFY(Shell::instance().openUrl("https://b/"));
        QCOMPARE(platform.shell.calls.size(), 2);
        QCOMPARE(platform.shell.calls[1].target, QStringLiteral("https://b/"));
    }

    void scriptedCopyableBoxIsRecorded() {
        ScriptedPlatform platform;
        platform.dialogs.messageAnswers.enqueue(Dialogs::Cancel);
        QCOMPARE(
            Dialogs::instance().copyableMessageBox(nullptr, "Could not.", "https://a/?b=c",
                                                   "Warning", Dialogs::Icon::Warning, Dialogs::Ok),
            int(Dialogs::Cancel));
        QCOMPARE(platform.dialogs.calls.size(), 1);
        QCOMPARE(platform.dialogs.calls[0].kind, QStringLiteral("copyableMessageBox"));
        QCOMPARE(platform.dialogs.calls[0].text, QStringLiteral("Could not."));
        QCOMPARE(platform.dialogs.calls[0].copyable, QStringLiteral("https://a/?b=c"));
        QCOMPARE(platform.dialogs.calls[0].caption, QStringLiteral("Warning"));
    }

    void scriptedDialogsAnswerFromTheirQueues() {
        ScriptedPlatform platform;
        ScriptedDialogs& dialogs = platform.dialogs;
        QCOMPARE(dialogs.messageBox(nullptr, "a", "b", Dialogs::Icon::Warning, Dialogs::Ok),
                 int(Dialogs::Ok));
        QCOMPARE(dialogs.messageBox(nullptr, "a", "b", Dialogs::Icon::Question,
                                    Dialogs::Yes | Dialogs::No),
                 int(Dialogs::No));
        dialogs.fileAnswers.enqueue({"/v/a.avi", "/v/b.avi"});
        dialogs.fileAnswers.enqueue({"/v/list.m3u", "/v/ignored"});
        QCOMPARE(dialogs.openFiles(nullptr, "Add", "f"), QStringList({"/v/a.avi", "/v/b.avi"}));
        QCOMPARE(dialogs.saveFile(nullptr, "Save", "f", "m3u"), QStringLiteral("/v/list.m3u"));
        QCOMPARE(dialogs.openFile(nullptr, "Open", "f"), QString());
        QCOMPARE(dialogs.calls.size(), 5);
        QCOMPARE(dialogs.calls[3].kind, QStringLiteral("saveFile"));
        QCOMPARE(dialogs.calls[3].defaultSuffix, QStringLiteral("m3u"));
    }
};

QTEST_GUILESS_MAIN(FallbackPlatformTest)
#include "tst_fallbackplatform.moc"
