// The choices with names keep the numbers they are shown and stored by: a list's positions, a
// radio group's order, the stored settings and the bytes of the run's parameters.

#include "encoder/Choices.h"
#include "encoder/ConversionParameters.h"
#include "encoder/LevelCaps.h"

#include <QTest>

using namespace quenlix;

namespace {

// Every choice of `Choice` by its code, and nothing beyond the codes.
template <typename Choice>
void checkCodes(const QList<Choice>& choices) {
    QCOMPARE(ChoiceCount(Choice{}), int(choices.size()));
    for (qsizetype code = 0; code < choices.size(); ++code) {
        QCOMPARE(CodeOf(choices.at(code)), int(code));
        QCOMPARE(ChoiceOf<Choice>(int(code)), std::optional<Choice>(choices.at(code)));
    }
    for (const int outside : {-1, int(choices.size()), 255, 1000}) {
        QVERIFY2(!ChoiceOf<Choice>(outside), qPrintable(QString::number(outside)));
    }
}

}  // namespace

class TestChoices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedNumbers();
    void recordStartsWithTheFirstOfEach();
    void levelCapsOnlyForTheLevels();
};

// The numbers of "CheckOverwrites", "Zoom", "Resolution", "AudioVolume", "VideoQuality" and the
// record's bytes, in the order the window lists the choices.
void TestChoices::storedNumbers() {
    checkCodes<TOverwriteMode>({TOverwriteMode::Ask, TOverwriteMode::Replace, TOverwriteMode::Skip,
                                TOverwriteMode::NewName});
    checkCodes<TDestinationMode>(
        {TDestinationMode::BesideSource, TDestinationMode::DestinationFolder});
    checkCodes<TZoomMode>({TZoomMode::FitToScreen, TZoomMode::FullScreen});
    checkCodes<TResolutionType>({TResolutionType::Original, TResolutionType::Custom});
    checkCodes<TVolumeChoice>({TVolumeChoice::Original, TVolumeChoice::Custom});
    checkCodes<TQualityLevel>(
        {TQualityLevel::Best, TQualityLevel::Good, TQualityLevel::Medium, TQualityLevel::Low});
    QCOMPARE(QLatin1String(QualityLevelNames[CodeOf(TQualityLevel::Medium)]), "Medium");
    QCOMPARE(QLatin1String(ZoomModeNames[CodeOf(TZoomMode::FullScreen)]), "Full Screen");
    // A byte each, as the record has always held them.
    QCOMPARE(sizeof(TOverwriteMode), sizeof(std::uint8_t));
    QCOMPARE(sizeof(TQualityLevel), sizeof(std::uint8_t));
}

void TestChoices::recordStartsWithTheFirstOfEach() {
    const TCommonConversionParameters p;
    QCOMPARE(p.OverwriteMode, TOverwriteMode::Ask);
    QCOMPARE(p.DestinationMode, TDestinationMode::BesideSource);
    QCOMPARE(p.ZoomMode, TZoomMode::FitToScreen);
    QCOMPARE(p.ResolutionType, TResolutionType::Original);
    QCOMPARE(p.VideoQuality, TQualityLevel::Best);
    QCOMPARE(p.AudioQuality, TQualityLevel::Best);
}

// A code outside the levels (a list without a selection gives 255) has no caps, so it caps
// nothing; each level's caps shrink from "Best" to "Low".
void TestChoices::levelCapsOnlyForTheLevels() {
    QVERIFY(!LevelCaps(-1));
    QVERIFY(!LevelCaps(QualityLevelCount));
    QVERIFY(!LevelCaps(static_cast<TQualityLevel>(255)));
    for (int level = 1; level < QualityLevelCount; ++level) {
        const TLevelCaps above = *LevelCaps(level - 1);
        const TLevelCaps caps = *LevelCaps(static_cast<TQualityLevel>(level));
        QVERIFY(caps.FrameRate < above.FrameRate);
        QVERIFY(caps.VideoBitRate < above.VideoBitRate);
        QVERIFY(caps.AudioBitRate < above.AudioBitRate);
        QVERIFY(caps.Sampling <= above.Sampling);
        QVERIFY(caps.Channels <= above.Channels);
    }
}

QTEST_GUILESS_MAIN(TestChoices)
#include "tst_choices.moc"
