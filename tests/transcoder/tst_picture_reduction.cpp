// The pictures' reduction stage on its own: which packets reach the decoder and what the decoder
// is told to skip, with and without frame drops; and that a picture halved on the decoding thread
// carries that to the filters' thread, whose chain is built for it; which pictures are shrunk
// there, with which filter.
#include "FilterSpec.h"
#include "Options.h"
#include "PictureReduction.h"
#include "Stream.h"

#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace quenlix;

namespace {

// A picture stream at 60 fps (time base 1/60), encoded at 30 fps.
struct PictureStream {
    PictureStream() {
        context = avformat_alloc_context();
        stream = avformat_new_stream(context, nullptr);
        stream->time_base = AVRational{1, 60};
        stream->codecpar->codec_id = AV_CODEC_ID_H264;
        plan.input = stream;
        plan.target.timeBase = AVRational{1, 30};
        plan.target.frameRate = AVRational{30, 1};
    }
    ~PictureStream() { avformat_free_context(context); }
    AVFormatContext* context = nullptr;
    AVStream* stream = nullptr;
    StreamPlan plan;
};

// An H.264 picture in 4-byte length fields: one slice, referenced or not.
QByteArray slice(bool referenced) {
    return QByteArray::fromHex(referenced ? "00000002219e" : "00000002019e");
}

AVFrame* picture(AVPixelFormat format, int width, int height) {
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->sample_aspect_ratio = AVRational{1, 1};
    if (av_frame_get_buffer(frame, 0) < 0 || av_frame_make_writable(frame) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    // Rows of different grey, so that every picture is a picture.
    const int bytes = format == AV_PIX_FMT_YUV420P ? 1 : 2;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? (height + 1) / 2 : height;
        for (int y = 0; y < rows; ++y)
            memset(frame->data[plane] + y * frame->linesize[plane], (y * 7) & 0x7f,
                   static_cast<std::size_t>(plane ? (width + 1) / 2 : width) * bytes);
    }
    frame->pts = 0;
    return frame;
}

}  // namespace

class TestPictureReduction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void packetsToTheDecoder_data();
    void packetsToTheDecoder();
    void halvedPicturesHaveAChainOfTheirOwn();
};

void TestPictureReduction::packetsToTheDecoder_data() {
    QTest::addColumn<bool>("drops");
    QTest::addColumn<QString>("referenced");  // per picture, in order: r referenced, u not
    QTest::addColumn<QString>("expected");    // per picture given: its time and the skip asked
    // 60 to 30 fps: every second picture shares its output slot with the next one.
    QTest::newRow("drops, the dropped ones unreferenced: never decoded")
        << true << QStringLiteral("rururururu") << QStringLiteral("0= 2= 4= 6= 8= 9=");
    QTest::newRow("drops, the dropped ones referenced: decoded without their output")
        << true << QStringLiteral("rrrrrrrrrr") << QStringLiteral("0= 1- 2= 3- 4= 5- 6= 7- 8= 9=");
    QTest::newRow("no drops: every packet as it came, the decoder left as it was")
        << false << QStringLiteral("rururururu") << QStringLiteral("0. 1. 2. 3. 4. 5. 6. 7. 8. 9.");
}

void TestPictureReduction::packetsToTheDecoder() {
    QFETCH(bool, drops);
    QFETCH(QString, referenced);
    QFETCH(QString, expected);
    PictureStream input;
    input.plan.reduction.dropsFrames = drops;
    input.plan.reduction.nominalDuration = 1;
    const QByteArray avcC = QByteArray::fromHex("0164001fffe100");
    input.plan.reduction.nalPacking =
        readNalPacking(AV_CODEC_ID_H264, reinterpret_cast<const uint8_t*>(avcC.constData()),
                       static_cast<int>(avcC.size()));
    const EncoderOptions options;
    PictureReduction reduction(input.plan, options);
    AVCodecContext* decoder = avcodec_alloc_context3(nullptr);
    QVERIFY(decoder);
    QStringList given;
    const auto take = [&](bool end) {
        // "." the decoder's setting untouched, "=" all of the picture, "-" no output wanted.
        decoder->skip_frame = AVDISCARD_ALL;
        while (const AVPacket* next = reduction.nextPacket(end, decoder)) {
            const char skip = decoder->skip_frame == AVDISCARD_ALL       ? '.'
                              : decoder->skip_frame == AVDISCARD_DEFAULT ? '='
                              : decoder->skip_frame == AVDISCARD_NONREF  ? '-'
                                                                         : '?';
            given << QString::number(next->pts) + QLatin1Char(skip);
            decoder->skip_frame = AVDISCARD_ALL;
        }
    };
    AVPacket* packet = av_packet_alloc();
    for (int i = 0; i < referenced.size(); ++i) {
        const QByteArray data = slice(referenced.at(i) == QLatin1Char('r'));
        QCOMPARE(av_new_packet(packet, static_cast<int>(data.size())), 0);
        memcpy(packet->data, data.constData(), static_cast<std::size_t>(data.size()));
        packet->pts = packet->dts = i;
        packet->duration = 1;
        QVERIFY(reduction.takePacket(packet));
        QCOMPARE(packet->size, 0);  // taken
        take(false);
    }
    take(true);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    QCOMPARE(given.join(QLatin1Char(' ')), expected);
}

