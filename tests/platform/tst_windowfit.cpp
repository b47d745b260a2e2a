// Where a window goes on a screen: at its designed size and place where they fit, otherwise as
// large as the screen's available area holds and inside it.

#include "platform/WindowFit.h"

#include <QtTest>

using namespace quenlix;

class WindowFitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fits_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("client");
        const QMargins openbox(1, 22, 1, 5);
        // The main window's design: 856 x 643 with its frame at 88, 47.
        QTest::newRow("1x on 1280x1024: as designed")
            << QRect(0, 0, 1280, 1024) << openbox << QRect(89, 69, 856, 643);
        QTest::newRow("1x on 1920x1080 below a 30-pixel panel: as designed, under the panel")
            << QRect(0, 30, 1920, 1050) << openbox << QRect(89, 99, 856, 643);
        QTest::newRow("1.5x on 1280x1024 (853x682): as wide as fits, moved in and up")
            << QRect(0, 0, 853, 682) << openbox << QRect(1, 34, 851, 643);
        QTest::newRow("1.5x on 1920x1080 (1280x720): as designed")
            << QRect(0, 0, 1280, 720) << openbox << QRect(89, 69, 856, 643);
        QTest::newRow("1.5x on 1920x1080 below a 40-pixel panel: moved up to fit")
            << QRect(0, 40, 1280, 680) << openbox << QRect(89, 72, 856, 643);
        QTest::newRow("2x on 1280x1024 (640x512): the whole area")
            << QRect(0, 0, 640, 512) << openbox << QRect(1, 22, 638, 485);
        QTest::newRow("2x on 1920x1080 (960x540)")
            << QRect(0, 0, 960, 540) << openbox << QRect(89, 22, 856, 513);
        QTest::newRow("no frame known yet")
            << QRect(0, 0, 640, 512) << QMargins() << QRect(0, 0, 640, 512);
        QTest::newRow("a second screen to the right")
            << QRect(1280, 0, 640, 512) << openbox << QRect(1281, 22, 638, 485);
    }
    void fits() {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, client);
        const QRect placed = FitWindow(QSize(856, 643), QPoint(88, 47), available, frame);
        QCOMPARE(placed, client);
        // The frame lies inside the area whenever the area can hold the window at all.
        QVERIFY(available.contains(placed.marginsAdded(frame)));
    }

    // Below its least size a window is not shrunk further; it then starts at the area's corner.
    void neverBelowTheLeastSize() {
        const QRect placed = FitWindow(QSize(856, 643), QPoint(88, 47), QRect(0, 0, 300, 200),
                                       QMargins(1, 22, 1, 5), QSize(320, 240));
        QCOMPARE(placed, QRect(1, 22, 320, 240));
    }
};

QTEST_APPLESS_MAIN(WindowFitTest)
#include "tst_windowfit.moc"
