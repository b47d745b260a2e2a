// The device files that ship beside the program: they load, every entry is complete, every
// picture they name exists and decodes, the values are ones the encoder can use, and the files
// are what the table in tools/devices produces.

#include "devices/DeviceFileLoader.h"
#include "devices/DeviceOptions.h"
#include "encoder/DeviceLimits.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quenlix;

namespace {

const QStringList kDeviceFiles = {"MediaPlayer.dat", "MobilePhone.dat", "PocketComputer.dat",
                                  "GameConsole.dat"};
const QSet<QString> kVideoCodecs = {"libx264", "libx265", "mpeg4", "h263", "wmv2", "flv", "mjpeg"};
const QSet<QString> kAudioCodecs = {"aac",       "libmp3lame",   "wmav2", "libopencore_amrnb",
                                    "pcm_s16le", "adpcm_ima_wav"};
const QSet<QString> kFormats = {"mp4", "3gp", "3g2", "psp", "ipod",
                                "mov", "asf", "avi", "flv", "matroska"};

QString programFolder() {
    return QStringLiteral(QUENLIX_BIN_DIR "/");
}

struct Loaded {
    QDomDocument document;
    std::unique_ptr<TDeviceOptionsStorage> store;
};

std::unique_ptr<Loaded> load(const QString& path) {
    auto loaded = std::make_unique<Loaded>();
    LoadDeviceFile(path, loaded->document);
    loaded->store = std::make_unique<TDeviceOptionsStorage>(loaded->document, path);
    return loaded;
}

// Every model of a file, read through the store.
struct Entry {
    QString manufacturer;
    TDeviceModel model;
};

QList<Entry> allModels(TDeviceOptionsStorage& store) {
    QList<Entry> entries;
    for (const QString& manufacturer : store.GetManufacturerNames()) {
        for (const QString& name : store.GetModelNames(manufacturer)) {
            TDeviceModel model;
            store.GetModelInfo(name, manufacturer, model);
            entries.append({manufacturer, model});
        }
    }
    return entries;
}

bool isNumber(const QString& text) {
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// The given values of one field over the four levels fall (or stay) from Best to Low.
bool nonRising(const QList<QString>& values) {
    double previous = 1e300;
    for (const QString& value : values) {
        if (value.isEmpty()) {
            continue;
        }
        if (value.toDouble() > previous) {
            return false;
        }
        previous = value.toDouble();
    }
    return true;
}

// The model `name` of `manufacturer` in `file`; false when the file does not list it.
bool findModel(const QString& file, const QString& manufacturer, const QString& name,
               TDeviceModel& model) {
    const auto loaded = load(programFolder() + file);
    if (!loaded->store->GetModelNames(manufacturer).contains(name)) return false;
    return loaded->store->GetModelInfo(name, manufacturer, model) && model.Name == name;
}

// Every model of every file, with its file and manufacturer.
QList<std::pair<QString, Entry>> everyModel() {
    QList<std::pair<QString, Entry>> models;
    for (const QString& file : kDeviceFiles) {
        const auto loaded = load(programFolder() + file);
        for (const Entry& entry : allModels(*loaded->store)) models.append({file, entry});
    }
    return models;
}

}  // namespace

class TestDeviceFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileLoads_data();
    void fileLoads();
    void manufacturersAndPictures_data();
    void manufacturersAndPictures();
    void modelValues_data();
    void modelValues();
    void filesAreComplete_data();
    void filesAreComplete();
    void counts();
    void pictureKindsAndSizes();
    void filesMatchTheTable();
    void screens_data();
    void screens();
    void devicesGetWhatTheyPlay_data();
    void devicesGetWhatTheyPlay();
    void noFrameBeyondFullHd();
    void everyLevelNamesItsVideoBitRate();
    void everyModelHasItsOwnPicture();
    void everyModelHasEveryLimit();
    void levelsKeepToTheLimits();
    void devicesToTheLetter_data();
    void devicesToTheLetter();
};

void TestDeviceFiles::fileLoads_data() {
    QTest::addColumn<QString>("file");
    for (const QString& file : kDeviceFiles) {
        QTest::newRow(qPrintable(file)) << file;
    }
}

