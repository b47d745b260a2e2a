// Launching a run without a window: the checks of the window's fields in their order, and the
// run's parameters filled from fields that passed them.

#include "session/ConversionLaunch.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using namespace quenlix;

namespace {

// Fields that pass every check: a model chosen, every value typed, outputs to `folder`.
TDeviceSideFields goodFields(const QString& folder) {
    // Rows and tests change a few of these values and expect the outcome of that change alone. The
    // folder has to exist, because check 14 refuses a missing one while outputs go to a folder.
    TDeviceSideFields f;
    f.FileCount = 3;
    f.CurrentDeviceType = 2;
    f.ManufacturerText = QStringLiteral("Nokia");
    f.ManufacturerIndex = 4;
    f.ModelText = QStringLiteral("N95");
    f.ModelIndex = 1;
    f.VideoQuality = 3;
    f.AudioQuality = 1;
    f.VideoBitRate = QStringLiteral("384");
    f.FrameRate = QStringLiteral("29.97");
    f.AudioBitRate = QStringLiteral("96");
    f.Sampling = QStringLiteral("44100");
    // Stereo keeps its default, so a row that says "Mono=0" leaves no channel chosen and expects
    // check 7; a stereo row has to clear this one and set the other.
    f.MonoChecked = true;
    f.ZoomIndex = 1;
    f.ZoomText = QStringLiteral("Full Screen");
    f.ResolutionType = 1;
    // Both sizes are even and within 16 to 16384, so they pass without a model. As a pair they are
    // not among the sizes an h263 model takes, and deviceRanges_data() relies on that for check
    // 26.
    f.ResolutionX = QStringLiteral("320");
    f.ResolutionY = QStringLiteral("240");
    f.VolumeSelect = 1;
    f.VolumeLevel = QStringLiteral("250");
    // These two go as a pair: this setting is expected to give destination mode 1, and the
    // opposite one mode 0 with the folder left unchecked.
    f.PreserveFilesLocation = false;
    f.SaveFilesToFolder = true;
    f.DestPath = folder;
    f.OverwriteChoice = 2;
    f.DeleteAfterConversion = true;
    // fill() expects this flag and the one above to reach the run, as DeleteSource and
    // KeepOriginalDates.
    f.SetConvertedAsOriginal = true;
    return f;
}

// The flags move together, so "Flags=1" in a row marks both bit rates, the frame rate, the
// sampling and the channel count as taken from the source at once.
void setAllFlags(TDeviceSideFields& f, bool on) {
    f.FromSource.VideoBitRate = on;
    f.FromSource.AudioBitRate = on;
    f.FromSource.FrameRate = on;
    f.FromSource.Sampling = on;
    f.FromSource.ChannelsCount = on;
}

// Changes of the good fields by name ("Field=text"); "%folder%" and "%file%" stand for an
// existing folder and an existing file, "%missing%" for a folder that does not exist.
void apply(TDeviceSideFields& f, const QStringList& changes, const QString& folder) {
    using Setter = std::function<void(TDeviceSideFields&, const QString&)>;
    // Builds a setter from a pointer to a member and captures the pointer by value, so the setter
    // stays valid after this call returns. The text is stored as it stands, and "Model=" therefore
    // empties the field.
    auto text = [](QString TDeviceSideFields::*field) -> Setter {
        return [field](TDeviceSideFields& r, const QString& v) { r.*field = v; };
    };
    // Just "1" sets the flag; another text, the empty one included, clears it.
    auto flag = [](bool TDeviceSideFields::*field) -> Setter {
        return [field](TDeviceSideFields& r, const QString& v) { r.*field = v == "1"; };
    };
    // The keys are the names rows may use, and they are not always the member names: "Zoom"
    // changes ZoomText and leaves ZoomIndex alone, "Dest" changes DestPath. A new name in a row
    // needs an entry here.
    const std::map<QString, Setter> setters = {
        {"FileCount", [](TDeviceSideFields& r, const QString& v) { r.FileCount = v.toInt(); }},
        {"DeviceType",
         [](TDeviceSideFields& r, const QString& v) { r.CurrentDeviceType = v.toInt(); }},
        {"Manufacturer", text(&TDeviceSideFields::ManufacturerText)},
        {"Model", text(&TDeviceSideFields::ModelText)},
        {"VideoBitRate", text(&TDeviceSideFields::VideoBitRate)},
        {"FrameRate", text(&TDeviceSideFields::FrameRate)},
        {"AudioBitRate", text(&TDeviceSideFields::AudioBitRate)},
        {"Sampling", text(&TDeviceSideFields::Sampling)},
        {"Stereo", flag(&TDeviceSideFields::StereoChecked)},
        {"Mono", flag(&TDeviceSideFields::MonoChecked)},
        {"Zoom", text(&TDeviceSideFields::ZoomText)},
        {"X", text(&TDeviceSideFields::ResolutionX)},
        {"Y", text(&TDeviceSideFields::ResolutionY)},
        {"Volume", text(&TDeviceSideFields::VolumeLevel)},
        {"Preserve", flag(&TDeviceSideFields::PreserveFilesLocation)},
        {"ToFolder", flag(&TDeviceSideFields::SaveFilesToFolder)},
        {"Dest", text(&TDeviceSideFields::DestPath)},
        {"Flags", [](TDeviceSideFields& r, const QString& v) { setAllFlags(r, v == "1"); }},
    };
    // Changes are applied in the order given, so a later one for the same field wins.
    for (const QString& change : changes) {
        // The first '=' splits name from value: "X=8" gives "X" and "8", while "Dest=" gives
        // "Dest" and an empty text.
        const qsizetype eq = change.indexOf('=');
        QString value = change.mid(eq + 1);
        value.replace("%folder%", folder);
        value.replace("%file%", folder + "/a-file");
        // Nothing here creates this folder, so the path stays missing for the whole run.
        value.replace("%missing%", folder + "/no-such-folder");
        const auto setter = setters.find(change.left(eq));
        // Has to come before the setter is used, since an unknown name leaves the iterator at
        // end(). By default a failing QVERIFY2 records the failure and returns from apply() only;
        // the calling test goes on with the changes made so far.
        QVERIFY2(setter != setters.end(), qPrintable(change));
        setter->second(f, value);
    }
}

}  // namespace

