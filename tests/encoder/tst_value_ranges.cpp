// The numbers each typed value of a run can be: the field as it is typed, the value read, and the
// message for a value a device cannot take.

#include "encoder/ValueRanges.h"

#include <QtTest>

using namespace quenlix;

// Holds two judges of a number against each other: CheckTyping, which grades a text while it is
// being typed, and ValueProblem, which judges the finished text and words the message. Each table
// function names columns that the test of the same name fetches row by row, and one further test
// runs both judges over a shared list of samples. FrameSizeProblem is checked apart, because some
// codecs limit width and height as a pair. The enums are declared as metatypes because table
// columns are stored by metatype.
Q_DECLARE_METATYPE(quenlix::TValueField)
Q_DECLARE_METATYPE(quenlix::TTypingState)

class ValueRangesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typing_data();
    void typing();
    void everyAcceptableTextIsAValueInRange();
    void problems_data();
    void problems();
    void frameSizes_data();
    void frameSizes();
};

// Intermediate stands for a text that more typing can still turn into a value, Invalid for one
// that further digits cannot rescue. A number under the minimum is therefore Intermediate, while
// one over the maximum is Invalid.
void ValueRangesTest::typing_data() {
    QTest::addColumn<TValueField>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TTypingState>("state");
    const auto video = TValueField::VideoBitRate;
    const auto frame = TValueField::FrameRate;
    const auto sampling = TValueField::Sampling;
    const auto volume = TValueField::Volume;
    const auto width = TValueField::Width;
    const auto ok = TTypingState::Acceptable;
    const auto more = TTypingState::Intermediate;
    const auto no = TTypingState::Invalid;
    // An empty field has to stay Intermediate, or the user could not clear it to type another
    // number.
    QTest::newRow("empty") << video << "" << more;
    QTest::newRow("letters") << video << "abc" << no;
    QTest::newRow("a sign") << video << "-1.5" << no;
    QTest::newRow("the issue's text") << video << "abc-1.5x" << no;
    QTest::newRow("a unit after it") << video << "1.5x" << no;
    QTest::newRow("decimal point") << video << "1.5" << ok;
    QTest::newRow("decimal comma") << video << "128,5" << ok;
    QTest::newRow("two separators") << video << "1.5.2" << no;
    QTest::newRow("separator last") << video << "128." << more;
    QTest::newRow("separator alone") << video << "." << more;
    QTest::newRow("separator first") << video << ".5" << more;
    QTest::newRow("three decimals") << frame << "23.976" << ok;
    // The count of decimals is limited, not just the value: 23.9760 equals the accepted 23.976 and
    // is still refused.
    QTest::newRow("four decimals") << frame << "23.9760" << no;
    // The range starts at 1, so 0 is not complete, yet it is not refused outright either.
    QTest::newRow("zero bit rate") << video << "0" << more;
    QTest::newRow("frame rate 240") << frame << "240" << ok;
    QTest::newRow("frame rate 241") << frame << "241" << no;
    QTest::newRow("frame rate 1000") << frame << "1000" << no;
    // With three decimals allowed, 240.001 is the smallest step over the limit of 240, so the
    // fraction must take part in the comparison.
    QTest::newRow("frame rate 240.001") << frame << "240.001" << no;
    // 2205 is under the minimum of 8000, but one more digit makes it 22050, the next row.
    QTest::newRow("sampling on the way") << sampling << "2205" << more;
    QTest::newRow("sampling") << sampling << "22050" << ok;
    QTest::newRow("sampling with decimals") << sampling << "22050.5" << no;
    // 220505 is already over 96000 and another digit only makes it larger, so it is Invalid rather
    // than Intermediate.
    QTest::newRow("sampling too high") << sampling << "220505" << no;
    // Unlike the bit rate, the volume has a range that includes 0, so the same text is complete
    // here.
    QTest::newRow("volume 0") << volume << "0" << ok;
    QTest::newRow("volume 1000") << volume << "1000" << ok;
    QTest::newRow("volume 1001") << volume << "1001" << no;
    // Typing refuses a blank, although ValueProblem takes a finished text with blanks around it ("
    // 384 " in the problems table).
    QTest::newRow("width blank") << width << " 320" << no;
    QTest::newRow("width 8") << width << "8" << more;
    QTest::newRow("width 16384") << width << "16384" << ok;
    QTest::newRow("width 16385") << width << "16385" << no;
}