void TestDeviceFiles::fileLoads() {
    QFETCH(QString, file);
    const auto loaded = load(programFolder() + file);
    const QStringList makers = loaded->store->GetManufacturerNames();
    QVERIFY2(makers.size() >= 8, qPrintable(QString::number(makers.size())));
    // A manufacturer listed twice would hide the second entry's models.
    QCOMPARE(QSet<QString>(makers.begin(), makers.end()).size(), makers.size());
}

void TestDeviceFiles::manufacturersAndPictures_data() {
    fileLoads_data();
}

void TestDeviceFiles::manufacturersAndPictures() {
    QFETCH(QString, file);
    const auto loaded = load(programFolder() + file);
    TDeviceOptionsStorage& store = *loaded->store;
    for (const QString& manufacturer : store.GetManufacturerNames()) {
        TDeviceManufacturer info;
        QVERIFY(store.GetManufacturerInfo(manufacturer, info));
        QCOMPARE(info.Name, manufacturer);
        QVERIFY2(!info.Logo.isEmpty(), qPrintable(manufacturer));
        QImageReader logo(programFolder() + info.Logo);
        QVERIFY2(!logo.read().isNull(), qPrintable(info.Logo + ": " + logo.errorString()));

        const QStringList models = store.GetModelNames(manufacturer);
        QVERIFY2(!models.isEmpty(), qPrintable(manufacturer));
        QCOMPARE(QSet<QString>(models.begin(), models.end()).size(), models.size());
        for (const QString& name : models) {
            TDeviceModel model;
            QVERIFY(store.GetModelInfo(name, manufacturer, model));
            QCOMPARE(model.Name, name);
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(manufacturer));
            QVERIFY2(!model.Image.isEmpty(), qPrintable(name));
            QImageReader image(programFolder() + model.Image);
            QVERIFY2(!image.read().isNull(), qPrintable(model.Image + ": " + image.errorString()));
        }
    }
}

void TestDeviceFiles::modelValues_data() {
    fileLoads_data();
}

void TestDeviceFiles::modelValues() {
    QFETCH(QString, file);
    const auto loaded = load(programFolder() + file);
    for (const Entry& entry : allModels(*loaded->store)) {
        const TDeviceModel& m = entry.model;
        const QByteArray where = (entry.manufacturer + " / " + m.Name).toUtf8();
        bool okX = false;
        bool okY = false;
        const int width = m.ResolutionX.toInt(&okX);
        const int height = m.ResolutionY.toInt(&okY);
        QVERIFY2(okX && okY && width > 0 && height > 0, where);
        QVERIFY2(width % 2 == 0 && height % 2 == 0, where);
        QVERIFY2(kVideoCodecs.contains(m.VideoCodec), where);
        QVERIFY2(kAudioCodecs.contains(m.AudioCodec), where);
        QVERIFY2(kFormats.contains(m.FileFormat), where);
        if (m.VideoCodec == QLatin1String("h263")) {
            const QString size = m.ResolutionX + 'x' + m.ResolutionY;
            QVERIFY2(size == "128x96" || size == "176x144" || size == "352x288", where);
        }
        QList<QString> videoRates, frameRates, audioRates, samplings;
        for (int level = 0; level < QualityLevelCount; ++level) {
            const TQuality& q = m.Level(level);
            for (const QString& value :
                 {q.Video.BitRate, q.Video.FrameRate, q.Audio.BitRate, q.Audio.Sampling}) {
                QVERIFY2(value.isEmpty() || isNumber(value), where + " " + value.toUtf8());
            }
            QVERIFY2(q.Audio.Channels >= 0 && q.Audio.Channels <= 2, where);
            videoRates << q.Video.BitRate;
            frameRates << q.Video.FrameRate;
            audioRates << q.Audio.BitRate;
            samplings << q.Audio.Sampling;
            if (m.AudioCodec == QLatin1String("libopencore_amrnb")) {
                // AMR-NB is 8000 Hz mono at 12.2 kbit/s at most.
                QVERIFY2(q.Audio.Sampling == "8000" && q.Audio.Channels == 1, where);
                QVERIFY2(!q.Audio.BitRate.isEmpty() && q.Audio.BitRate.toDouble() <= 12.2, where);
            }
            if (m.AudioCodec == QLatin1String("wmav2")) {
                // The WMA encoder refuses less than 24 kbit/s, which the from-source caps of the
                // lower levels would give.
                QVERIFY2(!q.Audio.BitRate.isEmpty() && q.Audio.BitRate.toDouble() >= 24, where);
            }
            if (m.FileFormat == QLatin1String("flv")) {
                QVERIFY2(q.Audio.Sampling == "44100" || q.Audio.Sampling == "22050" ||
                             q.Audio.Sampling == "11025",
                         where);
            }
            if (m.FileFormat == QLatin1String("psp")) {
                QVERIFY2(q.Audio.Sampling == "24000" || q.Audio.Sampling == "48000", where);
            }
        }
        QVERIFY2(nonRising(videoRates) && nonRising(frameRates), where);
        QVERIFY2(nonRising(audioRates) && nonRising(samplings), where);
        if (!videoRates.first().isEmpty() && !videoRates.last().isEmpty()) {
            QVERIFY2(videoRates.first().toDouble() > videoRates.last().toDouble(), where);
        }
    }
}

