// The sound tracks and subtitles of a file as the encoder sees them: the tracks its description
// lists, the sound a conversion takes when it is told which, the down-mix of sound a device cannot
// take, and subtitles burnt into the pictures where they should show and nowhere else. Fixtures
// are made at test time by Debian's ffmpeg (the picture subtitles by its libavcodec, see
// TrackFixtures.h); outputs are decoded by ffmpeg and compared with the same conversion
// without subtitles, region by region.
#include "EncoderTestKit.h"
#include "TrackFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <tuple>

using namespace quenlix::test;

namespace {

// A device's command line (MPEG-4 in MP4, AAC stereo) for a 320x240 frame.
QStringList deviceCommand(const QString& input, const QString& size, const QStringList& pads,
                          const QString& output, const QStringList& extra = {}) {
    QStringList args = {QStringLiteral("-i"),          input,
                        QStringLiteral("-f"),          QStringLiteral("mp4"),
                        QStringLiteral("-s"),          size,
                        QStringLiteral("-vcodec"),     QStringLiteral("mpeg4"),
                        QStringLiteral("-vol"),        QStringLiteral("100"),
                        QStringLiteral("-deinterlace")};
    args += pads;
    args += {QStringLiteral("-r"),     QStringLiteral("25"),      QStringLiteral("-b"),
             QStringLiteral("600k"),   QStringLiteral("-acodec"), QStringLiteral("aac"),
             QStringLiteral("-ab"),    QStringLiteral("64k"),     QStringLiteral("-ac"),
             QStringLiteral("2"),      QStringLiteral("-ar"),     QStringLiteral("22050"),
             QStringLiteral("-async"), QStringLiteral("100")};
    args += extra;
    args += {QStringLiteral("-bitexact"), QStringLiteral("-y"), output};
    return args;
}

}  // namespace

class EncoderTracks : public QObject {
    Q_OBJECT

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Converts and fails the test when the encoder does not succeed.
    bool convert(const QStringList& args);

    QTemporaryDir dir_;
    QString movie_;  // Matroska: three sound tracks, two text and one picture subtitle tracks
    QString phone_;  // MP4 with MP4 timed text
    QString plain_;  // MP4 without subtitles; subtitle files beside it

private Q_SLOTS:
    void initTestCase();
    void describesEveryTrack_data();
    void describesEveryTrack();
    void takesTheSoundItIsTold_data();
    void takesTheSoundItIsTold();
    void refusesWhatIsNoSoundOrSubtitles_data();
    void refusesWhatIsNoSoundOrSubtitles();
    void downMixesWhatDevicesCannotTake_data();
    void downMixesWhatDevicesCannotTake();
    void burnsSubtitlesWhereTheyShow_data();
    void burnsSubtitlesWhereTheyShow();
    void keepsTextInThePicture();
    void sizesTextWithTheFrame();
};

bool EncoderTracks::convert(const QStringList& args) {
    const EncoderResult r = runEncoder(args);
    if (!r.finished || r.exitCode != 0) {
        qWarning() << "encoder failed:" << args << r.messageLines();
        return false;
    }
    return true;
}