void ValueRangesTest::typing() {
    QFETCH(TValueField, field);
    QFETCH(QString, text);
    QFETCH(TTypingState, state);
    QCOMPARE(CheckTyping(field, text), state);
}

// Whatever the typing lets through as complete is a value the launch checks take.
void ValueRangesTest::everyAcceptableTextIsAValueInRange() {
    // Limits of several fields (16, 240, 1000, 8000, 16384, 96000, 100000) are mixed with
    // fractions in both notations, so that each field has to accept some samples and refuse
    // others. Keep that mix when changing the list.
    const QStringList samples = {"0",     "1",     "7.95", "12,2",   "15",     "16",    "24",
                                 "29.97", "240",   "256",  "1000",   "8000",   "22050", "44100",
                                 "96000", "16384", "0.5",  "99,999", "100000", "3072"};
    for (TValueField field :
         {TValueField::VideoBitRate, TValueField::AudioBitRate, TValueField::FrameRate,
          TValueField::Sampling, TValueField::Width, TValueField::Height, TValueField::Volume}) {
        int accepted = 0;
        for (const QString& text : samples) {
            const bool acceptable = CheckTyping(field, text) == TTypingState::Acceptable;
            // No codecs are passed, because CheckTyping knows none: the two can only agree on the
            // ranges that hold without a device.
            const bool valid = !ValueProblem(field, text).has_value();
            // Equality tests both directions. Intermediate counts as not acceptable, so "0" as a
            // video bit rate agrees with the problem that ValueProblem reports for it.
            QVERIFY2(acceptable == valid,
                     qPrintable(QStringLiteral("%1 in %2").arg(text, ValueFieldName(field))));
            accepted += acceptable;
        }
        // A field that refused every sample, or accepted every one, could pass the comparison
        // above without its limits being tried.
        QVERIFY2(accepted > 0, qPrintable(ValueFieldName(field)));
        QVERIFY2(accepted < samples.size(), qPrintable(ValueFieldName(field)));
    }
}