void TestDeviceFiles::filesAreComplete_data() {
    fileLoads_data();
}

// Reading every model of a copy and writing it back adds nothing: the files already hold every
// element a lookup asks for, and what is read back equals what was read.
void TestDeviceFiles::filesAreComplete() {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString copy = dir.filePath(file);
    QVERIFY(QFile::copy(programFolder() + file, copy));
    QList<Entry> before;
    {
        const auto loaded = load(copy);
        const QString original = loaded->document.toString();
        before = allModels(*loaded->store);
        QCOMPARE(loaded->document.toString(), original);
        loaded->store->SaveDocument();
    }
    const auto reloaded = load(copy);
    const QList<Entry> after = allModels(*reloaded->store);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].manufacturer, before[i].manufacturer);
        QVERIFY2(after[i].model == before[i].model, qPrintable(after[i].model.Name));
    }
}

void TestDeviceFiles::counts() {
    int total = 0;
    QSet<QString> withEmptyValues;
    for (const QString& file : kDeviceFiles) {
        const auto loaded = load(programFolder() + file);
        const QList<Entry> entries = allModels(*loaded->store);
        QVERIFY2(entries.size() >= 30, qPrintable(file));
        total += entries.size();
        for (const Entry& entry : entries) {
            for (int level = 0; level < QualityLevelCount; ++level) {
                const TQuality& q = entry.model.Level(level);
                if (q.Audio.Channels == 0) withEmptyValues << "Channels";
                if (q.Audio.Sampling.isEmpty()) withEmptyValues << "Sampling";
                if (q.Video.FrameRate.isEmpty()) withEmptyValues << "FrameRate";
                if (q.Video.BitRate.isEmpty()) withEmptyValues << "VideoBitRate";
            }
        }
    }
    qInfo("%d models in all", total);
    QVERIFY(total >= 150);
    // Real data takes some values from the source (never the video bit rate, see
    // everyLevelNamesItsVideoBitRate).
    QCOMPARE(withEmptyValues, (QSet<QString>{"Channels", "Sampling", "FrameRate"}));
}

