// The values a quality level shows: the profile's own, or the level's placeholder with its
// from-source flag, and how the channel count sets the channel buttons.

#include "encoder/ExecuteStringCalculator.h"
#include "mainwindow/QualityLevels.h"

#include <QTest>

using namespace quenlix;

Q_DECLARE_METATYPE(quenlix::TChannelChoice)

namespace {

// A model whose every level gives every value, so a placeholder can only come from a level
// made empty on purpose.
TDeviceModel fullModel() {
    TDeviceModel m;
    m.Name = QStringLiteral("Phone");
    m.ResolutionX = QStringLiteral("176");
    m.ResolutionY = QStringLiteral("144");
    for (int level = 0; level < QualityLevelCount; ++level) {
        TQuality& q = m.Level(level);
        q.Video.BitRate = QString::number(1000 + level);
        q.Video.FrameRate = QString::number(25 - level) + QStringLiteral(".5");
        q.Audio.BitRate = QString::number(200 + level);
        q.Audio.Sampling = QString::number(44100 + level);
        q.Audio.Channels = 2;
    }
    return m;
}

}  // namespace

class TestQualityLevels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placeholders_data();
    void placeholders();
    void profileValuesWin_data();
    void profileValuesWin();
    void channels_data();
    void channels();
    void levelsOutsideTheListChangeNothing();
    void shownAndApplied_data();
    void shownAndApplied();
};

void TestQualityLevels::placeholders_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("videoBitRate");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<QString>("audioBitRate");
    QTest::addColumn<QString>("sampling");
    QTest::addColumn<TChannelChoice>("channel");

    QTest::newRow("Best") << 0 << "256"
                          << "30"
                          << "64"
                          << "22050" << TChannelChoice::Stereo;
    QTest::newRow("Good") << 1 << "128"
                          << "15"
                          << "32"
                          << "8000" << TChannelChoice::Mono;
    QTest::newRow("Medium") << 2 << "64"
                            << "8"
                            << "24"
                            << "8000" << TChannelChoice::Mono;
    QTest::newRow("Low") << 3 << "32"
                         << "4"
                         << "16"
                         << "8000" << TChannelChoice::Mono;
}

// A model without any level value shows the placeholders, every flag set.
void TestQualityLevels::placeholders() {
    QFETCH(int, level);
    QFETCH(QString, videoBitRate);
    QFETCH(QString, frameRate);
    QFETCH(QString, audioBitRate);
    QFETCH(QString, sampling);
    QFETCH(TChannelChoice, channel);

    const TDeviceModel empty;
    const auto video = VideoLevelValues(empty, level);
    QVERIFY(video);
    QCOMPARE(video->BitRate, videoBitRate);
    QCOMPARE(video->FrameRate, frameRate);
    QVERIFY(video->UseVideoBitRateFromDataBase);
    QVERIFY(video->UseFrameRateFromDataBase);

    const auto audio = AudioLevelValues(empty, level);
    QVERIFY(audio);
    QCOMPARE(audio->BitRate, audioBitRate);
    QCOMPARE(audio->Sampling, sampling);
    QCOMPARE(audio->Channels, channel);
    QVERIFY(audio->UseAudioBitRateFromDataBase);
    QVERIFY(audio->UseSamplingFromDataBase);
    QVERIFY(audio->UseChannelsCountFromDataBase);

    const auto placeholders = LevelPlaceholders(level);
    QVERIFY(placeholders);
    QCOMPARE(placeholders->Sampling, sampling);
    QCOMPARE(placeholders->Channels, channel == TChannelChoice::Stereo ? 2 : 1);
}

void TestQualityLevels::profileValuesWin_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("emptied");  // the one value the profile lacks at that level
    for (int level = 0; level < QualityLevelCount; ++level) {
        for (const char* value : {"", "VideoBitRate", "FrameRate", "AudioBitRate", "Sampling"}) {
            QTest::addRow("%s without %s", QualityLevelNames[level], *value ? value : "nothing")
                << level << QString::fromLatin1(value);
        }
    }
}

// Each value is the profile's where it has one; exactly the missing one is the placeholder and
// raises its flag, and the other levels' values never leak in.
void TestQualityLevels::profileValuesWin() {
    QFETCH(int, level);
    QFETCH(QString, emptied);

    TDeviceModel model = fullModel();
    TQuality& q = model.Level(level);
    if (emptied == "VideoBitRate") q.Video.BitRate.clear();
    if (emptied == "FrameRate") q.Video.FrameRate.clear();
    if (emptied == "AudioBitRate") q.Audio.BitRate.clear();
    if (emptied == "Sampling") q.Audio.Sampling.clear();
    const TLevelPlaceholders placeholders = *LevelPlaceholders(level);
    const TQuality original = fullModel().Level(level);

    const TVideoLevelValues video = *VideoLevelValues(model, level);
    QCOMPARE(video.BitRate,
             emptied == "VideoBitRate" ? placeholders.VideoBitRate : original.Video.BitRate);
    QCOMPARE(video.UseVideoBitRateFromDataBase, emptied == "VideoBitRate");
    QCOMPARE(video.FrameRate,
             emptied == "FrameRate" ? placeholders.FrameRate : original.Video.FrameRate);
    QCOMPARE(video.UseFrameRateFromDataBase, emptied == "FrameRate");

    const TAudioLevelValues audio = *AudioLevelValues(model, level);
    QCOMPARE(audio.BitRate,
             emptied == "AudioBitRate" ? placeholders.AudioBitRate : original.Audio.BitRate);
    QCOMPARE(audio.UseAudioBitRateFromDataBase, emptied == "AudioBitRate");
    QCOMPARE(audio.Sampling,
             emptied == "Sampling" ? placeholders.Sampling : original.Audio.Sampling);
    QCOMPARE(audio.UseSamplingFromDataBase, emptied == "Sampling");
    QCOMPARE(audio.Channels, TChannelChoice::Stereo);
    QVERIFY(!audio.UseChannelsCountFromDataBase);
}

