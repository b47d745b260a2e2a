// The device side's state and rules without a window: the stages, the lists and pictures, the
// levels and the user's claims, the remembered values going out and coming back, failed loads,
// odd stored values, and the parameters of a run.

#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/InterfaceFieldsShot.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace quenlix;

namespace {

// Builds one quality level, with %1 serving as both the opening and the closing tag. An empty
// argument leaves its element in place but empty, which the device side treats as a value the
// profile does not give.
QString level(const QString& name, const QString& videoRate, const QString& frameRate,
              const QString& audioRate, const QString& sampling, const QString& channels) {
    return QStringLiteral(
               "<%1><Video><BitRate>%2</BitRate><FrameRate>%3</FrameRate></Video>"
               "<Audio><BitRate>%4</BitRate><Sampling>%5</Sampling><Channels>%6</Channels>"
               "</Audio></%1>")
        .arg(name, videoRate, frameRate, audioRate, sampling, channels);
}

// The numbers expected by the tests come from here. "Best" lacks a video bit rate and a channel
// count, "Medium" gives nothing at all, "Good" is mono and "Low" is stereo. Positions in the level
// lists follow the order Best 0, Good 1, Medium 2, Low 3.
QString qualities() {
    return QStringLiteral("<Qualities>") + level("Best", "", "30", "128", "44100", "") +
           level("Good", "384", "25", "96", "44100", "1") + level("Medium", "", "", "", "", "") +
           level("Low", "200", "15", "32", "22050", "2") + QStringLiteral("</Qualities>");
}

// Codecs and container are the same for each model, so a test can tell models apart only by name,
// picture and size.
QString model(const QString& name, const QString& image, const QString& x, const QString& y) {
    return QStringLiteral(
               "<Model><Name>%1</Name><Image>%2</Image><ResolutionX>%3</ResolutionX>"
               "<ResolutionY>%4</ResolutionY><VideoCodec>mpeg4</VideoCodec>"
               "<AudioCodec>aac</AudioCodec><FileFormat>mp4</FileFormat>%5</Model>")
        .arg(name, image, x, y, qualities());
}

QString maker(const QString& name, const QString& logo, const QString& models) {
    return QStringLiteral(
               "<Manufacturer><Name>%1</Name><Logo>%2</Logo><Models>%3</Models>"
               "</Manufacturer>")
        .arg(name, logo, models);
}

// Creates the parent folders first and replaces an existing file. The result of mkpath needs no
// check, since the open fails when the folder is not there.
bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Makers and models stand out of alphabetical order, so lists left in file order would fail the
// comparisons. Sorted, they read Apple, zune and iPod nano, iPod video, which makes Apple position
// 0 and iPod video position 1.
QByteArray players() {
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices>" +
            maker("zune", "Logos/none.jpg", model("Zune 30", "", "320", "240")) +
            maker("Apple", "Logos/apple.jpg",
                  model("iPod video", "Devices/ipod.jpg", "320", "240") +
                      model("iPod nano", "", "176", "132")) +
            "</Devices>\n")
        .toUtf8();
}

}  // namespace

class TestDeviceSideConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void stagesFollowTheChoices();
    void levelsAndClaims();
    void valuesGoOutAndComeBack();
    void oddStoredPositionsShowNothing();
    void missingFileKeepsTheOldLists();
    void unreadableFileEmptiesTheLists();
    void logoThatCannotBeShownIsRefused();
    void picturePaths_data();
    void picturePaths();
    void deeplyNestedFileIsRefused();
    void parametersOfARun();

private:
    // A device side over the program folder, at stage 4 with Apple's iPod video.
    void toStage4(DeviceSideConfig& side);

    // Held by pointer so that init can give each test a new folder, with no device files or
    // settings left over from the one before.
    std::unique_ptr<QTemporaryDir> dir_;
    QString program_;
};

void TestDeviceSideConfig::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Points into the new folder, so each test starts with nothing stored.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_->filePath("settings"));
    // Ends in a slash, because file names are appended to it directly here and in the expected
    // picture paths.
    program_ = dir_->filePath("program") + "/";
    QVERIFY(writeFile(program_ + "MediaPlayer.dat", players()));
    // These bytes are not a real JPEG. A device side made without a picture check still takes the
    // file as a logo, so decoding comes in only through the check given to the constructor.
    QVERIFY(writeFile(program_ + "Logos/apple.jpg", "picture"));
    QVERIFY(writeFile(program_ + "Devices/ipod.jpg", "picture"));
}

