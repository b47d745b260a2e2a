// Where pictures' chroma stands: the formats' places, the place after halving (measured through
// the encoder's halving) and before turning (against the turns' geometry), and what the library
// scaler and zscale are told.
#include "ChromaSiting.h"
#include "PictureHalving.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <QtTest>

#include <cmath>
#include <memory>

using namespace quenlix;

Q_DECLARE_METATYPE(quenlix::ChromaSiting)
Q_DECLARE_METATYPE(AVChromaLocation)
Q_DECLARE_METATYPE(AVCodecID)
Q_DECLARE_METATYPE(AVPixelFormat)

class TestChromaSiting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namedPlaces();
    void sourceAndOutput_data();
    void sourceAndOutput();
    void halvedPictures_data();
    void halvedPictures();
    void beforeTurning();
    void scalerOptions_data();
    void scalerOptions();
    void zscaleNames_data();
    void zscaleNames();
};

namespace {

constexpr ChromaSiting kLeft{0, 128};
constexpr ChromaSiting kMiddle{128, 128};

// Where a chroma sample standing at `place` in its block of a `width` x `height` picture stands
// in its block of the picture turned as `orientation` says, by the turn's geometry: the picture
// is turned clockwise, then flipped left to right, and a luma sample's centre at (x, y) goes
// where the turn takes that point. Places in 1/256 of a luma sample; the sizes even.
ChromaSiting turnedGeometrically(ChromaSiting place, Orientation orientation, int width,
                                 int height) {
    // The sample of the block at 2, 2 (any block will do).
    double x = 2 + place.x / 256.0;
    double y = 2 + place.y / 256.0;
    int w = width;
    int h = height;
    for (int quarter = 0; quarter < orientation.rotation / 90; ++quarter) {
        // A quarter turn clockwise: the left column becomes the top row.
        const double turnedX = h - 1 - y;
        const double turnedY = x;
        x = turnedX;
        y = turnedY;
        std::swap(w, h);
    }
    if (orientation.mirrored) x = w - 1 - x;
    const auto inBlock = [](double v) {
        return static_cast<int>(std::lround((v - 2 * std::floor(v / 2)) * 256));
    };
    return ChromaSiting{inBlock(x), inBlock(y)};
}

}  // namespace

void TestChromaSiting::namedPlaces() {
    // Each chroma location at the place libavcodec gives it; none at the middle, as the library
    // scaler takes it.
    for (int location = AVCHROMA_LOC_LEFT; location < AVCHROMA_LOC_NB; ++location) {
        int x = -1;
        int y = -1;
        QCOMPARE(avcodec_enum_to_chroma_pos(&x, &y, static_cast<AVChromaLocation>(location)), 0);
        const ChromaSiting siting = sitingOf(static_cast<AVChromaLocation>(location));
        QCOMPARE(siting.x, x);
        QCOMPARE(siting.y, y);
    }
    QCOMPARE(sitingOf(AVCHROMA_LOC_UNSPECIFIED), kMiddle);
}

void TestChromaSiting::sourceAndOutput_data() {
    QTest::addColumn<AVChromaLocation>("location");  // what the decoded picture says
    QTest::addColumn<AVCodecID>("source");
    QTest::addColumn<AVCodecID>("output");
    QTest::addColumn<ChromaSiting>("from");
    QTest::addColumn<ChromaSiting>("to");
    const AVChromaLocation none = AVCHROMA_LOC_UNSPECIFIED;
    // The devices' codecs: H.264, HEVC and MPEG-4 part 2 at the left, H.263, Windows Media 8 and
    // JPEG in the middle.
    QTest::newRow("H.264 to MPEG-4 part 2")
        << AVCHROMA_LOC_LEFT << AV_CODEC_ID_H264 << AV_CODEC_ID_MPEG4 << kLeft << kLeft;
    QTest::newRow("MPEG-2 to H.263")
        << AVCHROMA_LOC_LEFT << AV_CODEC_ID_MPEG2VIDEO << AV_CODEC_ID_H263 << kLeft << kMiddle;
    QTest::newRow("MPEG-1 to H.264")
        << AVCHROMA_LOC_CENTER << AV_CODEC_ID_MPEG1VIDEO << AV_CODEC_ID_H264 << kMiddle << kLeft;
    QTest::newRow("H.264 to HEVC")
        << AVCHROMA_LOC_LEFT << AV_CODEC_ID_H264 << AV_CODEC_ID_HEVC << kLeft << kLeft;
    QTest::newRow("H.264 to Windows Media 8")
        << AVCHROMA_LOC_LEFT << AV_CODEC_ID_H264 << AV_CODEC_ID_WMV2 << kLeft << kMiddle;
    QTest::newRow("H.264 to JPEG")
        << AVCHROMA_LOC_LEFT << AV_CODEC_ID_H264 << AV_CODEC_ID_MJPEG << kLeft << kMiddle;
    // What the picture says comes first; without it, its format's place, else the middle.
    QTest::newRow("DV's top left to H.264") << AVCHROMA_LOC_TOPLEFT << AV_CODEC_ID_DVVIDEO
                                            << AV_CODEC_ID_H264 << ChromaSiting{0, 0} << kLeft;
    QTest::newRow("unsaid H.264") << none << AV_CODEC_ID_H264 << AV_CODEC_ID_H263 << kLeft
                                  << kMiddle;
    QTest::newRow("unsaid Windows Media")
        << none << AV_CODEC_ID_WMV2 << AV_CODEC_ID_MPEG4 << kMiddle << kLeft;
    QTest::newRow("unsaid VP9") << none << AV_CODEC_ID_VP9 << AV_CODEC_ID_H264 << kMiddle << kLeft;
    // Uncompressed and lossless outputs keep the source's place.
    QTest::newRow("H.264 to raw") << AVCHROMA_LOC_LEFT << AV_CODEC_ID_H264 << AV_CODEC_ID_RAWVIDEO
                                  << kLeft << kLeft;
    QTest::newRow("MPEG-1 to FFV1")
        << AVCHROMA_LOC_CENTER << AV_CODEC_ID_MPEG1VIDEO << AV_CODEC_ID_FFV1 << kMiddle << kMiddle;
    QTest::newRow("top left to raw")
        << AVCHROMA_LOC_TOPLEFT << AV_CODEC_ID_HEVC << AV_CODEC_ID_RAWVIDEO << ChromaSiting{0, 0}
        << ChromaSiting{0, 0};
}

