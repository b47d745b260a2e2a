// The conversion session without a front end: the one folder walk a folder add and the command
// line share (what it takes, in which order, what it leaves out and why), the paths given as
// inputs, why a single file is left out, and the plan of a run from a list and its settings.

#include "session/ConversionSession.h"

#include "TestSupport.h"

#include "conversion/ConversionRun.h"
#include "encoder/MediaDescriber.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// "<FF>" in a table's name stands for the byte 0xFF, which no UTF-8 text holds: on disk the
// byte, in the expected paths the replacement character that shows it.
QByteArray rawName(const QString& name) {
    QByteArray bytes = QFile::encodeName(name);
    bytes.replace("<FF>", "\xff");
    return bytes;
}

QString shownName(const QString& name) {
    QString shown = name;
    shown.replace(QStringLiteral("<FF>"), QString(QChar::ReplacementCharacter));
    return shown;
}

bool makeFolders(const QByteArray& path) {
    for (qsizetype at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path.at(at) != '/') continue;
        const QByteArray part = path.left(at);
        if (::mkdir(part.constData(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Lays out one entry below `root`: "f:a/b.avi" a file (its folders made), "d:a" a folder,
// "l:name->target" a symbolic link, "h:name->target" a second name of a file, "p:name" a named
// pipe, "u:name" a file no one may read, "U:name" a folder no one may read (after its content).
bool makeEntry(const QString& root, const QString& entry) {
    const QChar kind = entry.at(0);
    QString name = entry.mid(2);
    QString target;
    if (const qsizetype arrow = name.indexOf(QLatin1String("->")); arrow >= 0) {
        target = name.mid(arrow + 2);
        name = name.left(arrow);
    }
    const QByteArray path = QFile::encodeName(root) + '/' + rawName(name);
    const QByteArray folder = path.left(path.lastIndexOf('/'));
    if (!makeFolders(kind == QLatin1Char('d') || kind == QLatin1Char('U') ? path : folder))
        return false;
    switch (kind.unicode()) {
        case 'd':
            return true;
        case 'U':
            return ::chmod(path.constData(), 0) == 0;
        case 'l':
            return ::symlink(rawName(target).constData(), path.constData()) == 0;
        case 'h':
            return ::link((QFile::encodeName(root) + '/' + rawName(target)).constData(),
                          path.constData()) == 0;
        case 'p':
            return ::mkfifo(path.constData(), 0644) == 0;
        case 'f':
        case 'u':
            if (!writeRawNamedFile(path, "x")) return false;
            return kind == QLatin1Char('f') || ::chmod(path.constData(), 0) == 0;
    }
    return false;
}

QStringList relative(const QString& root, const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths)
        names << (path == root ? QString() : path.mid(root.size() + 1));
    return names;
}

}  // namespace

class TestConversionSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void folderVideos_data();
    void folderVideos();
    void repeatedInputs();
    void whyAFileIsLeftOut_data();
    void whyAFileIsLeftOut();
    void describedByTheProbe_data();
    void describedByTheProbe();
    void plan_data();
    void plan();
    void fitRequest_data();
    void fitRequest();
    void fittedRunNeedsItsSize();

private:
    QString freshFolder();

    std::unique_ptr<QTemporaryDir> dir_;
    bool unprivileged_ = false;
    int folders_ = 0;
};

void TestConversionSession::initTestCase() {
    // Permissions hold only for a user: as root the test goes on as "nobody".
    QString why;
    unprivileged_ = runWithoutRoot(&why);
    if (!unprivileged_) qWarning("root could not be given up (%s)", qPrintable(why));
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestConversionSession::cleanupTestCase() {
    // Folders without permissions and names no text names: rm takes them.
    if (dir_) {
        QProcess chmod;
        chmod.start("chmod", {"-R", "u+rwx", dir_->path()});
        chmod.waitForFinished();
        QVERIFY(removeTree(dir_->path()));
    }
    setProgramFolder({});
}

QString TestConversionSession::freshFolder() {
    QString folder = dir_->filePath(QStringLiteral("case%1/tree").arg(++folders_));
    QDir().mkpath(folder);
    return folder;
}

void TestConversionSession::folderVideos_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("paths");    // below the folder, in the order taken
    QTest::addColumn<QStringList>("leftOut");  // below the folder, in order
    QTest::addColumn<QStringList>("reasons");  // the start of each one's reason
    QTest::addColumn<bool>("needsUser");       // permissions that root would pass
    const QStringList none;
    QTest::newRow("own files first, in natural order")
        << QStringList{"f:clip10.avi", "f:sub/a.avi", "f:clip2.avi", "f:Clip1.AVI",
                       "f:notes.txt",  "f:x.avi.bak", "f:m.mkv"}
        << QStringList{"Clip1.AVI", "clip2.avi", "clip10.avi", "m.mkv", "sub/a.avi"} << none << none
        << false;
    QTest::newRow("a link to a subfolder: its files once, under their own path")
        << QStringList{"f:sub/d.avi", "l:link->sub", "l:alink->sub"} << QStringList{"sub/d.avi"}
        << none << none << false;
    QTest::newRow("a link to a folder outside: followed")
        << QStringList{"f:../outside/e.avi", "l:far->../outside"} << QStringList{"far/e.avi"}
        << none << none << false;
    QTest::newRow("a link to a file in the folder: once")
        << QStringList{"f:a.avi", "l:b.avi->a.avi"} << QStringList{"a.avi"} << none << none
        << false;
    QTest::newRow("a link to a file outside: taken under its own name")
        << QStringList{"f:../outside/e.avi", "l:e-link.avi->../outside/e.avi"}
        << QStringList{"e-link.avi"} << none << none << false;
    QTest::newRow("two names of one file: the first shown")
        << QStringList{"f:b.avi", "h:a.avi->b.avi"} << QStringList{"a.avi"} << none << none
        << false;
    QTest::newRow("a folder named like a video is walked, never taken")
        << QStringList{"f:dir.avi/e.avi", "d:empty.mp4"} << QStringList{"dir.avi/e.avi"} << none
        << none << false;
    QTest::newRow("a link back up is not followed")
        << QStringList{"f:sub/clip.avi", "l:sub/back->.."} << QStringList{"sub/clip.avi"} << none
        << none << false;
    QTest::newRow("a link to nothing, a named pipe")
        << QStringList{"f:a.avi", "l:gone.avi->nothing.avi", "p:pipe.avi", "l:other->nothing"}
        << QStringList{"a.avi"} << QStringList{"gone.avi", "pipe.avi"}
        << QStringList{"it is a link to a file that does not exist", "not a file"} << false;
    QTest::newRow("names that are not valid UTF-8")
        << QStringList{"f:good.avi", "f:bad<FF>.avi", "f:in<FF>/clip.avi", "f:bad<FF>.txt"}
        << QStringList{"good.avi"} << QStringList{"bad<FF>.avi", "in<FF>/clip.avi"}
        << QStringList{"its name is not valid UTF-8", "the name of a folder on its path"} << false;
    QTest::newRow("files and folders no one may read")
        << QStringList{"f:good.avi", "u:locked.avi", "f:closed/in.avi", "U:closed"}
        << QStringList{"good.avi"} << QStringList{"closed", "locked.avi"}
        << QStringList{"the folder cannot be read: Permission denied",
                       "the file cannot be read: Permission denied"}
        << true;
    QTest::newRow("no video at all")
        << QStringList{"f:notes.txt", "d:sub"} << none << QStringList{QString()}
        << QStringList{"the folder holds no video"} << false;
}

void TestConversionSession::folderVideos() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, leftOut);
    QFETCH(QStringList, reasons);
    QFETCH(bool, needsUser);
    if (needsUser && !unprivileged_) QSKIP("root reads every file: no file can be unreadable");
    const QString root = freshFolder();
    for (const QString& entry : entries) QVERIFY2(makeEntry(root, entry), qPrintable(entry));

    const TFolderWalk walk = ConversionSession::FolderVideos(root);
    QStringList expectedPaths;
    for (const QString& p : paths) expectedPaths << shownName(p);
    QCOMPARE(relative(root, walk.Paths), expectedPaths);
    for (const QString& path : walk.Paths) QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    QStringList problemPaths;
    for (const TLeftOut& problem : walk.Problems) problemPaths << problem.Path;
    QStringList expectedLeftOut;
    for (const QString& p : leftOut) expectedLeftOut << shownName(p);
    QCOMPARE(relative(root, problemPaths), expectedLeftOut);
    for (qsizetype i = 0; i < reasons.size(); ++i) {
        QVERIFY2(walk.Problems.at(i).Reason.startsWith(reasons.at(i)),
                 qPrintable(walk.Problems.at(i).Reason));
    }

    // The same folder given as an input: the same files, the same left out.
    const TSessionInputs inputs = ConversionSession::CollectInputs({root});
    QCOMPARE(inputs.Files, walk.Paths);
    QCOMPARE(inputs.LeftOut, walk.Problems);
}