void EncoderTracks::initTestCase() {
    QVERIFY(dir_.isValid());
    movie_ = makeFilm(dir_.path());
    QVERIFY(!movie_.isEmpty());
    QStringList args;

    // A phone's MP4 with MP4 timed text, and a plain MP4 with subtitle files beside it.
    phone_ = path(QStringLiteral("phone.mp4"));
    args = lavfi(picture(QStringLiteral("640x360"), 6));
    args += lavfi(tone(440, 6));
    args += {QStringLiteral("-i"),
             path(QStringLiteral("eng.srt")),
             QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-threads"),
             QStringLiteral("1"),
             QStringLiteral("-preset"),
             QStringLiteral("veryfast"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"),
             QStringLiteral("aac"),
             QStringLiteral("-c:s"),
             QStringLiteral("mov_text"),
             QStringLiteral("-metadata:s:s:0"),
             QStringLiteral("language=eng"),
             phone_};
    QVERIFY(makeFixture(args));
    plain_ = path(QStringLiteral("plain.mp4"));
    args = lavfi(picture(QStringLiteral("640x360"), 6));
    args += lavfi(tone(440, 6));
    args += {QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-threads"),
             QStringLiteral("1"),
             QStringLiteral("-preset"),
             QStringLiteral("veryfast"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"),
             QStringLiteral("aac"),
             plain_};
    QVERIFY(makeFixture(args));
    // The same English subtitles with pictures that take the encoder's other paths: a large one
    // halved before it is scaled, an interlaced one shrunk after its deinterlacing, and a slow
    // one whose pictures are repeated to the output's rate.
    const QList<std::tuple<const char*, const char*, const char*, QStringList>> variants = {
        {"large.mkv",
         "1920x1080",
         "25",
         {"-c:v", "libx264", "-preset", "ultrafast", "-threads", "1", "-pix_fmt", "yuv420p"}},
        {"interlaced.mkv",
         "720x576",
         "25",
         {"-c:v", "mpeg2video", "-threads", "1", "-flags", "+ilme+ildct", "-top", "1", "-b:v",
          "4M"}},
        {"slow.mkv",
         "640x360",
         "12.5",
         {"-c:v", "libx264", "-preset", "veryfast", "-threads", "1", "-pix_fmt", "yuv420p"}}};
    for (const auto& [name, size, rate, codec] : variants) {
        args = lavfi(picture(QLatin1String(size), 6, QLatin1String(rate)));
        args += lavfi(tone(440, 6));
        args += {QStringLiteral("-i"), path(QStringLiteral("eng.srt"))};
        args += codec;
        args += {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-c:s"),
                 QStringLiteral("srt"), path(QLatin1String(name))};
        QVERIFY(makeFixture(args));
    }
    // A SubRip file in Windows-1252 (not UTF-8), and an ASS file whose style puts the text at the
    // top of the picture.
    QVERIFY(writeText(path(QStringLiteral("plain.en.srt")),
                      "1\n00:00:01,000 --> 00:00:03,000\nCaf\xe9 cr\xe8me\n"));
    QVERIFY(writeText(
        path(QStringLiteral("plain.ass")),
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Top,sans-serif,40,&H0000FFFF,&H000000FF,&H00000000,&H00000000,1,0,0,0,100,100,"
        "0,0,1,3,0,8,10,10,20,1\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:01.00,0:00:03.00,Top,,0,0,0,,Yellow at the top\n"));
}

void EncoderTracks::describesEveryTrack_data() {
    QTest::addColumn<QString>("line");
    // Each track on a line of its own, whatever stream the conversion takes; the title of the
    // French track is the file's own text and comes percent-encoded.
    QTest::newRow("English 5.1 AC-3, default")
        << QStringLiteral("    Sound #0.1: ac3, channels 6, layout 5.1(side), lang eng, default");
    QTest::newRow("French stereo AAC, titled") << QStringLiteral(
        "    Sound #0.2: aac, channels 2, layout stereo, lang fra, title "
        "Commentaire%2C%20version%202");
    QTest::newRow("German mono MP3")
        << QStringLiteral("    Sound #0.3: mp3, channels 1, layout mono, lang deu");
    QTest::newRow("English forced text")
        << QStringLiteral("    Subtitle #0.4: subrip, text, lang eng, forced");
    QTest::newRow("French text") << QStringLiteral("    Subtitle #0.5: subrip, text, lang fra");
    QTest::newRow("English pictures")
        << QStringLiteral("    Subtitle #0.6: dvd_subtitle, picture, lang eng");
}

void EncoderTracks::describesEveryTrack() {
    QFETCH(QString, line);
    const QStringList lines = runEncoder({QStringLiteral("-i"), movie_}).messageLines();
    QVERIFY2(lines.contains(line), qPrintable(lines.join(QLatin1Char('\n'))));
    // The lines the converter read before stay as they were: the sound used is the default one.
    QVERIFY(
        lines.contains(QStringLiteral("    Stream #0.1: Audio: ac3, 48000 Hz, 5.1(side), "
                                      "448 kb/s")));
    // What ffprobe says of the same stream.
    const int index = line.section(QLatin1Char('.'), 1, 1).section(QLatin1Char(':'), 0, 0).toInt();
    const QJsonObject stream =
        ffprobeJson(movie_).value(QLatin1String("streams")).toArray().at(index).toObject();
    QVERIFY(line.contains(
        QStringLiteral(": %1,").arg(stream.value(QLatin1String("codec_name")).toString())));
    const QString language =
        stream.value(QLatin1String("tags")).toObject().value(QLatin1String("language")).toString();
    QVERIFY(line.contains(QStringLiteral("lang ") + language));
}

void EncoderTracks::takesTheSoundItIsTold_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("tone");
    QTest::newRow("nothing said: the default track") << QStringList() << 440;
    QTest::newRow("-sound_track 2: French") << QStringList{"-sound_track", "2"} << 660;
    QTest::newRow("-sound_track 3: German") << QStringList{"-sound_track", "3"} << 880;
    QTest::newRow("-sound_track 1: English") << QStringList{"-sound_track", "1"} << 440;
}

void EncoderTracks::takesTheSoundItIsTold() {
    QFETCH(QStringList, extra);
    QFETCH(int, tone);
    const QString out = path(QStringLiteral("sound.mp4"));
    QVERIFY(convert(deviceCommand(movie_, QStringLiteral("320x180"),
                                  {QStringLiteral("-padtop"), QStringLiteral("30"),
                                   QStringLiteral("-padbottom"), QStringLiteral("30")},
                                  out, extra)));
    QCOMPARE(toneOf(out), tone);
    // One sound track in the output, whichever was taken.
    int sound = 0;
    for (const auto& s : ffprobeJson(out).value(QLatin1String("streams")).toArray())
        if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String("audio"))
            ++sound;
    QCOMPARE(sound, 1);
}