// Mostly JPEG with a few BMP; some pictures larger than the frames they are shown in (logo 107
// x 48, device 61 x 61), so they are scaled down, and some that fit as they are.
void TestDeviceFiles::pictureKindsAndSizes() {
    QSet<QString> logos, images;
    for (const QString& file : kDeviceFiles) {
        const auto loaded = load(programFolder() + file);
        for (const QString& manufacturer : loaded->store->GetManufacturerNames()) {
            TDeviceManufacturer info;
            loaded->store->GetManufacturerInfo(manufacturer, info);
            logos << info.Logo;
        }
        for (const Entry& entry : allModels(*loaded->store)) {
            images << entry.model.Image;
        }
    }
    int jpeg = 0, bmp = 0;
    int largeLogos = 0, fittingLogos = 0, largeImages = 0, fittingImages = 0;
    const auto classify = [&](const QString& path, QSize frame, int& large, int& fitting) {
        QImageReader reader(programFolder() + path);
        const QByteArray format = reader.format();
        if (format == "jpeg") ++jpeg;
        if (format == "bmp") ++bmp;
        const QSize size = reader.size();
        (size.width() > frame.width() || size.height() > frame.height() ? large : fitting)++;
    };
    for (const QString& logo : logos) classify(logo, QSize(107, 48), largeLogos, fittingLogos);
    for (const QString& image : images) classify(image, QSize(61, 61), largeImages, fittingImages);
    QCOMPARE(jpeg + bmp, logos.size() + images.size());
    QVERIFY(bmp > 0);
    QVERIFY(jpeg > 4 * bmp);
    QVERIFY(largeLogos > 0 && fittingLogos > 0);
    QVERIFY(largeImages > 0 && fittingImages > 0);
}

// The shipped files and the picture list are exactly what gen_devices.py writes from the table,
// so nobody edits the generated files by hand.
void TestDeviceFiles::filesMatchTheTable() {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QVERIFY2(!python.isEmpty(),
             "python3 is not installed: the generated files cannot be compared with the table");
    QTemporaryDir dir;
    const QString tools = QStringLiteral(QUENLIX_SOURCE_DIR "/tools/devices/");
    QProcess generator;
    generator.start(python, {tools + "gen_devices.py", "--data", dir.path(), "--pictures",
                             dir.filePath("pictures.tsv")});
    QVERIFY(generator.waitForFinished(60000));
    QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());
    QStringList compared = kDeviceFiles;
    compared << "pictures.tsv";
    for (const QString& name : compared) {
        QFile generated(dir.filePath(name));
        QFile shipped(name == "pictures.tsv" ? tools + name
                                             : QStringLiteral(QUENLIX_SOURCE_DIR "/data/") + name);
        QVERIFY(generated.open(QIODevice::ReadOnly));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QVERIFY2(generated.readAll() == shipped.readAll(), qPrintable(name));
    }
}

void TestDeviceFiles::screens_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("size");
    QTest::newRow("Archos 605 WiFi") << "MediaPlayer.dat"
                                     << "Archos"
                                     << "605 WiFi"
                                     << "800x480";
    QTest::newRow("Archos 43 Internet Tablet") << "MediaPlayer.dat"
                                               << "Archos"
                                               << "43 Internet Tablet"
                                               << "854x480";
    QTest::newRow("iPod nano 5th generation") << "MediaPlayer.dat"
                                              << "Apple"
                                              << "iPod nano (5th generation)"
                                              << "376x240";
}

// Models whose screen size was once given wrong.
void TestDeviceFiles::screens() {
    QFETCH(QString, file);
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(QString, size);
    TDeviceModel found;
    QVERIFY(findModel(file, manufacturer, model, found));
    QCOMPARE(found.ResolutionX + 'x' + found.ResolutionY, size);
}

