// Pictures stored otherwise than they are shown: turned or mirrored, with a display matrix that
// says how they are shown (as telephones' main and front cameras write them), and in pixels that
// are not square (DVDs, television). The encoder's output stands as the matrix says and has the
// shape the picture is shown in, in square pixels, checked against the same pictures turned,
// flipped and scaled by ffmpeg's own filters.
#include "EncoderTestKit.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace quenlix::test;

namespace {

// One of the eight ways a picture can be stored: the matrix's turning part (p' = a p + c q,
// q' = b p + d q, q downwards) and the ffmpeg filters that show the stored picture that way.
struct Orientation {
    const char* name;
    int a, b, c, d;
    const char* filters;
};

const Orientation kOrientations[] = {
    {"upright", 1, 0, 0, 1, "null"},
    {"mirrored", -1, 0, 0, 1, "hflip"},
    {"upside down", -1, 0, 0, -1, "hflip,vflip"},
    {"upside down, mirrored", 1, 0, 0, -1, "vflip"},
    {"turned clockwise", 0, 1, -1, 0, "transpose=clock"},
    {"turned clockwise, mirrored", 0, 1, 1, 0, "transpose=cclock_flip"},
    {"turned anticlockwise", 0, -1, 1, 0, "transpose=cclock"},
    {"turned anticlockwise, mirrored", 0, -1, -1, 0, "transpose=clock_flip"},
};

bool sideways(const Orientation& o) {
    return o.a == 0;
}

// Writes the display matrix of `o` into the track header of an MP4 file whose header comes
// first (made with +faststart) and that has one track. The translation puts the shown picture
// at the origin, as cameras write it.
bool writeDisplayMatrix(const QString& path, const Orientation& o, int width, int height) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    const qsizetype box = bytes.indexOf("tkhd");
    if (box < 4) return false;
    const int version = static_cast<unsigned char>(bytes[box + 4]);
    // After the version and flags: times, track, reserved and duration, then reserved, layer,
    // group, volume and reserved before the matrix.
    const qsizetype matrix = box + 4 + 4 + (version == 1 ? 32 : 20) + 16;
    if (matrix + 36 > bytes.size()) return false;
    const auto shown = [&](int p, int q) { return QPoint(o.a * p + o.c * q, o.b * p + o.d * q); };
    int minX = 0, minY = 0;
    for (const QPoint corner : {shown(width, 0), shown(0, height), shown(width, height)}) {
        minX = std::min(minX, corner.x());
        minY = std::min(minY, corner.y());
    }
    const qint32 one = 1 << 16;
    const qint32 values[9] = {o.a * one, o.b * one,   0,           o.c * one, o.d * one,
                              0,         -minX * one, -minY * one, 1 << 30};
    for (int k = 0; k < 9; ++k) qToBigEndian(values[k], bytes.data() + matrix + 4 * k);
    return file.seek(0) && file.write(bytes) == bytes.size();
}

double psnr(const QByteArray& a, const QByteArray& b) {
    if (a.isEmpty() || a.size() != b.size()) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (qsizetype k = 0; k < a.size(); ++k) {
        const double e = static_cast<unsigned char>(a[k]) - static_cast<unsigned char>(b[k]);
        sum += e * e;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

QSize sizeOf(const QString& text) {
    return QSize(text.section(QLatin1Char('x'), 0, 0).toInt(),
                 text.section(QLatin1Char('x'), 1, 1).toInt());
}

}  // namespace

class TestEncoderOrientation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void standsAsTheMatrixSays_data();
    void standsAsTheMatrixSays();
    void madeInSquarePixels_data();
    void madeInSquarePixels();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // The stored picture of `source` shown as `o` and scaled to `size`, by ffmpeg's filters, in
    // lossless pictures.
    QString reference(const QString& source, const Orientation& o, QSize size);
    QTemporaryDir dir_;
    QHash<QString, QString> references_;
};

void TestEncoderOrientation::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QFile::exists(encoderProgram()));
    for (const QString& size : {QStringLiteral("320x240"), QStringLiteral("640x480")}) {
        QVERIFY(makeFixture(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=%1:rate=25:duration=1").arg(size),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
             QStringLiteral("ultrafast"), QStringLiteral("-qp"), QStringLiteral("0"),
             QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
             path(QStringLiteral("camera%1.mp4").arg(size))}));
    }
}

