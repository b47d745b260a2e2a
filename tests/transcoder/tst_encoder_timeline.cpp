// The encoder's timeline rules and the temporary output's name, linked from the encoder's library:
// joins of a transport stream, the pictures a lower frame rate drops, the stated length an input
// must reach, and the hidden name beside the destination.
#include "OutputFile.h"
#include "PictureReduction.h"
#include "PictureReferences.h"
#include "Timeline.h"

#include <QtTest>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace quenlix;

namespace {

// An input of one stream in milliseconds, of that stated length.
struct OneStreamInput {
    // The two lengths use different units: the stream counts in its own time base of 1/1000 s, the
    // context in AV_TIME_BASE units of a microsecond. A stated 10000 ms is therefore 10000 on the
    // stream and 10000000 on the context.
    explicit OneStreamInput(int64_t durationMs) {
        context = avformat_alloc_context();
        stream = avformat_new_stream(context, nullptr);
        stream->time_base = AVRational{1, 1000};
        stream->start_time = 0;
        stream->duration = durationMs;
        context->duration = durationMs * (AV_TIME_BASE / 1000);
        plan.input = stream;
    }
    // Freeing the context frees its stream too, so `stream` and `plan.input` are borrowed pointers
    // that must not be used after this object is gone.
    ~OneStreamInput() { avformat_free_context(context); }
    AVFormatContext* context = nullptr;
    AVStream* stream = nullptr;
    StreamPlan plan;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in `_data` is the exception: it
// fills the table for its namesake, which then runs once per row and fetches the columns by name
// and type.
class TestEncoderTimeline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void temporaryName_data();
    void temporaryName();
    void declaredEnd_data();
    void declaredEnd();
    void joinsContinueTheClock();
    void droppedPictures_data();
    void droppedPictures();
    void unreferencedPictures_data();
    void unreferencedPictures();
};

void TestEncoderTimeline::temporaryName_data() {
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("absolute") << QByteArray("/media/out/clip.mp4")
                              << QByteArray("/media/out/.clip.mp4.Ab12Cd.part");
    QTest::newRow("relative") << QByteArray("clip.mp4") << QByteArray(".clip.mp4.Ab12Cd.part");
    // The leading dot is added even to a name that has one, so the temporary name still differs
    // from the destination in the same way.
    QTest::newRow("hidden already")
        << QByteArray("/m/.clip.mp4") << QByteArray("/m/..clip.mp4.Ab12Cd.part");
    // 250 bytes of name: shortened to 242 so that the whole stays within 255.
    QTest::newRow("long name") << QByteArray("/m/" + QByteArray(250, 'a'))
                               << QByteArray("/m/." + QByteArray(242, 'a') + ".Ab12Cd.part");
    // Two-byte characters: the cut falls between two of them, never inside one.
    QByteArray wide;
    // 125 characters of two bytes make 250 bytes. The 242 bytes kept are 121 whole characters.
    for (int i = 0; i < 125; ++i) wide += "\xc3\xa9";
    QTest::newRow("long name of two-byte characters")
        << QByteArray("/m/" + wide) << QByteArray("/m/." + wide.left(242) + ".Ab12Cd.part");
    // The one-byte "x" moves each two-byte character to an odd offset. A cut at 242 would keep
    // "x", 120 characters and half of the next, so 241 bytes are expected instead.
    QByteArray odd = "x" + wide;
    QTest::newRow("cut inside a character moves before it")
        << QByteArray("/m/" + odd) << QByteArray("/m/." + odd.left(241) + ".Ab12Cd.part");
}

void TestEncoderTimeline::temporaryName() {
    QFETCH(QByteArray, destination);
    QFETCH(QByteArray, expected);
    // The unique part is passed in, which makes the result predictable. With the leading dot (1
    // byte) and ".Ab12Cd.part" (12 bytes), 242 bytes are left for the name within 255.
    const std::string name = temporaryNameFor(destination.toStdString(), "Ab12Cd");
    QCOMPARE(QByteArray::fromStdString(name), expected);
    // Without a slash `rfind` gives `npos`, and adding 1 wraps to 0, so a relative name is taken
    // whole.
    const QByteArray fileName = QByteArray::fromStdString(name.substr(name.rfind('/') + 1));
    QVERIFY(fileName.size() <= 255);
    // Decoding replaces a broken sequence with U+FFFD, so a name cut inside a character would not
    // come back as the same bytes.
    QVERIFY(QString::fromUtf8(fileName).toUtf8() == fileName);  // still whole UTF-8
}

// The rows sit just either side of the allowed shortfall: 2 % of the stated length, but at least
// 0.5 s and at most 5 s. For 10 s, 2 % would be 0.2 s, so the accepted 0.4 s depends on the lower
// bound.
void TestEncoderTimeline::declaredEnd_data() {
    QTest::addColumn<int>("statedMs");
    QTest::addColumn<double>("reached");
    QTest::addColumn<bool>("accepted");
    // Short files: half a second of slack.
    QTest::newRow("10 s, 0.4 s short") << 10000 << 9.6 << true;
    QTest::newRow("10 s, 0.6 s short") << 10000 << 9.4 << false;
    // 2 % in between.
    QTest::newRow("100 s, 1.9 s short") << 100000 << 98.1 << true;
    QTest::newRow("100 s, 2.1 s short") << 100000 << 97.9 << false;
    // Long files: never more than 5 s, though 2 % would be more.
    QTest::newRow("400 s, 4.9 s short") << 400000 << 395.1 << true;
    // 2 % of 400 s is 8 s, so a shortfall of 6.4 s is refused because of the 5 s cap alone.
    QTest::newRow("400 s, 6.4 s short") << 400000 << 393.6 << false;
    // 1.5 % of two hours is 108 s, far beyond the cap although below 2 %.
    QTest::newRow("2 h, 1.5 % short") << 7200000 << 7092.0 << false;
    QTest::newRow("2 h, whole") << 7200000 << 7200.0 << true;
}

void TestEncoderTimeline::declaredEnd() {
    QFETCH(int, statedMs);
    QFETCH(double, reached);
    QFETCH(bool, accepted);
    OneStreamInput input(statedMs);
    QCOMPARE(declaredEndReached(input.context, {&input.plan}, reached), accepted);
    // A length estimated from the bit rate is no promise: anything is accepted.
    input.context->duration_estimation_method = AVFMT_DURATION_FROM_BITRATE;
    // Nothing but the estimation method has changed since the first call, so the rows refused
    // there, such as 9.4 s of 10 s, must pass here.
    QVERIFY(declaredEndReached(input.context, {&input.plan}, reached));
}

void TestEncoderTimeline::joinsContinueTheClock() {
    // 90 kHz packets of 40 ms; the second part starts its clock at 0 again, the third jumps a
    // minute ahead. Each goes on where the stream stood.
    const AVRational tb{1, 90000};
    // Both objects live outside the loop because a shift found at one packet has to hold for the
    // packets after it.
    JoinShift joins;
    DecodingSide side;
    const int64_t dtsRead[] = {0, 3600, 7200, 10800, 14400, 0, 3600, 5400000, 5403600};
    // The fifth packet ends at 14400 + 3600 = 18000, so the restart at 0 is moved by +18000 and
    // the next packet, read as 3600, becomes 21600. That one ends at 25200, so the jump to 5400000
    // (60 s) is moved back by 5374800, and 5403600 becomes 28800.
    const int64_t dtsExpected[] = {0, 3600, 7200, 10800, 14400, 18000, 21600, 25200, 28800};
    for (std::size_t i = 0; i < std::size(dtsRead); ++i) {
        AVPacket* packet = av_packet_alloc();
        packet->dts = dtsRead[i];
        // The presentation time runs one packet ahead of the decoding time, which shows that both
        // are moved by the same amount.
        packet->pts = dtsRead[i] + 3600;
        packet->duration = 3600;
        joins.apply(side, tb, true, packet);
        QCOMPARE(packet->dts, dtsExpected[i]);
        QCOMPARE(packet->pts, dtsExpected[i] + 3600);
        av_packet_free(&packet);
    }
    // A format without clock jumps keeps every time as read.
    JoinShift none;
    // Fresh state keeps the shifts found above out of this check. The step back from 7200 to 0
    // would count as a join if the flag passed to `apply` were true.
    DecodingSide other;
    for (int64_t dts : {int64_t{7200}, int64_t{0}}) {
        AVPacket* packet = av_packet_alloc();
        packet->dts = dts;
        packet->duration = 3600;
        none.apply(other, tb, false, packet);
        QCOMPARE(packet->dts, dts);
        av_packet_free(&packet);
    }
}

void TestEncoderTimeline::droppedPictures_data() {
    QTest::addColumn<int>("startMs");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<bool>("dropped");
    // 50 fps to 25 fps: every second picture shares its output slot with the next one.
    QTest::newRow("first") << 0 << 20 << false;
    // An output slot lasts 40 ms. With halves rounded up, the pictures at 20 ms and 40 ms both
    // land in slot 1, and the earlier one gives way.
    QTest::newRow("second") << 20 << 20 << true;
    QTest::newRow("third") << 40 << 20 << false;
    QTest::newRow("fourth") << 60 << 20 << true;
    // Same start as the dropped second picture, but 30 ms is not the nominal 20 ms, so the steady
    // pattern that justifies a drop is not there.
    QTest::newRow("irregular duration is kept") << 20 << 30 << false;
    QTest::newRow("no duration is kept") << 20 << 0 << false;
}

void TestEncoderTimeline::droppedPictures() {
    QFETCH(int, startMs);
    QFETCH(int, durationMs);
    QFETCH(bool, dropped);
    OneStreamInput input(10000);
    // Counted in the stream's time base, here milliseconds: 20 is one picture at 50 fps. The plan
    // is new for each row, so the answer cannot depend on pictures judged earlier.
    input.plan.reduction.nominalDuration = 20;
    input.plan.target.timeBase = AVRational{1, 25};
    QCOMPARE(droppedByRate(input.plan, startMs, durationMs), dropped);
}

// A packet counts as unreferenced only if it can be left out without harm to other pictures; the
// doubtful rows expect false, which keeps the picture. In the length-prefixed rows each unit is
// four bytes of length, then its header: "00000002019e" is a two-byte unit with header 01.
void TestEncoderTimeline::unreferencedPictures_data() {
    QTest::addColumn<int>("codec");
    QTest::addColumn<QByteArray>("extradata");  // hex
    QTest::addColumn<QByteArray>("packet");     // hex
    QTest::addColumn<bool>("unreferenced");
    const int avc = AV_CODEC_ID_H264;
    const int hevc = AV_CODEC_ID_HEVC;
    // avcC with 4-byte lengths; no extradata: start codes.
    const QByteArray avcC = "0164001fffe100";
    QTest::newRow("H.264, nal_ref_idc 0") << avc << avcC << QByteArray("00000002019e") << true;
    // In the header byte, bits 5 and 6 are nal_ref_idc and the low five bits the type: 0x21 is a
    // slice (type 1) with nal_ref_idc 1, 0x01 the same type with 0.
    QTest::newRow("H.264, referenced slice") << avc << avcC << QByteArray("00000002219e") << false;
    QTest::newRow("H.264, delimiter and unreferenced slice") << avc << avcC
                                                             << QByteArray(
                                                                    "0000000209f0"
                                                                    "00000002019e")
                                                             << true;
    QTest::newRow("H.264, SEI and referenced slice") << avc << avcC
                                                     << QByteArray(
                                                            "000000020605"
                                                            "00000002419a")
                                                     << false;
    QTest::newRow("H.264, IDR") << avc << avcC << QByteArray("00000002659e") << false;
    // 0x67 is a sequence parameter set. Dropping the packet would take it away from later
    // pictures, though the slice beside it is unreferenced.
    QTest::newRow("H.264, parameter set before the slice") << avc << avcC
                                                           << QByteArray(
                                                                  "000000026764"
                                                                  "00000002019e")
                                                           << false;
    QTest::newRow("H.264, SEI only") << avc << avcC << QByteArray("000000020605") << false;
    // The unit claims 9 bytes where 2 follow, so the packet cannot be judged and is kept.
    QTest::newRow("H.264, length beyond the packet")
        << avc << avcC << QByteArray("00000009019e") << false;
    QTest::newRow("H.264 start codes, unreferenced") << avc << QByteArray()
                                                     << QByteArray(
                                                            "0000000109f0"
                                                            "000001019e")
                                                     << true;
    // One referenced slice is enough to keep the packet, even after an unreferenced one.
    QTest::newRow("H.264 start codes, referenced") << avc << QByteArray()
                                                   << QByteArray(
                                                          "00000001019e"
                                                          "000001419a")
                                                   << false;
    // hvcC: byte 21 holds the number of temporal sub-layers and 4-byte lengths.
    const QByteArray hvcC1 = "01" + QByteArray(40, '0') + "0b00";  // one sub-layer
    // Bits 3 to 5 of byte 21 hold the number of sub-layers and the low two bits the length size
    // less one: 0x13 gives 2 and 4 bytes, 0x0b gives 1 and 4 bytes.
    const QByteArray hvcC2 = "01" + QByteArray(40, '0') + "1300";  // two sub-layers
    const QByteArray hvcC0 = "01" + QByteArray(40, '0') + "0300";  // not said
    // The type is the first header byte shifted right by one, without its top bit: 00 is TRAIL_N
    // (0), 02 TRAIL_R (1), 10 RASL_N (8).
    QTest::newRow("HEVC, TRAIL_N") << hevc << hvcC1 << QByteArray("0000000300019e") << true;
    QTest::newRow("HEVC, TRAIL_R") << hevc << hvcC1 << QByteArray("0000000302019e") << false;
    QTest::newRow("HEVC, RASL_N") << hevc << hvcC1 << QByteArray("0000000310019e") << true;
    QTest::newRow("HEVC, SEI and TRAIL_N") << hevc << hvcC1
                                           << QByteArray(
                                                  "000000024e01"
                                                  "0000000300019e")
                                           << true;
    QTest::newRow("HEVC, VPS and TRAIL_N") << hevc << hvcC1
                                           << QByteArray(
                                                  "000000024001"
                                                  "0000000300019e")
                                           << false;
    // The _N types promise only that pictures of the same sub-layer do not refer to this one. The
    // second header byte, 01, means temporal id 0, and a picture of the higher sub-layer may still
    // use it.
    QTest::newRow("HEVC, TRAIL_N below the highest sub-layer")
        << hevc << hvcC2 << QByteArray("0000000300019e") << false;
    // Header byte 02 means temporal id 1, the highest of two sub-layers, so no higher one is left
    // to refer to it.
    QTest::newRow("HEVC, TRAIL_N of the highest sub-layer")
        << hevc << hvcC2 << QByteArray("0000000300029e") << true;
    QTest::newRow("HEVC, sub-layers not stated")
        << hevc << hvcC0 << QByteArray("0000000300019e") << false;
    QTest::newRow("MPEG-4 part 2")
        << static_cast<int>(AV_CODEC_ID_MPEG4) << QByteArray() << QByteArray("000001b6") << false;
}

void TestEncoderTimeline::unreferencedPictures() {
    QFETCH(int, codec);
    QFETCH(QByteArray, extradata);
    QFETCH(QByteArray, packet);
    QFETCH(bool, unreferenced);
    // The decoded bytes stay in named locals because the calls below receive bare pointers into
    // them.
    const QByteArray extra = QByteArray::fromHex(extradata);
    const QByteArray data = QByteArray::fromHex(packet);
    const auto id = static_cast<AVCodecID>(codec);
    // The packing comes from the extradata, and both calls must get the same codec id. Rows
    // without extradata pass a size of 0.
    const NalPacking packing = readNalPacking(
        id, reinterpret_cast<const uint8_t*>(extra.constData()), static_cast<int>(extra.size()));
    QCOMPARE(unreferencedPicture(packing, id, reinterpret_cast<const uint8_t*>(data.constData()),
                                 static_cast<std::size_t>(data.size())),
             unreferenced);
}

// Runs with a core application, so no display is needed. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEncoderTimeline)
#include "tst_encoder_timeline.moc"
