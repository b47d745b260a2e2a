// SIGTERM, SIGHUP and SIGINT to the converter during a run: the run stops as Stop stops it (its
// partial output removed), the settings and the list are written, and the program exits with
// 128 + the signal's number. The run's record stays, so that the next start offers to go on with
// it: the program was made to end, the run was not stopped by its user.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

using namespace quenlix::test;

class TestTermination : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalStopsRunSavesAndExits_data();
    void signalStopsRunSavesAndExits();
};

void TestTermination::signalStopsRunSavesAndExits_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestTermination::signalStopsRunSavesAndExits() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = installEncoder(dir.filePath("program"), fakeEncoderPath());
    QVERIFY(!program.isEmpty());
    const QString home = dir.filePath("home");
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(out) && QDir().mkpath(dir.filePath("media")));
    // The media players' device file, chosen at the last start: the window loads it at start and
    // writes its fields back at close.
    QVERIFY(QFile::copy(QStringLiteral(QUENLIX_BIN_DIR "/MediaPlayer.dat"),
                        program + "MediaPlayer.dat"));
    const QString settings = home + "/.config/Torlenza.conf";
    QVERIFY(QDir().mkpath(home + "/.config"));
    QVERIFY(writeFile(settings, "[General]\nDeviceType=1\n"));
    const QString source = dir.filePath("media/clip.avi");
    QVERIFY(writeFile(source, QByteArray(4096, 'v')));
    // The encoder writes part of its output (under its temporary name, as the encoder does),
    // reports a little progress and then takes forever.
    QVERIFY(writeFakeScript(source,
                            "part 1000\nerr frame=   25 fps= 12 q=2.0 size=      64kB "
                            "time=00:00:01.00 bitrate= 512.0kbits/s\\r\nhang\n"));

    QProcess converter;
    converter.setProcessEnvironment(converterEnvironment(home));
    converter.setProcessChannelMode(QProcess::ForwardedChannels);
    converter.start(QStringLiteral(QUENLIX_TEST_BIN_DIR "/converter_harness"),
                    {program, source, out});
    QVERIFY(converter.waitForStarted());

    // The run is on once the encoder has begun its output.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty(), 60000);
    QCOMPARE(converter.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(converter.processId()), signal);
    QVERIFY(converter.waitForFinished(60000));

    QCOMPARE(converter.exitStatus(), QProcess::NormalExit);
    QCOMPARE(converter.exitCode(), 128 + signal);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    QFile written(settings);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY2(written.readAll().contains("[MediaPlayer]"), "the device side's fields are saved");
    QFile list(program + "preview.m3u");
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), (source + "\r\n").toUtf8());
    const QDir records(home + "/.local/share/Quenlix/Interrupted runs");
    const QStringList kept = records.entryList({"run-*.json"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QFile record(records.filePath(kept.first()));
    QVERIFY(record.open(QIODevice::ReadOnly));
    QVERIFY2(record.readAll().contains(QFile::encodeName(source)),
             "the record names the run's file");
}

QTEST_GUILESS_MAIN(TestTermination)
#include "tst_termination.moc"
