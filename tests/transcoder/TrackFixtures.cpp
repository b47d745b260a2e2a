/*
 * Builds a short film whose tracks can be told apart by tone, language and subtitle times, and
 * measures decoded sound and pictures. makeFilm first writes the subtitle files into the folder,
 * then has one ffmpeg run join them with a generated picture and three tones. On the measuring
 * side, samples decodes a file's sound, strengthAt weighs one frequency in it, and toneOf names
 * the strongest of the film's three tones. changedPixels and differingRows compare grey pictures
 * that the caller has already decoded. Failures are reported through return values, so callers
 * have to check for the empty, zero or negative result.
 */
#include "TrackFixtures.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cmath>
#include <memory>
#include <utility>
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
    // Both waits have limits, so a stuck ffmpeg ends in an empty panel and not in a hanging test.
    if (!ffmpeg.waitForStarted(30000) || !ffmpeg.waitForFinished(60000)) return {};
    const QByteArray grey = ffmpeg.readAllStandardOutput();
    // The exit code is not looked at; the byte count decides. An empty array therefore always
    // means that there is no usable panel.
    return grey.size() == size.width() * size.height() ? grey : QByteArray();
}

// One deleter for three FFmpeg types, chosen by overload. The free functions that take a pointer's
// address null only the local parameter, which is harmless because the owner is giving the pointer
// up anyway.
struct Closer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFormatContext* f) const {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

// Opens the encoder, then the muxer, and then sends each cue through drawing, indexing, encoding
// and writing. The order of the setup matters: the stream takes its parameters from the opened
// encoder, and the header must be written before the first packet. With no cues the result is a
// valid track without packets.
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
    // The container is named outright, so the file's extension has no say in it.
    if (avformat_alloc_output_context2(&raw, nullptr, "matroska", file.constData()) < 0)
        return QStringLiteral("no Matroska muxer");
    std::unique_ptr<AVFormatContext, Closer> out(raw);
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, enc.get()) < 0)
        return QStringLiteral("the subtitle stream cannot be added");
    // Set before the header is written, when the muxer settles the unit; the packet times below
    // are plain milliseconds and are not rescaled.
    st->time_base = AVRational{1, 1000};
    if (avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out.get(), nullptr) < 0)
        return QStringLiteral("%1 cannot be written").arg(path);

    std::unique_ptr<AVPacket, Closer> packet(av_packet_alloc());
    // One buffer of 1 MiB serves all cues; each encoded subtitle has to fit in it.
    std::vector<uint8_t> buffer(1 << 20);
    for (const PictureCue& cue : cues) {
        const QByteArray grey = panel(cue.box.size());
        if (grey.isEmpty()) return QStringLiteral("ffmpeg did not draw the panel");
        // Index 1 white, 2 black; the panel is opaque throughout.
        std::vector<uint8_t> indices(static_cast<std::size_t>(grey.size()));
        // The threshold makes every pixel clearly white or black. With a 3-pixel border, a 320x60
        // panel has 314x54 pixels of index 1 and the rest of index 2.
        for (qsizetype i = 0; i < grey.size(); ++i)
            indices[static_cast<std::size_t>(i)] = static_cast<uint8_t>(grey[i]) >= 128 ? 1 : 2;
        uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
        AVSubtitleRect rect{};
        rect.type = SUBTITLE_BITMAP;
        rect.x = cue.box.x();
        rect.y = cue.box.y();
        rect.w = cue.box.width();
        rect.h = cue.box.height();
        rect.nb_colors = 4;
        rect.data[0] = indices.data();
        rect.linesize[0] = rect.w;
        rect.data[1] = reinterpret_cast<uint8_t*>(palette);
        rect.linesize[1] = 4 * 4;
        // The mark belongs to this single picture and is stored in the encoded subtitle, so one
        // track can mix forced and unforced cues.
        rect.flags = cue.forced ? AV_SUBTITLE_FLAG_FORCED : 0;
        AVSubtitleRect* rects[] = {&rect};
        AVSubtitle subtitle{};
        subtitle.pts = static_cast<int64_t>(cue.startMs) * 1000;
        subtitle.start_display_time = 0;
        // Relative to pts. The value is unsigned, so endMs must not lie before startMs.
        subtitle.end_display_time = static_cast<uint32_t>(cue.endMs - cue.startMs);
        subtitle.num_rects = 1;
        subtitle.rects = rects;
        const int size = avcodec_encode_subtitle(enc.get(), buffer.data(),
                                                 static_cast<int>(buffer.size()), &subtitle);
        if (size <= 0) return QStringLiteral("the DVD subtitle encoder failed");
        // Drops any payload left from the cue before, since av_new_packet sets the packet up
        // afresh.
        av_packet_unref(packet.get());
        if (av_new_packet(packet.get(), size) < 0) return QStringLiteral("out of memory");
        std::copy(buffer.begin(), buffer.begin() + size, packet->data);
        packet->pts = packet->dts = cue.startMs;
        packet->duration = cue.endMs - cue.startMs;
        packet->stream_index = 0;
        if (av_interleaved_write_frame(out.get(), packet.get()) < 0)
            return QStringLiteral("%1 cannot be written").arg(path);
    }
    if (av_write_trailer(out.get()) < 0) return QStringLiteral("%1 cannot be finished").arg(path);
    return {};
}

