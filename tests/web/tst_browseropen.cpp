#include "web/forms/BrowserOpen.h"

#include "ScriptedPlatform.h"

#include <QTest>

using namespace quenlix;
using namespace quenlix::test;

class BrowserOpenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void warnsOnlyWhenTheBrowserFails_data() {
        QTest::addColumn<bool>("opens");
        QTest::newRow("browser opens") << true;
        QTest::newRow("browser fails") << false;
    }
    void warnsOnlyWhenTheBrowserFails() {
        QFETCH(bool, opens);
        ScriptedPlatform platform;
        platform.shell.urlAnswers.enqueue(opens);
        QObject owner;
        const QString url = QStringLiteral("https://www.example.com/quenlix/forum/?a=%26&b=");
        QCOMPARE(OpenInBrowserOrWarn(&owner, url), opens);
        QCOMPARE(platform.shell.calls.size(), 1);
        QCOMPARE(platform.shell.calls[0].target, url);
        if (opens) {
            QVERIFY(platform.dialogs.calls.isEmpty());
            return;
        }
        QCOMPARE(platform.dialogs.calls.size(), 1);
        const ScriptedDialogs::Call& box = platform.dialogs.calls[0];
        QCOMPARE(box.kind, QStringLiteral("copyableMessageBox"));
        QCOMPARE(box.owner, &owner);
        QCOMPARE(box.caption, QStringLiteral("Warning"));
        QCOMPARE(box.icon, Dialogs::Icon::Warning);
        QCOMPARE(box.buttons, int(Dialogs::Ok));
        QCOMPARE(box.text, BrowserNotOpenedMessage());
        QVERIFY(box.text.contains(QStringLiteral("browser could not be opened")));
        QCOMPARE(box.copyable, url);
    }
};

QTEST_GUILESS_MAIN(BrowserOpenTest)
#include "tst_browseropen.moc"
