// HDR and wide-gamut sources, as telephones and cameras record them (HDR10, HLG, SDR in BT.2020),
// converted for the devices' SDR BT.709 screens: the output is tone-mapped, or has its colours
// mapped, as ffmpeg's zscale and tonemap filters do it, and is tagged BT.709. Sources are made by
// ffmpeg at test time with one encoder thread.
#include "EncoderTestKit.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dovi_meta.h>
}

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace quenlix::test;

namespace {

// Copies the streams of `input` into `output` with a Dolby Vision configuration on the video
// whose picture beneath has signal compatibility `compatibility` (1 HDR10, 4 HLG): profile 8, as
// telephones record it, the picture's own header saying nothing of its colours.
bool addDolbyVision(const QString& input, const QString& output, int compatibility) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, input.toUtf8().constData(), nullptr, nullptr) < 0) return false;
    const auto closeInput = [](AVFormatContext* c) { avformat_close_input(&c); };
    std::unique_ptr<AVFormatContext, decltype(closeInput)> inGuard(in, closeInput);
    AVFormatContext* out = nullptr;
    if (avformat_find_stream_info(in, nullptr) < 0 ||
        avformat_alloc_output_context2(&out, nullptr, nullptr, output.toUtf8().constData()) < 0)
        return false;
    const auto freeOutput = [](AVFormatContext* c) {
        avio_closep(&c->pb);
        avformat_free_context(c);
    };
    std::unique_ptr<AVFormatContext, decltype(freeOutput)> outGuard(out, freeOutput);
    for (unsigned k = 0; k < in->nb_streams; ++k) {
        AVStream* stream = avformat_new_stream(out, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, in->streams[k]->codecpar) < 0)
            return false;
        stream->codecpar->codec_tag = 0;
        stream->time_base = in->streams[k]->time_base;
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        size_t size = 0;
        AVDOVIDecoderConfigurationRecord* dovi = av_dovi_alloc(&size);
        if (!dovi) return false;
        dovi->dv_version_major = 1;
        dovi->dv_profile = 8;
        dovi->dv_level = 4;
        dovi->rpu_present_flag = 1;
        dovi->bl_present_flag = 1;
        dovi->dv_bl_signal_compatibility_id = static_cast<uint8_t>(compatibility);
        if (av_stream_add_side_data(stream, AV_PKT_DATA_DOVI_CONF, reinterpret_cast<uint8_t*>(dovi),
                                    size) < 0) {
            av_free(dovi);
            return false;
        }
    }
    // Writing the configuration into MP4 is beyond the standard's strict form.
    out->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    if (avio_open(&out->pb, output.toUtf8().constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out, nullptr) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = packet != nullptr;
    while (ok && av_read_frame(in, packet) >= 0) {
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             out->streams[packet->stream_index]->time_base);
        ok = av_interleaved_write_frame(out, packet) >= 0;
    }
    av_packet_free(&packet);
    return ok && av_write_trailer(out) >= 0;
}

// An SDR picture graded into HDR as a camera would: made linear, SDR white put at 203 cd/m²
// (the reference white of HDR grading), in BT.2020 primaries, then given `transfer`.
QString gradedInto(const QString& transfer) {
    return QStringLiteral(
               "format=yuv420p,zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:t=linear:p=bt709:"
               "npl=203,format=gbrpf32le,zscale=tin=linear:pin=bt709:p=bt2020,"
               "zscale=tin=linear:pin=bt2020:t=%1:p=bt2020:m=bt2020nc:r=tv:npl=203,"
               "format=yuv420p10le")
        .arg(transfer);
}

// The x265 options of an HDR10 or HLG recording; `light` adds the mastering display and the
// content light level (a grade for 4000 cd/m²).
QString x265Params(const QString& transfer, bool light) {
    QString params = QStringLiteral(
                         "log-level=none:pools=1:frame-threads=1:colorprim=bt2020:transfer=%1:"
                         "colormatrix=bt2020nc")
                         .arg(transfer);
    if (light)
        params += QStringLiteral(
            ":master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
            "L(40000000,50):max-cll=4000,400:hdr10=1");
    return params;
}