void TestDeviceSideConfig::cleanup() {
    dir_.reset();
}

// Does what the window does for a user: sets index and text in Fields, then calls the matching
// Select method. A failed QVERIFY leaves only this helper, and the calling test runs on.
void TestDeviceSideConfig::toStage4(DeviceSideConfig& side) {
    QVERIFY(side.SelectDeviceType(1));
    QVERIFY(!side.LoadDeviceTypeFile().has_value());
    side.Fields.ManufacturerIndex = int(side.Manufacturers().indexOf("Apple"));
    side.Fields.ManufacturerText = "Apple";
    QVERIFY(!side.SelectManufacturer().has_value());
    side.Fields.ModelIndex = int(side.Models().indexOf("iPod video"));
    side.Fields.ModelText = "iPod video";
    side.SelectModel();
}

void TestDeviceSideConfig::stagesFollowTheChoices() {
    DeviceSideConfig side(program_);
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageDeviceType);
    // With empty settings there is no type to take, and the side stays at its first stage.
    QVERIFY(!side.TakeStoredDeviceType());  // nothing stored yet
    QVERIFY(!side.SelectDeviceType(5));
    QVERIFY(side.SelectDeviceType(1));
    QCOMPARE(side.DeviceFile(), QStringLiteral("MediaPlayer.dat"));
    // Choosing a type does not move the stage. That happens with the load that follows.
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageDeviceType);

    QVERIFY(!side.LoadDeviceTypeFile().has_value());
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageManufacturer);
    QCOMPARE(side.Manufacturers(), QStringList({"Apple", "zune"}));  // without regard to case
    QVERIFY(side.Models().isEmpty());

    // Only the index is set here, and SelectManufacturer fills in the text from the list. Index 1
    // is "zune" in the sorted list, although the file names it first.
    side.Fields.ManufacturerIndex = 1;
    QVERIFY(!side.SelectManufacturer().has_value());
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageModel);
    QCOMPARE(side.Fields.ManufacturerText, QStringLiteral("zune"));
    QVERIFY(side.ManufacturerLogo().isEmpty());  // its logo file does not exist

    // Starts again from a side that is already at a later stage, so choosing and loading the same
    // type a second time must work too.
    toStage4(side);
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageOptions);
    QCOMPARE(side.ManufacturerLogo(), program_ + "Logos/apple.jpg");
    QCOMPARE(side.ModelPicture(), program_ + "Devices/ipod.jpg");
    QCOMPARE(side.Models(), QStringList({"iPod nano", "iPod video"}));
    QCOMPARE(side.Model().Name, QStringLiteral("iPod video"));

    // Each call goes back one stage: HideOptions from the options to the model, HideDetails from
    // the model to the manufacturer.
    side.HideOptions();
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageModel);
    side.HideDetails();
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageManufacturer);
}

void TestDeviceSideConfig::levelsAndClaims() {
    DeviceSideConfig side(program_);
    toStage4(side);
    TDeviceSideFields& f = side.Fields;
    // "Best": no video bit rate and no channel count in the profile, so the placeholders show.
    QCOMPARE(f.VideoQuality, 0);
    QCOMPARE(f.VideoBitRate, QStringLiteral("256"));
    QCOMPARE(f.FrameRate, QStringLiteral("30"));
    QCOMPARE(f.ResolutionX, QStringLiteral("320"));
    QVERIFY(f.StereoChecked && !f.MonoChecked);
    // The two true flags are the values "Best" leaves open, the video bit rate and the channel
    // count. 256 and stereo above are therefore placeholders rather than values of the profile.
    QCOMPARE(f.FromSource, (TakeFromSource{true, false, false, false, true}));

    // "Good" gives 96 and one channel, so the placeholder stereo turns to mono and the channel
    // flag is cleared.
    f.AudioQuality = 1;
    side.ApplyAudioLevel();
    QVERIFY(!f.StereoChecked && f.MonoChecked);
    QCOMPARE(f.AudioBitRate, QStringLiteral("96"));
    QVERIFY(!f.FromSource.ChannelsCount);

    // Custom size: editable; a level puts the model's size back and leaves it editable.
    f.ResolutionType = 1;
    side.ApplyResolutionType();
    QVERIFY(side.ResolutionEditable());
    f.ResolutionX = "999";
    // "Low" carries a video bit rate of 200. Applying it also overwrites the 999 typed as width
    // with the model's 320, while the resolution type stays custom.
    f.VideoQuality = 3;
    side.ApplyVideoLevel();
    QCOMPARE(f.ResolutionX, QStringLiteral("320"));
    QCOMPARE(f.VideoBitRate, QStringLiteral("200"));
    QVERIFY(side.ResolutionEditable());
    f.ResolutionType = 0;
    side.ApplyResolutionType();
    QVERIFY(!side.ResolutionEditable());

    f.VolumeSelect = 1;
    side.ApplyVolumeSelect();
    QVERIFY(side.VolumeEditable());
    f.VolumeLevel = "80";
    // Back at position 0 the typed 80 is dropped for 100 and the field is closed again.
    f.VolumeSelect = 0;
    side.ApplyVolumeSelect();
    QCOMPARE(f.VolumeLevel, QStringLiteral("100"));
    QVERIFY(!side.VolumeEditable());

    // False means the outputs do not stay beside their sources, which opens the destination field.
    side.ChooseDestination(false);
    QVERIFY(side.DestinationEditable());
    QVERIFY(!f.PreserveFilesLocation);
}

