// A file's sound and subtitle tracks on the converter's side: read from the encoder's description
// and from the subtitle files beside the file, the rule that chooses among them, the options it
// adds to the encoder's command (and the command it leaves as it was), the words that say what
// was chosen, and the languages as the user types them and as the settings keep them.
#include "TestSupport.h"
#include "encoder/ExecuteStringCalculator.h"
#include "encoder/FileInfoParser.h"
#include "encoder/Languages.h"
#include "encoder/TrackChoice.h"
#include "mainwindow/LanguageSettingsStore.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlix;

namespace {

// A film as the encoder describes it: English 5.1 AC-3 (the default, the one the encoder takes),
// French stereo with a title, German mono, Japanese DTS it cannot decode; English forced and
// French SubRip text, English Blu-ray pictures.
const char* const kFilm =
    "Input #0, matroska:\n"
    "  Duration: 00:00:06.0, start: 0.000000, bitrate: 699 kb/s\n"
    "    Stream #0.0: Video: h264, yuv420p, 640x360, 25.00 fps(r)\n"
    "    Stream #0.1: Audio: ac3, 48000 Hz, 5.1(side), 448 kb/s\n"
    "    Sound #0.1: ac3, channels 6, layout 5.1(side), lang eng, default\n"
    "    Sound #0.2: aac, channels 2, layout stereo, lang fre, title Commentaire%2C%20version%202\n"
    "    Sound #0.3: mp3, channels 1, layout mono, lang ger\n"
    "    Sound #0.7: dts, channels 6, layout 5.1(side), lang jpn, cannot be decoded\n"
    "    Subtitle #0.4: subrip, text, lang eng, forced\n"
    "    Subtitle #0.5: subrip, text, lang fra\n"
    "    Subtitle #0.6: hdmv_pgs_subtitle, picture, lang eng\n";

// The same without subtitles, without a default and with the sound in other languages.
const char* const kNoDefault =
    "Input #0, matroska:\n"
    "  Duration: 00:00:06.0, start: 0.000000, bitrate: 699 kb/s\n"
    "    Stream #0.0: Video: h264, yuv420p, 640x360, 25.00 fps(r)\n"
    "    Stream #0.1: Audio: aac, 48000 Hz, stereo, 128 kb/s\n"
    "    Sound #0.1: aac, channels 2, layout stereo, lang ita\n"
    "    Sound #0.2: aac, channels 2, layout stereo, lang spa\n";

// A phone's clip: one sound track of no known language, nothing else.
const char* const kPhone =
    "Input #0, mov:\n"
    "  Duration: 00:00:06.0, start: 0.000000, bitrate: 699 kb/s\n"
    "    Stream #0.0: Video: h264, yuv420p, 640x360, 25.00 fps(r)\n"
    "    Stream #0.1: Audio: aac, 48000 Hz, stereo, 128 kb/s\n"
    "    Sound #0.1: aac, channels 2, layout stereo, default\n";

// Leaving `burnIn` out asks for no full subtitles, so only forced text in the language of the
// sound can still be burnt in. The braces fill the fields by position: the preferred languages,
// best first, then the one language to burn in.
TLanguageSettings settings(const QStringList& preferred, const QString& burnIn = QString()) {
    return TLanguageSettings{preferred, burnIn};
}

}  // namespace

// Qt Test calls each private slot as a test and runs it once for each row its `_data` partner
// makes, so a new case is usually one more row. Most tests get their file from `described` and
// hand it with some `settings` to the code under test.
class TrackChoiceTest : public QObject {
    Q_OBJECT

private:
    // `description` read for a file `name` in the test's folder (made, with `sidecars` beside
    // it).
    TFileInfo described(const char* description, const QString& name = QStringLiteral("film.mkv"),
                        const QStringList& sidecars = {});

    // Shared by the whole run and removed with the test object; `described` gives each file its
    // own folder inside it.
    QTemporaryDir dir_;

private Q_SLOTS:
    // Runs before the other slots; a failure here keeps them from running without a folder to
    // write in.
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void readsTheTracks();
    void findsSubtitleFilesBeside_data();
    void findsSubtitleFilesBeside();
    void choosesTheSound_data();
    void choosesTheSound();
    void choosesTheSubtitles_data();
    void choosesTheSubtitles();
    void addsOptionsOnlyForAChoice_data();
    void addsOptionsOnlyForAChoice();
    void saysWhatWasChosen_data();
    void saysWhatWasChosen();
    void listsTracksForThePanel();
    void readsLanguages_data();
    void readsLanguages();
    void readsLanguageLists_data();
    void readsLanguageLists();
    void remembersTheSettings();
    void takesChannelsOfTheSoundTaken_data();
    void takesChannelsOfTheSoundTaken();
};