void EncoderTracks::refusesWhatIsNoSoundOrSubtitles_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("message");
    QTest::newRow("the video as sound")
        << QStringList{"-sound_track", "0"}
        << QStringLiteral("-sound_track 0: the input's stream is not sound that can be decoded");
    QTest::newRow("subtitles as sound")
        << QStringList{"-sound_track", "4"}
        << QStringLiteral("-sound_track 4: the input's stream is not sound that can be decoded");
    QTest::newRow("no such stream")
        << QStringList{"-sound_track", "9"}
        << QStringLiteral("-sound_track 9: the input's stream is not sound that can be decoded");
    QTest::newRow("sound as subtitles")
        << QStringList{"-burn_subtitles", "2"}
        << QStringLiteral("-burn_subtitles 2: the input's stream is not a subtitle track");
    QTest::newRow("a subtitle file not there")
        << QStringList{"-burn_subtitles_file", "missing.srt"}
        << QStringLiteral("The subtitle file cannot be opened: it is not there");
    QTest::newRow("a video as subtitle file")
        << QStringList{"-burn_subtitles_file", "plain.mp4"}
        << QStringLiteral("The subtitle file holds no subtitles");
    QTest::newRow("both kinds at once")
        << QStringList{"-burn_subtitles", "4", "-burn_subtitles_file", "plain.ass"}
        << QStringLiteral("Use -burn_subtitles or -burn_subtitles_file, not both");
    QTest::newRow("forced only, of nothing")
        << QStringList{"-forced_subtitles_only"}
        << QStringLiteral("-forced_subtitles_only needs -burn_subtitles or -burn_subtitles_file");
}

