// Which pictures the encoder shrinks itself before its filters, and the shrinking: its weights,
// its vector code against its plain code and a direct computation, and its pictures against the
// library scaler's, linked from the encoder's library.
#include "PictureShrinking.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

using namespace quenlix;

Q_DECLARE_METATYPE(quenlix::ShrinkFilter)
Q_DECLARE_METATYPE(quenlix::ChromaSiting)

class TestPictureShrinking : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whichPictures_data();
    void whichPictures();
    void weights_data();
    void weights();
    void sums_data();
    void sums();
    void likeTheLibraryScaler_data();
    void likeTheLibraryScaler();
    void chromaWhereTheFormatsPutIt_data();
    void chromaWhereTheFormatsPutIt();
    void pictureProperties();
};

namespace {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// A picture with smooth shapes, hard edges and noise in every plane, so that a misplaced or
// misweighted tap shows.
FramePtr makePicture(int width, int height, unsigned seed) {
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int p = 0; p < 3; ++p) {
        const int w = p ? (width + 1) / 2 : width;
        const int h = p ? (height + 1) / 2 : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double wave = 90.0 * std::sin(x * 0.07 * (p + 1)) * std::cos(y * 0.05);
                const int edge = ((x / 9 + y / 7) % 2) ? 40 : -40;
                frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(
                    std::clamp(128 + static_cast<int>(wave) + edge + noise(random), 0, 255));
            }
    }
    return frame;
}

double kernel(ShrinkFilter filter, double x) {
    x = std::fabs(x);
    if (filter == ShrinkFilter::Bicubic) {
        // Keys' cubic with a = -0.6
        if (x < 1) return 1.4 * x * x * x - 2.4 * x * x + 1;
        if (x < 2) return -0.6 * x * x * x + 3 * x * x - 4.8 * x + 2.4;
        return 0;
    }
    if (x == 0) return 1;
    if (x >= 3) return 0;
    return 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
}

// Where output sample i of a line stands among the input's samples, given the two sizes.
using Centre = std::function<double(int i, int inSize, int outSize)>;

// Samples that divide the line into equal spans, each in the middle of its own.
double middleCentre(int i, int inSize, int outSize) {
    return (i + 0.5) * inSize / outSize - 0.5;
}

// The chroma samples of a 4:2:0 plane, placed by their luma: chroma sample j of the input stands
// at luma 2j + from / 256, output sample i at output luma 2i + to / 256, and the luma samples
// divide both pictures' lines into equal spans. The chroma planes must be half the luma's size
// (even sizes).
Centre sitedCentre(int from, int to) {
    return [from, to](int i, int inSize, int outSize) {
        const double outLuma = 2 * i + to / 256.0;
        const double inLuma = (outLuma + 0.5) * inSize / outSize - 0.5;
        return (inLuma - from / 256.0) / 2;
    };
}

// The shrink of one plane in floating point, straight from the filter's definition: each output
// sample centred where `rowCentre` and `columnCentre` put it (by default at (i + 0.5) * scale -
// 0.5), the filter stretched by the scale, samples beyond an edge those inside it mirrored (the
// line read backwards from its edge sample on, as zimg reads it).
std::vector<double> directShrink(const uint8_t* in, int stride, int inW, int inH, int outW,
                                 int outH, ShrinkFilter filter,
                                 const Centre& columnCentre = middleCentre,
                                 const Centre& rowCentre = middleCentre) {
    auto oneWay = [&](int inSize, int outSize, const Centre& centre) {
        std::vector<std::vector<std::pair<int, double>>> taps(outSize);
        const double scale = double(inSize) / outSize;
        const double stretch = std::max(scale, 1.0);
        const double reach = (filter == ShrinkFilter::Bicubic ? 2 : 3) * stretch;
        for (int i = 0; i < outSize; ++i) {
            const double c = centre(i, inSize, outSize);
            double total = 0;
            for (int x = int(std::floor(c - reach)); x <= int(std::ceil(c + reach)); ++x) {
                const double w = kernel(filter, (x - c) / stretch);
                if (w == 0) continue;
                int at = x;
                while (at < 0 || at >= inSize) at = at < 0 ? -1 - at : 2 * inSize - 1 - at;
                taps[i].push_back({at, w});
                total += w;
            }
            for (auto& t : taps[i]) t.second /= total;
        }
        return taps;
    };
    const auto rows = oneWay(inH, outH, rowCentre);
    const auto columns = oneWay(inW, outW, columnCentre);
    std::vector<double> middle(static_cast<std::size_t>(outH) * inW);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < inW; ++x) {
            double sum = 0;
            for (const auto& [row, w] : rows[y]) sum += w * in[row * stride + x];
            middle[static_cast<std::size_t>(y) * inW + x] = sum;
        }
    std::vector<double> out(static_cast<std::size_t>(outH) * outW);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            double sum = 0;
            for (const auto& [column, w] : columns[x])
                sum += w * middle[static_cast<std::size_t>(y) * inW + column];
            out[static_cast<std::size_t>(y) * outW + x] = std::clamp(sum, 0.0, 255.0);
        }
    return out;
}

}  // namespace