// No encoder runs here. The text goes into the parser as if the encoder had printed it, while the
// subtitle files are real ones on the disk, so both sources of tracks end up in one `TFileInfo`.
// The files are written before the parser is made, so that they are there whenever it looks for
// them.
TFileInfo TrackChoiceTest::described(const char* description, const QString& name,
                                     const QStringList& sidecars) {
    // The folder's name is made from the file's name and its sidecars together. Several rows use
    // film.mkv with different sidecars; in one common folder the film.srt of one row would be
    // found by the next. The same name with the same sidecars gives the same folder again, which
    // does no harm, as the same files are written.
    const QString folder = dir_.filePath(QString::number(qHash(name + sidecars.join('|'))));
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    test::writeFile(path, "not empty");
    for (const QString& sidecar : sidecars)
        test::writeFile(folder + QLatin1Char('/') + sidecar, "1\n");
    TFileInfoParser parser(path);
    // Takes the place of the encoder's run: the parser reads its lines from `Output`, so this must
    // be filled before `ParseOutput`.
    parser.Output = TPipeParser::SplitLines(QByteArray(description));
    TFileInfo info;
    parser.ParseOutput(info);
    return info;
}

void TrackChoiceTest::readsTheTracks() {
    const TFileInfo info = described(kFilm);
    // The lines of before are read as before.
    QCOMPARE(info.AudioCodec, QStringLiteral("ac3"));
    // This number comes with the old Audio line and is the stream the encoder takes when told
    // nothing. The options are measured against it: a chosen track with this stream needs no
    // -sound_track.
    QCOMPARE(info.AudioStream, 1);
    // The Japanese track counts too. A track that cannot be decoded stays in the list with its
    // mark, so that the panel can show it while the rule passes over it.
    QCOMPARE(info.SoundTracks.size(), 4);
    const TSoundTrack& english = info.SoundTracks[0];
    QCOMPARE(english.Stream, 1);
    QCOMPARE(english.Codec, QStringLiteral("ac3"));
    QCOMPARE(english.Channels, 6);
    QCOMPARE(english.Layout, QStringLiteral("5.1(side)"));
    QCOMPARE(english.Language, QStringLiteral("eng"));
    QVERIFY(english.Default);
    QVERIFY(english.Decodable);
    const TSoundTrack& french = info.SoundTracks[1];
    QCOMPARE(french.Language, QStringLiteral("fra"));  // "fre" as Matroska writes it
    // The description separates its fields with commas, so a title carries its own as %2C and its
    // spaces as %20. Without decoding, the user would read the codes.
    QCOMPARE(french.Title, QStringLiteral("Commentaire, version 2"));
    QVERIFY(!french.Default);
    // The three-letter code is normalised as for French: "ger" in the description becomes "deu",
    // so it matches a preference however that was typed.
    QCOMPARE(info.SoundTracks[2].Language, QStringLiteral("deu"));
    QVERIFY(!info.SoundTracks[3].Decodable);
    QCOMPARE(info.SubtitleTracks.size(), 3);
    // A track's place in the list is not its stream: index 0 holds stream 4. `ChooseTracks`
    // answers with places, the encoder's options need streams.
    QCOMPARE(info.SubtitleTracks[0].Stream, 4);
    QVERIFY(info.SubtitleTracks[0].Forced);
    QVERIFY(!info.SubtitleTracks[0].Picture);
    QCOMPARE(info.SubtitleTracks[1].Language, QStringLiteral("fra"));
    QVERIFY(info.SubtitleTracks[2].Picture);
    QCOMPARE(info.SubtitleTracks[2].Codec, QStringLiteral("hdmv_pgs_subtitle"));
}

