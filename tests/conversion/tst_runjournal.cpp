// The record a run keeps of its state: written whole or not at all, read back as written, found
// only when its run is not running, and turned into the plan by which an interrupted run goes
// on; a declined run's record and stale temporary output removed, and nothing else.

#include "conversion/RunJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quenlix;

namespace {

using FileResult = ConversionRun::FileResult;
using Reason = ConversionRun::Reason;

// A failed check here returns from this helper alone: the failure is recorded, but the calling
// test goes on. WriteOnly empties a file that exists, and the file is closed on return, so the
// bytes can be read back by name at once. The folder must exist already.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, the same as an empty file. The tests compare the
// result with text that is not empty, so a missing file still fails them.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The index alone makes the paths: 1 gives /videos/clip1.mp4 and /out/clip1.mp4. These are names
// only, no such files are made, and the fields not set here keep their defaults.
ConversionRun::FileReport reportFor(int index, FileResult result, Reason why = Reason::None) {
    ConversionRun::FileReport report;
    report.index = index;
    report.source = QStringLiteral("/videos/clip%1.mp4").arg(index);
    report.destination = QStringLiteral("/out/clip%1.mp4").arg(index);
    report.result = result;
    report.why = why;
    return report;
}

// A record in which every field differs from its default, so that a field the reading drops
// shows.
RunJournal::Record fullRecord(int fileCount) {
    // The record names file 0 as finished and file 1 as current, so it is consistent only from two
    // files up. With fewer it serves just for its settings, or as a record that is encoded but
    // never decoded.
    RunJournal::Record r;
    r.id = QStringLiteral("1700000000000-abcdefgh");
    r.startedMs = 1700000000123;
    TCommonConversionParameters& p = r.parameters;
    p.VideoCodec = QStringLiteral("libx264");
    p.AudioCodec = QStringLiteral("aac");
    p.FileFormat = QStringLiteral("mp4");
    p.Channels = 2;
    // A fraction, here and in the rates below, shows a value cut to a whole number on its way
    // through the text.
    p.VideoBitRate = 1234.5;
    p.ResolutionType = TResolutionType::Custom;
    p.Width = 640;
    p.Height = 360;
    p.FrameRate = 29.97;
    p.AudioBitRate = 128;
    p.Sampling = 44100;
    p.Volume = 300;
    p.ZoomMode = TZoomMode::FullScreen;
    // Quotes, a space and a line break in a folder name: the text has to escape them and the
    // reading has to undo it.
    p.DestinationFolder = QStringLiteral("/out/\"odd\" folder\n/");
    p.VideoQuality = TQualityLevel::Medium;
    p.AudioQuality = TQualityLevel::Low;
    p.TotalDuration = 4321;
    p.OverwriteMode = TOverwriteMode::NewName;
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DeleteSource = true;
    p.KeepOriginalDates = true;
    p.UseVideoBitRateFromDataBase = true;
    p.UseAudioBitRateFromDataBase = true;
    p.UseFrameRateFromDataBase = true;
    p.UseSamplingFromDataBase = true;
    p.UseChannelsCountFromDataBase = true;
    p.DeviceLimits.Known = true;
    p.DeviceLimits.ExactFrame = false;
    p.DeviceLimits.Turns = true;
    p.DeviceLimits.Profile = QStringLiteral("baseline");
    p.DeviceLimits.Level = QStringLiteral("3.0");
    p.DeviceLimits.MaxWidth = 720;
    p.DeviceLimits.MaxHeight = 480;
    p.DeviceLimits.MaxVideoKbps = 2500.25;
    p.DeviceLimits.MaxFrameRate = 30;
    p.DeviceLimits.SoundRates = {44100, 48000};
    p.DeviceLimits.MaxChannels = 2;
    p.DeviceLimits.SquarePixels = true;
    p.DeviceLimits.MoovFirst = true;
    p.DeviceLimits.SoundRequired = true;
    p.DeviceName = QStringLiteral("Nokia N95");
    p.Languages.PreferredLanguages = {QStringLiteral("fra"), QStringLiteral("eng")};
    p.Languages.BurnInLanguage = QStringLiteral("deu");
    for (int i = 0; i < fileCount; ++i) {
        TFileInfo f;
        // The letter outside ASCII shows a name that is damaged between the string and the bytes
        // of the record.
        f.FileName = QStringLiteral("clip%1 é.mp4").arg(i);
        f.FilePath = QStringLiteral("/videos/clip%1 é.mp4").arg(i);
        f.SizeMB = 10.5 + i;
        // The index becomes the last digit of the seconds: file 2 gets 00:00:12.4. That gives a
        // proper time for up to ten files.
        f.Duration = QStringLiteral("00:00:1%1.4").arg(i);
        f.VideoCodec = QStringLiteral("h264");
        f.AudioCodec = QStringLiteral("aac");
        f.Channels = 2;
        f.BitRate = 2000.5;
        f.Resolution = QStringLiteral("1920x1080");
        f.PixelAspect = QStringLiteral("4:3");
        f.FrameRate = 59.94;
        f.AudioBitRate = 192;
        f.Sampling = 48000;
        f.RefusalReason = QStringLiteral("none");
        TSoundTrack sound;
        sound.Stream = 1;
        sound.Codec = QStringLiteral("ac3");
        sound.Channels = 6;
        sound.Layout = QStringLiteral("5.1(side)");
        sound.Language = QStringLiteral("eng");
        sound.Default = true;
        sound.Forced = true;
        sound.Decodable = false;
        sound.Title = QStringLiteral("Director");
        // The same track twice: a reading that stops after the first element of a list shows in
        // the count.
        f.SoundTracks = {sound, sound};
        TSubtitleTrack subtitle;
        subtitle.Stream = 3;
        subtitle.Codec = QStringLiteral("subrip");
        subtitle.Picture = true;
        subtitle.Language = QStringLiteral("fra");
        subtitle.Default = true;
        subtitle.Forced = true;
        subtitle.Title = QStringLiteral("Forced");
        subtitle.File = QStringLiteral("/videos/clip.fr.srt");
        f.SubtitleTracks = {subtitle};
        f.AudioStream = 1;
        f.SoundChoice = 2;
        r.files.append(f);
    }
    r.deleteWithoutTrash = true;
    ConversionRun::FileReport report =
        reportFor(0, FileResult::Converted, Reason::SourceNotTrashed);
    report.encoderMessage = QStringLiteral("last line");
    report.outputTenths = 123;
    report.sourceTenths = 124;
    report.encoderSignal = 9;
    report.stalledSeconds = 120;
    report.detail = QStringLiteral("Permission denied");
    report.sourceFate = ConversionRun::SourceFate::Kept;
    report.trashedAs = QStringLiteral("/trash/clip0.mp4");
    report.deviceProblems = {QStringLiteral("level 3.1 above its 3.0")};
    report.deviceName = QStringLiteral("Nokia N95");
    report.sourceKept = true;
    report.reason = QStringLiteral("The source could not be moved to the trash; it is kept.");
    report.tracks = QStringLiteral("Sound: English");
    r.finished = {report};
    r.current = 1;
    r.currentDestination = QStringLiteral("/out/clip1.mp4");
    r.currentPart = QStringLiteral("/out/.clip1.mp4.abcdefghij.part");
    // False goes with the three values below, which describe the entry that stood at the
    // destination. A test that wants a free destination must set this to true itself.
    r.destinationWasFree = false;
    r.destinationDevice = 0xFFFFFFFFFFFFFF01ULL;  // beyond what a JSON number holds exactly
    // This is 2^53 + 1, the first whole number a double cannot hold: 9007199254740993 would come
    // back as 9007199254740992.
    r.destinationInode = 0x20000000000001ULL;
    // Nanoseconds of this size are beyond exact doubles too: near 1.7e18 neighbouring doubles lie
    // 256 apart, and this value is odd.
    r.destinationChangedNs = 1700000000123456789LL;
    return r;
}

// The entry at `path` as the record keeps what stood at a destination.
void noteDestination(RunJournal::Record& record, const QString& path) {
    struct stat info {};
    // lstat describes the entry itself, so a link is recorded as the link and not as the file it
    // points to. If the call fails, the check returns before the record is touched.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    record.destinationWasFree = false;
    record.destinationDevice = info.st_dev;
    record.destinationInode = info.st_ino;
    // The time of the last status change, in nanoseconds: 1700000000 s and 123456789 ns give
    // 1700000000123456789. The seconds are widened to 64 bits before the multiplication, which
    // would overflow 32 bits.
    record.destinationChangedNs =
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row, fetching the columns by name. The class has no
// fields, and the tests that need the disk work in temporary folders of their own, so no test
// depends on another.
class TestRunJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Comparing the two texts finds a field that Decode drops, since it would be written the
    // second time with its default. It cannot find a field that Encode leaves out or rounds,
    // because both texts would then agree. The direct comparisons with the original values cover
    // that for the fields they name.
    void recordReadsBackAsWritten() {
        const RunJournal::Record written = fullRecord(3);
        const QByteArray bytes = RunJournal::Encode(written);
        RunJournal::Record read;
        QString error;
        QVERIFY2(RunJournal::Decode(bytes, read, &error), qPrintable(error));
        // Written again, the record read is the same text: no field was dropped or changed.
        QCOMPARE(RunJournal::Encode(read), bytes);
        QCOMPARE(read.parameters.DeviceLimits, written.parameters.DeviceLimits);
        QCOMPARE(read.parameters.Languages, written.parameters.Languages);
        QCOMPARE(read.parameters.VideoBitRate, 1234.5);
        QCOMPARE(read.parameters.FrameRate, 29.97);
        QCOMPARE(read.files.size(), 3);
        QCOMPARE(read.files.at(2).SoundTracks.size(), 2);
        QCOMPARE(read.files.at(2).SoundTracks.at(1).Decodable, false);
        QCOMPARE(read.files.at(2).SubtitleTracks.at(0).File, QStringLiteral("/videos/clip.fr.srt"));
        // These three must match to the last bit: PlanResume is expected to tell an untouched file
        // from a replaced one by what the record says of the destination.
        QCOMPARE(read.destinationDevice, written.destinationDevice);
        QCOMPARE(read.destinationInode, written.destinationInode);
        QCOMPARE(read.destinationChangedNs, written.destinationChangedNs);
        QCOMPARE(read.finished.at(0).why, Reason::SourceNotTrashed);
        QCOMPARE(read.finished.at(0).sourceFate, ConversionRun::SourceFate::Kept);
        QCOMPARE(read.parameters.DestinationFolder, written.parameters.DestinationFolder);
    }

    void unreadableRecordsAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The starting point is a readable record, so each row made from it differs in one thing
        // and is refused for that alone.
        const QByteArray good = RunJournal::Encode(fullRecord(2));
        QTest::newRow("not JSON") << QByteArray("{\"format\": 1, ");
        QTest::newRow("empty") << QByteArray();
        QByteArray other = good;
        // The replacement depends on the exact spacing Encode uses. If the text were not found,
        // the row would hold a good record and the test would fail because Decode accepts it.
        other.replace("\"format\": 1", "\"format\": 2");
        QTest::newRow("another form") << other;
        // The added entry is a default TFileInfo, so it has no path by which a run could find the
        // file.
        RunJournal::Record unnamed = fullRecord(2);
        unnamed.files.append(TFileInfo{});
        QTest::newRow("a file without a name") << RunJournal::Encode(unnamed);
        RunJournal::Record stray = fullRecord(2);
        // Two files have the indexes 0 and 1, so a report with index 2 belongs to neither.
        stray.finished.append(reportFor(2, FileResult::Converted));
        QTest::newRow("a report of no listed file") << RunJournal::Encode(stray);
        RunJournal::Record beyond = fullRecord(2);
        // The index equals the count of files, the smallest value past the end, which catches a
        // bound tested with "greater than" alone.
        beyond.current = 2;
        QTest::newRow("current file beyond the list") << RunJournal::Encode(beyond);
    }
    void unreadableRecordsAreRefused() {
        QFETCH(QByteArray, bytes);
        // The target starts out filled, with one file where the good record has two. A Decode that
        // stores fields before it has checked them all would leave a mixture, and the comparison
        // below would show it.
        RunJournal::Record read = fullRecord(1);
        const QByteArray before = RunJournal::Encode(read);
        QString error;
        QVERIFY(!RunJournal::Decode(bytes, read, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(RunJournal::Encode(read), before);  // left as it was
    }

    void writesReplaceTheRecordWhole() {
        QTemporaryDir dir;
        QString error;
        // The "runs" folder does not exist yet; Create has to make it.
        std::unique_ptr<RunJournal> journal = RunJournal::Create(dir.path() + "/runs", &error);
        QVERIFY2(journal, qPrintable(error));
        QVERIFY(journal->path().startsWith(dir.path() + "/runs/run-"));
        QVERIFY(journal->path().endsWith(".json"));
        RunJournal::Record record = fullRecord(2);
        QVERIFY2(journal->Write(record, &error), qPrintable(error));
        QCOMPARE(readBytes(journal->path()), RunJournal::Encode(record));
        record.finished.append(reportFor(1, FileResult::Failed, Reason::EncoderFailed));
        QVERIFY2(journal->Write(record, &error), qPrintable(error));
        // The second write must leave exactly the new text, with nothing of the first record
        // before or after it.
        QCOMPARE(readBytes(journal->path()), RunJournal::Encode(record));
        // Only the record and its lock: nothing half-written is left beside them.
        const QStringList names =
            QDir(dir.path() + "/runs").entryList(QDir::Files | QDir::Hidden | QDir::System);
        // Hidden and system entries are listed too, so a temporary file with a leading dot would
        // also be counted. The two expected names are the record and its lock.
        QCOMPARE(names.size(), 2);
        QVERIFY(names.contains(QFileInfo(journal->path()).fileName()));

        // A folder that went away: the write fails and says why; the run is told once.
        QVERIFY(QDir(dir.path() + "/runs").removeRecursively());
        // The journal object outlives its folder here. Write must return false with the path in
        // the error, as the user needs to know which file could not be kept.
        QVERIFY(!journal->Write(record, &error));
        QVERIFY2(error.contains(journal->path()), qPrintable(error));
    }

    void aRunningRunIsNotInterrupted() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/runs";
        std::unique_ptr<RunJournal> live = RunJournal::Create(folder);
        QVERIFY(live);
        QVERIFY(live->Write(fullRecord(2)));
        // Its lock is held: another start does not take it for an interrupted run.
        QCOMPARE(RunJournal::FindInterrupted(folder).runs.size(), std::size_t{0});

        std::unique_ptr<RunJournal> older = RunJournal::Create(folder);
        RunJournal::Record olderRecord = fullRecord(3);
        // One second earlier: 1699999999123 against 1700000000123. This record is created and
        // written after the live one, so an order by file time would put it first; only the start
        // time in the record gives the order expected below.
        olderRecord.startedMs -= 1000;
        QVERIFY(older->Write(olderRecord));
        // The path is taken now because the journal object is gone once it is reset.
        const QString livePath = live->path();
        // Both end without removing their records, as a killed program would.
        live.reset();
        // Destroying a journal frees its lock but leaves its record on the disk. That is what lets
        // FindInterrupted take the run up.
        older.reset();
        // Each run found comes with a journal that holds its lock again, so the result has to stay
        // alive for as long as the runs are in use.
        RunJournal::Found found = RunJournal::FindInterrupted(folder);
        QCOMPARE(found.runs.size(), std::size_t{2});
        QVERIFY(found.problems.isEmpty());
        QCOMPARE(found.runs.front().journal->path(), livePath);  // the newest first
        QCOMPARE(found.runs.front().record.files.size(), 2);
        QCOMPARE(found.runs.back().record.files.size(), 3);
        // Held by this start, they are not offered to another at the same time.
        QCOMPARE(RunJournal::FindInterrupted(folder).runs.size(), std::size_t{0});
        // Clearing the list destroys the journals and with them the locks. The records were
        // neither declined nor finished, so both runs are offered again.
        found.runs.clear();
        QCOMPARE(RunJournal::FindInterrupted(folder).runs.size(), std::size_t{2});
    }

    void aDamagedRecordIsSaidAndRemoved() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/runs";
        std::unique_ptr<RunJournal> journal = RunJournal::Create(folder);
        const QString path = journal->path();
        // The lock has to be free before the search; a record whose lock is held counts as a
        // running run and would not be looked at.
        journal.reset();
        writeBytes(path, "{ cut short");
        const RunJournal::Found found = RunJournal::FindInterrupted(folder);
        QCOMPARE(found.runs.size(), std::size_t{0});
        // The damage is reported as a problem that names the file, not as a run. The record is
        // removed in the same search, so the next search is silent and the user is told once.
        QCOMPARE(found.problems.size(), 1);
        QVERIFY2(found.problems.first().contains(path), qPrintable(found.problems.first()));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(RunJournal::FindInterrupted(folder).problems.isEmpty());
    }