void TestChromaSiting::sourceAndOutput() {
    QFETCH(AVChromaLocation, location);
    QFETCH(AVCodecID, source);
    QFETCH(AVCodecID, output);
    QFETCH(ChromaSiting, from);
    QFETCH(ChromaSiting, to);
    const ChromaSiting read = sourceSiting(location, source);
    QCOMPARE(read, from);
    QCOMPARE(outputSiting(output, read), to);
}

void TestChromaSiting::halvedPictures_data() {
    QTest::addColumn<AVChromaLocation>("location");
    for (int location = AVCHROMA_LOC_LEFT; location < AVCHROMA_LOC_NB; ++location)
        QTest::newRow(av_chroma_location_name(static_cast<AVChromaLocation>(location)))
            << static_cast<AVChromaLocation>(location);
}

void TestChromaSiting::halvedPictures() {
    // Measured through the encoder's halving: a picture whose luma and chroma samples hold their
    // own places (16 times their column, or row, in luma samples, less the first sample's) is
    // halved, and each halved sample's value then says where it stands among the source's luma
    // samples; in the halved picture's measure (its luma sample m the average of source samples
    // 2m and 2m + 1) the chroma must stand at halvedSiting's place.
    QFETCH(AVChromaLocation, location);
    const ChromaSiting place = sitingOf(location);
    for (const bool across : {true, false}) {
        const auto freeFrame = [](AVFrame* f) { av_frame_free(&f); };
        std::unique_ptr<AVFrame, decltype(freeFrame)> picture(av_frame_alloc(), freeFrame);
        picture->format = AV_PIX_FMT_YUV420P16LE;
        picture->width = 64;
        picture->height = 64;
        picture->chroma_location = location;
        QCOMPARE(av_frame_get_buffer(picture.get(), 0), 0);
        // Positions times 16, in 16-bit samples: the averages stay exact.
        const double offset = (across ? place.x : place.y) / 256.0;
        for (int p = 0; p < 3; ++p) {
            const int size = p ? 32 : 64;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const int index = across ? x : y;
                    const double at = p ? 2 * index + offset : index;
                    reinterpret_cast<uint16_t*>(picture->data[p] + y * picture->linesize[p])[x] =
                        static_cast<uint16_t>(std::lround(1000 + 16 * at));
                }
        }
        PictureHalver halver;
        std::unique_ptr<AVFrame, decltype(freeFrame)> half(av_frame_alloc(), freeFrame);
        QCOMPARE(halver.halve(picture.get(), half.get()), 0);
        // Where the halved sample k of plane p (in the fourth row, or column) stands among the
        // source's luma samples.
        const auto at = [&](int p, int k) {
            const int x = across ? k : 3;
            const int y = across ? 3 : k;
            const auto* row =
                reinterpret_cast<const uint16_t*>(half->data[p] + y * half->linesize[p]);
            return (row[x] - 1000) / 16.0;
        };
        for (int k = 2; k < 10; ++k) {
            // Halved luma sample m stands at source luma 2m + 0.5; the halved chroma sample k at
            // halved luma 2k + place / 256.
            const double lumaPlace = at(0, 2 * k);
            QCOMPARE(lumaPlace, 4 * k + 0.5);
            const double chromaInHalved = (at(1, k) - 0.5) / 2;
            const int measured = static_cast<int>(std::lround((chromaInHalved - 2 * k) * 256));
            const ChromaSiting halved = halvedSiting(place);
            QCOMPARE(measured, across ? halved.x : halved.y);
        }
    }
}

