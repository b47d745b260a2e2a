// Which pictures the encoder halves before scaling, and the halving's arithmetic, linked from the
// encoder's library.
#include "PictureHalving.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <QtTest>

#include <algorithm>
#include <random>

using namespace quenlix;

// Checks which formats and sizes qualify for halving before the scaler, and that a halved picture
// carries the right samples and properties. The decision is tested from a table, one row per
// format and pair of sizes, without any picture being made. The arithmetic is tested by filling
// real frames, passing them through a single PictureHalver and recomputing each output sample from
// the input planes. The plane helpers between the two tests serve both the filling and the
// checking, so the walk over the samples follows the same chroma sizes in both.
class TestPictureHalving : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whichPictures_data();
    void whichPictures();
    void averagesEachBlock();
};

void TestPictureHalving::whichPictures_data() {
    // The format travels as a plain int, and the rows convert the enum to match: Qt Test requires
    // each value streamed into a row to have exactly its column's type. whichPictures() casts it
    // back.
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<bool>("expected");
    const int yuv420 = AV_PIX_FMT_YUV420P;
    // The bench's jobs: 4K to a PSP, 4K 10-bit HEVC on its side to 720p (as stored: 720x404).
    QTest::newRow("4K to 480x272") << yuv420 << QSize(3840, 2160) << QSize(480, 272) << true;
    QTest::newRow("4K 10-bit to 720x404")
        << int(AV_PIX_FMT_YUV420P10LE) << QSize(3840, 2160) << QSize(720, 404) << true;
    // From a fifth on each side; 720p to 320x180 and 1080p to 640x360 are not halved.
    QTest::newRow("exactly a fifth") << yuv420 << QSize(1600, 900) << QSize(320, 180) << true;
    // Five times 320 is 1600, so one stored column fewer must refuse the halving even though the
    // height still qualifies at 900 = 5 x 180. The next row does the same for the height, so a
    // test of one side alone would fail here.
    QTest::newRow("width short of a fifth")
        << yuv420 << QSize(1599, 900) << QSize(320, 180) << false;
    QTest::newRow("height short of a fifth")
        << yuv420 << QSize(1600, 899) << QSize(320, 180) << false;
    QTest::newRow("720p to 320x180") << yuv420 << QSize(1280, 720) << QSize(320, 180) << false;
    QTest::newRow("1080p to 640x360") << yuv420 << QSize(1920, 1080) << QSize(640, 360) << false;
    // The formats the decoders give, and those the halving cannot take as they are.
    QTest::newRow("4:2:2") << int(AV_PIX_FMT_YUV422P) << QSize(3840, 2160) << QSize(480, 272)
                           << true;
    QTest::newRow("4:4:4 full range")
        << int(AV_PIX_FMT_YUVJ444P) << QSize(3840, 2160) << QSize(480, 272) << true;
    QTest::newRow("grey") << int(AV_PIX_FMT_GRAY8) << QSize(3840, 2160) << QSize(480, 272) << true;
    QTest::newRow("with alpha") << int(AV_PIX_FMT_YUVA420P) << QSize(3840, 2160) << QSize(480, 272)
                                << true;
    QTest::newRow("NV12, chroma interleaved")
        << int(AV_PIX_FMT_NV12) << QSize(3840, 2160) << QSize(480, 272) << false;
    QTest::newRow("P010") << int(AV_PIX_FMT_P010LE) << QSize(3840, 2160) << QSize(480, 272)
                          << false;
    QTest::newRow("big-endian 10-bit")
        << int(AV_PIX_FMT_YUV420P10BE) << QSize(3840, 2160) << QSize(480, 272) << false;
    QTest::newRow("packed YUYV") << int(AV_PIX_FMT_YUYV422) << QSize(3840, 2160) << QSize(480, 272)
                                 << false;
    // GBRP is planar with 8-bit samples, so its memory layout is not what rules it out.
    QTest::newRow("RGB") << int(AV_PIX_FMT_GBRP) << QSize(3840, 2160) << QSize(480, 272) << false;
    // The samples are indices into a palette, and the average of two indices is not the average of
    // their colours.
    QTest::newRow("palette") << int(AV_PIX_FMT_PAL8) << QSize(3840, 2160) << QSize(480, 272)
                             << false;
    // Zero needs a check of its own: 3840 >= 5 x 0 holds, so the ratio alone would accept this
    // row.
    QTest::newRow("scaled size unknown") << yuv420 << QSize(3840, 2160) << QSize(0, 0) << false;
    QTest::newRow("stored size unknown") << yuv420 << QSize(0, 0) << QSize(480, 272) << false;
}

