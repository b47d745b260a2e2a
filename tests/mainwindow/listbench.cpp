// The conversion list's benchmark program (bench/list.sh runs it).
//
//   quenlix_listbench [--program-folder DIR] [--parallel N] add FOLDER
//       adds FOLDER's files through the list (folder order, two probes at a time) and prints
//       "add <ms> <rows>"
//   quenlix_listbench ffprobe FOLDER
//       runs ffprobe on the same files one after another and prints "ffprobe <ms> <files>"
//   quenlix_listbench ops N
//       times list operations on N rows and prints "<operation> <N> <ms>" lines

#include "mainwindow/BatchAdder.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/ListCommands.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace quenlix;

namespace {

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

int addFolder(const QString& folder, int parallel) {
    TFileInfoManager list;
    TBatchAdder adder(&list);
    if (parallel > 0) adder.SetParallelProbes(parallel);
    QEventLoop loop;
    QObject::connect(&adder, &TBatchAdder::Finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    adder.Add(ListCommands::FolderFiles(folder));
    if (adder.IsRunning()) loop.exec();
    std::printf("add %.1f %d\n", msSince(timer), list.rowCount());
    return list.rowCount() > 0 ? 0 : 1;
}

int ffprobeFolder(const QString& folder) {
    const QStringList files = ListCommands::FolderFiles(folder);
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        Process process;
        if (!process.start(QStringLiteral("/usr/bin/ffprobe"),
                           {QStringLiteral("-hide_banner"), file}, Process::Stream::StdErr)) {
            return 1;
        }
        char buffer[4096];
        while (process.read(buffer, sizeof buffer) > 0) {
        }
        process.wait();
    }
    std::printf("ffprobe %.1f %lld\n", msSince(timer), static_cast<long long>(files.size()));
    return 0;
}

TFileInfo record(int i) {
    TFileInfo info;
    info.FileName = QStringLiteral("clip%1.avi").arg(i);
    info.FilePath = QStringLiteral("/media/clips/clip%1.avi").arg(i);
    info.SizeMB = 1;
    info.Duration = QStringLiteral("00:01:00.0");
    info.VideoCodec = QStringLiteral("mpeg4");
    return info;
}

void fill(TFileInfoManager& list, int n) {
    for (int i = 0; i < n; ++i) list.AddFileInfo(record(i));
}

void selectEvery(TFileInfoManager& list, int step) {
    QItemSelection selection;
    for (int row = 0; row < list.rowCount(); row += step) {
        selection.append(QItemSelectionRange(list.index(row, 0), list.index(row, 2)));
    }
    list.SelectionModel()->select(selection, QItemSelectionModel::Select);
}

// The shortest of several runs: on a shared machine a longer run is one that was interrupted.
int listOperations(int n) {
    constexpr int kRuns = 7;
    double removeMs = 1e30, moveMs = 1e30, infosMs = 1e30, addMs = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        {
            TFileInfoManager list;
            QElapsedTimer timer;
            timer.start();
            fill(list, n);
            addMs = std::min(addMs, msSince(timer));
            selectEvery(list, 2);
            timer.restart();
            list.RemoveSelected();
            removeMs = std::min(removeMs, msSince(timer));
            if (list.rowCount() != n / 2) return 1;
        }
        {
            TFileInfoManager list;
            fill(list, n);
            selectEvery(list, 2);
            QElapsedTimer timer;
            timer.start();
            list.MoveSelected(0);
            moveMs = std::min(moveMs, msSince(timer));
            if (list.rowCount() != n) return 1;
        }
        {
            TFileInfoManager list;
            fill(list, n);
            for (int i = 0; i < 10; ++i) {
                QElapsedTimer timer;
                timer.start();
                const TFileInfoArray infos = list.GetFileInfos();
                infosMs = std::min(infosMs, msSince(timer));
                if (infos.size() != n + 1) return 1;
            }
        }
    }
    std::printf("append %d %.3f\n", n, addMs);
    std::printf("remove-half %d %.3f\n", n, removeMs);
    std::printf("reorder-half-to-top %d %.3f\n", n, moveMs);
    std::printf("GetFileInfos %d %.3f\n", n, infosMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == QLatin1String("--program-folder")) {
        setProgramFolder(args[1]);
        args = args.mid(2);
    } else {
        setProgramFolder(QStringLiteral(QUENLIX_BIN_DIR));
    }
    int parallel = 0;
    if (args.size() >= 2 && args[0] == QLatin1String("--parallel")) {
        parallel = args[1].toInt();
        args = args.mid(2);
    }
    if (args.size() == 2 && args[0] == QLatin1String("add")) return addFolder(args[1], parallel);
    if (args.size() == 2 && args[0] == QLatin1String("ffprobe")) return ffprobeFolder(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("ops")) return listOperations(args[1].toInt());
    std::fprintf(stderr,
                 "usage: quenlix_listbench [--program-folder DIR] add FOLDER | "
                 "ffprobe FOLDER | ops N\n");
    return 2;
}
