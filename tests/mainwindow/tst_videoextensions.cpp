// The video extensions the encoder reads: one list behind the open dialog's "All Supported
// Formats" filter and the folder add. Each kind is made by ffmpeg in its own container; the folder
// add finds it and the encoder describes it well enough for the list to take it.

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include "encoder/VideoExtensions.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/ListCommands.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;
using namespace quenlix::test;

class VideoExtensionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { setProgramFolder(QString()); }
    void theListHoldsTheCommonKinds();
    void dialogFilterTakesTheList();
    void folderAddFindsEachKind_data();
    void folderAddFindsEachKind();
    void otherFilesStayOut();
    void everyKindInNameOrder();

private:
    // One file of every kind made above, named "take<N>.<extension>" in the table's order.
    QTemporaryDir everyKind_;
    QStringList everyKindMade_;
};

void VideoExtensionsTest::initTestCase() {
    if (!QFileInfo(realEncoderPath()).isExecutable())
        QFAIL(qPrintable(QStringLiteral("the encoder is not built: ") + realEncoderPath()));
    setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR));
}

void VideoExtensionsTest::theListHoldsTheCommonKinds() {
    const QStringList extensions = VideoFileExtensions();
    for (const char* wanted :
         {"mkv", "mov", "webm", "m4v", "ts",  "m2ts", "mts", "mpg", "mpeg", "vob", "ogv",
          "wmv", "asf", "flv",  "f4v", "3gp", "3g2",  "avi", "mp4", "divx", "dv",  "vcd"})
        QVERIFY2(extensions.contains(QLatin1String(wanted)), wanted);
    QCOMPARE(QSet<QString>(extensions.begin(), extensions.end()).size(), extensions.size());
    QVERIFY(IsVideoFileName(QStringLiteral("/a/Holiday.MKV")));
    QVERIFY(IsVideoFileName(QStringLiteral("clip.m2ts")));
    QVERIFY(!IsVideoFileName(QStringLiteral("notes.txt")));
    QVERIFY(!IsVideoFileName(QStringLiteral("mkv")));
}

// "All Supported Formats" comes first with every extension of the list; the one-format filters
// and all files follow as before.
void VideoExtensionsTest::dialogFilterTakesTheList() {
    const QStringList parts = ListCommands::OpenFileFilter().split(QLatin1Char('|'));
    QCOMPARE(parts.size() % 2, 0);
    QCOMPARE(parts.value(0), QStringLiteral("All Supported Formats"));
    const QStringList patterns = parts.value(1).split(QLatin1Char(';'));
    for (const QString& extension : VideoFileExtensions())
        QVERIFY2(patterns.contains(QStringLiteral("*.") + extension), qPrintable(extension));
    QCOMPARE(patterns.size(), VideoFileExtensions().size());
    QCOMPARE(parts.mid(2), QStringList({"3gp2 format",
                                        "*.3g2",
                                        "3gp format",
                                        "*.3gp",
                                        "asf format",
                                        "*.asf",
                                        "avi format",
                                        "*.avi",
                                        "flv format ",
                                        "*.flv",
                                        "raw MPEG4 video format",
                                        "*.m4v",
                                        "QuickTime",
                                        "*.mov",
                                        "mp4 format",
                                        "*.mp4",
                                        "MPEG2 PS format (VOB)",
                                        "*.vob",
                                        "MPEG1 System format (VCD)",
                                        "*.vcd",
                                        "wmv format",
                                        "*.wmv",
                                        "(*.*) All Files",
                                        "*.*"}));
}