// A file given twice (directly, and found again in a folder given) is taken twice by the
// window's list, once by the command line, which says so.
void TestConversionSession::repeatedInputs() {
    const QString root = freshFolder();
    QVERIFY(makeEntry(root, "f:a.avi"));
    QVERIFY(makeEntry(root, "f:b.avi"));
    QVERIFY(makeEntry(root, "l:a-link.mp4->a.avi"));
    const QStringList given{root + "/a.avi", root, root + "/a-link.mp4"};

    const TSessionInputs kept = ConversionSession::CollectInputs(given);
    QCOMPARE(kept.Files, (QStringList{root + "/a.avi", root + "/a.avi", root + "/b.avi",
                                      root + "/a-link.mp4"}));
    QVERIFY(kept.Notices.isEmpty());

    const TSessionInputs once =
        ConversionSession::CollectInputs(given, ConversionSession::Repeats::Once);
    QCOMPARE(once.Files, (QStringList{root + "/a.avi", root + "/b.avi"}));
    QCOMPARE(once.Notices,
             (QStringList{
                 QStringLiteral("%1 is given twice (as %1): converted once").arg(root + "/a.avi"),
                 QStringLiteral("%1 is given twice (as %2): converted once")
                     .arg(root + "/a-link.mp4", root + "/a.avi")}));
}