void TestPictureShrinking::whichPictures_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<bool>("expected");
    const int yuv420 = AV_PIX_FMT_YUV420P;
    // The bench's jobs: 720p to 320x180, 1080p to 640x360, 4K halved to 1920x1080 then 480x272.
    QTest::newRow("720p to 320x180") << yuv420 << QSize(1280, 720) << QSize(320, 180) << true;
    QTest::newRow("1080p to 640x360") << yuv420 << QSize(1920, 1080) << QSize(640, 360) << true;
    QTest::newRow("halved 4K to 480x272") << yuv420 << QSize(1920, 1080) << QSize(480, 272) << true;
    // From half the size on each side.
    QTest::newRow("exactly half") << yuv420 << QSize(640, 360) << QSize(320, 180) << true;
    QTest::newRow("width short of half") << yuv420 << QSize(639, 360) << QSize(320, 180) << false;
    QTest::newRow("height short of half") << yuv420 << QSize(640, 359) << QSize(320, 180) << false;
    QTest::newRow("enlarged") << yuv420 << QSize(176, 144) << QSize(320, 240) << false;
    // The scaler keeps every other format: its conversions of depth, chroma and range happen in
    // the same pass.
    QTest::newRow("10-bit") << int(AV_PIX_FMT_YUV420P10LE) << QSize(3840, 2160) << QSize(480, 272)
                            << false;
    QTest::newRow("full range") << int(AV_PIX_FMT_YUVJ420P) << QSize(1280, 720) << QSize(320, 180)
                                << false;
    QTest::newRow("4:2:2") << int(AV_PIX_FMT_YUV422P) << QSize(1280, 720) << QSize(320, 180)
                           << false;
    QTest::newRow("NV12") << int(AV_PIX_FMT_NV12) << QSize(1280, 720) << QSize(320, 180) << false;
    QTest::newRow("scaled size unknown") << yuv420 << QSize(1280, 720) << QSize(0, 0) << false;
    QTest::newRow("stored size unknown") << yuv420 << QSize(0, 0) << QSize(320, 180) << false;
}

void TestPictureShrinking::whichPictures() {
    QFETCH(int, format);
    QFETCH(QSize, stored);
    QFETCH(QSize, scaled);
    QFETCH(bool, expected);
    QCOMPARE(shrinksBeforeFilters(static_cast<AVPixelFormat>(format), stored.width(),
                                  stored.height(), scaled.width(), scaled.height()),
             expected);
}

void TestPictureShrinking::weights_data() {
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addColumn<ShrinkFilter>("filter");
    QTest::newRow("1280 to 320, bicubic") << 1280 << 320 << ShrinkFilter::Bicubic;
    QTest::newRow("1080 to 360, bicubic") << 1080 << 360 << ShrinkFilter::Bicubic;
    QTest::newRow("721 to 179, bicubic") << 721 << 179 << ShrinkFilter::Bicubic;
    QTest::newRow("960 to 240, lanczos") << 960 << 240 << ShrinkFilter::Lanczos;
    QTest::newRow("1080 to 272, lanczos") << 1080 << 272 << ShrinkFilter::Lanczos;
    // The filter reaches past both edges of a small picture: the taps are the whole picture.
    QTest::newRow("9 to 2, bicubic") << 9 << 2 << ShrinkFilter::Bicubic;
    QTest::newRow("7 to 1, lanczos") << 7 << 1 << ShrinkFilter::Lanczos;
}