void EncoderTracks::refusesWhatIsNoSoundOrSubtitles() {
    QFETCH(QStringList, extra);
    QFETCH(QString, message);
    const QString out = path(QStringLiteral("refused.mp4"));
    RunSettings settings;
    settings.workingDirectory = dir_.path();
    const EncoderResult r =
        runEncoder(deviceCommand(movie_, QStringLiteral("320x240"), {}, out, extra), settings);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.messageLines().value(r.messageLines().size() - 1), message);
    QVERIFY(!QFile::exists(out));
}

void EncoderTracks::downMixesWhatDevicesCannotTake_data() {
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("layout");
    // Sound a portable device does not play, its tone in the centre channel only, as a film's
    // dialogue is: it must stay audible once down-mixed to the device's stereo.
    QTest::newRow("DTS 5.1") << QStringLiteral("dca") << QStringLiteral("5.1(side)");
    QTest::newRow("TrueHD 5.1") << QStringLiteral("truehd") << QStringLiteral("5.1(side)");
    QTest::newRow("FLAC 7.1") << QStringLiteral("flac") << QStringLiteral("7.1");
    QTest::newRow("AC-3 5.1") << QStringLiteral("ac3") << QStringLiteral("5.1(side)");
}

void EncoderTracks::downMixesWhatDevicesCannotTake() {
    QFETCH(QString, codec);
    QFETCH(QString, layout);
    const QString source = path(QStringLiteral("surround-%1.mkv").arg(codec));
    QStringList args = lavfi(picture(QStringLiteral("320x240"), 3));
    args += lavfi(tone(440, 3));
    args += {QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-threads"),
             QStringLiteral("1"),
             QStringLiteral("-preset"),
             QStringLiteral("veryfast"),
             QStringLiteral("-af"),
             QStringLiteral("pan=%1|FC=c0").arg(layout),
             QStringLiteral("-c:a"),
             codec,
             QStringLiteral("-strict"),
             QStringLiteral("-2"),
             source};
    QVERIFY(makeFixture(args));
    const QJsonObject sound = probeStream(ffprobeJson(source), QStringLiteral("audio"));
    QCOMPARE(sound.value(QLatin1String("channel_layout")).toString(), layout);

    const QString out = path(QStringLiteral("stereo-%1.mp4").arg(codec));
    QVERIFY(convert(deviceCommand(source, QStringLiteral("320x240"), {}, out)));
    const QJsonObject converted = probeStream(ffprobeJson(out), QStringLiteral("audio"));
    QCOMPARE(converted.value(QLatin1String("codec_name")).toString(), QStringLiteral("aac"));
    QCOMPARE(converted.value(QLatin1String("channels")).toInt(), 2);
    // The centre reaches both sides at about 0.7 of its level: the tone's RMS of a full-scale
    // sine is about 23170; the source's is at an eighth of that (lavfi's sine) in the centre.
    const QList<double> values = samples(out);
    const double original = strengthAt(samples(source), 440);
    const double mixed = strengthAt(values, 440);
    QVERIFY2(original > 500, qPrintable(QString::number(original)));
    QVERIFY2(mixed > 0.5 * original,
             qPrintable(QStringLiteral("%1 of %2").arg(mixed).arg(original)));
}