QStringList lavfi(const QString& source) {
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

// A calm picture of one blue-grey, on which burnt-in text stands out and which an encoder codes
// alike with and without it; a small moving box keeps it a video.
QString picture(const QString& size, double seconds, const QString& rate) {
    // The comma inside mod() is escaped because a bare one would end the filter. The box moves 40
    // pixels a second and jumps back to the left edge every 5 s: at 4 s x is 160, at 5.5 s it is
    // 20.
    return QStringLiteral(
               "color=c=0x406080:size=%1:rate=%2:duration=%3,"
               "drawbox=x=mod(t*40\\,200):y=10:w=16:h=16:color=0x8090a0:t=fill")
        .arg(size, rate)
        .arg(seconds);
}

QString tone(int frequency, double seconds, int rate) {
    // Each arg() fills the lowest marker left, so the calls follow the markers' order, not that of
    // the parameters.
    return QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
        .arg(frequency)
        .arg(rate)
        .arg(seconds);
}

bool writeText(const QString& path, const QByteArray& text) {
    // Opened without the Text flag, so line ends are written just as given; an existing file is
    // replaced. The folder must already exist.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Decoded sound of `path` as 16-bit mono samples at 8000 Hz, without its first and last 0.3 s.
QList<double> samples(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // No track is mapped, so for a file with several sound tracks ffmpeg chooses one; the result
    // is that track, not a mix of all.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                  QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"),
                  QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-f"),
                  QStringLiteral("s16le"), QStringLiteral("-")});
    QList<double> values;
    if (!ffmpeg.waitForStarted(30000) || !ffmpeg.waitForFinished(120000)) return values;
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    // 0.3 s at 8000 Hz is 2400 samples. A 6 s sound has 48000, of which 2400 to 45599 are kept,
    // 43200 in all. A sound of 0.6 s or less gives an empty list, the same as a failed decode.
    for (qsizetype i = 2400; i + 2400 < raw.size() / 2; ++i)
        values << qFromLittleEndian<qint16>(raw.constData() + 2 * i);
    return values;
}

// The strength of one frequency in the samples (Goertzel), as an RMS.
double strengthAt(const QList<double>& values, double frequency) {
    // The phase step per sample. The rate is fixed at the 8000 Hz that samples() produces, so
    // values taken at another rate would be measured at the wrong frequency.
    const double w = 2 * M_PI * frequency / 8000;
    const double k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const double v : values) {
        const double s = v + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // This is the squared size of the Fourier sum, which for a sine of amplitude A over N samples
    // is about A*N/2. Times the root of 2 and divided by N it becomes A over the root of 2:
    // amplitude 1000 gives about 707.
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return values.isEmpty() ? 0 : std::sqrt(2 * power) / static_cast<double>(values.size());
}

