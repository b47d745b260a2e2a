// Conversions by the encoder program, checked with ffprobe and by decoding the results with
// ffmpeg. Sources are made by ffmpeg at test time.
#include "EncoderTestKit.h"
#include "PictureShrinking.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include <sys/resource.h>

using namespace quenlix::test;
using quenlix::ChromaSiting;
using quenlix::PictureShrinker;
using quenlix::ShrinkFilter;

namespace {

// Where a video's 4:2:0 chroma stands by its first stream's chroma location as ffprobe gives it,
// in 1/256 of a luma sample from its block's first luma sample (the library scaler's measure): 0,
// 128 for "left", the formats' place for H.264, HEVC and MPEG-2; the middle of the block, where
// ffprobe names none, as the library scaler takes it then.
ChromaSiting chromaPlace(const QString& path) {
    const QString location = probeStream(ffprobeJson(path), QStringLiteral("video"))
                                 .value(QLatin1String("chroma_location"))
                                 .toString();
    if (location == QLatin1String("left")) return {0, 128};
    if (location == QLatin1String("topleft")) return {0, 0};
    if (location == QLatin1String("top")) return {128, 0};
    if (location == QLatin1String("bottomleft")) return {0, 256};
    if (location == QLatin1String("bottom")) return {128, 256};
    return {128, 128};
}

// Where that chroma stands once the picture is halved by 2x2 averages: each average stands in the
// middle of the two chroma samples it takes in each direction (2k + 1 + p among the source's
// luma, p the place / 256), and the halved luma sample m in the middle of source samples 2m and
// 2m + 1: at 2k + (p + 0.5) / 2 among the halved luma samples.
ChromaSiting halvedPlace(ChromaSiting place) {
    return {(place.x + 128) / 2, (place.y + 128) / 2};
}

// ffmpeg's scale options that read the chroma at `from` and write it at `to`.
QString sitingOptions(ChromaSiting from, ChromaSiting to) {
    return QStringLiteral(":in_h_chr_pos=%1:in_v_chr_pos=%2:out_h_chr_pos=%3:out_v_chr_pos=%4")
        .arg(from.x)
        .arg(from.y)
        .arg(to.x)
        .arg(to.y);
}

// The frame hashes (as videoFramesHash gives them) of the 8-bit 4:2:0 pictures in a raw file of
// `in` sized pictures, each shrunk to `out` by the encoder's shrinking, their chroma read at
// `from` and written at `to`.
QByteArray shrunkFramesHash(const QString& rawPath, QSize in, QSize out, ShrinkFilter filter,
                            ChromaSiting from, ChromaSiting to) {
    QFile raw(rawPath);
    if (!raw.open(QIODevice::ReadOnly)) return {};
    const int inBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, in.width(), in.height(), 1);
    const int outBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, out.width(), out.height(), 1);
    PictureShrinker shrinker;
    QByteArray hashes;
    for (;;) {
        const QByteArray picture = raw.read(inBytes);
        if (picture.size() < inBytes) break;
        const auto freeFrame = [](AVFrame* frame) { av_frame_free(&frame); };
        std::unique_ptr<AVFrame, decltype(freeFrame)> source(av_frame_alloc(), freeFrame);
        std::unique_ptr<AVFrame, decltype(freeFrame)> shrunk(av_frame_alloc(), freeFrame);
        source->format = AV_PIX_FMT_YUV420P;
        source->width = in.width();
        source->height = in.height();
        av_image_fill_arrays(source->data, source->linesize,
                             reinterpret_cast<const uint8_t*>(picture.constData()),
                             AV_PIX_FMT_YUV420P, in.width(), in.height(), 1);
        if (shrinker.shrink(source.get(), shrunk.get(), out.width(), out.height(), filter, from,
                            to) < 0)
            return {};
        QByteArray packed(outBytes, 0);
        av_image_copy_to_buffer(reinterpret_cast<uint8_t*>(packed.data()), outBytes, shrunk->data,
                                shrunk->linesize, AV_PIX_FMT_YUV420P, out.width(), out.height(), 1);
        hashes += QCryptographicHash::hash(packed, QCryptographicHash::Md5).toHex() + '\n';
    }
    return hashes;
}

// ffmpeg's filters that make the encoder's 2x2 averages: a convolution over each sample and its
// right, lower and lower right neighbours (the edges repeated), then every other row, turned to
// take every other column.
QString halvingFilters() {
    const QString average = QStringLiteral("'0 0 0 0 1 1 0 1 1'");
    return QStringLiteral(
               "convolution=0m=%1:1m=%1:2m=%1:0rdiv=0.25:1rdiv=0.25:2rdiv=0.25,"
               "field=top,transpose=clock,field=top,transpose=cclock,")
        .arg(average);
}

// The rate stays the fraction ffprobe prints, such as "25/1" or "30000/1001", so tests compare it
// exactly and need no tolerance.
QString rateText(const QJsonObject& stream) {
    return stream.value(QLatin1String("r_frame_rate")).toString();
}

// The brightest pixel of a rectangle of a grey frame.
int brightest(const QByteArray& grey, int width, int x0, int y0, int x1, int y1) {
    // The right and lower bounds are exclusive, and an empty rectangle gives 0. Samples go through
    // unsigned char because char may be signed: a level of 200 would otherwise count as -56.
    // Nothing checks the rectangle against the frame, so callers first make sure that the frame
    // was decoded in full.
    int most = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            most =
                std::max(most, static_cast<int>(static_cast<unsigned char>(grey[y * width + x])));
    return most;
}

// A complete command line that several tests start from. They change it by option name, replacing
// the value after -timestamp or removing -bitexact, so those options must stay in the list, and
// the output must stay last.
QStringList conversionArgs(const QString& input, const QString& output) {
    // The worked example's options, as the converter passes them.
    return {QStringLiteral("-i"),
            input,
            QStringLiteral("-f"),
            QStringLiteral("mp4"),
            QStringLiteral("-s"),
            QStringLiteral("320x240"),
            QStringLiteral("-vcodec"),
            QStringLiteral("mpeg4"),
            QStringLiteral("-vol"),
            QStringLiteral("100"),
            QStringLiteral("-deinterlace"),
            QStringLiteral("-r"),
            QStringLiteral("25"),
            QStringLiteral("-b"),
            QStringLiteral("256k"),
            QStringLiteral("-acodec"),
            QStringLiteral("aac"),
            QStringLiteral("-ab"),
            QStringLiteral("64k"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            QStringLiteral("-ar"),
            QStringLiteral("22050"),
            QStringLiteral("-async"),
            QStringLiteral("100"),
            QStringLiteral("-title"),
            QStringLiteral("holiday"),
            QStringLiteral("-timestamp"),
            QStringLiteral("2007-12-29 14:05:09"),
            QStringLiteral("-bitexact"),
            QStringLiteral("-y"),
            output};
}

}  // namespace

class TestEncoderConvert : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void workedExample();
    void progressLines();
    void bandsAreBlackAndFrameIsExact_data();
    void bandsAreBlackAndFrameIsExact();
    void deviceFormats_data();
    void deviceFormats();
    void h264ProfileFitsTheFrame_data();
    void h264ProfileFitsTheFrame();
    void nearestSupportedValue_data();
    void nearestSupportedValue();
    void volumeInPercent_data();
    void volumeInPercent();
    void creationTimeFromLocalTimestamp_data();
    void creationTimeFromLocalTimestamp();
    void deinterlacesOnlyInterlacedFrames_data();
    void deinterlacesOnlyInterlacedFrames();
    void picturesMatchFfmpegFilters_data();
    void picturesMatchFfmpegFilters();
    void shrunkPicturesKeepFfmpegsQuality_data();
    void shrunkPicturesKeepFfmpegsQuality();
    void chromaWhereTheOutputsFormatPutsIt_data();
    void chromaWhereTheOutputsFormatPutsIt();
    void commaDecimalsAndCodecNames();
    void inputWithoutAudio();
    void joinedRecordingKeepsEveryPart();
    void turnsPicturesStoredOnTheirSide_data();
    void turnsPicturesStoredOnTheirSide();
    void bitexactLeavesOutVersionStrings_data();
    void bitexactLeavesOutVersionStrings();
    void encodingRunsBelowDecoding_data();
    void encodingRunsBelowDecoding();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Holds both the sources and the outputs, and is removed with the test object.
    QTemporaryDir dir_;
};

