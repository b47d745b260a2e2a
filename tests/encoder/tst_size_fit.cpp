// The plan of a run that keeps to a size: sizes as typed, the room a device gives, each file's
// video rate from the target through the output size estimate, the refusal of a target too small
// with the size that would fit, and the keeping while the run goes (the difference carried to
// the files to come, one second attempt for a file over its share where the target would be
// missed).

#include "TestSupport.h"
#include "conversion/ConversionRun.h"
#include "encoder/OutputSizeEstimate.h"
#include "encoder/SizeFit.h"

#include <QLocale>
#include <QtTest>

using namespace quenlix;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

TFileInfoArray clips(const QStringList& durations) {
    TFileInfoArray files;
    for (qsizetype i = 0; i < durations.size(); ++i)
        files.append(
            test::describedClip(QStringLiteral("/media/clip%1.avi").arg(i), durations.at(i)));
    return files;
}

std::int64_t sumOfShares(const TSizeFit& fit, const TFileInfoArray& files) {
    std::int64_t sum = 0;
    for (qsizetype i = 0; i < files.size(); ++i) sum += fit.ShareBytes(static_cast<int>(i));
    return sum;
}

}  // namespace

class TestSizeFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void readsSizes_data();
    void readsSizes();
    void deviceTarget();
    void planFillsTheTarget_data();
    void planFillsTheTarget();
    void eachFileHasItsOwnTarget();
    void ratesStayWithinTheDevice();
    void tooSmallIsRefusedWithTheSizeThatFits_data();
    void tooSmallIsRefusedWithTheSizeThatFits();
    void unknownLengthIsRefused();
    void differenceIsCarriedToTheFilesToCome_data();
    void differenceIsCarriedToTheFilesToCome();
    void fileOverItsShareIsRedoneOnce();
    void smallExcessIsNotRedone();
    void failedFileLeavesItsRoomToTheOthers();
    void lastFileFarUnderIsRedoneHigher_data();
    void lastFileFarUnderIsRedoneHigher();
    void summary_data();
    void summary();
    void endBoxSaysTheSize_data();
    void endBoxSaysTheSize();
};

void TestSizeFit::readsSizes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");  // -1: refused
    QTest::newRow("bare number is MB") << "700" << qint64{700 * kMiB};
    QTest::newRow("M") << "700M" << qint64{700 * kMiB};
    QTest::newRow("MB with blank") << " 700 MB " << qint64{700 * kMiB};
    QTest::newRow("MiB") << "650MiB" << qint64{650 * kMiB};
    QTest::newRow("G decimal point") << "1.5G" << qint64{1536 * kMiB};
    QTest::newRow("GB decimal comma") << "1,5 GB" << qint64{1536 * kMiB};
    QTest::newRow("K") << "800K" << qint64{800 * 1024};
    QTest::newRow("lower case") << "2g" << qint64{2048 * kMiB};
    QTest::newRow("zero") << "0" << qint64{-1};
    QTest::newRow("negative") << "-5M" << qint64{-1};
    QTest::newRow("empty") << "" << qint64{-1};
    QTest::newRow("unknown unit") << "700X" << qint64{-1};
    QTest::newRow("two numbers") << "700 800" << qint64{-1};
    QTest::newRow("beyond 16 TB") << "17T" << qint64{-1};
    QTest::newRow("16 TB") << "16T" << qint64{16LL * 1024 * 1024 * kMiB};
}

void TestSizeFit::readsSizes() {
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    const std::optional<std::int64_t> read = ReadFitSize(text);
    if (bytes < 0) {
        QVERIFY2(!read.has_value(), qPrintable(QString::number(read.value_or(0))));
    } else {
        QVERIFY(read.has_value());
        QCOMPARE(qint64{*read}, bytes);
    }
}

void TestSizeFit::deviceTarget() {
    // 1 MiB for the file system's records and 132 KiB for each file.
    QCOMPARE(DeviceFitTarget(100 * kMiB, 10), 99 * kMiB - 10 * 132 * 1024);
    QCOMPARE(DeviceFitTarget(100 * kMiB, 0), 99 * kMiB);
    QCOMPARE(DeviceFitTarget(kMiB, 3), std::int64_t{0});
}

