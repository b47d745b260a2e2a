// The output size estimate: the rates a file is converted at (from the settings or the source,
// capped by the level; the audio codecs that do not follow the requested rate), the size from
// rates, duration and container, and the size texts.

#include "TestSupport.h"
#include "encoder/OutputSizeEstimate.h"

#include <QLocale>
#include <QtTest>

using namespace quenlix;

namespace {

TFileInfo clip(const QString& duration = QStringLiteral("00:00:10.0")) {
    return test::describedClip(QStringLiteral("/media/clip.avi"), duration);
}

TCommonConversionParameters settings(const QString& format, const QString& audioCodec) {
    TCommonConversionParameters p = test::mp4Settings(300);
    p.AudioCodec = audioCodec;
    p.FileFormat = format;
    return p;
}

}  // namespace

class TestOutputSize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void rates_data();
    void rates();
    void sizeIsRatesTimesDurationPlusOverhead_data();
    void sizeIsRatesTimesDurationPlusOverhead();
    void noEstimateWithoutDurationOrCommand();
    void rateControlStart_data();
    void rateControlStart();
    void everyDeviceContainerIsMeasured_data();
    void everyDeviceContainerIsMeasured();
    void runSizeSumsTheFiles();
    void sizeTexts_data();
    void sizeTexts();
    void diskFullMessage_data();
    void diskFullMessage();
};

void TestOutputSize::rates_data() {
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<bool>("videoFromSource");
    QTest::addColumn<bool>("audioFromSource");
    QTest::addColumn<int>("quality");
    QTest::addColumn<double>("requestedAudio");
    QTest::addColumn<bool>("sourceHasAudio");
    QTest::addColumn<double>("video");
    QTest::addColumn<double>("audio");

    QTest::newRow("as set") << "aac" << false << false << 0 << 64.0 << true << 300.0 << 64.0;
    // The source's 800 kbit/s, capped at "Best" (256) and "Low" (32); its 128 kbit/s sound
    // capped at 64 and 16.
    QTest::newRow("from source, Best")
        << "aac" << true << true << 0 << 0.0 << true << 256.0 << 64.0;
    QTest::newRow("from source, Low") << "aac" << true << true << 3 << 0.0 << true << 32.0 << 16.0;
    // Uncompressed sound: 22050 Hz x 2 channels x 16 bits, whatever the requested rate.
    QTest::newRow("pcm") << "pcm_s16le" << false << false << 0 << 64.0 << true << 300.0 << 705.6;
    QTest::newRow("pcm u8") << "pcm_u8" << false << false << 0 << 64.0 << true << 300.0 << 352.8;
    // AMR writes one of its modes, the highest 12.2 kbit/s.
    QTest::newRow("amr above its modes")
        << "libopencore_amrnb" << false << false << 0 << 32.0 << true << 300.0 << 12.2;
    QTest::newRow("amr between modes")
        << "libopencore_amrnb" << false << false << 0 << 5.0 << true << 300.0 << 5.15;
    QTest::newRow("no sound in the source")
        << "aac" << false << false << 0 << 64.0 << false << 300.0 << 0.0;
}

void TestOutputSize::rates() {
    QFETCH(QString, audioCodec);
    QFETCH(bool, videoFromSource);
    QFETCH(bool, audioFromSource);
    QFETCH(int, quality);
    QFETCH(double, requestedAudio);
    QFETCH(bool, sourceHasAudio);
    QFETCH(double, video);
    QFETCH(double, audio);

    TFileInfo info = clip();
    if (!sourceHasAudio) info.AudioCodec.clear();
    TCommonConversionParameters p = settings(QStringLiteral("mp4"), audioCodec);
    p.UseVideoBitRateFromDataBase = videoFromSource;
    p.UseAudioBitRateFromDataBase = audioFromSource;
    if (videoFromSource) p.VideoBitRate = 0;
    p.AudioBitRate = requestedAudio;
    p.VideoQuality = static_cast<TQualityLevel>(quality);
    p.AudioQuality = static_cast<TQualityLevel>(quality);

    const std::optional<TOutputRates> rates = OutputRates(info, p);
    QVERIFY(rates.has_value());
    QCOMPARE(rates->VideoKbps, video);
    QVERIFY2(qAbs(rates->AudioKbps - audio) < 1e-9, qPrintable(QString::number(rates->AudioKbps)));
}

void TestOutputSize::sizeIsRatesTimesDurationPlusOverhead_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<double>("seconds");
    QTest::newRow("mp4, 10 s") << "mp4"
                               << "00:00:10.0" << 10.0;
    QTest::newRow("avi, 1 h") << "avi"
                              << "01:00:00.0" << 3600.0;
    QTest::newRow("3gp, 0.5 s") << "3gp"
                                << "00:00:00.5" << 0.5;
    QTest::newRow("matroska, 90.4 s") << "matroska"
                                      << "00:01:30.4" << 90.4;
}

void TestOutputSize::sizeIsRatesTimesDurationPlusOverhead() {
    QFETCH(QString, format);
    QFETCH(QString, duration);
    QFETCH(double, seconds);
    const TCommonConversionParameters p = settings(format, QStringLiteral("aac"));
    const std::optional<std::int64_t> bytes = EstimateOutputSize(clip(duration), p);
    QVERIFY(bytes.has_value());
    const TContainerOverhead overhead = ContainerOverhead(format);
    // 300 + 64 kbit/s for the duration and the MPEG-4 encoder's start, in bytes, then the
    // container's share.
    const double expected = 364.0 * 1000.0 / 8.0 * (seconds + RateControlStartSeconds("mpeg4")) +
                            overhead.FixedBytes + overhead.BytesPerSecond * seconds;
    QVERIFY2(qAbs(double(*bytes) - expected) <= 1.0,
             qPrintable(QStringLiteral("%1 against %2").arg(*bytes).arg(expected)));
    // The container adds something: an output is never smaller than its streams.
    QVERIFY(*bytes > 364.0 * 1000.0 / 8.0 * seconds);
}