void TestPictureShrinking::weights() {
    // Every output sample's weights sum to one, all of them inside the picture, and the picture
    // mirrored gives the weights mirrored (to the rounding of one step): the samples sit where
    // they should, not half a sample to one side.
    QFETCH(int, in);
    QFETCH(int, out);
    QFETCH(ShrinkFilter, filter);
    const ShrinkTaps t = shrinkTaps(in, out, filter);
    QCOMPARE(t.outSize, out);
    QVERIFY(t.taps >= 1 && t.taps <= in);
    QVERIFY(t.stride >= t.taps && t.stride % 8 == 0);
    auto weightAt = [&](int i, int x) {
        const int k = x - t.first[i];
        return k >= 0 && k < t.taps ? t.weights[std::size_t(i) * t.stride + k] : 0;
    };
    for (int i = 0; i < out; ++i) {
        QVERIFY(t.first[i] >= 0 && t.first[i] + t.taps <= in);
        int sum = 0;
        for (int k = 0; k < t.stride; ++k) {
            const int w = t.weights[std::size_t(i) * t.stride + k];
            if (k >= t.taps) QCOMPARE(w, 0);
            sum += w;
        }
        QCOMPARE(sum, 1 << 14);
        for (int x = 0; x < in; ++x)
            QVERIFY2(std::abs(weightAt(i, x) - weightAt(out - 1 - i, in - 1 - x)) <= 1,
                     qPrintable(QStringLiteral("output %1, input %2: %3 against %4 mirrored")
                                    .arg(i)
                                    .arg(x)
                                    .arg(weightAt(i, x))
                                    .arg(weightAt(out - 1 - i, in - 1 - x))));
    }
}

void TestPictureShrinking::sums_data() {
    QTest::addColumn<QSize>("in");
    QTest::addColumn<QSize>("out");
    QTest::addColumn<ShrinkFilter>("filter");
    QTest::newRow("720p to 320x180")
        << QSize(1280, 720) << QSize(320, 180) << ShrinkFilter::Bicubic;
    // Widths that leave samples after the last full vector, in the rows and across them.
    QTest::newRow("odd sizes, bicubic")
        << QSize(1283, 721) << QSize(321, 179) << ShrinkFilter::Bicubic;
    QTest::newRow("odd sizes, lanczos")
        << QSize(997, 555) << QSize(203, 111) << ShrinkFilter::Lanczos;
    QTest::newRow("narrower than a vector")
        << QSize(29, 40) << QSize(11, 13) << ShrinkFilter::Bicubic;
    QTest::newRow("a twelfth, lanczos")
        << QSize(1920, 1080) << QSize(160, 90) << ShrinkFilter::Lanczos;
}

void TestPictureShrinking::sums() {
    // The plain code comes within a little over half a step of the filter computed directly in
    // floating point (the rounding of the result, and a little of the rounding of the weights
    // and of the rows filtered together), and the vector code gives exactly its pictures.
    QFETCH(QSize, in);
    QFETCH(QSize, out);
    QFETCH(ShrinkFilter, filter);
    const FramePtr picture = makePicture(in.width(), in.height(), 7);
    QVERIFY(picture);
    const ShrinkTaps rows = shrinkTaps(in.height(), out.height(), filter);
    const ShrinkTaps columns = shrinkTaps(in.width(), out.width(), filter);
    const std::size_t size = std::size_t(out.width()) * out.height();
    std::vector<int16_t> work;
    std::vector<uint8_t> plain(size);
    shrinkPlane(picture->data[0], picture->linesize[0], plain.data(), out.width(), rows, columns,
                work, ShrinkCode::Plain);
    const std::vector<double> direct =
        directShrink(picture->data[0], picture->linesize[0], in.width(), in.height(), out.width(),
                     out.height(), filter);
    double worst = 0;
    for (std::size_t i = 0; i < size; ++i) worst = std::max(worst, std::fabs(plain[i] - direct[i]));
    QVERIFY2(worst <= 0.55, qPrintable(QStringLiteral("%1 from the direct sums").arg(worst)));

    for (const ShrinkCode code : {ShrinkCode::Sse2, ShrinkCode::Avx2}) {
        if (bestShrinkCode() < code) continue;
        std::vector<uint8_t> vectors(size);
        std::vector<int16_t> otherWork;
        shrinkPlane(picture->data[0], picture->linesize[0], vectors.data(), out.width(), rows,
                    columns, otherWork, code);
        QVERIFY2(vectors == plain, code == ShrinkCode::Sse2 ? "SSE2" : "AVX2");
    }
}