void TestEncoderConvert::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QFile::exists(encoderProgram()));
    const QString lavfi = QStringLiteral("lavfi");
    const QString f = QStringLiteral("-f");
    const QString i = QStringLiteral("-i");
    const auto source = [&](const QString& size, const QString& rate, const QString& seconds,
                            const QStringList& codecs, const QString& name) {
        QStringList args{
            f,
            lavfi,
            i,
            QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size, rate, seconds),
            f,
            lavfi,
            i,
            QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
            QStringLiteral("-ac"),
            QStringLiteral("2")};
        args << codecs << path(name);
        return makeFixture(args);
    };
    const QStringList h264{QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                           QStringLiteral("-preset"),  QStringLiteral("ultrafast"),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                           QStringLiteral("-c:a"),     QStringLiteral("aac")};
    QVERIFY(source(QStringLiteral("640x480"), QStringLiteral("30"), QStringLiteral("3"),
                   {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                    QStringLiteral("4"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame")},
                   QStringLiteral("holiday.avi")));
    QVERIFY(source(QStringLiteral("640x360"), QStringLiteral("25"), QStringLiteral("2"), h264,
                   QStringLiteral("wide.mp4")));
    QVERIFY(source(QStringLiteral("352x288"), QStringLiteral("25"), QStringLiteral("2"), h264,
                   QStringLiteral("cif.mp4")));
    QVERIFY(source(QStringLiteral("1280x720"), QStringLiteral("30"), QStringLiteral("2"), h264,
                   QStringLiteral("hd.mp4")));
    QVERIFY(source(QStringLiteral("320x240"), QStringLiteral("25"), QStringLiteral("2"),
                   {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                    QStringLiteral("pcm_s16le")},
                   QStringLiteral("tone.mkv")));
    QVERIFY(makeFixture({f, lavfi, i, QStringLiteral("testsrc2=size=720x576:rate=25:duration=1"),
                         QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                         QStringLiteral("-q:v"), QStringLiteral("2"), QStringLiteral("-flags"),
                         QStringLiteral("+ilme+ildct"), QStringLiteral("-top"), QStringLiteral("1"),
                         f, QStringLiteral("vob"), path(QStringLiteral("interlaced.mpg"))}));
    QVERIFY(makeFixture({f, lavfi, i, QStringLiteral("testsrc2=size=320x240:rate=25:duration=1"),
                         QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                         path(QStringLiteral("silent.mkv"))}));
    QVERIFY(
        source(QStringLiteral("640x360"), QStringLiteral("25"), QStringLiteral("2"),
               {QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p10le"), QStringLiteral("-x265-params"),
                QStringLiteral("log-level=none"), QStringLiteral("-c:a"), QStringLiteral("aac")},
               QStringLiteral("wide10.mp4")));
    // 50 fps with B-pictures that nothing refers to, as cameras write them: HEVC and H.264 in
    // MP4.
    const QStringList x265{QStringLiteral("-c:v"),         QStringLiteral("libx265"),
                           QStringLiteral("-preset"),      QStringLiteral("ultrafast"),
                           QStringLiteral("-x265-params"), QStringLiteral("log-level=none"),
                           QStringLiteral("-c:a"),         QStringLiteral("aac")};
    const QStringList x264b{QStringLiteral("-c:v"),    QStringLiteral("libx264"),
                            QStringLiteral("-preset"), QStringLiteral("veryfast"),
                            QStringLiteral("-bf"),     QStringLiteral("3"),
                            QStringLiteral("-c:a"),    QStringLiteral("aac")};
    QVERIFY(source(QStringLiteral("640x360"), QStringLiteral("50"), QStringLiteral("2"), x265,
                   QStringLiteral("hevc50.mp4")));
    QVERIFY(source(QStringLiteral("640x360"), QStringLiteral("50"), QStringLiteral("2"), x264b,
                   QStringLiteral("avc50.mp4")));
    // A camera's H.264 with deblocking and B-pictures, large enough to be shrunk to a quarter.
    QVERIFY(source(QStringLiteral("704x432"), QStringLiteral("30"), QStringLiteral("2"), x264b,
                   QStringLiteral("avc30.mp4")));
    // The same made with libx264's frame threads, whose stream follows their number: 8, and 13,
    // what libx264 takes by itself for this size on a machine of 15 processors.
    for (const QString& threads : {QStringLiteral("8"), QStringLiteral("13")})
        QVERIFY(source(QStringLiteral("704x432"), QStringLiteral("30"), QStringLiteral("2"),
                       QStringList(x264b) << QStringLiteral("-threads") << threads,
                       QStringLiteral("avc30_%1threads.mp4").arg(threads)));
    QVERIFY(source(QStringLiteral("704x432"), QStringLiteral("30"), QStringLiteral("2"), x265,
                   QStringLiteral("hevc30.mp4")));
    // MPEG-1, whose chroma stands in the middle of its blocks.
    QVERIFY(source(QStringLiteral("1280x720"), QStringLiteral("30"), QStringLiteral("2"),
                   {QStringLiteral("-c:v"), QStringLiteral("mpeg1video"), QStringLiteral("-q:v"),
                    QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("mp2")},
                   QStringLiteral("hd_mpeg1.mpg")));
}

// Runs the full command line once and checks that each kind of option reached the file: container,
// tags, picture size, rate and sound format.
void TestEncoderConvert::workedExample() {
    const QString output = path(QStringLiteral("holiday.mp4"));
    const EncoderResult result =
        runEncoder(conversionArgs(path(QStringLiteral("holiday.avi")), output));
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    // All the values asked for are ones the codecs support, so the encoder must have nothing to
    // say beyond its progress.
    QVERIFY(result.messageLines().isEmpty());

    const QJsonObject probed = ffprobeJson(output);
    const QJsonObject format = probed.value(QLatin1String("format")).toObject();
    const QJsonObject tags = format.value(QLatin1String("tags")).toObject();
    QVERIFY(format.value(QLatin1String("format_name")).toString().contains(QLatin1String("mp4")));
    QCOMPARE(tags.value(QLatin1String("major_brand")).toString(), QStringLiteral("isom"));
    QCOMPARE(tags.value(QLatin1String("title")).toString(), QStringLiteral("holiday"));
    // Only its presence is checked here; the exact time depends on the time zone and has its own
    // test.
    QVERIFY(!tags.value(QLatin1String("creation_time")).toString().isEmpty());

    const QJsonObject video = probeStream(probed, QStringLiteral("video"));
    QCOMPARE(video.value(QLatin1String("codec_name")).toString(), QStringLiteral("mpeg4"));
    QCOMPARE(video.value(QLatin1String("width")).toInt(), 320);
    QCOMPARE(video.value(QLatin1String("height")).toInt(), 240);
    QCOMPARE(rateText(video), QStringLiteral("25/1"));
    const QJsonObject audio = probeStream(probed, QStringLiteral("audio"));
    QCOMPARE(audio.value(QLatin1String("codec_name")).toString(), QStringLiteral("aac"));
    // ffprobe writes the sample rate as a JSON string but the channel count as a number, hence
    // toString() here and toInt() below.
    QCOMPARE(audio.value(QLatin1String("sample_rate")).toString(), QStringLiteral("22050"));
    QCOMPARE(audio.value(QLatin1String("channels")).toInt(), 2);
    // The whole source was converted, its last picture included: the source's video time at
    // 25 fps.
    QVERIFY(std::fabs(format.value(QLatin1String("duration")).toString().toDouble() - 3.0) < 0.15);
    const double sourceVideo =
        probeStream(ffprobeJson(path(QStringLiteral("holiday.avi"))), QStringLiteral("video"))
            .value(QLatin1String("duration"))
            .toString()
            .toDouble();
    // A missing duration would read as 0 and make the expected frame count 0 as well, so it is
    // ruled out first.
    QVERIFY(sourceVideo > 2.9);
    // The count follows the duration that ffprobe reports for the source: 3.0 s gives 75 pictures.
    // Losing the last picture would give 74.
    QCOMPARE(countVideoFrames(output), qRound(sourceVideo * 25));
}

// Checks the progress text as another program would parse it, then compares its last value with
// the length of the finished file.
void TestEncoderConvert::progressLines() {
    const QString output = path(QStringLiteral("progress.mp4"));
    const EncoderResult result =
        runEncoder(conversionArgs(path(QStringLiteral("holiday.avi")), output));
    QCOMPARE(result.exitCode, 0);
    const QList<int> tenths = result.progressTenths();
    QVERIFY(!tenths.isEmpty());
    // Every "time=" carries exactly one decimal and a blank after it.
    QCOMPARE(result.errorText.count("time="), tenths.size());
    // Equal neighbours are allowed, since two reports can fall within the same tenth of a second;
    // the time must only never go back.
    for (int k = 1; k < tenths.size(); ++k) QVERIFY(tenths[k] >= tenths[k - 1]);
    const double duration = ffprobeJson(output)
                                .value(QLatin1String("format"))
                                .toObject()
                                .value(QLatin1String("duration"))
                                .toString()
                                .toDouble();
    // One decimal can be off by up to a tenth: a last value of 30 means 3.0 s and suits an output
    // of up to 3.1 s. The 1e-9 absorbs the floating point error of the subtraction.
    QVERIFY2(std::fabs(tenths.last() / 10.0 - duration) <= 0.1 + 1e-9,
             qPrintable(QStringLiteral("last %1, output %2").arg(tenths.last()).arg(duration)));
    // The lines are the progress form, ending in a carriage return.
    QVERIFY(result.errorText.contains("frame="));
    QVERIFY(result.errorText.contains("kbits/s\r"));
}

void TestEncoderConvert::bandsAreBlackAndFrameIsExact_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("codec");

    // The options that two of the rows share. They are copied with QStringList(mp4) before
    // anything is added, as << changes the list it is applied to.
    const QStringList mp4{QStringLiteral("-f"),      QStringLiteral("mp4"),
                          QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
                          QStringLiteral("-acodec"), QStringLiteral("aac"),
                          QStringLiteral("-r"),      QStringLiteral("25")};
    // The -s size is that of the picture alone: 180 rows plus two bands of 30 give the 240 of the
    // frame.
    QTest::newRow("fit to screen 640x360")
        << QStringLiteral("wide.mp4")
        << (QStringList(mp4) << QStringLiteral("-s") << QStringLiteral("320x180")
                             << QStringLiteral("-padtop") << QStringLiteral("30")
                             << QStringLiteral("-padbottom") << QStringLiteral("30"))
        << 0 << 0 << 30 << 30 << 320 << 240 << QStringLiteral("mpeg4");
    // 12 + 294 + 14 = 320. The bands differ in width so that swapping left and right would be
    // noticed.
    QTest::newRow("unequal side bands 352x288")
        << QStringLiteral("cif.mp4")
        << (QStringList(mp4) << QStringLiteral("-s") << QStringLiteral("294x240")
                             << QStringLiteral("-padleft") << QStringLiteral("12")
                             << QStringLiteral("-padright") << QStringLiteral("14"))
        << 12 << 14 << 0 << 0 << 320 << 240 << QStringLiteral("mpeg4");
    // 22 + 98 + 24 = 144. H.263 allows only a few fixed picture sizes, 176x144 among them, so the
    // bands must bring the frame to exactly that.
    QTest::newRow("h263 176x144 in 3gp from 1280x720")
        << QStringLiteral("hd.mp4")
        << QStringList{QStringLiteral("-f"),         QStringLiteral("3gp"),
                       QStringLiteral("-s"),         QStringLiteral("176x98"),
                       QStringLiteral("-vcodec"),    QStringLiteral("h263"),
                       QStringLiteral("-padtop"),    QStringLiteral("22"),
                       QStringLiteral("-padbottom"), QStringLiteral("24"),
                       QStringLiteral("-r"),         QStringLiteral("15"),
                       QStringLiteral("-b"),         QStringLiteral("128k"),
                       QStringLiteral("-acodec"),    QStringLiteral("aac"),
                       QStringLiteral("-ab"),        QStringLiteral("32k"),
                       QStringLiteral("-ac"),        QStringLiteral("1"),
                       QStringLiteral("-ar"),        QStringLiteral("16000")}
        << 0 << 0 << 22 << 24 << 176 << 144 << QStringLiteral("h263");
}

