#pragma once

#include "conversion/ConversionRun.h"

#include <QMetaType>
#include <QString>

#include <cstdint>

namespace quenlix {

// What the conversion list shows on a row after a run: a small mark at the start of the row and
// a tool tip with the output's path or the reason. One rule for every front end, decided here
// from the run's report of the file.
enum class RowMark : std::uint8_t {
    None,        // no run has handled the file (or the list changed since)
    Converted,   // the output holds the whole file
    Incomplete,  // an output was kept but it is not the whole file, or not verified, or its
                 // source could not be deleted as asked, or its device may not play it
    Failed,      // no usable output
    Skipped,     // not converted: the source was gone, or the destination was kept
    Stopped      // the run was stopped during this file; its output removed
};

struct RowResult {
    RowMark Mark = RowMark::None;
    QString ToolTip;  // empty with RowMark::None

    bool operator==(const RowResult&) const = default;
};

// The mark and tool tip of one file's report.
RowResult RowResultOf(const ConversionRun::FileReport& report);

// The desktop notice at the end of a run: a one-line title and the run's counts.
struct RunNotice {
    QString Title;
    QString Body;
};
RunNotice RunNoticeOf(const ConversionRun::Summary& summary);

}  // namespace quenlix

Q_DECLARE_METATYPE(quenlix::RowResult)