    void resumePlan_data() {
        QTest::addColumn<QList<int>>("results");  // per file: a FileResult, or -1 not handled
        QTest::addColumn<QList<int>>("kept");     // the files not converted again
        QTest::newRow("nothing handled") << QList<int>{-1, -1, -1} << QList<int>{};
        QTest::newRow("converted, incomplete and skipped are kept")
            << QList<int>{int(FileResult::Converted), int(FileResult::Incomplete),
                          int(FileResult::Skipped), -1}
            << QList<int>{0, 1, 2};
        // Only the converted file 1 is kept here, so done is 1 of 3. The failed file 0 and the
        // stopped file 2 are both converted again, but only file 2 is expected in the restarted
        // list.
        QTest::newRow("failed and stopped are converted again")
            << QList<int>{int(FileResult::Failed), int(FileResult::Converted),
                          int(FileResult::Stopped)}
            << QList<int>{1};
    }
    void resumePlan() {
        QFETCH(QList<int>, results);
        QFETCH(QList<int>, kept);
        RunJournal::Record record = fullRecord(static_cast<int>(results.size()));
        // The report and the current file that fullRecord sets are taken out. Otherwise file 0
        // would have a report the row does not ask for, and file 1 would count as the file in
        // progress.
        record.finished.clear();
        record.current = -1;
        for (int i = 0; i < results.size(); ++i)
            if (results.at(i) >= 0)
                record.finished.append(reportFor(i, static_cast<FileResult>(results.at(i))));
        const RunJournal::ResumePlan plan = RunJournal::PlanResume(record);
        QList<int> earlier;
        for (const ConversionRun::FileReport& report : plan.earlier) earlier.append(report.index);
        QCOMPARE(earlier, kept);
        QCOMPARE(plan.done, kept.size());
        QList<int> stopped;
        // Restarted means files whose conversion was broken off. A failed file had come to its
        // end, so it is not listed.
        for (int i = 0; i < results.size(); ++i)
            if (results.at(i) == int(FileResult::Stopped)) stopped.append(i);
        QCOMPARE(plan.restarted, stopped);
        QCOMPARE(plan.total, results.size());
        // With no file in progress there is no output whose state is in doubt.
        QCOMPARE(plan.placedIndex, -1);
    }