void TestSizeFit::planFillsTheTarget_data() {
    QTest::addColumn<QStringList>("durations");
    QTest::addColumn<qint64>("targetMiB");
    QTest::newRow("three files, 30 MB")
        << QStringList{"00:01:00.0", "00:02:30.0", "00:00:20.0"} << qint64{30};
    QTest::newRow("one file, 5 MB") << QStringList{"00:00:40.0"} << qint64{5};
    QTest::newRow("ten files, 700 MB")
        << QStringList{"00:05:00.0", "00:03:00.0", "00:10:00.0", "00:01:00.0", "00:02:00.0",
                       "00:04:00.0", "00:06:00.0", "00:00:30.0", "00:07:00.0", "00:08:00.0"}
        << qint64{700};
}

void TestSizeFit::planFillsTheTarget() {
    QFETCH(QStringList, durations);
    QFETCH(qint64, targetMiB);
    const TFileInfoArray files = clips(durations);
    const TCommonConversionParameters p = test::mp4Settings(300);
    const TSizeFitPlan plan = TSizeFit::Plan(files, p, TFitRequest{targetMiB * kMiB});
    QVERIFY2(plan.Error.isEmpty(), qPrintable(plan.Error));
    QVERIFY(plan.Fit.has_value());
    const TSizeFit& fit = *plan.Fit;
    QCOMPARE(fit.FileCount(), durations.size());

    // The shares fill the target less the reserve for the encoder's misses, never more.
    const double target = static_cast<double>(targetMiB * kMiB);
    const double shares = static_cast<double>(sumOfShares(fit, files));
    QVERIFY2(shares <= target / (1 + TSizeFit::kTolerance) + 1,
             qPrintable(QString::number(shares)));
    QVERIFY2(shares >= 0.96 * target, qPrintable(QString::number(shares / target)));

    // One common rate, and each share is the size estimate's at that rate: the estimate is what
    // the run's own size display shows for the same settings.
    const double rate = fit.VideoKbps(0);
    QVERIFY(rate > 0);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const int index = static_cast<int>(i);
        QCOMPARE(fit.VideoKbps(index), rate);
        const TCommonConversionParameters own = fit.ParametersFor(index, p);
        QCOMPARE(own.VideoBitRate, rate);
        QVERIFY(!own.UseVideoBitRateFromDataBase);
        QCOMPARE(own.AudioBitRate, p.AudioBitRate);
        const std::optional<std::int64_t> estimate = EstimateOutputSize(files.at(i), own);
        QVERIFY(estimate.has_value());
        QVERIFY2(qAbs(*estimate - fit.ShareBytes(index)) <= 2,
                 qPrintable(QStringLiteral("%1 %2").arg(*estimate).arg(fit.ShareBytes(index))));
    }
    // A tenth of a kbit/s more on every file would go past the planned total.
    TCommonConversionParameters more = p;
    more.VideoBitRate = rate + 0.1;
    more.UseVideoBitRateFromDataBase = false;
    std::int64_t above = 0;
    for (qsizetype i = 0; i < files.size(); ++i) above += *EstimateOutputSize(files.at(i), more);
    QVERIFY(static_cast<double>(above) > shares);
}

void TestSizeFit::eachFileHasItsOwnTarget() {
    const TFileInfoArray files = clips({"00:01:00.0", "00:03:00.0"});
    const TCommonConversionParameters p = test::mp4Settings(300);
    const std::int64_t target = 8 * kMiB;
    // A record without a file between them takes no share.
    TFileInfoArray gap = files;
    gap.insert(1, TFileInfo());
    const TSizeFitPlan gapped = TSizeFit::Plan(gap, p, TFitRequest{target, TFitScope::EachFile});
    QVERIFY(gapped.Fit.has_value());
    QCOMPARE(gapped.Fit->FileCount(), 2);
    QVERIFY(gapped.Fit->Holds(0) && !gapped.Fit->Holds(1) && gapped.Fit->Holds(2));
    const TSizeFitPlan plan =
        TSizeFit::Plan(files, p, TFitRequest{target, TFitScope::EachFile, false});
    QVERIFY2(plan.Fit.has_value(), qPrintable(plan.Error));
    // Each file fills the target on its own: the shorter one at a higher rate.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(plan.Fit->ShareBytes(i) <= target);
        QVERIFY(plan.Fit->ShareBytes(i) >= 0.96 * static_cast<double>(target));
    }
    QVERIFY(plan.Fit->VideoKbps(0) > 2.5 * plan.Fit->VideoKbps(1));

    // On a device the room holds the whole list, whatever scope was asked.
    const TSizeFitPlan device =
        TSizeFit::Plan(files, p, TFitRequest{target, TFitScope::EachFile, true});
    QVERIFY2(device.Fit.has_value(), qPrintable(device.Error));
    QCOMPARE(device.Fit->Request().Scope, TFitScope::WholeList);
    QVERIFY(device.Fit->ShareBytes(0) + device.Fit->ShareBytes(1) <= target);
}