// The tone mapping ffmpeg's filters do on the whole picture: linear, BT.709 primaries, hable
// from the peak the pictures' light levels give (or `peak`, in SDR whites), BT.709. `input`
// names the source's colours where the pictures do not ("tin=...:pin=...:").
QString toneMapped(const QString& peak, const QString& input = QString()) {
    return QStringLiteral(
               "zscale=%2t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
               "tonemap=tonemap=hable:desat=0%1,zscale=t=bt709:m=bt709:r=tv,format=yuv420p")
        .arg(peak.isEmpty() ? QString() : QStringLiteral(":peak=") + peak, input);
}

struct Psnr {
    double y = NAN, u = NAN, v = NAN;
};

// The PSNR of each plane of the video of `path`, as 8-bit 4:2:0, against `reference` passed through
// `referenceFilters`, over the frames in their order.
Psnr yuv420Psnr(const QString& path, const QString& reference, const QString& referenceFilters) {
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-i"),
                  path, QStringLiteral("-i"), reference, QStringLiteral("-lavfi"),
                  QStringLiteral("[0:v]format=yuv420p,settb=AVTB,setpts=N*1000[a];"
                                 "[1:v]%1,settb=AVTB,setpts=N*1000[b];[a][b]psnr")
                      .arg(referenceFilters),
                  QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    Psnr result;
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return result;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("PSNR y:([0-9.]+|inf) u:([0-9.]+|inf) v:([0-9.]+|inf)"))
            .match(QString::fromUtf8(ffmpeg.readAll()));
    if (!m.hasMatch()) return result;
    const auto value = [](const QString& text) {
        return text == QLatin1String("inf") ? 99.0 : text.toDouble();
    };
    result.y = value(m.captured(1));
    result.u = value(m.captured(2));
    result.v = value(m.captured(3));
    return result;
}

QString describe(const Psnr& p) {
    return QStringLiteral("y %1 u %2 v %3 dB").arg(p.y).arg(p.u).arg(p.v);
}

}  // namespace

class TestEncoderColour : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hdrIsToneMapped_data();
    void hdrIsToneMapped();
    void wideGamutIsMappedToBt709_data();
    void wideGamutIsMappedToBt709();
    void sdrKeepsItsColours();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    bool makeSource(const QString& name, const QString& size, const QString& filters,
                    const QStringList& encoding);
    QTemporaryDir dir_;
};

bool TestEncoderColour::makeSource(const QString& name, const QString& size, const QString& filters,
                                   const QStringList& encoding) {
    // With sound, as recordings have it (a PSP's container needs it).
    QStringList args{
        QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("testsrc2=size=%1:rate=25:duration=1").arg(size),
        QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=1")};
    if (!filters.isEmpty()) args << QStringLiteral("-vf") << filters;
    return makeFixture(args + encoding +
                       QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), path(name)});
}