// Qt Test runs the private slots as tests and calls a slot once for each row of the slot with the
// same name and "_data". The tests first run CheckConversionFields() on changed good fields, and
// those about filling then pass the fields to FillConversionParameters(), whose result is empty on
// success and an error text otherwise.
class TestConversionLaunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void checks_data();
    void checks();
    void fill_data();
    void fill();
    void flaggedValuesBecomeZero();
    void failedFillStopsAtTheField();
    void deviceRanges_data();
    void deviceRanges();
    void separatorAddedOnce_data();
    void separatorAddedOnce();
    void deviceLimitsGoToTheRun();

private:
    // One temporary folder serves all the tests as the existing destination and is removed when
    // the object is destroyed. Tests may add to it but must leave "a-file" in place and
    // "no-such-folder" missing.
    QTemporaryDir dir_;
};

// Qt Test calls this before the tests and skips them if it fails, so they can count on the folder
// and the file.
void TestConversionLaunch::initTestCase() {
    QVERIFY(dir_.isValid());
    // The target of "%file%": a path that exists without being a folder, which check 14 has to
    // tell apart from a real one.
    QVERIFY(test::writeFile(dir_.filePath("a-file"), "x"));
}

void TestConversionLaunch::checks_data() {
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("locale");
    // The number of the check that refuses the fields, or 0 with an empty message when they pass.
    // Numbers follow the order of the checks, so with several faults the lowest one is expected.
    QTest::addColumn<int>("number");
    // Compared as a whole, so the spelling and the units here have to match the text of the launch
    // checks letter for letter.
    QTest::addColumn<QString>("message");

    const QString c = QStringLiteral("C");
    QTest::newRow("all good") << QStringList() << c << 0 << "";
    // Each check alone.
    QTest::newRow("1 empty list") << QStringList{"FileCount=0"} << c << 1
                                  << "Please add files to conversion list";
    QTest::newRow("2 no device type")
        << QStringList{"DeviceType=0"} << c << 2 << "Please select device type";
    // Empties the text while ManufacturerIndex stays 4, so the check has to go by the text. The
    // row for the model does the same with ModelIndex at 1.
    QTest::newRow("3 no manufacturer")
        << QStringList{"Manufacturer="} << c << 3 << "Please select device manufacturer";
    QTest::newRow("4 no model") << QStringList{"Model="} << c << 4 << "Please select device model";
    QTest::newRow("5 no audio bit rate")
        << QStringList{"AudioBitRate="} << c << 5 << "Please enter Audio Bitrate";
    QTest::newRow("6 no sampling") << QStringList{"Sampling="} << c << 6 << "Please enter Sampling";
    QTest::newRow("7 no channels") << QStringList{"Mono=0"} << c << 7 << "Please enter Chanels";
    QTest::newRow("8 no video bit rate")
        << QStringList{"VideoBitRate="} << c << 8 << "Please enter Video Bitrate";
    QTest::newRow("9 no frame rate")
        << QStringList{"FrameRate="} << c << 9 << "Please enter FrameRate";
    QTest::newRow("10 no volume") << QStringList{"Volume="} << c << 10
                                  << "Please enter Volume level";
    QTest::newRow("11 no zoom") << QStringList{"Zoom="} << c << 11 << "Please enter Zoom mode";
    QTest::newRow("12 no width") << QStringList{"X="} << c << 12 << "Please enter Resolution width";
    QTest::newRow("13 no height") << QStringList{"Y="} << c << 13
                                  << "Please enter Resolution heigth";
    QTest::newRow("14 missing folder")
        << QStringList{"Dest=%missing%"} << c << 14 << "Please enter correct Destination Path";
    // Worth a row of its own, because QDir takes an empty path for the current folder, which
    // exists.
    QTest::newRow("14 empty folder")
        << QStringList{"Dest="} << c << 14 << "Please enter correct Destination Path";
    QTest::newRow("14 a file, not a folder")
        << QStringList{"Dest=%file%"} << c << 14 << "Please enter correct Destination Path";
    QTest::newRow("15 video bit rate")
        << QStringList{"VideoBitRate=fast"} << c << 15 << "Please input valid Video BitRate";
    // A number followed by other characters does not count as a number.
    QTest::newRow("16 audio bit rate")
        << QStringList{"AudioBitRate=96k"} << c << 16 << "Please input valid Audio BitRate";
    QTest::newRow("17 frame rate")
        << QStringList{"FrameRate=30/1001"} << c << 17 << "Please input valid FrameRate";
    // 22050.5 is a number, but the sampling has to be a whole one; the bit rates and the frame
    // rate may have decimals.
    QTest::newRow("18 fractional sampling")
        << QStringList{"Sampling=22050.5"} << c << 18 << "Please input valid Sampling";
    QTest::newRow("18 word sampling")
        << QStringList{"Sampling=high"} << c << 18 << "Please input valid Sampling";

    // Numbers out of what their settings can be, after every check of presence and form, each
    // message naming its field.
    QTest::newRow("19 video bit rate 0")
        << QStringList{"VideoBitRate=0"} << c << 19
        << "Please input valid Video BitRate: 0 is not from 1 to 100000 kbit/s";
    QTest::newRow("20 audio bit rate too high")
        << QStringList{"AudioBitRate=5000"} << c << 20
        << "Please input valid Audio BitRate: 5000 is not from 1 to 3072 kbit/s";
    QTest::newRow("21 frame rate -5")
        << QStringList{"FrameRate=-5"} << c << 21
        << "Please input valid FrameRate: -5 is not from 1 to 240 fps";
    QTest::newRow("21 frame rate 1000")
        << QStringList{"FrameRate=1000"} << c << 21
        << "Please input valid FrameRate: 1000 is not from 1 to 240 fps";
    // The comma reads as a decimal point, so the value is 240.5, half a frame above the limit. The
    // message quotes the text as typed, comma included.
    QTest::newRow("21 frame rate with a comma, too high")
        << QStringList{"FrameRate=240,5"} << c << 21
        << "Please input valid FrameRate: 240,5 is not from 1 to 240 fps";
    QTest::newRow("22 sampling 0") << QStringList{"Sampling=0"} << c << 22
                                   << "Please input valid Sampling: 0 is not from 8000 to 96000 Hz";
    QTest::newRow("23 width 8") << QStringList{"X=8"} << c << 23
                                << "Please input valid Resolution width: 8 is not from 16 to 16384 "
                                   "pixels";
    QTest::newRow("24 height 20000")
        << QStringList{"Y=20000"} << c << 24
        << "Please input valid Resolution heigth: 20000 is not from 16 to 16384 pixels";
    QTest::newRow("25 volume -20")
        << QStringList{"Volume=-20"} << c << 25
        << "Please input valid Volume level: -20 is not from 0 to 1000 %";
    // Both are out of range; check 19 comes before 21, whatever the order of the changes in the
    // row.
    QTest::newRow("video before frame rate")
        << QStringList{"FrameRate=0", "VideoBitRate=0"} << c << 19
        << "Please input valid Video BitRate: 0 is not from 1 to 100000 kbit/s";
    // The frame rate alone would give 21, but a sampling that is not a number stops at 18, before
    // any range is looked at.
    QTest::newRow("form before range")
        << QStringList{"FrameRate=0", "Sampling=high"} << c << 18 << "Please input valid Sampling";
    // Without the flags these values would be refused by checks 19 to 22. With them the numbers
    // still have to be well formed, but their ranges no longer matter.
    QTest::newRow("values taken from the source are not checked")
        << QStringList{"Flags=1", "VideoBitRate=0", "AudioBitRate=0", "FrameRate=1000",
                       "Sampling=0"}
        << c << 0 << "";
    // No flag stands for the size, so its range holds with the flags set too.
    QTest::newRow("flags: width still checked")
        << QStringList{"Flags=1", "X=0"} << c << 23
        << "Please input valid Resolution width: 0 is not from 16 to 16384 pixels";

    // What passes.
    QTest::newRow("edges of the ranges")
        << QStringList{"VideoBitRate=1", "FrameRate=240", "Sampling=96000", "AudioBitRate=3072",
                       "X=16",           "Y=16384",       "Volume=0"}
        << c << 0 << "";
    // The same folder gives 14 while outputs go to it; here it is not used, so its absence does
    // not matter.
    QTest::newRow("missing folder, outputs beside sources")
        << QStringList{"Dest=%missing%", "Preserve=1", "ToFolder=0"} << c << 0 << "";
    // This shows only that the text is accepted: 12,5 misread as 125 would also lie within 1 to
    // 240. That it becomes 12.5 is shown by fill_data().
    QTest::newRow("decimal comma")
        << QStringList{"VideoBitRate=128,5", "FrameRate=12,5"} << c << 0 << "";
    QTest::newRow("decimal comma where comma is the separator")
        << QStringList{"VideoBitRate=128,5", "FrameRate=12,5"} << "de_DE" << 0 << "";
    QTest::newRow("stereo only") << QStringList{"Mono=0", "Stereo=1"} << c << 0 << "";

    // The order when several fail: the first in the list wins.
    QTest::newRow("empty list before everything")
        << QStringList{"FileCount=0", "DeviceType=0", "Model=", "Volume=", "Sampling=x"} << c << 1
        << "Please add files to conversion list";
    QTest::newRow("device type before manufacturer")
        << QStringList{"DeviceType=0", "Manufacturer=", "Model="} << c << 2
        << "Please select device type";
    // The frame rate is missing (9) and the video bit rate malformed (15). Missing values are
    // reported first, even for a field that comes later among the numbers.
    QTest::newRow("presence before validity")
        << QStringList{"VideoBitRate=fast", "FrameRate="} << c << 9 << "Please enter FrameRate";
    QTest::newRow("audio before video")
        << QStringList{"VideoBitRate=", "AudioBitRate="} << c << 5 << "Please enter Audio Bitrate";
    QTest::newRow("folder before numbers") << QStringList{"Dest=%missing%", "Sampling=1.5"} << c
                                           << 14 << "Please enter correct Destination Path";
    QTest::newRow("height before folder")
        << QStringList{"Y=", "Dest=%missing%"} << c << 13 << "Please enter Resolution heigth";

    // The flags skip checks 5 to 9, never 15 to 18.
    QTest::newRow("flags: empty values and no channel skip 5 to 9")
        << QStringList{"Flags=1", "AudioBitRate=", "Sampling=",
                       "Mono=0",  "VideoBitRate=", "FrameRate="}
        << c << 15 << "Please input valid Video BitRate";
    // With the flags set the fields still need well-formed numbers, though the run will not use
    // them, and no channel has to be chosen.
    QTest::newRow("flags: placeholders pass")
        << QStringList{"Flags=1",      "Mono=0",          "VideoBitRate=256",
                       "FrameRate=30", "AudioBitRate=64", "Sampling=22050"}
        << c << 0 << "";
    QTest::newRow("flags: volume still checked")
        << QStringList{"Flags=1", "Mono=0", "Volume="} << c << 10 << "Please enter Volume level";
    QTest::newRow("flags: sampling value still checked")
        << QStringList{"Flags=1", "Sampling=22050.5"} << c << 18 << "Please input valid Sampling";
}

