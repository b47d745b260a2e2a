// The window's offer, at start, to go on with a run that was interrupted: the question as the
// core words it; No removes what the run left half-made and its record, and nothing else; Yes
// goes on with the run in a progress window, the files done kept, the rest converted by the real
// encoder.

#include "MainFormHarness.h"
#include "ScriptedPlatform.h"
#include "TestSupport.h"
#include "conversion/RunJournal.h"
#include "encoder/MediaDescriber.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"
#include "session/ConversionSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quenlix;
using namespace quenlix::test;

namespace {

QByteArray checksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

class TestResumeOffer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    MainFormFixtures fixtures_;
    TFileInfoArray files_;  // clip A and clip B as described
    QString out_;

    // An interrupted run's record of two files: the first converted (its output at
    // out/first.mp4), the second being converted when the run was ended, its temporary output
    // left half-written. Returns the record's path.
    QString interruptedRun() {
        QDir(out_).removeRecursively();
        QDir().mkpath(out_);
        std::unique_ptr<RunJournal> journal = RunJournal::Create(RunJournal::DefaultFolder());
        if (!journal) return {};
        RunJournal::Record record;
        record.parameters = mp4Settings(300);
        record.parameters.DestinationMode = TDestinationMode::DestinationFolder;
        record.parameters.DestinationFolder = out_ + QLatin1Char('/');
        record.parameters.OverwriteMode = TOverwriteMode::NewName;
        ConversionSession session;
        session.SetFiles(files_);
        record.parameters.TotalDuration = session.TotalDuration();
        record.files = files_;
        ConversionRun::FileReport first;
        first.index = 0;
        first.source = files_.at(0).FilePath;
        first.destination = out_ + QStringLiteral("/first.mp4");
        first.result = ConversionRun::FileResult::Converted;
        writeFile(first.destination, "the first file's output");
        record.finished = {first};
        record.current = 1;
        record.currentDestination =
            out_ + QLatin1Char('/') + QFileInfo(files_.at(1).FilePath).completeBaseName() + ".mp4";
        record.currentPart = out_ + QStringLiteral("/.second.mp4.abcdefghij.part");
        writeFile(record.currentPart, "half an output");
        if (!journal->Write(record)) return {};
        return journal->path();  // the lock goes with the object, as with a killed program
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           dir_.filePath(QStringLiteral("settings")));
        fixtures_ = makeMainFormFixtures(dir_.filePath(QStringLiteral("media")));
        QVERIFY(fixtures_.ok);
        QVERIFY(
            !installEncoder(dir_.filePath(QStringLiteral("program")), realEncoderPath()).isEmpty());
        MediaDescriber describer;
        for (const QString& path : {fixtures_.clipA, fixtures_.clipB}) {
            const TDescription description = ConversionSession::Describe(path, describer);
            QVERIFY2(!description.LeftOut, qPrintable(path));
            files_.append(description.Info);
        }
        out_ = dir_.filePath(QStringLiteral("out"));
    }

    void cleanupTestCase() { setProgramFolder({}); }

    void declined() {
        const QString record = interruptedRun();
        QVERIFY(!record.isEmpty());
        const QByteArray sourceA = checksum(fixtures_.clipA);
        const QByteArray sourceB = checksum(fixtures_.clipB);
        ScriptedPlatform platform;
        platform.dialogs.messageAnswers.enqueue(Dialogs::No);
        TMainFrm window;
        window.show();
        window.OfferInterruptedRun();

        QCOMPARE(platform.dialogs.calls.size(), 1);
        const ScriptedDialogs::Call& offer = platform.dialogs.calls.first();
        QCOMPARE(offer.text,
                 QStringLiteral("A conversion was interrupted: 1 of 2 files done. Continue?"));
        QCOMPARE(offer.icon, Dialogs::Icon::Question);
        QCOMPARE(offer.buttons, Dialogs::Yes | Dialogs::No);
        // The record and the half-made output are gone; the finished output and the sources
        // are as they were.
        QVERIFY(!QFileInfo::exists(record));
        QCOMPARE(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList{"first.mp4"});
        QFile first(out_ + "/first.mp4");
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("the first file's output"));
        QCOMPARE(checksum(fixtures_.clipA), sourceA);
        QCOMPARE(checksum(fixtures_.clipB), sourceB);
        // Not offered again.
        window.OfferInterruptedRun();
        QCOMPARE(platform.dialogs.calls.size(), 1);
    }

    void continued() {
        const QString record = interruptedRun();
        QVERIFY(!record.isEmpty());
        const ino_t firstOutput = inodeOf(out_ + "/first.mp4");
        const QByteArray sourceA = checksum(fixtures_.clipA);
        const QByteArray sourceB = checksum(fixtures_.clipB);
        ScriptedPlatform platform;
        platform.dialogs.messageAnswers.enqueue(Dialogs::Yes);
        TMainFrm window;
        window.show();
        // Returns once the progress window it opens has closed at the run's end.
        window.OfferInterruptedRun();

        QCOMPARE(platform.dialogs.calls.size(), 1);  // the offer; the run ended without a box
        const QString second = out_ + QLatin1Char('/') +
                               QFileInfo(fixtures_.clipB).completeBaseName() +
                               QStringLiteral(".mp4");
        QStringList expected{"first.mp4", QFileInfo(second).fileName()};
        expected.sort();
        QCOMPARE(QDir(out_).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        QCOMPARE(inodeOf(out_ + "/first.mp4"), firstOutput);  // not converted again
        QJsonObject probe = ffprobeJson(second);
        QVERIFY(!probe.isEmpty());
        QCOMPARE(probe.value("streams").toArray().first().toObject().value("width").toInt(), 320);
        QVERIFY(!QFileInfo::exists(record));
        QCOMPARE(QDir(RunJournal::DefaultFolder()).entryList(QDir::Files).size(), 0);
        QCOMPARE(checksum(fixtures_.clipA), sourceA);
        QCOMPARE(checksum(fixtures_.clipB), sourceB);
    }
};

QTEST_MAIN(TestResumeOffer)
#include "tst_resumeoffer.moc"
