/*
 * Orders file paths for display or processing in three layers. SortInFolderOrder makes each path
 * relative to the folder and sorts by those keys, FolderOrderLess compares two keys level by
 * level, and NaturalLess decides between two differing names at one level.
 */
#include "NaturalOrder.h"

#include <QDir>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace quenlix {

bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit()) ++ei;
            while (ej < b.size() && b.at(ej).isDigit()) ++ej;
            // Compare the runs by value: without leading zeros, the longer is larger.
            QStringView ra = QStringView(a).mid(i, ei - i);
            QStringView rb = QStringView(b).mid(j, ej - j);
            while (ra.size() > 1 && ra.front() == QLatin1Char('0')) ra = ra.mid(1);
            while (rb.size() > 1 && rb.front() == QLatin1Char('0')) rb = rb.mid(1);
            // No run is converted to an integer, so its length cannot overflow: "007" and "10"
            // become "7" and "10", and the shorter is smaller.
            if (ra.size() != rb.size()) return ra.size() < rb.size();
            const int c = ra.compare(rb);
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // One name has run out, so the one with less left goes first: "clip" before "clip2".
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    // "clip02" and "clip2" tie up to here; the plain comparison puts "clip02" first, leaving only
    // identical names equal.
    return a < b;
}

bool FolderOrderLess(const QString& a, const QString& b) {
    const QStringList pa = a.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList pb = b.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype common = std::min(pa.size(), pb.size());
    for (qsizetype k = 0; k < common; ++k) {
        const bool aIsFile = k == pa.size() - 1;
        const bool bIsFile = k == pb.size() - 1;
        // At the first level where one path names its file and the other goes on into a
        // subfolder, the file comes first.
        if (aIsFile != bIsFile) return aIsFile;
        // The test is exact, so folders "A" and "a" stay separate groups and their files do not
        // interleave.
        if (pa.at(k) != pb.at(k)) return NaturalLess(pa.at(k), pb.at(k));
    }
    // Unequal sizes get here only when one path has no parts; that one sorts first.
    return pa.size() < pb.size();
}

void SortInFolderOrder(QStringList& paths, const QString& folder) {
    const QDir base(folder);
    QStringList keys;
    keys.reserve(paths.size());
    std::vector<qsizetype> order(static_cast<std::size_t>(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        keys.append(base.relativeFilePath(paths.at(i)));
        order[static_cast<std::size_t>(i)] = i;
    }
    // Sorting indexes keeps each key matched to its path, and stability keeps paths with equal
    // keys in their incoming order.
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype x, qsizetype y) {
        return FolderOrderLess(keys.at(x), keys.at(y));
    });
    QStringList sorted;
    sorted.reserve(paths.size());
    for (const qsizetype i : order) sorted.append(paths.at(i));
    paths = sorted;
}

}  // namespace quenlix