void TestPictureReduction::halvedPicturesHaveAChainOfTheirOwn() {
    // Pictures shrunk to 176x144. 8-bit 4:2:0 ones are shrunk by the encoder straight from their
    // size: from 1920x1080 (a fifth or less) with lanczos, from 352x288 with bicubic, each exactly
    // as the encoder's shrinking gives it; both come to the filters at 176x144, and one chain
    // takes both. A 10-bit picture is halved for the chain's scaler: from 1920x1080 it comes at
    // 960x540, as a 960x540 one (shrunk less) comes whole, and the chain built for the one does
    // not take the other.
    PictureStream input;
    input.stream->time_base = AVRational{1, 25};
    StreamPlan& plan = input.plan;
    plan.reduction.beforeFilters = true;
    plan.scaledWidth = 176;
    plan.scaledHeight = 144;
    plan.target.width = 176;
    plan.target.height = 144;
    plan.target.format = AV_PIX_FMT_YUV420P;
    plan.target.frameRate = AVRational{25, 1};
    plan.target.timeBase = AVRational{1, 25};
    plan.guessedInputRate = AVRational{25, 1};
    const EncoderOptions options;
    PictureReduction reduction(plan, options);
    FilterChain::loadLibrary();

    AVFrame* large = picture(AV_PIX_FMT_YUV420P, 1920, 1080);
    AVFrame* small = picture(AV_PIX_FMT_YUV420P, 352, 288);
    AVFrame* deep = picture(AV_PIX_FMT_YUV420P10LE, 1920, 1080);
    AVFrame* deepWhole = picture(AV_PIX_FMT_YUV420P10LE, 960, 540);
    QVERIFY(large && small && deep && deepWhole);
    // What the encoder's shrinking makes of the 8-bit pictures, with each filter.
    const auto shrunk = [&](const AVFrame* from, ShrinkFilter filter) {
        AVFrame* out = av_frame_alloc();
        PictureShrinker shrinker;
        if (out && shrinker.shrink(from, out, 176, 144, filter, pictureSiting(plan, from, false),
                                   scaledSiting(plan, from)) < 0)
            av_frame_free(&out);
        return out;
    };
    AVFrame* largeExpected = shrunk(large, ShrinkFilter::Lanczos);
    AVFrame* largeOther = shrunk(large, ShrinkFilter::Bicubic);
    AVFrame* smallExpected = shrunk(small, ShrinkFilter::Bicubic);
    QVERIFY(largeExpected && largeOther && smallExpected);
    QCOMPARE(reduction.reduce(large, 1), 0);
    QCOMPARE(reduction.reduce(small, 1), 0);
    QCOMPARE(reduction.reduce(deep, 1), 0);
    QCOMPARE(reduction.reduce(deepWhole, 1), 0);
    const auto same = [](const AVFrame* a, const AVFrame* b) {
        if (a->width != b->width || a->height != b->height || a->format != b->format) return false;
        for (int p = 0; p < 3; ++p) {
            const int w = p ? (a->width + 1) / 2 : a->width;
            const int h = p ? (a->height + 1) / 2 : a->height;
            for (int y = 0; y < h; ++y)
                if (memcmp(a->data[p] + y * a->linesize[p], b->data[p] + y * b->linesize[p],
                           static_cast<std::size_t>(w)) != 0)
                    return false;
        }
        return true;
    };
    QVERIFY(same(large, largeExpected));
    QVERIFY(!same(large, largeOther));  // the filter shows
    QVERIFY(same(small, smallExpected));
    // Halved, but not shrunk further here: 10-bit pictures are left to the chain's scaler.
    QCOMPARE(QSize(deep->width, deep->height), QSize(960, 540));
    QCOMPARE(QSize(deepWhole->width, deepWhole->height), QSize(960, 540));

    FrameChain& chain = reduction.chain();
    QVERIFY(!chain.fits(large));
    QCOMPARE(QString::fromStdString(chain.build(large, true)), QString());
    QVERIFY(chain.fits(large));
    QVERIFY(chain.fits(small));
    QCOMPARE(QString::fromStdString(chain.build(deep, true)), QString());
    QVERIFY(chain.fits(deep));
    QVERIFY(!chain.fits(deepWhole));
    QCOMPARE(QString::fromStdString(chain.build(deepWhole, true)), QString());
    QVERIFY(chain.fits(deepWhole));
    QVERIFY(!chain.fits(deep));
    // The chain scales what it is given to the encoder's picture.
    QCOMPARE(chain.push(deepWhole), 0);
    QCOMPARE(chain.close(1), 0);
    AVFrame* out = av_frame_alloc();
    QCOMPARE(chain.pull(out), 0);
    QCOMPARE(QSize(out->width, out->height), QSize(176, 144));
    QCOMPARE(out->format, static_cast<int>(AV_PIX_FMT_YUV420P));
    for (AVFrame* frame :
         {out, large, small, deep, deepWhole, largeExpected, largeOther, smallExpected})
        av_frame_free(&frame);
}

QTEST_GUILESS_MAIN(TestPictureReduction)
#include "tst_picture_reduction.moc"
