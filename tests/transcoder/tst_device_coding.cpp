// Which of FFmpeg's MPEG-family encoders get help to hold a device's highest rate: trellis
// quantization and a higher lambda ceiling where the rate is tight for the pictures, nothing
// where it leaves room.
#include "DeviceCoding.h"
#include "Options.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <QtTest>

#include <optional>

using namespace quenlix;

class TestDeviceCoding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rateControlHelp_data();
    void rateControlHelp();
};

void TestDeviceCoding::rateControlHelp_data() {
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fps");
    QTest::addColumn<double>("average");  // kbit/s
    // The device's highest rate in kbit/s (0: none) and the level asked for ("": none).
    QTest::addColumn<double>("highest");
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("helped");
    // A feature phone: H.263 at QCIF, 0.17 bits per pixel.
    QTest::newRow("H.263 QCIF at 64 kbit/s")
        << "h263" << QSize(176, 144) << 15 << 48.0 << 64.0 << "" << true;
    // A phone of 320x240 at 30 fps: 1.3 bits per pixel.
    QTest::newRow("MPEG-4 QVGA at 3000 kbit/s")
        << "mpeg4" << QSize(320, 240) << 30 << 768.0 << 3000.0 << "" << false;
    // Just below and just above half a bit per pixel (1152 kbit/s).
    QTest::newRow("MPEG-4 QVGA at 1100 kbit/s")
        << "mpeg4" << QSize(320, 240) << 30 << 768.0 << 1100.0 << "" << true;
    QTest::newRow("MPEG-4 QVGA at 1200 kbit/s")
        << "mpeg4" << QSize(320, 240) << 30 << 768.0 << 1200.0 << "" << false;
    // The device allows 3000 kbit/s, its level 3 only 384: the level's rate decides.
    QTest::newRow("MPEG-4 QVGA at level 3's 384 kbit/s")
        << "mpeg4" << QSize(320, 240) << 15 << 256.0 << 3000.0 << "3" << true;
    // No device limit: the encoder as FFmpeg sets it up.
    QTest::newRow("MPEG-4 QCIF without a limit")
        << "mpeg4" << QSize(176, 144) << 15 << 48.0 << 0.0 << "" << false;
}

void TestDeviceCoding::rateControlHelp() {
    QFETCH(QString, encoder);
    QFETCH(QSize, size);
    QFETCH(int, fps);
    QFETCH(double, average);
    QFETCH(double, highest);
    QFETCH(QString, level);
    QFETCH(bool, helped);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.toLatin1().constData());
    QVERIFY(codec);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    QVERIFY(enc);
    enc->width = size.width();
    enc->height = size.height();
    enc->bit_rate = static_cast<int64_t>(average * 1000);
    EncoderOptions options;
    if (highest > 0) {
        options.maxRateKbps = highest;
        options.bufferKbits = highest;
    }
    if (!level.isEmpty()) options.videoLevel = level.toStdString();
    const std::string problem =
        applyDeviceCoding(enc, codec, options, "mp4", size.width(), size.height(), {fps, 1});
    int64_t trellis = -1;
    int64_t lmax = -1;
    const bool read = av_opt_get_int(enc, "trellis", AV_OPT_SEARCH_CHILDREN, &trellis) >= 0 &&
                      av_opt_get_int(enc, "lmax", AV_OPT_SEARCH_CHILDREN, &lmax) >= 0;
    const int64_t maxRate = enc->rc_max_rate;
    avcodec_free_context(&enc);
    QCOMPARE(QString::fromStdString(problem), QString());
    QVERIFY(read);
    if (!level.isEmpty()) QVERIFY(maxRate < static_cast<int64_t>(highest * 1000));
    QCOMPARE(trellis, helped ? 1 : 0);
    // The lambda's ceiling: raised with the help, else FFmpeg's own (that of quantizer 31).
    QCOMPARE(lmax, helped ? int64_t(15000) : int64_t(31 * FF_QP2LAMBDA));
}

QTEST_GUILESS_MAIN(TestDeviceCoding)
#include "tst_device_coding.moc"