// A subtitle file belongs to the video when its name is the video's name without the extension,
// then at most a language and the word "forced" in either order, then a subtitle extension.
void TrackChoiceTest::findsSubtitleFilesBeside_data() {
    QTest::addColumn<QString>("video");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("found");  // "name language forced", in name order

    // The .nfo has the right name but no subtitle extension, and other.srt has the extension but
    // another name. A "-" stands for no known language.
    QTest::newRow("one of each kind")
        << QStringLiteral("movie.mkv")
        << QStringList{"movie.srt", "movie.ass", "movie.ssa", "movie.nfo", "other.srt"}
        << QStringList{"movie.ass - 0", "movie.srt - 0", "movie.ssa - 0"};
    // The names are sorted by character code, capitals before small letters: "movie.FRE.ass" comes
    // before "movie.de.forced.SRT" because F sorts before d. The language and the extension are
    // read in any case.
    QTest::newRow("languages and forced, any case")
        << QStringLiteral("movie.mkv")
        << QStringList{"movie.en.srt", "movie.FRE.ass", "movie.forced.en.srt",
                       "movie.de.forced.SRT"}
        << QStringList{"movie.FRE.ass fra 0", "movie.de.forced.SRT deu 1", "movie.en.srt eng 0",
                       "movie.forced.en.srt eng 1"};
    // "part2" is no language, movie2 and movies lack the point after "movie", and "en.fr" names
    // two languages. Taking any of these could burn in the text of another film.
    QTest::newRow("other files' subtitles left alone")
        << QStringLiteral("movie.mkv")
        << QStringList{"movie.part2.srt", "movie2.srt", "movies.srt", "movie.en.fr.srt"}
        << QStringList{};
    // Only the last point starts the extension, so the name to match is "my.movie.2008". With the
    // first point it would be "my", and my.srt would be taken wrongly.
    QTest::newRow("a name with points")
        << QStringLiteral("my.movie.2008.mp4")
        << QStringList{"my.movie.2008.srt", "my.movie.2008.it.srt", "my.srt"}
        << QStringList{"my.movie.2008.it.srt ita 0", "my.movie.2008.srt - 0"};
}

// The phone's description has no Subtitle lines, so every track found here comes from the folder.
void TrackChoiceTest::findsSubtitleFilesBeside() {
    QFETCH(QString, video);
    QFETCH(QStringList, files);
    QFETCH(QStringList, found);
    const TFileInfo info = described(kPhone, video, files);
    QStringList seen;
    for (const TSubtitleTrack& t : info.SubtitleTracks) {
        // A stream of -1 marks a track read from a file of its own, which has no stream in the
        // video; its `File` says where it is.
        QCOMPARE(t.Stream, -1);
        QVERIFY(QFileInfo(t.File).isAbsolute());
        seen << QStringLiteral("%1 %2 %3")
                    .arg(QFileInfo(t.File).fileName(),
                         t.Language.isEmpty() ? QStringLiteral("-") : t.Language)
                    .arg(t.Forced ? 1 : 0);
    }
    // Compares the order as well as the names: the order must not depend on how the disk lists the
    // folder.
    QCOMPARE(seen, found);
}

// `ownChoice` and `stream` are stream numbers of the file, not places in the list; -1 means the
// user chose nothing. The rule tried in turn: the user's own track, the preferred languages in
// their order, the default track, the first one.
void TrackChoiceTest::choosesTheSound_data() {
    QTest::addColumn<QString>("film");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<int>("ownChoice");
    QTest::addColumn<int>("stream");
    QTest::addColumn<bool>("byUser");

    const QString film = QString::fromLatin1(kFilm);
    const QString noDefault = QString::fromLatin1(kNoDefault);
    QTest::newRow("French first") << film << QStringList{"fra", "eng"} << -1 << 2 << false;
    // The order of the preferences decides, not the order in the file: German is stream 3 and
    // French stream 2, yet German is taken because it is named first.
    QTest::newRow("German, then French") << film << QStringList{"deu", "fra"} << -1 << 3 << false;
    QTest::newRow("no track in Dutch: the default")
        << film << QStringList{"nld"} << -1 << 1 << false;
    QTest::newRow("no preference: the default") << film << QStringList{} << -1 << 1 << false;
    // Stream 7 matches the language but cannot be decoded, so it counts as not there and the
    // default, stream 1, is taken.
    QTest::newRow("Japanese cannot be decoded: the default")
        << film << QStringList{"jpn"} << -1 << 1 << false;
    // The file holds Italian and Spanish and marks neither as default, so the search ends at its
    // first track, stream 1.
    QTest::newRow("no default: the first") << noDefault << QStringList{"eng"} << -1 << 1 << false;
    QTest::newRow("no default, Spanish preferred")
        << noDefault << QStringList{"spa"} << -1 << 2 << false;
    QTest::newRow("the file's own choice first") << film << QStringList{"fra"} << 3 << 3 << true;
    // Stream 7 exists but cannot be converted, so the own choice is dropped and the preference
    // gives French, stream 2. `byUser` is then false, since the result is the rule's and not the
    // user's.
    QTest::newRow("an own choice that cannot be decoded: the rule")
        << film << QStringList{"fra"} << 7 << 2 << false;
    // No track has stream 42, as may happen with a choice that does not fit the file; the
    // preference gives German, stream 3, and nothing fails.
    QTest::newRow("an own choice of no track: the rule")
        << film << QStringList{"deu"} << 42 << 3 << false;
}

