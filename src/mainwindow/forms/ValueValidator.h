#pragma once

#include "encoder/ValueRanges.h"

#include <QValidator>

namespace quenlix {

// Lets a value field take only what its setting can be, as it is typed (CheckTyping of the
// field's rule): digits, and for a field with decimals one point or comma, up to the field's
// maximum. A text set by the program (a level's value, a restored setting) is not checked here;
// the launch checks check every value the run takes.
class TValueValidator : public QValidator {
    Q_OBJECT

public:
    TValueValidator(TValueField field, QObject* parent);

    State validate(QString& input, int& position) const override;

private:
    TValueField field_;
};

}  // namespace quenlix
