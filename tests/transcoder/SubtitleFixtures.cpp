/*
 * Makes a Matroska file of DVD picture subtitles by driving first the ffmpeg program and then the
 * FFmpeg libraries. For each cue the program draws a grey panel, which is reduced to palette
 * indices, encoded by libavcodec and written as one packet by libavformat. Encoder, muxer and
 * packet sit in owning pointers, so an early return with an error text releases them. Such a
 * return can leave a partly written file behind.
 */
#include "SubtitleFixtures.h"

#include <QByteArray>
#include <QProcess>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <memory>
#include <vector>

namespace quenlix::test {

namespace {

// A white panel with a black border, drawn by ffmpeg, as 8-bit grey.
QByteArray panel(QSize size) {
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=white:size=%1x%2,drawbox=x=0:y=0:w=iw:h=ih:"
                                 "color=black:t=3")
                      .arg(size.width())
                      .arg(size.height()),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                  QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
                  QStringLiteral("-")});
    // waitForFinished also collects the output while it waits; an empty result stands for a failed
    // start and for a timeout alike.
    if (!ffmpeg.waitForStarted(30000) || !ffmpeg.waitForFinished(60000)) return {};
    const QByteArray grey = ffmpeg.readAllStandardOutput();
    // Raw grey video has one byte per pixel and no row padding, so a 320x60 panel must give 19200
    // bytes; any other length, as after an ffmpeg error, counts as failure.
    return grey.size() == size.width() * size.height() ? grey : QByteArray();
}

struct Closer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFormatContext* f) const {
        // avformat_free_context does not close the output file, so that has to happen first.
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

QString writeDvdSubtitles(const QString& path, QSize canvas, const QList<PictureCue>& cues) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec) return QStringLiteral("no DVD subtitle encoder");
    std::unique_ptr<AVCodecContext, Closer> enc(avcodec_alloc_context3(codec));
    enc->width = canvas.width();
    enc->height = canvas.height();
    enc->time_base = AVRational{1, 1000};
    if (avcodec_open2(enc.get(), codec, nullptr) < 0)
        return QStringLiteral("the DVD subtitle encoder cannot be opened");

    AVFormatContext* raw = nullptr;
    const QByteArray file = path.toUtf8();
    if (avformat_alloc_output_context2(&raw, nullptr, "matroska", file.constData()) < 0)
        return QStringLiteral("no Matroska muxer");
    std::unique_ptr<AVFormatContext, Closer> out(raw);
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    // The parameters are copied after the encoder is opened, so that setup data made on opening
    // reaches the track header.
    if (!st || avcodec_parameters_from_context(st->codecpar, enc.get()) < 0)
        return QStringLiteral("the subtitle stream cannot be added");
    st->time_base = AVRational{1, 1000};
    if (avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out.get(), nullptr) < 0)
        return QStringLiteral("%1 cannot be written").arg(path);

    std::unique_ptr<AVPacket, Closer> packet(av_packet_alloc());
    std::vector<uint8_t> buffer(1 << 20);
    for (const PictureCue& cue : cues) {
        const QByteArray grey = panel(cue.box.size());
        if (grey.isEmpty()) return QStringLiteral("ffmpeg did not draw the panel");
        // Index 1 white, 2 black; the panel is opaque throughout.
        std::vector<uint8_t> indices(static_cast<std::size_t>(grey.size()));
        for (qsizetype i = 0; i < grey.size(); ++i)
            indices[static_cast<std::size_t>(i)] = static_cast<uint8_t>(grey[i]) >= 128 ? 1 : 2;
        // Colours are 32-bit ARGB: entry 0 is transparent, the other three are opaque.
        uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
        AVSubtitleRect rect{};
        rect.type = SUBTITLE_BITMAP;
        rect.x = cue.box.x();
        rect.y = cue.box.y();
        rect.w = cue.box.width();
        rect.h = cue.box.height();
        rect.nb_colors = 4;
        // The rectangle only borrows the index and palette arrays, which live until the end of
        // this pass; avsubtitle_free must not be called on it.
        rect.data[0] = indices.data();
        rect.linesize[0] = rect.w;
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        rect.linesize[1] = 4 * 4;
        rect.flags = cue.forced ? AV_SUBTITLE_FLAG_FORCED : 0;
        AVSubtitleRect* rects[] = {&rect};
        AVSubtitle subtitle{};
        // The start is in microseconds, while the display times are milliseconds counted from it:
        // a cue from 3000 to 4000 gives 3000000, 0 and 1000.
        subtitle.pts = static_cast<int64_t>(cue.startMs) * 1000;
        subtitle.start_display_time = 0;
        subtitle.end_display_time = static_cast<uint32_t>(cue.endMs - cue.startMs);
        subtitle.num_rects = 1;
        subtitle.rects = rects;
        const int size = avcodec_encode_subtitle(enc.get(), buffer.data(),
                                                 static_cast<int>(buffer.size()), &subtitle);
        if (size <= 0) return QStringLiteral("the DVD subtitle encoder failed");
        av_packet_unref(packet.get());
        if (av_new_packet(packet.get(), size) < 0) return QStringLiteral("out of memory");
        std::copy(buffer.begin(), buffer.begin() + size, packet->data);
        // Packet times stay in milliseconds, the unit of the stream. The muxer refuses decode
        // times that go backwards, so cues must come in order of their start.
        packet->pts = packet->dts = cue.startMs;
        packet->duration = cue.endMs - cue.startMs;
        packet->stream_index = 0;
        if (av_interleaved_write_frame(out.get(), packet.get()) < 0)
            return QStringLiteral("%1 cannot be written").arg(path);
    }
    // Writes out packets still held for interleaving; the file is complete only after this.
    if (av_write_trailer(out.get()) < 0) return QStringLiteral("%1 cannot be finished").arg(path);
    return {};
}

}  // namespace quenlix::test