void TestConversionLaunch::checks() {
    QFETCH(QStringList, changes);
    QFETCH(QString, locale);
    QFETCH(int, number);
    QFETCH(QString, message);

    // Has to be in place before the check reads the numbers, since the rows differ in the default
    // locale under which that happens.
    test::ScopedDefaultLocale scoped{QLocale(locale)};
    TDeviceSideFields fields = goodFields(dir_.path());
    apply(fields, changes, dir_.path());
    const TLaunchCheck check = CheckConversionFields(fields);
    QCOMPARE(check.Number, number);
    QCOMPARE(check.Message, message);
    QCOMPARE(check.Passed(), number == 0);
    if (number != 0) {
        // Checks 1 to 4, about the list and the choice of device, ask for the question icon; from
        // 5 on it must be off. It is not compared when the fields pass.
        QCOMPARE(check.QuestionIcon, number <= 4);
    }
}

void TestConversionLaunch::fill_data() {
    // The columns hold what the rows vary. fill() compares the height, the modes, the codecs and
    // the rest with fixed values from goodFields() and the model, so a row must not change those.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<double>("videoBitRate");
    QTest::addColumn<double>("frameRate");
    QTest::addColumn<double>("audioBitRate");
    QTest::addColumn<int>("sampling");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("volume");

    QTest::newRow("typed values") << QStringList() << 384.0 << 29.97 << 96.0 << 44100 << 1 << 320
                                  << 250;
    // The row runs in the C locale, where the comma is not the decimal separator, and 128,5 must
    // still arrive as 128.5.
    QTest::newRow("decimal commas") << QStringList{"VideoBitRate=128,5", "FrameRate=12,5"} << 128.5
                                    << 12.5 << 96.0 << 44100 << 1 << 320 << 250;
    QTest::newRow("stereo") << QStringList{"Mono=0", "Stereo=1"} << 384.0 << 29.97 << 96.0 << 44100
                            << 2 << 320 << 250;
    // Blanks before or after a whole number are dropped: " 8000 " passes the checks and arrives as
    // 8000.
    QTest::newRow("blanks around whole numbers")
        << QStringList{"Sampling= 8000 ", "X= 176", "Volume= 20"} << 384.0 << 29.97 << 96.0 << 8000
        << 1 << 176 << 20;
}