void TrackChoiceTest::choosesTheSound() {
    QFETCH(QString, film);
    QFETCH(QStringList, preferred);
    QFETCH(int, ownChoice);
    QFETCH(int, stream);
    QFETCH(bool, byUser);
    // The bytes made by `toLatin1` live until the end of this statement, which is long enough, as
    // `described` has parsed them by then. Kept in a variable, the pointer would outlast them.
    TFileInfo info = described(film.toLatin1().constData());
    info.SoundChoice = ownChoice;
    const TTrackChoice choice = ChooseTracks(info, settings(preferred));
    // `Sound` is a place in `SoundTracks` and is negative for no track. A failed check leaves the
    // function, so the next line never uses a bad index.
    QVERIFY(choice.Sound >= 0);
    QCOMPARE(info.SoundTracks[choice.Sound].Stream, stream);
    QCOMPARE(choice.SoundByUser, byUser);
}

// `full` is true when a whole track is burnt in because its language was asked for. `forcedOnly`
// is for a track of which only the pictures marked forced should show; no row here needs it, the
// disc row of addsOptionsOnlyForAChoice does.
void TrackChoiceTest::choosesTheSubtitles_data() {
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("burnIn");
    QTest::addColumn<QStringList>("sidecars");
    QTest::addColumn<QString>("burnt");  // the stream, or the file's name; "-" for nothing
    QTest::addColumn<bool>("forcedOnly");
    QTest::addColumn<bool>("full");

    // Nothing was asked for, but the viewer of the English sound still needs the forced English
    // text, stream 4.
    QTest::newRow("English sound: its forced text")
        << QStringList{"eng"} << QString() << QStringList{} << "4" << false << false;
    // The forced text must be in the language of the sound taken. Stream 5 is French but not
    // forced, stream 4 is forced but English, so nothing is burnt in.
    QTest::newRow("French sound: no forced French")
        << QStringList{"fra"} << QString() << QStringList{} << "-" << false << false;
    QTest::newRow("German sound, forced German beside the film")
        << QStringList{"deu"} << QString() << QStringList{"film.de.forced.srt"}
        << "film.de.forced.srt" << false << false;
    QTest::newRow("French asked: the full French track")
        << QStringList{"eng"} << "fra" << QStringList{} << "5" << false << true;
    // Streams 4 and 6 are both English. A forced track holds only a part of the dialogue, so the
    // track without the mark wins although it comes later and is made of pictures.
    QTest::newRow("English asked: the full English pictures, not the forced text")
        << QStringList{"eng"} << "eng" << QStringList{} << "6" << false << true;
    // Both files could serve, but one whose name gives the language goes before one that says
    // nothing.
    QTest::newRow("Italian asked, a file in Italian beside")
        << QStringList{"eng"} << "ita" << QStringList{"film.it.srt", "film.srt"} << "film.it.srt"
        << false << true;
    // A subtitle file without a language in its name is taken for the language asked for, when no
    // better match is there.
    QTest::newRow("Italian asked, a file of no language beside")
        << QStringList{"eng"} << "ita" << QStringList{"film.srt"} << "film.srt" << false << true;
    // An unmet wish falls back to the forced rule: stream 4 is burnt in, and `full` stays false
    // because it is not the Italian that was asked for.
    QTest::newRow("Italian asked, none at all: forced English still")
        << QStringList{"eng"} << "ita" << QStringList{} << "4" << false << false;
}

