/*
 * Holds the list of source files as a table model whose rows are indirect: store_ keeps a record
 * for each file added, and rows_ holds, in display order, the positions of the visible ones in
 * store_. Removing a row drops its entry from rows_ and marks its record with the number -1, so
 * positions in store_ stay valid until Clear empties both. Adding, clearing, removing and moving
 * rows first go through listChanged, which raises changes_ and discards the results of a run. That
 * counter doubles as the run's identity, so SetRowResult ignores results meant for an earlier
 * state of the list. Renumber closes removals and moves, so that the numbers again run from 1 in
 * display order.
 */
#include "mainwindow/FileInfoManager.h"

#include "common/GeneralUtils.h"
#include "common/helpers.h"
#include "encoder/DurationParser.h"
#include "mainwindow/PlayList.h"

#include <QItemSelectionModel>
#include <QSize>

#include <algorithm>
#include <exception>

namespace quenlix {

namespace {

// Indexed by column, in the order of the header titles. A new column needs its width here: an
// element left out of the initialiser would be 0.
constexpr int kColumnWidths[TFileInfoManager::ColumnCount] = {20, 183, 60};

// Above this many separate blocks of rows a removal resets the model instead of announcing each
// block: every announcement moves the rows behind it, so thousands of them cost the square of the
// list's length.
constexpr qsizetype kMaxRemovedBlocks = 32;

QString shortDuration(const QString& duration) {
    return TDurationParser(duration).ShortText();
}

}  // namespace

int TFileInfoManager::ColumnWidth(int column) {
    if (column < 0 || column >= ColumnCount) return 0;
    return kColumnWidths[column];
}

// The selection model is a child of this object, so Qt deletes it with the model.
TFileInfoManager::TFileInfoManager(QObject* parent)
    : QAbstractTableModel(parent), selection_(new QItemSelectionModel(this, this)) {}

TFileInfoManager::~TFileInfoManager() = default;

// Probes the file and adds it when its data is convertible. An exception from the parser becomes
// an entry in `errors` and NotAdded, so one bad file does not stop a batch in AddFiles.
int TFileInfoManager::AddFile(const QString& path, QList<ReadError>* errors, TFileInfo* probed) {
    // Returns NotAdded so that the handlers below can report and leave in one statement; `errors`
    // may be null.
    auto fail = [errors](const QString& caption, const QString& message) {
        if (errors) errors->append(ReadError{caption, message});
        return NotAdded;
    };
    try {
        TFileInfo info;
        TFileInfoParser parser(path);
        // A reported probe error does not end the call: the result of fail is dropped here, and
        // AddFileInfo still decides by what the probe managed to fill in.
        if (const auto error = parser.Probe(info)) fail(QStringLiteral("error"), *error);
        // Copied before the convertibility check, so the caller also gets the details of a file
        // that is then refused. After an exception `probed` is left as it was.
        if (probed) *probed = info;
        return AddFileInfo(info);
    } catch (const EConvertError& error) {
        return fail(QStringLiteral("Error"), error.message());
    } catch (const std::exception& error) {
        return fail(QStringLiteral("Error"), QString::fromLocal8Bit(error.what()));
    }
}

void TFileInfoManager::AddFiles(const QStringList& paths, QList<ReadError>* errors) {
    for (const QString& path : paths) AddFile(path, errors);
}

// Appends one row. The record's number is its row plus one, which continues the sequence Renumber
// keeps: with 3 rows present the new one is row 3, number 4.
int TFileInfoManager::AddFileInfo(const TFileInfo& info) {
    if (!info.IsConvertible()) return NotAdded;
    // Must come before beginInsertRows: it emits dataChanged for the old rows, which does not
    // belong inside an insertion.
    listChanged();
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    store_.append(TSingleFileInfoStorage{row + 1, info});
    rows_.append(store_.size() - 1);
    endInsertRows();
    return Added;
}

// The one place where store_ shrinks; the records of rows removed earlier go here too.
void TFileInfoManager::Clear() {
    listChanged();
    beginResetModel();
    store_.clear();
    rows_.clear();
    endResetModel();
}

// The result is ascending and without duplicates, whatever the order or overlap of the selection's
// ranges, because it is read back from one flag per row. removeRowSet relies on both properties.
QList<int> TFileInfoManager::SelectedRows() const {
    // Read from the selection's ranges: asking the selection model row by row costs a walk over
    // every range per row.
    const int n = Count();
    QList<bool> selected(n, false);
    for (const QItemSelectionRange& range : selection_->selection()) {
        if (!range.isValid() || range.parent().isValid()) continue;
        // Ranges are clamped to the present rows, so a stale range cannot index outside the flags.
        const int last = qMin(range.bottom(), n - 1);
        for (int row = qMax(range.top(), 0); row <= last; ++row) selected[row] = true;
    }
    QList<int> rows;
    for (int row = 0; row < n; ++row) {
        if (selected[row]) rows.append(row);
    }
    return rows;
}

int TFileInfoManager::FirstSelectedRow() const {
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

void TFileInfoManager::RemoveSelected() {
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) return;
    removeRowSet(rows);
    Renumber();
}

// `sortedRows` must be ascending, free of duplicates and within the list. Numbers are left with
// gaps, so the caller has to run Renumber afterwards.
void TFileInfoManager::removeRowSet(const QList<int>& sortedRows) {
    listChanged();
    // The selection goes with the rows; clearing it first keeps the model from moving a
    // persistent index per selected block on every removal.
    selection_->clearSelection();

    // Blocks of consecutive rows, last first.
    QList<std::pair<int, int>> blocks;  // first row, last row
    // Rows 2, 3 and 7 give the blocks (2, 3) and (7, 7).
    for (int row : sortedRows) {
        if (!blocks.isEmpty() && blocks.last().second + 1 == row) {
            blocks.last().second = row;
        } else {
            blocks.append({row, row});
        }
    }

    // The mark has to be set while rows_ still leads to these records. Afterwards
    // GetTotalDuration, which walks store_ itself, can tell them from visible ones only by this
    // number.
    for (int row : sortedRows) store_[rows_[row]].Number = -1;

    // Rebuilds rows_ in one pass, with `next` stepping through sortedRows beside the row counter.
    // Out of order or with a duplicate, `next` would stick and later rows would be kept.
    auto compact = [this, &sortedRows] {
        QList<qsizetype> kept;
        kept.reserve(rows_.size() - sortedRows.size());
        qsizetype next = 0;
        for (qsizetype row = 0; row < rows_.size(); ++row) {
            if (next < sortedRows.size() && sortedRows[next] == row) {
                ++next;
                continue;
            }
            kept.append(rows_[row]);
        }
        rows_ = std::move(kept);
    };

    if (blocks.size() > kMaxRemovedBlocks) {
        beginResetModel();
        compact();
        endResetModel();
        return;
    }
    // Going from the last block to the first keeps the positions of the blocks still to be removed
    // valid.
    for (qsizetype b = blocks.size() - 1; b >= 0; --b) {
        const auto [first, last] = blocks[b];
        beginRemoveRows(QModelIndex(), first, last);
        rows_.remove(first, last - first + 1);
        endRemoveRows();
    }
}

void TFileInfoManager::Renumber() {
    // Each row keeps the entry it showed before the pass; only the numbers change.
    bool changed = false;
    for (qsizetype row = 0; row < rows_.size(); ++row) {
        TSingleFileInfoStorage& entry = store_[rows_[row]];
        const auto number = static_cast<std::int32_t>(row + 1);
        if (entry.Number != number) {
            entry.Number = number;
            changed = true;
        }
    }
    // One signal covers the whole number column, even when only some numbers changed.
    if (changed && !rows_.isEmpty()) {
        Q_EMIT dataChanged(index(0, NumberColumn), index(Count() - 1, NumberColumn),
                           {Qt::DisplayRole, NumberRole});
    }
}

// Gathers the given rows, in their list order, into one block at `targetRow`; a target outside the
// list means the end. Duplicates and rows outside the list are ignored. With 5 rows, moving 1 and
// 3 to target 3 skips the moving row 3, inserts before row 4 and gives the order 0, 2, 1, 3, 4.
// Returns true only when the order changed.
bool TFileInfoManager::MoveRows(const QList<int>& rows, int targetRow) {
    const int n = Count();
    QList<bool> moving(n, false);
    int movingCount = 0;
    for (int row : rows) {
        if (row >= 0 && row < n && !moving[row]) {
            moving[row] = true;
            ++movingCount;
        }
    }
    if (movingCount == 0) return false;

    // The block goes before the first unmoved row at or after the target, or to the end.
    int insertBefore = (targetRow < 0 || targetRow >= n) ? n : targetRow;
    while (insertBefore < n && moving[insertBefore]) ++insertBefore;

    // These hold positions in store_, not row numbers, so the joined list can replace rows_
    // directly.
    QList<qsizetype> before, block, after;
    before.reserve(n);
    block.reserve(movingCount);
    for (int row = 0; row < n; ++row) {
        if (moving[row]) {
            block.append(rows_[row]);
        } else if (row < insertBefore) {
            before.append(rows_[row]);
        } else {
            after.append(rows_[row]);
        }
    }
    QList<qsizetype> order = std::move(before);
    order.append(block);
    order.append(after);

    // The moved rows end up unselected; other selected rows stay selected where they go. The
    // selection is taken down first and put back once, so its blocks are not moved one by one.
    QList<int> keptSelected;
    for (int row : SelectedRows()) {
        if (!moving[row]) keptSelected.append(row);
    }
    selection_->clearSelection();

    if (order == rows_) {
        Renumber();
        return false;
    }

    listChanged();
    // A layout change lets any rearrangement be announced at once, where beginMoveRows handles a
    // single contiguous block.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Where each old row goes.
    QList<int> newRowOf(n);
    {
        QList<int> oldRowOfStore;  // store index -> old row, only for the rows present
        oldRowOfStore.resize(store_.size());
        for (int row = 0; row < n; ++row) oldRowOfStore[rows_[row]] = row;
        // For the order 0, 2, 1, 3, 4 this gives old row 1 the new row 2 and old row 2 the new row
        // 1.
        for (int row = 0; row < n; ++row) newRowOf[oldRowOfStore[order[row]]] = row;
    }
    // Taken after layoutAboutToBeChanged, since listeners may create persistent indexes in answer
    // to that signal.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList to;
    to.reserve(persistent.size());
    for (const QModelIndex& from : persistent) {
        to.append(index(newRowOf[from.row()], from.column()));
    }
    rows_ = std::move(order);
    // Has to happen before layoutChanged, when listeners read their persistent indexes again.
    changePersistentIndexList(persistent, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    if (!keptSelected.isEmpty()) {
        QList<int> moved;
        moved.reserve(keptSelected.size());
        for (int row : keptSelected) moved.append(newRowOf[row]);
        std::sort(moved.begin(), moved.end());
        QItemSelection selection;
        // Joins neighbouring rows into one range each: 1, 2 and 5 become the ranges 1 to 2 and 5
        // to 5.
        for (qsizetype i = 0; i < moved.size();) {
            qsizetype j = i;
            while (j + 1 < moved.size() && moved[j + 1] == moved[j] + 1) ++j;
            selection.append(
                QItemSelectionRange(index(moved[i], 0), index(moved[j], ColumnCount - 1)));
            i = j + 1;
        }
        selection_->select(selection, QItemSelectionModel::Select);
    }

    Renumber();
    return true;
}

bool TFileInfoManager::MoveSelected(int targetRow) {
    return MoveRows(SelectedRows(), targetRow);
}

// Qt's own interface for moving one contiguous block. `destinationChild` is the row to insert
// before, counted before the move, and may equal Count() for the end. Unlike MoveRows, it does not
// take the selection down.
bool TFileInfoManager::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                const QModelIndex& destinationParent, int destinationChild) {
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0 ||
        sourceRow + count > Count() || destinationChild < 0 || destinationChild > Count()) {
        return false;
    }
    // Moving a block onto itself is no move.
    if (destinationChild >= sourceRow && destinationChild <= sourceRow + count) return false;
    listChanged();
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent,
                       destinationChild)) {
        return false;
    }
    const QList<qsizetype> block = rows_.mid(sourceRow, count);
    rows_.remove(sourceRow, count);
    // Once the block is taken out, the rows behind it have moved up by `count`. Moving rows 1 and
    // 2 of 5 to destination 5 therefore inserts at 3, while a move upwards needs no correction.
    const int insertAt = destinationChild > sourceRow ? destinationChild - count : destinationChild;
    for (int i = 0; i < count; ++i) rows_.insert(insertAt + i, block[i]);
    endMoveRows();
    Renumber();
    return true;
}