// The expected messages are complete texts, so a change to a label, a unit, a limit or the wording
// in ValueProblem has to be repeated here. A text that reads as a number is quoted bare in a range
// message; one that does not is put in quotation marks.
void ValueRangesTest::problems_data() {
    QTest::addColumn<TValueField>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<QString>("problem");  // empty: none

    // With no codec named, the general range of the field applies.
    const QString none;
    // A minus sign still reads as a number here and gives the range message, whereas CheckTyping
    // refuses a sign at once.
    QTest::newRow("frame rate -5") << TValueField::FrameRate << "-5" << none << none
                                   << "Please input valid FrameRate: -5 is not from 1 to 240 fps";
    QTest::newRow("frame rate 1000")
        << TValueField::FrameRate << "1000" << none << none
        << "Please input valid FrameRate: 1000 is not from 1 to 240 fps";
    QTest::newRow("frame rate with a comma")
        << TValueField::FrameRate << "29,97" << none << none << "";
    QTest::newRow("video bit rate 0")
        << TValueField::VideoBitRate << "0" << none << none
        << "Please input valid Video BitRate: 0 is not from 1 to 100000 kbit/s";
    QTest::newRow("video bit rate in words")
        << TValueField::VideoBitRate << "abc-1.5x" << none << none
        << "Please input valid Video BitRate: \"abc-1.5x\" is not a number";
    // 1e3 would be 1000 and in range, so this row shows that the notation itself is refused.
    QTest::newRow("exponent") << TValueField::VideoBitRate << "1e3" << none << none
                              << "Please input valid Video BitRate: \"1e3\" is not a number";
    QTest::newRow("blanks around") << TValueField::VideoBitRate << " 384 " << none << none << "";
    // 22050.5 lies between 8000 and 96000; what fails is the fraction, and the message has to say
    // so instead of naming the range.
    QTest::newRow("sampling 22050.5")
        << TValueField::Sampling << "22050.5" << none << none
        << "Please input valid Sampling: \"22050.5\" is not a whole number";
    QTest::newRow("sampling 4000")
        << TValueField::Sampling << "4000" << none << none
        << "Please input valid Sampling: 4000 is not from 8000 to 96000 Hz";
    QTest::newRow("volume -20") << TValueField::Volume << "-20" << none << none
                                << "Please input valid Volume level: -20 is not from 0 to 1000 %";
    QTest::newRow("height 0")
        << TValueField::Height << "0" << none << none
        << "Please input valid Resolution heigth: 0 is not from 16 to 16384 pixels";
    // What the device's encoders narrow.
    QTest::newRow("WMA sound below 24 kbit/s")
        << TValueField::AudioBitRate << "16"
        << "wmv2"
        << "wmav2"
        << "Please input valid Audio BitRate: 16 is not from 24 to 3072 kbit/s, which the "
           "device's wmav2 sound takes";
    // The narrowed minimum is inclusive: 16 fails in the row before, 24 passes.
    QTest::newRow("WMA sound at 24 kbit/s") << TValueField::AudioBitRate << "24"
                                            << "wmv2"
                                            << "wmav2"
                                            << "";
    // The 16 refused for wmav2 passes for aac, so the narrowing depends on the audio codec and not
    // on the field alone.
    QTest::newRow("AAC sound at 16 kbit/s") << TValueField::AudioBitRate << "16"
                                            << "mpeg4"
                                            << "aac"
                                            << "";
    // 321 is well inside 16 to 16384, so only the codec's demand for even sizes can refuse it.
    QTest::newRow("odd width for H.264")
        << TValueField::Width << "321"
        << "libx264"
        << "aac"
        << "Please input valid Resolution width: 321 is odd; the device's libx264 video takes "
           "even sizes only";
    QTest::newRow("odd height for WMV")
        << TValueField::Height << "241"
        << "wmv2"
        << "wmav2"
        << "Please input valid Resolution heigth: 241 is odd; the device's wmv2 video takes even "
           "sizes only";
    QTest::newRow("odd width for MPEG-4") << TValueField::Width << "321"
                                          << "mpeg4"
                                          << "aac"
                                          << "";
    // 20000 is even, so the general range must be checked for a known codec too, and its message
    // carries no mention of the device.
    QTest::newRow("even width too large for H.264")
        << TValueField::Width << "20000"
        << "libx264"
        << "aac"
        << "Please input valid Resolution width: 20000 is not from 16 to 16384 pixels";
}

void ValueRangesTest::problems() {
    QFETCH(TValueField, field);
    QFETCH(QString, text);
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);
    QFETCH(QString, problem);
    // No problem becomes the empty string, which lets one comparison serve both the refused and
    // the accepted rows.
    QCOMPARE(ValueProblem(field, text, videoCodec, audioCodec).value_or(QString()), problem);
}

void ValueRangesTest::frameSizes_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("problem");
    QTest::newRow("H.263 QCIF") << "h263" << 176 << 144 << "";
    QTest::newRow("H.263 CIF") << "h263" << 352 << 288 << "";
    QTest::newRow("H.263 QVGA") << "h263" << 320 << 240
                                << "Please input valid Resolution: the device's h263 video makes "
                                   "only 128x96, 176x144, 352x288, 704x576 and 1408x1152, not "
                                   "320x240";
    // 144 and 176 both occur in the list of sizes, but only as 176x144: the sides are matched as
    // an ordered pair.
    QTest::newRow("H.263 sides swapped") << "h263" << 144 << 176
                                         << "Please input valid Resolution: the device's h263 "
                                            "video makes only 128x96, 176x144, 352x288, 704x576 "
                                            "and 1408x1152, not 144x176";
    QTest::newRow("MPEG-4 any size") << "mpeg4" << 320 << 240 << "";
    QTest::newRow("no device") << "" << 123 << 45 << "";
}

void ValueRangesTest::frameSizes() {
    QFETCH(QString, codec);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, problem);
    QCOMPARE(FrameSizeProblem(width, height, codec).value_or(QString()), problem);
    // The sizes offered for a codec must themselves pass the check. For a codec whose list is
    // empty the loop has nothing to try.
    for (const QSize& size : FixedFrameSizes(codec))
        QVERIFY(!FrameSizeProblem(size.width(), size.height(), codec));
}

// No application object is created, so tests added here cannot use widgets or an event loop.
QTEST_APPLESS_MAIN(ValueRangesTest)
#include "tst_value_ranges.moc"
