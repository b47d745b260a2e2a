#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quenlix {

// Runs the encoder once and captures one of its output streams as lines.
class TPipeParser {
public:
    TPipeParser();  // ExecutablePath = encoderPath(), Output empty
    virtual ~TPipeParser() = default;

    // Runs ExecutablePath with Parameters, waits for it to end and makes the captured text of
    // standard error (ReadErrorStream) or standard output the whole content of Output. A program
    // that cannot be started leaves Output as it was.
    void Execute(bool ReadErrorStream);

    // The command line for display: the quoted program path followed by the arguments, each
    // preceded by a blank and quoted when it holds a blank or is empty. Never parsed back.
    QString ParametersText() const;

    // Splits captured bytes into lines: a line ends at CR LF, at a lone CR or at a lone LF, the
    // last line needs no end, and a NUL byte ends the text.
    static QStringList SplitLines(const QByteArray& bytes);

    QString ExecutablePath;
    QStringList Output;
    QStringList Parameters;  // the arguments after the program path, one entry each
};

}  // namespace quenlix