void TestEncoderColour::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QFile::exists(encoderProgram()));
    const auto hevc = [](const QString& params) {
        return QStringList{QStringLiteral("-c:v"),         QStringLiteral("libx265"),
                           QStringLiteral("-preset"),      QStringLiteral("ultrafast"),
                           QStringLiteral("-threads"),     QStringLiteral("1"),
                           QStringLiteral("-x265-params"), params,
                           QStringLiteral("-tag:v"),       QStringLiteral("hvc1")};
    };
    const QString pq = QStringLiteral("smpte2084");
    const QString hlg = QStringLiteral("arib-std-b67");
    // HDR10 as cameras and telephones record it: 10-bit HEVC with its mastering display and
    // content light level.
    QVERIFY(makeSource(QStringLiteral("hdr10.mp4"), QStringLiteral("960x540"), gradedInto(pq),
                       hevc(x265Params(pq, true))));
    // The same without light levels.
    QVERIFY(makeSource(QStringLiteral("pq.mp4"), QStringLiteral("960x540"), gradedInto(pq),
                       hevc(x265Params(pq, false))));
    // HLG, as telephones record it by default.
    QVERIFY(makeSource(QStringLiteral("hlg.mp4"), QStringLiteral("960x540"), gradedInto(hlg),
                       hevc(x265Params(hlg, false))));
    // HLG in 8-bit H.264: the encoder shrinks such pictures itself before the filters.
    QVERIFY(
        makeSource(QStringLiteral("hlg8.mp4"), QStringLiteral("960x540"),
                   gradedInto(hlg) + QStringLiteral(",format=yuv420p"),
                   {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                    QStringLiteral("ultrafast"), QStringLiteral("-threads"), QStringLiteral("1"),
                    QStringLiteral("-qp"), QStringLiteral("4"), QStringLiteral("-color_primaries"),
                    QStringLiteral("bt2020"), QStringLiteral("-color_trc"), hlg,
                    QStringLiteral("-colorspace"), QStringLiteral("bt2020nc")}));
    // Dolby Vision over an HDR10 and over an HLG picture (profile 8.1 and 8.4), whose own
    // headers say nothing of their colours.
    QVERIFY(makeSource(QStringLiteral("pq_untagged.mp4"), QStringLiteral("960x540"), gradedInto(pq),
                       hevc(QStringLiteral("log-level=none:pools=1:frame-threads=1"))));
    QVERIFY(addDolbyVision(path(QStringLiteral("pq_untagged.mp4")),
                           path(QStringLiteral("dolby_hdr10.mp4")), 1));
    QVERIFY(makeSource(QStringLiteral("hlg_untagged.mp4"), QStringLiteral("960x540"),
                       gradedInto(hlg),
                       hevc(QStringLiteral("log-level=none:pools=1:frame-threads=1"))));
    QVERIFY(addDolbyVision(path(QStringLiteral("hlg_untagged.mp4")),
                           path(QStringLiteral("dolby_hlg.mp4")), 4));
    // HDR10 shot on its side.
    QVERIFY(
        makeFixture({QStringLiteral("-i"), path(QStringLiteral("hdr10.mp4")), QStringLiteral("-c"),
                     QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                     QStringLiteral("rotate=90"), path(QStringLiteral("hdr10_turned.mp4"))}));
    // SDR in BT.2020 primaries (10-bit HEVC, BT.2020's transfer).
    QVERIFY(makeSource(
        QStringLiteral("bt2020.mp4"), QStringLiteral("640x360"),
        QStringLiteral("format=yuv420p,zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:p=bt2020:"
                       "t=bt2020-10:m=bt2020nc:r=tv,format=yuv420p10le"),
        hevc(QStringLiteral("log-level=none:pools=1:frame-threads=1:colorprim=bt2020:"
                            "transfer=bt2020-10:colormatrix=bt2020nc"))));
    // SDR in BT.709, tagged so.
    QVERIFY(makeSource(
        QStringLiteral("bt709.mp4"), QStringLiteral("640x360"), QString(),
        {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
         QStringLiteral("ultrafast"), QStringLiteral("-threads"), QStringLiteral("1"),
         QStringLiteral("-color_primaries"), QStringLiteral("bt709"), QStringLiteral("-color_trc"),
         QStringLiteral("bt709"), QStringLiteral("-colorspace"), QStringLiteral("bt709")}));
}