void TestChromaSiting::beforeTurning() {
    // For every turn and flip and every place a format names (and the halved "left"), the place
    // before the turn is the one the turn's geometry takes to the place wanted.
    const int rotations[] = {0, 90, 180, 270};
    for (const int rotation : rotations)
        for (const bool mirrored : {false, true})
            for (int location = AVCHROMA_LOC_LEFT; location <= AVCHROMA_LOC_NB; ++location) {
                const ChromaSiting upright = location < AVCHROMA_LOC_NB
                                                 ? sitingOf(static_cast<AVChromaLocation>(location))
                                                 : ChromaSiting{64, 128};
                const Orientation orientation{rotation, mirrored};
                const ChromaSiting before = sitingBeforeTurn(upright, orientation);
                const ChromaSiting after = turnedGeometrically(before, orientation, 640, 360);
                QVERIFY2(after == upright,
                         qPrintable(QStringLiteral("%1 degrees%2: %3,%4 before, %5,%6 after, "
                                                   "wanted %7,%8")
                                        .arg(rotation)
                                        .arg(mirrored ? " mirrored" : "")
                                        .arg(before.x)
                                        .arg(before.y)
                                        .arg(after.x)
                                        .arg(after.y)
                                        .arg(upright.x)
                                        .arg(upright.y)));
            }
    // A quarter turn clockwise puts the left column on top: "left" is made at the bottom.
    QCOMPARE(sitingBeforeTurn(kLeft, Orientation{90, false}), (ChromaSiting{128, 256}));
    QCOMPARE(sitingBeforeTurn(kLeft, Orientation{0, false}), kLeft);
}

void TestChromaSiting::scalerOptions_data() {
    QTest::addColumn<AVPixelFormat>("from");
    QTest::addColumn<ChromaSiting>("fromSiting");
    QTest::addColumn<AVPixelFormat>("to");
    QTest::addColumn<ChromaSiting>("toSiting");
    QTest::addColumn<QString>("expected");
    const ChromaSiting bottom{128, 256};
    QTest::newRow("4:2:0, left to left") << AV_PIX_FMT_YUV420P << kLeft << AV_PIX_FMT_YUV420P
                                         << kLeft << ":in_h_chr_pos=0:out_h_chr_pos=0";
    QTest::newRow("4:2:0, the middle both ways")
        << AV_PIX_FMT_YUV420P << kMiddle << AV_PIX_FMT_YUV420P << kMiddle << "";
    QTest::newRow("10-bit halved left to bottom")
        << AV_PIX_FMT_YUV420P10LE << ChromaSiting{64, 128} << AV_PIX_FMT_YUV420P << bottom
        << ":in_h_chr_pos=64:out_v_chr_pos=256";
    // Directions a format does not subsample are left alone (the scaler would read a place
    // there as a shift of whole samples).
    QTest::newRow("4:2:2 to 4:2:0, top left to left")
        << AV_PIX_FMT_YUV422P << ChromaSiting{0, 0} << AV_PIX_FMT_YUV420P << kLeft
        << ":in_h_chr_pos=0:out_h_chr_pos=0";
    QTest::newRow("4:4:4 to 4:2:0")
        << AV_PIX_FMT_YUV444P << kLeft << AV_PIX_FMT_YUV420P << kLeft << ":out_h_chr_pos=0";
    QTest::newRow("RGB to NV12") << AV_PIX_FMT_RGB24 << kLeft << AV_PIX_FMT_NV12 << kLeft
                                 << ":out_h_chr_pos=0";
    QTest::newRow("grey") << AV_PIX_FMT_GRAY8 << kLeft << AV_PIX_FMT_GRAY8 << kLeft << "";
}

void TestChromaSiting::scalerOptions() {
    QFETCH(AVPixelFormat, from);
    QFETCH(ChromaSiting, fromSiting);
    QFETCH(AVPixelFormat, to);
    QFETCH(ChromaSiting, toSiting);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(scalerSitingOptions(from, fromSiting, to, toSiting)), expected);
}

void TestChromaSiting::zscaleNames_data() {
    QTest::addColumn<ChromaSiting>("siting");
    QTest::addColumn<QString>("name");
    QTest::newRow("left") << kLeft << "left";
    QTest::newRow("middle") << kMiddle << "center";
    QTest::newRow("top left") << ChromaSiting{0, 0} << "topleft";
    QTest::newRow("top") << ChromaSiting{128, 0} << "top";
    QTest::newRow("bottom left") << ChromaSiting{0, 256} << "bottomleft";
    QTest::newRow("bottom") << ChromaSiting{128, 256} << "bottom";
    // Places zscale has no name for: the nearest, a tie going left, then up.
    QTest::newRow("halved left") << ChromaSiting{64, 128} << "left";
    QTest::newRow("halved top left") << ChromaSiting{64, 64} << "topleft";
    QTest::newRow("flipped left") << ChromaSiting{256, 128} << "center";
    QTest::newRow("nearly the middle") << ChromaSiting{100, 120} << "center";
}

void TestChromaSiting::zscaleNames() {
    QFETCH(ChromaSiting, siting);
    QFETCH(QString, name);
    QCOMPARE(QString::fromLatin1(zscaleChromaName(siting)), name);
}

QTEST_GUILESS_MAIN(TestChromaSiting)
#include "tst_chroma_siting.moc"