    // Each row pairs what the record says stood at the destination with what stands there now. An
    // output counts as put in place only if a file is there that was not there before; a folder
    // never does.
    void theFileInProgress_data() {
        QTest::addColumn<QString>("before");  // "free", or "file": what stood at the destination
        QTest::addColumn<QString>("after");   // "nothing", "same", "new", "folder"
        QTest::addColumn<bool>("placed");     // its output is checked, not converted again
        QTest::newRow("free, still free") << "free"
                                          << "nothing" << false;
        QTest::newRow("free, an output now") << "free"
                                             << "new" << true;
        QTest::newRow("a file of the user's, untouched") << "file"
                                                         << "same" << false;
        QTest::newRow("a file of the user's, replaced") << "file"
                                                        << "new" << true;
        QTest::newRow("free, a folder now") << "free"
                                            << "folder" << false;
    }
    void theFileInProgress() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, placed);
        QTemporaryDir dir;
        const QString destination = dir.filePath("clip1.mp4");
        RunJournal::Record record = fullRecord(3);
        record.finished = {reportFor(0, FileResult::Converted)};
        record.current = 1;
        record.currentDestination = destination;
        // The device, inode and time from fullRecord stay in the record. With the destination
        // marked as free they must have no effect.
        record.destinationWasFree = true;
        if (before == "file") {
            writeBytes(destination, "the user's own");
            // Noted after the file is written, since writing changes its status time. In the
            // "same" row nothing touches the file afterwards, so all three values still match.
            noteDestination(record, destination);
        }
        // The rename brings another inode to the name. Writing straight into the existing file
        // would keep the inode, which is not how an output arrives.
        if (after == "new") {
            // Put in place as the encoder does: another file renamed over the name.
            writeBytes(destination + ".tmp", "an output");
            QCOMPARE(::rename(QFile::encodeName(destination + ".tmp").constData(),
                              QFile::encodeName(destination).constData()),
                     0);
        } else if (after == "folder") {
            QVERIFY(QDir().mkdir(destination));
        }
        const RunJournal::ResumePlan plan = RunJournal::PlanResume(record);
        QCOMPARE(plan.placedIndex, placed ? 1 : -1);
        QCOMPARE(plan.placedDestination, placed ? destination : QString());
        // Only file 0 is done. An output found in place is not counted yet, as it still has to
        // pass its check.
        QCOMPARE(plan.done, 1);
        // Not in place: converted again from its beginning, and said.
        QCOMPARE(plan.restarted, placed ? QList<int>{} : QList<int>{1});
        const QStringList notices = RunJournal::RestartNotices(record, plan);
        // A file converted again gives one notice; one whose output is only checked gives none.
        QCOMPARE(notices.size(), placed ? 0 : 1);
        if (!placed)
            QCOMPARE(notices.first(),
                     QStringLiteral("\"%1\" was being converted when the run was interrupted; it "
                                    "is converted again from its beginning.")
                         .arg(record.files.at(1).FilePath));
    }

    // An incomplete file is normally kept as handled, but with this reason its output was never
    // fully judged. The plan takes the destination from the report and hands it over as placed, so
    // the file is neither done nor converted anew.
    void anOutputStoppedDuringItsCheckIsChecked() {
        RunJournal::Record record = fullRecord(3);
        record.current = -1;
        record.finished = {reportFor(0, FileResult::Converted),
                           reportFor(1, FileResult::Incomplete, Reason::StoppedDuringCheck)};
        const RunJournal::ResumePlan plan = RunJournal::PlanResume(record);
        QCOMPARE(plan.placedIndex, 1);
        QCOMPARE(plan.placedDestination, QStringLiteral("/out/clip1.mp4"));
        QCOMPARE(plan.done, 1);
    }

    void theOffer() {
        // The text needs the two counts alone; the other fields of the plan keep their defaults.
        RunJournal::ResumePlan plan;
        plan.done = 12;
        plan.total = 40;
        QCOMPARE(RunJournal::OfferText(plan),
                 QStringLiteral("A conversion was interrupted: 12 of 40 files done. Continue?"));
    }

    void theRecordGoesBeforeTheRunsEndIsShown_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("the run ends") << false;
        QTest::newRow("the program is made to end") << true;
    }
    void theRecordGoesBeforeTheRunsEndIsShown() {
        // A front end shows a run's end (a box it holds open for as long as the user likes) from
        // the run's finished(): the record must be gone by then, or kept when asked.
        QFETCH(bool, keep);
        QTemporaryDir dir;
        ConversionRun run;
        run.setParameters(fullRecord(0).parameters);
        // With no files the run reaches its end without the encoder, which this test does not
        // provide.
        run.setFiles({});
        QString path;
        bool existedAtEnd = false;
        // Connected before Attach, so this slot runs ahead of one that Attach might connect to the
        // same signal. A journal that removed its record in such a slot would be too late and fail
        // the test. The path is captured by reference and filled in below, before the run starts.
        connect(&run, &ConversionRun::finished, this,
                [&] { existedAtEnd = QFileInfo::exists(path); });
        std::unique_ptr<RunJournal> journal = RunJournal::Create(dir.filePath("runs"));
        QVERIFY(journal);
        path = journal->path();
        // Attach makes the run the parent, and a QObject deletes its children. The unique_ptr
        // therefore has to give up its ownership first.
        RunJournal* attached = journal.release();
        attached->Attach(run);
        QCOMPARE(attached->parent(), &run);
        // Written at once, with the run's settings.
        RunJournal::Record written;
        // Read before start(): a run killed right after its start must already have a record to go
        // on from.
        QVERIFY(RunJournal::Decode(readBytes(path), written));
        QCOMPARE(written.parameters.DeviceLimits, fullRecord(0).parameters.DeviceLimits);
        QCOMPARE(written.files.size(), 0);
        if (keep) attached->KeepForLater();
        QSignalSpy finished(&run, &ConversionRun::finished);
        run.start();
        // wait() counts only signals that arrive while it waits, so finished() has to come from
        // the event loop and not from within start().
        QVERIFY(finished.wait(5000));
        QCOMPARE(existedAtEnd, keep);
        // Checked again after the signal, so a kept record is not removed later either.
        QCOMPARE(QFileInfo::exists(path), keep);
    }

    void declineRemovesOnlyTheRunsOwnFiles_data() {
        QTest::addColumn<QString>("part");  // what stands at the temporary output's name
        QTest::addColumn<bool>("removed");
        QTest::newRow("the stale temporary output") << "file" << true;
        QTest::newRow("gone already") << "none" << false;
        QTest::newRow("a folder of that name") << "folder" << false;
        QTest::newRow("a link of that name") << "link" << false;
    }
    void declineRemovesOnlyTheRunsOwnFiles() {
        QFETCH(QString, part);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString folder = dir.filePath("runs");
        const QString out = dir.filePath("out");
        QVERIFY(QDir().mkpath(out));
        // Three files that must survive: a finished output, a temporary output for the same clip
        // under another random part, and a source. A removal by pattern such as .clip1.mp4.*.part
        // would take the second one too.
        writeBytes(out + "/clip0.mp4", "a finished output");
        writeBytes(out + "/.clip1.mp4.other.part", "another run's temporary output");
        writeBytes(dir.filePath("source.mp4"), "a source");
        const QString partPath = out + "/.clip1.mp4.abcdefghij.part";
        if (part == "file") writeBytes(partPath, "half an output");
        if (part == "folder") QVERIFY(QDir().mkdir(partPath));
        // The link points to the source, so a Decline that followed it would destroy a file of the
        // user's.
        if (part == "link") QVERIFY(QFile::link(dir.filePath("source.mp4"), partPath));

        std::unique_ptr<RunJournal> journal = RunJournal::Create(folder);
        RunJournal::Record record = fullRecord(2);
        record.current = 1;
        record.currentDestination = out + "/clip1.mp4";
        record.currentPart = partPath;
        QVERIFY(journal->Write(record));
        const QString path = journal->path();
        // The journal is let go without declining, which leaves the record as an interrupted run
        // would.
        journal.reset();
        RunJournal::Found found = RunJournal::FindInterrupted(folder);
        QCOMPARE(found.runs.size(), std::size_t{1});
        found.runs.front().journal->Decline();
        // The journals are destroyed before the folder is checked, so their locks must be gone as
        // well as the record.
        found.runs.clear();

        // exists() follows a link and says no when its target is missing, so isSymLink() is asked
        // too. What stood at the name must remain, except the plain file; with "none" nothing was
        // there and nothing may appear.
        QCOMPARE(QFileInfo::exists(partPath) || QFileInfo(partPath).isSymLink(),
                 part != "none" && !removed);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QCOMPARE(readBytes(out + "/clip0.mp4"), QByteArray("a finished output"));
        QCOMPARE(readBytes(out + "/.clip1.mp4.other.part"),
                 QByteArray("another run's temporary output"));
        QCOMPARE(readBytes(dir.filePath("source.mp4")), QByteArray("a source"));
        // A declined run must not be offered at the next start.
        QCOMPARE(RunJournal::FindInterrupted(folder).runs.size(), std::size_t{0});
    }
};

// The tests need an event loop for the signals but no windows, so the guiless main is enough and
// runs without a display.
QTEST_GUILESS_MAIN(TestRunJournal)
#include "tst_runjournal.moc"