void TestPictureShrinking::likeTheLibraryScaler_data() {
    QTest::addColumn<QSize>("in");
    QTest::addColumn<QSize>("out");
    QTest::addColumn<ShrinkFilter>("filter");
    // Where the input's and the output's chroma stand (see ChromaSiting.h).
    QTest::addColumn<ChromaSiting>("from");
    QTest::addColumn<ChromaSiting>("to");
    const ChromaSiting middle{128, 128};
    const ChromaSiting left{0, 128};
    QTest::newRow("720p to 320x180, bicubic")
        << QSize(1280, 720) << QSize(320, 180) << ShrinkFilter::Bicubic << middle << middle;
    QTest::newRow("1080p to 640x360, bicubic")
        << QSize(1920, 1080) << QSize(640, 360) << ShrinkFilter::Bicubic << middle << middle;
    QTest::newRow("halved 4K to 480x272, lanczos")
        << QSize(1920, 1080) << QSize(480, 272) << ShrinkFilter::Lanczos << middle << middle;
    QTest::newRow("odd sizes, bicubic")
        << QSize(1283, 721) << QSize(321, 179) << ShrinkFilter::Bicubic << middle << middle;
    QTest::newRow("576i to 176x144, bicubic")
        << QSize(720, 576) << QSize(176, 144) << ShrinkFilter::Bicubic << middle << middle;
    // H.264 to MPEG-4 part 2 or H.264: left to left; MPEG-2 to H.263: left to the middle.
    QTest::newRow("720p to 320x180, left to left")
        << QSize(1280, 720) << QSize(320, 180) << ShrinkFilter::Bicubic << left << left;
    QTest::newRow("576i to 176x144, left to the middle")
        << QSize(720, 576) << QSize(176, 144) << ShrinkFilter::Bicubic << left << middle;
    // A halved H.264 picture (its chroma a quarter of a luma sample right of "left") to H.264.
    QTest::newRow("halved 4K to 480x272, halved left to left")
        << QSize(1920, 1080) << QSize(480, 272) << ShrinkFilter::Lanczos << ChromaSiting{64, 128}
        << left;
    // Stored on its side, turned clockwise afterwards: made "bottom" to stand "left" upright.
    QTest::newRow("1080p to 360x640 on its side, left to bottom")
        << QSize(1920, 1080) << QSize(640, 360) << ShrinkFilter::Bicubic << left
        << ChromaSiting{128, 256};
}

void TestPictureShrinking::likeTheLibraryScaler() {
    // The whole picture, chroma included, close to the library scaler's with the same filter and
    // the same chroma places: the same filter shapes and sample positions in every plane (a
    // sample position half a source sample off, or a filter of another width, puts the mean
    // difference above a step). The library's sums stray several steps from the exact filter
    // near sharp edges: wherever the two differ by more than a step, ours is the one nearer the
    // exact value.
    QFETCH(QSize, in);
    QFETCH(QSize, out);
    QFETCH(ShrinkFilter, filter);
    QFETCH(ChromaSiting, from);
    QFETCH(ChromaSiting, to);
    const FramePtr picture = makePicture(in.width(), in.height(), 11);
    QVERIFY(picture);
    PictureShrinker shrinker;
    const FramePtr ours(av_frame_alloc());
    QCOMPARE(
        shrinker.shrink(picture.get(), ours.get(), out.width(), out.height(), filter, from, to), 0);

    FramePtr theirs(av_frame_alloc());
    theirs->format = AV_PIX_FMT_YUV420P;
    theirs->width = out.width();
    theirs->height = out.height();
    QCOMPARE(av_frame_get_buffer(theirs.get(), 0), 0);
    SwsContext* sws = sws_alloc_context();
    QVERIFY(sws);
    const int flags = (filter == ShrinkFilter::Bicubic ? SWS_BICUBIC : SWS_LANCZOS) |
                      SWS_ACCURATE_RND | SWS_BITEXACT;
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, int64_t>>{{"srcw", in.width()},
                                                                {"srch", in.height()},
                                                                {"src_format", AV_PIX_FMT_YUV420P},
                                                                {"dstw", out.width()},
                                                                {"dsth", out.height()},
                                                                {"dst_format", AV_PIX_FMT_YUV420P},
                                                                {"sws_flags", flags},
                                                                {"src_h_chr_pos", from.x},
                                                                {"src_v_chr_pos", from.y},
                                                                {"dst_h_chr_pos", to.x},
                                                                {"dst_v_chr_pos", to.y}})
        QVERIFY2(av_opt_set_int(sws, name, value, 0) >= 0, name);
    QCOMPARE(sws_init_context(sws, nullptr, nullptr), 0);
    sws_scale(sws, picture->data, picture->linesize, 0, in.height(), theirs->data,
              theirs->linesize);
    sws_freeContext(sws);

    const bool middle = from == ChromaSiting{} && to == ChromaSiting{};
    for (int p = 0; p < 3; ++p) {
        const int inW = p ? (in.width() + 1) / 2 : in.width();
        const int inH = p ? (in.height() + 1) / 2 : in.height();
        const int w = p ? (out.width() + 1) / 2 : out.width();
        const int h = p ? (out.height() + 1) / 2 : out.height();
        // The chroma placed by its luma where it does not stand in the middle (even sizes only).
        const bool sited = p > 0 && !middle;
        const std::vector<double> exact =
            directShrink(picture->data[p], picture->linesize[p], inW, inH, w, h, filter,
                         sited ? sitedCentre(from.x, to.x) : Centre(middleCentre),
                         sited ? sitedCentre(from.y, to.y) : Centre(middleCentre));
        // Near the edges the library scaler repeats the edge sample where ours mirrors the
        // picture: the two are compared on average where the filter stays inside the picture
        // (its lobes and two samples more from each edge); everywhere, the one nearer the exact
        // sums wins where they differ by more than a step.
        const int margin = (filter == ShrinkFilter::Lanczos ? 3 : 2) + 2;
        long total = 0;
        long inside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int a = ours->data[p][y * ours->linesize[p] + x];
                const int b = theirs->data[p][y * theirs->linesize[p] + x];
                if (x >= margin && x < w - margin && y >= margin && y < h - margin) {
                    total += std::abs(a - b);
                    ++inside;
                }
                const double e = exact[std::size_t(y) * w + x];
                if (std::abs(a - b) > 1)
                    QVERIFY2(std::fabs(a - e) < std::fabs(b - e),
                             qPrintable(QStringLiteral("plane %1 at %2,%3: ours %4, the library's "
                                                       "%5, exactly %6")
                                            .arg(p)
                                            .arg(x)
                                            .arg(y)
                                            .arg(a)
                                            .arg(b)
                                            .arg(e)));
            }
        QVERIFY(inside > 0);
        const double mean = double(total) / double(inside);
        QVERIFY2(
            mean < 0.1,
            qPrintable(QStringLiteral("plane %1: %2 steps apart on average").arg(p).arg(mean)));
    }
}

