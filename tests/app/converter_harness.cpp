// converter_harness: the converter as marvessa starts it (RunConverter: the window, the skin, the
// termination signals), with a conversion running, for the signal tests.
//
//   converter_harness PROGRAM_FOLDER SOURCE OUTPUT_FOLDER
//
// Once the window is up, SOURCE is put on the list (as the list's adder would put it) and a run
// over it is shown as Convert shows it: the progress window, modal, owned by the main window.
// The program folder's encoder is the test's fake encoder, which takes as long as its script says.

#include "app/ConverterApp.h"
#include "conversion/RunJournal.h"
#include "conversion/forms/ProgressForm.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/MainForm.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtShell.h"

#include <QApplication>
#include <QDir>

using namespace quenlix;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("marvessa"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) return 2;
    setProgramFolder(args.at(1));
    const QString& source = args.at(2);
    const QString out = QDir(args.at(3)).absolutePath() + QLatin1Char('/');

    QtDialogs dialogs;
    QtShell shell;
    Dialogs::install(&dialogs);
    Shell::install(&shell);

    const int status = RunConverter(app, {}, [&](TMainFrm& window) {
        TFileInfo info;
        info.FilePath = source;
        info.FileName = QFileInfo(source).fileName();
        info.SizeMB = 0.5;
        info.Duration = QStringLiteral("00:01:40.0");
        info.VideoCodec = QStringLiteral("mpeg4");
        info.AudioCodec = QStringLiteral("mp3");
        info.Channels = 2;
        info.BitRate = 800;
        info.Resolution = QStringLiteral("320x240");
        info.FrameRate = 25;
        info.AudioBitRate = 128;
        info.Sampling = 44100;
        window.fileInfoManager()->AddFileInfo(info);

        TProgressFrm progress(&window);
        TCommonConversionParameters& p = progress.Parameters;
        p.VideoCodec = QStringLiteral("mpeg4");
        p.AudioCodec = QStringLiteral("aac");
        p.FileFormat = QStringLiteral("mp4");
        p.Channels = 2;
        p.VideoBitRate = 256;
        p.Width = 320;
        p.Height = 240;
        p.FrameRate = 25;
        p.AudioBitRate = 64;
        p.Sampling = 22050;
        p.Volume = 100;
        p.OverwriteMode = TOverwriteMode::Replace;
        p.DestinationMode = TDestinationMode::DestinationFolder;
        p.DestinationFolder = out;
        p.TotalDuration = 1000;
        progress.Files = {info, TFileInfo{}};
        // The run keeps its record on disk, as a run that Convert starts does.
        progress.Conversion().setParameters(progress.Parameters);
        progress.Conversion().setFiles(WithoutClosingRecord(progress.Files));
        if (auto journal = RunJournal::Create(RunJournal::DefaultFolder()))
            journal.release()->Attach(progress.Conversion());
        progress.exec();
    });

    Dialogs::install(nullptr);
    Shell::install(nullptr);
    return status;
}