// Three parts: one side saves and is destroyed, the stored values are read raw, and a second side
// restores them. The inner blocks end each object's life before the next part, so nothing is
// shared except the settings.
void TestDeviceSideConfig::valuesGoOutAndComeBack() {
    {
        DeviceSideConfig side(program_);
        toStage4(side);
        TDeviceSideFields& f = side.Fields;
        // "Medium" gives no values, so its placeholders come in with their flags set and the
        // channels become mono. That sets up the mix of claimed and unclaimed values checked
        // below.
        f.AudioQuality = 2;
        side.ApplyAudioLevel();
        // Without a window nobody clears the flag when a value is typed, so the test sets the
        // value and clears the flag itself.
        f.Sampling = "16000";
        f.FromSource.Sampling = false;
        f.ZoomIndex = 1;
        f.ResolutionType = 1;
        side.ApplyResolutionType();
        f.ResolutionX = "640";
        f.VolumeSelect = 1;
        side.ApplyVolumeSelect();
        f.VolumeLevel = "80";
        side.ChooseDestination(false);
        f.DestPath = "/tmp/out";
        f.OverwriteChoice = 2;
        f.DeleteAfterConversion = true;
        f.VideoConfigVisible = true;
        side.SaveSettings();
    }
    {
        // Reads the values stored for device type 1, without a device file or lists taking part.
        TInterfaceFieldsShot shot(1);
        const DeviceSideSettings stored = LoadDeviceSideSettings(shot);
        // The choices are stored as positions in the sorted lists and not as names: 0 is Apple and
        // 1 is iPod video.
        QCOMPARE(stored.Manufacturer, 0);
        QCOMPARE(stored.Model, 1);
        QCOMPARE(stored.Sampling, QStringLiteral("16000"));
        QCOMPARE(stored.AudioChanels, QStringLiteral("mono"));
        QCOMPARE(stored.FilesFolder, QStringLiteral("/tmp/out"));
        QVERIFY(!stored.PreserveFileLocation);
        QVERIFY(!stored.FromSource.Sampling && stored.FromSource.AudioBitRate);
    }

    DeviceSideConfig side(program_);
    // The order is needed: the stored type decides which file is loaded, and the lists must be
    // filled before stored positions can be looked up in them.
    QVERIFY(side.TakeStoredDeviceType());
    QCOMPARE(side.DeviceType(), 1);
    QVERIFY(!side.LoadDeviceTypeFile().has_value());
    QVERIFY(!side.RestoreStoredSettings().has_value());
    const TDeviceSideFields& f = side.Fields;
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageOptions);
    QCOMPARE(f.ModelText, QStringLiteral("iPod video"));
    QCOMPARE(f.AudioQuality, 2);
    QCOMPARE(f.Sampling, QStringLiteral("16000"));
    QVERIFY(!f.FromSource.Sampling && f.FromSource.AudioBitRate);
    // Only the position 1 was set before saving. The text is found again from the list when
    // restoring.
    QCOMPARE(f.ZoomText, QStringLiteral("Full Screen"));
    QCOMPARE(f.ResolutionX, QStringLiteral("640"));
    QVERIFY(side.ResolutionEditable());
    QCOMPARE(f.VolumeLevel, QStringLiteral("80"));
    QVERIFY(side.DestinationEditable());
    QCOMPARE(f.DestPath, QStringLiteral("/tmp/out"));
    QCOMPARE(f.OverwriteChoice, 2);
    QVERIFY(f.DeleteAfterConversion);
    QVERIFY(f.VideoConfigVisible && !f.AudioConfigVisible);
    QVERIFY(!f.StereoChecked && f.MonoChecked);
}

