// installed_convert: the smallest real path of a conversion, run against an installed program
// folder by the install test (as an unprivileged user): the device file is loaded from the
// installed folder, the source is described and converted by the installed encoder through the
// converter's run (the progress window, modal, as Convert shows it), into the user's folder.
//
//   installed_convert PROGRAM_FOLDER SOURCE OUTPUT_FOLDER
//
// Prints "converted <output>" and exits 0 when the run reported no failure and the output is
// there; otherwise prints what went wrong and exits 1.

#include "ScriptedPlatform.h"

#include "conversion/forms/ProgressForm.h"
#include "devices/DeviceFileLoader.h"
#include "devices/DeviceOptions.h"
#include "encoder/DurationParser.h"
#include "encoder/FileInfoParser.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <exception>

using namespace quenlix;

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "installed_convert: %s\n", qPrintable(text));
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) return fail(QStringLiteral("usage: PROGRAM_FOLDER SOURCE OUTPUT_FOLDER"));
    setProgramFolder(args.at(1));
    const QString& source = args.at(2);
    const QString out = QDir(args.at(3)).absolutePath() + QLatin1Char('/');
    test::ScriptedPlatform platform;

    // The first model of the media players' device file, as the window would offer it.
    TDeviceModel model;
    QString chosen;
    QDomDocument document;
    try {
        const QString deviceFile = programFolder() + QStringLiteral("MediaPlayer.dat");
        LoadDeviceFile(deviceFile, document);
        TDeviceOptionsStorage store(document, deviceFile);
        for (const QString& maker : store.GetManufacturerNames()) {
            for (const QString& name : store.GetModelNames(maker)) {
                if (store.GetModelInfo(name, maker, model) && !model.VideoCodec.isEmpty() &&
                    !model.FileFormat.isEmpty()) {
                    chosen = maker + QLatin1Char(' ') + name;
                    break;
                }
            }
            if (!chosen.isEmpty()) break;
        }
    } catch (const std::exception& e) {
        return fail(QStringLiteral("the device file cannot be loaded: %1").arg(e.what()));
    }
    if (chosen.isEmpty()) return fail(QStringLiteral("no model in the device file"));

    TFileInfo info;
    TFileInfoParser(source).Probe(info);
    if (!info.IsConvertible()) return fail(QStringLiteral("the encoder refuses ") + source);

    TProgressFrm form;
    TCommonConversionParameters& p = form.Parameters;
    p.VideoCodec = model.VideoCodec;
    p.AudioCodec = model.AudioCodec;
    p.FileFormat = model.FileFormat;
    p.Width = 160;
    p.Height = 120;
    p.FrameRate = 15;
    p.VideoBitRate = 200;
    p.AudioBitRate = 64;
    p.Sampling = 44100;
    p.Channels = 2;
    p.Volume = 100;
    p.OverwriteMode = TOverwriteMode::Replace;
    p.DestinationMode = TDestinationMode::DestinationFolder;
    p.DestinationFolder = out;
    p.TotalDuration = TDurationParser(info.Duration).TotalTenths();
    form.Files = {info, TFileInfo{}};
    // Shown modally as Convert shows it; the window closes itself at the end of the run.
    QTimer::singleShot(0, &app, [&form, &app] {
        form.exec();
        app.quit();
    });
    app.exec();

    if (!form.Conversion().failedFiles().isEmpty() ||
        !form.Conversion().incompleteFiles().isEmpty()) {
        for (const auto& call : platform.dialogs.calls)
            std::fprintf(stderr, "installed_convert: the run said: %s\n", qPrintable(call.text));
        return fail(QStringLiteral("the run failed: ") +
                    (form.Conversion().failedFiles() + form.Conversion().incompleteFiles())
                        .join(QLatin1Char(' ')));
    }
    const QStringList outputs = QDir(out).entryList(QDir::Files);
    if (outputs.size() != 1) return fail(QStringLiteral("no single output in ") + out);
    std::printf("model %s\nconverted %s\n", qPrintable(chosen), qPrintable(out + outputs.first()));
    return 0;
}