void TestEncoderColour::hdrIsToneMapped_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("peak");       // tonemap's peak for the reference; empty: its own
    QTest::addColumn<QString>("otherPeak");  // a peak the output must be further from
    QTest::addColumn<QString>("input");      // the source's colours where its pictures do not say
    QTest::addColumn<QStringList>("video");  // the encoder's video options
    QTest::addColumn<QString>("size");

    const QStringList h264{QStringLiteral("-f"),      QStringLiteral("mp4"),
                           QStringLiteral("-vcodec"), QStringLiteral("libx264"),
                           QStringLiteral("-b"),      QStringLiteral("2000k")};
    const QStringList mpeg4{QStringLiteral("-f"),      QStringLiteral("mp4"),
                            QStringLiteral("-vcodec"), QStringLiteral("mpeg4"),
                            QStringLiteral("-b"),      QStringLiteral("2000k")};
    const QStringList psp{QStringLiteral("-f"),      QStringLiteral("psp"),
                          QStringLiteral("-vcodec"), QStringLiteral("libx264"),
                          QStringLiteral("-b"),      QStringLiteral("768k")};
    const QStringList lossless{QStringLiteral("-f"), QStringLiteral("matroska"),
                               QStringLiteral("-vcodec"), QStringLiteral("ffv1")};
    // The peak the pictures' content light level gives (4000 cd/m²), as tonemap reads it, not
    // the usual 1000.
    QTest::newRow("HDR10, H.264 for a telephone") << "hdr10.mp4"
                                                  << ""
                                                  << "10"
                                                  << "" << h264 << "640x360";
    QTest::newRow("HDR10, MPEG-4 for a Nokia N95") << "hdr10.mp4"
                                                   << ""
                                                   << "10"
                                                   << "" << mpeg4 << "320x180";
    // Shrunk to a fifth or less: halved first, then scaled.
    QTest::newRow("HDR10, H.264 for a PSP, halved") << "hdr10.mp4"
                                                    << ""
                                                    << "10"
                                                    << "" << psp << "192x108";
    // Without light levels, the usual 1000 cd/m² of an HDR10 grade (10 SDR whites; ffmpeg's
    // tonemap takes the same).
    QTest::newRow("PQ without light levels") << "pq.mp4"
                                             << "10"
                                             << "40"
                                             << "" << h264 << "640x360";
    QTest::newRow("HLG, H.264 for a telephone") << "hlg.mp4"
                                                << ""
                                                << ""
                                                << "" << h264 << "640x360";
    // 8-bit, shrunk to half or less by the encoder before the filters.
    QTest::newRow("8-bit HLG, shrunk") << "hlg8.mp4"
                                       << ""
                                       << ""
                                       << "" << h264 << "320x180";
    QTest::newRow("HDR10 on its side") << "hdr10_turned.mp4"
                                       << ""
                                       << "10"
                                       << "" << h264 << "180x320";
    // An odd size, which zscale cannot make in 4:2:0 by itself.
    QTest::newRow("HDR10, odd size") << "hdr10.mp4"
                                     << ""
                                     << "10"
                                     << "" << lossless << "321x181";
    // Dolby Vision: the picture beneath is what its configuration says.
    QTest::newRow("Dolby Vision over HDR10")
        << "dolby_hdr10.mp4"
        << "10"
        << "40"
        << "tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:" << h264 << "640x360";
    QTest::newRow("Dolby Vision over HLG")
        << "dolby_hlg.mp4"
        << "10"
        << ""
        << "tin=arib-std-b67:pin=bt2020:min=bt2020nc:rin=tv:" << h264 << "640x360";
}

void TestEncoderColour::hdrIsToneMapped() {
    QFETCH(QString, source);
    QFETCH(QString, peak);
    QFETCH(QString, otherPeak);
    QFETCH(QString, input);
    QFETCH(QStringList, video);
    QFETCH(QString, size);
    const QString output = path(QStringLiteral("tonemapped_%1.%2")
                                    .arg(QTest::currentDataTag())
                                    .arg(video.at(1) == QLatin1String("matroska") ? "mkv" : "mp4")
                                    .replace(QLatin1Char(' '), QLatin1Char('_')));
    const EncoderResult result = runEncoder(
        QStringList{QStringLiteral("-i"), path(source), QStringLiteral("-s"), size} + video +
        QStringList{QStringLiteral("-r"), QStringLiteral("25"), QStringLiteral("-y"), output});
    QVERIFY2(result.exitCode == 0, result.errorText.constData());

    // 8-bit 4:2:0 at the device's size, tagged BT.709.
    const QJsonObject stream = probeStream(ffprobeJson(output), QStringLiteral("video"));
    QCOMPARE(stream.value(QLatin1String("pix_fmt")).toString(), QStringLiteral("yuv420p"));
    QCOMPARE(QStringLiteral("%1x%2")
                 .arg(stream.value(QLatin1String("width")).toInt())
                 .arg(stream.value(QLatin1String("height")).toInt()),
             size);
    QCOMPARE(stream.value(QLatin1String("color_transfer")).toString(), QStringLiteral("bt709"));
    QCOMPARE(stream.value(QLatin1String("color_primaries")).toString(), QStringLiteral("bt709"));
    QCOMPARE(stream.value(QLatin1String("color_space")).toString(), QStringLiteral("bt709"));

    // Closer by far to ffmpeg's tone mapping of the whole picture (which ffmpeg turns upright
    // first) than to the picture's values copied as they are.
    const QString w = size.section(QLatin1Char('x'), 0, 0);
    const QString h = size.section(QLatin1Char('x'), 1, 1);
    const QString scale = QStringLiteral("scale=%1:%2:flags=bicubic").arg(w, h);
    const Psnr mapped = yuv420Psnr(output, path(source), toneMapped(peak) + "," + scale);
    const Psnr copied = yuv420Psnr(output, path(source), scale + QStringLiteral(",format=yuv420p"));
    const QString figures =
        QStringLiteral("tone-mapped: %1; copied: %2").arg(describe(mapped), describe(copied));
    qInfo().noquote() << figures;
    QVERIFY2(mapped.y >= 30 && mapped.u >= 30 && mapped.v >= 30, qPrintable(figures));
    QVERIFY2(mapped.y >= copied.y + 8, qPrintable(figures));
    if (!otherPeak.isEmpty()) {
        const Psnr other =
            yuv420Psnr(output, path(source), toneMapped(otherPeak, input) + "," + scale);
        QVERIFY2(
            mapped.y >= other.y + 3,
            qPrintable(figures +
                       QStringLiteral("; from a peak of %1: %2").arg(otherPeak, describe(other))));
    }
}