// Leaves `info` untouched when the row is outside the list, so the caller should pass in a value
// it can recognise.
void TFileInfoManager::GetFileInfo(int row, TFileInfo& info) const {
    if (row < 0 || row >= Count()) return;
    const TSingleFileInfoStorage& entry = store_[rows_[row]];
    if (entry.Number > 0) info = entry.FileInfo;
}

// Changes a record without calling listChanged: rows and order stay the same, so the results shown
// and the current run remain valid.
bool TFileInfoManager::SetSoundChoice(int row, int stream) {
    if (row < 0 || row >= Count()) return false;
    TSingleFileInfoStorage& entry = store_[rows_[row]];
    if (entry.Number <= 0) return false;
    entry.FileInfo.SoundChoice = stream;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return true;
}

TFileInfoArray TFileInfoManager::Files() const {
    TFileInfoArray files;
    files.reserve(rows_.size() + 1);  // room for the closing record GetFileInfos adds
    for (qsizetype storeIndex : rows_) {
        const TSingleFileInfoStorage& entry = store_[storeIndex];
        if (entry.Number > 0) files.append(entry.FileInfo);
    }
    return files;
}

// Sums in tenths of a second over store_, in no particular display order; the number check leaves
// out removed records, and empty durations add nothing.
int TFileInfoManager::GetTotalDuration() const {
    int total = 0;
    for (const TSingleFileInfoStorage& entry : store_) {
        if (entry.Number <= 0 || entry.FileInfo.Duration.isEmpty()) continue;
        try {
            total += TDurationParser(entry.FileInfo.Duration).TotalTenths();
        } catch (const EConvertError&) {
            // An unreadable duration ("N/A") is no known length: it adds nothing.
        }
    }
    return total;
}