void TestDeviceFiles::devicesGetWhatTheyPlay_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    // "video encoder/container" pairs the device plays; none: the model must be left out.
    QTest::addColumn<QStringList>("playable");
    // Whether the model must be listed; a device whose format the encoder program cannot make
    // yet may be left out.
    QTest::addColumn<bool>("required");

    // FFmpeg's wmv2 is WMV 8; these players decode WMV 9 and it has no WMV 9 encoder. Some also
    // play MPEG-4 Simple Profile in MP4, which FFmpeg's mpeg4 encoder makes.
    const QStringList mpeg4Simple = {"mpeg4/mp4"};
    const QStringList none;
    QTest::newRow("Zune 30 (WMV 9 only)") << "MediaPlayer.dat"
                                          << "Microsoft"
                                          << "Zune 30" << none << false;
    QTest::newRow("Zune 80") << "MediaPlayer.dat"
                             << "Microsoft"
                             << "Zune 80" << mpeg4Simple << true;
    QTest::newRow("Sansa View") << "MediaPlayer.dat"
                                << "SanDisk"
                                << "Sansa View" << mpeg4Simple << true;
    QTest::newRow("Sansa Fuze (its converter's own AVI or WMV 9)") << "MediaPlayer.dat"
                                                                   << "SanDisk"
                                                                   << "Sansa Fuze" << none << false;
    QTest::newRow("iriver clix (WMV 9 only)") << "MediaPlayer.dat"
                                              << "iriver"
                                              << "clix" << none << false;
    QTest::newRow("Samsung YP-P2 (WMV 9 or its own SVI)") << "MediaPlayer.dat"
                                                          << "Samsung"
                                                          << "YP-P2" << none << false;
    QTest::newRow("Gizmondo (WMV 9)") << "GameConsole.dat"
                                      << "Tiger Telematics"
                                      << "Gizmondo" << none << false;
    // No player for video files of one's own.
    for (const char* model : {"Switch", "Switch (OLED model)", "Switch Lite", "New Nintendo 3DS",
                              "New Nintendo 3DS XL", "New Nintendo 2DS XL"}) {
        QTest::newRow(model) << "GameConsole.dat"
                             << "Nintendo" << model << none << false;
    }
    // The Nintendo 3DS Camera plays Motion-JPEG AVI with IMA ADPCM sound from the SD card.
    for (const char* model : {"Nintendo 3DS", "Nintendo 2DS"}) {
        QTest::newRow(model) << "GameConsole.dat"
                             << "Nintendo" << model << QStringList{"mjpeg/avi"} << true;
    }
    // The Wii's Photo Channel plays Motion-JPEG AVI from an SD card, not Flash video.
    QTest::newRow("Wii") << "GameConsole.dat"
                         << "Nintendo"
                         << "Wii" << QStringList{"mjpeg/avi"} << true;
}

void TestDeviceFiles::devicesGetWhatTheyPlay() {
    QFETCH(QString, file);
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(QStringList, playable);
    QFETCH(bool, required);
    TDeviceModel found;
    const bool listed = findModel(file, manufacturer, model, found);
    if (playable.isEmpty()) {
        QVERIFY2(!listed, "listed, though nothing the encoder makes plays on it");
        return;
    }
    QVERIFY(listed || !required);
    if (!listed) return;
    const QString pair = found.VideoCodec + '/' + found.FileFormat;
    QVERIFY2(playable.contains(pair), qPrintable(pair));
}

// One rule for devices that play 2160p: none is given an Ultra HD frame (their Best is a
// 1080p one, which every one of them plays), so no frame exceeds 1920 by 1200.
void TestDeviceFiles::noFrameBeyondFullHd() {
    for (const auto& [file, entry] : everyModel()) {
        const QByteArray where = (file + " / " + entry.manufacturer + " / " + entry.model.Name +
                                  ": " + entry.model.ResolutionX + 'x' + entry.model.ResolutionY)
                                     .toUtf8();
        QVERIFY2(entry.model.ResolutionX.toInt() <= 1920 && entry.model.ResolutionY.toInt() <= 1200,
                 where);
    }
}

// A level without a video bit rate takes the source's, capped at 256, 128, 64 or 32 kbit/s: far
// below what any of these screens needs. Every level names its rate.
void TestDeviceFiles::everyLevelNamesItsVideoBitRate() {
    for (const auto& [file, entry] : everyModel()) {
        for (int level = 0; level < QualityLevelCount; ++level) {
            QVERIFY2(!entry.model.Level(level).Video.BitRate.isEmpty(),
                     qPrintable(file + " / " + entry.manufacturer + " / " + entry.model.Name +
                                " / " + QLatin1String(QualityLevelNames[level])));
        }
    }
}

void TestDeviceFiles::everyModelHasItsOwnPicture() {
    QHash<QString, QString> owners;
    for (const auto& [file, entry] : everyModel()) {
        const QString name = file + " / " + entry.manufacturer + " / " + entry.model.Name;
        const QString image = QDir::cleanPath(entry.model.Image).toLower();
        QVERIFY2(!owners.contains(image),
                 qPrintable(entry.model.Image + ": " + owners.value(image) + " and " + name));
        owners.insert(image, name);
    }
}

