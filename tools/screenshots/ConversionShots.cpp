// The conversion run's windows: the progress window part way through a run, and the box that
// reports files which were not converted.

#include "Screenshots.h"

#include "conversion/ConversionRun.h"
#include "conversion/forms/ProgressForm.h"
#include "platform/qt/CopyableMessageBox.h"

#include <QMessageBox>

namespace quenlix::screenshots {

namespace {

const Registration progress{{QStringLiteral("progress"), Look::Converter, [] {
                                 auto form = std::make_unique<TProgressFrm>();
                                 ConversionRun& run = form->Conversion();
                                 // A run that is over does not start when the window shows; its
                                 // signals then fill the window as a run part way through would.
                                 run.stop();
                                 Q_EMIT run.fileStarted(1, 3, QStringLiteral("holiday.avi"));
                                 Q_EMIT run.stateChanged(ConversionRun::State::Converting);
                                 Q_EMIT run.fileProgress(42);
                                 Q_EMIT run.totalProgress(47);
                                 Q_EMIT run.elapsedChanged(65);
                                 form->ShowEstimatedTime(1380);
                                 return std::unique_ptr<QWidget>(std::move(form));
                             }}};

// The progress window as the run shows itself: part way through the second of three files,
// then held there by Pause, or waiting to pause after it.
std::unique_ptr<QWidget> progressWith(bool held) {
    auto form = std::make_unique<TProgressFrm>();
    ConversionRun& run = form->Conversion();
    run.stop();
    Q_EMIT run.fileStarted(1, 3, QStringLiteral("holiday.avi"));
    Q_EMIT run.stateChanged(ConversionRun::State::Converting);
    Q_EMIT run.fileProgress(42);
    Q_EMIT run.totalProgress(47);
    Q_EMIT run.elapsedChanged(65);
    form->ShowEstimatedTime(1380);
    Q_EMIT run.pauseRequestChanged(true);
    if (held) Q_EMIT run.stateChanged(ConversionRun::State::Suspended);
    return std::unique_ptr<QWidget>(std::move(form));
}

const Registration progressHeld{
    {QStringLiteral("progress-held"), Look::Converter, [] { return progressWith(true); }}};

const Registration progressPausing{
    {QStringLiteral("progress-pausing"), Look::Converter, [] { return progressWith(false); }}};

// The box after Stop during the second of five files, the first converted and moved to the
// trash.
const Registration runStopped{
    {QStringLiteral("run-stopped"), Look::Converter, [] {
         ConversionRun::Summary summary;
         summary.converted = 1;
         summary.stopped = true;
         summary.notConverted = 4;
         summary.trashed = 1;
         const ConversionRun::EndMessage end = ConversionRun::EndMessageOf(summary, 5, QString());
         // As the platform's message box shows it.
         auto box = std::make_unique<QMessageBox>(QMessageBox::Information,
                                                  QStringLiteral("Conversion stopped"), end.text,
                                                  QMessageBox::Ok);
         return std::unique_ptr<QWidget>(std::move(box));
     }}};

// The failure box of a run stopped after a file failed.
const Registration runStoppedWithFailure{
    {QStringLiteral("run-stopped-failure"), Look::Converter, [] {
         ConversionRun::Summary summary;
         summary.converted = 1;
         summary.failed = 1;
         summary.stopped = true;
         summary.notConverted = 2;
         const QString report = QStringLiteral(
             "The file \"/home/anna/Videos/broken.mpg\" could not be converted.\n"
             "    Invalid data found when processing input");
         const ConversionRun::EndMessage end = ConversionRun::EndMessageOf(summary, 4, report);
         return std::unique_ptr<QWidget>(std::make_unique<CopyableMessageBox>(
             nullptr, end.text, end.details, QStringLiteral("Warning"), Dialogs::Icon::Warning,
             Dialogs::Ok));
     }}};

const Registration conversionWarning{
    {QStringLiteral("conversion-warning"), Look::Converter, [] {
         ConversionRun::Summary summary;
         summary.converted = 3;
         summary.incomplete = 1;
         summary.failed = 2;
         summary.skipped = 1;
         const QString report = QStringLiteral(
             "The file \"/home/anna/Videos/party.mkv\" could not be converted.\n"
             "    No space left on device\n"
             "The file \"/home/anna/Videos/old tape.avi\" was converted incompletely; "
             "\"/media/player/old tape.mp4\" is kept.\n"
             "    the output is 1712 s of 1800 s\n"
             "The file \"/home/anna/Videos/broken.mpg\" could not be converted.\n"
             "    Invalid data found when processing input\n"
             "The file \"/home/anna/Videos/clip.mp4\" was not converted.\n"
             "    The file no longer exists.");
         return std::unique_ptr<QWidget>(std::make_unique<CopyableMessageBox>(
             nullptr,
             ConversionRun::FailureReportHeading() + QLatin1Char('\n') +
                 ConversionRun::SummaryText(summary),
             report, QStringLiteral("Warning"), Dialogs::Icon::Warning, Dialogs::Ok));
     }}};

}  // namespace

}  // namespace quenlix::screenshots