void TestEncoderColour::wideGamutIsMappedToBt709_data() {
    QTest::addColumn<QStringList>("video");
    QTest::addColumn<QString>("size");
    QTest::newRow("H.264, scaled")
        << QStringList{QStringLiteral("-f"),      QStringLiteral("mp4"), QStringLiteral("-vcodec"),
                       QStringLiteral("libx264"), QStringLiteral("-b"),  QStringLiteral("2000k")}
        << "320x180";
    QTest::newRow("lossless, as it comes")
        << QStringList{QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-vcodec"),
                       QStringLiteral("ffv1")}
        << "640x360";
}

// SDR in BT.2020 primaries: its colours are mapped to BT.709's, its brightness kept.
void TestEncoderColour::wideGamutIsMappedToBt709() {
    QFETCH(QStringList, video);
    QFETCH(QString, size);
    const QString output = path(QStringLiteral("gamut_%1.%2")
                                    .arg(size)
                                    .arg(video.at(1) == QLatin1String("matroska") ? "mkv" : "mp4"));
    const EncoderResult result =
        runEncoder(QStringList{QStringLiteral("-i"), path(QStringLiteral("bt2020.mp4")),
                               QStringLiteral("-s"), size} +
                   video + QStringList{QStringLiteral("-y"), output});
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    const QJsonObject stream = probeStream(ffprobeJson(output), QStringLiteral("video"));
    QCOMPARE(stream.value(QLatin1String("pix_fmt")).toString(), QStringLiteral("yuv420p"));
    QCOMPARE(stream.value(QLatin1String("color_primaries")).toString(), QStringLiteral("bt709"));
    QCOMPARE(stream.value(QLatin1String("color_space")).toString(), QStringLiteral("bt709"));

    const QString scale =
        QStringLiteral("scale=%1:%2:flags=bicubic")
            .arg(size.section(QLatin1Char('x'), 0, 0), size.section(QLatin1Char('x'), 1, 1));
    const Psnr mapped =
        yuv420Psnr(output, path(QStringLiteral("bt2020.mp4")),
                   QStringLiteral("zscale=p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p,") + scale);
    const Psnr copied = yuv420Psnr(output, path(QStringLiteral("bt2020.mp4")),
                                   scale + QStringLiteral(",format=yuv420p"));
    const QString figures =
        QStringLiteral("mapped: %1; copied: %2").arg(describe(mapped), describe(copied));
    qInfo().noquote() << figures;
    QVERIFY2(mapped.y >= 30 && mapped.u >= 30 && mapped.v >= 30, qPrintable(figures));
    // The colours are what moves: the colour planes come far closer to the mapped picture.
    QVERIFY2(mapped.u >= copied.u + 6 && mapped.v >= copied.v + 6, qPrintable(figures));
}

// Pictures in the devices' own colours are left as they are: scaled by the library scaler,
// their values unchanged, not tagged anew.
void TestEncoderColour::sdrKeepsItsColours() {
    const QString output = path(QStringLiteral("bt709_out.mkv"));
    const EncoderResult result =
        runEncoder({QStringLiteral("-i"), path(QStringLiteral("bt709.mp4")), QStringLiteral("-f"),
                    QStringLiteral("matroska"), QStringLiteral("-vcodec"), QStringLiteral("ffv1"),
                    QStringLiteral("-y"), output});
    QVERIFY2(result.exitCode == 0, result.errorText.constData());
    QCOMPARE(videoFramesHash(output), videoFramesHash(path(QStringLiteral("bt709.mp4"))));
    const QJsonObject stream = probeStream(ffprobeJson(output), QStringLiteral("video"));
    QVERIFY(stream.value(QLatin1String("color_transfer")).toString().isEmpty());
}

QTEST_GUILESS_MAIN(TestEncoderColour)
#include "tst_encoder_colour.moc"