void TestConversionLaunch::fill() {
    QFETCH(QStringList, changes);
    QFETCH(double, videoBitRate);
    QFETCH(double, frameRate);
    QFETCH(double, audioBitRate);
    QFETCH(int, sampling);
    QFETCH(int, channels);
    QFETCH(int, width);
    QFETCH(int, volume);

    test::ScopedDefaultLocale scoped{QLocale::c()};
    TDeviceSideFields fields = goodFields(dir_.path());
    apply(fields, changes, dir_.path());
    // The filling is meant for fields that passed the checks, so a row that fails them stops here
    // and not at a puzzling value below.
    QVERIFY(CheckConversionFields(fields).Passed());
    TDeviceModel model;
    // The fields were checked without this model. With an h263 model 320x240 would be refused by
    // check 26, whereas the filling takes the size as it is.
    model.VideoCodec = QStringLiteral("h263");
    model.AudioCodec = QStringLiteral("libopencore_amrnb");
    model.FileFormat = QStringLiteral("3gp");
    TCommonConversionParameters p;
    p.UseVideoBitRateFromDataBase = true;  // the fields' flags replace these
    QCOMPARE(FillConversionParameters(fields, model, 1234, p), std::nullopt);

    // QCOMPARE allows doubles a small relative difference, so 29.97 need not match to the last
    // bit.
    QCOMPARE(p.VideoBitRate, videoBitRate);
    QCOMPARE(p.FrameRate, frameRate);
    QCOMPARE(p.AudioBitRate, audioBitRate);
    QCOMPARE(p.Sampling, sampling);
    QCOMPARE(int(p.Channels), channels);
    QCOMPARE(p.Width, width);
    QCOMPARE(p.Height, 240);
    QCOMPARE(p.Volume, volume);
    QCOMPARE(int(p.ZoomMode), 1);
    QCOMPARE(int(p.ResolutionType), 1);
    QCOMPARE(int(p.OverwriteMode), 2);
    QCOMPARE(int(p.DestinationMode), 1);
    // The folder was typed without a separator at its end, and the filling adds one.
    QCOMPARE(p.DestinationFolder, dir_.path() + "/");
    QCOMPARE(int(p.VideoQuality), 3);
    QCOMPARE(int(p.AudioQuality), 1);
    QVERIFY(p.DeleteSource);
    QVERIFY(p.KeepOriginalDates);
    QCOMPARE(p.VideoCodec, QStringLiteral("h263"));
    QCOMPARE(p.AudioCodec, QStringLiteral("libopencore_amrnb"));
    QCOMPARE(p.FileFormat, QStringLiteral("3gp"));
    QCOMPARE(p.TotalDuration, 1234);
    // Set to true before the filling, so false here shows that the flag was written and not just
    // left at its default.
    QVERIFY(!p.UseVideoBitRateFromDataBase);
    QVERIFY(!p.UseChannelsCountFromDataBase);
}

