#include "mainwindow/ListCommands.h"

#include "common/GeneralUtils.h"
#include "common/NaturalOrder.h"
#include "common/helpers.h"
#include "encoder/VideoExtensions.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/PlayList.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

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
    QList<TFileInfoManager::ReadError> errors;
    const int result = manager.AddFile(files.first(), &errors);
    // A description that cannot be read or a failure first (the probe's box, without an owner),
    // then the refusal.
    for (const auto& error : errors) {
        Dialogs::instance().messageBox(nullptr, error.Message, error.Caption, Dialogs::Icon::Error,
                                       Dialogs::Ok);
    }
    if (result != TFileInfoManager::Added) {
        Dialogs::instance().messageBox(owner, text(kUnsupportedFileText), text(kWarningCaption),
                                       Dialogs::Icon::Warning, Dialogs::Ok);
    }
}

void AddChosenFiles(TFileInfoManager& manager, TBatchAdder& adder, QObject* owner) {
    const QStringList files =
        Dialogs::instance().openFiles(owner, text(kOpenFileTitle), OpenFileFilter());
    AddFileList(manager, adder, files, owner);
}

QStringList FolderFiles(const QString& folder, QStringList* unnamed) {
    QStringList all;
    if (folder.isEmpty()) return all;
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    for (const QString& extension : FolderExtensions()) {
        QStringList group;
        try {
            FindFilesByMask(QStringLiteral("*.") + extension, base, true, group, unnamed);
        } catch (const EInOutError& error) {
            // The walk lost its way back up; what it found so far is still good.
            showError(nullptr, error.message());
        }
        all += group;
    }
    // The walk meets files in the file system's order and groups them by extension; the list
    // takes them as a person reads the folder.
    SortInFolderOrder(all, base);
    return all;
}

void AddFolder(TBatchAdder& adder) {
    const QString folder = BrowseForFolder();
    if (folder.isEmpty()) return;
    QStringList unnamed;
    const QStringList files = FolderFiles(folder, &unnamed);
    unnamed.removeDuplicates();
    if (!unnamed.isEmpty()) {
        Dialogs::instance().messageBox(
            nullptr,
            QStringLiteral("These files cannot be added: their names are not valid in the "
                           "system's encoding.\n\n") +
                unnamed.join(QLatin1Char('\n')),
            text(kWarningCaption), Dialogs::Icon::Warning, Dialogs::Ok);
    }
    adder.Add(files);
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
    QString error;
    if (!empty) {
        if (manager.SaveToFile(fileName, &error)) return true;
        showError(owner, error);
        return false;
    }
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
    if (row < 0) return;
    QString warning;
    const QString path = manager.PlayablePath(row, &warning);
    if (!warning.isEmpty()) {
        Dialogs::instance().messageBox(owner, warning, text(kWarningCaption),
                                       Dialogs::Icon::Warning, Dialogs::Ok);
        return;
    }
    if (!path.isEmpty()) OpenFileOrSay(owner, path);
}

QStringList LoadRememberedList(TBatchAdder& adder) {
    const QString fileName = RememberedListPath();
    if (FileSizeByName(fileName) <= 0) return {};
    QStringList paths;
    if (!ReadPlayList(fileName, paths)) return {};
    adder.Add(paths);
    return paths;
}

void RememberedLoad::Start(TBatchAdder& adder) {
    const bool first = !adder.IsRunning();
    paths_ = LoadRememberedList(adder);
    reached_ = 0;
    // Queued behind another batch, its place in that batch is not known: nothing counts as
    // reached until that batch has run to its end.
    complete_ = paths_.isEmpty();
    if (complete_ || !first) return;
    // The remembered paths are the first of the batch: the adder's count of handled paths is
    // theirs until it passes their number. Once the batch ends the load is over; a cancel keeps
    // the count it reached.
    QObject::connect(&adder, &TBatchAdder::Progress, &adder, [this](int done, int) {
        if (!complete_) reached_ = std::max(reached_, std::min<int>(done, paths_.size()));
    });
    QObject::connect(&adder, &TBatchAdder::Finished, &adder, [this](int, bool cancelled) {
        if (!cancelled) reached_ = paths_.size();
        complete_ = true;
    });
}

QStringList RememberedLoad::Unreached(const TBatchAdder& adder) const {
    if (!complete_ && adder.IsRunning()) {
        // Still running at close: the adder's own count is the latest.
        return paths_.mid(std::min<int>(std::max(reached_, adder.Done()), paths_.size()));
    }
    return paths_.mid(reached_);
}

bool SaveRememberedList(const TFileInfoManager& manager, const QStringList& unreached,
                        QString* error) {
    if (unreached.isEmpty()) return manager.SaveToFile(RememberedListPath(), error);
    return WritePlayList(RememberedListPath(), manager.GetPathList() + unreached, error);
}

QString RateText(double value, const char* unit) {
    // The probe leaves a rate it could not read at 0; no file has a rate of 0 or less.
    if (!(value > 0)) return QStringLiteral("N/A");
    return generalNumber(value) + QLatin1Char(' ') + QLatin1String(unit);
}

TFileInfoTexts FileInfoTexts(const TFileInfo& info) {
    TFileInfoTexts texts;
    texts.Duration = info.Duration;
    texts.VideoCodec = info.VideoCodec;
    texts.VideoBitRate = RateText(info.BitRate, "kbit/s");
    texts.Resolution = info.Resolution;
    texts.FrameRate = RateText(info.FrameRate, "fps");
    if (info.AudioCodec.isEmpty()) {
        // No sound: no channels, rates or "N/A" that would say there was some.
        texts.AudioCodec = QStringLiteral("none");
    } else {
        texts.Chanels = info.Channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
        texts.AudioCodec = info.AudioCodec;
        texts.AudioBitRate = RateText(info.AudioBitRate, "kbit/s");
        texts.Sampling = RateText(info.Sampling, "Hz");
    }
    texts.Size = generalNumber(info.SizeMB).left(4) + QStringLiteral(" mb");
    texts.Path = info.FilePath;
    return texts;
}

QString AudioSummary(const TFileInfoTexts& texts) {
    if (texts.Chanels.isEmpty()) return texts.AudioCodec;
    return QStringList{texts.AudioCodec, texts.AudioBitRate, texts.Sampling, texts.Chanels}.join(
        QStringLiteral(", "));
}

}  // namespace quenlix::ListCommands
