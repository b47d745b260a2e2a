#include <QtTest>
class TestRealConversion : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestRealConversion)
#include "tst_realconversion.moc"
