// The H.264 picture format read from the stream's header, against what FFmpeg's decoder says of
// the same stream, and the input analysis that uses it, linked from the encoder's library.
#include "Description.h"
#include "H264Header.h"
#include "InputMedia.h"
#include "TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;
using quenlix::test::makeFixture;

class TestH264Header : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameAsTheDecoder_data();
    void sameAsTheDecoder();
    void damagedHeaders();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Removed with its contents when the test object is destroyed, so the clips outlive each
    // single test.
    QTemporaryDir dir_;
};

void TestH264Header::initTestCase() {
    QVERIFY(dir_.isValid());
    // Two cues, the first at 1 s: a film's subtitles, a screen recording's captions.
    QFile cues(path(QStringLiteral("cues.srt")));
    QVERIFY(cues.open(QIODevice::WriteOnly));
    cues.write("1\n00:00:01,000 --> 00:00:01,500\nOne\n\n2\n00:00:02,000 --> 00:00:02,500\nTwo\n");
}

void TestH264Header::sameAsTheDecoder_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("encoding");  // ffmpeg's options for the video
    QTest::addColumn<QString>("filters");
    QTest::addColumn<bool>("fromHeader");  // whether the header reading covers it
    // The tracks beside the video: ffmpeg's inputs after the video's, then their maps and codecs.
    QTest::addColumn<QStringList>("tracks");
    const QStringList x264{QStringLiteral("-c:v"), QStringLiteral("libx264"),
                           QStringLiteral("-preset"), QStringLiteral("veryfast")};
    const auto with = [&](std::initializer_list<const char*> more) {
        QStringList args = x264;
        for (const char* arg : more) args << QString::fromLatin1(arg);
        return args;
    };
    const QString none;
    const QString dir = dir_.path() + QLatin1Char('/');
    const auto list = [](std::initializer_list<const char*> items) {
        QStringList args;
        for (const char* item : items) args << QString::fromLatin1(item);
        return args;
    };
    const QString sine = QStringLiteral("sine=frequency=440:sample_rate=48000:duration=3");
    const QStringList sound =
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine} +
        list({"-map", "0:v", "-map", "1:a", "-c:a", "aac"});
    const QStringList laterSound =
        QStringList{QStringLiteral("-itsoffset"), QStringLiteral("0.5"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"),      QStringLiteral("-i"),  sine} +
        list({"-map", "0:v", "-map", "1:a", "-c:a", "aac"});
    const auto cuesOnly = [&](const char* codec) {
        return QStringList{QStringLiteral("-i"), dir + QStringLiteral("cues.srt")} +
               list({"-map", "0:v", "-map", "1:s", "-c:s", codec});
    };
    const QStringList cuesAndSound =
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                    QStringLiteral("-i"), sine,
                    QStringLiteral("-i"), dir + QStringLiteral("cues.srt")} +
        list({"-map", "0:v", "-map", "1:a", "-map", "2:s", "-c:a", "aac", "-c:s", "srt"});
    const QStringList noBFrames = with({"-bf", "0", "-pix_fmt", "yuv420p"});
    QTest::newRow("High, 4:2:0, B-pictures")
        << QStringLiteral("high.mp4") << with({"-pix_fmt", "yuv420p"}) << none << true << sound;
    QTest::newRow("full range") << QStringLiteral("full.mp4") << with({"-pix_fmt", "yuvj420p"})
                                << none << true << sound;
    QTest::newRow("10-bit") << QStringLiteral("ten.mp4") << with({"-pix_fmt", "yuv420p10le"})
                            << none << true << sound;
    QTest::newRow("4:2:2 in Matroska")
        << QStringLiteral("422.mkv") << with({"-pix_fmt", "yuv422p"}) << none << true << sound;
    QTest::newRow("Constrained Baseline, no B-pictures")
        << QStringLiteral("baseline.mp4") << with({"-profile:v", "baseline", "-pix_fmt", "yuv420p"})
        << none << true << sound;
    QTest::newRow("scaling matrices")
        << QStringLiteral("cqm.mp4") << with({"-pix_fmt", "yuv420p", "-x264-params", "cqm=jvt"})
        << none << true << sound;
    QTest::newRow("interlaced") << QStringLiteral("interlaced.mp4")
                                << with({"-pix_fmt", "yuv420p", "-flags", "+ildct+ilme", "-top",
                                         "1"})
                                << none << true << sound;
    QTest::newRow("cropped, anamorphic")
        << QStringLiteral("anamorphic.mkv") << with({"-pix_fmt", "yuv420p"})
        << QStringLiteral("scale=718:574,setsar=64/45") << true << sound;
    // What cameras and telephones write besides: buffer (HRD) parameters, colour description,
    // chroma location.
    QTest::newRow("HRD, colour description, chroma location")
        << QStringLiteral("camera.mp4")
        << with({"-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709",
                 "-colorspace", "bt709", "-x264-params",
                 "nal-hrd=vbr:vbv-maxrate=4000:vbv-bufsize=4000:chromaloc=2"})
        << none << true << sound;
    QTest::newRow("full range, colour description")
        << QStringLiteral("fullcolour.mp4")
        << with({"-pix_fmt", "yuvj420p", "-color_primaries", "bt709", "-color_trc", "bt709",
                 "-colorspace", "bt709"})
        << none << true << sound;
    // Streams that start elsewhere than the video: the video's own start counts, also where the
    // container stores only the times pictures are shown (Matroska), which the decoding analysis
    // learns from decoded pictures. A screen recording without sound, a film remuxed without it.
    QTest::newRow("Matroska, no B-pictures")
        << QStringLiteral("mkv-plain.mkv") << noBFrames << none << true << sound;
    QTest::newRow("Matroska, no sound, subtitles from 1 s")
        << QStringLiteral("mkv-cues.mkv") << noBFrames << none << true << cuesOnly("srt");
    QTest::newRow("Matroska, subtitles from 1 s, sound")
        << QStringLiteral("mkv-cues-sound.mkv") << noBFrames << none << true << cuesAndSound;
    QTest::newRow("Matroska, sound from 0.5 s")
        << QStringLiteral("mkv-late-sound.mkv") << noBFrames << none << true << laterSound;
    QTest::newRow("MP4, no sound, subtitles from 1 s")
        << QStringLiteral("mp4-cues.mp4") << noBFrames << none << true << cuesOnly("mov_text");
    QTest::newRow("MP4, B-pictures, sound from 0.5 s")
        << QStringLiteral("mp4-late-sound.mp4") << with({"-pix_fmt", "yuv420p"}) << none << true
        << laterSound;
    QTest::newRow("MOV, no sound, subtitles from 1 s")
        << QStringLiteral("mov-cues.mov") << noBFrames << none << true << cuesOnly("mov_text");
    // Not covered: decoded as before.
    QTest::newRow("4:4:4") << QStringLiteral("444.mp4") << with({"-pix_fmt", "yuv444p"}) << none
                           << false << sound;
    QTest::newRow("MPEG-TS, no header record")
        << QStringLiteral("stream.ts") << with({"-pix_fmt", "yuv420p"}) << none << false << sound;
}