QStringList TFileInfoManager::GetPathList() const {
    QStringList paths;
    paths.reserve(rows_.size());
    for (qsizetype storeIndex : rows_) {
        const TSingleFileInfoStorage& entry = store_[storeIndex];
        if (entry.Number > 0) paths.append(entry.FileInfo.FilePath);
    }
    return paths;
}

// Returns an empty path when there is nothing to play. `warning` is set only when the file has no
// positive size, which includes an existing but empty file; a row outside the list gives no
// message.
QString TFileInfoManager::PlayablePath(int row, QString* warning) const {
    if (row < 0 || row >= Count()) return {};
    const TSingleFileInfoStorage& entry = store_[rows_[row]];
    if (entry.Number <= 0) return {};
    const QString& path = entry.FileInfo.FilePath;
    if (FileSizeByName(path) <= 0) {
        if (warning) {
            *warning = QStringLiteral(
                           "The file \"%1\" cannot be played: it was moved, renamed or deleted.")
                           .arg(path);
        }
        return {};
    }
    return path;
}

// An empty list counts as success and writes nothing, so an existing file of that name keeps its
// content.
bool TFileInfoManager::SaveToFile(const QString& fileName, QString* error) const {
    if (rows_.isEmpty()) return true;
    return WritePlayList(fileName, GetPathList(), error);
}