void TestSizeFit::ratesStayWithinTheDevice() {
    // A device whose encoder is kept to 750 kbit/s: a target that would give more leaves the
    // outputs under it, and says so before the run.
    const TFileInfoArray files = clips({"00:00:30.0"});
    TCommonConversionParameters p = test::mp4Settings(300);
    p.DeviceLimits.Known = true;
    p.DeviceLimits.MaxVideoKbps = 1000;
    const TSizeFitPlan plan = TSizeFit::Plan(files, p, TFitRequest{100 * kMiB});
    QVERIFY2(plan.Fit.has_value(), qPrintable(plan.Error));
    QCOMPARE(plan.Fit->VideoKbps(0), 750.0);
    QCOMPARE(plan.Notices.size(), 1);
    QVERIFY2(plan.Notices.first().contains(QStringLiteral("750 kbit/s")),
             qPrintable(plan.Notices.first()));
    // A target it fits well within gets no notice.
    const TSizeFitPlan fitting = TSizeFit::Plan(files, p, TFitRequest{2 * kMiB});
    QVERIFY(fitting.Fit.has_value());
    QVERIFY(fitting.Notices.isEmpty());
    QVERIFY(fitting.Fit->VideoKbps(0) < 750.0);
}

void TestSizeFit::tooSmallIsRefusedWithTheSizeThatFits_data() {
    QTest::addColumn<bool>("onDevice");
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("wording");
    QTest::newRow("whole list") << false << int(TFitScope::WholeList)
                                << "The files cannot fit into 1.0 MB";
    QTest::newRow("each file") << false << int(TFitScope::EachFile) << "clip1.avi cannot fit into";
    QTest::newRow("on the device") << true << int(TFitScope::WholeList)
                                   << "The files cannot fit on the device, which has room for";
}

void TestSizeFit::tooSmallIsRefusedWithTheSizeThatFits() {
    QFETCH(bool, onDevice);
    QFETCH(int, scope);
    QFETCH(QString, wording);
    // MPEG-4 at 320x240 and 25 frames a second is of no use below 0.06 bits a pixel: 115 kbit/s.
    const TFileInfoArray files = clips({"00:01:00.0", "00:10:00.0"});
    const TCommonConversionParameters p = test::mp4Settings(300);
    const TFitRequest request{kMiB, static_cast<TFitScope>(scope), onDevice};
    const TSizeFitPlan plan = TSizeFit::Plan(files, p, request);
    QVERIFY(!plan.Fit.has_value());
    QVERIFY2(plan.Error.startsWith(wording), qPrintable(plan.Error));
    QVERIFY(plan.LeastBytes > kMiB);
    QCOMPARE(plan.LeastBytes % kMiB, std::int64_t{0});  // whole megabytes
    const QString figure = QStringLiteral("%1 MB").arg(plan.LeastBytes / kMiB);
    QVERIFY2(plan.Error.contains(figure), qPrintable(plan.Error));

    // The figure given is enough, and a megabyte less is not.
    TFitRequest least = request;
    least.TargetBytes = plan.LeastBytes;
    const TSizeFitPlan fits = TSizeFit::Plan(files, p, least);
    QVERIFY2(fits.Fit.has_value(), qPrintable(fits.Error));
    // 640x360 in a 320x240 frame: a picture of 320x180 between bands.
    const std::optional<TOutputPicture> picture = OutputPictureOf(files.at(0), p);
    QVERIFY(picture.has_value());
    QCOMPARE(picture->Width, 320);
    QCOMPARE(picture->Height, 180);
    QCOMPARE(picture->FrameRate, 25.0);
    const double lowest = LowestUsefulVideoKbps(*picture, p.VideoCodec);
    QVERIFY(qAbs(lowest - 86.4) < 1e-9);
    for (int i = 0; i < 2; ++i) QVERIFY(fits.Fit->VideoKbps(i) >= lowest);
    least.TargetBytes = plan.LeastBytes - kMiB;
    QVERIFY(!TSizeFit::Plan(files, p, least).Fit.has_value());
}