QString TestEncoderOrientation::reference(const QString& source, const Orientation& o, QSize size) {
    const QString key = QStringLiteral("%1 %2 %3x%4")
                            .arg(source, QLatin1String(o.filters))
                            .arg(size.width())
                            .arg(size.height());
    if (const auto found = references_.constFind(key); found != references_.constEnd())
        return *found;
    QString made = path(QStringLiteral("reference%1.mkv").arg(references_.size()));
    if (!makeFixture({QStringLiteral("-i"), path(source), QStringLiteral("-vf"),
                      QStringLiteral("%1,scale=%2:%3:flags=bicubic")
                          .arg(QLatin1String(o.filters))
                          .arg(size.width())
                          .arg(size.height()),
                      QStringLiteral("-c:v"), QStringLiteral("ffv1"), made}))
        return {};
    references_.insert(key, made);
    return made;
}

void TestEncoderOrientation::standsAsTheMatrixSays_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QString>("size");  // as -s names it, upright; empty: none given
    // Each orientation as it comes, shrunk to half (the encoder's own shrinking, before the
    // filters) and shrunk to a fifth (halved first, then scaled).
    for (int k = 0; k < int(std::size(kOrientations)); ++k) {
        const Orientation& o = kOrientations[k];
        const bool turned = sideways(o);
        QTest::newRow(QByteArray(o.name) + ", as stored")
            << k << QStringLiteral("camera320x240.mp4") << QSize(320, 240) << QString();
        QTest::newRow(QByteArray(o.name) + ", shrunk to half")
            << k << QStringLiteral("camera320x240.mp4") << QSize(320, 240)
            << (turned ? QStringLiteral("120x160") : QStringLiteral("160x120"));
        QTest::newRow(QByteArray(o.name) + ", shrunk to a fifth")
            << k << QStringLiteral("camera640x480.mp4") << QSize(640, 480)
            << (turned ? QStringLiteral("96x128") : QStringLiteral("128x96"));
    }
}

void TestEncoderOrientation::standsAsTheMatrixSays() {
    QFETCH(int, orientation);
    QFETCH(QString, source);
    QFETCH(QSize, stored);
    QFETCH(QString, size);
    const Orientation& o = kOrientations[orientation];
    const QSize upright = sideways(o) ? stored.transposed() : stored;

    const QString camera = path(QStringLiteral("oriented.mp4"));
    QFile::remove(camera);
    QVERIFY(QFile::copy(path(source), camera));
    QVERIFY(writeDisplayMatrix(camera, o, stored.width(), stored.height()));

    // The description gives the size as it is shown.
    const EncoderResult described = runEncoder({QStringLiteral("-i"), camera});
    QCOMPARE(described.exitCode, 0);
    const QString uprightText =
        QStringLiteral(", %1x%2").arg(upright.width()).arg(upright.height());
    QVERIFY2(QString::fromUtf8(described.errorText).contains(uprightText),
             described.errorText.constData());

    const QString output = path(QStringLiteral("oriented_out.mkv"));
    QStringList args{QStringLiteral("-i"),      camera,
                     QStringLiteral("-f"),      QStringLiteral("matroska"),
                     QStringLiteral("-vcodec"), QStringLiteral("ffv1")};
    if (!size.isEmpty()) args << QStringLiteral("-s") << size;
    const EncoderResult converted = runEncoder(args << QStringLiteral("-y") << output);
    QVERIFY2(converted.exitCode == 0, converted.errorText.constData());
    const QSize made = size.isEmpty() ? upright : sizeOf(size);
    const QJsonObject video = probeStream(ffprobeJson(output), QStringLiteral("video"));
    QCOMPARE(video.value(QLatin1String("width")).toInt(), made.width());
    QCOMPARE(video.value(QLatin1String("height")).toInt(), made.height());
    // Standing as shown already: a player must not turn or flip it again.
    QVERIFY(video.value(QLatin1String("side_data_list")).toArray().isEmpty());

    // Closest by far to the picture shown as the matrix says, of all the orientations that give
    // a picture of its shape.
    for (const int frame : {0, 12, 24}) {
        const QByteArray ours = decodeGreyFrame(output, frame, made.width(), made.height());
        QCOMPARE(ours.size(), made.width() * made.height());
        const QString expectedPath = reference(source, o, made);
        QVERIFY(!expectedPath.isEmpty());
        const double expected =
            psnr(ours, decodeGreyFrame(expectedPath, frame, made.width(), made.height()));
        QVERIFY2(expected >= 30, qPrintable(QStringLiteral("frame %1: %2 dB against %3")
                                                .arg(frame)
                                                .arg(expected)
                                                .arg(QLatin1String(o.filters))));
        for (const Orientation& other : kOrientations) {
            if (&other == &o || sideways(other) != sideways(o)) continue;
            const QString otherPath = reference(source, other, made);
            QVERIFY(!otherPath.isEmpty());
            const double wrong =
                psnr(ours, decodeGreyFrame(otherPath, frame, made.width(), made.height()));
            QVERIFY2(wrong < expected - 10,
                     qPrintable(QStringLiteral("frame %1: %2 dB against %3, %4 dB against %5")
                                    .arg(frame)
                                    .arg(expected)
                                    .arg(QLatin1String(o.filters))
                                    .arg(wrong)
                                    .arg(QLatin1String(other.filters))));
        }
    }
}