// Flagged values go to the run as 0 and the channel count keeps what it was; outputs beside their
// sources leave the folder as it was; a model the store does not hold gives empty codecs.
void TestConversionLaunch::flaggedValuesBecomeZero() {
    TDeviceSideFields fields = goodFields(dir_.path());
    setAllFlags(fields, true);
    fields.MonoChecked = false;
    // Unflagged, this choice would give 2 channels. The run starts with 1 below, so finding 1
    // afterwards shows that the flag kept the choice out.
    fields.StereoChecked = true;
    fields.PreserveFilesLocation = true;
    fields.SaveFilesToFolder = false;
    // The zoom text is still "Full Screen", which satisfies check 11; the mode in the run comes
    // from the index and must be 0.
    fields.ZoomIndex = 0;
    QVERIFY(CheckConversionFields(fields).Passed());

    TCommonConversionParameters p;
    p.Channels = 1;
    // 99 is neither the typed values nor 0, so a field that the filling skipped would show up.
    p.VideoBitRate = p.FrameRate = p.AudioBitRate = 99;
    p.Sampling = 99;
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = QStringLiteral("/earlier/");
    // Must be overwritten even though the model is empty, otherwise the codec of an earlier run
    // would remain.
    p.VideoCodec = QStringLiteral("earlier");
    QCOMPARE(FillConversionParameters(fields, TDeviceModel(), 0, p), std::nullopt);
    QCOMPARE(p.VideoBitRate, 0.0);
    QCOMPARE(p.FrameRate, 0.0);
    QCOMPARE(p.AudioBitRate, 0.0);
    QCOMPARE(p.Sampling, 0);
    QCOMPARE(int(p.Channels), 1);
    QVERIFY(p.UseVideoBitRateFromDataBase && p.UseAudioBitRateFromDataBase &&
            p.UseFrameRateFromDataBase && p.UseSamplingFromDataBase &&
            p.UseChannelsCountFromDataBase);
    QCOMPARE(int(p.DestinationMode), 0);
    QCOMPARE(p.DestinationFolder, QStringLiteral("/earlier/"));
    QCOMPARE(int(p.ZoomMode), 0);
    QVERIFY(p.VideoCodec.isEmpty() && p.AudioCodec.isEmpty() && p.FileFormat.isEmpty());
}

