// The real marvessa killed with SIGKILL after files were added: the remembered list already
// holds the whole list, since it is written shortly after every change and not only at close.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

using namespace quenlix::test;

class TestListCrash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedConverterKeepsTheWholeList();
};

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

void TestListCrash::killedConverterKeepsTheWholeList() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A program folder of its own: the real converter and the real encoder, so the list is
    // remembered there (a writable folder that is not an installed copy).
    const QString program = installEncoder(dir.filePath("program"), realEncoderPath());
    QVERIFY(!program.isEmpty());
    QVERIFY(QFile::copy(QStringLiteral(QUENLIX_BIN_DIR "/marvessa"), program + "marvessa"));
    QFile::setPermissions(program + "marvessa",
                          QFile::permissions(program + "marvessa") | QFileDevice::ExeOwner);
    const QString home = dir.filePath("home");
    QVERIFY(QDir().mkpath(home + "/.config") && QDir().mkpath(dir.filePath("media")));

    QStringList clips;
    for (const char* name : {"first.avi", "second.mp4", "third.avi"}) {
        const QString clip = dir.filePath(QStringLiteral("media/") + QLatin1String(name));
        QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-f",
                             "lavfi", "-i", "sine=duration=1", "-shortest", clip}));
        clips << clip;
    }
    // The list remembered from the last start holds the first clip; the other two come from
    // the command line.
    const QString remembered = program + "preview.m3u";
    QVERIFY(writeFile(remembered, (clips.at(0) + "\r\n").toUtf8()));
    const QByteArray whole = (clips.join("\r\n") + "\r\n").toUtf8();

    QProcess converter;
    converter.setProcessEnvironment(converterEnvironment(home));
    converter.setProcessChannelMode(QProcess::ForwardedChannels);
    converter.start(program + "marvessa", {clips.at(1), clips.at(2)});
    QVERIFY(converter.waitForStarted());

    // The list is written while the converter runs, without a close.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(remembered), whole, 60000);
    QCOMPARE(converter.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(converter.processId()), SIGKILL);
    QVERIFY(converter.waitForFinished(60000));
    QCOMPARE(converter.exitStatus(), QProcess::CrashExit);

    QCOMPARE(readAll(remembered), whole);
    // The writes went through temporary files renamed into place: none is left.
    QCOMPARE(QDir(program).entryList({"*preview*"}, QDir::Files | QDir::Hidden),
             QStringList{"preview.m3u"});
}

QTEST_GUILESS_MAIN(TestListCrash)
#include "tst_listcrash.moc"
