#include "conversion/RunResults.h"

#include <QStringList>

namespace quenlix {

RowResult RowResultOf(const ConversionRun::FileReport& report) {
    using R = ConversionRun::FileResult;
    RowResult row;
    QStringList lines;
    switch (report.result) {
        case R::Converted:
            // A source the user wanted deleted and that is still there: the output is whole,
            // but the run did not do all it was asked to.
            // So is an output its device may not play.
            row.Mark = report.why == ConversionRun::Reason::SourceNotDeleted ||
                               report.why == ConversionRun::Reason::SourceNotTrashed ||
                               report.why == ConversionRun::Reason::DeviceMayNotPlay
                           ? RowMark::Incomplete
                           : RowMark::Converted;
            lines << QStringLiteral("Converted") << report.destination;
            break;
        case R::Incomplete:
            // The output is kept: its path, then why it is not the whole file.
            row.Mark = RowMark::Incomplete;
            lines << (report.why == ConversionRun::Reason::StoppedDuringCheck
                          ? QStringLiteral("Converted, not verified")
                          : QStringLiteral("Converted incompletely"))
                  << report.destination;
            break;
        case R::Failed:
            row.Mark = RowMark::Failed;
            lines << QStringLiteral("Not converted");
            break;
        case R::Skipped:
            row.Mark = RowMark::Skipped;
            lines << QStringLiteral("Skipped");
            break;
        case R::Stopped:
            row.Mark = RowMark::Stopped;
            lines << QStringLiteral("Stopped");
            break;
    }
    // The report's own words for a file that did not end as converted; the worst case still
    // names something, so no row ever shows a mark without a why.
    QString reason = report.reason;
    if (reason.isEmpty() && report.result != R::Converted)
        reason = ConversionRun::ReasonText(report);
    if (!reason.isEmpty()) lines << reason;
    // The sound and subtitles an output took from its file.
    if (report.result == R::Converted || report.result == R::Incomplete) lines << report.tracks;
    // Where the source went, when the run was to delete it.
    switch (report.sourceFate) {
        case ConversionRun::SourceFate::Trashed:
            lines << QStringLiteral("The source was moved to the trash.");
            break;
        case ConversionRun::SourceFate::Deleted:
            lines << QStringLiteral("The source was deleted for good.");
            break;
        case ConversionRun::SourceFate::KeptNoTrash:
            lines << QStringLiteral("The source is kept: its file system has no trash.");
            break;
        case ConversionRun::SourceFate::Untouched:
        case ConversionRun::SourceFate::Kept:
            break;
    }
    lines.removeAll(QString());
    row.ToolTip = lines.join(QLatin1Char('\n'));
    return row;
}

RunNotice RunNoticeOf(const ConversionRun::Summary& summary) {
    RunNotice notice;
    notice.Title = summary.stopped ? QStringLiteral("Conversion stopped")
                                   : QStringLiteral("Conversion finished");
    notice.Body =
        (QStringList{ConversionRun::SummaryText(summary)} + ConversionRun::SummaryNotes(summary))
            .join(QLatin1Char(' '));
    return notice;
}

}  // namespace quenlix
