#include "encoder/ProgressLineParser.h"

#include <algorithm>

namespace quenlix::ProgressLineParser {

namespace {

// The integer formed by the leading digits of `text` (0 when it starts with anything else).
std::int64_t leadingNumber(const QByteArray& text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Absurdly long digit runs stop growing instead of overflowing.
        if (value < 100000000000000LL) value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

bool ParseTenths(const QByteArray& rawChunk, std::int64_t& tenths) {
    const qsizetype nul = rawChunk.indexOf('\0');
    const QByteArray chunk = nul < 0 ? rawChunk : rawChunk.left(nul);
    const qsizetype marker = chunk.indexOf("time=");
    if (marker < 0) return false;
    // From the marker to the end of the chunk, less the chunk's last two characters (the line's
    // tail), cut at the first blank; then the marker itself goes.
    QByteArray text = chunk.mid(marker, std::max<qsizetype>(0, chunk.size() - 2 - marker));
    const qsizetype blank = text.indexOf(' ');
    if (blank >= 0) text.truncate(blank);
    text = text.mid(5);
    if (text.isEmpty()) return false;
    const qsizetype point = text.indexOf('.');
    const std::int64_t whole = leadingNumber(point < 0 ? text : text.left(point));
    const std::int64_t fraction = point < 0 ? 0 : leadingNumber(text.mid(point + 1));
    tenths = whole * 10 + fraction;
    return true;
}

}  // namespace quenlix::ProgressLineParser
