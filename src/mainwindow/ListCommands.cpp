#include "mainwindow/ListCommands.h"

#include "common/GeneralUtils.h"
#include "common/helpers.h"
#include "encoder/VideoExtensions.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/PlayList.h"
#include "platform/Dialogs.h"

#include <QFileInfo>
#include <QLocale>

namespace quenlix::ListCommands {

namespace {

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

void showError(QObject* owner, const QString& message) {
    Dialogs::instance().messageBox(owner, message, QStringLiteral("Error"), Dialogs::Icon::Error,
                                   Dialogs::Ok);
}

// A number in its shortest general form with up to 15 significant digits and the user's
// decimal separator: 29.97, 25, 12.3456.
QString generalNumber(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

}  // namespace

QString OpenFileFilter() {
    return QStringLiteral("All Supported Formats|") + VideoFilePatterns() + QLatin1Char('|') +
           text(kOpenFileFormatFilters);
}

QStringList FolderExtensions() {
    return VideoFileExtensions();
}

void AddFileList(TFileInfoManager& manager, TBatchAdder& adder, const QStringList& files,
                 QObject* owner) {
    if (files.isEmpty()) return;
    if (files.size() > 1) {
        adder.Add(files);
        return;
    }
    if (manager.AddFile(files.first()) != TFileInfoManager::Added) {
        Dialogs::instance().messageBox(owner, text(kUnsupportedFileText), text(kWarningCaption),
                                       Dialogs::Icon::Warning, Dialogs::Ok);
    }
}

void AddChosenFiles(TFileInfoManager& manager, TBatchAdder& adder, QObject* owner) {
    const QStringList files =
        Dialogs::instance().openFiles(owner, text(kOpenFileTitle), OpenFileFilter());
    AddFileList(manager, adder, files, owner);
}

QStringList FolderFiles(const QString& folder) {
    QStringList all;
    if (folder.isEmpty()) return all;
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    for (const QString& extension : FolderExtensions()) {
        QStringList group;
        try {
            FindFilesByMask(QStringLiteral("*.") + extension, base, true, group);
        } catch (const EInOutError& error) {
            // The walk lost its way back up; what it found so far is still good.
            showError(nullptr, error.message());
        }
        all += group;
    }
    return all;
}

void AddFolder(TBatchAdder& adder) {
    const QString folder = BrowseForFolder();
    if (folder.isEmpty()) return;
    adder.Add(FolderFiles(folder));
}

QStringList DroppedPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty() || QFileInfo(path).isDir()) continue;
        paths.append(path);
    }
    return paths;
}

bool ConfirmClear(TFileInfoManager& manager, QObject* owner) {
    const int answer =
        Dialogs::instance().messageBox(owner, text(kClearQuestion), text(kWarningCaption),
                                       Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No);
    if (answer != Dialogs::Yes) return false;
    manager.Clear();
    return true;
}

bool SavePlaylist(const TFileInfoManager& manager, QObject* owner) {
    const bool empty = manager.Count() == 0;
    if (empty) {
        const int answer =
            Dialogs::instance().messageBox(owner, text(kSaveEmptyQuestion), text(kWarningCaption),
                                           Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No);
        if (answer != Dialogs::Yes) return false;
    }
    const QString chosen = Dialogs::instance().saveFile(
        owner, text(kSaveListTitle), text(kPlayListFilter), text(kPlayListSuffix));
    if (chosen.isEmpty()) return false;
    const QString fileName = PlayListSaveName(chosen);
    if (!empty) return manager.SaveToFile(fileName, owner);
    QString error;
    if (WritePlayList(fileName, {}, &error)) return true;
    showError(owner, error);
    return false;
}

void LoadPlaylist(TBatchAdder& adder, QObject* owner) {
    const QString fileName =
        Dialogs::instance().openFile(owner, text(kOpenListTitle), text(kPlayListFilter));
    if (fileName.isEmpty()) return;
    QStringList paths;
    QString error;
    if (!ReadPlayList(fileName, paths, &error)) {
        showError(owner, error);
        return;
    }
    adder.Add(paths);
}

void PlaySelected(const TFileInfoManager& manager, QObject* owner) {
    const int row = manager.FirstSelectedRow();
    if (row >= 0) manager.PlayItem(row, owner);
}

void LoadRememberedList(TBatchAdder& adder) {
    const QString fileName = RememberedListPath();
    if (FileSizeByName(fileName) <= 0) return;
    QStringList paths;
    if (ReadPlayList(fileName, paths)) adder.Add(paths);
}

void SaveRememberedList(const TFileInfoManager& manager) {
    manager.SaveToFile(RememberedListPath());
}

TFileInfoTexts FileInfoTexts(const TFileInfo& info) {
    TFileInfoTexts texts;
    texts.Duration = info.Duration;
    texts.VideoCodec = info.VideoCodec;
    texts.VideoBitRate = generalNumber(info.BitRate) + QStringLiteral(" kbit/s");
    texts.Resolution = info.Resolution;
    texts.FrameRate = generalNumber(info.FrameRate) + QStringLiteral(" fps");
    texts.Chanels = info.Channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
    texts.AudioCodec = info.AudioCodec;
    texts.AudioBitRate = generalNumber(info.AudioBitRate) + QStringLiteral(" kbit/s");
    texts.Sampling = QString::number(info.Sampling) + QStringLiteral(" Hz");
    texts.Size = generalNumber(info.SizeMB).left(4) + QStringLiteral(" mb");
    texts.Path = info.FilePath;
    return texts;
}

}  // namespace quenlix::ListCommands