void TestPictureShrinking::chromaWhereTheFormatsPutIt_data() {
    QTest::addColumn<QSize>("in");
    QTest::addColumn<QSize>("out");
    QTest::addColumn<ShrinkFilter>("filter");
    QTest::addColumn<ChromaSiting>("from");
    QTest::addColumn<ChromaSiting>("to");
    const ChromaSiting middle{128, 128};
    const ChromaSiting left{0, 128};
    QTest::newRow("H.264 to MPEG-4 part 2, 720p to 320x180")
        << QSize(1280, 720) << QSize(320, 180) << ShrinkFilter::Bicubic << left << left;
    QTest::newRow("MPEG-2 to H.263, 576i to 176x144")
        << QSize(720, 576) << QSize(176, 144) << ShrinkFilter::Bicubic << left << middle;
    QTest::newRow("H.263 to H.264, CIF to 160x96")
        << QSize(352, 288) << QSize(160, 96) << ShrinkFilter::Bicubic << middle << left;
    QTest::newRow("halved H.264 to H.264, lanczos")
        << QSize(1920, 1080) << QSize(480, 272) << ShrinkFilter::Lanczos << ChromaSiting{64, 128}
        << left;
    QTest::newRow("DV's top left to H.264") << QSize(720, 576) << QSize(320, 240)
                                            << ShrinkFilter::Bicubic << ChromaSiting{0, 0} << left;
    QTest::newRow("to be turned a quarter clockwise")
        << QSize(1920, 1080) << QSize(640, 360) << ShrinkFilter::Bicubic << left
        << ChromaSiting{128, 256};
    QTest::newRow("to be turned a half") << QSize(1920, 1080) << QSize(640, 360)
                                         << ShrinkFilter::Lanczos << left << ChromaSiting{256, 128};
}