void TestConversionSession::whyAFileIsLeftOut_data() {
    QTest::addColumn<QString>("entry");  // made below a fresh folder; empty: nothing made
    QTest::addColumn<QString>("given");  // the path given, below that folder, or as it stands
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("needsUser");
    QTest::newRow("missing") << QString() << "gone.avi"
                             << "the file does not exist" << false;
    QTest::newRow("empty") << "f:empty.avi"
                           << "empty.avi"
                           << "the file is empty" << false;
    QTest::newRow("a folder") << "d:dir.avi"
                              << "dir.avi"
                              << "not a file" << false;
    QTest::newRow("a named pipe") << "p:pipe.avi"
                                  << "pipe.avi"
                                  << "not a file" << false;
    QTest::newRow("a link to nothing") << "l:gone.avi->nothing.avi"
                                       << "gone.avi"
                                       << "it is a link to a file that does not exist" << false;
    QTest::newRow("an address") << QString() << "https://example.com/clip.avi"
                                << "an address, not a local file" << false;
    QTest::newRow("a name that is not valid UTF-8, as its text shows it")
        << "f:bad<FF>.avi"
        << "bad<FF>.avi"
        << "its name is not valid UTF-8" << false;
    QTest::newRow("no one may read it") << "u:locked.avi"
                                        << "locked.avi"
                                        << "the file cannot be read: Permission denied" << true;
}

// Why a file given on its own cannot be described: said before any encoder starts.
void TestConversionSession::whyAFileIsLeftOut() {
    QFETCH(QString, entry);
    QFETCH(QString, given);
    QFETCH(QString, reason);
    QFETCH(bool, needsUser);
    if (needsUser && !unprivileged_) QSKIP("root reads every file: no file can be unreadable");
    const QString root = freshFolder();
    if (!entry.isEmpty()) QVERIFY2(makeEntry(root, entry), qPrintable(entry));
    if (entry == QLatin1String("f:empty.avi"))
        QVERIFY(writeFile(root + QStringLiteral("/empty.avi"), QByteArray()));
    const QString path =
        given.contains(QLatin1String("://")) ? given : root + '/' + shownName(given);

    // An encoder that would say it was started.
    const QString log = dir_->filePath(QStringLiteral("started%1.log").arg(folders_));
    QVERIFY(!installEncoder(dir_->filePath(QStringLiteral("program%1").arg(folders_)),
                            fakeEncoderPath())
                 .isEmpty());
    QVERIFY(writeFile(programFolder() + QStringLiteral("encoder/fake.script"),
                      "args " + QFile::encodeName(log) + "\n"));
    MediaDescriber describer;
    const TDescription d = ConversionSession::Describe(path, describer);
    setProgramFolder({});
    QVERIFY(d.LeftOut.has_value());
    QCOMPARE(d.LeftOut->Path, path);
    QVERIFY2(d.LeftOut->Reason.startsWith(reason), qPrintable(d.LeftOut->Reason));
    QVERIFY(d.ErrorText.isEmpty());
    QVERIFY2(!QFile::exists(log), "the encoder was started for a file it cannot read");
}

