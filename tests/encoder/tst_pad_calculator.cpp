#include "common/GeneralUtils.h"
#include "encoder/PadCalculator.h"

#include <QSize>
#include <QtTest>

using quenlix::EConvertError;
using quenlix::TPadCalculator;
using quenlix::TPadResult;

class PadCalculatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fits_data();
    void fits();
    void keepsTheShownAspect_data();
    void keepsTheShownAspect();
    void malformedSourceSizeFails_data();
    void malformedSourceSizeFails();
    void emptyFrameFails_data();
    void emptyFrameFails();
    void pictureWithoutAreaFails_data();
    void pictureWithoutAreaFails();
    void pictureStaysInsideTheFrame();
    void shownPictureStaysInsideTheFrame();
    void withoutBands_data();
    void withoutBands();
};

void PadCalculatorTest::fits_data() {
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<int>("targetWidth");
    QTest::addColumn<int>("targetHeight");
    QTest::addColumn<int>("padVertical");
    QTest::addColumn<int>("padHorizontal");
    QTest::addColumn<int>("scaledHeight");
    QTest::addColumn<int>("scaledWidth");

    // The six examples into a 320 by 240 frame.
    QTest::newRow("640x480 equal ratios") << "640x480" << 320 << 240 << 0 << 0 << 240 << 320;
    QTest::newRow("640x360 wide") << "640x360" << 320 << 240 << 30 << 0 << 180 << 320;
    QTest::newRow("352x288 odd band") << "352x288" << 320 << 240 << 0 << 12 << 240 << 294;
    QTest::newRow("720x576") << "720x576" << 320 << 240 << 0 << 10 << 240 << 300;
    QTest::newRow("176x144 centred, not enlarged")
        << "176x144" << 320 << 240 << 48 << 72 << 144 << 176;
    QTest::newRow("175x144 half to even, odd width")
        << "175x144" << 320 << 240 << 48 << 72 << 144 << 174;

    // More edge cases.
    QTest::newRow("exact frame") << "320x240" << 320 << 240 << 0 << 0 << 240 << 320;
    QTest::newRow("equal ratios above one") << "960x720" << 320 << 240 << 0 << 0 << 240 << 320;
    // A band of 73.5 rounds to the even 74; the odd picture width then loses one pixel.
    QTest::newRow("half rounds up to even") << "173x144" << 320 << 240 << 48 << 74 << 144 << 172;
    QTest::newRow("tall source") << "480x640" << 320 << 240 << 0 << 70 << 240 << 180;
    QTest::newRow("1920x1080 into 176x144") << "1920x1080" << 176 << 144 << 22 << 0 << 98 << 176;
    // An odd frame: rounding would make the picture a row taller than the frame.
    QTest::newRow("596x990 into 301x501") << "596x990" << 301 << 501 << 0 << 0 << 500 << 300;
}

void PadCalculatorTest::fits() {
    QFETCH(QString, resolution);
    QFETCH(int, targetWidth);
    QFETCH(int, targetHeight);
    const TPadResult result = TPadCalculator(resolution, targetWidth, targetHeight).Calculate();
    QTEST(int(result.PadVertical), "padVertical");
    QTEST(int(result.PadHorizontal), "padHorizontal");
    QTEST(int(result.ScaledHeight), "scaledHeight");
    QTEST(int(result.ScaledWidth), "scaledWidth");
}