void EncoderTracks::burnsSubtitlesWhereTheyShow_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QStringList>("burn");
    QTest::addColumn<QList<int>>("shownAt");   // frames where the subtitles show
    QTest::addColumn<QList<int>>("hiddenAt");  // and where nothing does
    QTest::addColumn<bool>("top");             // at the top of the picture, not its foot

    const QList<int> forcedEnglish = {40, 55, 110, 120};  // 1.0-2.5 s and 4.0-5.0 s at 25 fps
    const QList<int> betweenForced = {10, 75, 90, 135};
    QTest::newRow("forced English text, from the film")
        << QStringLiteral("movie.mkv") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles", "4"} << forcedEnglish << betweenForced << false;
    QTest::newRow("French text, from the film")
        << QStringLiteral("movie.mkv") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles", "5"} << QList<int>{30, 70, 115} << QList<int>{10, 135}
        << false;
    QTest::newRow("English pictures, all of them")
        << QStringLiteral("movie.mkv") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles", "6"} << QList<int>{30, 45, 80, 95}
        << QList<int>{10, 60, 120} << false;
    QTest::newRow("English pictures, forced ones only")
        << QStringLiteral("movie.mkv") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles", "6", "-forced_subtitles_only"} << QList<int>{80, 95}
        << QList<int>{30, 45, 60, 120} << false;
    QTest::newRow("MP4 timed text, from a phone")
        << QStringLiteral("phone.mp4") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles", "2"} << forcedEnglish << betweenForced << false;
    QTest::newRow("SubRip file beside the video, Windows-1252")
        << QStringLiteral("plain.mp4") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles_file", "plain.en.srt"} << QList<int>{30, 70}
        << QList<int>{10, 90} << false;
    QTest::newRow("ASS file beside the video, its own style")
        << QStringLiteral("plain.mp4") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles_file", "plain.ass"} << QList<int>{30, 70}
        << QList<int>{10, 90} << true;
    // The picture's fast paths: shrunk by the encoder before the filters (to half or less), and
    // not shrunk at all; the text is drawn on the finished picture either way.
    QTest::newRow("text, picture not shrunk")
        << QStringLiteral("movie.mkv") << QStringLiteral("640x360")
        << QStringList{"-burn_subtitles", "4"} << forcedEnglish << betweenForced << false;
    QTest::newRow("text, a large picture halved first")
        << QStringLiteral("large.mkv") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles", "2"} << forcedEnglish << betweenForced << false;
    QTest::newRow("text, interlaced, shrunk after deinterlacing")
        << QStringLiteral("interlaced.mkv") << QStringLiteral("320x240")
        << QStringList{"-burn_subtitles", "2"} << forcedEnglish << betweenForced << false;
    QTest::newRow("text, pictures repeated to the output's rate")
        << QStringLiteral("slow.mkv") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles", "2"} << forcedEnglish << betweenForced << false;
    QTest::newRow("text, filters beside the decoder (libx264)")
        << QStringLiteral("movie.mkv") << QStringLiteral("320x180")
        << QStringList{"-burn_subtitles", "4", "-vcodec", "libx264"} << forcedEnglish
        << betweenForced << false;
    QTest::newRow("pictures, picture shrunk to a quarter")
        << QStringLiteral("movie.mkv") << QStringLiteral("160x90")
        << QStringList{"-burn_subtitles", "6"} << QList<int>{30, 80} << QList<int>{10, 60} << false;
}

void EncoderTracks::burnsSubtitlesWhereTheyShow() {
    QFETCH(QString, input);
    QFETCH(QString, size);
    QFETCH(QStringList, burn);
    QFETCH(QList<int>, shownAt);
    QFETCH(QList<int>, hiddenAt);
    QFETCH(bool, top);
    const int width = size.section(QLatin1Char('x'), 0, 0).toInt();
    const int height = size.section(QLatin1Char('x'), 1, 1).toInt();
    RunSettings settings;
    settings.workingDirectory = dir_.path();
    const QString with = path(QStringLiteral("with.mp4"));
    const QString without = path(QStringLiteral("without.mp4"));
    // The run without subtitles keeps the other options (the encoder).
    QStringList others;
    for (qsizetype k = 0; k < burn.size(); ++k) {
        if (burn[k] == QLatin1String("-vcodec")) others << burn[k] << burn.value(k + 1);
    }
    for (const auto& [output, extra] : {std::pair{with, burn}, std::pair{without, others}}) {
        const EncoderResult r =
            runEncoder(deviceCommand(path(input), size, {}, output, extra), settings);
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.messageLines().join(' ')));
    }
    // Subtitles show in the lower half of the picture (in the upper one for the ASS style).
    const QRect lower(0, height / 2, width, height / 2);
    const QRect upper(0, 0, width, height / 2);
    const QRect where = top ? upper : lower;
    const QRect elsewhere = top ? lower : upper;
    for (const int frame : shownAt) {
        const QByteArray a = decodeGreyFrame(with, frame, width, height);
        const QByteArray b = decodeGreyFrame(without, frame, width, height);
        // A short line of text changes a few hundred pixels of a 320x180 picture.
        const int inside = changedPixels(a, b, width, where);
        QVERIFY2(inside > width / 2,
                 qPrintable(QStringLiteral("frame %1: %2").arg(frame).arg(inside)));
        const int outside = changedPixels(a, b, width, elsewhere);
        QVERIFY2(outside == 0, qPrintable(QStringLiteral("frame %1: %2").arg(frame).arg(outside)));
    }
    for (const int frame : hiddenAt) {
        const QByteArray a = decodeGreyFrame(with, frame, width, height);
        const QByteArray b = decodeGreyFrame(without, frame, width, height);
        const int whole = changedPixels(a, b, width, QRect(0, 0, width, height));
        QVERIFY2(whole == 0, qPrintable(QStringLiteral("frame %1: %2").arg(frame).arg(whole)));
    }
}

