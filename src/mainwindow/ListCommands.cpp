#include "mainwindow/ListCommands.h"

#include "common/helpers.h"
#include "encoder/MediaDescriber.h"
#include "encoder/VideoExtensions.h"
#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/PlayList.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace quenlix::ListCommands {

namespace {

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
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

TDescription AddOneFile(TFileInfoManager& manager, const QString& path) {
    MediaDescriber describer;
    TDescription d = ConversionSession::Describe(path, describer);
    if (!d.LeftOut && manager.AddFileInfo(d.Info) != TFileInfoManager::Added)
        d.LeftOut = TLeftOut{path, ConversionSession::RefusalText(d.Info)};
    return d;
}

void AddPaths(TBatchAdder& adder, const QStringList& paths) {
    adder.Add(ConversionSession::CollectInputs(paths));
}

QStringList FolderFiles(const QString& folder, QList<TLeftOut>* leftOut) {
    if (folder.isEmpty()) return {};
    TFolderWalk walk = ConversionSession::FolderVideos(folder);
    if (leftOut != nullptr) *leftOut += walk.Problems;
    return walk.Paths;
}

QStringList DroppedPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        if (!path.isEmpty()) paths.append(path);
    }
    return paths;
}

QString LeftOutReport(const QList<TLeftOut>& files) {
    QStringList lines;
    for (const TLeftOut& file : files) {
        lines.append(QStringLiteral("The file \"%1\" was not added.").arg(file.Path));
        for (const QString& line : file.Reason.split(QLatin1Char('\n')))
            lines.append(QStringLiteral("    ") + line);
    }
    return lines.join(QLatin1Char('\n'));
}

bool SaveNeedsQuestion(const TFileInfoManager& manager) {
    return manager.Count() == 0;
}

std::optional<QString> SavePlaylistAs(const TFileInfoManager& manager, const QString& chosen) {
    const QString fileName = PlayListSaveName(chosen);
    QString error;
    const bool written = manager.Count() > 0 ? manager.SaveToFile(fileName, &error)
                                             : WritePlayList(fileName, {}, &error);
    if (written) return std::nullopt;
    return error;
}

std::optional<QString> LoadPlaylistFile(TBatchAdder& adder, const QString& fileName) {
    QStringList paths;
    QString error;
    if (!ReadPlayList(fileName, paths, &error)) return error;
    AddPaths(adder, paths);
    return std::nullopt;
}

TPlayTarget PlayTarget(const TFileInfoManager& manager) {
    TPlayTarget target;
    const int row = manager.FirstSelectedRow();
    if (row < 0) return target;
    target.Path = manager.PlayablePath(row, &target.Warning);
    if (!target.Warning.isEmpty()) target.Path.clear();
    return target;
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