void TestConversionSession::describedByTheProbe_data() {
    QTest::addColumn<QByteArray>("description");  // the fake encoder's
    QTest::addColumn<QString>("reason");          // empty: the file goes in the list
    QTest::addColumn<QString>("caption");         // of the box shown first, if any
    QTest::newRow("a video") << QByteArray(
                                    "err   Duration: 00:00:05.0, start: 0.0, bitrate: 100 "
                                    "kb/s\\n\n"
                                    "err     Stream #0.0: Video: mpeg4, yuv420p, "
                                    "160x120, 10 fps(r)\\n\n")
                             << QString() << QString();
    QTest::newRow("sound only") << QByteArray(
                                       "err   Duration: 00:00:05.0, start: 0.0, bitrate: "
                                       "100 kb/s\\n\n"
                                       "err     Stream #0.0: Audio: mp2, 44100 Hz, "
                                       "stereo\\n\n")
                                << "Sorry, the file format is unsuported or file is broken"
                                << QString();
    QTest::newRow("a description that cannot be read")
        << QByteArray("err   Duration: 00:00:05.0, start: 0.0, bitrate: N/A\\n\n")
        << "The description of"
        << "error";
}

// What the probe says decides the rest: a video goes in, anything else is left out with the
// probe's refusal or its "error" text.
void TestConversionSession::describedByTheProbe() {
    QFETCH(QByteArray, description);
    QFETCH(QString, reason);
    QFETCH(QString, caption);
    const QString root = freshFolder();
    const QString path = root + QStringLiteral("/clip.avi");
    QVERIFY(writeFile(path, "x"));
    QVERIFY(writeFakeScript(path, description));
    QVERIFY(!installEncoder(dir_->filePath(QStringLiteral("program%1").arg(folders_)),
                            fakeEncoderPath())
                 .isEmpty());
    MediaDescriber describer;
    const TDescription d = ConversionSession::Describe(path, describer);
    setProgramFolder({});
    QCOMPARE(d.ErrorCaption, caption);
    if (reason.isEmpty()) {
        QVERIFY(!d.LeftOut);
        QCOMPARE(d.Info.FilePath, path);
        QCOMPARE(d.Info.VideoCodec, QStringLiteral("mpeg4"));
        return;
    }
    QVERIFY(d.LeftOut.has_value());
    QCOMPARE(d.LeftOut->Path, path);
    QVERIFY2(d.LeftOut->Reason.startsWith(reason), qPrintable(d.LeftOut->Reason));
    if (!caption.isEmpty()) QCOMPARE(d.ErrorText, d.LeftOut->Reason);
}

void TestConversionSession::plan_data() {
    QTest::addColumn<int>("files");       // clips in the list
    QTest::addColumn<QString>("change");  // "Field=text" on good settings, or empty
    QTest::addColumn<int>("check");       // the failed check's number, 0 none
    QTest::addColumn<QString>("error");   // the start of the plan's error, or empty
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("ready") << 2 << QString() << 0 << QString() << QStringList{};
    QTest::newRow("no files: the first check") << 0 << QString() << 1 << QString() << QStringList{};
    QTest::newRow("no model") << 2 << "ModelText=" << 4 << QString() << QStringList{};
    QTest::newRow("a width that is not a number")
        << 2 << "ResolutionX=abc" << 0 << "Please input valid Resolution width" << QStringList{};
    QTest::newRow("the model's record cannot be read")
        << 2 << "ModelError=The model's data cannot be read" << 0
        << "The model's data cannot be read" << QStringList{};
    QTest::newRow("two sources make one output")
        << 3 << QString() << 0 << QString() << QStringList{"both make"};
    // A size to fit into: read, planned before the run, refused when too small.
    QTest::newRow("fit into a size") << 2 << "FitSize=2" << 0 << QString() << QStringList{};
    QTest::newRow("fit into a size that is not one")
        << 2 << "FitSize=2 bananas" << 0 << "\"2 bananas\" is not a size to fit into"
        << QStringList{};
    QTest::newRow("fit into too small a size")
        << 2 << "FitSize=10K" << 0 << "The files cannot fit into 0.0 MB" << QStringList{};
}