// Checks the frame size from the file's header first, then decodes one picture and looks for
// darkness in the bands and brightness between them.
void TestEncoderConvert::bandsAreBlackAndFrameIsExact() {
    QFETCH(QString, source);
    QFETCH(QStringList, args);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, codec);

    // Each row gets its own file, named after the row with blanks replaced. The extension says
    // nothing about the format, so the container must come from the -f option.
    const QString output = path(QStringLiteral("bands_%1.out")
                                    .arg(QTest::currentDataTag())
                                    .replace(QLatin1Char(' '), QLatin1Char('_')));
    const EncoderResult result = runEncoder(QStringList{QStringLiteral("-i"), path(source)}
                                            << args << QStringLiteral("-y") << output);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());

    const QJsonObject video = probeStream(ffprobeJson(output), QStringLiteral("video"));
    QCOMPARE(video.value(QLatin1String("codec_name")).toString(), codec);
    QCOMPARE(video.value(QLatin1String("width")).toInt(), width);
    QCOMPARE(video.value(QLatin1String("height")).toInt(), height);

    // The frame with index 10 is well inside the file: the shortest output has about 30 pictures,
    // 2 s at 15 fps.
    const QByteArray grey = decodeGreyFrame(output, 10, width, height);
    // decodeGreyFrame() gives an empty array on failure, and brightest() would index past its end,
    // so the size is checked before any pixel is read.
    QCOMPARE(grey.size(), width * height);
    // Two pixels next to the picture are left out: compression blurs the edge.
    const int margin = 2;
    // The limit out of 255 sits above pure black to leave some room for compression noise.
    const int black = 24;
    // A width of 0 means no band on that side, and its check is skipped. For a top band of 22 the
    // rows 0 to 19 are looked at.
    if (top) QVERIFY(brightest(grey, width, 0, 0, width, top - margin) <= black);
    if (bottom)
        QVERIFY(brightest(grey, width, 0, height - bottom + margin, width, height) <= black);
    if (left) QVERIFY(brightest(grey, width, 0, 0, left - margin, height) <= black);
    // With a right band of 14 in a frame of 320, the columns from 320 - 14 + 2 = 308 to 319 are
    // checked.
    if (right) QVERIFY(brightest(grey, width, width - right + margin, 0, width, height) <= black);
    // The picture itself is not black.
    QVERIFY(brightest(grey, width, left + margin, top + margin, width - right - margin,
                      height - bottom - margin) > 100);
}

// Each row pairs a container with encoders and says what ffprobe must call the result. The encoder
// names that go in and the codec names that come out can differ: libmp3lame makes mp3 and flv
// makes flv1.
void TestEncoderConvert::deviceFormats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("videoEncoder");
    QTest::addColumn<QString>("audioEncoder");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<QString>("formatName");  // one of ffprobe's names for the container
    QTest::addColumn<QString>("brand");       // the major brand of the MP4 family, else empty

    // Converts the literals to QString because the columns are declared as QString and Qt Test
    // requires the exact type of the column.
    const auto row = [](const char* tag, const char* format, const char* v, const char* a,
                        const char* size, const char* vc, const char* ac, const char* formatName,
                        const char* brand = "") {
        QTest::newRow(tag) << QString::fromLatin1(format) << QString::fromLatin1(v)
                           << QString::fromLatin1(a) << QString::fromLatin1(size)
                           << QString::fromLatin1(vc) << QString::fromLatin1(ac)
                           << QString::fromLatin1(formatName) << QString::fromLatin1(brand);
    };
    row("mp4 libx264 aac", "mp4", "libx264", "aac", "320x240", "h264", "aac", "mp4", "isom");
    // Uses 176x144 where most rows use 320x240, because H.263 does not have the larger size among
    // its fixed ones.
    row("3gp h263 aac", "3gp", "h263", "aac", "176x144", "h263", "aac", "3gp", "3gp4");
    row("3g2 mpeg4 aac", "3g2", "mpeg4", "aac", "176x144", "mpeg4", "aac", "3g2", "3g2a");
    row("psp mpeg4 aac", "psp", "mpeg4", "aac", "320x240", "mpeg4", "aac", "mp4", "MSNV");
    // A brand is always four characters, so "M4V " ends in a blank and "qt  " below in two; the
    // comparison includes them.
    row("ipod libx264 aac", "ipod", "libx264", "aac", "320x240", "h264", "aac", "mp4", "M4V ");
    row("mov mpeg4 aac", "mov", "mpeg4", "aac", "320x240", "mpeg4", "aac", "mov", "qt  ");
    // From here on no brand is given: these containers are not of the MP4 family, and the test
    // skips that check when it is empty.
    row("asf wmv2 wmav2", "asf", "wmv2", "wmav2", "320x240", "wmv2", "wmav2", "asf");
    row("avi mpeg4 libmp3lame", "avi", "mpeg4", "libmp3lame", "320x240", "mpeg4", "mp3", "avi");
    row("flv flv libmp3lame", "flv", "flv", "libmp3lame", "320x240", "flv1", "mp3", "flv");
    row("matroska libx265 aac", "matroska", "libx265", "aac", "320x240", "hevc", "aac", "matroska");
    row("webm libvpx libvorbis", "webm", "libvpx", "libvorbis", "320x240", "vp8", "vorbis", "webm");
    row("mpeg mpeg1video mp2", "mpeg", "mpeg1video", "mp2", "320x240", "mpeg1video", "mp2", "mpeg");
    // ffprobe reports both the mpeg and the vob output simply as "mpeg", so this row differs from
    // the one above in its codec.
    row("vob mpeg2video mp2", "vob", "mpeg2video", "mp2", "320x240", "mpeg2video", "mp2", "mpeg");
    row("avi mjpeg pcm_s16le", "avi", "mjpeg", "pcm_s16le", "320x240", "mjpeg", "pcm_s16le", "avi");
}