void EncoderTracks::keepsTextInThePicture() {
    // A wide picture in a 4:3 frame: bands above and below. The text stays above the lower band,
    // which stays black.
    RunSettings settings;
    const QString with = path(QStringLiteral("banded-with.mp4"));
    const QString without = path(QStringLiteral("banded-without.mp4"));
    const QStringList pads = {QStringLiteral("-padtop"), QStringLiteral("30"),
                              QStringLiteral("-padbottom"), QStringLiteral("30")};
    QVERIFY(convert(deviceCommand(movie_, QStringLiteral("320x180"), pads, with,
                                  {QStringLiteral("-burn_subtitles"), QStringLiteral("5")})));
    QVERIFY(convert(deviceCommand(movie_, QStringLiteral("320x180"), pads, without)));
    const QByteArray a = decodeGreyFrame(with, 50, 320, 240);
    const QByteArray b = decodeGreyFrame(without, 50, 320, 240);
    const QList<int> rows = differingRows(a, b, 320);
    QVERIFY2(!rows.isEmpty(), "no text burnt in");
    // The picture's rows are 30 to 209.
    QVERIFY2(
        rows.first() >= 30 && rows.last() <= 209,
        qPrintable(QStringLiteral("text on rows %1 to %2").arg(rows.first()).arg(rows.last())));
    QVERIFY(rows.last() >= 170);  // at the picture's foot
    QCOMPARE(changedPixels(a, b, 320, QRect(0, 210, 320, 30)), 0);
}

void EncoderTracks::sizesTextWithTheFrame() {
    // The same line on a small frame and on one twice as large: the text is twice as high, so
    // that it reads on either screen.
    QList<int> heights;
    for (const QString& size : {QStringLiteral("320x180"), QStringLiteral("640x360")}) {
        const int width = size.section(QLatin1Char('x'), 0, 0).toInt();
        const int height = size.section(QLatin1Char('x'), 1, 1).toInt();
        const QString with = path(QStringLiteral("sized-with.mp4"));
        const QString without = path(QStringLiteral("sized-without.mp4"));
        QVERIFY(convert(deviceCommand(movie_, size, {}, with,
                                      {QStringLiteral("-burn_subtitles"), QStringLiteral("5")})));
        QVERIFY(convert(deviceCommand(movie_, size, {}, without)));
        const QList<int> rows = differingRows(decodeGreyFrame(with, 50, width, height),
                                              decodeGreyFrame(without, 50, width, height), width);
        QVERIFY(!rows.isEmpty());
        heights << rows.last() - rows.first() + 1;
    }
    const double ratio = static_cast<double>(heights[1]) / heights[0];
    QVERIFY2(ratio > 1.6 && ratio < 2.4,
             qPrintable(QStringLiteral("%1 and %2 rows").arg(heights[0]).arg(heights[1])));
}

QTEST_GUILESS_MAIN(EncoderTracks)
#include "tst_encoder_tracks.moc"
