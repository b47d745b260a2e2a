// A film's sound and subtitle tracks: the main window with the film selected, its tracks in the
// information panel (the ones a run takes marked), and "Sound and Subtitles...". The film is made
// by ffmpeg (three sound tracks, two subtitle tracks and a subtitle file beside it) and described
// by the build's encoder, beside the main window's sample clips.

#include "Screenshots.h"

#include "encoder/Languages.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/LanguageSettingsForm.h"
#include "mainwindow/forms/MainForm.h"

#include <QCheckBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTemporaryDir>

namespace quenlix::screenshots {

// The main window with its five sample clips (MainWindowShots.cpp).
std::unique_ptr<TMainFrm> windowWithSampleClips();

namespace {

// Creates the file or empties an existing one, as WriteOnly alone truncates. The QFile closes as
// it goes out of scope, so the text is on disk before ffmpeg is started to read it.
void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
}

// The film, made once.
const QString& film() {
    // Built on the first call, which comes from a shot's make and so not while statics are set up:
    // --list runs no ffmpeg. The folder must outlive the windows that use the film, and being
    // static it is removed with its contents at program exit.
    static QTemporaryDir dir;
    static QString path;
    // A path already set means the film was made by an earlier call. Without a temporary folder
    // the path stays empty, and the empty string is returned.
    if (!path.isEmpty() || !dir.isValid()) return path;
    const QString root = dir.path() + QLatin1Char('/');
    // This file and the next are only inputs for ffmpeg, which puts them inside the film as its
    // two subtitle tracks.
    writeText(root + QStringLiteral("eng.srt"),
              "1\n00:00:01,000 --> 00:00:03,000\nThey speak Klingon here\n");
    writeText(root + QStringLiteral("fra.srt"),
              "1\n00:00:01,000 --> 00:00:03,000\nBonjour tout le monde\n");
    const QString name = root + QStringLiteral("The Long Voyage Home.mkv");
    // Not given to ffmpeg: it shares the film's base name, with a language code before the
    // extension, and stays a separate file next to it.
    writeText(root + QStringLiteral("The Long Voyage Home.en.srt"),
              "1\n00:00:01,000 --> 00:00:03,000\nHello\n");
    QProcess ffmpeg;
    // ffmpeg takes keyboard commands from its standard input; the null device gives it an
    // immediate end of file instead of a pipe.
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    // Inputs count from 0 in the order given: the picture is 0, the tones 1 to 3, the subtitles 4
    // and 5. The -map order fixes the output tracks, so a:1 is the 660 Hz tone from input 2, in
    // AAC stereo, tagged fra. The first tone sounds only in the centre of a 5.1 layout. A
    // disposition of 0 clears a track's flags, leaving a:0 the default and s:0 forced. No shell is
    // involved, so the bar, parentheses and spaces need no quoting.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-y",
                                            "-v",
                                            "error",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=640x360:rate=25:duration=8",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:sample_rate=48000:duration=8",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=660:sample_rate=48000:duration=8",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=880:sample_rate=44100:duration=8",
                                            "-i",
                                            root + "eng.srt",
                                            "-i",
                                            root + "fra.srt",
                                            "-map",
                                            "0:v",
                                            "-map",
                                            "1:a",
                                            "-map",
                                            "2:a",
                                            "-map",
                                            "3:a",
                                            "-map",
                                            "4:s",
                                            "-map",
                                            "5:s",
                                            "-c:v",
                                            "libx264",
                                            "-threads",
                                            "1",
                                            "-preset",
                                            "veryfast",
                                            "-filter:a:0",
                                            "pan=5.1(side)|FC=c0",
                                            "-c:a:0",
                                            "ac3",
                                            "-c:a:1",
                                            "aac",
                                            "-ac:a:1",
                                            "2",
                                            "-c:a:2",
                                            "libmp3lame",
                                            "-c:s",
                                            "srt",
                                            "-metadata:s:a:0",
                                            "language=eng",
                                            "-metadata:s:a:1",
                                            "language=fra",
                                            "-metadata:s:a:1",
                                            "title=Commentaire",
                                            "-metadata:s:a:2",
                                            "language=deu",
                                            "-metadata:s:s:0",
                                            "language=eng",
                                            "-metadata:s:s:1",
                                            "language=fra",
                                            "-disposition:a:0",
                                            "default",
                                            "-disposition:a:1",
                                            "0",
                                            "-disposition:a:2",
                                            "0",
                                            "-disposition:s:0",
                                            "forced",
                                            "-disposition:s:1",
                                            "0",
                                            name});
    // Blocks for up to two minutes instead of Qt's usual 30 seconds, because the caller adds the
    // film to the list as soon as this returns.
    ffmpeg.waitForFinished(120000);
    // Set last, since a path that is not empty makes later calls return early.
    path = name;
    return path;
}

// Constructed before main runs, which stores the shot; the lambda runs only when the shot is
// taken. Shots within one file keep their order of declaration.
const Registration tracks{
    {QStringLiteral("main-window-tracks"), Look::Converter, [] {
         auto window = windowWithSampleClips();
         TFileInfoManager* list = window->fileInfoManager();
         list->AddFile(film());
         // The film was added last, so it is looked for in the last row: after five clips, row 5
         // of 6. ClearAndSelect with Rows drops any earlier selection and takes the whole row.
         list->SelectionModel()->setCurrentIndex(
             list->index(list->Count() - 1, 0),
             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
         // A click also sends the clicked signal, which setChecked would not. A box already
         // checked is left alone, as a click would uncheck it.
         if (auto* box = window->findChild<QCheckBox*>(QStringLiteral("ShowFileInfoChk"));
             box != nullptr && !box->isChecked())
             box->click();
         // Hands the window to the caller, which deletes it through QWidget's virtual destructor.
         return std::unique_ptr<QWidget>(std::move(window));
     }}};

// Does not call film(), so taking this shot alone runs no ffmpeg.
const Registration languages{
    {QStringLiteral("sound-and-subtitles"), Look::Converter, [] {
         // Both codes are among those film() tags its tracks with.
         return std::make_unique<TLanguageSettingsFrm>(TLanguageSettings{
             {QStringLiteral("fra"), QStringLiteral("eng")}, QStringLiteral("fra")});
     }}};

}  // namespace

}  // namespace quenlix::screenshots