// The tone of a file's sound: the one of 440, 660 and 880 Hz that is strongest.
int toneOf(const QString& path) {
    const QList<double> values = samples(path);
    int best = 0;
    double strongest = 0;
    for (const int frequency : {440, 660, 880}) {
        const double s = strengthAt(values, frequency);
        // Strictly greater, so silence or a file that cannot be decoded leaves 0. There is no
        // lower limit: any sound with a trace of these frequencies gets one of the three.
        if (s > strongest) {
            strongest = s;
            best = frequency;
        }
    }
    return best;
}

// The pixels of `region` that differ by more than 48 between two grey pictures of `width`: text,
// its outline or a subtitle's panel, not the encoder's small differences; -1 for pictures that
// could not be decoded.
int changedPixels(const QByteArray& a, const QByteArray& b, int width, const QRect& region) {
    // Pictures of different sizes give -1 too, so test for it before reading the result as a
    // count.
    if (a.isEmpty() || a.size() != b.size()) return -1;
    int count = 0;
    // QRect's bottom and right are the last row and column inside it, hence the <=. QRect(160,
    // 250, 320, 60) covers rows 250 to 309 and columns 160 to 479. The region must lie within the
    // picture, as no index is checked.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const qsizetype at = static_cast<qsizetype>(y) * width + x;
            // The casts matter where char is signed: a grey of 200 would otherwise count as -56.
            if (std::abs(static_cast<unsigned char>(a[at]) - static_cast<unsigned char>(b[at])) >
                48)
                ++count;
        }
    return count;
}

// The rows of a picture that differ from another's (by more than 24 in some pixel).
QList<int> differingRows(const QByteArray& a, const QByteArray& b, int width) {
    QList<int> rows;
    // An empty list also comes back for pictures that cannot be compared, so unlike the -1 of
    // changedPixels it does not tell them from equal ones.
    if (a.isEmpty() || a.size() != b.size()) return rows;
    for (int y = 0; y < a.size() / width; ++y)
        for (int x = 0; x < width; ++x) {
            const qsizetype at = static_cast<qsizetype>(y) * width + x;
            if (std::abs(static_cast<unsigned char>(a[at]) - static_cast<unsigned char>(b[at])) >
                24) {
                rows << y;
                // One differing pixel is enough, so each row is listed once, in ascending order.
                break;
            }
        }
    return rows;
}