void TrackChoiceTest::choosesTheSubtitles() {
    QFETCH(QStringList, preferred);
    QFETCH(QString, burnIn);
    QFETCH(QStringList, sidecars);
    QFETCH(QString, burnt);
    QFETCH(bool, forcedOnly);
    QFETCH(bool, full);
    const TFileInfo info = described(kFilm, QStringLiteral("film.mkv"), sidecars);
    const TTrackChoice choice = ChooseTracks(info, settings(preferred, burnIn));
    QString chosen = QStringLiteral("-");
    // A negative `Subtitles` means that nothing is burnt in, and "-" stays. Otherwise it is a
    // place in `SubtitleTracks`, and an empty `File` tells a track inside the film from a file
    // beside it.
    if (choice.Subtitles >= 0) {
        const TSubtitleTrack& t = info.SubtitleTracks[choice.Subtitles];
        chosen = t.File.isEmpty() ? QString::number(t.Stream) : QFileInfo(t.File).fileName();
    }
    QCOMPARE(chosen, burnt);
    QCOMPARE(choice.ForcedOnly, forcedOnly);
    QCOMPARE(choice.Full, full);
}

// Options are added only where the choice differs from what the encoder does by itself; otherwise
// the command must stay the same to the letter.
void TrackChoiceTest::addsOptionsOnlyForAChoice_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("burnIn");
    QTest::addColumn<int>("ownChoice");
    QTest::addColumn<QString>("options");  // between the title and " -bitexact -y "

    // A film whose forced English is in Blu-ray pictures only: those marked forced show.
    const QString discs = QString::fromLatin1(kFilm).remove(
        QStringLiteral("    Subtitle #0.4: subrip, text, lang eng, forced\n"));
    // No track is German and none is the default, so the first, stream 1, is taken. The encoder
    // takes that one anyway, so no option is added.
    QTest::newRow("the encoder's own choice: the command as it always was")
        << QString::fromLatin1(kNoDefault) << QStringList{"deu"} << QString() << -1 << QString();
    QTest::newRow("a phone's clip")
        << QString::fromLatin1(kPhone) << QStringList{"eng"} << QString() << -1 << QString();
    // Spanish is stream 2 while the encoder would take stream 1, so the stream must be named.
    QTest::newRow("Spanish preferred") << QString::fromLatin1(kNoDefault) << QStringList{"spa"}
                                       << QString() << -1 << QStringLiteral(" -sound_track 2");
    // The English sound is already the encoder's own, so only the subtitles need an option.
    QTest::newRow("English, its forced text")
        << QString::fromLatin1(kFilm) << QStringList{"eng"} << QString() << -1
        << QStringLiteral(" -burn_subtitles 4");
    QTest::newRow("French with the French text")
        << QString::fromLatin1(kFilm) << QStringList{"fra"} << QStringLiteral("fra") << -1
        << QStringLiteral(" -sound_track 2 -burn_subtitles 5");
    // The own choice counts like a preferred language: stream 3 is not the encoder's. The film has
    // no German subtitles, so the English forced text goes too.
    QTest::newRow("the file's own German") << QString::fromLatin1(kFilm) << QStringList{"eng"}
                                           << QString() << 3 << QStringLiteral(" -sound_track 3");
    // With the text gone, English is left in stream 6 only, a track without the forced mark. It is
    // burnt in with the extra option, so that its ordinary dialogue does not appear.
    QTest::newRow("forced pictures of a disc")
        << discs << QStringList{"eng"} << QString() << -1
        << QStringLiteral(" -burn_subtitles 6 -forced_subtitles_only");
}

void TrackChoiceTest::addsOptionsOnlyForAChoice() {
    QFETCH(QString, description);
    QFETCH(QStringList, preferred);
    QFETCH(QString, burnIn);
    QFETCH(int, ownChoice);
    QFETCH(QString, options);
    // The command starts with the encoder's path under this folder, so a fixed folder gives a text
    // that is the same on every machine.
    setProgramFolder(QStringLiteral("/opt/Conv/"));
    TExecStrCalculator calculator;
    calculator.FileInfo = described(description.toLatin1().constData());
    calculator.FileInfo.SoundChoice = ownChoice;
    TCommonConversionParameters& p = calculator.Parameters;
    p.FileFormat = QStringLiteral("mp4");
    p.VideoCodec = QStringLiteral("mpeg4");
    p.AudioCodec = QStringLiteral("aac");
    p.Width = 320;
    p.Height = 180;
    p.VideoBitRate = 256;
    p.FrameRate = 25;
    p.AudioBitRate = 64;
    p.Channels = 2;
    p.Sampling = 22050;
    p.Volume = 100;
    p.Languages = settings(preferred, burnIn);
    calculator.SourceFile = QStringLiteral("/video/film.mkv");
    calculator.DestinationFile = QStringLiteral("/video/film.mp4");
    const QString text = calculator.Calculate();
    // Put back before the comparison, because a failed QCOMPARE leaves the function at once and
    // the later tests would run with the false folder.
    setProgramFolder(QString());
    // The row's options fill %1 and bring their own leading space. Empty options therefore leave
    // the plain command, without even a space more.
    QCOMPARE(text, QStringLiteral("\"/opt/Conv/encoder/encoder\" -i \"/video/film.mkv\" -f mp4 -s "
                                  "320x180 -vcodec mpeg4 -vol 100 -deinterlace  -r 25 -b 256k "
                                  "-acodec aac -ab 64k -ac 2 -ar 22050 -async 100 -title "
                                  "\"film\"%1 -bitexact -y \"/video/film.mp4\"")
                       .arg(options));
    // The argument list carries the same options, each value an argument of its own.
    const QStringList arguments = calculator.CalculateCommand().Arguments;
    // " -sound_track 2 -burn_subtitles 5" becomes four arguments; skipping the empty parts drops
    // the one before the leading space. Empty options give an empty list.
    const QStringList expected = options.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype at = arguments.indexOf(QStringLiteral("-bitexact"));
    // Looks at just as many arguments before -bitexact as are expected. With none expected it
    // compares two empty lists, so there it is the full text above that shows that nothing was
    // added.
    QCOMPARE(arguments.mid(at - expected.size(), expected.size()), expected);
}