// Converts the same source to each container and checks codecs, size, sound format, length and the
// times of the first pictures.
void TestEncoderConvert::deviceFormats() {
    QFETCH(QString, format);
    QFETCH(QString, videoEncoder);
    QFETCH(QString, audioEncoder);
    QFETCH(QString, size);
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);
    QFETCH(QString, formatName);
    QFETCH(QString, brand);

    // The two AVI rows write the same file, one after the other; -y lets the second replace the
    // first.
    const QString output = path(QStringLiteral("device.") + format);
    const EncoderResult result =
        runEncoder({QStringLiteral("-i"),      path(QStringLiteral("wide.mp4")),
                    QStringLiteral("-f"),      format,
                    QStringLiteral("-s"),      size,
                    QStringLiteral("-vcodec"), videoEncoder,
                    QStringLiteral("-r"),      QStringLiteral("25"),
                    QStringLiteral("-b"),      QStringLiteral("200k"),
                    QStringLiteral("-acodec"), audioEncoder,
                    QStringLiteral("-ab"),     QStringLiteral("64k"),
                    QStringLiteral("-ac"),     QStringLiteral("2"),
                    QStringLiteral("-ar"),     QStringLiteral("22050"),
                    QStringLiteral("-y"),      output});
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());

    const QJsonObject probed = ffprobeJson(output);
    const QJsonObject formatInfo = probed.value(QLatin1String("format")).toObject();
    const QString names = formatInfo.value(QLatin1String("format_name")).toString();
    // ffprobe gives one list for a family, such as "mov,mp4,m4a,3gp,3g2,mj2". It is split so that
    // a name must match a whole entry and not part of one.
    QVERIFY2(names.split(QLatin1Char(',')).contains(formatName), qPrintable(names));
    if (!brand.isEmpty())
        QCOMPARE(formatInfo.value(QLatin1String("tags"))
                     .toObject()
                     .value(QLatin1String("major_brand"))
                     .toString(),
                 brand);
    const QJsonObject video = probeStream(probed, QStringLiteral("video"));
    const QJsonObject audio = probeStream(probed, QStringLiteral("audio"));
    QCOMPARE(video.value(QLatin1String("codec_name")).toString(), videoCodec);
    QCOMPARE(QStringLiteral("%1x%2")
                 .arg(video.value(QLatin1String("width")).toInt())
                 .arg(video.value(QLatin1String("height")).toInt()),
             size);
    QCOMPARE(audio.value(QLatin1String("codec_name")).toString(), audioCodec);
    QCOMPARE(audio.value(QLatin1String("sample_rate")).toString(), QStringLiteral("22050"));
    QCOMPARE(audio.value(QLatin1String("channels")).toInt(), 2);
    // AVI names the codec by a four-character tag, and for MPEG-4 the encoder is expected to write
    // XVID. The MJPEG row has another tag and is left out.
    if (format == QLatin1String("avi") && videoCodec == QLatin1String("mpeg4"))
        QCOMPARE(video.value(QLatin1String("codec_tag_string")).toString(), QStringLiteral("XVID"));
    const double duration = formatInfo.value(QLatin1String("duration")).toString().toDouble();
    // The tolerance of 0.2 s leaves room for whole audio frames and encoder delay at the ends,
    // which differ between the formats.
    QVERIFY2(std::fabs(duration - 2.0) < 0.2, qPrintable(QString::number(duration)));
    // Each picture one frame after the one before it from the first on: none shown twice at the
    // start (AVI with MP3, whose priming starts the sound before 0, once held the first one for
    // two frames and everything after it a frame late).
    const QList<double> times = firstPictureTimes(output, 4);
    // Checked before the loop, since with fewer than two times the loop would have nothing to
    // compare and would pass.
    QCOMPARE(times.size(), 4);
    // At 25 fps pictures are 1 / 25 = 0.04 s apart. The 2 ms allowed covers containers with a
    // coarse clock; Matroska and FLV usually count in milliseconds.
    for (int k = 1; k < times.size(); ++k)
        QVERIFY2(std::fabs(times[k] - times[k - 1] - 0.04) < 0.002,
                 qPrintable(QStringLiteral("picture %1 at %2 s, the one before at %3 s")
                                .arg(k)
                                .arg(times[k])
                                .arg(times[k - 1])));
}

// Portable screens get Constrained Baseline at the lowest level that holds the frame, its rate
// and its bit rate; 720p frames Main; larger frames High.
void TestEncoderConvert::h264ProfileFitsTheFrame_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("bitRate");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("level");
    // H.264 limits count 16x16 blocks: 20 * 15 = 300 per frame, 9000 per second at 30 fps. Level
    // 1.2 allows 6000 and level 1.3 allows 11880, and 768k is just within the bit rate of 1.3.
    // ffprobe prints the level times ten, so 13.
    QTest::newRow("iPod 320x240 30 fps 768k") << "ipod"
                                              << "320x240"
                                              << "30"
                                              << "768k"
                                              << "Constrained Baseline" << 13;
    // Half the rate gives 4500 blocks per second, above the 3000 of level 1.1 and within the 6000
    // of level 1.2, which also holds 256k.
    QTest::newRow("320x240 15 fps 256k") << "mp4"
                                         << "320x240"
                                         << "15"
                                         << "256k"
                                         << "Constrained Baseline" << 12;
    // 30 * 17 = 510 blocks per frame, with the height rounded up to whole blocks. That is above
    // the 396 allowed up to level 2 and below the 792 of level 2.1.
    QTest::newRow("PSP 480x272") << "psp"
                                 << "480x272"
                                 << "29.97"
                                 << "1200k"
                                 << "Constrained Baseline" << 21;
    // 50 * 30 = 1500 blocks would fit level 3 as a frame, but at 30 fps they make 45000 per
    // second, over its 40500, so the level becomes 3.1.
    QTest::newRow("wide VGA 800x480") << "mp4"
                                      << "800x480"
                                      << "30"
                                      << "2500k"
                                      << "Constrained Baseline" << 31;
    // 60 * 40 = 2400 blocks per frame: the same level as the row above but the next profile, so
    // the two rows enclose the change from Constrained Baseline to Main.
    QTest::newRow("960x640") << "mp4"
                             << "960x640"
                             << "30"
                             << "2500k"
                             << "Main" << 31;
    // 120 * 68 = 8160 blocks per frame and 244800 per second, just inside the 8192 and 245760 of
    // level 4.
    QTest::newRow("1920x1080") << "mp4"
                               << "1920x1080"
                               << "30"
                               << "8000k"
                               << "High" << 40;
}

// Converts one source to each size, rate and bit rate and reads the profile and level back from
// the file. The source is 640x360, so the larger rows enlarge it; only the output format matters
// here.
void TestEncoderConvert::h264ProfileFitsTheFrame() {
    QFETCH(QString, format);
    QFETCH(QString, size);
    QFETCH(QString, rate);
    QFETCH(QString, bitRate);
    QFETCH(QString, profile);
    QFETCH(int, level);
    const QString output = path(QStringLiteral("profile.") + format);
    const EncoderResult result = runEncoder(
        {QStringLiteral("-i"), path(QStringLiteral("wide.mp4")), QStringLiteral("-f"), format,
         QStringLiteral("-s"), size, QStringLiteral("-vcodec"), QStringLiteral("libx264"),
         QStringLiteral("-r"), rate, QStringLiteral("-b"), bitRate, QStringLiteral("-acodec"),
         QStringLiteral("aac"), QStringLiteral("-y"), output});
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QJsonObject video = probeStream(ffprobeJson(output), QStringLiteral("video"));
    QCOMPARE(video.value(QLatin1String("profile")).toString(), profile);
    QCOMPARE(video.value(QLatin1String("level")).toInt(), level);
    QCOMPARE(video.value(QLatin1String("pix_fmt")).toString(), QStringLiteral("yuv420p"));
}

void TestEncoderConvert::nearestSupportedValue_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("streamType");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("said");

    QTest::newRow("aac 22000 Hz") << QStringList{QStringLiteral("-f"),      QStringLiteral("mp4"),
                                                 QStringLiteral("-acodec"), QStringLiteral("aac"),
                                                 QStringLiteral("-ar"),     QStringLiteral("22000")}
                                  << QStringLiteral("audio") << QStringLiteral("sample_rate")
                                  << QStringLiteral("22050") << QStringLiteral("22050");
    QTest::newRow("mp3 six channels")
        << QStringList{QStringLiteral("-f"),      QStringLiteral("avi"),
                       QStringLiteral("-acodec"), QStringLiteral("libmp3lame"),
                       QStringLiteral("-ac"),     QStringLiteral("6")}
        << QStringLiteral("audio") << QStringLiteral("channels") << QStringLiteral("2")
        << QStringLiteral("6");
    QTest::newRow("mp3 in flv 32000 Hz")
        << QStringList{QStringLiteral("-f"),      QStringLiteral("flv"),
                       QStringLiteral("-vcodec"), QStringLiteral("flv"),
                       QStringLiteral("-acodec"), QStringLiteral("libmp3lame"),
                       QStringLiteral("-ar"),     QStringLiteral("32000")}
        << QStringLiteral("audio") << QStringLiteral("sample_rate") << QStringLiteral("22050")
        << QStringLiteral("32000");
    QTest::newRow("mpeg1video 20 fps")
        << QStringList{QStringLiteral("-f"),      QStringLiteral("mpeg"),
                       QStringLiteral("-vcodec"), QStringLiteral("mpeg1video"),
                       QStringLiteral("-acodec"), QStringLiteral("mp2"),
                       QStringLiteral("-r"),      QStringLiteral("20")}
        << QStringLiteral("video") << QStringLiteral("r_frame_rate") << QStringLiteral("24000/1001")
        << QStringLiteral("20 fps");
    // The AMR-NB encoder comes with libavcodec-extra, which the program needs for the classic
    // 3GP phones: a build without it fails here rather than leaving the row out.
    QTest::newRow("amr-nb takes 8000 Hz")
        << QStringList{QStringLiteral("-f"),      QStringLiteral("3gp"),
                       QStringLiteral("-s"),      QStringLiteral("176x144"),
                       QStringLiteral("-vcodec"), QStringLiteral("h263"),
                       QStringLiteral("-acodec"), QStringLiteral("libopencore_amrnb"),
                       QStringLiteral("-ac"),     QStringLiteral("1"),
                       QStringLiteral("-ar"),     QStringLiteral("22050")}
        << QStringLiteral("audio") << QStringLiteral("sample_rate") << QStringLiteral("8000")
        << QStringLiteral("8000");
}

// An unsupported value must not stop the conversion: the encoder takes the nearest one, says so
// once and exits with 0.
void TestEncoderConvert::nearestSupportedValue() {
    QFETCH(QStringList, args);
    QFETCH(QString, streamType);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QFETCH(QString, said);

    const QString output = path(QStringLiteral("nearest.out"));
    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("wide.mp4"))}
                   << args << QStringLiteral("-y") << output);
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QStringList lines = result.messageLines();
    // Exactly one line: silence would hide the change from the user, and a second line would mean
    // that something else was adjusted as well.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(said), qPrintable(lines.first()));

    const QJsonObject stream = probeStream(ffprobeJson(output), streamType);
    const QJsonValue value = stream.value(field);
    // ffprobe gives sample rates and frame rates as strings but channels as a number, so both
    // forms are turned into text before the comparison.
    QCOMPARE(value.isString() ? value.toString() : QString::number(value.toInt()), expected);
}

