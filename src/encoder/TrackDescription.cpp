/*
 * Builds the lists of sound and subtitle tracks that a choice is made from, and the short texts
 * shown for them. ReadTrackLines parses the encoder's printed description, and SidecarSubtitles
 * looks for subtitle files in the video's folder; both pass language words through NormalLanguage,
 * so codes from either source can be compared directly. The text functions build on each other:
 * the line and menu texts join what TrackLanguageText, ChannelsText and CodecText return for one
 * track. No state is kept between calls apart from constant tables and patterns.
 */
#include "encoder/TrackDescription.h"

#include "encoder/Languages.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace quenlix {

namespace {

// "Sound #0.k: codec, field, field ..." and "Subtitle #0.k: ...".
const QRegularExpression kTrackLine(
    QStringLiteral("^\\s*(Sound|Subtitle) #0\\.(\\d+): ([^,]+)((, [^,]+)*)\\s*$"));
const QRegularExpression kAudioLine(QStringLiteral("^\\s*Stream #0\\.(\\d+): Audio: "));

// Fields are cut at commas, so a comma inside a title can arrive only as %2C: "Director%2C cut"
// becomes "Director, cut" here. The decoded bytes are read as UTF-8.
QString decodedTitle(const QString& field) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field.toLatin1()));
}

}  // namespace

// The outputs are reset before the first line is read, so an empty description leaves two empty
// lists and -1. If several audio stream lines occur, the last one sets audioStream.
void ReadTrackLines(const QStringList& lines, QList<TSoundTrack>& sound,
                    QList<TSubtitleTrack>& subtitles, int& audioStream) {
    sound.clear();
    subtitles.clear();
    audioStream = -1;
    for (const QString& line : lines) {
        if (const auto audio = kAudioLine.match(line); audio.hasMatch()) {
            audioStream = audio.captured(1).toInt();
            continue;
        }
        const auto m = kTrackLine.match(line);
        if (!m.hasMatch()) continue;
        bool ok = false;
        const int stream = m.captured(2).toInt(&ok);
        // Digits that overflow an int leave `ok` false, and the track is dropped rather than
        // stored under stream 0.
        if (!ok) continue;
        const QString codec = m.captured(3).trimmed();
        // The captured tail starts with a separator, as in ", channels 6, lang eng", so the split
        // yields an empty first piece, which SkipEmptyParts removes.
        QStringList fields = m.captured(4).split(QStringLiteral(", "), Qt::SkipEmptyParts);
        if (m.captured(1) == QLatin1String("Sound")) {
            TSoundTrack t;
            t.Stream = stream;
            t.Codec = codec;
            // Fields may come in any order, and unknown ones are ignored. The numbers given to mid
            // are the lengths of the words before the value: "channels " is 9 long, so "channels
            // 6" gives 6. A count that cannot be read becomes 0, which stands for not known.
            for (const QString& f : fields) {
                if (f.startsWith(QLatin1String("channels ")))
                    t.Channels = f.mid(9).toInt();
                else if (f.startsWith(QLatin1String("layout ")))
                    t.Layout = f.mid(7);
                else if (f.startsWith(QLatin1String("lang ")))
                    t.Language = NormalLanguage(f.mid(5));
                else if (f == QLatin1String("default"))
                    t.Default = true;
                else if (f == QLatin1String("forced"))
                    t.Forced = true;
                else if (f == QLatin1String("cannot be decoded"))
                    t.Decodable = false;
                else if (f.startsWith(QLatin1String("title ")))
                    t.Title = decodedTitle(f.mid(6));
            }
            sound << t;
        } else {
            TSubtitleTrack t;
            t.Stream = stream;
            t.Codec = codec;
            for (const QString& f : fields) {
                if (f == QLatin1String("picture"))
                    t.Picture = true;
                else if (f.startsWith(QLatin1String("lang ")))
                    t.Language = NormalLanguage(f.mid(5));
                else if (f == QLatin1String("default"))
                    t.Default = true;
                else if (f == QLatin1String("forced"))
                    t.Forced = true;
                else if (f.startsWith(QLatin1String("title ")))
                    t.Title = decodedTitle(f.mid(6));
            }
            subtitles << t;
        }
    }
}

