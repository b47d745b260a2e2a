#include "common/MaskMatch.h"

#include <QChar>
#include <QList>

namespace quenlix {

namespace {

bool sameLetter(char32_t a, char32_t b) {
    return a == b || QChar::toCaseFolded(a) == QChar::toCaseFolded(b);
}

bool inRange(char32_t c, char32_t low, char32_t high) {
    const char32_t forms[] = {c, QChar::toCaseFolded(c), QChar::toUpper(c), QChar::toLower(c)};
    for (char32_t form : forms)
        if (form >= low && form <= high) return true;
    return false;
}

// Matches the single-character element of `mask` at `pos` (a literal, `?` or a set) against `c`.
// Sets `next` to the position after the element.
bool elementMatches(const QList<uint>& mask, qsizetype pos, char32_t c, qsizetype& next) {
    const char32_t m = mask[pos];
    if (m == U'?') {
        next = pos + 1;
        return true;
    }
    if (m == U'[') {
        qsizetype first = pos + 1;
        const bool negated = first < mask.size() && mask[first] == U'!';
        if (negated) ++first;
        qsizetype close = first;
        while (close < mask.size() && mask[close] != U']') ++close;
        if (close < mask.size()) {
            bool found = false;
            for (qsizetype i = first; i < close; ++i) {
                if (i + 2 < close && mask[i + 1] == U'-') {
                    if (inRange(c, mask[i], mask[i + 2])) found = true;
                    i += 2;
                } else if (sameLetter(c, mask[i])) {
                    found = true;
                }
            }
            next = close + 1;
            return found != negated;
        }
        // No closing bracket: the `[` stands for itself.
    }
    next = pos + 1;
    return sameLetter(c, m);
}

}  // namespace

bool MatchesMask(const QString& name, const QString& mask) {
    const QList<uint> text = name.toUcs4();
    const QList<uint> pattern = mask.toUcs4();

    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starPattern = -1;  // element after the last `*` seen
    qsizetype starText = 0;      // text position that `*` was last tried to end at
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starPattern = ++p;
            starText = t;
            continue;
        }
        qsizetype next = 0;
        if (p < pattern.size() && elementMatches(pattern, p, text[t], next)) {
            p = next;
            ++t;
            continue;
        }
        if (starPattern < 0) return false;
        // Let the last `*` swallow one more character and try again from there.
        p = starPattern;
        t = ++starText;
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

}  // namespace quenlix