void TestPictureHalving::whichPictures() {
    QFETCH(int, format);
    QFETCH(QSize, stored);
    QFETCH(QSize, scaled);
    QFETCH(bool, expected);
    QCOMPARE(halvesBeforeScaling(static_cast<AVPixelFormat>(format), stored.width(),
                                 stored.height(), scaled.width(), scaled.height()),
             expected);
}

namespace {

// av_frame_free() wants the address of a pointer and nulls it. Here that is the by-value
// parameter, so the frame and its buffer references go while the unique_ptr's own member is left
// alone.
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// The double negation makes the shift round up: 67 luma columns give -((-67) >> 1) = 34 chroma
// columns, where 67 >> 1 would lose the last one. Planes 1 and 2 count as chroma only with three
// components or more; an alpha plane, number 3, keeps the full width.
int planeWidth(const AVPixFmtDescriptor* desc, int plane, int width) {
    const bool chroma = desc->nb_components >= 3 && (plane == 1 || plane == 2);
    return chroma ? -((-width) >> desc->log2_chroma_w) : width;
}

// Rounds up as planeWidth() does, but with the vertical shift: 37 rows give 19 in 4:2:0, while
// 4:2:2 has a shift of 0 and keeps its 9.
int planeHeight(const AVPixFmtDescriptor* desc, int plane, int height) {
    const bool chroma = desc->nb_components >= 3 && (plane == 1 || plane == 2);
    return chroma ? -((-height) >> desc->log2_chroma_h) : height;
}

int sampleAt(const AVFrame* frame, int plane, int x, int y, int bytes) {
    // linesize is in bytes whatever the depth, so the row is found before the cast; x then counts
    // samples.
    const uint8_t* row =
        frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
    return bytes == 1 ? row[x] : reinterpret_cast<const uint16_t*>(row)[x];
}

}  // namespace