QList<TSubtitleTrack> SidecarSubtitles(const QString& source) {
    QList<TSubtitleTrack> found;
    const QFileInfo info(source);
    // Only the last extension is cut: "show.e01.mkv" gives the base "show.e01". A name such as
    // ".mkv" has an empty base and finds no files.
    const QString base = info.completeBaseName();
    if (base.isEmpty()) return found;
    const QDir folder = info.absoluteDir();
    static const QHash<QString, QString> codecs = {
        {QStringLiteral("srt"), QStringLiteral("subrip")},
        {QStringLiteral("ass"), QStringLiteral("ass")},
        {QStringLiteral("ssa"), QStringLiteral("ssa")}};
    QStringList names = folder.entryList(QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
    // The dot is part of the test below: without it "movie2.srt" would pass as a name that starts
    // with the base of "movie.mkv".
    for (const QString& name : names) {
        // "base" "." [tags "."] extension, the tags a language and "forced" in either order.
        if (!name.startsWith(base + QLatin1Char('.'))) continue;
        // For "movie.en.forced.srt" the rest is "en.forced.srt"; taking off the last part leaves
        // the tags "en" and "forced", while "movie.srt" leaves none.
        const QString rest = name.mid(base.size() + 1);
        QStringList parts = rest.split(QLatin1Char('.'));
        const QString extension = parts.takeLast().toLower();
        if (!codecs.contains(extension) || parts.size() > 2) continue;
        TSubtitleTrack t;
        t.Codec = codecs.value(extension);
        t.File = folder.filePath(name);
        bool belongs = true;
        for (const QString& part : parts) {
            // There is one place for "forced" and one for a language, and each can be filled once.
            // A word that fits neither, or a second language, drops the file.
            if (part.compare(QLatin1String("forced"), Qt::CaseInsensitive) == 0 && !t.Forced) {
                t.Forced = true;
            } else if (const QString code = NormalLanguage(part);
                       !code.isEmpty() && t.Language.isEmpty()) {
                t.Language = code;
            } else {
                belongs = false;  // "movie.part2.srt" is another file's
            }
        }
        if (belongs) found << t;
    }
    return found;
}

QString CodecText(const QString& codec) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("ac3"), QStringLiteral("AC-3")},
        {QStringLiteral("eac3"), QStringLiteral("E-AC-3")},
        {QStringLiteral("dts"), QStringLiteral("DTS")},
        {QStringLiteral("truehd"), QStringLiteral("TrueHD")},
        {QStringLiteral("mlp"), QStringLiteral("MLP")},
        {QStringLiteral("aac"), QStringLiteral("AAC")},
        {QStringLiteral("mp3"), QStringLiteral("MP3")},
        {QStringLiteral("mp2"), QStringLiteral("MP2")},
        {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("vorbis"), QStringLiteral("Vorbis")},
        {QStringLiteral("flac"), QStringLiteral("FLAC")},
        {QStringLiteral("alac"), QStringLiteral("ALAC")},
        {QStringLiteral("amr_nb"), QStringLiteral("AMR-NB")},
        {QStringLiteral("amr_wb"), QStringLiteral("AMR-WB")},
        {QStringLiteral("wmav2"), QStringLiteral("WMA")},
        {QStringLiteral("subrip"), QStringLiteral("SubRip")},
        {QStringLiteral("ass"), QStringLiteral("ASS")},
        {QStringLiteral("ssa"), QStringLiteral("SSA")},
        {QStringLiteral("webvtt"), QStringLiteral("WebVTT")},
        {QStringLiteral("mov_text"), QStringLiteral("MP4 text")},
        {QStringLiteral("hdmv_pgs_subtitle"), QStringLiteral("PGS")},
        {QStringLiteral("dvd_subtitle"), QStringLiteral("DVD")},
        {QStringLiteral("dvb_subtitle"), QStringLiteral("DVB")},
        {QStringLiteral("xsub"), QStringLiteral("XSUB")}};
    if (const auto it = names.constFind(codec); it != names.constEnd()) return *it;
    // Raw sample formats such as "pcm_s16le" share this prefix and are all shown as "PCM". A name
    // in neither group is only put in capitals.
    if (codec.startsWith(QLatin1String("pcm_"))) return QStringLiteral("PCM");
    return codec.toUpper();
}

QString ChannelsText(int channels, const QString& layout) {
    // For one and two channels the count decides, whatever the layout says. Otherwise a layout of
    // the form digit, dot, digit is preferred: 6 channels with "5.1(side)" give "5.1", while 4
    // with "quad" give "4 channels". A count of 0 still shows such a layout, and without one ends
    // in "unknown channels".
    if (channels == 1) return QStringLiteral("mono");
    if (channels == 2) return QStringLiteral("stereo");
    // "5.1(side)" is 5.1 as people say it.
    QString bare = layout.section(QLatin1Char('('), 0, 0);
    static const QRegularExpression surround(QStringLiteral("^\\d\\.\\d$"));
    if (surround.match(bare).hasMatch()) return bare;
    if (channels > 2) return QStringLiteral("%1 channels").arg(channels);
    return QStringLiteral("unknown channels");
}

QString TrackLanguageText(const QString& language) {
    const QString name = LanguageName(language);
    return name.isEmpty() ? QStringLiteral("unknown language") : name;
}

QString SoundTrackLine(const TSoundTrack& t, const QString& mark) {
    QStringList parts{TrackLanguageText(t.Language), ChannelsText(t.Channels, t.Layout),
                      CodecText(t.Codec)};
    if (t.Default) parts << QStringLiteral("default");
    if (t.Forced) parts << QStringLiteral("forced");
    // This tells the reader why such a track is not taken: chooseSound passes it over.
    if (!t.Decodable) parts << QStringLiteral("cannot be converted");
    if (!mark.isEmpty()) parts << mark;
    if (!t.Title.isEmpty()) parts << QStringLiteral("\u201c%1\u201d").arg(t.Title);
    return parts.join(QStringLiteral(", "));
}

QString SubtitleTrackLine(const TSubtitleTrack& t, const QString& mark) {
    QStringList parts{
        TrackLanguageText(t.Language),
        CodecText(t.Codec) + (t.Picture ? QStringLiteral(" pictures") : QStringLiteral(" text"))};
    if (t.Default) parts << QStringLiteral("default");
    if (t.Forced) parts << QStringLiteral("forced");
    if (!mark.isEmpty()) parts << mark;
    if (!t.Title.isEmpty()) parts << QStringLiteral("\u201c%1\u201d").arg(t.Title);
    // Only a file beside the video has a path here; its bare name tells two such files of the same
    // language apart.
    if (!t.File.isEmpty()) parts << QFileInfo(t.File).fileName();
    return parts.join(QStringLiteral(", "));
}

QString SoundMenuText(const TSoundTrack& t) {
    QString text = QStringLiteral("Sound: %1 (%2, %3)")
                       .arg(TrackLanguageText(t.Language), ChannelsText(t.Channels, t.Layout),
                            CodecText(t.Codec));
    if (!t.Title.isEmpty()) text += QStringLiteral(" \u201c%1\u201d").arg(t.Title);
    return text;
}

}  // namespace quenlix