// Positions a list does not hold show nothing chosen, as the lists would.
void TestDeviceSideConfig::oddStoredPositionsShowNothing() {
    DeviceSideConfig side(program_);
    QVERIFY(side.SelectDeviceType(1));
    QVERIFY(!side.LoadDeviceTypeFile().has_value());
    // Starting from the defaults keeps all other values ordinary, so each result below comes from
    // the odd value set here.
    DeviceSideSettings odd = DefaultDeviceSideSettings();
    odd.Manufacturer = 7;
    odd.VideoQuality = 9;
    odd.Zoom = -3;
    odd.Resolution = 4;
    odd.AudioVolume = 2;
    odd.CheckOverwrites = 9;
    // Odd positions are not reported as errors.
    QVERIFY(!side.RestoreSettings(odd).has_value());
    const TDeviceSideFields& f = side.Fields;
    // Without a manufacturer there is no model to look up, so the restore goes no further than the
    // manufacturer stage.
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageManufacturer);
    QCOMPARE(f.ManufacturerIndex, -1);
    QCOMPARE(f.VideoQuality, -1);
    QCOMPARE(f.ZoomIndex, -1);
    QVERIFY(f.ZoomText.isEmpty());
    QCOMPARE(f.ResolutionType, -1);
    QCOMPARE(f.VolumeSelect, -1);
    QCOMPARE(f.OverwriteChoice, 0);  // kept as it was
}

// init writes no MobilePhone.dat, so type 2 can be chosen but not loaded.
void TestDeviceSideConfig::missingFileKeepsTheOldLists() {
    DeviceSideConfig side(program_);
    toStage4(side);
    QVERIFY(side.SelectDeviceType(2));
    // The choice itself already takes the side back from the options to the manufacturers, before
    // the load is tried.
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageManufacturer);
    QCOMPARE(side.LoadDeviceTypeFile(),
             std::optional<QString>("Error on load from MobilePhone.dat"));
    QVERIFY(side.HasStore());
    QCOMPARE(side.Manufacturers(), QStringList({"Apple", "zune"}));
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageManufacturer);
    // The type left is still the one recorded.
    QCOMPARE(ReadStoredDeviceType(), 1);
}

// The message is the same as for a missing file, but the outcome differs: here the file exists and
// cannot be parsed, and the earlier store is dropped together with its lists.
void TestDeviceSideConfig::unreadableFileEmptiesTheLists() {
    QVERIFY(writeFile(program_ + "MobilePhone.dat", "<Devices><Manufacturer>"));
    DeviceSideConfig side(program_);
    toStage4(side);
    QVERIFY(side.SelectDeviceType(2));
    QCOMPARE(side.LoadDeviceTypeFile(),
             std::optional<QString>("Error on load from MobilePhone.dat"));
    QVERIFY(!side.HasStore());
    QVERIFY(side.Manufacturers().isEmpty());
    QVERIFY(side.Models().isEmpty());
    QCOMPARE(side.Fields.ManufacturerIndex, -1);
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageManufacturer);
}

// A corrupt device file nested far too deep is refused as any unreadable file is.
void TestDeviceSideConfig::deeplyNestedFileIsRefused() {
    // The 5000 opening tags have their 5000 closing ones, so the XML is well formed and the
    // refusal comes from its depth.
    QVERIFY(writeFile(program_ + "MediaPlayer.dat", "<Devices>" + QByteArray("<a>").repeated(5000) +
                                                        QByteArray("</a>").repeated(5000) +
                                                        "</Devices>"));
    DeviceSideConfig side(program_);
    QVERIFY(side.SelectDeviceType(1));
    QCOMPARE(side.LoadDeviceTypeFile(),
             std::optional<QString>("Error on load from MediaPlayer.dat"));
    QVERIFY(!side.HasStore());
    QVERIFY(side.Manufacturers().isEmpty());
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageManufacturer);
}

