// Which decoding work the encoder leaves out for which picture sizes, linked from the encoder's
// library.
#include "DecoderShortcuts.h"

#include <QtTest>

using namespace quenlix;

class TestDecoderShortcuts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loopFilterSkip_data();
    void loopFilterSkip();
};

void TestDecoderShortcuts::loopFilterSkip_data() {
    QTest::addColumn<int>("codec");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<int>("expected");
    const int h264 = AV_CODEC_ID_H264;
    const int hevc = AV_CODEC_ID_HEVC;
    const int none = AVDISCARD_DEFAULT;
    const int nonref = AVDISCARD_NONREF;
    // The bench's jobs: 4K to a PSP, 4K HEVC on its side to 720p (as stored: 720x404), 720p to
    // 320x180, 1080p to 640x360.
    QTest::newRow("4K H.264 to 480x272") << h264 << QSize(3840, 2160) << QSize(480, 272) << nonref;
    QTest::newRow("4K HEVC to 720x404") << hevc << QSize(3840, 2160) << QSize(720, 404) << nonref;
    QTest::newRow("720p to 320x180") << h264 << QSize(1280, 720) << QSize(320, 180) << nonref;
    QTest::newRow("1080p to 640x360, exactly a third")
        << h264 << QSize(1920, 1080) << QSize(640, 360) << nonref;
    // Less than a third on either side: every picture is filtered.
    QTest::newRow("1080p to 641x360") << h264 << QSize(1920, 1080) << QSize(641, 360) << none;
    QTest::newRow("1080p to 640x361") << h264 << QSize(1920, 1080) << QSize(640, 361) << none;
    QTest::newRow("640x360 to 176x144") << h264 << QSize(640, 360) << QSize(176, 144) << none;
    QTest::newRow("1080p to 960x540, half") << hevc << QSize(1920, 1080) << QSize(960, 540) << none;
    QTest::newRow("same size") << h264 << QSize(1280, 720) << QSize(1280, 720) << none;
    QTest::newRow("enlarged") << h264 << QSize(320, 240) << QSize(1280, 960) << none;
    // Only the codecs whose loop filter was measured.
    QTest::newRow("MPEG-2") << int(AV_CODEC_ID_MPEG2VIDEO) << QSize(3840, 2160) << QSize(480, 272)
                            << none;
    QTest::newRow("VP9") << int(AV_CODEC_ID_VP9) << QSize(3840, 2160) << QSize(480, 272) << none;
    // Sizes not known.
    QTest::newRow("stored size unknown") << h264 << QSize(0, 0) << QSize(480, 272) << none;
    QTest::newRow("scaled size unknown") << h264 << QSize(3840, 2160) << QSize(0, 0) << none;
}

void TestDecoderShortcuts::loopFilterSkip() {
    QFETCH(int, codec);
    QFETCH(QSize, stored);
    QFETCH(QSize, scaled);
    QFETCH(int, expected);
    QCOMPARE(int(quenlix::loopFilterSkip(static_cast<AVCodecID>(codec), stored.width(),
                                         stored.height(), scaled.width(), scaled.height())),
             expected);
}

QTEST_GUILESS_MAIN(TestDecoderShortcuts)
#include "tst_decoder_shortcuts.moc"