void TestSizeFit::unknownLengthIsRefused() {
    TFileInfoArray files = clips({"00:01:00.0", "00:01:00.0"});
    files[1].Duration = QStringLiteral("N/A");
    const TSizeFitPlan plan =
        TSizeFit::Plan(files, test::mp4Settings(300), TFitRequest{100 * kMiB});
    QVERIFY(!plan.Fit.has_value());
    QVERIFY2(plan.Error.contains(QStringLiteral("clip1.avi")) &&
                 plan.Error.contains(QStringLiteral("length is not known")),
             qPrintable(plan.Error));
}

void TestSizeFit::differenceIsCarriedToTheFilesToCome_data() {
    QTest::addColumn<double>("madeOfShare");  // the first output's size against its share
    QTest::newRow("under") << 0.80;
    QTest::newRow("over within the tolerance") << 1.025;
    QTest::newRow("exact") << 1.0;
}

void TestSizeFit::differenceIsCarriedToTheFilesToCome() {
    QFETCH(double, madeOfShare);
    const TFileInfoArray files = clips({"00:02:00.0", "00:02:00.0", "00:02:00.0"});
    const TCommonConversionParameters p = test::mp4Settings(300);
    const std::int64_t target = 30 * kMiB;
    TSizeFitPlan plan = TSizeFit::Plan(files, p, TFitRequest{target});
    QVERIFY(plan.Fit.has_value());
    TSizeFit& fit = *plan.Fit;
    const double before = fit.VideoKbps(1);

    fit.Start(0);
    const auto made = static_cast<std::int64_t>(madeOfShare * fit.ShareBytes(0));
    const TSizeFit::Verdict verdict = fit.Finish(0, made, true);
    QVERIFY(!verdict.Redo);
    QCOMPARE(fit.ReachedBytes(), made);
    // What the first file left is shared by the two to come, and the plan still adds up.
    QCOMPARE(fit.VideoKbps(1), fit.VideoKbps(2));
    const double planned = static_cast<double>(made + fit.ShareBytes(1) + fit.ShareBytes(2));
    QVERIFY2(planned <= static_cast<double>(target), qPrintable(QString::number(planned)));
    QVERIFY2(planned >= 0.95 * static_cast<double>(target), qPrintable(QString::number(planned)));
    if (madeOfShare < 1) QVERIFY(fit.VideoKbps(1) > before);
    // Over the estimate: the encoder's measured excess lowers the rate of the files to come.
    if (madeOfShare > 1) QVERIFY(fit.VideoKbps(1) < before);

    // The rest at their shares ends the run within the target.
    for (int i = 1; i < 3; ++i) {
        fit.Start(i);
        QVERIFY(!fit.Finish(i, fit.ShareBytes(i), true).Redo);
    }
    QVERIFY(fit.Done());
    QVERIFY(fit.ReachedBytes() <= target);
    QVERIFY(fit.Missed().isEmpty());
}

void TestSizeFit::fileOverItsShareIsRedoneOnce() {
    const TFileInfoArray files = clips({"00:02:00.0", "00:02:00.0"});
    const TCommonConversionParameters p = test::mp4Settings(300);
    const std::int64_t target = 20 * kMiB;
    TSizeFitPlan plan = TSizeFit::Plan(files, p, TFitRequest{target});
    QVERIFY(plan.Fit.has_value());
    TSizeFit& fit = *plan.Fit;
    fit.Start(0);
    fit.Start(1);
    const double rate = fit.VideoKbps(1);
    const std::int64_t share = fit.ShareBytes(1);
    // The first file keeps to its share; the last one ends 20 % over: the run would miss.
    QVERIFY(!fit.Finish(0, fit.ShareBytes(0), true).Redo);
    const TSizeFit::Verdict first = fit.Finish(1, share * 6 / 5, true);
    QVERIFY(first.Redo);
    QVERIFY2(first.VideoKbps < rate, qPrintable(QString::number(first.VideoKbps)));
    QCOMPARE(fit.VideoKbps(1), first.VideoKbps);
    QCOMPARE(fit.ParametersFor(1, p).VideoBitRate, first.VideoKbps);
    QVERIFY(fit.Redone(1));
    QVERIFY(!fit.Done());
    QVERIFY(first.ShareBytes + fit.ReachedBytes() <= target);

    // The second attempt still misses: no third one, and the run says it missed.
    const TSizeFit::Verdict second = fit.Finish(1, share * 6 / 5, true);
    QVERIFY(!second.Redo);
    QVERIFY(fit.Done());
    QCOMPARE(fit.Missed(), (QList<int>{0, 1}));
    QVERIFY2(fit.SummaryText().contains(QStringLiteral(", over the 20.0 MB to fit into.")),
             qPrintable(fit.SummaryText()));
    QVERIFY2(fit.SummaryText().contains(QStringLiteral("1 file was converted again")),
             qPrintable(fit.SummaryText()));
}

