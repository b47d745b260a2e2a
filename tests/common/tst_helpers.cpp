#include "common/helpers.h"
#include "platform/Dialogs.h"

#include "ScriptedPlatform.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>

using namespace quenlix;
using namespace quenlix::test;

namespace {

// Seconds and nanoseconds since 1970 as a file time, worked out independently of the unit.
std::uint64_t fileTimeOf(qint64 seconds, qint64 nanoseconds = 0) {
    const qint64 secondsFrom1601 = seconds + 369LL * 365 * 86400 + 89LL * 86400;
    return static_cast<std::uint64_t>(secondsFrom1601) * 10000000ULL +
           static_cast<std::uint64_t>(nanoseconds / 100);
}

// Sets the process's time zone for its lifetime.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray& zone)
        : had_(qEnvironmentVariableIsSet("TZ")), previous_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    bool had_;
    QByteArray previous_;
};

}  // namespace

class HelpersTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir tmp_;
    QString path(const QString& name) const { return tmp_.filePath(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(tmp_.isValid()); }

    void fileSizeByName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty file") << "empty.bin" << qint64(0);
        QTest::newRow("folder") << "folder" << qint64(0);
        QTest::newRow("missing") << "missing.bin" << qint64(0);
        QTest::newRow("empty name") << "" << qint64(0);
        QTest::newRow("five bytes") << "five.bin" << qint64(5);
        QTest::newRow("link to five bytes") << "five.lnk" << qint64(5);
        QTest::newRow("blank in name") << "with blank.bin" << qint64(3);
    }
    void fileSizeByName() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QVERIFY(writeFile(path("empty.bin"), QByteArray()));
        QVERIFY(writeFile(path("five.bin"), "12345"));
        QVERIFY(writeFile(path("with blank.bin"), "abc"));
        QFile::link(path("five.bin"), path("five.lnk"));
        QVERIFY(QDir(tmp_.path()).mkpath("folder"));
        QCOMPARE(FileSizeByName(name.isEmpty() ? QString() : path(name)), size);
    }

    void fileSizeByNameBeyondTwoGiB() {
        const QString name = path("sparse.bin");
        const qint64 size = 3LL * 1024 * 1024 * 1024 + 7;
        const int fd =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const bool grown = ::ftruncate(fd, size) == 0;
        ::close(fd);
        if (!grown) {
            QFile::remove(name);
            QSKIP("the file system here cannot hold a sparse file of 3 GiB");
        }
        QCOMPARE(FileSizeByName(name), size);
        QFile::remove(name);
    }

    void fileTimeToLocalDateTime_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("utcSeconds");
        QTest::addColumn<qint64>("nanoseconds");
        QTest::addColumn<QString>("local");
        // 2007-12-29 13:05:09 UTC and 2007-07-01 12:00:00 UTC.
        QTest::newRow("winter, CET") << QByteArray("Europe/Berlin") << qint64(1198933509)
                                     << qint64(0) << "2007-12-29 14:05:09.000";
        QTest::newRow("summer, CEST") << QByteArray("Europe/Berlin") << qint64(1183291200)
                                      << qint64(0) << "2007-07-01 14:00:00.000";
        QTest::newRow("UTC") << QByteArray("UTC") << qint64(1198933509) << qint64(0)
                             << "2007-12-29 13:05:09.000";
        QTest::newRow("west of UTC") << QByteArray("America/New_York") << qint64(1198933509)
                                     << qint64(0) << "2007-12-29 08:05:09.000";
        QTest::newRow("fraction kept to the millisecond")
            << QByteArray("UTC") << qint64(0) << qint64(123456789) << "1970-01-01 00:00:00.123";
    }
    void fileTimeToLocalDateTime() {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, utcSeconds);
        QFETCH(qint64, nanoseconds);
        QFETCH(QString, local);
        ScopedTimeZone scope(zone);
        const QDateTime value = FileTimeToLocalDateTime(fileTimeOf(utcSeconds, nanoseconds));
        QCOMPARE(value.timeSpec(), Qt::LocalTime);
        QCOMPARE(value.toString("yyyy-MM-dd hh:mm:ss.zzz"), local);
        QCOMPARE(UnixTimeToFileTime(utcSeconds, nanoseconds), fileTimeOf(utcSeconds, nanoseconds));
    }

    void fileCreationTimeText() {
        const QString name = path("created.bin");
        QVERIFY(writeFile(name, "x"));
        // Move the modification time far from now, so birth time and modification time differ.
        const struct timespec times[2] = {{1198933509, 0}, {1198933509, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
        const QString text = FileCreationTimeText(name);
        QVERIFY2(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$")
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        const QFileInfo info(name);
        const QDateTime expected =
            info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        QCOMPARE(text, expected.toLocalTime().toString("yyyy-MM-dd hh:mm:ss"));
    }

    void fileCreationTimeTextOfMissingFileIsEmpty() {
        QCOMPARE(FileCreationTimeText(path("no-such-file")), QString());
    }

    void copyFileTimes_data() {
        QTest::addColumn<qint64>("accessSeconds");
        QTest::addColumn<long>("accessNanoseconds");
        QTest::addColumn<qint64>("modifySeconds");
        QTest::addColumn<long>("modifyNanoseconds");
        QTest::newRow("whole seconds") << qint64(1000000000) << 0L << qint64(1198933509) << 0L;
        QTest::newRow("nanoseconds kept")
            << qint64(1500000000) << 987654321L << qint64(1400000000) << 123456789L;
        QTest::newRow("before 1970") << qint64(-86400) << 5L << qint64(-1) << 999999999L;
    }
    void copyFileTimes() {
        QFETCH(qint64, accessSeconds);
        QFETCH(long, accessNanoseconds);
        QFETCH(qint64, modifySeconds);
        QFETCH(long, modifyNanoseconds);
        const QString source = path("source.bin");
        const QString destination = path("destination.bin");
        QVERIFY(writeFile(source, "source"));
        QVERIFY(writeFile(destination, "destination"));
        const struct timespec times[2] = {{static_cast<time_t>(accessSeconds), accessNanoseconds},
                                          {static_cast<time_t>(modifySeconds), modifyNanoseconds}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);

        CopyFileTimes(source, destination);

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(destination).constData(), &info), 0);
        QCOMPARE(qint64(info.st_atim.tv_sec), accessSeconds);
        QCOMPARE(info.st_atim.tv_nsec, accessNanoseconds);
        QCOMPARE(qint64(info.st_mtim.tv_sec), modifySeconds);
        QCOMPARE(info.st_mtim.tv_nsec, modifyNanoseconds);
        QCOMPARE(FileSizeByName(destination), qint64(11));  // the content is untouched
    }

    void copyFileTimesFromMissingSourceChangesNothing() {
        const QString destination = path("kept.bin");
        QVERIFY(writeFile(destination, "kept"));
        const struct timespec times[2] = {{1234567890, 0}, {1234567890, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(destination).constData(), times, 0), 0);
        CopyFileTimes(path("missing-source.bin"), destination);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(destination).constData(), &info), 0);
        QCOMPARE(qint64(info.st_mtim.tv_sec), qint64(1234567890));
    }

    void browseForFolder_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("result");
        QTest::newRow("chosen") << QStringList{"/home/user/Videos"} << "/home/user/Videos";
        QTest::newRow("trailing separator dropped")
            << QStringList{"/home/user/Videos/"} << "/home/user/Videos";
        QTest::newRow("root keeps its separator") << QStringList{"/"} << "/";
        QTest::newRow("cancelled") << QStringList{} << "";
    }
    void browseForFolder() {
        QFETCH(QStringList, answers);
        QFETCH(QString, result);
        ScriptedPlatform platform;
        for (const QString& answer : answers) platform.dialogs.folderAnswers.enqueue(answer);
        QCOMPARE(BrowseForFolder(), result);
        QCOMPARE(platform.dialogs.calls.size(), 1);
        const ScriptedDialogs::Call& call = platform.dialogs.calls.first();
        QCOMPARE(call.kind, QStringLiteral("chooseFolder"));
        QCOMPARE(call.text, QStringLiteral("Please specify a directory"));
        QCOMPARE(call.owner, nullptr);
    }
};

QTEST_GUILESS_MAIN(HelpersTest)
#include "tst_helpers.moc"