void TestH264Header::sameAsTheDecoder() {
    // Every header the reading covers gives the decoder's own format, and the analysis of the
    // whole file gives what the decoding analysis gives: the description the converter reads and
    // each stream value a conversion uses.
    QFETCH(QString, file);
    QFETCH(QStringList, encoding);
    QFETCH(QString, filters);
    QFETCH(bool, fromHeader);
    QFETCH(QStringList, tracks);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=720x576:rate=25:duration=3")};
    // The inputs first, then the maps and codecs.
    const qsizetype maps = tracks.indexOf(QStringLiteral("-map"));
    QVERIFY(maps > 0);
    args << tracks.mid(0, maps);
    if (!filters.isEmpty()) args << QStringLiteral("-vf") << filters;
    args << encoding << tracks.mid(maps) << QStringLiteral("-t") << QStringLiteral("3")
         << path(file);
    QVERIFY(makeFixture(args));
    const std::string name = path(file).toStdString();

    InputMedia decoded;
    QCOMPARE(decoded.open(name, false), std::string());
    InputMedia read;
    QCOMPARE(read.open(name, true), std::string());
    QVERIFY(decoded.videoStream() >= 0);
    QCOMPARE(read.videoStream(), decoded.videoStream());
    QCOMPARE(read.audioStream(), decoded.audioStream());

    const AVStream* a = decoded.context()->streams[decoded.videoStream()];
    const AVStream* b = read.context()->streams[read.videoStream()];
    const AVCodecParameters* par = a->codecpar;
    QVERIFY(par->format != AV_PIX_FMT_NONE);
    const H264Header header = readH264Header(par->extradata, size_t(par->extradata_size),
                                             par->color_range == AVCOL_RANGE_JPEG);
    if (fromHeader) {
        QCOMPARE(av_get_pix_fmt_name(header.format),
                 av_get_pix_fmt_name(AVPixelFormat(par->format)));
        // libx264 states the reordering bound; the decoder ends with the same.
        QCOMPARE(header.reorderFrames, par->video_delay);
    } else {
        QCOMPARE(header.format, AV_PIX_FMT_NONE);
    }

    QCOMPARE(describeMedia(read), describeMedia(decoded));
    QCOMPARE(b->codecpar->format, par->format);
    QCOMPARE(b->codecpar->width, par->width);
    QCOMPARE(b->codecpar->height, par->height);
    QCOMPARE(int(b->codecpar->field_order), int(par->field_order));
    QCOMPARE(b->codecpar->video_delay, par->video_delay);
    QCOMPARE(b->time_base.num, a->time_base.num);
    QCOMPARE(b->time_base.den, a->time_base.den);
    QCOMPARE(b->start_time, a->start_time);
    QCOMPARE(b->duration, a->duration);
    QCOMPARE(av_q2d(b->avg_frame_rate), av_q2d(a->avg_frame_rate));
    QCOMPARE(av_q2d(b->r_frame_rate), av_q2d(a->r_frame_rate));
    // Every picture and sound stream's timing, and so the file's start and length. (Not a
    // subtitle's own start, which nothing uses: where the decoding times come late, the analysis
    // reads a few more pictures and may meet a first cue the decoding analysis stops before.)
    QCOMPARE(read.context()->nb_streams, decoded.context()->nb_streams);
    for (unsigned i = 0; i < decoded.context()->nb_streams; ++i) {
        const AVStream* x = decoded.context()->streams[i];
        const AVStream* y = read.context()->streams[i];
        if (x->codecpar->codec_type != AVMEDIA_TYPE_VIDEO &&
            x->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        QCOMPARE(y->start_time, x->start_time);
        QCOMPARE(y->duration, x->duration);
    }
    QCOMPARE(read.context()->start_time, decoded.context()->start_time);
    QCOMPARE(read.context()->duration, decoded.context()->duration);
}

void TestH264Header::damagedHeaders() {
    // A record cut short anywhere, or holding no or two sequence headers, leaves the format to
    // the decoding analysis instead of giving a wrong one.
    QVERIFY(
        makeFixture({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=320x240:rate=25:duration=0.2"),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                     QStringLiteral("yuv420p"), path(QStringLiteral("small.mp4"))}));
    InputMedia media;
    QCOMPARE(media.open(path(QStringLiteral("small.mp4")).toStdString(), false), std::string());
    const AVCodecParameters* par = media.context()->streams[media.videoStream()]->codecpar;
    const QByteArray record(reinterpret_cast<const char*>(par->extradata), par->extradata_size);
    const auto format = [](const QByteArray& bytes) {
        return readH264Header(reinterpret_cast<const uint8_t*>(bytes.constData()),
                              size_t(bytes.size()), false)
            .format;
    };
    QCOMPARE(format(record), AV_PIX_FMT_YUV420P);
    // The sequence header's own length, from the record.
    const int spsEnd = 8 + ((uchar(record[6]) << 8) | uchar(record[7]));
    for (int size = 0; size < spsEnd; ++size)
        QVERIFY2(format(record.left(size)) == AV_PIX_FMT_NONE, qPrintable(QString::number(size)));
    QByteArray noHeader = record;
    noHeader[5] = char(0xe0);
    QCOMPARE(format(noHeader), AV_PIX_FMT_NONE);
    QByteArray twoHeaders = record;
    twoHeaders[5] = char(0xe2);
    QCOMPARE(format(twoHeaders), AV_PIX_FMT_NONE);
    QByteArray shortened = record;  // the length says less than the header holds
    shortened[6] = 0;
    shortened[7] = 4;
    QCOMPARE(format(shortened), AV_PIX_FMT_NONE);
    QByteArray otherVersion = record;
    otherVersion[0] = 2;
    QCOMPARE(format(otherVersion), AV_PIX_FMT_NONE);
    QCOMPARE(readH264Header(nullptr, 0, false).format, AV_PIX_FMT_NONE);
}

QTEST_GUILESS_MAIN(TestH264Header)
#include "tst_h264_header.moc"