// A width, height or volume that is not a whole number passes the launch checks; a whole number
// out of its range is refused by them (23 width, 24 height, naming the field). Either stops the
// filling there with a message naming the field and the text.
void TestConversionLaunch::failedFillStopsAtTheField() {
    struct Case {
        const char* field;
        const char* text;
        const char* label;
        int check;  // the launch check that refuses it; 0 for none
    };
    // The range checks look at whole numbers only: "0" and "-240" are refused by them, while "abc"
    // and "320.5" pass on to the filling. "1e3" would be 1000 as a decimal number, yet it is no
    // whole number in this form.
    const Case cases[] = {
        {"X", "abc", "Resolution width", 0},   {"X", "0", "Resolution width", 23},
        {"X", "320.5", "Resolution width", 0}, {"Y", "-240", "Resolution heigth", 24},
        {"Y", "0", "Resolution heigth", 24},   {"Volume", "abc", "Volume level", 0},
        {"Volume", "1e3", "Volume level", 0},
    };
    // The cases are not rows, so each message carries the change, such as "X=320.5", to tell which
    // one failed.
    for (const Case& c : cases) {
        const QString where = QStringLiteral("%1=%2").arg(c.field, c.text);
        TDeviceSideFields fields = goodFields(dir_.path());
        apply(fields, {where}, dir_.path());
        const TLaunchCheck check = CheckConversionFields(fields);
        QVERIFY2(check.Number == c.check, qPrintable(where + QStringLiteral(": ") + check.Message));
        if (c.check != 0)
            QVERIFY2(check.Message.contains(QLatin1String(c.label)), qPrintable(where));
        TCommonConversionParameters p;
        // 7 marks the values as untouched; neither the good fields nor the cases contain it.
        p.Width = p.Height = p.Volume = 7;
        // Called even when the check has refused the fields, because the filling must stop at such
        // a value by itself.
        const std::optional<QString> error = FillConversionParameters(fields, TDeviceModel(), 5, p);
        QVERIFY2(error, qPrintable(where));
        // The message has to quote the typed text in single quotes, as in '320.5'.
        QVERIFY2(error->contains(QLatin1String(c.label)) &&
                     error->contains(QStringLiteral("'%1'").arg(c.text)),
                 qPrintable(*error));
        // Filled before the failing field, untouched after it.
        QCOMPARE(p.AudioBitRate, 96.0);
        // Holds for each case: a bad width or height stops the filling before the volume, and a
        // bad volume is not stored. The duration of 5 passed in and the folder mode of the good
        // fields come later still, so both keep their defaults.
        QCOMPARE(p.Volume, 7);
        QCOMPARE(p.TotalDuration, 0);
        QVERIFY(p.VideoCodec.isEmpty());
        QCOMPARE(int(p.DestinationMode), 0);
    }
}

