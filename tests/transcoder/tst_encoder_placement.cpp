// How the encoder puts a complete output in place: which file at the output's name it may
// replace (any with -y; with -replaces only the one named by its identity, or none), what it
// does when the name is taken (refuses; leaves the complete output under the temporary name of a
// caller's -part-tag), and a link at the output's name, which is replaced itself.
#include "EncoderTestKit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>
#include <cmath>

using namespace quenlix::test;

namespace {

// An unopenable file and an empty one both give an empty array, so comparing two contents cannot
// tell a missing file from an empty one.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double formatDuration(const QString& path) {
    return ffprobeJson(path)
        .value(QLatin1String("format"))
        .toObject()
        .value(QLatin1String("duration"))
        .toString()
        .toDouble();
}

// The options shared by the conversions in this class. Callers add -y, the placement options and
// last the output name.
QStringList deviceArgs() {
    return {QStringLiteral("-f"),      QStringLiteral("mp4"),     QStringLiteral("-s"),
            QStringLiteral("320x240"), QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
            QStringLiteral("-r"),      QStringLiteral("25"),      QStringLiteral("-acodec"),
            QStringLiteral("aac"),     QStringLiteral("-ac"),     QStringLiteral("2"),
            QStringLiteral("-ar"),     QStringLiteral("22050")};
}

// The identity -replaces takes: device, inode and change time of the entry at `path` itself.
QString identityOf(const QString& path) {
    struct stat info {};
    // lstat() does not follow a link, so for a link the numbers are those of the link and not of
    // its target. An entry that cannot be examined gives an empty string.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return QString();
    // The change time is one count of nanoseconds: 5 s and 7 ns become 5000000007. The seconds are
    // widened to 64 bits before the multiplication so that it cannot overflow a narrower type.
    return QStringLiteral("%1:%2:%3")
        .arg(quint64(info.st_dev))
        .arg(quint64(info.st_ino))
        .arg(qint64(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec);
}

// Puts a new file with `bytes` at `path` in one step, so it is another file (another inode)
// than the one that stood there.
bool replaceWithNewFile(const QString& path, const QByteArray& bytes) {
    // The new file is made while the old one still exists, so the two cannot share an inode
    // number. It stands in the same folder because rename() works only within one file system.
    const QString fresh = path + QStringLiteral(".new");
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
    // Closing flushes what QFile has buffered, so the whole content is in the file before it takes
    // over the name.
    file.close();
    return ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
}

}  // namespace

// Qt Test runs initTestCase() once and init() before each data row. The source video is therefore
// made a single time in fixtures_, while each row works in an empty dir_ of its own and can list
// the temporary files there without meeting those of another row.
class TestEncoderPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void replacing_data();
    void replacing();
    void linkAtTheOutputIsReplacedItself_data();
    void linkAtTheOutputIsReplacedItself();
    void badPlacementOptions_data();
    void badPlacementOptions();

private:
    QString source() const { return fixtures_.filePath(QStringLiteral("source.mp4")); }
    QTemporaryDir fixtures_;
    // Assigning a new folder in init() destroys the previous one, and its files with it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestEncoderPlacement::initTestCase() {
    QVERIFY(fixtures_.isValid());
    QVERIFY(QFile::exists(encoderProgram()));
    // Three seconds of 320x240 pictures at 25 per second, with sound. The duration checks below
    // expect these 3.0 seconds in the output.
    QVERIFY(makeFixture({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-f",
                         "lavfi", "-i", "sine=sample_rate=44100:duration=3", "-c:v", "libx264",
                         "-threads", "1", "-preset", "ultrafast", "-c:a", "aac", source()}));
}

