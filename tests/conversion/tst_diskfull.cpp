// A destination that fills up during a run, on a small tmpfs, through the run object and the
// real encoder: the file that does not fit fails with the disk-full reason and leaves no partial
// output, its source untouched; a later file that fits is converted; one that does not fit is
// not started and reported with the reason. Before the run, the free-space question is asked.

#include "TestSupport.h"
#include "conversion/ConversionRun.h"
#include "encoder/FileInfoParser.h"
#include "encoder/OutputSizeEstimate.h"
#include "platform/ProgramFolder.h"
#include "session/ConversionLaunch.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

class TestDiskFull : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fullDiskFailsTheFileAndStopsWhenNoRoomIsBack();
    void commandLineRefusesUnlessForced();

private:
    QTemporaryDir work_;
    QString small_;  // the tmpfs mount point, 2 MiB
    ScopedTmpfs tmpfs_;
};

void TestDiskFull::initTestCase() {
    QLocale::setDefault(QLocale::c());
    QVERIFY(work_.isValid());
    QVERIFY2(QFileInfo::exists(realEncoderPath()),
             qPrintable("the encoder program is not built: " + realEncoderPath()));
    QVERIFY(!installEncoder(work_.filePath("program"), realEncoderPath()).isEmpty());
    small_ = work_.filePath("small");
    QString said;
    if (!tmpfs_.mount(small_, QStringLiteral("2m"), &said))
        QSKIP(qPrintable("a 2 MiB tmpfs cannot be mounted here: " + said));
}

void TestDiskFull::cleanupTestCase() {
    QVERIFY(tmpfs_.unmount());
    setProgramFolder({});
}

void TestDiskFull::fullDiskFailsTheFileAndStopsWhenNoRoomIsBack() {
    // Two grainy 30-second clips (several MB each once converted) and a 1-second one.
    QVERIFY(QDir().mkpath(work_.filePath("media")));
    const QString big = work_.filePath("media/big.avi");
    const QString tiny = work_.filePath("media/tiny.avi");
    const QString big2 = work_.filePath("media/later.avi");
    QVERIFY(makeFixture(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=30,noise=alls=20:allf=t+u",
         "-f", "lavfi", "-i", "sine=duration=30", "-shortest", "-c:v", "mpeg4", "-q:v", "2", big}));
    QVERIFY(QFile::copy(big, big2));
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-f",
                         "lavfi", "-i", "sine=duration=1", "-shortest", tiny}));
    TFileInfoArray files;
    for (const QString& path : {big, tiny, big2}) {
        TFileInfo info;
        TFileInfoParser(path).Probe(info);
        QVERIFY2(info.IsConvertible(), qPrintable(path));
        files << info;
    }

    TCommonConversionParameters p = mp4Settings(2000);
    p.OverwriteMode = TOverwriteMode::Replace;
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = small_ + QLatin1Char('/');
    p.TotalDuration = 610;

    // Before the run: the outputs need far more than the 2 MiB there are.
    const QStringList questions = SpaceQuestions(VolumeNeeds(files, p));
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().startsWith("The converted files need about ") &&
                 questions.first().endsWith("; the destination has 2 MB free. Convert anyway?"),
             qPrintable(questions.first()));
    QVERIFY(*EstimateOutputSize(files.at(0), p) > 2 * 1024 * 1024);

    const QFileInfo before(big);
    const qint64 bigSize = before.size();
    const QDateTime bigTime = before.lastModified();

    ConversionRun conversion;
    conversion.setParameters(p);
    conversion.setFiles(files);
    QEventLoop loop;
    connect(&conversion, &ConversionRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    conversion.start();
    loop.exec();
    QCOMPARE(conversion.state(), ConversionRun::State::Finished);

    const QList<ConversionRun::FileReport> reports = conversion.reports();
    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports.at(0).result, ConversionRun::FileResult::Failed);
    QCOMPARE(reports.at(0).why, ConversionRun::Reason::DiskFull);
    QVERIFY2(reports.at(0).encoderMessage.startsWith("The disk is full"),
             qPrintable(reports.at(0).encoderMessage));
    QCOMPARE(reports.at(0).reason,
             QStringLiteral("The disk is full; the partial output was removed."));
    // The partial output went: the room is back, and the small file fits.
    QCOMPARE(reports.at(1).result, ConversionRun::FileResult::Converted);
    QCOMPARE(reports.at(2).result, ConversionRun::FileResult::Skipped);
    QCOMPARE(reports.at(2).why, ConversionRun::Reason::NoSpace);
    QCOMPARE(conversion.startedConversions(), 2);
    QVERIFY(conversion.FailureReport().contains("The disk is full"));
    QVERIFY(conversion.FailureReport().contains(big2));

    QCOMPARE(QDir(small_).entryList(QDir::Files | QDir::Hidden), QStringList{"tiny.mp4"});
    const QFileInfo after(big);
    QCOMPARE(after.size(), bigSize);
    QCOMPARE(after.lastModified(), bigTime);
}

void TestDiskFull::commandLineRefusesUnlessForced() {
    // The clip of the test above: its output does not fit in 2 MiB.
    const QString big = work_.filePath("media/big.avi");
    QVERIFY(QFileInfo::exists(big));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", work_.filePath("home"));
    env.insert("XDG_CONFIG_HOME", work_.filePath("home/config"));
    const auto convert = [&](const QStringList& extra, QString& said) {
        QProcess quenlix;
        quenlix.setProcessEnvironment(env);
        quenlix.setStandardInputFile(QProcess::nullDevice());
        quenlix.start(QStringLiteral(QUENLIX_BIN_DIR "/quenlix"),
                      QStringList{"convert", "--device", "mobile/nokia/n95", "--video", "Best",
                                  "--output", small_} +
                          extra + QStringList{big});
        if (!quenlix.waitForFinished(240000)) return -1;
        said = QString::fromLocal8Bit(quenlix.readAllStandardError() +
                                      quenlix.readAllStandardOutput());
        return quenlix.exitCode();
    };
    QString said;
    QCOMPARE(convert({}, said), 2);
    QVERIFY2(said.contains("quenlix: The converted files need about ") &&
                 said.contains("; the destination has 2 MB free.") &&
                 said.contains("nothing converted; free some space, or use --force"),
             qPrintable(said));
    QVERIFY(!said.contains("Convert anyway?"));
    QCOMPARE(QDir(small_).entryList(QDir::Files | QDir::Hidden), QStringList{"tiny.mp4"});

    // Forced, the run starts and the full disk fails the file with its reason.
    QCOMPARE(convert({"--force"}, said), 1);
    QVERIFY2(said.contains("The disk is full"), qPrintable(said));
    QCOMPARE(QDir(small_).entryList(QDir::Files | QDir::Hidden), QStringList{"tiny.mp4"});
}

QTEST_GUILESS_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