void TestOutputSize::noEstimateWithoutDurationOrCommand() {
    const TCommonConversionParameters p = settings(QStringLiteral("mp4"), QStringLiteral("aac"));
    QVERIFY(!EstimateOutputSize(clip(QStringLiteral("N/A")), p).has_value());
    // Fit to Screen needs the source's picture size to build the command.
    TFileInfo noSize = clip();
    noSize.Resolution = QStringLiteral("unknown");
    QVERIFY(!EstimateOutputSize(noSize, p).has_value());
    QVERIFY(EstimateOutputSize(clip(), p).has_value());
}

void TestOutputSize::rateControlStart_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("overshoots");
    // FFmpeg's MPEG video family overshoots at the start; x264, x265 and MJPEG keep to the rate.
    for (const char* codec : {"mpeg4", "h263", "wmv2", "MPEG4"})
        QTest::newRow(codec) << QString::fromLatin1(codec) << true;
    for (const char* codec : {"libx264", "libx265", "mjpeg"})
        QTest::newRow(codec) << QString::fromLatin1(codec) << false;
}

void TestOutputSize::rateControlStart() {
    QFETCH(QString, codec);
    QFETCH(bool, overshoots);
    QCOMPARE(RateControlStartSeconds(codec) > 0, overshoots);
    // The same file with another encoder of the same rates differs by exactly that start.
    TCommonConversionParameters p = settings(QStringLiteral("mp4"), QStringLiteral("aac"));
    p.VideoCodec = codec;
    TCommonConversionParameters x264 = p;
    x264.VideoCodec = QStringLiteral("libx264");
    const double difference =
        double(*EstimateOutputSize(clip(), p) - *EstimateOutputSize(clip(), x264));
    QVERIFY(qAbs(difference - RateControlStartSeconds(codec) * 364.0 * 1000.0 / 8.0) <= 1.0);
}

void TestOutputSize::everyDeviceContainerIsMeasured_data() {
    QTest::addColumn<QString>("format");
    // The formats the device files use.
    for (const char* format : {"mp4", "3gp", "psp", "ipod", "avi", "asf", "matroska"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestOutputSize::everyDeviceContainerIsMeasured() {
    QFETCH(QString, format);
    const TContainerOverhead overhead = ContainerOverhead(format);
    QVERIFY(overhead.FixedBytes > 0);
    QVERIFY(overhead.BytesPerSecond > 0);
    // Any letter case names the same container.
    const TContainerOverhead upper = ContainerOverhead(format.toUpper());
    QCOMPARE(upper.FixedBytes, overhead.FixedBytes);
    QCOMPARE(upper.BytesPerSecond, overhead.BytesPerSecond);
}

void TestOutputSize::runSizeSumsTheFiles() {
    const TCommonConversionParameters p = settings(QStringLiteral("mp4"), QStringLiteral("aac"));
    const TFileInfoArray files{clip(QStringLiteral("00:00:10.0")), clip(QStringLiteral("N/A")),
                               clip(QStringLiteral("00:00:20.0"))};
    int unknown = -1;
    const std::int64_t total = EstimateRunSize(files, p, &unknown);
    QCOMPARE(unknown, 1);  // the unreadable duration
    QCOMPARE(total, *EstimateOutputSize(files.at(0), p) + *EstimateOutputSize(files.at(2), p));
}

void TestOutputSize::sizeTexts_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("words");
    constexpr qint64 MiB = 1024 * 1024;
    QTest::newRow("12.3 MiB") << qint64(12.3 * MiB) << "12.3 mb"
                              << "12 MB";
    QTest::newRow("840 MiB") << 840 * MiB << "840 mb"
                             << "840 MB";
    QTest::newRow("half a MiB") << MiB / 2 << "0.5 mb"
                                << "512 KB";
    QTest::newRow("1.2 GiB") << qint64(1.2 * 1024 * MiB) << "1229 mb"
                             << "1.2 GB";
    QTest::newRow("640 MiB") << 640 * MiB << "640 mb"
                             << "640 MB";
    QTest::newRow("5 MiB") << 5 * MiB << "5 mb"
                           << "5 MB";
}

void TestOutputSize::sizeTexts() {
    QFETCH(qint64, bytes);
    QFETCH(QString, panel);
    QFETCH(QString, words);
    QCOMPARE(PanelSizeText(bytes), panel);
    QCOMPARE(SizeText(bytes), words);
}

void TestOutputSize::diskFullMessage_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("full");
    QTest::newRow("write") << "The disk is full: cannot write the output (No space left on device)"
                           << true;
    QTest::newRow("close") << "The disk is full: cannot close the output (Disk quota exceeded)"
                           << true;
    QTest::newRow("other write failure") << "Cannot write the output: Input/output error" << false;
    QTest::newRow("input") << "Invalid data found when processing input" << false;
    QTest::newRow("empty") << "" << false;
}

void TestOutputSize::diskFullMessage() {
    QFETCH(QString, line);
    QFETCH(bool, full);
    QCOMPARE(IsDiskFullMessage(line), full);
}

QTEST_GUILESS_MAIN(TestOutputSize)
#include "tst_output_size.moc"