void TestEncoderPlacement::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// The expected status tells the outcomes apart: 0 when the output is placed, 1 when it is refused
// and nothing remains, 3 when it is refused but stays complete under the tagged name. A taken name
// under "none" gives 3 with a tag and 1 without.
void TestEncoderPlacement::replacing_data() {
    QTest::addColumn<QString>("rule");   // "-y" alone, or the -replaces rule: none, same, stale,
                                         // changed
    QTest::addColumn<bool>("existing");  // a file stands at the output's name
    QTest::addColumn<bool>("tag");       // the caller names the temporary file
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("placed");  // the output ends at its name

    QTest::newRow("-y replaces what is there") << "-y" << true << false << 0 << true;
    QTest::newRow("none: a free name is taken") << "none" << false << true << 0 << true;
    QTest::newRow("none: a taken name, the output left to the caller")
        << "none" << true << true << 3 << false;
    QTest::newRow("none: a taken name, refused") << "none" << true << false << 1 << false;
    QTest::newRow("the file examined is replaced") << "same" << true << true << 0 << true;
    QTest::newRow("another file in its place, left to the caller")
        << "stale" << true << true << 3 << false;
    QTest::newRow("another file in its place, refused") << "stale" << true << false << 1 << false;
    QTest::newRow("the file examined, changed since") << "changed" << true << true << 3 << false;
}

void TestEncoderPlacement::replacing() {
    QFETCH(QString, rule);
    QFETCH(bool, existing);
    QFETCH(bool, tag);
    QFETCH(int, status);
    QFETCH(bool, placed);
    const QString output = dir_->filePath(QStringLiteral("clip.mp4"));
    const QByteArray userBytes("the file at the output's name");
    if (existing) QVERIFY(writeFile(output, userBytes));
    QStringList args{QStringLiteral("-i"), source()};
    // -y is passed in the -replaces rows too, so those that expect 1 or 3 also show that -replaces
    // narrows what -y allows.
    args << deviceArgs() << QStringLiteral("-y");
    if (rule != QLatin1String("-y")) {
        // The identity is taken before the file is altered below. Taken afterwards, it would match
        // the altered file and the "stale" and "changed" rows would be ordinary replacements.
        QString identity =
            rule == QLatin1String("none") ? QStringLiteral("none") : identityOf(output);
        QVERIFY(!identity.isEmpty());
        // The new file has the same bytes as the old one, so a comparison by content would find no
        // difference; only the identity gives the exchange away.
        if (rule == QLatin1String("stale")) QVERIFY(replaceWithNewFile(output, userBytes));
        if (rule == QLatin1String("changed")) {
            QTest::qWait(20);  // a later change time, also where the clock is coarse
            QFile file(output);
            // Appending keeps the device and the inode, so the change time is the one part of the
            // identity that differs. The byte is flushed when `file` goes out of scope, before the
            // encoder starts.
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write("!"), 1);
        }
        args << QStringLiteral("-replaces") << identity;
    }
    if (tag) args << QStringLiteral("-part-tag") << QStringLiteral("Tag42");
    // Read after the alterations above, so in the "changed" row it includes the added "!".
    const QByteArray before = contentOf(output);
    const EncoderResult result = runEncoder(args << output);
    QVERIFY(result.finished);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == status, result.errorText.constData());

    // The temporary name is a dot, the output's name, the tag and ".part", in the output's own
    // folder.
    const QString part = dir_->filePath(QStringLiteral(".clip.mp4.Tag42.part"));
    if (placed) {
        // The bytes put there beforehand are no video and have no duration, so a length near 3
        // seconds also proves that they were replaced.
        QVERIFY(std::abs(formatDuration(output) - 3.0) < 0.3);
        QCOMPARE(temporaryOutputs(dir_->path()), QStringList());
    } else {
        // The file at the name is as it was; the complete output is under the caller's name for
        // it, or gone with the refusal.
        QCOMPARE(contentOf(output), before);
        QCOMPARE(result.messageLines().size(), 1);
        if (status == 3) {
            QCOMPARE(temporaryOutputs(dir_->path()), QStringList{QFileInfo(part).fileName()});
            QVERIFY(std::abs(formatDuration(part) - 3.0) < 0.3);
        } else {
            QCOMPARE(temporaryOutputs(dir_->path()), QStringList());
        }
    }
}