// Every model says what its device takes, in full, and its limits read: a profile and level of
// its codec that hold its largest picture at its highest frame rate and bit rate.
void TestDeviceFiles::everyModelHasEveryLimit() {
    int models = 0;
    for (const auto& [file, entry] : everyModel()) {
        const TDeviceModel& m = entry.model;
        const QByteArray where = (file + " / " + entry.manufacturer + " / " + m.Name).toUtf8();
        const TDeviceLimitTexts& l = m.Limits;
        for (const QString& text : {l.Screen, l.Turns, l.Profile, l.Level, l.MaxWidth, l.MaxHeight,
                                    l.MaxVideoBitRate, l.MaxFrameRate, l.SoundRates, l.MaxChannels,
                                    l.SquarePixels, l.MoovFirst, l.SoundRequired}) {
            QVERIFY2(!text.isEmpty(), where);
        }
        QString error;
        const std::optional<TDeviceLimits> limits = ReadDeviceLimits(l, m.VideoCodec, &error);
        QVERIFY2(limits, where + ": " + error.toUtf8());
        QVERIFY2(limits->Known, where);
        // The frame the converter makes is one the device takes.
        QVERIFY2(
            m.ResolutionX.toInt() <= limits->MaxWidth && m.ResolutionY.toInt() <= limits->MaxHeight,
            where);
        ++models;
    }
    QVERIFY(models >= 150);
}

// Every quality level stays inside its device's limits: the video bit rate within what the
// encoder's rate control is given (three quarters of the device's highest), the frame rate, the
// sampling rate and the channels (the from-source caps where a level takes them from the
// source: 30, 15, 8, 4 fps; 22050, 8000 Hz; 2, 1 channels).
void TestDeviceFiles::levelsKeepToTheLimits() {
    const double frameRateCaps[] = {30, 15, 8, 4};
    const int samplingCaps[] = {22050, 8000, 8000, 8000};
    const int channelCaps[] = {2, 1, 1, 1};
    for (const auto& [file, entry] : everyModel()) {
        const TDeviceModel& m = entry.model;
        const std::optional<TDeviceLimits> limits = ReadDeviceLimits(m.Limits, m.VideoCodec);
        QVERIFY(limits);
        for (int level = 0; level < QualityLevelCount; ++level) {
            const TQuality& q = m.Level(level);
            const QByteArray where = (file + " / " + entry.manufacturer + " / " + m.Name + " / " +
                                      QLatin1String(QualityLevelNames[level]))
                                         .toUtf8();
            QVERIFY2(q.Video.BitRate.toDouble() <= limits->EncoderMaxRateKbps(), where);
            const double fps =
                q.Video.FrameRate.isEmpty() ? frameRateCaps[level] : q.Video.FrameRate.toDouble();
            QVERIFY2(fps <= limits->MaxFrameRate + 0.001, where);
            const int sampling =
                q.Audio.Sampling.isEmpty() ? samplingCaps[level] : q.Audio.Sampling.toInt();
            QVERIFY2(limits->TakesSoundRate(sampling), where);
            const int channels = q.Audio.Channels == 0 ? channelCaps[level] : q.Audio.Channels;
            QVERIFY2(channels <= limits->MaxChannels, where);
        }
    }
}

