// The converter's main window with a list of files, the same with a file's information shown,
// and the About box. The files are short clips made by ffmpeg and described by the build's own
// encoder, from a program folder of their own so that no remembered list is read or written.

#include "Screenshots.h"

#include "mainwindow/FileInfoManager.h"
#include "mainwindow/PlayList.h"
#include "mainwindow/forms/MainForm.h"
#include "mainwindow/forms/about.h"
#include "platform/ProgramFolder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace quenlix::screenshots {

namespace {

struct Clip {
    const char* name;
    const char* size;
    const char* rate;
    int seconds;
};

const Clip kClips[] = {{"Holiday in Lisbon 2008.avi", "640x480", "30000/1001", 14},
                       {"Birthday party.mp4", "320x240", "25", 9},
                       {"Skate park - long take with the new camera.avi", "320x240", "25", 21},
                       {"Concert in the park.flv", "352x288", "25", 6},
                       {"First steps.mov", "176x144", "15", 4}};

// A program folder with the build's encoder, and the clips; made once for all shots.
const QString& clipFolder() {
    static QTemporaryDir dir;
    static QString folder;
    if (!folder.isEmpty() || !dir.isValid()) return folder;
    const QString root = dir.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("encoder"));
    const QString encoder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/encoder/encoder");
    QFile::copy(encoder, root + QStringLiteral("encoder/encoder"));
    QFile::setPermissions(root + QStringLiteral("encoder/encoder"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setProgramFolder(root);
    for (const Clip& clip : kClips) {
        QProcess ffmpeg;
        ffmpeg.setStandardInputFile(QProcess::nullDevice());
        const QString duration = QString::number(clip.seconds);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-y", "-v", "error", "-f", "lavfi", "-i",
                      QStringLiteral("testsrc=size=%1:rate=%2:duration=%3")
                          .arg(QLatin1String(clip.size), QLatin1String(clip.rate), duration),
                      "-f", "lavfi", "-i",
                      QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + duration,
                      "-ac", "2", "-shortest", root + QLatin1String(clip.name)});
        ffmpeg.waitForFinished(120000);
    }
    folder = root;
    return folder;
}

std::unique_ptr<TMainFrm> windowWithClips(int selectedRow) {
    const QString& folder = clipFolder();
    // Settings of its own, empty: no device type left stored by another shot, whose device file
    // this program folder does not hold.
    static std::unique_ptr<QTemporaryDir> settings;
    settings = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings->path());
    setProgramFolder(folder);
    // A shot's window is closed, which remembers its list; the next one starts from no list.
    QFile::remove(RememberedListPath());
    auto window = std::make_unique<TMainFrm>();
    TFileInfoManager* list = window->fileInfoManager();
    for (const Clip& clip : kClips) list->AddFile(folder + QLatin1String(clip.name));
    if (selectedRow >= 0 && selectedRow < list->Count())
        list->SelectionModel()->setCurrentIndex(
            list->index(selectedRow, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return window;
}

}  // namespace

std::unique_ptr<TMainFrm> windowWithSampleClips() {
    return windowWithClips(-1);
}

namespace {

const Registration mainWindow{{QStringLiteral("main-window"), Look::Converter,
                               [] { return std::unique_ptr<QWidget>(windowWithClips(-1)); }}};

const Registration fileInfo{
    {QStringLiteral("main-window-file-info"), Look::Converter, [] {
         auto window = windowWithClips(0);
         // The panel shows on a first start; a box unticked by remembered settings is ticked.
         if (auto* box = window->findChild<QCheckBox*>(QStringLiteral("ShowFileInfoChk"));
             box != nullptr && !box->isChecked())
             box->click();
         return std::unique_ptr<QWidget>(std::move(window));
     }}};

const Registration about{
    {QStringLiteral("about"), Look::Converter, [] { return std::make_unique<TAboutForm>(); }}};

}  // namespace

}  // namespace quenlix::screenshots