void TestSizeFit::smallExcessIsNotRedone() {
    // Two files: the first ends 10 % over, but the second, not started yet, can take less.
    const TFileInfoArray files = clips({"00:02:00.0", "00:02:00.0"});
    TSizeFitPlan plan = TSizeFit::Plan(files, test::mp4Settings(300), TFitRequest{20 * kMiB});
    QVERIFY(plan.Fit.has_value());
    TSizeFit& fit = *plan.Fit;
    fit.Start(0);
    const double before = fit.VideoKbps(1);
    QVERIFY(!fit.Finish(0, fit.ShareBytes(0) * 11 / 10, true).Redo);
    QVERIFY(fit.VideoKbps(1) < before);
    QVERIFY(fit.ReachedBytes() + fit.ShareBytes(1) <= 20 * kMiB);
    // The last file ends 2.9 % over its share: kept, and the run is still within the target.
    fit.Start(1);
    QVERIFY(!fit.Finish(1, fit.ShareBytes(1) * 1029 / 1000, true).Redo);
    QVERIFY(fit.ReachedBytes() <= 20 * kMiB);
}

void TestSizeFit::failedFileLeavesItsRoomToTheOthers() {
    const TFileInfoArray files = clips({"00:02:00.0", "00:02:00.0", "00:02:00.0"});
    TSizeFitPlan plan = TSizeFit::Plan(files, test::mp4Settings(300), TFitRequest{30 * kMiB});
    QVERIFY(plan.Fit.has_value());
    TSizeFit& fit = *plan.Fit;
    const double before = fit.VideoKbps(1);
    fit.Start(0);
    // Failed: nothing kept, no redo, the room goes to the two others.
    QVERIFY(!fit.Finish(0, 0, false).Redo);
    QVERIFY(fit.VideoKbps(1) > 1.4 * before);
    QVERIFY(fit.ShareBytes(1) + fit.ShareBytes(2) <= 30 * kMiB);
}

void TestSizeFit::lastFileFarUnderIsRedoneHigher_data() {
    QTest::addColumn<double>("madeOfShare");  // the last output against its share
    QTest::addColumn<int>("scope");
    QTest::addColumn<bool>("redo");
    // Two files of one length: the last at half its share leaves the list near 75 %.
    QTest::newRow("half: again") << 0.5 << int(TFitScope::WholeList) << true;
    // At 85 % of its share the list still ends above 90 % of its target.
    QTest::newRow("85 %: kept") << 0.85 << int(TFitScope::WholeList) << false;
    // Each file on its own is not held to fill its size.
    QTest::newRow("each file: kept") << 0.5 << int(TFitScope::EachFile) << false;
}

void TestSizeFit::lastFileFarUnderIsRedoneHigher() {
    QFETCH(double, madeOfShare);
    QFETCH(int, scope);
    QFETCH(bool, redo);
    const TFileInfoArray files = clips({"00:02:00.0", "00:02:00.0"});
    const std::int64_t target = 20 * kMiB;
    TSizeFitPlan plan = TSizeFit::Plan(files, test::mp4Settings(300),
                                       TFitRequest{target, static_cast<TFitScope>(scope)});
    QVERIFY(plan.Fit.has_value());
    TSizeFit& fit = *plan.Fit;
    fit.Start(0);
    QVERIFY(!fit.Finish(0, fit.ShareBytes(0), true).Redo);
    fit.Start(1);
    const double rate = fit.VideoKbps(1);
    const auto made = static_cast<std::int64_t>(madeOfShare * fit.ShareBytes(1));
    const TSizeFit::Verdict verdict = fit.Finish(1, made, true);
    QCOMPARE(verdict.Redo, redo);
    if (!redo) {
        QVERIFY(fit.Done());
        return;
    }
    QVERIFY2(verdict.VideoKbps > 1.5 * rate, qPrintable(QString::number(verdict.VideoKbps)));
    // Aimed at what the list has left, less the reserve.
    QVERIFY(fit.ReachedBytes() + verdict.ShareBytes <= target);
    QVERIFY(fit.ReachedBytes() + verdict.ShareBytes >= 0.95 * static_cast<double>(target));
    // Once only: still under, it is kept.
    QVERIFY(!fit.Finish(1, made, true).Redo);
    QVERIFY(fit.Done());
}