void TestEncoderPlacement::linkAtTheOutputIsReplacedItself_data() {
    QTest::addColumn<QString>("target");  // where the link points, relative to the output
    QTest::addColumn<bool>("named");      // -replaces names the link
    // The link stands in out/, so "../elsewhere/notes.txt" leads to elsewhere/notes.txt in the
    // row's folder.
    QTest::newRow("a file elsewhere, -y") << "../elsewhere/notes.txt" << false;
    QTest::newRow("a file elsewhere, the link named") << "../elsewhere/notes.txt" << true;
    QTest::newRow("a link that leads nowhere") << "../elsewhere/gone.txt" << false;
}

void TestEncoderPlacement::linkAtTheOutputIsReplacedItself() {
    QFETCH(QString, target);
    QFETCH(bool, named);
    QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("out"))));
    QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("elsewhere"))));
    const QString notes = dir_->filePath(QStringLiteral("elsewhere/notes.txt"));
    const QByteArray notesBytes("notes, not a video");
    QVERIFY(writeFile(notes, notesBytes));
    const QString output = dir_->filePath(QStringLiteral("out/clip.mp4"));
    // symlink() stores the target as given and does not need it to exist, which the row with
    // gone.txt relies on.
    QCOMPARE(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(output).constData()), 0);
    QStringList args{QStringLiteral("-i"), source()};
    args << deviceArgs() << QStringLiteral("-y");
    // These are the numbers of the link itself, so the encoder has to compare them with the link
    // and not with notes.txt.
    if (named) args << QStringLiteral("-replaces") << identityOf(output);
    const EncoderResult result = runEncoder(args << output);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());

    QCOMPARE(contentOf(notes), notesBytes);
    // Writing through the dangling link would have created this file.
    QVERIFY(!QFileInfo::exists(dir_->filePath(QStringLiteral("elsewhere/gone.txt"))));
    // isFile() follows links and would also accept a link to a regular file, so the link is ruled
    // out separately.
    QVERIFY(!QFileInfo(output).isSymLink());
    QVERIFY(QFileInfo(output).isFile());
    QVERIFY(std::abs(formatDuration(output) - 3.0) < 0.3);
    QCOMPARE(temporaryOutputs(dir_->filePath(QStringLiteral("out"))), QStringList());
    QCOMPARE(temporaryOutputs(dir_->filePath(QStringLiteral("elsewhere"))), QStringList());
}

void TestEncoderPlacement::badPlacementOptions_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    // With "a/b" in it the temporary name would lead into another folder. The last row's third
    // number has 20 digits and is beyond even an unsigned 64-bit integer, whose largest value is
    // 18446744073709551615.
    QTest::newRow("a tag with a separator") << "-part-tag"
                                            << "a/b";
    QTest::newRow("an empty tag") << "-part-tag"
                                  << "";
    QTest::newRow("an identity of two numbers") << "-replaces"
                                                << "1:2";
    QTest::newRow("an identity with a sign") << "-replaces"
                                             << "1:-2:3";
    QTest::newRow("an identity too large") << "-replaces"
                                           << "1:2:99999999999999999999";
}

void TestEncoderPlacement::badPlacementOptions() {
    QFETCH(QString, option);
    QFETCH(QString, value);
    const QString output = dir_->filePath(QStringLiteral("clip.mp4"));
    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), source()}
                   << deviceArgs() << QStringLiteral("-y") << option << value << output);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    const QStringList lines = result.messageLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("Invalid value for option ") + option),
             qPrintable(lines.first()));
    // The name was free at the start, so a file here could only come from a conversion that went
    // ahead in spite of the bad value.
    QVERIFY(!QFileInfo::exists(output));
    QCOMPARE(temporaryOutputs(dir_->path()), QStringList());
}

QTEST_MAIN(TestEncoderPlacement)
#include "tst_encoder_placement.moc"