void TestQualityLevels::channels_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("count");
    QTest::addColumn<TChannelChoice>("choice");
    QTest::addColumn<bool>("fromSource");

    QTest::newRow("Best, no count: Stereo") << 0 << 0 << TChannelChoice::Stereo << true;
    QTest::newRow("Good, no count: Mono") << 1 << 0 << TChannelChoice::Mono << true;
    QTest::newRow("Low, no count: Mono") << 3 << 0 << TChannelChoice::Mono << true;
    QTest::newRow("Best, 1: Mono") << 0 << 1 << TChannelChoice::Mono << false;
    QTest::newRow("Medium, 1: Mono") << 2 << 1 << TChannelChoice::Mono << false;
    QTest::newRow("Low, 2: Stereo") << 3 << 2 << TChannelChoice::Stereo << false;
    QTest::newRow("Best, 6: buttons kept") << 0 << 6 << TChannelChoice::Keep << false;
    QTest::newRow("Good, -1: buttons kept") << 1 << -1 << TChannelChoice::Keep << false;
}

void TestQualityLevels::channels() {
    QFETCH(int, level);
    QFETCH(int, count);
    QFETCH(TChannelChoice, choice);
    QFETCH(bool, fromSource);

    TDeviceModel model = fullModel();
    model.Level(level).Audio.Channels = count;
    const TAudioLevelValues audio = *AudioLevelValues(model, level);
    QCOMPARE(audio.Channels, choice);
    QCOMPARE(audio.UseChannelsCountFromDataBase, fromSource);
}

void TestQualityLevels::levelsOutsideTheListChangeNothing() {
    for (int level : {-1, 4, 255}) {
        QVERIFY(!VideoLevelValues(fullModel(), level));
        QVERIFY(!AudioLevelValues(fullModel(), level));
        QVERIFY(!LevelPlaceholders(level));
    }
}

void TestQualityLevels::shownAndApplied_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("appliedSampling");
    QTest::newRow("Best") << 0 << "22050";
    QTest::newRow("Good") << 1 << "8000";
    QTest::newRow("Medium") << 2 << "8000";
    QTest::newRow("Low") << 3 << "8000";
}

// A level without values: the boxes show its placeholders, and a run of a source above every
// cap gets those same values on its command line, all taken from the one row of the level: what
// the window shows is what the run applies, the sampling below "Best" included.
void TestQualityLevels::shownAndApplied() {
    QFETCH(int, level);
    QFETCH(QString, appliedSampling);
    const TDeviceModel empty;
    const TVideoLevelValues video = *VideoLevelValues(empty, level);
    const TAudioLevelValues audio = *AudioLevelValues(empty, level);

    TExecStrCalculator calculator;
    TFileInfo& source = calculator.FileInfo;
    source.Resolution = QStringLiteral("640x480");
    source.FrameRate = 60;
    source.BitRate = 5000;
    source.AudioBitRate = 320;
    source.Sampling = 48000;
    source.Channels = 2;
    TCommonConversionParameters& p = calculator.Parameters;
    p.FileFormat = QStringLiteral("mp4");
    p.VideoCodec = QStringLiteral("mpeg4");
    p.AudioCodec = QStringLiteral("aac");
    p.Width = 320;
    p.Height = 240;
    p.Volume = 100;
    p.VideoQuality = static_cast<TQualityLevel>(level);
    p.AudioQuality = static_cast<TQualityLevel>(level);
    p.UseVideoBitRateFromDataBase = video.UseVideoBitRateFromDataBase;
    p.UseFrameRateFromDataBase = video.UseFrameRateFromDataBase;
    p.UseAudioBitRateFromDataBase = audio.UseAudioBitRateFromDataBase;
    p.UseSamplingFromDataBase = audio.UseSamplingFromDataBase;
    p.UseChannelsCountFromDataBase = audio.UseChannelsCountFromDataBase;
    calculator.SourceFile = QStringLiteral("/video/clip.avi");
    calculator.DestinationFile = QStringLiteral("/video/clip.mp4");
    const QStringList arguments = calculator.CalculateCommand().Arguments;
    const auto after = [&arguments](const char* option) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    };

    QCOMPARE(after("-r"), video.FrameRate);
    QCOMPARE(after("-b"), video.BitRate + 'k');
    QCOMPARE(after("-ab"), audio.BitRate + 'k');
    QCOMPARE(after("-ac"), audio.Channels == TChannelChoice::Stereo ? "2" : "1");
    QCOMPARE(after("-ar"), appliedSampling);
    QCOMPARE(audio.Sampling, appliedSampling);
}

QTEST_GUILESS_MAIN(TestQualityLevels)
#include "tst_qualitylevels.moc"