// Adds to the present list instead of replacing it. False means that the play list itself could
// not be read; files in it that fail are reported through `errors` and the result is still true.
bool TFileInfoManager::LoadFromFile(const QString& fileName, QString* error,
                                    QList<ReadError>* errors) {
    QStringList paths;
    if (!ReadPlayList(fileName, paths, error)) return false;
    AddFiles(paths, errors);
    return true;
}

// Call it before the rows change and outside any begin/end pair, because dropResults announces
// changes for rows that must still exist.
void TFileInfoManager::listChanged() {
    ++changes_;
    dropResults();
}

// Emits nothing when there are no results, so repeated calls, as in AddFiles, cost one counter
// step each.
void TFileInfoManager::dropResults() {
    if (results_.isEmpty()) return;
    const int last = static_cast<int>(std::min<qsizetype>(results_.size(), rows_.size())) - 1;
    // Cleared before the signal, so that views reading the rows again in answer to it already find
    // no marks.
    results_.clear();
    if (last >= 0)
        Q_EMIT dataChanged(index(0, 0), index(last, ColumnCount - 1),
                           {Qt::DecorationRole, Qt::ToolTipRole, RowMarkRole});
    Q_EMIT RowResultsChanged(false);
}

// Returns the identity to pass to SetRowResult. If it is 7 and a file is then added, changes_
// becomes 8 and later results for run 7 are dropped.
int TFileInfoManager::BeginRunResults() {
    ++changes_;
    dropResults();
    return changes_;
}

