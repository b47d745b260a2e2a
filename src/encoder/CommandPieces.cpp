#include "encoder/CommandPieces.h"

namespace quenlix {

namespace {
const QLatin1Char kQuote('"');
}

CommandPieces::CommandPieces(const QString& program)
    : program_(program), text_(kQuote + program + kQuote) {}

CommandPieces& CommandPieces::blanks(const QString& text) {
    text_ += text;
    return *this;
}

CommandPieces& CommandPieces::word(const QString& argument) {
    arguments_.append(argument);
    text_ += argument;
    return *this;
}

CommandPieces& CommandPieces::quoted(const QString& argument) {
    arguments_.append(argument);
    text_ += kQuote + argument + kQuote;
    return *this;
}

CommandPieces& CommandPieces::option(const QString& name, const QString& value) {
    return blanks(QStringLiteral(" ")).word(name).blanks(QStringLiteral(" ")).word(value);
}

}  // namespace quenlix