void TestPictureHalving::averagesEachBlock() {
    // One halver for pictures of changing formats and sizes, odd ones among them, as a stream
    // whose pictures change size would give it; each sample must be the rounded average of its
    // 2x2 block, a last odd column or row counting twice. Samples are random over the whole range,
    // and a picture of the largest values checks that 16-bit sums do not overflow.
    struct Case {
        AVPixelFormat format;
        int width, height;
        bool largest;
    };
    // The first size returns after 67x37, so anything the halver keeps from one picture must
    // follow the change both ways. In the 1x1 picture all four samples of the block are the same
    // one.
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, 64, 36, false},    {AV_PIX_FMT_YUV420P, 67, 37, false},
        {AV_PIX_FMT_YUV420P, 64, 36, false},    {AV_PIX_FMT_YUV422P, 30, 9, false},
        {AV_PIX_FMT_YUV444P, 5, 3, false},      {AV_PIX_FMT_YUV420P10LE, 41, 23, false},
        {AV_PIX_FMT_YUV420P16LE, 18, 10, true}, {AV_PIX_FMT_YUV420P, 33, 17, true},
        {AV_PIX_FMT_GRAY8, 1, 1, false},        {AV_PIX_FMT_YUVA420P, 26, 14, false},
    };
    // A fixed seed gives the same samples on every run, so a failure can be repeated.
    std::mt19937 random(2026);
    PictureHalver halver;
    for (const Case& c : cases) {
        const QByteArray name = QByteArray(av_get_pix_fmt_name(c.format)) + " " +
                                QByteArray::number(c.width) + "x" + QByteArray::number(c.height);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(c.format);
        const int bytes = desc->comp[0].depth > 8 ? 2 : 1;
        const int largest = (1 << desc->comp[0].depth) - 1;

        FramePtr in(av_frame_alloc());
        in->format = c.format;
        in->width = c.width;
        in->height = c.height;
        // The format and both dimensions must be set before this call, which sizes the planes from
        // them. Rows may be padded, hence the stepping by linesize below.
        QVERIFY2(av_frame_get_buffer(in.get(), 0) >= 0, name.constData());
        in->pts = 4242;
        in->sample_aspect_ratio = AVRational{4, 3};
        in->interlaced_frame = 1;
        in->top_field_first = 1;
        const int planes = av_pix_fmt_count_planes(c.format);
        for (int p = 0; p < planes; ++p) {
            for (int y = 0; y < planeHeight(desc, p, c.height); ++y) {
                uint8_t* row = in->data[p] + static_cast<std::ptrdiff_t>(y) * in->linesize[p];
                for (int x = 0; x < planeWidth(desc, p, c.width); ++x) {
                    // largest + 1 is a power of two, such as 1024 for 10 bits, so the remainder
                    // favours no value.
                    const int value = c.largest ? largest : int(random() % (largest + 1));
                    if (bytes == 1)
                        row[x] = static_cast<uint8_t>(value);
                    else
                        reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
                }
            }
        }

        FramePtr out(av_frame_alloc());
        QVERIFY2(halver.halve(in.get(), out.get()) == 0, name.constData());
        QCOMPARE(out->format, int(c.format));
        QCOMPARE(out->width, (c.width + 1) / 2);
        QCOMPARE(out->height, (c.height + 1) / 2);
        QCOMPARE(out->pts, in->pts);
        QCOMPARE(out->sample_aspect_ratio.num, 4);
        QCOMPARE(out->sample_aspect_ratio.den, 3);
        QCOMPARE(out->interlaced_frame, 0);  // the rows mixed the fields
        for (int p = 0; p < planes; ++p) {
            const int w = planeWidth(desc, p, c.width);
            const int h = planeHeight(desc, p, c.height);
            // Halving a plane must agree with taking the plane of the halved picture: 67 columns
            // give 34 of chroma and then 17, and 34 columns of output luma also give 17.
            QCOMPARE(planeWidth(desc, p, out->width), (w + 1) / 2);
            for (int y = 0; y < (h + 1) / 2; ++y) {
                for (int x = 0; x < (w + 1) / 2; ++x) {
                    // At a last odd column the right neighbour falls outside and is pulled back:
                    // with w = 67 and x = 33, 2x + 1 = 67 becomes 66, the same column as 2x. Rows
                    // do likewise.
                    const int x1 = std::min(2 * x + 1, w - 1);
                    const int y1 = std::min(2 * y + 1, h - 1);
                    const int sum = sampleAt(in.get(), p, 2 * x, 2 * y, bytes) +
                                    sampleAt(in.get(), p, x1, 2 * y, bytes) +
                                    sampleAt(in.get(), p, 2 * x, y1, bytes) +
                                    sampleAt(in.get(), p, x1, y1, bytes);
                    const int got = sampleAt(out.get(), p, x, y, bytes);
                    // One rounding of the whole sum, halves going up: a sum of 6 gives 2, a sum of
                    // 5 gives 1. Averaging in pairs with rounding each time would differ: 0, 1, 0,
                    // 0 would come to 1 instead of 0.
                    if (got != (sum + 2) / 4)
                        QFAIL(qPrintable(QStringLiteral("%1, plane %2 at %3,%4: %5, expected %6")
                                             .arg(QString::fromLatin1(name))
                                             .arg(p)
                                             .arg(x)
                                             .arg(y)
                                             .arg(got)
                                             .arg((sum + 2) / 4)));
                }
            }
        }
    }

    // A format it cannot take is refused, and nothing is made.
    FramePtr packed(av_frame_alloc());
    packed->format = AV_PIX_FMT_NV12;
    packed->width = 16;
    packed->height = 16;
    // The frame gets real buffers, so the refusal below comes from its format and not from missing
    // data.
    QVERIFY(av_frame_get_buffer(packed.get(), 0) >= 0);
    FramePtr none(av_frame_alloc());
    QVERIFY(halver.halve(packed.get(), none.get()) < 0);
    // A null buf[0] shows that the refused call left no buffer in the output frame.
    QVERIFY(!none->buf[0]);
}

// Runs on a QCoreApplication, so no display is needed. The .moc is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPictureHalving)
#include "tst_picture_halving.moc"