void PadCalculatorTest::keepsTheShownAspect_data() {
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("pixelAspect");
    QTest::addColumn<int>("targetWidth");
    QTest::addColumn<int>("targetHeight");
    QTest::addColumn<int>("padVertical");
    QTest::addColumn<int>("padHorizontal");
    QTest::addColumn<int>("scaledHeight");
    QTest::addColumn<int>("scaledWidth");

    // Television recordings and DVDs store their pictures in pixels that are not square: the
    // picture is fitted as it is shown, its stored width times the pixel aspect.
    // PAL 16:9 (1024x576 as shown): the whole width, bands above and below.
    QTest::newRow("720x576 64:45 into 320x240") << "720x576"
                                                << "64:45" << 320 << 240 << 30 << 0 << 180 << 320;
    // PAL 4:3 (768x576): fills the 4:3 frame.
    QTest::newRow("720x576 16:15 into 320x240") << "720x576"
                                                << "16:15" << 320 << 240 << 0 << 0 << 240 << 320;
    // NTSC 16:9 (872.7x480, 1.82:1): 320x176.
    QTest::newRow("720x480 40:33 into 320x240") << "720x480"
                                                << "40:33" << 320 << 240 << 32 << 0 << 176 << 320;
    // NTSC 4:3 (654.5x480; the 720 columns hold a little more than 4:3): 320x234.7, whose odd
    // bands of 2.7 give the picture 236 rows.
    QTest::newRow("720x480 10:11 into 320x240") << "720x480"
                                                << "10:11" << 320 << 240 << 2 << 0 << 236 << 320;
    // HDV (1920x1080 as shown).
    QTest::newRow("1440x1080 4:3 into 320x240") << "1440x1080"
                                                << "4:3" << 320 << 240 << 30 << 0 << 180 << 320;
    QTest::newRow("720x576 64:45 into 480x272") << "720x576"
                                                << "64:45" << 480 << 272 << 0 << 0 << 272 << 480;
    QTest::newRow("720x576 64:45 into 176x144") << "720x576"
                                                << "64:45" << 176 << 144 << 22 << 0 << 98 << 176;
    // Shown smaller than the frame: centred at the size it is shown, never enlarged.
    QTest::newRow("720x576 64:45 into 1280x720")
        << "720x576"
        << "64:45" << 1280 << 720 << 72 << 128 << 576 << 1024;
    QTest::newRow("720x480 10:11 into 1280x720")
        << "720x480"
        << "10:11" << 1280 << 720 << 120 << 312 << 480 << 656;
    // A tall picture of wide pixels (a 1440x1080 4:3 recording turned on its side, 3:4 once
    // upright): 810x1440 as shown.
    QTest::newRow("1080x1440 3:4 into 320x240") << "1080x1440"
                                                << "3:4" << 320 << 240 << 0 << 92 << 240 << 134;

    // Square pixels, said or not, and aspects that say nothing: the stored size, as ever.
    QTest::newRow("720x576 1:1") << "720x576"
                                 << "1:1" << 320 << 240 << 0 << 10 << 240 << 300;
    QTest::newRow("720x576 2:2") << "720x576"
                                 << "2:2" << 320 << 240 << 0 << 10 << 240 << 300;
    QTest::newRow("720x576 no aspect") << "720x576"
                                       << "" << 320 << 240 << 0 << 10 << 240 << 300;
    QTest::newRow("720x576 0:1") << "720x576"
                                 << "0:1" << 320 << 240 << 0 << 10 << 240 << 300;
    QTest::newRow("720x576 1:0") << "720x576"
                                 << "1:0" << 320 << 240 << 0 << 10 << 240 << 300;
    QTest::newRow("720x576 unreadable") << "720x576"
                                        << "wide" << 320 << 240 << 0 << 10 << 240 << 300;
    QTest::newRow("640x360 1:1") << "640x360"
                                 << "1:1" << 320 << 240 << 30 << 0 << 180 << 320;
}

void PadCalculatorTest::keepsTheShownAspect() {
    QFETCH(QString, resolution);
    QFETCH(QString, pixelAspect);
    QFETCH(int, targetWidth);
    QFETCH(int, targetHeight);
    const TPadResult result =
        TPadCalculator(resolution, targetWidth, targetHeight, pixelAspect).Calculate();
    QTEST(int(result.PadVertical), "padVertical");
    QTEST(int(result.PadHorizontal), "padHorizontal");
    QTEST(int(result.ScaledHeight), "scaledHeight");
    QTEST(int(result.ScaledWidth), "scaledWidth");
}

void PadCalculatorTest::malformedSourceSizeFails_data() {
    QTest::addColumn<QString>("resolution");
    QTest::newRow("empty") << "";
    QTest::newRow("no x") << "640*480";
    QTest::newRow("capital X") << "640X480";
    QTest::newRow("no width") << "x480";
    QTest::newRow("no height") << "640x";
    QTest::newRow("letters") << "abcxdef";
    QTest::newRow("three parts") << "640x480x2";
    QTest::newRow("negative width") << "-640x480";
    QTest::newRow("width beyond 32 bits") << "99999999999x480";
}

void PadCalculatorTest::malformedSourceSizeFails() {
    QFETCH(QString, resolution);
    try {
        TPadCalculator(resolution, 320, 240).Calculate();
        QFAIL("no error for a malformed source size");
    } catch (const EConvertError& error) {
        QVERIFY2(error.message().contains(resolution), qPrintable(error.message()));
    }
}

