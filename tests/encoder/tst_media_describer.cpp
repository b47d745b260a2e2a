#include "TestSupport.h"
#include "encoder/MediaDescriber.h"
#include "platform/Process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace quenlix;

namespace {

// What `encoder -i PATH`, started on its own, writes about `path`.
QByteArray describedAlone(const QString& encoder, const QString& path) {
    Process process;
    if (!process.start(encoder, {QStringLiteral("-i"), path}, Process::Stream::StdErr)) return {};
    QByteArray text;
    char chunk[4096];
    for (qint64 n; (n = process.read(chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    process.wait();
    return text;
}

}  // namespace

// One encoder kept running describes many files: each answer is what a separate start would
// say; a description that hangs is ended by kill(), one that crashes the encoder ends only that
// answer, and the next description gets a new encoder.
class MediaDescriberTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void answersAsSeparateStartsDo();
    void hangsAndCrashes();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void MediaDescriberTest::answersAsSeparateStartsDo() {
    const QString encoder = test::realEncoderPath();
    QVERIFY2(QFileInfo(encoder).isExecutable(),
             qPrintable("the encoder program is not built: " + encoder));
    const QString clip = path(QStringLiteral("clip.avi"));
    const QString silent = path(QStringLiteral("silent.mp4"));
    const QString odd = path(QStringLiteral("two\nlines, é.mkv"));
    QVERIFY(test::makeFixture({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f",
                               "lavfi", "-i", "sine=sample_rate=22050:duration=2", "-c:v", "mpeg4",
                               "-c:a", "mp2", clip}));
    QVERIFY(test::makeFixture(
        {"-f", "lavfi", "-i", "testsrc=size=96x64:rate=10:duration=1", "-c:v", "mpeg4", silent}));
    QVERIFY(test::makeFixture(
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "mpeg4", odd}));
    const QString text = path(QStringLiteral("notes.avi"));
    QVERIFY(test::writeFile(text, "not a video at all\n"));
    const QString empty = path(QStringLiteral("empty.avi"));
    QVERIFY(test::writeFile(empty, QByteArray()));
    const QString missing = path(QStringLiteral("missing.avi"));

    MediaDescriber describer(encoder);
    // Twice round, in two orders: nothing of one description leaks into the next.
    const QStringList order{clip, text, odd, missing, silent, empty};
    QStringList twice = order;
    for (auto it = order.crbegin(); it != order.crend(); ++it) twice << *it;
    for (const QString& file : twice) {
        const MediaDescriber::Answer answer = describer.describe(file);
        QVERIFY2(answer.finished, qPrintable(file));
        QCOMPARE(answer.text, describedAlone(encoder, file));
    }
    QCOMPARE(describer.starts(), 1);
    // The answers are descriptions, not empty texts that agree by accident.
    QVERIFY(describer.describe(clip).text.contains("Video: mpeg4"));
    QVERIFY(describer.describe(clip).text.contains("Audio: mp2"));
    QVERIFY(describer.describe(odd).text.contains("64x48"));
}

void MediaDescriberTest::hangsAndCrashes() {
    const QString hangs = path(QStringLiteral("hangs.mp4"));
    const QString crashes = path(QStringLiteral("crashes.mp4"));
    const QString good = path(QStringLiteral("good.mp4"));
    const QString asked = path(QStringLiteral("asked.log"));
    const QByteArray description =
        "Input #0, mov:\\n  Duration: 00:00:02.0, start: 0.000000, bitrate: 300 kb/s\\n";
    QVERIFY(test::writeFakeScript(hangs, "args " + asked.toUtf8() + "\nhang\n"));
    QVERIFY(
        test::writeFakeScript(crashes, "args " + asked.toUtf8() + "\nerr half a line\nexit 3\n"));
    QVERIFY(test::writeFakeScript(good, "args " + asked.toUtf8() + "\nerr " + description + "\n"));
    const QByteArray goodText =
        "Input #0, mov:\n  Duration: 00:00:02.0, start: 0.000000, bitrate: 300 kb/s\n";

    MediaDescriber describer(test::fakeEncoderPath());
    QCOMPARE(describer.describe(good).text, goodText);

    // A description that never ends is ended by kill() from another thread.
    MediaDescriber::Answer hung;
    hung.finished = true;
    std::thread worker([&] { hung = describer.describe(hangs); });
    QTRY_COMPARE_WITH_TIMEOUT(test::readRecords(asked).size(), 2, 20000);
    describer.kill();
    worker.join();
    QVERIFY(!hung.finished);
    QCOMPARE(describer.describe(good).text, goodText);
    QCOMPARE(describer.starts(), 2);

    // An encoder that ends in the middle of an answer: that answer is unfinished, with what came
    // before the end; the path is not sent again; the next file gets a new encoder.
    const MediaDescriber::Answer crashed = describer.describe(crashes);
    QVERIFY(!crashed.finished);
    QCOMPARE(crashed.text, QByteArray("half a line"));
    QCOMPARE(test::readRecords(asked).size(), 4);
    const MediaDescriber::Answer after = describer.describe(good);
    QVERIFY(after.finished);
    QCOMPARE(after.text, goodText);
    QCOMPARE(describer.starts(), 3);

    // An encoder that ended while it waited for the next path (here: right after its answer) is
    // replaced, and the next file is described all the same.
    const QString last = path(QStringLiteral("last.mp4"));
    QVERIFY(test::writeFakeScript(last, "err " + description + "\\0\nexit 0\n"));
    QVERIFY(describer.describe(last).finished);
    const MediaDescriber::Answer replaced = describer.describe(good);
    QVERIFY(replaced.finished);
    QCOMPARE(replaced.text, goodText);
    QCOMPARE(describer.starts(), 4);

    // Cancelled before the path is sent (a Stop that came first): nothing is described.
    QVERIFY(!describer.describe(good, [] { return true; }).finished);
    QCOMPARE(test::readRecords(asked).size(), 6);
    QVERIFY(describer.describe(good).finished);
    QCOMPARE(test::readRecords(asked).size(), 7);

    // An encoder that cannot be started answers nothing, and says so.
    MediaDescriber absent(path(QStringLiteral("no-such-encoder")));
    const MediaDescriber::Answer none = absent.describe(good);
    QVERIFY(!none.finished);
    QVERIFY(none.text.isEmpty());
}

QTEST_GUILESS_MAIN(MediaDescriberTest)
#include "tst_media_describer.moc"
