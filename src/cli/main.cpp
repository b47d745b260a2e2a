// quenlix: the converter on the command line. Lists the device database, describes files, and
// converts them with the same launch checks, run and output checks as the window.

#include "cli/ConvertSettings.h"
#include "cli/DeviceNames.h"
#include "cli/RunPresenter.h"
#include "cli/SignalPipe.h"
#include "conversion/ConversionRun.h"
#include "conversion/RunJournal.h"
#include "encoder/MediaDescriber.h"
#include "encoder/TrackChoice.h"
#include "mainwindow/DeviceSideConfig.h"
#include "mainwindow/InterfaceFieldsShot.h"
#include "mainwindow/LanguageSettingsStore.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/QualityLevels.h"
#include "session/ConversionSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cstdio>
#include <optional>

#include <unistd.h>

using namespace quenlix;
using namespace quenlix::cli;

namespace {

constexpr int ExitUsage = 2;

void say(std::FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}
void out(const QString& line) {
    say(stdout, line);
}
void err(const QString& line) {
    say(stderr, line);
}

int usageError(const QString& line) {
    err(QStringLiteral("quenlix: ") + line + QStringLiteral(" (see quenlix --help)"));
    return ExitUsage;
}

const char* const helpText =
    "Usage: quenlix COMMAND [ARGUMENTS]\n"
    "Converts videos for portable devices (the command-line side of Quenlix).\n"
    "\n"
    "Commands:\n"
    "  devices [TYPE [MANUFACTURER [MODEL]]]  the device types, their manufacturers, models;\n"
    "                                         with a model: its formats, what the device\n"
    "                                         takes and its quality levels\n"
    "  info FILE...                           duration, codecs, size, sound and subtitle\n"
    "                                         tracks of each file\n"
    "  convert [OPTIONS] FILE|FOLDER...       convert one file after another\n"
    "  convert --resume [--json]              go on with a conversion that was interrupted\n"
    "                                         (a crash, a kill, a power cut, a shut-down)\n"
    "\n"
    "Convert options:\n"
    "  --device TYPE/MANUFACTURER/MODEL  a unique prefix of each is enough; default: the\n"
    "                                    device the window remembers\n"
    "  --video LEVEL, --audio LEVEL      Best, Good, Medium or Low\n"
    "  --video-bitrate K  --frame-rate F  --size WxH|original  --zoom fit|full\n"
    "  --audio-bitrate K  --sampling HZ  --channels mono|stereo  --volume N|original\n"
    "  --output DIR            write there (default: beside each source)\n"
    "  --overwrite POLICY      ask, replace, skip or rename (default rename)\n"
    "  --delete-source         move each source to the trash once its output is\n"
    "                          verified; a source whose file system has no trash is kept\n"
    "  --keep-dates            give outputs their sources' dates\n"
    "  --json                  one JSON object per line for each event\n"
    "  --force                 convert even when the outputs may not fit on the\n"
    "                          destination (too little free space, FAT's 4 GB limit)\n"
    "  --fit SIZE              keep the outputs together within SIZE (700M, 1.5G; MB\n"
    "                          without a unit): each file's video bit rate is chosen for\n"
    "                          it, and a file that ends over its share is converted again\n"
    "  --fit-each              with --fit: SIZE is for each output on its own\n"
    "  --fit-device            keep the outputs within the room on the removable device\n"
    "                          they go to (--output on a card, a stick or a player)\n"
    "  --language LIST         the sound in the first of these languages a file has\n"
    "                          (English,fr,...; default: the window's \"Preferred\n"
    "                          language\", from the desktop's language)\n"
    "  --burn-subtitles LANG   burn in that language's subtitles, or none (forced\n"
    "                          subtitles in the sound's language always are)\n"
    "\n"
    "A run keeps its state on disk as it goes. After a crash, a kill, a power cut or\n"
    "SIGTERM, convert --resume goes on with it: files converted are not converted\n"
    "again, an output already in place is checked, the file in progress starts again.\n"
    "SIGINT (Ctrl-C) stops a run for good.\n"
    "\n"
    "Ctrl-Z (SIGTSTP) pauses a conversion where it is, the encoder held with quenlix;\n"
    "fg (SIGCONT) goes on from there. The elapsed time does not count the pause.\n"
    "\n"
    "Exit status: 0 all converted, 1 a file failed, was incomplete, left out or\n"
    "converted outside what its device takes, or the outputs went over --fit's size,\n"
    "2 usage or launch-check error (too little room for the outputs, or a size to fit\n"
    "into that they cannot fit into, included),\n"
    "130/143 stopped by SIGINT/SIGTERM.\n"
    "\n"
    "Examples:\n"
    "  quenlix devices \"Mobile Phone\" Nokia\n"
    "  quenlix convert --device \"mobile/nokia/N95\" --video Good clip.avi\n"
    "  quenlix convert --output ~/phone --overwrite skip ~/Videos/holiday\n"
    "  quenlix convert --json recordings/ > events.log\n"
    "  quenlix convert --fit 700M --output /media/$USER/CARD ~/Videos/series\n";

// ---- devices ----

int devicesCommand(QStringList args) {
    if (args.size() == 1 && args.first().contains(QLatin1Char('/'))) {
        args = args.first().split(QLatin1Char('/'));
    }
    if (args.size() > 3)
        return usageError(QStringLiteral("devices takes at most TYPE MANUFACTURER MODEL"));
    if (args.isEmpty()) {
        for (int type = 1; type <= DeviceTypeCount; ++type) {
            out(QStringLiteral("%1 (%2)").arg(DeviceTypeShownName(type), DeviceTypeKeyName(type)));
        }
        return 0;
    }
    QString error;
    const int type = MatchDeviceType(args.at(0), error);
    if (type == NoDeviceType) return usageError(error);
    // The lists as the window shows them, chosen on a device side of its own.
    DeviceSideConfig device{QString()};
    if (const QString e = LoadDeviceType(device, type); !e.isEmpty()) {
        err(QStringLiteral("quenlix: ") + e);
        return 1;
    }
    if (args.size() == 1) {
        for (const QString& m : device.Manufacturers()) out(m);
        return 0;
    }
    if (const QString e = PickManufacturer(device, args.at(1)); !e.isEmpty()) {
        return usageError(e);
    }
    if (args.size() == 2) {
        for (const QString& model : device.Models()) out(model);
        return 0;
    }
    if (const QString e = PickModel(device, args.at(2)); !e.isEmpty()) return usageError(e);
    const TDeviceModel& model = device.Model();
    out(QStringLiteral("%1/%2/%3")
            .arg(DeviceTypeShownName(type), device.Fields.ManufacturerText,
                 device.Fields.ModelText));
    out(QStringLiteral("  format %1, video %2, audio %3, size %4x%5")
            .arg(model.FileFormat, model.VideoCodec, model.AudioCodec, model.ResolutionX,
                 model.ResolutionY));
    // What the device itself takes, as the window shows it under the model's picture.
    for (const QString& line : device.ModelLimitsLines()) out(QStringLiteral("  ") + line);
    for (int level = 0; level < QualityLevelCount; ++level) {
        const auto video = VideoLevelValues(model, level);
        const auto audio = AudioLevelValues(model, level);
        if (!video || !audio) continue;
        const auto value = [](const QString& text, bool fromSource, const char* unit) {
            return fromSource
                       ? QStringLiteral("source's (up to %1 %2)").arg(text, QLatin1String(unit))
                       : QStringLiteral("%1 %2").arg(text, QLatin1String(unit));
        };
        QString channels = audio->Channels == TChannelChoice::Stereo ? QStringLiteral("stereo")
                           : audio->Channels == TChannelChoice::Mono ? QStringLiteral("mono")
                                                                     : QStringLiteral("as set");
        if (audio->UseChannelsCountFromDataBase) channels = QStringLiteral("source's channels");
        out(QStringLiteral("  %1: video %2, %3; audio %4, %5, %6")
                .arg(QLatin1String(QualityLevelNames[static_cast<std::size_t>(level)]), -6)
                .arg(value(video->BitRate, video->UseVideoBitRateFromDataBase, "kbit/s"),
                     value(video->FrameRate, video->UseFrameRateFromDataBase, "fps"),
                     value(audio->BitRate, audio->UseAudioBitRateFromDataBase, "kbit/s"),
                     value(audio->Sampling, audio->UseSamplingFromDataBase, "Hz"), channels));
    }
    return 0;
}

// ---- info ----

int infoCommand(const QStringList& args) {
    if (args.isEmpty()) return usageError(QStringLiteral("info needs at least one FILE"));
    int status = 0;
    MediaDescriber describer;
    for (const QString& path : args) {
        const TDescription d = ConversionSession::Describe(path, describer);
        if (d.LeftOut) {
            err(QStringLiteral("%1: %2").arg(path, d.LeftOut->Reason));
            status = 1;
            continue;
        }
        const ListCommands::TFileInfoTexts t = ListCommands::FileInfoTexts(d.Info);
        out(t.Path.isEmpty() ? path : t.Path);
        out(QStringLiteral("  Duration:   %1\n  Video:      %2, %3, %4, %5\n"
                           "  Audio:      %6\n  Size:       %7")
                .arg(t.Duration, t.VideoCodec, t.VideoBitRate, t.Resolution, t.FrameRate,
                     ListCommands::AudioSummary(t), t.Size));
        // Each sound and subtitle track, the ones a conversion takes marked.
        for (const QString& line :
             TrackLines(d.Info, ChooseTracks(d.Info, ReadLanguageSettings()))) {
            const QString kind = line.section(QStringLiteral(": "), 0, 0) + QLatin1Char(':');
            out(QStringLiteral("  %1%2").arg(kind, -12).arg(line.section(QStringLiteral(": "), 1)));
        }
    }
    return status;
}

// ---- convert ----

// The run's record of its state, so that it can be gone on with after a crash; said when there
// is none. Owned by the run.
void keepJournal(ConversionRun& run, const RunJournal::Record* resumed = nullptr) {
    QString error;
    std::unique_ptr<RunJournal> journal = RunJournal::Create(RunJournal::DefaultFolder(), &error);
    if (!journal) {
        err(QStringLiteral("quenlix: this run could not be continued after a crash: ") + error);
        return;
    }
    QObject::connect(journal.get(), &RunJournal::writeFailed, [](const QString& e) {
        err(QStringLiteral("quenlix: ") + e +
            QStringLiteral("; this run could not be continued after a crash"));
    });
    journal.release()->Attach(run, resumed);
}

// Runs `run` to its end on the event loop: signals stop or pause it, the presenter says how it
// went. SIGTERM (a log-out, a shut-down) keeps the run's record for --resume; SIGINT does not.
int runToEnd(ConversionRun& run, TRunPresenter& presenter, QCoreApplication& app) {
    QSocketNotifier signalNotifier(SignalPipeReadEnd(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &presenter, [&presenter, &run] {
        unsigned char byte = 0;
        while (::read(SignalPipeReadEnd(), &byte, 1) == 1) {
            if (byte == SIGTSTP) {
                presenter.pauseForTerminal();
            } else if (byte != SIGCONT) {  // a continue is seen to where
                                           // Ctrl-Z stopped
                if (byte == SIGTERM)
                    if (auto* journal = run.findChild<RunJournal*>()) journal->KeepForLater();
                presenter.stopForSignal(byte);
            }
        }
    });
    QObject::connect(&presenter, &TRunPresenter::done, &app, [&app](int status) {
        RestorePauseSignals();
        app.exit(status);
    });
    if (PendingSignal() != 0) return 128 + PendingSignal();
    if (!InstallPauseSignals()) err(QStringLiteral("quenlix: Ctrl-Z cannot pause this run"));
    run.start();
    return app.exec();
}

int resumeCommand(const TConvertOptions& options, QCoreApplication& app) {
    if (!options.Inputs.isEmpty() || options.Device != TConvertOptions{}.Device ||
        options.VideoLevel || options.AudioLevel || options.VideoBitRate || options.FrameRate ||
        options.AudioBitRate || options.Sampling || options.Channels || options.Size ||
        options.Zoom || options.Volume || !options.OutputFolder.isEmpty() ||
        options.Overwrite != TConvertOptions{}.Overwrite || options.DeleteSource ||
        options.KeepDates || options.Force || options.Languages || options.BurnSubtitles ||
        !options.FitSize.isEmpty() || options.FitEachFile || options.FitOnDevice) {
        return usageError(QStringLiteral(
            "--resume goes on with the interrupted run's own files and settings; it takes no "
            "others (only --json)"));
    }
    RunJournal::Found found = RunJournal::FindInterrupted(RunJournal::DefaultFolder());
    for (const QString& problem : found.problems) err(QStringLiteral("quenlix: ") + problem);
    if (found.runs.empty()) {
        err(QStringLiteral("quenlix: no interrupted conversion to continue"));
        return ExitUsage;
    }
    // The newest; the record stays locked by this journal until the run has taken it over.
    RunJournal::Interrupted interrupted = std::move(found.runs.front());
    found.runs.clear();
    const RunJournal::Record& record = interrupted.record;
    // The stale temporary output goes first, so that what stands at the destination after it
    // is final: an encoder still ending cannot put it in place any more.
    RunJournal::RemoveStalePart(record);
    const RunJournal::ResumePlan plan = RunJournal::PlanResume(record);
    QString offer = RunJournal::OfferText(plan);
    offer.replace(QStringLiteral(" Continue?"), QStringLiteral(" Continuing."));
    err(offer);
    for (const QString& notice : RunJournal::RestartNotices(record, plan)) err(notice);

    const TRunPresenter::Mode mode = options.Json              ? TRunPresenter::Mode::Json
                                     : ::isatty(STDOUT_FILENO) ? TRunPresenter::Mode::Terminal
                                                               : TRunPresenter::Mode::Plain;
    ConversionRun run;
    TRunPresenter presenter(run, mode);
    run.setParameters(record.parameters);
    run.setFiles(record.files);
    run.setDeleteWithoutTrash(record.deleteWithoutTrash);
    run.setResume(plan.earlier, plan.placedIndex, plan.placedDestination);
    ConversionSession session;
    session.SetFiles(record.files);
    presenter.setDurations(session.Durations());
    if (record.parameters.OverwriteMode == TOverwriteMode::Ask) {
        if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) {
            presenter.askOnTerminal();
        } else {
            err(QStringLiteral("quenlix: no terminal to ask on: existing files are kept"));
            run.setUnattendedAnswer(ConversionRun::AnswerNo);
        }
    }
    // The same record goes on, under this run's lock.
    std::unique_ptr<RunJournal> journal = std::move(interrupted.journal);
    QObject::connect(journal.get(), &RunJournal::writeFailed, [](const QString& e) {
        err(QStringLiteral("quenlix: ") + e +
            QStringLiteral("; this run could not be continued after a crash"));
    });
    journal.release()->Attach(run, &record);
    return runToEnd(run, presenter, app);
}

int convertCommand(const QStringList& args, QCoreApplication& app) {
    TConvertOptions options;
    if (const QString e = ParseConvertArguments(args, options); !e.isEmpty()) return usageError(e);
    if (options.Resume) return resumeCommand(options, app);
    if (options.Inputs.isEmpty())
        return usageError(QStringLiteral("convert needs a FILE or FOLDER"));
    const bool canAsk = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
    if (options.Overwrite == TOverwriteMode::Ask && !canAsk) {
        return usageError(
            QStringLiteral("--overwrite ask needs a terminal to ask on; use "
                           "replace, skip or rename"));
    }
    if (!options.OutputFolder.isEmpty()) {
        const QFileInfo dir(options.OutputFolder);
        if (dir.isDir() && !dir.isWritable()) {
            return usageError(
                QStringLiteral("output folder \"%1\" cannot be written").arg(options.OutputFolder));
        }
    }

    // One encoder describes the whole list, started now so that it loads while the device
    // database is read; it is ended before the run starts its own.
    std::optional<MediaDescriber> describer(std::in_place);
    describer->prepare();

    // The window's device side, chosen by name or restored as the window left it.
    DeviceSideConfig device{QString()};
    QString description;
    bool remembered = false;
    if (const QString e = ChooseDevice(options, device, description, remembered); !e.isEmpty()) {
        return usageError(e);
    }
    err(QStringLiteral("%1 %2").arg(remembered ? QStringLiteral("Using the device the window "
                                                                "remembers:")
                                               : QStringLiteral("Device:"),
                                    description));

    const TRunPresenter::Mode mode = options.Json              ? TRunPresenter::Mode::Json
                                     : ::isatty(STDOUT_FILENO) ? TRunPresenter::Mode::Terminal
                                                               : TRunPresenter::Mode::Plain;
    ConversionRun run;
    TRunPresenter presenter(run, mode);

    // The list: every file in the order given, folders walked, each file once, each described;
    // what is left out is said and makes the status 1.
    ConversionSession session;
    const TSessionInputs inputs =
        ConversionSession::CollectInputs(options.Inputs, ConversionSession::Repeats::Once);
    for (const QString& notice : inputs.Notices) err(notice);
    if (!session.DescribeInputs(inputs, *describer, [] { return PendingSignal() != 0; })) {
        err(QStringLiteral("quenlix: stopped before converting; nothing was changed"));
        return 128 + PendingSignal();
    }
    describer.reset();
    for (const TLeftOut& leftOut : session.LeftOut())
        presenter.addUnreadable(leftOut.Path, leftOut.Reason);

    // The sound and subtitles: as the window remembers them, unless told otherwise.
    TSessionSettings settings = device.SessionSettings();
    if (options.Languages) settings.Parameters.Languages.PreferredLanguages = *options.Languages;
    if (options.BurnSubtitles)
        settings.Parameters.Languages.BurnInLanguage = *options.BurnSubtitles;
    const TSessionPlan plan = session.Plan(settings);
    if (!plan.Check.Passed()) {
        err(QStringLiteral("quenlix: ") + plan.Check.Message);
        return ExitUsage;
    }
    if (plan.Error) {
        err(QStringLiteral("quenlix: ") + *plan.Error);
        return ExitUsage;
    }
    // Room for the outputs, as the window asks before a run: said, and the run not started
    // unless --force.
    for (const QString& question : plan.SpaceQuestions) {
        QString warning = question;
        warning.replace(QStringLiteral(" Convert anyway?"), QString());
        err(QStringLiteral("quenlix: ") + warning);
    }
    if (!plan.SpaceQuestions.isEmpty() && !options.Force) {
        err(QStringLiteral("quenlix: nothing converted; free some space, or use --force"));
        return ExitUsage;
    }
    for (const QString& notice : plan.Notices) err(notice);
    // Asked nothing: the sources go to the trash, and those without one are kept, as said here.
    if (!plan.WithoutTrashNotice.isEmpty()) err(plan.WithoutTrashNotice);

    // An interrupted run is not gone on with by a new one, but it is said how it can be.
    {
        const RunJournal::Found interrupted =
            RunJournal::FindInterrupted(RunJournal::DefaultFolder());
        for (const QString& problem : interrupted.problems)
            err(QStringLiteral("quenlix: ") + problem);
        if (!interrupted.runs.empty()) {
            QString offer =
                RunJournal::OfferText(RunJournal::PlanResume(interrupted.runs.front().record));
            offer.replace(QStringLiteral(" Continue?"),
                          QStringLiteral(" \"quenlix convert --resume\" continues it."));
            err(QStringLiteral("quenlix: ") + offer);
        }
    }  // their locks let go: the record stays free for another start

    session.Prepare(run, plan);
    presenter.setDurations(session.Durations());
    if (options.Overwrite == TOverwriteMode::Ask) {
        presenter.askOnTerminal();
    }

    keepJournal(run);
    return runToEnd(run, presenter, app);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenlix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENLIX_VERSION));
    if (!InstallSignalPipe()) {
        err(QStringLiteral("quenlix: cannot watch for SIGINT and SIGTERM"));
        return 1;
    }

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) return usageError(QStringLiteral("no command given"));
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        std::fputs(helpText, stdout);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        out(QStringLiteral("quenlix %1").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (command == QLatin1String("devices")) return devicesCommand(args);
    if (command == QLatin1String("info")) return infoCommand(args);
    if (command == QLatin1String("convert")) return convertCommand(args, app);
    return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}
