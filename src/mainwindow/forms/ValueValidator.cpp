#include "mainwindow/forms/ValueValidator.h"

namespace quenlix {

TValueValidator::TValueValidator(TValueField field, QObject* parent)
    : QValidator(parent), field_(field) {}

QValidator::State TValueValidator::validate(QString& input, int& /*position*/) const {
    switch (CheckTyping(field_, input)) {
        case TTypingState::Acceptable:
            return Acceptable;
        case TTypingState::Intermediate:
            return Intermediate;
        case TTypingState::Invalid:
            break;
    }
    return Invalid;
}

}  // namespace quenlix