void TrackChoiceTest::saysWhatWasChosen_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("burnIn");
    QTest::addColumn<QStringList>("sidecars");
    QTest::addColumn<QString>("text");

    const QString film = QString::fromLatin1(kFilm);
    QTest::newRow("English, forced English")
        << film << QStringList{"eng"} << QString() << QStringList{}
        << QStringLiteral("Sound: English; subtitles: forced English burnt in");
    // The film has subtitles, so the text says that none are burnt in instead of leaving them out.
    QTest::newRow("French, nothing burnt in")
        << film << QStringList{"fra"} << QString() << QStringList{}
        << QStringLiteral("Sound: French; subtitles: none burnt in");
    QTest::newRow("French, French asked")
        << film << QStringList{"fra"} << QStringLiteral("fra") << QStringList{}
        << QStringLiteral("Sound: French; subtitles: French burnt in");
    // The file's language is not known, so it is called by its name; calling it Italian would
    // claim more than the file tells.
    QTest::newRow("a file of no language asked for Italian")
        << film << QStringList{"eng"} << QStringLiteral("ita") << QStringList{"film.srt"}
        << QStringLiteral("Sound: English; subtitles: film.srt burnt in");
    // With a second track there is a choice to report, but no language to name it by, so the track
    // gets a number. Without subtitles in the file, the part about them is left out.
    QTest::newRow("two tracks of no language, no subtitles")
        << QString::fromLatin1(kPhone).append(
               QStringLiteral("    Sound #0.2: aac, channels 1, layout mono\n"))
        << QStringList{"eng"} << QString() << QStringList{} << QStringLiteral("Sound: track 1");
    // One sound track and no subtitles leave nothing to choose, so the text is empty.
    QTest::newRow("a phone's clip: nothing to choose")
        << QString::fromLatin1(kPhone) << QStringList{"eng"} << QString() << QStringList{}
        << QString();
}

void TrackChoiceTest::saysWhatWasChosen() {
    QFETCH(QString, description);
    QFETCH(QStringList, preferred);
    QFETCH(QString, burnIn);
    QFETCH(QStringList, sidecars);
    QFETCH(QString, text);
    const TFileInfo info =
        described(description.toLatin1().constData(), QStringLiteral("film.mkv"), sidecars);
    QCOMPARE(TrackChoiceText(info, ChooseTracks(info, settings(preferred, burnIn))), text);
}