// While `run` matches, no row was added, removed or moved since BeginRunResults, so `row` still
// means the same file and results_ keeps the length it got from the first result.
void TFileInfoManager::SetRowResult(int run, int row, const RowResult& result) {
    if (run != changes_ || row < 0 || row >= Count()) return;
    const bool first = results_.isEmpty();
    if (first) results_.resize(Count());
    results_[row] = result;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1),
                       {Qt::DecorationRole, Qt::ToolTipRole, RowMarkRole});
    // Sent once per run, after the first result is stored; dropResults sends the opposite.
    if (first) Q_EMIT RowResultsChanged(true);
}

// Rows without a stored result, including all rows before the first one arrives, read as a default
// RowResult.
RowResult TFileInfoManager::RowResultAt(int row) const {
    return row >= 0 && row < results_.size() ? results_.at(row) : RowResult{};
}

// The list is indexed by the numeric value of RowMark. Only the number column is announced, since
// data gives decorations there alone.
void TFileInfoManager::SetMarkDecorations(const QList<QVariant>& decorations) {
    markDecorations_ = decorations;
    if (!results_.isEmpty() && Count() > 0)
        Q_EMIT dataChanged(index(0, NumberColumn), index(Count() - 1, NumberColumn),
                           {Qt::DecorationRole});
}

int TFileInfoManager::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TFileInfoManager::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TFileInfoManager::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count() || index.column() >= ColumnCount) return {};
    const TSingleFileInfoStorage& entry = store_[rows_[index.row()]];
    const RowResult result = RowResultAt(index.row());
    switch (role) {
        case Qt::DecorationRole:
            if (index.column() != NumberColumn || result.Mark == RowMark::None) return {};
            // A mark beyond the end of the list yields an invalid variant, so no decoration is
            // shown.
            return markDecorations_.value(static_cast<int>(result.Mark));
        case RowMarkRole:
            return static_cast<int>(result.Mark);
        case Qt::ToolTipRole:
            // A row with a result tells it wherever the pointer rests on the row; the name's
            // column keeps the source's path above it.
            if (result.Mark != RowMark::None) {
                if (index.column() == FileNameColumn)
                    return entry.FileInfo.FilePath + QLatin1Char('\n') + result.ToolTip;
                return result.ToolTip;
            }
            // Without a result the tooltip is the cell's own text, except in the name column,
            // where the switch below gives the full path in place of the name.
            [[fallthrough]];
        case Qt::DisplayRole:
            switch (index.column()) {
                case NumberColumn:
                    return QString::number(entry.Number);
                case FileNameColumn:
                    return role == Qt::ToolTipRole ? entry.FileInfo.FilePath
                                                   : entry.FileInfo.FileName;
                case DurationColumn:
                    return shortDuration(entry.FileInfo.Duration);
            }
            return {};
        case FileInfoRole:
            return QVariant::fromValue(entry.FileInfo);
        case FilePathRole:
            return entry.FileInfo.FilePath;
        case NumberRole:
            return entry.Number;
        default:
            return {};
    }
}

QVariant TFileInfoManager::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) {
        static const char* const titles[ColumnCount] = {"#", "File Name", "Duration"};
        return QString::fromLatin1(titles[section]);
    }
    if (role == Qt::SizeHintRole) return QSize(ColumnWidth(section), 0);
    return {};
}

Qt::ItemFlags TFileInfoManager::flags(const QModelIndex& index) const {
    // The invalid index stands for the area outside the rows, so files can also be dropped there.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
}

// Qt's default supportedDragActions returns this value as well, so drags from the list offer a
// move only.
Qt::DropActions TFileInfoManager::supportedDropActions() const {
    return Qt::MoveAction;
}

}  // namespace quenlix