void VideoExtensionsTest::folderAddFindsEachKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("encode");  // ffmpeg's arguments between the sources and the file

    const QStringList mpeg4{"-c:v", "mpeg4", "-c:a", "mp2"};
    const QStringList mpeg4Aac{"-c:v", "mpeg4", "-c:a", "aac"};
    const QStringList mpeg2{"-c:v", "mpeg2video", "-c:a", "mp2"};
    QTest::newRow("mkv") << "clip.mkv" << mpeg4;
    QTest::newRow("mov") << "clip.mov" << mpeg4Aac;
    QTest::newRow("webm") << "clip.webm"
                          << QStringList{"-c:v", "libvpx", "-b:v", "200k", "-c:a", "libvorbis"};
    // .m4v as users keep it: MPEG-4 in the MP4 container (iTunes' video files).
    QTest::newRow("m4v") << "clip.m4v" << mpeg4Aac + QStringList{"-f", "mp4"};
    QTest::newRow("ts") << "clip.ts" << mpeg2;
    QTest::newRow("m2ts") << "clip.m2ts"
                          << QStringList{"-c:v",   "mpeg2video",        "-c:a", "mp2", "-f",
                                         "mpegts", "-mpegts_m2ts_mode", "1"};
    QTest::newRow("mts") << "clip.mts"
                         << QStringList{"-c:v",   "mpeg2video",        "-c:a", "mp2", "-f",
                                        "mpegts", "-mpegts_m2ts_mode", "1"};
    QTest::newRow("mpg") << "clip.mpg" << QStringList{"-c:v", "mpeg1video", "-c:a", "mp2"};
    QTest::newRow("mpeg") << "clip.mpeg" << mpeg2 + QStringList{"-f", "mpeg"};
    QTest::newRow("vob") << "clip.vob" << mpeg2 + QStringList{"-f", "vob"};
    QTest::newRow("vcd") << "clip.vcd"
                         << QStringList{"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "vcd"};
    QTest::newRow("ogv") << "clip.ogv" << QStringList{"-c:v", "libtheora", "-c:a", "libvorbis"};
    QTest::newRow("wmv") << "clip.wmv" << QStringList{"-c:v", "wmv2", "-c:a", "wmav2"};
    QTest::newRow("asf") << "clip.asf" << QStringList{"-c:v", "wmv2", "-c:a", "wmav2"};
    QTest::newRow("flv") << "clip.flv" << QStringList{"-c:v", "flv", "-c:a", "mp3"};
    QTest::newRow("f4v") << "clip.f4v"
                         << QStringList{"-c:v", "libx264", "-c:a", "aac", "-f", "f4v"};
    QTest::newRow("3gp") << "clip.3gp"
                         << QStringList{"-c:v", "h263", "-s", "176x144", "-c:a", "aac", "-ac", "1"};
    QTest::newRow("3g2") << "clip.3g2"
                         << QStringList{"-c:v", "h263", "-s", "176x144", "-c:a", "aac", "-ac", "1"};
    QTest::newRow("avi") << "clip.avi" << mpeg4;
    QTest::newRow("mp4") << "clip.mp4" << mpeg4Aac;
    QTest::newRow("divx") << "clip.divx" << QStringList{"-c:v", "mpeg4", "-vtag", "DIVX",
                                                        "-c:a", "mp3",   "-f",    "avi"};
    QTest::newRow("dv") << "clip.dv" << QStringList{"-c:v",     "dvvideo",   "-s",  "720x576",
                                                    "-pix_fmt", "yuv420p",   "-r",  "25",
                                                    "-c:a",     "pcm_s16le", "-ar", "48000",
                                                    "-ac",      "2",         "-f",  "dv"};
}

// A folder holding one file of the kind, in a subfolder and with its extension in capitals: the
// folder add finds it and the list takes it.
void VideoExtensionsTest::folderAddFindsEachKind() {
    QFETCH(QString, name);
    QFETCH(QStringList, encode);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("inner")));
    const QString lower = folder.filePath(name);
    QStringList args{"-f",       "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=1",
                     "-f",       "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                     "-shortest"};
    args += encode;
    args += lower;
    QVERIFY2(makeFixture(args), qPrintable(name));
    const QString suffix = QFileInfo(name).suffix();
    const QString upper = folder.filePath(QStringLiteral("inner/Clip.") + suffix.toUpper());
    QVERIFY(QFile::copy(lower, upper));

    QVERIFY(IsVideoFileName(lower));
    QStringList found = ListCommands::FolderFiles(folder.path());
    found.sort();
    QStringList expected{QFileInfo(lower).absoluteFilePath(), QFileInfo(upper).absoluteFilePath()};
    expected.sort();
    QCOMPARE(found, expected);

    ScriptedPlatform platform;
    TFileInfoManager list;
    QCOMPARE(list.AddFile(lower), int(TFileInfoManager::Added));
    QCOMPARE(platform.dialogs.calls.size(), 0);

    const QString kept =
        everyKind_.filePath(QStringLiteral("take%1.%2").arg(everyKindMade_.size() + 1).arg(suffix));
    QVERIFY(QFile::copy(lower, kept));
    everyKindMade_.append(QFileInfo(kept).absoluteFilePath());
}

// Files of other kinds in the folder are not taken.
void VideoExtensionsTest::otherFilesStayOut() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char* name : {"notes.txt", "song.mp3", "picture.jpg", "mkv", "clip.mkv.part"})
        QVERIFY(writeFile(folder.filePath(QLatin1String(name)), "x"));
    QVERIFY(ListCommands::FolderFiles(folder.path()).isEmpty());
}

// One folder holding a file of every kind, take1 to take21: the folder add takes them all, in
// name order as a person reads it (take2 before take10), whatever their extensions.
void VideoExtensionsTest::everyKindInNameOrder() {
    QVERIFY(everyKindMade_.size() > 10);
    QCOMPARE(ListCommands::FolderFiles(everyKind_.path()), everyKindMade_);
}

QTEST_GUILESS_MAIN(VideoExtensionsTest)
#include "tst_videoextensions.moc"