void PadCalculatorTest::emptyFrameFails_data() {
    QTest::addColumn<int>("targetWidth");
    QTest::addColumn<int>("targetHeight");
    QTest::newRow("width 0") << 0 << 240;
    QTest::newRow("height 0") << 320 << 0;
    QTest::newRow("both 0") << 0 << 0;
    QTest::newRow("negative width") << -320 << 240;
    QTest::newRow("negative height") << 320 << -1;
}

void PadCalculatorTest::emptyFrameFails() {
    QFETCH(int, targetWidth);
    QFETCH(int, targetHeight);
    QVERIFY_THROWS_EXCEPTION(
        EConvertError,
        TPadCalculator(QStringLiteral("640x480"), targetWidth, targetHeight).Calculate());
}

void PadCalculatorTest::pictureWithoutAreaFails_data() {
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<int>("targetWidth");
    QTest::addColumn<int>("targetHeight");
    QTest::newRow("0x0") << "0x0" << 320 << 240;
    QTest::newRow("0x480") << "0x480" << 320 << 240;
    QTest::newRow("640x0") << "640x0" << 320 << 240;
    QTest::newRow("1x1") << "1x1" << 320 << 240;
    QTest::newRow("1x480, half a column once scaled") << "1x480" << 320 << 240;
    QTest::newRow("1920x1, a sixth of a row once scaled") << "1920x1" << 320 << 240;
    QTest::newRow("frame one pixel high") << "640x480" << 320 << 1;
}

void PadCalculatorTest::pictureWithoutAreaFails() {
    QFETCH(QString, resolution);
    QFETCH(int, targetWidth);
    QFETCH(int, targetHeight);
    try {
        const TPadResult result = TPadCalculator(resolution, targetWidth, targetHeight).Calculate();
        QFAIL(qPrintable(QStringLiteral("no error; picture %1x%2")
                             .arg(result.ScaledWidth)
                             .arg(result.ScaledHeight)));
    } catch (const EConvertError& error) {
        QVERIFY2(error.message().contains(resolution), qPrintable(error.message()));
    }
}

// Over many source sizes and frames, odd and even: the picture never exceeds the frame, no band
// is negative, and the two bands of a side with the picture never exceed the frame. Only a
// picture that scales to less than two pixels on a side may fail.
void PadCalculatorTest::pictureStaysInsideTheFrame() {
    const QList<QSize> sources = {{596, 990}, {990, 596}, {640, 480}, {1920, 1080}, {175, 144},
                                  {301, 501}, {720, 576}, {853, 480}, {3, 3},       {2, 2},
                                  {1, 1},     {7, 1000},  {1000, 7},  {333, 333},   {4096, 2160}};
    const QList<QSize> frames = {{301, 501}, {501, 301}, {320, 240}, {176, 144}, {175, 143},
                                 {853, 479}, {3, 3},     {2, 2},     {1, 1},     {99, 1001}};
    for (const QSize& source : sources) {
        for (const QSize& frame : frames) {
            const QString resolution =
                QStringLiteral("%1x%2").arg(source.width()).arg(source.height());
            const QByteArray where = QStringLiteral("%1 into %2x%3")
                                         .arg(resolution)
                                         .arg(frame.width())
                                         .arg(frame.height())
                                         .toUtf8();
            const double ratio = qMax(1.0, qMax(double(source.width()) / frame.width(),
                                                double(source.height()) / frame.height()));
            const double smallerSide = qMin(source.width(), source.height()) / ratio;
            TPadResult r;
            try {
                r = TPadCalculator(resolution, frame.width(), frame.height()).Calculate();
            } catch (const EConvertError&) {
                QVERIFY2(smallerSide < 2, where);
                continue;
            }
            QVERIFY2(r.ScaledWidth > 0 && r.ScaledHeight > 0, where);
            QVERIFY2(r.PadHorizontal >= 0 && r.PadVertical >= 0, where);
            QVERIFY2(r.ScaledWidth + 2 * r.PadHorizontal <= frame.width(), where);
            QVERIFY2(r.ScaledHeight + 2 * r.PadVertical <= frame.height(), where);
        }
    }
}