// The plan runs the launch checks in their order, then fills the parameters, and says what two
// sources with one name would do; only a plan without a failed check or an error is ready.
void TestConversionSession::plan() {
    QFETCH(int, files);
    QFETCH(QString, change);
    QFETCH(int, check);
    QFETCH(QString, error);
    QFETCH(QStringList, notices);
    const QString root = freshFolder();
    ConversionSession session;
    TFileInfoArray list;
    const QStringList names{"a.avi", "b.avi", "a.mp4"};
    for (int i = 0; i < files; ++i)
        list << describedClip(root + '/' + names.at(i), QStringLiteral("00:00:0%1.5").arg(i + 1));
    session.SetFiles(list);
    QCOMPARE(session.Files().size(), files);

    TSessionSettings settings;
    TDeviceSideFields& f = settings.Fields;
    settings.DeviceType = 2;
    f.ManufacturerText = QStringLiteral("Nokia");
    f.ModelText = QStringLiteral("N95");
    f.VideoQuality = 1;
    f.AudioQuality = 1;
    f.VideoBitRate = QStringLiteral("384");
    f.FrameRate = QStringLiteral("25");
    f.AudioBitRate = QStringLiteral("96");
    f.Sampling = QStringLiteral("44100");
    f.StereoChecked = true;
    f.ZoomText = QStringLiteral("Fit to Screen");
    f.ResolutionX = QStringLiteral("320");
    f.ResolutionY = QStringLiteral("240");
    f.VolumeLevel = QStringLiteral("100");
    f.PreserveFilesLocation = true;
    f.OverwriteChoice = 3;
    settings.Model.VideoCodec = QStringLiteral("mpeg4");
    settings.Model.AudioCodec = QStringLiteral("aac");
    settings.Model.FileFormat = QStringLiteral("mp4");
    if (change.startsWith(QLatin1String("ModelText="))) f.ModelText = change.section('=', 1);
    if (change.startsWith(QLatin1String("ResolutionX="))) f.ResolutionX = change.section('=', 1);
    if (change.startsWith(QLatin1String("ModelError=")))
        settings.ModelError = change.section('=', 1);
    if (change.startsWith(QLatin1String("FitSize="))) f.FitSize = change.section('=', 1);

    const TSessionPlan plan = session.Plan(settings);
    QCOMPARE(plan.Check.Number, check);
    QCOMPARE(plan.Error.has_value(), !error.isEmpty());
    if (plan.Error) QVERIFY2(plan.Error->startsWith(error), qPrintable(*plan.Error));
    // A size refused names the size that would fit; one accepted is planned for the run.
    QCOMPARE(plan.LeastFitBytes > 0, error.startsWith(QLatin1String("The files cannot fit")));
    QCOMPARE(plan.SizeFit.has_value(), plan.Ready() && !f.FitSize.isEmpty());
    if (plan.SizeFit) {
        QCOMPARE(plan.SizeFit->FileCount(), files);
        QCOMPARE(plan.SizeFit->Request().TargetBytes, std::int64_t{2 * 1024 * 1024});
        QVERIFY(plan.SizeFit->ParametersFor(0, plan.Parameters).HoldVideoBitRate);
    }
    QCOMPARE(plan.Ready(), check == 0 && error.isEmpty());
    QCOMPARE(plan.Notices.size(), notices.size());
    for (qsizetype i = 0; i < notices.size(); ++i)
        QVERIFY2(plan.Notices.at(i).contains(notices.at(i)), qPrintable(plan.Notices.at(i)));
    if (!plan.Ready()) return;

    // A ready plan's parameters and files are what the run gets.
    QCOMPARE(plan.Parameters.FileFormat, QStringLiteral("mp4"));
    QCOMPARE(plan.Parameters.Width, 320);
    QCOMPARE(int(plan.Parameters.OverwriteMode), 3);
    int total = 0;
    for (int i = 0; i < files; ++i) total += (i + 1) * 10 + 5;
    QCOMPARE(session.TotalDuration(), total);
    QCOMPARE(plan.Parameters.TotalDuration, total);
    ConversionRun run;
    session.Prepare(run, plan);
    QCOMPARE(run.fileCount(), files);
    QCOMPARE(run.parameters().TotalDuration, total);
}

