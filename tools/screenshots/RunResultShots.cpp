// After a run: the main window's list with each row's result mark (converted, converted
// incompletely, failed, skipped, stopped), and the progress window of a run that waits in a pause.

#include "Screenshots.h"

#include "conversion/ConversionRun.h"
#include "conversion/RunResults.h"
#include "conversion/forms/ProgressForm.h"
#include "mainwindow/FileInfoManager.h"
#include "mainwindow/forms/MainForm.h"

namespace quenlix::screenshots {

// The main window with its five sample clips (MainWindowShots.cpp).
std::unique_ptr<TMainFrm> windowWithSampleClips();

namespace {

ConversionRun::FileReport sampleReport(const TFileInfo& info, int index) {
    using R = ConversionRun::FileResult;
    using Why = ConversionRun::Reason;
    static const struct {
        R result;
        Why why;
        const char* message;
    } outcomes[] = {{R::Converted, Why::None, ""},
                    {R::Incomplete, Why::OutputShort, ""},
                    {R::Failed, Why::EncoderFailed, "Invalid data found when processing input"},
                    {R::Skipped, Why::DestinationKept, ""},
                    {R::Stopped, Why::Stopped, ""}};
    const auto& outcome = outcomes[index % 5];
    ConversionRun::FileReport report;
    report.index = index;
    report.source = info.FilePath;
    report.destination = QStringLiteral("/media/player/") +
                         info.FileName.section(QLatin1Char('.'), 0, -2) + QStringLiteral(".mp4");
    report.result = outcome.result;
    report.why = outcome.why;
    report.encoderMessage = QString::fromLatin1(outcome.message);
    report.sourceTenths = 90;
    report.outputTenths = 61;
    report.reason = ConversionRun::ReasonText(report);
    return report;
}

const Registration runResults{{QStringLiteral("main-window-run-results"), Look::Converter, [] {
                                   auto window = windowWithSampleClips();
                                   TFileInfoManager* list = window->fileInfoManager();
                                   const int run = list->BeginRunResults();
                                   const TFileInfoArray files = list->GetFileInfos();
                                   for (int row = 0; row < list->Count(); ++row)
                                       list->SetRowResult(
                                           run, row, RowResultOf(sampleReport(files.at(row), row)));
                                   return std::unique_ptr<QWidget>(std::move(window));
                               }}};

const Registration paused{{QStringLiteral("progress-paused"), Look::Converter, [] {
                               auto form = std::make_unique<TProgressFrm>();
                               ConversionRun& run = form->Conversion();
                               // A run that is over does not start when the window shows; its
                               // signals then show a run that waits after its second file of
                               // five.
                               run.stop();
                               Q_EMIT run.fileStarted(1, 5, QStringLiteral("holiday.avi"));
                               Q_EMIT run.fileProgress(100);
                               Q_EMIT run.totalProgress(38);
                               Q_EMIT run.elapsedChanged(65);
                               form->ShowEstimatedTime(1710);
                               Q_EMIT run.pauseRequestChanged(true);
                               Q_EMIT run.stateChanged(ConversionRun::State::Paused);
                               return std::unique_ptr<QWidget>(std::move(form));
                           }}};

}  // namespace

}  // namespace quenlix::screenshots