// The same with pixels that are not square, narrow and wide: only a picture that is shown less
// than two pixels on a side once fitted may fail.
void PadCalculatorTest::shownPictureStaysInsideTheFrame() {
    const QList<QSize> sources = {{720, 576}, {720, 480}, {1440, 1080}, {175, 144},  {3, 3},
                                  {1, 1},     {7, 1000},  {1000, 7},    {4096, 2160}};
    const QList<QSize> frames = {{320, 240}, {176, 144}, {175, 143}, {853, 479},
                                 {3, 3},     {1, 1},     {99, 1001}};
    const QList<QPair<int, int>> aspects = {{64, 45}, {10, 11}, {4, 3}, {1, 3}, {1000, 1}};
    for (const QSize& source : sources) {
        for (const QSize& frame : frames) {
            for (const auto& [x, y] : aspects) {
                const QString resolution =
                    QStringLiteral("%1x%2").arg(source.width()).arg(source.height());
                const QString aspect = QStringLiteral("%1:%2").arg(x).arg(y);
                const QByteArray where = QStringLiteral("%1 %2 into %3x%4")
                                             .arg(resolution, aspect)
                                             .arg(frame.width())
                                             .arg(frame.height())
                                             .toUtf8();
                const double shownWidth = source.width() * double(x) / y;
                const double ratio = qMax(1.0, qMax(shownWidth / frame.width(),
                                                    double(source.height()) / frame.height()));
                const double smallerSide = qMin(shownWidth, double(source.height())) / ratio;
                TPadResult r;
                try {
                    r = TPadCalculator(resolution, frame.width(), frame.height(), aspect)
                            .Calculate();
                } catch (const EConvertError&) {
                    QVERIFY2(smallerSide < 2, where);
                    continue;
                }
                QVERIFY2(r.ScaledWidth > 0 && r.ScaledHeight > 0, where);
                QVERIFY2(r.PadHorizontal >= 0 && r.PadVertical >= 0, where);
                QVERIFY2(r.ScaledWidth + 2 * r.PadHorizontal <= frame.width(), where);
                QVERIFY2(r.ScaledHeight + 2 * r.PadVertical <= frame.height(), where);
            }
        }
    }
}

void PadCalculatorTest::withoutBands_data() {
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("pixelAspect");
    QTest::addColumn<int>("targetWidth");
    QTest::addColumn<int>("targetHeight");
    QTest::addColumn<QSize>("picture");

    // A device that shows any picture up to its frame: the picture keeps its shape and size,
    // shrunk only where it is larger, never enlarged, never boxed; odd sides lose a pixel.
    QTest::newRow("QCIF into 1920x1080: as it is") << "176x144"
                                                   << "" << 1920 << 1080 << QSize(176, 144);
    QTest::newRow("4:3 into 1920x1080: as it is") << "640x480"
                                                  << "" << 1920 << 1080 << QSize(640, 480);
    QTest::newRow("1080p into 1024x600: shrunk by the width")
        << "1920x1080"
        << "" << 1024 << 600 << QSize(1024, 576);
    QTest::newRow("4:3 into 1024x600: shrunk by the height")
        << "1024x768"
        << "" << 1024 << 600 << QSize(800, 600);
    // 607.5 wide: a half to the even 608.
    QTest::newRow("portrait into a landscape frame: no bands")
        << "1080x1920"
        << "" << 1920 << 1080 << QSize(608, 1080);
    QTest::newRow("the frame itself") << "1920x1080"
                                      << "" << 1920 << 1080 << QSize(1920, 1080);
    QTest::newRow("odd sides made even") << "175x143"
                                         << "" << 1920 << 1080 << QSize(174, 142);
    // NTSC DV's 10:11 pixels shown 654.5 wide: square pixels, even.
    QTest::newRow("DV 10:11") << "720x480"
                              << "10:11" << 1920 << 1080 << QSize(654, 480);
    // A 16:9 DVD picture is shown 853.3 wide: made that wide in square pixels.
    QTest::newRow("DVD 16:9") << "720x480"
                              << "32:27" << 1920 << 1080 << QSize(852, 480);
    // PAL 16:9, shown 1024x576, shrunk by 1.28.
    QTest::newRow("PAL 16:9 into 800x480") << "720x576"
                                           << "64:45" << 800 << 480 << QSize(800, 450);
}

void PadCalculatorTest::withoutBands() {
    QFETCH(QString, resolution);
    QFETCH(QString, pixelAspect);
    QFETCH(int, targetWidth);
    QFETCH(int, targetHeight);
    QFETCH(QSize, picture);
    const TPadResult result =
        TPadCalculator(resolution, targetWidth, targetHeight, pixelAspect).CalculateWithoutBands();
    QCOMPARE(QSize(result.ScaledWidth, result.ScaledHeight), picture);
    QCOMPARE(result.PadHorizontal, 0);
    QCOMPARE(result.PadVertical, 0);
}

QTEST_GUILESS_MAIN(PadCalculatorTest)
#include "tst_pad_calculator.moc"