void TestConversionSession::fitRequest_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("eachFile");
    QTest::addColumn<bool>("onDevice");
    QTest::addColumn<bool>("removable");  // the destination's file system
    QTest::addColumn<qint64>("target");   // -1: refused
    QTest::addColumn<QString>("error");
    constexpr qint64 kMiB = 1024 * 1024;
    QTest::newRow("none") << "" << false << false << false << qint64{0} << "";
    QTest::newRow("blanks are none") << "  " << false << false << false << qint64{0} << "";
    QTest::newRow("700M") << "700M" << false << false << false << 700 * kMiB << "";
    QTest::newRow("each file") << "50" << true << false << false << 50 * kMiB << "";
    QTest::newRow("not a size") << "seven" << false << false << false << qint64{-1}
                                << "\"seven\" is not a size to fit into";
    // The device's room, less what its file system keeps for two files, takes the place of a
    // typed size.
    QTest::newRow("on the device")
        << "700M" << false << true << true << 100 * kMiB - kMiB - 2 * 132 * 1024 << "";
    QTest::newRow("on a fixed disk") << "" << false << true << false << qint64{-1}
                                     << "The outputs do not go to a removable device";
}

void TestConversionSession::fitRequest() {
    QFETCH(QString, size);
    QFETCH(bool, eachFile);
    QFETCH(bool, onDevice);
    QFETCH(bool, removable);
    QFETCH(qint64, target);
    QFETCH(QString, error);
    TFileInfoArray files{describedClip(QStringLiteral("/v/a.avi"), QStringLiteral("00:01:00.0")),
                         describedClip(QStringLiteral("/v/b.avi"), QStringLiteral("00:02:00.0"))};
    TCommonConversionParameters p = mp4Settings(300);
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = QStringLiteral("/media/ana/CARD/");
    const auto volumeOf = [removable](const QString&) {
        TVolumeInfo volume;
        volume.Known = true;
        volume.FreeBytes = 100 * 1024 * 1024;
        volume.Id = 7;
        volume.Removable = removable;
        return volume;
    };
    TDeviceSideFields fields;
    fields.FitSize = size;
    fields.FitEachFile = eachFile;
    fields.FitOnDevice = onDevice;
    QString why;
    const TFitRequest request = FitRequestOf(fields, files, p, why, volumeOf);
    QVERIFY2(error.isEmpty() ? why.isEmpty() : why.startsWith(error), qPrintable(why));
    if (target < 0) {
        QVERIFY(!request.Active());
        return;
    }
    QCOMPARE(qint64{request.TargetBytes}, target);
    QCOMPARE(request.OnDevice, onDevice);
    QCOMPARE(request.Scope, eachFile ? TFitScope::EachFile : TFitScope::WholeList);
    // The device is offered only where the outputs go to a removable one.
    QCOMPARE(RemovableDestination(files, p, volumeOf).has_value(), removable);
}

void TestConversionSession::fittedRunNeedsItsSize() {
    // Fitted to the room on the device, the outputs need what the fit lets them take there, and
    // no question is asked about the room; the same files at their typed rate would not fit.
    TFileInfoArray files{describedClip(QStringLiteral("/v/a.avi"), QStringLiteral("00:10:00.0"))};
    TCommonConversionParameters p = mp4Settings(1500);
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = QStringLiteral("/media/ana/CARD/");
    const auto volumeOf = [](const QString&) {
        TVolumeInfo volume;
        volume.Known = true;
        volume.FreeBytes = 60 * 1024 * 1024;
        volume.Removable = true;
        return volume;
    };
    QVERIFY(!SpaceQuestions(VolumeNeeds(files, p, volumeOf)).isEmpty());
    TDeviceSideFields fields;
    fields.FitOnDevice = true;
    QString why;
    const TSizeFitPlan plan =
        TSizeFit::Plan(files, p, FitRequestOf(fields, files, p, why, volumeOf));
    QVERIFY2(plan.Fit.has_value(), qPrintable(plan.Error + why));
    const QList<TVolumeNeed> needs = VolumeNeeds(files, p, volumeOf, &*plan.Fit);
    QCOMPARE(needs.size(), 1);
    QVERIFY(needs.first().KeptToSize);
    QVERIFY(needs.first().NeedBytes <= needs.first().Volume.FreeBytes);
    QVERIFY(needs.first().NeedBytes > 55 * 1024 * 1024);
    QVERIFY(SpaceQuestions(needs).isEmpty());
}

QTEST_GUILESS_MAIN(TestConversionSession)
#include "tst_conversionsession.moc"