void TestEncoderConvert::volumeInPercent_data() {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<double>("ratio");
    QTest::newRow("100 leaves the level") << QStringLiteral("100") << 1.0;
    QTest::newRow("50 halves it") << QStringLiteral("50") << 0.5;
    // The tone that ffmpeg's sine source makes has an eighth of the full amplitude, so doubling it
    // stays clear of clipping, which would lower the ratio.
    QTest::newRow("200 doubles it") << QStringLiteral("200") << 2.0;
}

// Measures the level of the source and of the output in the same way and compares their ratio.
// Both have uncompressed sound, so -vol is the only thing that should change it.
void TestEncoderConvert::volumeInPercent() {
    QFETCH(QString, volume);
    QFETCH(double, ratio);
    const QString source = path(QStringLiteral("tone.mkv"));
    const QString output = path(QStringLiteral("volume.mkv"));
    const EncoderResult result =
        runEncoder({QStringLiteral("-i"), source, QStringLiteral("-f"), QStringLiteral("matroska"),
                    QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), QStringLiteral("-acodec"),
                    QStringLiteral("pcm_s16le"), QStringLiteral("-vol"), volume,
                    QStringLiteral("-y"), output});
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const double before = audioRms(source);
    const double after = audioRms(output);
    // Rules out a silent source and the -1 that audioRms() gives on failure, either of which would
    // make the division below meaningless.
    QVERIFY(before > 100);
    // The tolerance is 2 per cent of the expected ratio: 0.49 to 0.51 for a volume of 50, and 1.96
    // to 2.04 for 200.
    QVERIFY2(std::fabs(after / before - ratio) < 0.02 * ratio,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
}

// The zones are written as POSIX rules, so the results do not depend on the machine's own zone or
// on its time zone files.
void TestEncoderConvert::creationTimeFromLocalTimestamp_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTC") << QStringLiteral("UTC0") << QStringLiteral("2007-12-29 14:05:09")
                         << QStringLiteral("2007-12-29T14:05:09.000000Z");
    // In a POSIX zone a positive number lies west of Greenwich, so UTC is five hours ahead:
    // 14:05:09 becomes 19:05:09.
    QTest::newRow("five hours west")
        << QStringLiteral("EST5") << QStringLiteral("2007-12-29 14:05:09")
        << QStringLiteral("2007-12-29T19:05:09.000000Z");
    // Central European Time is one hour ahead of UTC and two in summer. The rule runs from the
    // last Sunday in March to the last in October, so noon on 1 July is 10:00 UTC.
    QTest::newRow("summer time east")
        << QStringLiteral("CET-1CEST,M3.5.0,M10.5.0/3") << QStringLiteral("2008-07-01 12:00:00")
        << QStringLiteral("2008-07-01T10:00:00.000000Z");
}

void TestEncoderConvert::creationTimeFromLocalTimestamp() {
    QFETCH(QString, zone);
    QFETCH(QString, timestamp);
    QFETCH(QString, expected);
    // Starts empty instead of as a copy of the test's own environment, so TZ is the only variable
    // passed to the encoder.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TZ"), zone);
    RunSettings settings;
    settings.environment = environment;
    const QString output = path(QStringLiteral("dated.mp4"));
    QStringList args = conversionArgs(path(QStringLiteral("holiday.avi")), output);
    // The option's value is the element after its name. conversionArgs() always includes
    // -timestamp, so indexOf() finds it.
    args[args.indexOf(QStringLiteral("-timestamp")) + 1] = timestamp;
    const EncoderResult result = runEncoder(args, settings);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QJsonObject tags = ffprobeJson(output)
                                 .value(QLatin1String("format"))
                                 .toObject()
                                 .value(QLatin1String("tags"))
                                 .toObject();
    QCOMPARE(tags.value(QLatin1String("creation_time")).toString(), expected);
}

// The rows cover both directions: the option must leave frames alone that are not marked as
// interlaced, and must visibly act on those that are.
void TestEncoderConvert::deinterlacesOnlyInterlacedFrames_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("changed");
    QTest::newRow("progressive passes untouched") << QStringLiteral("wide.mp4") << false;
    QTest::newRow("interlaced is deinterlaced") << QStringLiteral("interlaced.mpg") << true;
}

// Converts the source twice, with and without -deinterlace, and compares the decoded pictures. The
// result is lossy, but the same pictures and settings are expected to encode to the same bytes, so
// a difference must come from the filter.
void TestEncoderConvert::deinterlacesOnlyInterlacedFrames() {
    QFETCH(QString, source);
    QFETCH(bool, changed);
    // Both sources run at 25 fps, so "-r 25" drops and repeats nothing. The list ends in -y, which
    // takes no value, so another option or the output can follow it.
    const QStringList common{QStringLiteral("-i"),        path(source),
                             QStringLiteral("-f"),        QStringLiteral("matroska"),
                             QStringLiteral("-vcodec"),   QStringLiteral("mpeg4"),
                             QStringLiteral("-b"),        QStringLiteral("2000k"),
                             QStringLiteral("-r"),        QStringLiteral("25"),
                             QStringLiteral("-acodec"),   QStringLiteral("aac"),
                             QStringLiteral("-bitexact"), QStringLiteral("-y")};
    const QString plain = path(QStringLiteral("plain.mkv"));
    const QString deinterlaced = path(QStringLiteral("deinterlaced.mkv"));
    QCOMPARE(runEncoder(QStringList(common) << plain).exitCode, 0);
    QCOMPARE(
        runEncoder(QStringList(common) << QStringLiteral("-deinterlace") << deinterlaced).exitCode,
        0);
    const QByteArray a = videoFramesHash(plain);
    const QByteArray b = videoFramesHash(deinterlaced);
    // Two failed decodes would give equal hashes and let the progressive row pass without having
    // compared a picture.
    QVERIFY(a.count('\n') > 10);
    QCOMPARE(a != b, changed);
}

void TestEncoderConvert::picturesMatchFfmpegFilters_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("deinterlace");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("size");
    // What ffmpeg's decoder is told for the reference: where the picture is shrunk to a third or
    // less, the encoder does not deblock the pictures nothing refers to, and the reference then
    // shows every filter step exactly with the same decoding.
    QTest::addColumn<QStringList>("decoding");
    // Whether the pictures are shrunk with lanczos (else bicubic): where they are shrunk to a
    // fifth or less and no fields are deinterlaced.
    QTest::addColumn<bool>("lanczos");
    // Whether they are halved (2x2 averages) before the scaler: shrunk as much, where the
    // encoder does not shrink them itself.
    QTest::addColumn<bool>("halved");
    // Whether the encoder shrinks the pictures itself (8-bit 4:2:0 to half or less on each side;
    // fields it deinterlaces first) instead of the library scaler.
    QTest::addColumn<bool>("shrunk");
    const QString small = QStringLiteral("176x144");
    const QStringList full;
    const QStringList nonrefUnfiltered{QStringLiteral("-skip_loop_filter"),
                                       QStringLiteral("noref")};
    // Two lossless encoders: rawvideo threads over frames, so the filters run where the pictures
    // are decoded; FFV1 only slices, so the filters run beside it on the encoding thread.
    for (const QString& codec : {QStringLiteral("rawvideo"), QStringLiteral("ffv1")}) {
        const QByteArray suffix = (", " + codec).toLatin1();
        QTest::newRow("interlaced, 25 to 15 fps" + suffix)
            << QStringLiteral("interlaced.mpg") << QStringLiteral("15") << true << codec << small
            << full << false << false << true;
        QTest::newRow("interlaced, 25 to 10 fps" + suffix)
            << QStringLiteral("interlaced.mpg") << QStringLiteral("10") << true << codec << small
            << full << false << false << true;
        QTest::newRow("interlaced, same rate" + suffix)
            << QStringLiteral("interlaced.mpg") << QStringLiteral("25") << true << codec << small
            << full << false << false << true;
        // Shrunk less than half: the library scaler takes the deinterlaced pictures.
        QTest::newRow("interlaced, shrunk less than half" + suffix)
            << QStringLiteral("interlaced.mpg") << QStringLiteral("25") << true << codec
            << QStringLiteral("400x320") << full << false << false << false;
        // 1280x720 to 176x144 is a fifth of the height: shrunk straight from the full picture by
        // the encoder; a 10-bit picture halved first, for the library scaler.
        QTest::newRow("progressive, 30 to 25 fps, a fifth" + suffix)
            << QStringLiteral("hd.mp4") << QStringLiteral("25") << false << codec << small
            << nonrefUnfiltered << true << false << true;
        QTest::newRow("10-bit HEVC, halved" + suffix)
            << QStringLiteral("wide10.mp4") << QStringLiteral("25") << false << codec
            << QStringLiteral("128x72") << nonrefUnfiltered << true << true << false;
        // Shrunk as much, but its fields are deinterlaced: the whole picture goes to the
        // deinterlacer, and is shrunk after it.
        QTest::newRow("interlaced, a fifth" + suffix)
            << QStringLiteral("interlaced.mpg") << QStringLiteral("25") << true << codec
            << QStringLiteral("144x112") << full << false << false << true;
        // Half the pictures go, and those that nothing refers to are never decoded.
        QTest::newRow("HEVC with B-pictures, 50 to 25 fps" + suffix)
            << QStringLiteral("hevc50.mp4") << QStringLiteral("25") << false << codec << small
            << full << false << false << true;
        QTest::newRow("H.264 with B-pictures, 50 to 25 fps" + suffix)
            << QStringLiteral("avc50.mp4") << QStringLiteral("25") << false << codec << small
            << full << false << false << true;
        // Deblocked B-pictures: shrunk to a quarter, those nothing refers to are not deblocked;
        // at their own size every picture is.
        QTest::newRow("H.264 with B-pictures, shrunk to a quarter" + suffix)
            << QStringLiteral("avc30.mp4") << QStringLiteral("30") << false << codec
            << QStringLiteral("176x108") << nonrefUnfiltered << false << false << true;
        QTest::newRow("H.264 with B-pictures, same size" + suffix)
            << QStringLiteral("avc30.mp4") << QStringLiteral("30") << false << codec
            << QStringLiteral("704x432") << full << false << false << false;
        // Streams made with libx264's frame threads.
        for (const char* threads : {"8", "13"}) {
            const QString made = QStringLiteral("avc30_%1threads.mp4").arg(QLatin1String(threads));
            const QByteArray name = QByteArray("H.264 made with ") + threads + " threads";
            QTest::newRow(name + ", shrunk to a quarter" + suffix)
                << made << QStringLiteral("30") << false << codec << QStringLiteral("176x108")
                << nonrefUnfiltered << false << false << true;
            QTest::newRow(name + ", same size" + suffix)
                << made << QStringLiteral("30") << false << codec << QStringLiteral("704x432")
                << full << false << false << false;
        }
    }
}