void TestDeviceSideConfig::logoThatCannotBeShownIsRefused() {
    QStringList asked;
    // The second argument is asked whether a picture can be shown. It gets the full path, and this
    // one refuses while noting what it was asked.
    DeviceSideConfig side(program_, [&asked](const QString& path) {
        asked << path;
        return false;
    });
    QVERIFY(side.SelectDeviceType(1));
    QVERIFY(!side.LoadDeviceTypeFile().has_value());
    side.Fields.ManufacturerIndex = 0;
    side.Fields.ManufacturerText = "Apple";
    const auto error = side.SelectManufacturer();
    QCOMPARE(asked, QStringList{program_ + "Logos/apple.jpg"});
    QCOMPARE(error, std::optional<QString>(QStringLiteral("The picture \"%1\" cannot be loaded")
                                               .arg(program_ + "Logos/apple.jpg")));
    // The stage moves on to the model although the logo failed, but the list of models stays
    // empty.
    QVERIFY(side.Models().isEmpty());
    QVERIFY(side.ManufacturerLogo().isEmpty());
    QCOMPARE(side.CurrentStage(), DeviceSideConfig::StageModel);
}

// The pictures a device file names are read from the program folder's picture folders only, and
// only up to a size: any other path, or a larger file, is the device file's error, and the
// picture is never opened. The same paths are tried as a manufacturer's logo and as a model's
// picture.
void TestDeviceSideConfig::picturePaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("refusal");  // empty: the picture is shown
    const QString outside = QStringLiteral(
        "names a picture outside the program's picture "
        "folders (Logos, Devices)");
    // 4194304 is 4 x 1024 x 1024 bytes, or 4 MiB.
    const QString large = QStringLiteral("names a picture larger than 4194304 bytes");
    QTest::newRow("a logo") << "Logos/apple.jpg"
                            << "";
    QTest::newRow("a device's picture") << "Devices/ipod.jpg"
                                        << "";
    QTest::newRow("in a sub-folder") << "Devices/MediaPlayer/zune.jpg"
                                     << "";
    QTest::newRow("a link within the folders") << "Logos/inside-link.jpg"
                                               << "";
    QTest::newRow("up to the system's files") << "../../../../../../../../etc/passwd" << outside;
    QTest::newRow("an absolute path") << "/etc/passwd" << outside;
    // Begins with a permitted folder name, yet it leads to secret.jpg beside the program folder.
    // That file exists, so the refusal must come from where the path ends up.
    QTest::newRow("out of the picture folder") << "Logos/../../secret.jpg" << outside;
    QTest::newRow("the program folder itself") << "MediaPlayer.dat" << outside;
    QTest::newRow("a link out of the folders") << "Logos/outside-link.jpg" << outside;
    // A missing file inside the picture folders merely shows no picture. Outside them the path is
    // refused whether the file exists or not.
    QTest::newRow("not there, outside") << "../missing.jpg" << outside;
    QTest::newRow("a 50 GB sparse file") << "Devices/huge.jpg" << large;
}