void TestEncoderOrientation::madeInSquarePixels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("making");  // ffmpeg's options after the picture source
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("rotate");   // the "rotate" tag copied in, if any
    QTest::addColumn<QString>("shown");    // the output's size without -s
    QTest::addColumn<QString>("filters");  // ffmpeg's filters that show the stored picture
    QTest::newRow("PAL 16:9 DVD") << "dvd.vob"
                                  << QStringList{"-c:v", "mpeg2video", "-threads", "1",  "-q:v",
                                                 "2",    "-aspect",    "16:9",     "-f", "vob"}
                                  << "720x576"
                                  << ""
                                  << "1024x576"
                                  << "scale=1024:576:flags=bicubic";
    // 654.5 columns as shown: an even 654.
    QTest::newRow("NTSC 4:3") << "ntsc.mp4" << QStringList{"-vf",      "setsar=10/11",
                                                           "-c:v",     "libx264",
                                                           "-preset",  "ultrafast",
                                                           "-qp",      "0",
                                                           "-threads", "1"}
                              << "720x480"
                              << ""
                              << "654x480"
                              << "scale=654:480:flags=bicubic";
    // HDV held upright: 1080 columns of 3:4 pixels (as turned) are 810 wide. ffmpeg writes the
    // "rotate" tag 90 as a quarter turn anticlockwise.
    QTest::newRow("HDV on its side")
        << "hdv.mp4" << QStringList{"-vf",       "setsar=4/3", "-c:v", "libx264",  "-preset",
                                    "ultrafast", "-qp",        "0",    "-threads", "1"}
        << "1440x1080"
        << "90"
        << "810x1440"
        << "transpose=cclock,scale=810:1440:flags=bicubic";
}

// Without a size asked for, the picture is made the size it is shown.
void TestEncoderOrientation::madeInSquarePixels() {
    QFETCH(QString, name);
    QFETCH(QStringList, making);
    QFETCH(QString, stored);
    QFETCH(QString, rotate);
    QFETCH(QString, shown);
    QFETCH(QString, filters);
    QString source = path(name);
    QVERIFY(
        makeFixture(QStringList{"-f", "lavfi", "-i",
                                QStringLiteral("testsrc2=size=%1:rate=25:duration=1").arg(stored)} +
                    making + QStringList{source}));
    if (!rotate.isEmpty()) {
        const QString turned = path(QStringLiteral("turned_") + name);
        QVERIFY(makeFixture({"-i", source, "-c", "copy", "-metadata:s:v:0",
                             QStringLiteral("rotate=%1").arg(rotate), turned}));
        source = turned;
    }
    const QString output = path(name + QStringLiteral(".mkv"));
    const EncoderResult converted =
        runEncoder({"-i", source, "-f", "matroska", "-vcodec", "ffv1", "-y", output});
    QVERIFY2(converted.exitCode == 0, converted.errorText.constData());
    const QSize size = sizeOf(shown);
    const QJsonObject video = probeStream(ffprobeJson(output), QStringLiteral("video"));
    QCOMPARE(video.value(QLatin1String("width")).toInt(), size.width());
    QCOMPARE(video.value(QLatin1String("height")).toInt(), size.height());
    QCOMPARE(video.value(QLatin1String("sample_aspect_ratio")).toString(), QStringLiteral("1:1"));

    const QString reference = path(name + QStringLiteral(".reference.mkv"));
    QVERIFY(makeFixture(
        {"-noautorotate", "-i", path(name), "-vf", filters, "-c:v", "ffv1", reference}));
    for (const int frame : {0, 24}) {
        const QByteArray ours = decodeGreyFrame(output, frame, size.width(), size.height());
        QCOMPARE(ours.size(), size.width() * size.height());
        const double match =
            psnr(ours, decodeGreyFrame(reference, frame, size.width(), size.height()));
        QVERIFY2(match >= 35, qPrintable(QStringLiteral("frame %1: %2 dB").arg(frame).arg(match)));
    }
}

QTEST_GUILESS_MAIN(TestEncoderOrientation)
#include "tst_encoder_orientation.moc"
