// The encoder's rules for how far an output may grow, which picture is shown after which, and the
// length an input's streams hold, linked from the encoder's library.
#include "InputLength.h"
#include "OutputBounds.h"
#include "PictureReduction.h"
#include "Timeline.h"

#include <QtTest>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace quenlix;

namespace {

const QString kGrew = QString::fromLatin1(OutputBounds::kGrewBeyond);
const QString kJumped = QString::fromLatin1(OutputBounds::kJumped);

}  // namespace

class TestOutputBounds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void frames_data();
    void frames();
    void output_data();
    void output();
    void nextPicture_data();
    void nextPicture();
    void droppedByTheNextPicture_data();
    void droppedByTheNextPicture();
    void heldLength();
};

void TestOutputBounds::frames_data() {
    QTest::addColumn<double>("held");      // the input's length, 0: none
    QTest::addColumn<double>("joined");    // what joins added to it
    QTest::addColumn<double>("start");     // the frame's start
    QTest::addColumn<double>("previous");  // where the frame before it ended
    QTest::addColumn<QString>("verdict");
    // Half a minute over the length for short inputs, a tenth for long ones.
    QTest::newRow("4 s, a frame at 33.9 s") << 4.0 << 0.0 << 33.9 << 3.9 << QString();
    QTest::newRow("4 s, a frame at 34.1 s") << 4.0 << 0.0 << 34.1 << 3.9 << kGrew;
    QTest::newRow("4 s, a frame 4 hours on") << 4.0 << 0.0 << 14400.0 << 1.6 << kGrew;
    QTest::newRow("1 h, a frame at 3959 s") << 3600.0 << 0.0 << 3959.0 << 3958.9 << QString();
    QTest::newRow("1 h, a frame at 3961 s") << 3600.0 << 0.0 << 3961.0 << 3958.9 << kGrew;
    // A recording joined to itself: its clock started again, and its length counts twice.
    QTest::newRow("2 s joined by 2 s, a frame at 33.9 s") << 2.0 << 2.0 << 33.9 << 3.9 << QString();
    QTest::newRow("2 s, a frame at 33.9 s") << 2.0 << 0.0 << 33.9 << 3.9 << kGrew;
    // A clock that jumped ahead at a join: the stated length already holds the jump.
    QTest::newRow("2 h with a join 2 h ahead, a frame at 3 s")
        << 7204.0 << -7200.0 << 3.0 << 2.96 << QString();
    // Without a length, jumps of an hour are damage, shorter ones a pause.
    QTest::newRow("no length, a jump of 59 minutes") << 0.0 << 0.0 << 3542.0 << 2.0 << QString();
    QTest::newRow("no length, a jump of an hour") << 0.0 << 0.0 << 3602.0 << 2.0 << kJumped;
    QTest::newRow("no length, the first frame an hour in")
        << 0.0 << 0.0 << 3600.0 << 0.0 << kJumped;
    QTest::newRow("no length, ten hours of frames")
        << 0.0 << 0.0 << 36000.0 << 35999.9 << QString();
}

void TestOutputBounds::frames() {
    QFETCH(double, held);
    QFETCH(double, joined);
    QFETCH(double, start);
    QFETCH(double, previous);
    QFETCH(QString, verdict);
    const OutputBounds bounds(held, 264);
    QCOMPARE(QString::fromStdString(bounds.checkFrame(start, previous, joined)), verdict);
}

void TestOutputBounds::output_data() {
    QTest::addColumn<double>("held");
    QTest::addColumn<double>("kbps");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("verdict");
    // 4 s at 200 + 64 kb/s: 34 s may be written, eight times their rates plus 8 MiB of room,
    // 17,364,608 bytes.
    QTest::newRow("4 s, 34 s written") << 4.0 << 264.0 << 34.0 << qint64{1000000} << QString();
    QTest::newRow("4 s, 34.2 s written") << 4.0 << 264.0 << 34.2 << qint64{1000000} << kGrew;
    QTest::newRow("4 s, 17,364,608 bytes") << 4.0 << 264.0 << 10.0 << qint64{17364608} << QString();
    QTest::newRow("4 s, 17,364,609 bytes") << 4.0 << 264.0 << 10.0 << qint64{17364609} << kGrew;
    QTest::newRow("rates not given") << 4.0 << 0.0 << 10.0 << (qint64{1} << 40) << QString();
    QTest::newRow("no length") << 0.0 << 264.0 << 36000.0 << (qint64{1} << 40) << QString();
}

void TestOutputBounds::output() {
    QFETCH(double, held);
    QFETCH(double, kbps);
    QFETCH(double, seconds);
    QFETCH(qint64, bytes);
    QFETCH(QString, verdict);
    const OutputBounds bounds(held, kbps);
    QCOMPARE(QString::fromStdString(bounds.checkOutput(seconds, bytes, 0)), verdict);
}