void TestEncoderConvert::picturesMatchFfmpegFilters() {
    // Uncompressed pictures show every filter step exactly: deinterlacing, the frame rate and
    // the bicubic shrinking must give ffmpeg's own pictures, also where pictures that will be
    // dropped are spared part of the work. Where the encoder shrinks the pictures itself, ffmpeg's
    // filters make the pictures up to the scaler, and the encoder's shrinking (held to the exact
    // filter and to the library scaler by its own tests) makes the reference from them. Raw and
    // FFV1 pictures have no chroma place of their own: they keep the source's, and ffmpeg's
    // scaler is told to read and write it there (of halved pictures, where the halving put it).
    QFETCH(QString, source);
    QFETCH(QString, rate);
    QFETCH(bool, deinterlace);
    QFETCH(QString, codec);
    QFETCH(QString, size);
    QFETCH(QStringList, decoding);
    QFETCH(bool, lanczos);
    QFETCH(bool, halved);
    QFETCH(bool, shrunk);
    const QString output = path(QStringLiteral("raw_pictures.avi"));
    QStringList args{
        QStringLiteral("-i"), path(source), QStringLiteral("-f"),      QStringLiteral("avi"),
        QStringLiteral("-s"), size,         QStringLiteral("-vcodec"), codec,
        QStringLiteral("-r"), rate};
    if (deinterlace) args << QStringLiteral("-deinterlace");
    const EncoderResult result = runEncoder(args << QStringLiteral("-y") << output);
    QVERIFY2(result.exitCode == 0, result.errorText.constData());

    // ffmpeg's filters make the same 2x2 averages.
    const QString halving = halvingFilters();
    const ChromaSiting place = chromaPlace(path(source));
    const ChromaSiting before = halved ? halvedPlace(place) : place;
    const QString scale =
        shrunk ? QStringLiteral("null")
               : QStringLiteral("scale=%1:flags=%2%3")
                     .arg(QString(size).replace(QLatin1Char('x'), QLatin1Char(':')),
                          lanczos ? QStringLiteral("lanczos") : QStringLiteral("bicubic"),
                          sitingOptions(before, place));
    QString filters = QStringLiteral("fps=%1,%2%3").arg(rate, halved ? halving : QString(), scale);
    if (deinterlace)
        filters.prepend(QStringLiteral("yadif=mode=send_frame:parity=auto:deint=interlaced,"));
    const QString reference = path(QStringLiteral("raw_reference.avi"));
    QVERIFY(makeFixture(QStringList(decoding)
                        << QStringLiteral("-i") << path(source) << QStringLiteral("-an")
                        << QStringLiteral("-vf") << filters << QStringLiteral("-pix_fmt")
                        << QStringLiteral("yuv420p") << QStringLiteral("-c:v")
                        << QStringLiteral("rawvideo") << reference));
    const QByteArray ours = videoFramesHash(output);
    QVERIFY(ours.count('\n') >= 9);
    if (!shrunk) {
        QCOMPARE(ours, videoFramesHash(reference));
        return;
    }
    const QJsonObject video = probeStream(ffprobeJson(path(source)), QStringLiteral("video"));
    QSize sizeBefore(video.value(QLatin1String("width")).toInt(),
                     video.value(QLatin1String("height")).toInt());
    if (halved) sizeBefore = QSize((sizeBefore.width() + 1) / 2, (sizeBefore.height() + 1) / 2);
    const QStringList target = size.split(QLatin1Char('x'));
    // Compared as lists, to name the first picture that differs.
    // The pictures as they are in the AVI file, one after another.
    const QString pictures = path(QStringLiteral("raw_reference.yuv"));
    QVERIFY(makeFixture({QStringLiteral("-i"), reference, QStringLiteral("-c:v"),
                         QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                         pictures}));
    QCOMPARE(
        ours.trimmed().split('\n'),
        shrunkFramesHash(pictures, sizeBefore, QSize(target.at(0).toInt(), target.at(1).toInt()),
                         lanczos ? ShrinkFilter::Lanczos : ShrinkFilter::Bicubic, before, place)
            .trimmed()
            .split('\n'));
}

void TestEncoderConvert::shrunkPicturesKeepFfmpegsQuality_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("size");
    // Whether the pictures are shrunk with lanczos (to a fifth or less), else bicubic.
    QTest::addColumn<bool>("lanczos");
    const auto rows = [](const QString& source, const QByteArray& name, bool third) {
        QTest::newRow(name + ", a quarter") << source << QStringLiteral("176x108") << false;
        if (third)
            QTest::newRow(name + ", a third") << source << QStringLiteral("234x144") << false;
        QTest::newRow(name + ", a fifth") << source << QStringLiteral("140x86") << true;
    };
    rows(QStringLiteral("avc30.mp4"), "H.264", true);
    rows(QStringLiteral("hevc30.mp4"), "HEVC", false);
    for (const char* threads : {"8", "13"})
        rows(QStringLiteral("avc30_%1threads.mp4").arg(QLatin1String(threads)),
             QByteArray("H.264 made with ") + threads + " threads", true);
}

void TestEncoderConvert::shrunkPicturesKeepFfmpegsQuality() {
    // Where the encoder leaves decoding work out for a shrunk picture and shrinks it itself, its
    // pictures stay as close to the source as ffmpeg's that take the same steps with
    // every picture fully decoded: in every plane, PSNR against the source shrunk with `area` at
    // most 0.1 dB below ffmpeg's. A reference of another filter than either side's favours
    // neither (a lanczos one would favour the lanczos shrinks). ffmpeg computes
    // its filters exactly (accurate_rnd): its default sums truncate every product of the rows'
    // pass and add a fixed correction, and on the test pattern's edges that rounding lands 0.1 to
    // 0.2 dB nearer to smoother references (and further from sharper ones, and from every one on
    // grainy pictures), which would measure its rounding, not the work left out here.
    QFETCH(QString, source);
    QFETCH(QString, size);
    QFETCH(bool, lanczos);
    // Every side reads and writes the chroma where the source's format puts it (the raw output
    // keeps it there).
    const ChromaSiting place = chromaPlace(path(source));
    const QString scale = QStringLiteral("scale=%1:flags=%2+accurate_rnd%3")
                              .arg(QString(size).replace(QLatin1Char('x'), QLatin1Char(':')));
    const QString output = path(QStringLiteral("shrunk_ours.avi"));
    const EncoderResult result =
        runEncoder({QStringLiteral("-i"), path(source), QStringLiteral("-f"), QStringLiteral("avi"),
                    QStringLiteral("-s"), size, QStringLiteral("-vcodec"),
                    QStringLiteral("rawvideo"), QStringLiteral("-y"), output});
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QString peer = path(QStringLiteral("shrunk_ffmpeg.avi"));
    const QString steps = scale.arg(lanczos ? QStringLiteral("lanczos") : QStringLiteral("bicubic"),
                                    sitingOptions(place, place));
    QVERIFY(makeFixture({QStringLiteral("-i"), path(source), QStringLiteral("-an"),
                         QStringLiteral("-vf"), steps, QStringLiteral("-pix_fmt"),
                         QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                         QStringLiteral("rawvideo"), peer}));
    QCOMPARE(countVideoFrames(output), countVideoFrames(peer));
    const QString reference = scale.arg(QStringLiteral("area"), sitingOptions(place, place));
    const PlanePsnr ours = planePsnr(output, path(source), reference);
    const PlanePsnr ffmpeg = planePsnr(peer, path(source), reference);
    const QString scores = QStringLiteral("ours %1 / %2 / %3 dB against ffmpeg's %4 / %5 / %6 dB")
                               .arg(ours.y)
                               .arg(ours.u)
                               .arg(ours.v)
                               .arg(ffmpeg.y)
                               .arg(ffmpeg.u)
                               .arg(ffmpeg.v);
    QVERIFY2(std::isfinite(ffmpeg.y) && std::isfinite(ffmpeg.u) && std::isfinite(ffmpeg.v),
             qPrintable(scores));
    QVERIFY2(ours.y >= ffmpeg.y - 0.1 && ours.u >= ffmpeg.u - 0.1 && ours.v >= ffmpeg.v - 0.1,
             qPrintable(scores));
}