// What the selected model's encoders take narrows the checks of the values.
void TestConversionLaunch::deviceRanges_data() {
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    // 16 is within the general 1 to 3072; the model raises the lower limit to 24 and leaves the
    // upper one.
    QTest::newRow("WMA sound at 16 kbit/s")
        << "wmv2"
        << "wmav2" << QStringList{"AudioBitRate=16"} << 20
        << "Please input valid Audio BitRate: 16 is not from 24 to 3072 kbit/s, which the device's "
           "wmav2 sound takes";
    // The range narrowed by the model is skipped for a flagged value, just like the general one.
    QTest::newRow("WMA sound at 16 kbit/s taken from the source")
        << "wmv2"
        << "wmav2" << QStringList{"AudioBitRate=16", "Flags=1"} << 0 << "";
    QTest::newRow("AAC sound at 16 kbit/s") << "mpeg4"
                                            << "aac" << QStringList{"AudioBitRate=16"} << 0 << "";
    // 321 is inside the range, so the refusal comes from the encoder's need for even sizes, under
    // the width's own number 23.
    QTest::newRow("H.264 with an odd width")
        << "libx264"
        << "aac" << QStringList{"X=321"} << 23
        << "Please input valid Resolution width: 321 is odd; the device's libx264 video takes "
           "even sizes only";
    // Width and height are each fine alone; check 26 judges them as a pair.
    QTest::newRow("H.263 at 320x240")
        << "h263"
        << "aac" << QStringList() << 26
        << "Please input valid Resolution: the device's h263 video makes only 128x96, 176x144, "
           "352x288, 704x576 and 1408x1152, not 320x240";
    QTest::newRow("H.263 at 176x144")
        << "h263"
        << "libopencore_amrnb" << QStringList{"X=176", "Y=144"} << 0 << "";
    // The pair cannot be judged without a number, so the check lets it through and the error comes
    // from FillConversionParameters().
    QTest::newRow("H.263 with a width that is no number: the filling names it")
        << "h263"
        << "aac" << QStringList{"X=abc"} << 0 << "";
}