void TestDeviceFiles::devicesToTheLetter_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("frame");    // the frame the converter makes
    QTest::addColumn<QString>("coding");   // video encoder, profile, level
    QTest::addColumn<QString>("largest");  // the largest picture
    QTest::addColumn<double>("kbps");
    QTest::addColumn<double>("fps");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("soundRequired");

    QTest::newRow("iPod (5th generation)") << "MediaPlayer.dat"
                                           << "Apple"
                                           << "iPod video (5th generation)"
                                           << "320x240"
                                           << "libx264 baseline 1.3"
                                           << "320x240" << 768.0 << 30.0 << true << false;
    QTest::newRow("iPod (5th generation) in MPEG-4")
        << "MediaPlayer.dat"
        << "Apple"
        << "iPod video (5th generation) MPEG-4"
        << "320x240"
        << "mpeg4 simple 4a"
        << "480x480" << 2500.0 << 30.0 << true << false;
    QTest::newRow("iPod classic (6th generation)") << "MediaPlayer.dat"
                                                   << "Apple"
                                                   << "iPod classic"
                                                   << "320x240"
                                                   << "libx264 baseline 3.0"
                                                   << "640x480" << 2500.0 << 30.0 << true << false;
    for (const char* psp : {"PSP-1000", "PSP-2000", "PSP-3000", "PSP Go", "PSP Street E1000"}) {
        QTest::newRow(psp) << "GameConsole.dat"
                           << "Sony" << psp << "480x272"
                           << "libx264 main 3.0"
                           << "480x272" << 10000.0 << 30.0 << true << true;
    }
    for (const char* model : {"Nintendo 3DS", "Nintendo 2DS"}) {
        QTest::newRow(model) << "GameConsole.dat"
                             << "Nintendo" << model << "400x240"
                             << "mjpeg baseline none"
                             << "400x240" << 8000.0 << 24.0 << true << false;
    }
    const struct {
        const char* file;
        const char* manufacturer;
        const char* model;
        const char* coding;
    } featurePhones[] = {
        {"MobilePhone.dat", "Motorola", "RAZR V3", "h263 baseline 10"},
        {"MobilePhone.dat", "Motorola", "RAZR V3xx", "h263 baseline 10"},
        {"MobilePhone.dat", "Nokia", "3650", "h263 baseline 10"},
        {"MobilePhone.dat", "Nokia", "6630", "h263 baseline 10"},
        {"MobilePhone.dat", "Sony Ericsson", "W810i", "h263 baseline 10"},
        {"MobilePhone.dat", "LG", "KG800 Chocolate", "h263 baseline 10"},
        {"MobilePhone.dat", "Samsung", "SGH-E250", "h263 baseline 10"},
        {"GameConsole.dat", "Nokia", "N-Gage", "h263 baseline 10"},
        // The same QCIF at 64 kbit/s and 15 fps in MPEG-4 Simple Profile level 0.
        {"MobilePhone.dat", "Nokia", "N70", "mpeg4 simple 0"},
        {"MobilePhone.dat", "Sony Ericsson", "K750i", "mpeg4 simple 0"},
    };
    for (const auto& phone : featurePhones) {
        QTest::newRow(phone.model) << phone.file << phone.manufacturer << phone.model << "176x144"
                                   << phone.coding << "176x144" << 64.0 << 15.0 << true << false;
    }
}

// The vintage devices users still convert for, as their makers give them.
void TestDeviceFiles::devicesToTheLetter() {
    QFETCH(QString, file);
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(QString, frame);
    QFETCH(QString, coding);
    QFETCH(QString, largest);
    QFETCH(double, kbps);
    QFETCH(double, fps);
    QFETCH(bool, exact);
    QFETCH(bool, soundRequired);
    TDeviceModel found;
    QVERIFY(findModel(file, manufacturer, model, found));
    const std::optional<TDeviceLimits> limits = ReadDeviceLimits(found.Limits, found.VideoCodec);
    QVERIFY(limits && limits->Known);
    QCOMPARE(found.ResolutionX + 'x' + found.ResolutionY, frame);
    QCOMPARE(found.VideoCodec + ' ' + limits->Profile + ' ' + limits->Level, coding);
    QCOMPARE(QStringLiteral("%1x%2").arg(limits->MaxWidth).arg(limits->MaxHeight), largest);
    QCOMPARE(limits->MaxVideoKbps, kbps);
    QCOMPARE(limits->MaxFrameRate, fps);
    QCOMPARE(limits->ExactFrame, exact);
    QCOMPARE(limits->SoundRequired, soundRequired);
    QVERIFY(!limits->Turns);
}

QTEST_MAIN(TestDeviceFiles)
#include "tst_devicefiles.moc"