void TrackChoiceTest::listsTracksForThePanel() {
    // The file beside the film adds a fourth subtitle track, which comes after the film's own.
    const TFileInfo info = described(kFilm, QStringLiteral("film.mkv"), {"film.en.srt"});
    // The choice supplies the words "taken" and "burnt in". The English file beside the film gets
    // neither: it is not forced, and no full subtitles were asked for.
    const QStringList lines = TrackLines(info, ChooseTracks(info, settings({"eng"})));
    QCOMPARE(
        lines,
        QStringList({"Sound: English, 5.1, AC-3, default, taken",
                     "Sound: French, stereo, AAC, \u201cCommentaire, version 2\u201d",
                     "Sound: German, mono, MP3", "Sound: Japanese, 5.1, DTS, cannot be converted",
                     "Subtitles: English, SubRip text, forced, burnt in",
                     "Subtitles: French, SubRip text", "Subtitles: English, PGS pictures",
                     "Subtitles: English, SubRip text, film.en.srt"}));
    // The menu's items for the sound.
    QCOMPARE(SoundMenuText(info.SoundTracks[0]), QStringLiteral("Sound: English (5.1, AC-3)"));
    // In the menu the title follows the brackets, so that two tracks of one language can be told
    // apart.
    QCOMPARE(SoundMenuText(info.SoundTracks[1]),
             QStringLiteral("Sound: French (stereo, AAC) \u201cCommentaire, version 2\u201d"));
    // A phone's clip shows its sound in the panel's Audio part only.
    const TFileInfo phone = described(kPhone);
    QCOMPARE(TrackLines(phone, ChooseTracks(phone, settings({"eng"}))), QStringList());
}

// `normal` is the three-letter form in which codes are compared throughout, and empty for anything
// that names no language.
void TrackChoiceTest::readsLanguages_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("name");
    QTest::newRow("two letters") << "en"
                                 << "eng"
                                 << "English";
    QTest::newRow("three letters") << "eng"
                                   << "eng"
                                   << "English";
    QTest::newRow("bibliographic French") << "fre"
                                          << "fra"
                                          << "French";
    // German has two three-letter codes. Both must end as "deu", or a track marked "ger" would
    // never match a preference for German.
    QTest::newRow("bibliographic German") << "ger"
                                          << "deu"
                                          << "German";
    // The region is dropped, with a hyphen or an underscore before it: Brazilian and European
    // Portuguese both count as "por".
    QTest::newRow("with a region") << "pt-BR"
                                   << "por"
                                   << "Portuguese";
    QTest::newRow("with a region, underscore") << "en_GB"
                                               << "eng"
                                               << "English";
    QTest::newRow("capitals") << "JPN"
                              << "jpn"
                              << "Japanese";
    // "und" is a valid code that says the language is not known; it must read as no language, or
    // two such tracks would seem to share one.
    QTest::newRow("undetermined") << "und"
                                  << ""
                                  << "";
    QTest::newRow("no language") << "zxx"
                                 << ""
                                 << "";
    // A desktop without a language set can report the locale "C", which must not become a
    // preference.
    QTest::newRow("the C locale") << "C"
                                  << ""
                                  << "";
    QTest::newRow("not a code") << "english!"
                                << ""
                                << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TrackChoiceTest::readsLanguages() {
    QFETCH(QString, code);
    QFETCH(QString, normal);
    QFETCH(QString, name);
    QCOMPARE(NormalLanguage(code), normal);
    // The name is looked up from the normal code, not from the one in the row, so an empty code
    // must give an empty name.
    QCOMPARE(LanguageName(normal), name);
}

void TrackChoiceTest::readsLanguageLists_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("unknown");
    QTest::newRow("names") << "English, French" << QStringList{"eng", "fra"} << QStringList{};
    // Commas and semicolons both separate, and spaces around an entry do not count. "FRENCH" means
    // the same as "fr", so it is dropped and French keeps its first place: the order is the order
    // of preference.
    QTest::newRow("codes and names mixed, each once")
        << "fr; german,en , FRENCH" << QStringList{"fra", "deu", "eng"} << QStringList{};
    // An unknown name does not stop the reading: "es" after it still gives Spanish, and the name
    // is handed back as typed, so that it can be shown to the user.
    QTest::newRow("a name that is none")
        << "English, Klingonese, es" << QStringList{"eng", "spa"} << QStringList{"Klingonese"};
    // The parts between separators are empty here and count neither as languages nor as unknown
    // names.
    QTest::newRow("nothing") << " , " << QStringList{} << QStringList{};
}

void TrackChoiceTest::readsLanguageLists() {
    QFETCH(QString, typed);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, unknown);
    QStringList notKnown;
    QCOMPARE(ParseLanguageList(typed, &notKnown), codes);
    QCOMPARE(notKnown, unknown);
    // Read back as the user reads it, the list gives the same codes.
    QCOMPARE(ParseLanguageList(LanguageListText(codes)), codes);
}

