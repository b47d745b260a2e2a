#pragma once

#include <QString>
#include <QStringList>

namespace quenlix {

// Builds one command as a series of pieces from which both forms are derived: the argument list
// that starts the program, and the command line text shown to people. Blanks between arguments
// are kept as given, so the text keeps its exact spacing; quoted arguments appear in double
// quotes in the text only. The text is never parsed back into arguments.
class CommandPieces {
public:
    // The program, written in double quotes at the start of the text.
    explicit CommandPieces(const QString& program);

    // Blanks in the text, no argument.
    CommandPieces& blanks(const QString& text);
    // An argument, written in the text as it is.
    CommandPieces& word(const QString& argument);
    // An argument, written in the text in double quotes.
    CommandPieces& quoted(const QString& argument);
    // " NAME VALUE": an option with its value, each preceded by one blank.
    CommandPieces& option(const QString& name, const QString& value);

    const QString& program() const { return program_; }
    const QStringList& arguments() const { return arguments_; }
    const QString& text() const { return text_; }

private:
    QString program_;
    QStringList arguments_;
    QString text_;
};

}  // namespace quenlix