void TestDeviceSideConfig::picturePaths() {
    QFETCH(QString, path);
    QFETCH(QString, refusal);
    QVERIFY(writeFile(dir_->filePath("secret.jpg"), "not the program's"));
    QVERIFY(writeFile(program_ + "Devices/MediaPlayer/zune.jpg", "picture"));
    // QFile::link takes the target first and the new link's name second. One link ends inside the
    // picture folders, the other outside.
    QVERIFY(QFile::link(program_ + "Logos/apple.jpg", program_ + "Logos/inside-link.jpg"));
    QVERIFY(QFile::link(dir_->filePath("secret.jpg"), program_ + "Logos/outside-link.jpg"));
    {
        // resize sets the length without writing data, so the file takes hardly any disk space
        // where sparse files are supported. Its 50000000000 bytes are far above the limit of
        // 4194304.
        QFile huge(program_ + "Devices/huge.jpg");
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(50LL * 1000 * 1000 * 1000));
    }
    // The path under test is Apple's logo and the N95's picture. Apple's model and Nokia's logo
    // are good, so each half of the test has a single possible cause of failure.
    QVERIFY(writeFile(
        program_ + "MediaPlayer.dat",
        ("<Devices>" + maker("Apple", path, model("iPod video", "Devices/ipod.jpg", "320", "240")) +
         maker("Nokia", "Logos/apple.jpg", model("N95", path, "320", "240")) + "</Devices>")
            .toUtf8()));
    QStringList opened;
    // This check accepts each picture, so a refusal can only come from the rules on path and size.
    // The recorded list shows whether a picture got as far as being opened.
    DeviceSideConfig side(program_, [&opened](const QString& picture) {
        opened << picture;
        return true;
    });
    QVERIFY(side.SelectDeviceType(1));
    QVERIFY(!side.LoadDeviceTypeFile().has_value());

    // As a manufacturer's logo: refused with the models left out, as a logo that cannot be read.
    side.Fields.ManufacturerIndex = int(side.Manufacturers().indexOf("Apple"));
    side.Fields.ManufacturerText = "Apple";
    const auto error = side.SelectManufacturer();
    if (refusal.isEmpty()) {
        QVERIFY2(!error, qPrintable(error.value_or(QString())));
        // The path is tidied but links are not followed: for the inner link the name shown is that
        // of the link itself.
        QCOMPARE(side.ManufacturerLogo(), QDir::cleanPath(program_ + path));
        QCOMPARE(opened, QStringList{side.ManufacturerLogo()});
        QCOMPARE(side.Models(), QStringList{"iPod video"});
    } else {
        QCOMPARE(error, std::optional<QString>(
                            QStringLiteral("The element \"Logo\" of the manufacturer \"Apple\" "
                                           "%1: \"%2\"")
                                .arg(refusal, path)));
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(' ')));
        QVERIFY(side.ManufacturerLogo().isEmpty());
        QVERIFY(side.Models().isEmpty());
    }

    // As a model's picture: refused as a model that cannot be read, which Convert reports.
    opened.clear();
    side.Fields.ManufacturerIndex = int(side.Manufacturers().indexOf("Nokia"));
    side.Fields.ManufacturerText = "Nokia";
    QVERIFY(!side.SelectManufacturer().has_value());
    side.Fields.ModelIndex = 0;
    side.Fields.ModelText = "N95";
    // Nothing is returned here. A failure is kept in ModelError until BuildParameters hands it on.
    side.SelectModel();
    if (refusal.isEmpty()) {
        QVERIFY2(side.ModelError().isEmpty(), qPrintable(side.ModelError()));
        QCOMPARE(side.ModelPicture(), QDir::cleanPath(program_ + path));
        QCOMPARE(side.Model().Name, QStringLiteral("N95"));
    } else {
        const QString expected =
            QStringLiteral(
                "The element \"Image\" of the model \"N95\" of the manufacturer "
                "\"Nokia\" %1: \"%2\"")
                .arg(refusal, path);
        QCOMPARE(side.ModelError(), expected);
        QVERIFY(side.ModelPicture().isEmpty());
        QCOMPARE(side.BuildParameters(100), std::optional<QString>(expected));
    }
}

void TestDeviceSideConfig::parametersOfARun() {
    DeviceSideConfig side(program_);
    // Check takes the number of files and gives the number of the check that failed. One file but
    // no device type fails the second.
    QCOMPARE(side.Check(1).Number, 2);  // no device type
    toStage4(side);
    // With the device chosen and no files, the first check fails instead.
    QCOMPARE(side.Check(0).Number, 1);
    QVERIFY(side.Check(3).Passed());
    side.Fields.ResolutionType = 1;
    side.ApplyResolutionType();
    // With the custom size the width is taken from the field, and text that is no number makes
    // BuildParameters return an error.
    side.Fields.ResolutionX = "abc";
    QVERIFY(side.BuildParameters(50).has_value());
    side.Fields.ResolutionX = "640";
    // The same object succeeds once the field is corrected, so an earlier failure leaves nothing
    // behind that blocks a run.
    QVERIFY(!side.BuildParameters(50).has_value());
    const TCommonConversionParameters& p = side.Parameters;
    // The width is the one typed, while the height is still the model's 240.
    QCOMPARE(p.Width, 640);
    QCOMPARE(p.Height, 240);
    QCOMPARE(p.VideoCodec, QStringLiteral("mpeg4"));
    QCOMPARE(p.FileFormat, QStringLiteral("mp4"));
    QCOMPARE(p.TotalDuration, 50);
    // The field shows the placeholder 256, but the flag says the value is open, so the run gets 0
    // as its bit rate. The frame rate of 30 is the profile's own and is passed on.
    QVERIFY(p.UseVideoBitRateFromDataBase && p.UseChannelsCountFromDataBase);
    QCOMPARE(p.VideoBitRate, 0.0);
    QCOMPARE(p.FrameRate, 30.0);
}

// Runs without a GUI application, so the device side has to work without widgets or pixmaps.
QTEST_GUILESS_MAIN(TestDeviceSideConfig)
#include "tst_devicesideconfig.moc"