QString makeFilm(const QString& folder) {
    // The macro below returns an empty path from makeFilm itself at the first failed step and logs
    // the condition's text. Commas within the checked calls do no harm, as the calls' own
    // parentheses shield them.
    const auto in = [&](const QString& name) { return QDir(folder).filePath(name); };
#define CHECK(condition)                                       \
    do {                                                       \
        if (!(condition)) {                                    \
            qWarning() << "the film was not made:" #condition; \
            return {};                                         \
        }                                                      \
    } while (false)
    // Subtitles in two languages, English forced (the lines spoken in another language).
    CHECK(writeText(in(QStringLiteral("eng.srt")),
                    "1\n00:00:01,000 --> 00:00:02,500\nThey speak Klingon here\n\n"
                    "2\n00:00:04,000 --> 00:00:05,000\nAnd here again\n"));
    // The French line spans every cue of the other two tracks: at 1.5 s all three tracks show
    // something, at 3.5 s only the French line and the forced picture.
    CHECK(writeText(in(QStringLiteral("fra.srt")),
                    "1\n00:00:01,000 --> 00:00:05,000\nBonjour tout le monde\n"));
    // Picture subtitles in English: at 1-2 s one not forced, at 3-4 s one forced, both low in the
    // picture (the canvas is the source's 640x360).
    CHECK(writeDvdSubtitles(in(QStringLiteral("pictures.mkv")), QSize(640, 360),
                            {{1000, 2000, QRect(160, 250, 320, 60), false},
                             {3000, 4000, QRect(160, 250, 320, 60), true}})
              .isEmpty());

    // The film: English 5.1 AC-3 (the tone in the centre only, as dialogue is), the default;
    // French stereo AAC; German mono MP3.
    QString movie = in(QStringLiteral("movie.mkv"));
    // The order of the inputs sets the numbers that -map uses: 0 is the picture, 1 to 3 the tones,
    // 4 and 5 the SubRip files, 6 the DVD pictures.
    QStringList args = lavfi(picture(QStringLiteral("640x360"), 6));
    args += lavfi(tone(440, 6));
    args += lavfi(tone(660, 6));
    args += lavfi(tone(880, 6, 44100));
    args += {QStringLiteral("-i"), in(QStringLiteral("eng.srt")),
             QStringLiteral("-i"), in(QStringLiteral("fra.srt")),
             QStringLiteral("-i"), in(QStringLiteral("pictures.mkv"))};
    // The order here becomes the order of the film's streams, so a new input or map shifts the
    // numbers that the header lists.
    for (const char* map : {"0:v", "1:a", "2:a", "3:a", "4:s", "5:s", "6:s"})
        args += {QStringLiteral("-map"), QLatin1String(map)};
    // The sine source is mono. The pan filter puts it into the centre of 5.1 and leaves the other
    // channels silent, -ac widens the second track to stereo, and the third stays mono. The DVD
    // pictures are copied, which keeps their own forced marks.
    args += {QStringLiteral("-c:v"),        QStringLiteral("libx264"),
             QStringLiteral("-threads"),    QStringLiteral("1"),
             QStringLiteral("-preset"),     QStringLiteral("veryfast"),
             QStringLiteral("-pix_fmt"),    QStringLiteral("yuv420p"),
             QStringLiteral("-filter:a:0"), QStringLiteral("pan=5.1(side)|FC=c0"),
             QStringLiteral("-c:a:0"),      QStringLiteral("ac3"),
             QStringLiteral("-c:a:1"),      QStringLiteral("aac"),
             QStringLiteral("-ac:a:1"),     QStringLiteral("2"),
             QStringLiteral("-c:a:2"),      QStringLiteral("libmp3lame"),
             QStringLiteral("-c:s:0"),      QStringLiteral("srt"),
             QStringLiteral("-c:s:1"),      QStringLiteral("srt"),
             QStringLiteral("-c:s:2"),      QStringLiteral("copy")};
    // Positions count from 0 within each type: a:1 is the second sound track, though it is stream
    // 2 of the film.
    const QList<std::pair<const char*, const char*>> languages = {{"a:0", "eng"}, {"a:1", "fra"},
                                                                  {"a:2", "deu"}, {"s:0", "eng"},
                                                                  {"s:1", "fra"}, {"s:2", "eng"}};
    // For the last entry this yields "-metadata:s:s:2" and "language=eng"; the first s means
    // stream, the second subtitle.
    for (const auto& [stream, language] : languages)
        args += {QStringLiteral("-metadata:s:%1").arg(QLatin1String(stream)),
                 QStringLiteral("language=%1").arg(QLatin1String(language))};
    // A disposition of 0 clears a track's flags. The picture track is cleared although one of its
    // cues is forced: the flag here speaks for a whole track, the cue's mark for one picture. The
    // film's path comes last because ffmpeg applies options to the output named after them.
    args += {QStringLiteral("-metadata:s:a:1"),
             QStringLiteral("title=Commentaire, version 2"),
             QStringLiteral("-disposition:a:0"),
             QStringLiteral("default"),
             QStringLiteral("-disposition:a:1"),
             QStringLiteral("0"),
             QStringLiteral("-disposition:a:2"),
             QStringLiteral("0"),
             QStringLiteral("-disposition:s:0"),
             QStringLiteral("forced"),
             QStringLiteral("-disposition:s:1"),
             QStringLiteral("0"),
             QStringLiteral("-disposition:s:2"),
             QStringLiteral("0"),
             movie};
    CHECK(makeFixture(args));

#undef CHECK
    // The folder now also holds pictures.mkv, which is not removed.
    return movie;
}

}  // namespace quenlix::test