void TestPictureShrinking::chromaWhereTheFormatsPutIt() {
    // The chroma planes read where the input's format puts its samples and written where the
    // output's does, each output sample within a little over half a step of the filter computed
    // directly at the place its luma gives it; the luma plane as ever. The same picture with its
    // chroma taken to stand in the middle of its blocks is further off (by a step or more on
    // average), so a place ignored shows.
    QFETCH(QSize, in);
    QFETCH(QSize, out);
    QFETCH(ShrinkFilter, filter);
    QFETCH(ChromaSiting, from);
    QFETCH(ChromaSiting, to);
    const FramePtr picture = makePicture(in.width(), in.height(), 23);
    QVERIFY(picture);
    PictureShrinker shrinker;
    const FramePtr ours(av_frame_alloc());
    QCOMPARE(
        shrinker.shrink(picture.get(), ours.get(), out.width(), out.height(), filter, from, to), 0);
    const FramePtr unsited(av_frame_alloc());
    QCOMPARE(
        PictureShrinker().shrink(picture.get(), unsited.get(), out.width(), out.height(), filter),
        0);
    for (int p = 0; p < 3; ++p) {
        const int inW = p ? in.width() / 2 : in.width();
        const int inH = p ? in.height() / 2 : in.height();
        const int w = p ? out.width() / 2 : out.width();
        const int h = p ? out.height() / 2 : out.height();
        const std::vector<double> exact =
            directShrink(picture->data[p], picture->linesize[p], inW, inH, w, h, filter,
                         p ? sitedCentre(from.x, to.x) : Centre(middleCentre),
                         p ? sitedCentre(from.y, to.y) : Centre(middleCentre));
        double worst = 0;
        double unsitedTotal = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double e = exact[std::size_t(y) * w + x];
                worst = std::max(worst, std::fabs(ours->data[p][y * ours->linesize[p] + x] - e));
                unsitedTotal += std::fabs(unsited->data[p][y * unsited->linesize[p] + x] - e);
            }
        QVERIFY2(worst <= 0.55,
                 qPrintable(QStringLiteral("plane %1: %2 from the direct sums").arg(p).arg(worst)));
        if (p > 0)
            QVERIFY2(unsitedTotal / (double(w) * h) > 1.0,
                     qPrintable(QStringLiteral("plane %1: the middle's place only %2 off")
                                    .arg(p)
                                    .arg(unsitedTotal / (double(w) * h))));
    }
}

void TestPictureShrinking::pictureProperties() {
    // The shrunk picture keeps the source's times and properties; its samples change shape with
    // the picture's; it is progressive, its rows having mixed both fields. Sizes may change from
    // one picture to the next; other formats are refused.
    PictureShrinker shrinker;
    const FramePtr wide = makePicture(1280, 720, 3);
    QVERIFY(wide);
    wide->pts = 4242;
    wide->sample_aspect_ratio = AVRational{1, 1};
    wide->interlaced_frame = 1;
    wide->top_field_first = 1;
    const FramePtr out(av_frame_alloc());
    QCOMPARE(shrinker.shrink(wide.get(), out.get(), 320, 240, ShrinkFilter::Bicubic), 0);
    QCOMPARE(out->width, 320);
    QCOMPARE(out->height, 240);
    QCOMPARE(out->format, int(AV_PIX_FMT_YUV420P));
    QCOMPARE(out->pts, int64_t(4242));
    QCOMPARE(out->sample_aspect_ratio.num, 4);
    QCOMPARE(out->sample_aspect_ratio.den, 3);
    QCOMPARE(out->interlaced_frame, 0);
    QCOMPARE(out->top_field_first, 0);

    // A second size through the same shrinker gives what a fresh shrinker gives.
    const FramePtr other = makePicture(700, 500, 5);
    QVERIFY(other);
    const FramePtr again(av_frame_alloc());
    QCOMPARE(shrinker.shrink(other.get(), again.get(), 200, 120, ShrinkFilter::Lanczos), 0);
    PictureShrinker fresh;
    const FramePtr expected(av_frame_alloc());
    QCOMPARE(fresh.shrink(other.get(), expected.get(), 200, 120, ShrinkFilter::Lanczos), 0);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < (p ? 60 : 120); ++y)
            QVERIFY(std::equal(again->data[p] + y * again->linesize[p],
                               again->data[p] + y * again->linesize[p] + (p ? 100 : 200),
                               expected->data[p] + y * expected->linesize[p]));

    FramePtr deep(av_frame_alloc());
    deep->format = AV_PIX_FMT_YUV420P10LE;
    deep->width = 1280;
    deep->height = 720;
    QCOMPARE(av_frame_get_buffer(deep.get(), 0), 0);
    const FramePtr refused(av_frame_alloc());
    QCOMPARE(shrinker.shrink(deep.get(), refused.get(), 320, 180, ShrinkFilter::Bicubic),
             AVERROR(EINVAL));
}

QTEST_GUILESS_MAIN(TestPictureShrinking)
#include "tst_picture_shrinking.moc"