void TestOutputBounds::nextPicture_data() {
    QTest::addColumn<QList<int>>("decoded");  // the pictures' times in decoding order
    QTest::addColumn<QList<int>>("next");     // the one shown after each, in the order let go
    // B-pictures in a pyramid of three: each is decoded after the later pictures it refers to.
    QList<int> pyramid;
    for (int gop = 0; gop < 6; ++gop)
        pyramid << gop * 4 + 4 << gop * 4 + 2 << gop * 4 + 1 << gop * 4 + 3;
    pyramid.prepend(0);
    QList<int> pyramidNext;
    for (const int t : pyramid) pyramidNext << (t == 24 ? -1 : t + 1);
    QTest::newRow("B-pyramid") << pyramid << pyramidNext;
    // Pictures at irregular times, some skipped: the next is the next there is.
    const QList<int> irregular{0, 3, 1, 2, 7, 5, 4, 12, 8, 10, 13, 14, 20, 15, 17, 21};
    QList<int> irregularNext;
    for (const int t : irregular) {
        int following = -1;
        for (const int other : irregular)
            if (other > t && (following < 0 || other < following)) following = other;
        irregularNext << following;
    }
    QTest::newRow("irregular times") << irregular << irregularNext;
}

void TestOutputBounds::nextPicture() {
    QFETCH(QList<int>, decoded);
    QFETCH(QList<int>, next);
    PictureLookahead lookahead;
    QList<int> popped;
    QList<int> nexts;
    const auto take = [&](bool all) {
        int64_t following = 0;
        while (AVPacket* packet = lookahead.pop(all, &following)) {
            popped << static_cast<int>(packet->pts);
            nexts << (following == AV_NOPTS_VALUE ? -1 : static_cast<int>(following));
            av_packet_free(&packet);
        }
    };
    for (const int t : decoded) {
        AVPacket* packet = av_packet_alloc();
        packet->pts = t;
        QVERIFY(lookahead.push(packet));
        QCOMPARE(packet->pts, AV_NOPTS_VALUE);  // its data was taken
        av_packet_free(&packet);
        take(false);
    }
    // Held back while fewer than enough later pictures came; all of them at the end.
    QVERIFY(popped.size() < decoded.size());
    take(true);
    QCOMPARE(popped, decoded);
    QCOMPARE(nexts, next);
}

void TestOutputBounds::droppedByTheNextPicture_data() {
    QTest::addColumn<int>("startMs");
    QTest::addColumn<int>("nextMs");  // -1: not known
    QTest::addColumn<bool>("dropped");
    // To 25 fps: slots of 40 ms, a time rounded to the nearest.
    QTest::newRow("next in the same slot") << 20 << 40 << true;
    QTest::newRow("next in the following slot") << 20 << 70 << false;
    QTest::newRow("next half a slot on, rounded up") << 40 << 60 << false;
    QTest::newRow("next not known") << 20 << -1 << false;
    // The packet's duration plays no part: a long one does not keep a picture, nor a short one
    // drop it.
    QTest::newRow("irregular, 5 ms to the next") << 100 << 105 << true;
    QTest::newRow("irregular, 100 ms to the next") << 100 << 200 << false;
}

void TestOutputBounds::droppedByTheNextPicture() {
    QFETCH(int, startMs);
    QFETCH(int, nextMs);
    QFETCH(bool, dropped);
    AVStream stream{};
    stream.time_base = AVRational{1, 1000};
    StreamPlan plan;
    plan.input = &stream;
    plan.reduction.dropsFrames = true;
    plan.target.timeBase = AVRational{1, 25};
    AVPacket* packet = av_packet_alloc();
    packet->pts = startMs;
    packet->duration = 33;
    QCOMPARE(frameWillBeDropped(plan, packet, nextMs < 0 ? AV_NOPTS_VALUE : nextMs), dropped);
    plan.reduction.dropsFrames = false;
    QVERIFY(!frameWillBeDropped(plan, packet, nextMs < 0 ? AV_NOPTS_VALUE : nextMs));
    av_packet_free(&packet);
}

void TestOutputBounds::heldLength() {
    // Two streams stated 2 s from 10 s and 4 s from 10.5 s; a third without a length.
    AVFormatContext* context = avformat_alloc_context();
    const auto add = [&](int64_t startMs, int64_t lengthMs) {
        AVStream* st = avformat_new_stream(context, nullptr);
        st->time_base = AVRational{1, 1000};
        st->start_time = startMs;
        st->duration = lengthMs < 0 ? AV_NOPTS_VALUE : lengthMs;
    };
    add(10000, 2000);
    add(10500, 4000);
    add(9000, -1);
    context->start_time = 9000 * 1000;
    const std::vector<StreamSpan> spans = measureStreams(context, {});
    QCOMPARE(spans.size(), std::size_t{3});
    QCOMPARE(spans[0].start, int64_t{10000000});
    QCOMPARE(spans[0].end, int64_t{12000000});
    QCOMPARE(spans[1].end, int64_t{14500000});
    QVERIFY(!spans[2].known());
    // From the input's start to the latest end of the streams asked for.
    QCOMPARE(heldSeconds(spans, {0, 1}, 9000000), 5.5);
    QCOMPARE(heldSeconds(spans, {0}, 9000000), 3.0);
    QCOMPARE(heldSeconds(spans, {0, 1}, 10000000), 4.5);
    QCOMPARE(heldSeconds(spans, {2}, 9000000), 0.0);
    QCOMPARE(heldSeconds(spans, {-1, 7}, 9000000), 0.0);
    avformat_free_context(context);
}

QTEST_GUILESS_MAIN(TestOutputBounds)
#include "tst_output_bounds.moc"