void TestConversionLaunch::deviceRanges() {
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);
    QFETCH(QStringList, changes);
    QFETCH(int, number);
    QFETCH(QString, message);
    TDeviceSideFields fields = goodFields(dir_.path());
    apply(fields, changes, dir_.path());
    TDeviceModel model;
    model.VideoCodec = videoCodec;
    model.AudioCodec = audioCodec;
    const TLaunchCheck check = CheckConversionFields(fields, model);
    QCOMPARE(check.Number, number);
    QCOMPARE(check.Message, message);
    // Without a model the general ranges hold, which these values are within.
    QVERIFY(CheckConversionFields(fields).Passed());
}

void TestConversionLaunch::separatorAddedOnce_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("without") << "%folder%/Out"
                             << "%folder%/Out/";
    QTest::newRow("with") << "%folder%/Out/"
                          << "%folder%/Out/";
}

void TestConversionLaunch::separatorAddedOnce() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // mkpath() also succeeds when the folder is already there, so the second row can repeat it.
    // The folder has to exist for check 14 to pass.
    QVERIFY(QDir(dir_.path()).mkpath("Out"));
    TDeviceSideFields fields = goodFields(dir_.path());
    fields.DestPath = typed.replace("%folder%", dir_.path());
    QVERIFY(CheckConversionFields(fields).Passed());
    TCommonConversionParameters p;
    QCOMPARE(FillConversionParameters(fields, TDeviceModel(), 0, p), std::nullopt);
    QCOMPARE(p.DestinationFolder, expected.replace("%folder%", dir_.path()));
}

// The model's limits go to the run with its name; limits that cannot be read give no run, and
// the message says which; a model without limits gives a run without them.
void TestConversionLaunch::deviceLimitsGoToTheRun() {
    TDeviceSideFields fields = goodFields(dir_.path());
    QVERIFY(CheckConversionFields(fields).Passed());
    TDeviceModel model;
    model.Name = QStringLiteral("N95");
    model.VideoCodec = QStringLiteral("mpeg4");
    model.AudioCodec = QStringLiteral("aac");
    model.FileFormat = QStringLiteral("mp4");
    // The texts are assigned by position, so a change in the order of the members would shift them
    // without notice: "4a" is the level and "4000" the highest video bit rate, as the comparisons
    // below confirm.
    model.Limits = {"exact", "no",    "simple", "4a",  "640", "480", "4000",
                    "30",    "48000", "2",      "yes", "no",  "no"};
    TCommonConversionParameters p;
    QCOMPARE(FillConversionParameters(fields, model, 0, p), std::nullopt);
    QVERIFY(p.DeviceLimits.Known);
    QCOMPARE(p.DeviceLimits.Level, QStringLiteral("4a"));
    QCOMPARE(p.DeviceLimits.MaxVideoKbps, 4000.0);
    QCOMPARE(p.DeviceName, QStringLiteral("N95"));

    // Only the level changes, so the error has to come from it. Unreadable limits refuse the run
    // instead of being dropped.
    model.Limits.Level = QStringLiteral("3.1");
    const std::optional<QString> error = FillConversionParameters(fields, model, 0, p);
    QVERIFY(error);
    QVERIFY2(error->startsWith(QStringLiteral("The limits of the device \"N95\" cannot be read: "
                                              "the device's \"Level\" is \"3.1\"")),
             qPrintable(*error));

    model.Limits = TDeviceLimitTexts();
    // A fresh object, since p has held known limits since the first filling and could not show
    // that empty texts give none.
    TCommonConversionParameters older;
    QCOMPARE(FillConversionParameters(fields, model, 0, older), std::nullopt);
    QVERIFY(!older.DeviceLimits.Known);
}

// Supplies a main() with a QCoreApplication, which is enough because the fields are a plain
// structure and no widget is created.
QTEST_GUILESS_MAIN(TestConversionLaunch)
#include "tst_conversionlaunch.moc"