void TestEncoderConvert::chromaWhereTheOutputsFormatPutsIt_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("size");
    // The chroma location ffmpeg's decoder gives the output, by its format's rules.
    QTest::addColumn<QString>("location");
    // Shrunk by the encoder itself (8-bit 4:2:0, half or less), halved first (a fifth or less),
    // or by the library scaler (10-bit HEVC).
    QTest::newRow("H.264 to MPEG-4 part 2, shrunk")
        << QStringLiteral("hd.mp4") << QStringLiteral("mp4") << QStringLiteral("mpeg4")
        << QStringLiteral("320x180") << QStringLiteral("left");
    QTest::newRow("H.264 to H.263, halved and shrunk")
        << QStringLiteral("hd.mp4") << QStringLiteral("3gp") << QStringLiteral("h263")
        << QStringLiteral("176x144") << QStringLiteral("center");
    QTest::newRow("MPEG-1 to H.264, shrunk")
        << QStringLiteral("hd_mpeg1.mpg") << QStringLiteral("mp4") << QStringLiteral("libx264")
        << QStringLiteral("320x180") << QStringLiteral("left");
    QTest::newRow("10-bit HEVC to H.264, by the library scaler")
        << QStringLiteral("wide10.mp4") << QStringLiteral("mp4") << QStringLiteral("libx264")
        << QStringLiteral("160x90") << QStringLiteral("left");
}

void TestEncoderConvert::chromaWhereTheOutputsFormatPutsIt() {
    // The output's chroma stands where its format puts it (H.264 and MPEG-4 part 2: level with
    // the left luma column; H.263: in the middle of its blocks), made from the source's chroma
    // where the source's format puts it: against the source scaled by zimg with those places,
    // its chroma scores well above what it scores against the source scaled as though every
    // chroma sample stood in the middle of its block (the library scaler's default), which a
    // conversion that ignores the places matches instead. The least difference is H.263's, whose
    // place is a quarter of a chroma sample from H.264's: 1 dB here, and -1 dB for a conversion
    // that took both to stand in the middle; 8 to 17 dB for the others.
    QFETCH(QString, source);
    QFETCH(QString, format);
    QFETCH(QString, codec);
    QFETCH(QString, size);
    QFETCH(QString, location);
    const QString output = path(QStringLiteral("sited.") + format);
    const EncoderResult result = runEncoder(
        {QStringLiteral("-i"),
         path(source),
         QStringLiteral("-f"),
         format,
         QStringLiteral("-s"),
         size,
         QStringLiteral("-vcodec"),
         codec,
         QStringLiteral("-r"),
         QStringLiteral("15"),
         QStringLiteral("-b"),
         QStringLiteral("3000k"),
         QStringLiteral("-acodec"),
         format == QLatin1String("3gp") ? QStringLiteral("libopencore_amrnb")
                                        : QStringLiteral("aac"),
         QStringLiteral("-ar"),
         format == QLatin1String("3gp") ? QStringLiteral("8000") : QStringLiteral("44100"),
         QStringLiteral("-ac"),
         format == QLatin1String("3gp") ? QStringLiteral("1") : QStringLiteral("2"),
         QStringLiteral("-y"),
         output});
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    QCOMPARE(probeStream(ffprobeJson(output), QStringLiteral("video"))
                 .value(QLatin1String("chroma_location"))
                 .toString(),
             location);
    const QString scaled =
        QStringLiteral("fps=15,zscale=w=%1:h=%2:filter=spline36")
            .arg(size.section(QLatin1Char('x'), 0, 0), size.section(QLatin1Char('x'), 1, 1));
    // zimg reads the source's chroma where its decoder says it stands.
    const PlanePsnr sited =
        planePsnr(output, path(source), scaled + QStringLiteral(":chromal=") + location);
    const PlanePsnr middle = planePsnr(output, path(source),
                                       scaled + QStringLiteral(":chromalin=center:chromal=center"));
    const QString scores = QStringLiteral(
                               "chroma %1 / %2 dB against the sited reference, %3 / %4 "
                               "dB against the middle's")
                               .arg(sited.u)
                               .arg(sited.v)
                               .arg(middle.u)
                               .arg(middle.v);
    QVERIFY2(std::isfinite(sited.u) && std::isfinite(middle.u), qPrintable(scores));
    QVERIFY2(sited.u >= middle.u + 0.5 && sited.v >= middle.v + 0.5, qPrintable(scores));
}

void TestEncoderConvert::commaDecimalsAndCodecNames() {
    // The converter writes numbers with the user's decimal separator and may name codecs
    // rather than encoders.
    const QString output = path(QStringLiteral("names.mkv"));
    // Four unusual values in one run: a codec name for the video, one for the sound, and a comma
    // in both the frame rate and the bit rate.
    const EncoderResult result =
        runEncoder({QStringLiteral("-i"), path(QStringLiteral("wide.mp4")), QStringLiteral("-f"),
                    QStringLiteral("matroska"), QStringLiteral("-vcodec"), QStringLiteral("h264"),
                    QStringLiteral("-acodec"), QStringLiteral("mp3"), QStringLiteral("-r"),
                    QStringLiteral("29,97"), QStringLiteral("-b"), QStringLiteral("127,5k"),
                    QStringLiteral("-ab"), QStringLiteral("96k"), QStringLiteral("-y"), output});
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QJsonObject probed = ffprobeJson(output);
    const QJsonObject video = probeStream(probed, QStringLiteral("video"));
    QCOMPARE(video.value(QLatin1String("codec_name")).toString(), QStringLiteral("h264"));
    // "29,97" must be read as a decimal and then taken as the exact broadcast rate: 30000 / 1001
    // is about 29.97. Stopping at the comma would give 29.
    QCOMPARE(rateText(video), QStringLiteral("30000/1001"));
    QCOMPARE(
        probeStream(probed, QStringLiteral("audio")).value(QLatin1String("codec_name")).toString(),
        QStringLiteral("mp3"));
}

void TestEncoderConvert::inputWithoutAudio() {
    const QString output = path(QStringLiteral("silent_out.mp4"));
    // The command line still carries all the sound options, including volume and channels. With no
    // audio stream they must be ignored and not make the conversion fail.
    const EncoderResult result =
        runEncoder(conversionArgs(path(QStringLiteral("silent.mkv")), output));
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QJsonObject probed = ffprobeJson(output);
    QVERIFY(!probeStream(probed, QStringLiteral("video")).isEmpty());
    // probeStream() gives an empty object when no stream has the type, so this shows that no empty
    // audio stream was added to the file.
    QVERIFY(probeStream(probed, QStringLiteral("audio")).isEmpty());
}

void TestEncoderConvert::joinedRecordingKeepsEveryPart() {
    // Two MPEG-TS recordings of 2 s joined end to end, as recorders split them and users join
    // them again: the second part's clock starts again where the first one's did, and its
    // pictures are larger.
    const QString joined = path(QStringLiteral("joined.ts"));
    QFile out(joined);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The smaller part comes first, so the encoder has to cope with a change of picture size in
    // the middle of the stream.
    for (const QString& size : {QStringLiteral("320x240"), QStringLiteral("640x480")}) {
        const QString part = path(QStringLiteral("part_%1.ts").arg(size));
        QVERIFY(makeFixture({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc2=size=%1:rate=25:duration=2").arg(size),
                             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"),
                             QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                             QStringLiteral("-q:v"), QStringLiteral("3"), QStringLiteral("-c:a"),
                             QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("mpegts"),
                             part}));
        QFile in(part);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // MPEG-TS is a row of independent packets with no index or overall header, so joining the
        // bytes of two files gives a stream that can be read.
        QVERIFY(out.write(in.readAll()) > 0);
    }
    // QFile buffers its writes. Without closing it first, the encoder could read a file whose last
    // part is missing.
    out.close();

    const QString output = path(QStringLiteral("joined.mp4"));
    const EncoderResult result = runEncoder(conversionArgs(joined, output));
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    // Both parts, one after the other: 4 s of pictures at 25 fps and 4 s of sound.
    QCOMPARE(countVideoFrames(output), 100);
    const double soundSeconds = probeStream(ffprobeJson(output), QStringLiteral("audio"))
                                    .value(QLatin1String("duration"))
                                    .toString()
                                    .toDouble();
    QVERIFY2(std::fabs(soundSeconds - 4.0) < 0.1, qPrintable(QString::number(soundSeconds)));
}

// Covers the three turns with scaling, and one without. A quarter turn swaps the sides, so 640x360
// is shown as 360x640 and scaled to 180x320; a half turn keeps them.
void TestEncoderConvert::turnsPicturesStoredOnTheirSide_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QString>("upright");  // the stored 640x360 picture as it is shown
    QTest::addColumn<QString>("scaled");   // the converted picture, as -s names it
    // A telephone's video: stored 640x360 with a display matrix (written by ffmpeg from its
    // "rotate" tag) that turns it. The 10-bit HEVC rows are what newer telephones record.
    for (const QString& source : {QStringLiteral("wide.mp4"), QStringLiteral("wide10.mp4")}) {
        const QByteArray name = source.toLatin1();
        QTest::newRow(name + ", rotate=90")
            << source << 90 << QStringLiteral("360x640") << QStringLiteral("180x320");
        QTest::newRow(name + ", rotate=180")
            << source << 180 << QStringLiteral("640x360") << QStringLiteral("320x180");
        QTest::newRow(name + ", rotate=270")
            << source << 270 << QStringLiteral("360x640") << QStringLiteral("180x320");
        // An empty `scaled` leaves -s out, so the encoder must work out the turned size by itself.
        QTest::newRow(name + ", rotate=90, not scaled")
            << source << 90 << QStringLiteral("360x640") << QString();
    }
}