void TestSizeFit::summary_data() {
    QTest::addColumn<int>("scope");
    QTest::addColumn<bool>("onDevice");
    QTest::addColumn<double>("madeOfShare");
    QTest::addColumn<QString>("text");
    QTest::newRow("kept") << int(TFitScope::WholeList) << false << 1.0
                          << "The outputs take %1 MB of the 20.0 MB to fit into.";
    QTest::newRow("kept on the device") << int(TFitScope::WholeList) << true << 1.0
                                        << "The outputs take %1 MB of the 20.0 MB the device had "
                                           "room for.";
    QTest::newRow("each kept") << int(TFitScope::EachFile) << false << 1.0
                               << "Each output is within the 20.0 MB it was to fit into (the "
                                  "largest takes %1 MB).";
}

void TestSizeFit::summary() {
    QFETCH(int, scope);
    QFETCH(bool, onDevice);
    QFETCH(double, madeOfShare);
    QFETCH(QString, text);
    const TFileInfoArray files = clips({"00:01:00.0", "00:02:00.0"});
    TSizeFitPlan plan =
        TSizeFit::Plan(files, test::mp4Settings(300),
                       TFitRequest{20 * kMiB, static_cast<TFitScope>(scope), onDevice});
    QVERIFY2(plan.Fit.has_value(), qPrintable(plan.Error));
    TSizeFit& fit = *plan.Fit;
    std::int64_t largest = 0;
    for (int i = 0; i < 2; ++i) {
        fit.Start(i);
        const auto made = static_cast<std::int64_t>(madeOfShare * fit.ShareBytes(i));
        largest = std::max(largest, made);
        QVERIFY(!fit.Finish(i, made, true).Redo);
    }
    const double shown =
        static_cast<double>(scope == int(TFitScope::EachFile) ? largest : fit.ReachedBytes()) /
        static_cast<double>(kMiB);
    QCOMPARE(fit.SummaryText(), text.arg(QString::number(shown, 'f', 1)));
}

// The end of a run kept to a size says what the outputs take, as a warning where they went over.
void TestSizeFit::endBoxSaysTheSize_data() {
    QTest::addColumn<bool>("missed");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("caption");
    QTest::newRow("kept") << false << false << false << "Conversion finished";
    QTest::newRow("over") << true << false << true << "Warning";
    QTest::newRow("stopped") << false << true << false << "Conversion stopped";
}

void TestSizeFit::endBoxSaysTheSize() {
    QFETCH(bool, missed);
    QFETCH(bool, stopped);
    QFETCH(bool, warning);
    QFETCH(QString, caption);
    ConversionRun::Summary summary;
    summary.converted = 2;
    summary.stopped = stopped;
    summary.notConverted = stopped ? 1 : 0;
    summary.sizeFit = QStringLiteral("The outputs take 9.0 MB of the 10.0 MB to fit into.");
    summary.sizeMissed = missed;
    const ConversionRun::EndMessage end = ConversionRun::EndMessageOf(summary, 3, QString());
    QVERIFY2(end.text.endsWith(summary.sizeFit), qPrintable(end.text));
    QCOMPARE(end.warning, warning);
    QCOMPARE(end.caption, caption);
    // Without a size, a run that went well says nothing at its end.
    summary.sizeFit.clear();
    summary.sizeMissed = false;
    QCOMPARE(ConversionRun::EndMessageOf(summary, 3, QString()).text.isEmpty(), !stopped);
}

QTEST_GUILESS_MAIN(TestSizeFit)
#include "tst_size_fit.moc"
