#pragma once

#include "conversion/RunResults.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QVariant>

namespace quenlix {

// The small marks of a run's results, drawn in the skin's colours (no picture files): a green
// disc with a tick (converted), an amber triangle with "!" (converted incompletely), a red disc
// with a cross (failed), a blue-grey disc with a dash (skipped), a blue-grey square (stopped).
// Each differs in shape as well as in colour.
class ResultMarks {
public:
    // The side of a mark in the list, in pixels.
    static constexpr int kSize = 12;

    static QIcon Icon(RowMark mark);
    // The colour a mark is filled with.
    static QColor Colour(RowMark mark);
    // The icons indexed by RowMark (an empty value for RowMark::None), as the list model takes
    // them.
    static QList<QVariant> Decorations();
};

}  // namespace quenlix
