#include "common/GeneralUtils.h"
#include "encoder/PadCalculator.h"

#include <QtTest>

using quenlix::EConvertError;
using quenlix::TPadCalculator;
using quenlix::TPadResult;

class PadCalculatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fits_data();
    void fits();
    void malformedSourceSizeFails_data();
    void malformedSourceSizeFails();
    void emptyFrameFails_data();
    void emptyFrameFails();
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
    QTest::newRow("zero-sized source is centred") << "0x0" << 320 << 240 << 120 << 160 << 0 << 0;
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

QTEST_GUILESS_MAIN(PadCalculatorTest)
#include "tst_pad_calculator.moc"
