// The conversion run's windows: the progress window part way through a run, and the box that
// reports files which were not converted.

#include "Screenshots.h"

#include "conversion/ConversionRun.h"
#include "conversion/forms/ProgressForm.h"
#include "platform/qt/CopyableMessageBox.h"

namespace quenlix::screenshots {

namespace {

const Registration progress{{QStringLiteral("progress"), Look::Converter, [] {
                                 auto form = std::make_unique<TProgressFrm>();
                                 ConversionRun& run = form->Conversion();
                                 // A run that is over does not start when the window shows; its
                                 // signals then fill the window as a run part way through would.
                                 run.stop();
                                 Q_EMIT run.fileStarted(1, 3, QStringLiteral("holiday.avi"));
                                 Q_EMIT run.fileProgress(42);
                                 Q_EMIT run.totalProgress(47);
                                 Q_EMIT run.elapsedChanged(65);
                                 form->ShowEstimatedTime(1380);
                                 return std::unique_ptr<QWidget>(std::move(form));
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