void TestEncoderConvert::turnsPicturesStoredOnTheirSide() {
    QFETCH(QString, source);
    QFETCH(int, rotation);
    QFETCH(QString, upright);
    QFETCH(QString, scaled);
    const QString turned = path(QStringLiteral("turned.mp4"));
    QFile::remove(turned);
    QVERIFY(makeFixture({QStringLiteral("-i"), path(source), QStringLiteral("-c"),
                         QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                         QStringLiteral("rotate=%1").arg(rotation), turned}));
    const EncoderResult described = runEncoder({QStringLiteral("-i"), turned});
    QCOMPARE(described.exitCode, 0);
    QVERIFY2(described.errorText.contains((", " + upright + ", ").toLatin1()),
             described.errorText.constData());

    // Lossless pictures, so that only the turning and scaling show.
    const QString output = path(QStringLiteral("turned_out.mkv"));
    QStringList args{QStringLiteral("-i"),      turned,
                     QStringLiteral("-f"),      QStringLiteral("matroska"),
                     QStringLiteral("-vcodec"), QStringLiteral("ffv1"),
                     QStringLiteral("-acodec"), QStringLiteral("aac")};
    if (!scaled.isEmpty()) args << QStringLiteral("-s") << scaled;
    const EncoderResult converted = runEncoder(args << QStringLiteral("-y") << output);
    QVERIFY2(converted.exitCode == 0, converted.errorText.constData());
    const QString size = scaled.isEmpty() ? upright : scaled;
    const int width = size.section(QLatin1Char('x'), 0, 0).toInt();
    const int height = size.section(QLatin1Char('x'), 1, 1).toInt();
    const QJsonObject video = probeStream(ffprobeJson(output), QStringLiteral("video"));
    QCOMPARE(video.value(QLatin1String("width")).toInt(), width);
    QCOMPARE(video.value(QLatin1String("height")).toInt(), height);
    // Upright already: a player must not turn it again.
    QVERIFY(video.value(QLatin1String("side_data_list")).toArray().isEmpty());

    // The picture stands as ffmpeg itself shows the source, scaled the same way.
    const QString reference = path(QStringLiteral("turned_reference.mkv"));
    QFile::remove(reference);
    QVERIFY(makeFixture({QStringLiteral("-i"), turned, QStringLiteral("-an"), QStringLiteral("-vf"),
                         QStringLiteral("scale=%1:%2:flags=bicubic").arg(width).arg(height),
                         QStringLiteral("-c:v"), QStringLiteral("ffv1"), reference}));
    for (const int frame : {0, 10, 40}) {
        const QByteArray ours = decodeGreyFrame(output, frame, width, height);
        const QByteArray expected = decodeGreyFrame(reference, frame, width, height);
        QCOMPARE(ours.size(), width * height);
        QCOMPARE(expected.size(), width * height);
        double difference = 0;
        for (int k = 0; k < ours.size(); ++k)
            difference += std::abs(static_cast<unsigned char>(ours[k]) -
                                   static_cast<unsigned char>(expected[k]));
        // Scaling before or after the turn rounds differently, by a level here and there; a
        // picture turned the wrong way is off by tens.
        QVERIFY2(
            difference / ours.size() < 1.0,
            qPrintable(QStringLiteral("frame %1: %2").arg(frame).arg(difference / ours.size())));
    }
}

void TestEncoderConvert::bitexactLeavesOutVersionStrings_data() {
    QTest::addColumn<bool>("bitexact");
    QTest::newRow("with -bitexact") << true;
    QTest::newRow("without") << false;
}

// Runs the same command with and without the option. The "encoder" tag holds the name and version
// of the library that wrote the file, so it must be there exactly when -bitexact is not.
void TestEncoderConvert::bitexactLeavesOutVersionStrings() {
    QFETCH(bool, bitexact);
    const QString output = path(QStringLiteral("bitexact.mp4"));
    QStringList args = conversionArgs(path(QStringLiteral("holiday.avi")), output);
    // The option takes no value, so removing this one element leaves the rest of the command line
    // intact.
    if (!bitexact) args.removeAll(QStringLiteral("-bitexact"));
    QCOMPARE(runEncoder(args).exitCode, 0);
    const QJsonObject tags = ffprobeJson(output)
                                 .value(QLatin1String("format"))
                                 .toObject()
                                 .value(QLatin1String("tags"))
                                 .toObject();
    QCOMPARE(tags.contains(QLatin1String("encoder")), !bitexact);
}

// The middle row needs too little shrinking for a lower priority, and the last one shrinks enough
// but uses a codec that runs on one thread; neither may change any priority.
void TestEncoderConvert::encodingRunsBelowDecoding_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("lower");
    // From 1280x720 at 30 fps: 176x96 has a 54th of its pixels, 640x360 a quarter.
    QTest::newRow("libx264, shrunk a great deal")
        << QStringLiteral("176x96") << QStringLiteral("libx264") << true;
    QTest::newRow("libx264, shrunk to a quarter")
        << QStringLiteral("640x360") << QStringLiteral("libx264") << false;
    QTest::newRow("MPEG-4 (one thread), shrunk a great deal")
        << QStringLiteral("176x96") << QStringLiteral("mpeg4") << false;
}

void TestEncoderConvert::encodingRunsBelowDecoding() {
    // The nice value of every thread of the running encoder, read from /proc while it converts:
    // where decoding is the longer work, the encoding thread and libx264's threads run lower
    // than the decoder's threads, which keep the process's priority.
    QFETCH(QString, size);
    QFETCH(QString, codec);
    QFETCH(bool, lower);
    // Uses QProcess directly, because runEncoder() returns only after the end and the threads must
    // be looked at while they run.
    QProcess encoder;
    encoder.setProgram(encoderProgram());
    encoder.setArguments({QStringLiteral("-i"), path(QStringLiteral("hd.mp4")),
                          QStringLiteral("-f"), QStringLiteral("mp4"), QStringLiteral("-s"), size,
                          QStringLiteral("-vcodec"), codec, QStringLiteral("-acodec"),
                          QStringLiteral("aac"), QStringLiteral("-y"),
                          path(QStringLiteral("priority.mp4"))});
    encoder.setStandardInputFile(QProcess::nullDevice());
    encoder.start();
    QVERIFY(encoder.waitForStarted());
    const QString tasks = QStringLiteral("/proc/%1/task").arg(encoder.processId());
    // Keyed by thread number. Each pass overwrites the last value, so a thread that lowers its
    // priority after starting counts with the lower one and is counted once.
    QMap<QString, int> niceOfThread;
    int mostThreads = 0;
    // Waits for up to 1 ms and gives false while the encoder runs, so it both paces the sampling
    // and ends the loop.
    while (!encoder.waitForFinished(1)) {
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        mostThreads = std::max(mostThreads, int(threads.size()));
        for (const QString& thread : threads) {
            QFile stat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat"));
            // A thread may end between the listing and the opening of its file; it is skipped, and
            // an earlier value stays in the map.
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray line = stat.readAll();
            // After the name in parentheses: state is field 3, nice field 19.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            // The cut text starts at field 3, so field 19 has index 19 - 3 = 16. The size check
            // covers a file that came back empty because its thread had just ended.
            if (fields.size() > 16) niceOfThread[thread] = fields.at(16).toInt();
        }
    }
    QCOMPARE(encoder.exitCode(), 0);
    // If the conversion ended before enough threads were sampled, the counts below would mean
    // nothing, so that is reported as its own failure.
    QVERIFY2(mostThreads >= 3, "the encoder's threads were not seen while it ran");
    // A child process inherits the nice value of its parent, so the test's own value is what the
    // encoder started with.
    const int ours = getpriority(PRIO_PROCESS, 0);
    // Nice values end at 19. Started at 9, ten steps lower is still 19; from 10 upwards the value
    // would be cut off and the expected one never appear.
    if (ours > 9) QSKIP("the tests run too near the lowest priority to see ten steps below it");
    // Counts how many threads ended up at each nice value, so the checks do not need to know which
    // thread does what.
    QMap<int, int> threadsAtNice;
    for (int nice : std::as_const(niceOfThread)) ++threadsAtNice[nice];
    // The process's own threads (reading, decoding) always keep its priority.
    QVERIFY(threadsAtNice.value(ours) >= 2);
    if (lower) {
        // The encoding thread and libx264's: its frame threads and its lookahead.
        QVERIFY2(threadsAtNice.value(ours + 10) >= 2,
                 qPrintable(QStringLiteral("%1 threads at nice %2")
                                .arg(threadsAtNice.value(ours + 10))
                                .arg(ours + 10)));
        // Only the two expected values may occur: a third would mean that some thread was lowered
        // by another amount.
        QCOMPARE(threadsAtNice.size(), 2);
    } else {
        // A single key equal to the test's own value shows that no thread was lowered at all.
        QCOMPARE(threadsAtNice.keys(), QList<int>{ours});
    }
}

QTEST_GUILESS_MAIN(TestEncoderConvert)
#include "tst_encoder_convert.moc"
