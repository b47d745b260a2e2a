// The plan's questions about the sources of a run with "Delete files after conversion": how many
// go to the trash, how many are on a file system without one (tmpfs mounts made by the test,
// where no trash folder can be made; those rows are skipped where mounting is refused), the
// notice of a front end that asks nothing, and what the answers leave of the plan.

#include "TestSupport.h"

#include "session/ConversionSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

using namespace quenlix;
using namespace quenlix::test;

namespace {

TSessionSettings goodSettings(bool deleteSources) {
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
    f.DeleteAfterConversion = deleteSources;
    settings.Model.VideoCodec = QStringLiteral("mpeg4");
    settings.Model.AudioCodec = QStringLiteral("aac");
    settings.Model.FileFormat = QStringLiteral("mp4");
    return settings;
}

}  // namespace

class TestSourceQuestions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void questions_data();
    void questions();
    void answers();

private:
    QTemporaryDir dir_;
    std::unique_ptr<ScopedTrashHome> trash_;
    QString home_;
    // Two file systems without a trash: a file stands where the user's trash folder would be
    // made. Empty where none could be mounted.
    QStringList sticks_;
    ScopedTmpfs tmpfs_[2];
};

void TestSourceQuestions::initTestCase() {
    QVERIFY(dir_.isValid());
    home_ = dir_.filePath(QStringLiteral("home"));
    trash_ = std::make_unique<ScopedTrashHome>(home_);
    for (int i = 0; i < 2; ++i) {
        const QString stick = dir_.filePath(QStringLiteral("stick%1").arg(i + 1));
        if (!tmpfs_[i].mount(stick, QStringLiteral("1m"))) break;
        QVERIFY(writeFile(stick + QStringLiteral("/.Trash-%1").arg(::getuid()), "not a folder"));
        sticks_ << stick;
    }
}

void TestSourceQuestions::cleanupTestCase() {
    for (ScopedTmpfs& tmpfs : tmpfs_) QVERIFY(tmpfs.unmount());
}

void TestSourceQuestions::questions_data() {
    QTest::addColumn<QStringList>("sources");  // HOME, STICK1 and STICK2 stand for the folders
    QTest::addColumn<bool>("deleteSources");
    QTest::addColumn<QString>("trashQuestion");
    QTest::addColumn<QString>("forGoodQuestion");
    QTest::addColumn<QString>("notice");
    QTest::newRow("two to the trash")
        << QStringList{"HOME/a.avi", "HOME/b.avi"} << true
        << "2 source files will be moved to the trash, each once its output is converted and "
           "checked. Move them to the trash? (No: they are converted and kept.)"
        << QString() << QString();
    QTest::newRow("a file listed twice is one source")
        << QStringList{"HOME/a.avi", "HOME/a.avi"} << true
        << "1 source file will be moved to the trash once its output is converted and checked. "
           "Move it to the trash? (No: it is converted and kept.)"
        << QString() << QString();
    QTest::newRow("without the option nothing is asked")
        << QStringList{"HOME/a.avi", "STICK1/a.avi"} << false << QString() << QString()
        << QString();
    QTest::newRow("two on a file system without a trash")
        << QStringList{"STICK1/a.avi", "STICK1/b.avi"} << true << QString()
        << "2 source files are on a file system without a trash (STICK1): they cannot be moved "
           "to the trash, and deleting them cannot be undone. Delete them for good, each once "
           "its output is converted and checked? (No: they are converted and kept.)"
        << "2 source files are on a file system without a trash (STICK1): they are converted "
           "and kept";
    QTest::newRow("each file system without a trash named once")
        << QStringList{"HOME/a.avi", "STICK1/a.avi", "STICK2/a.avi", "STICK1/b.avi"} << true
        << "1 source file will be moved to the trash once its output is converted and checked. "
           "Move it to the trash? (No: it is converted and kept.)"
        << "3 source files are on a file system without a trash (STICK1, STICK2): they cannot "
           "be moved to the trash, and deleting them cannot be undone. Delete them for good, "
           "each once its output is converted and checked? (No: they are converted and kept.)"
        << "3 source files are on a file system without a trash (STICK1, STICK2): they are "
           "converted and kept";
}

void TestSourceQuestions::questions() {
    QFETCH(QStringList, sources);
    QFETCH(bool, deleteSources);
    QFETCH(QString, trashQuestion);
    QFETCH(QString, forGoodQuestion);
    QFETCH(QString, notice);
    const auto place = [this](QString text) {
        text.replace(QStringLiteral("HOME"), home_);
        for (int i = 0; i < sticks_.size(); ++i)
            text.replace(QStringLiteral("STICK%1").arg(i + 1), sticks_.at(i));
        return text;
    };
    if (sources.join(' ').contains(QStringLiteral("STICK%1").arg(sticks_.size() + 1)))
        QSKIP("not enough tmpfs mounts can be made here");
    TFileInfoArray list;
    for (const QString& source : sources) {
        const QString path = place(source);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (!QFileInfo::exists(path)) QVERIFY(writeFile(path, "video"));
        list << describedClip(path, QStringLiteral("00:00:05.0"));
    }
    ConversionSession session;
    session.SetFiles(list);
    const TSessionPlan plan = session.Plan(goodSettings(deleteSources));
    QVERIFY(plan.Ready());
    QCOMPARE(plan.TrashQuestion, place(trashQuestion));
    QCOMPARE(plan.ForGoodQuestion, place(forGoodQuestion));
    QCOMPARE(plan.WithoutTrashNotice, place(notice));
    QVERIFY(!plan.DeleteWithoutTrash);  // never without a Yes
    QCOMPARE(plan.Parameters.DeleteSource, deleteSources);
}

void TestSourceQuestions::answers() {
    if (sticks_.isEmpty()) QSKIP("no tmpfs can be mounted here");
    TFileInfoArray list;
    for (const QString& path : {home_ + "/c.avi", sticks_.first() + "/c.avi"}) {
        QVERIFY(writeFile(path, "video"));
        list << describedClip(path, QStringLiteral("00:00:05.0"));
    }
    ConversionSession session;
    session.SetFiles(list);
    const TSessionPlan asked = session.Plan(goodSettings(true));
    QVERIFY(!asked.TrashQuestion.isEmpty() && !asked.ForGoodQuestion.isEmpty());

    // No to the trash: no source goes anywhere, and there is nothing more to ask.
    TSessionPlan keep = asked;
    keep.AnswerTrashQuestion(false);
    QVERIFY(!keep.Parameters.DeleteSource);
    QCOMPARE(keep.ForGoodQuestion, QString());
    QCOMPARE(keep.WithoutTrashNotice, QString());
    QVERIFY(!keep.DeleteWithoutTrash);

    // Yes, then Yes or No for good.
    for (const bool forGood : {true, false}) {
        TSessionPlan go = asked;
        go.AnswerTrashQuestion(true);
        QVERIFY(go.Parameters.DeleteSource);
        QCOMPARE(go.ForGoodQuestion, asked.ForGoodQuestion);
        go.AnswerForGoodQuestion(forGood);
        QCOMPARE(go.DeleteWithoutTrash, forGood);
        QVERIFY(go.Parameters.DeleteSource);
    }
}

QTEST_GUILESS_MAIN(TestSourceQuestions)
#include "tst_sourcequestions.moc"