void TrackChoiceTest::remembersTheSettings() {
    QTemporaryDir settingsDir;
    // Must come before any settings are read or written: from here on they live in the temporary
    // folder. Without it the test would overwrite the settings of whoever runs it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // Nothing stored: the desktop's languages, nothing burnt in.
    QCOMPARE(ReadLanguageSettings(), settings(DesktopLanguages()));
    WriteLanguageSettings(settings({"fra", "eng"}, QStringLiteral("deu")));
    QCOMPARE(ReadLanguageSettings(), settings({"fra", "eng"}, QStringLiteral("deu")));
    // An empty list stored is no preference, not the desktop's.
    WriteLanguageSettings(settings({}));
    // The empty list must be stored as a value of its own. If it read like a missing one, a user
    // who cleared the list would get the desktop's languages back.
    QCOMPARE(ReadLanguageSettings(), settings({}));
    // A value edited by hand: codes of any form, what names no language left out.
    {
        // Lives in a block of its own, so that it is destroyed, and its values are written out,
        // before the settings are read again.
        QSettings stored(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Torlenza"));
        // "fre" becomes "fra", "xx" names no language and goes, "en-US" becomes "eng", and the
        // last "fra" is there already: two codes are left.
        stored.setValue(QStringLiteral("PreferredLanguage"), QStringLiteral("fre,xx,en-US,fra"));
        // Names no language, so it reads as nothing to burn in.
        stored.setValue(QStringLiteral("BurnInSubtitles"), QStringLiteral("nonsense"));
    }
    QCOMPARE(ReadLanguageSettings(), settings({"fra", "eng"}));
    // Written without quotes, a value with commas reads as a list: the same languages.
    QVERIFY(test::writeFile(settingsDir.filePath(QStringLiteral("Torlenza.conf")),
                            "[General]\nPreferredLanguage=fre, de\nBurnInSubtitles=it\n"));
    // QSettings gives an unquoted value with commas back as a list, and a list of several entries
    // turns into an empty text when read as one. The reading must take both forms, or these
    // languages would be lost.
    QCOMPARE(ReadLanguageSettings(), settings({"fra", "deu"}, QStringLiteral("ita")));
}

void TrackChoiceTest::takesChannelsOfTheSoundTaken_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("channels");  // the value of -ac, taken from the source
    // The probe's Audio line says "5.1(side)", which is neither mono nor stereo (0); the track
    // says 6 channels, which the level's limit cuts to the device's stereo or mono.
    const QString film = QString::fromLatin1(kFilm);
    // The track has 6 channels and the level allows 2, so -ac is 2.
    QTest::newRow("5.1 under Best: stereo") << film << QStringList{"eng"} << 0 << "2";
    QTest::newRow("5.1 under Good: mono") << film << QStringList{"eng"} << 1 << "1";
    // The limit only lowers the count: one channel stays one under Best. The film's Audio line
    // still describes the English 5.1, so the value must come from the track taken.
    QTest::newRow("the German mono track taken") << film << QStringList{"deu"} << 0 << "1";
    QTest::newRow("the French stereo track taken") << film << QStringList{"fra"} << 0 << "2";
    QTest::newRow("a clip's stereo") << QString::fromLatin1(kPhone) << QStringList{} << 0 << "2";
}

void TrackChoiceTest::takesChannelsOfTheSoundTaken() {
    QFETCH(QString, description);
    QFETCH(QStringList, preferred);
    QFETCH(int, quality);
    QFETCH(QString, channels);
    TExecStrCalculator calculator;
    calculator.FileInfo = described(description.toLatin1().constData());
    TCommonConversionParameters& p = calculator.Parameters;
    p.FileFormat = QStringLiteral("mp4");
    p.Width = 320;
    p.Height = 180;
    // The rows give the level as a number, 0 for Best and 1 for Good, so they depend on the order
    // of the values in `TQualityLevel`.
    p.AudioQuality = static_cast<TQualityLevel>(quality);
    // `Channels` is left unset here, unlike in addsOptionsOnlyForAChoice: the count is to come
    // from the source.
    p.UseChannelsCountFromDataBase = true;
    p.Languages = settings(preferred);
    calculator.SourceFile = QStringLiteral("/video/film.mkv");
    calculator.DestinationFile = QStringLiteral("/video/film.mp4");
    const QStringList arguments = calculator.CalculateCommand().Arguments;
    // Without -ac, `indexOf` gives -1 and the first argument is compared, which is no channel
    // count, so the test fails as it should.
    QCOMPARE(arguments.value(arguments.indexOf(QStringLiteral("-ac")) + 1), channels);
}

// Makes a main function without a graphical application, so the test also runs where there is no
// display.
QTEST_GUILESS_MAIN(TrackChoiceTest)
#include "tst_track_choice.moc"
