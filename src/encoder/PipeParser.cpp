#include "encoder/PipeParser.h"

#include "platform/Process.h"
#include "platform/ProgramFolder.h"

namespace quenlix {

namespace {

// Reads of the captured stream are at most this many bytes each.
constexpr qint64 kChunkSize = 256;

}  // namespace

TPipeParser::TPipeParser() : ExecutablePath(encoderPath()) {}

QStringList TPipeParser::SplitLines(const QByteArray& bytes) {
    // A NUL byte ends the text.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul < 0 ? bytes : bytes.left(nul);

    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != '\r' && text.at(end) != '\n') {
            ++end;
        }
        lines.append(QString::fromUtf8(text.constData() + start, end - start));
        // A line ends at CR LF, at a lone CR or at a lone LF; the last line needs no end.
        if (end < n && text.at(end) == '\r') {
            ++end;
        }
        if (end < n && text.at(end) == '\n') {
            ++end;
        }
        start = end;
    }
    return lines;
}

void TPipeParser::Execute(bool ReadErrorStream) {
    Process process;
    if (!process.start(ExecutablePath, Parameters,
                       ReadErrorStream ? Process::Stream::StdErr : Process::Stream::StdOut)) {
        return;
    }

    QByteArray captured;
    char chunk[kChunkSize];
    for (;;) {
        const qint64 count = process.read(chunk, kChunkSize);
        if (count <= 0) {
            break;
        }
        captured.append(chunk, count);
    }
    Output = SplitLines(captured);
    process.wait();
}

QString TPipeParser::ParametersText() const {
    const QLatin1Char quote('"');
    QString text = quote + ExecutablePath + quote;
    for (const QString& argument : Parameters) {
        text += QLatin1Char(' ');
        if (argument.isEmpty() || argument.contains(QLatin1Char(' '))) {
            text += quote + argument + quote;
        } else {
            text += argument;
        }
    }
    return text;
}

}  // namespace quenlix
