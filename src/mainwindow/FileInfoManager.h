#pragma once

#include "conversion/RunResults.h"
#include "encoder/FileInfoParser.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

class QItemSelectionModel;

namespace quenlix {

// One entry of the conversion list: the number of the row that shows it (-1 once that row was
// removed) and the probe's result for its file.
struct TSingleFileInfoStorage {
    std::int32_t Number = -1;
    TFileInfo FileInfo;
};

}  // namespace quenlix

// Texts, numbers and lists only: the store may move its entries as raw memory when it grows.
Q_DECLARE_TYPEINFO(quenlix::TSingleFileInfoStorage, Q_RELOCATABLE_TYPE);

namespace quenlix {

// The conversion list: the probed files the next run converts, in display order.
//
// The store keeps every entry in the order it was added; a removed entry stays in it with the
// number -1 until the list is cleared. A row and an entry belong together when the row's number
// (its "#" column) equals the entry's number; whenever an operation has finished the rows are
// numbered 1 to n from the top and each live entry is bound to exactly one row.
//
// The model shows three columns ("#", "File Name", "Duration") and owns the selection model that
// the list view shares, so that RemoveSelected, the drag and Play act on what the user selected.
//
// After a run each row may carry its file's result (RowResult): a mark at the start of the row
// (the decoration of the "#" column, drawn by the window and handed in with SetMarkDecorations)
// and a tool tip with the output's path or the reason. The results hold until the list changes
// (a file added, removed, moved, the list cleared) or the next run begins.
class TFileInfoManager : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NumberColumn = 0, FileNameColumn = 1, DurationColumn = 2, ColumnCount = 3 };
    enum Role {
        FileInfoRole = Qt::UserRole + 1,  // the row's TFileInfo (QVariant::fromValue)
        FilePathRole,                     // the row's FilePath
        NumberRole,                       // the row's number, as an int
        RowMarkRole                       // the row's RowMark, as an int
    };
    // The result codes of AddFile.
    enum AddResult { Added = 0, NotAdded = 2 };

    // The column's width in the list view: 20, 183 and 60 pixels.
    static int ColumnWidth(int column);

    explicit TFileInfoManager(QObject* parent = nullptr);
    ~TFileInfoManager() override;

    // The selection of the rows; the list view uses it (QAbstractItemView::setSelectionModel).
    QItemSelectionModel* SelectionModel() const { return selection_; }

    // Why a file or a play list could not be read or written: the text of its box and the box's
    // caption ("error" for a description the probe could not read, "Error" otherwise). The list
    // shows nothing itself; its callers show these.
    struct ReadError {
        QString Caption;
        QString Message;
    };

    // Probes `path` and appends it as a new row when the file can be converted. Returns Added or
    // NotAdded; a refused file gives no error. A description that cannot be read, or an
    // unexpected failure, is appended to `errors` and returns NotAdded. `probed` receives the
    // probe's result (for a refused file, its reason).
    int AddFile(const QString& path, QList<ReadError>* errors = nullptr,
                TFileInfo* probed = nullptr);
    // AddFile for each path in order. Probes on the calling thread; see TBatchAdder for adding
    // many files while the window keeps painting.
    void AddFiles(const QStringList& paths, QList<ReadError>* errors = nullptr);
    // Appends a probe result that was read elsewhere (TBatchAdder), with the same test as AddFile.
    int AddFileInfo(const TFileInfo& info);

    // Empties the store (removed entries included) and deletes all rows.
    void Clear();
    // Removes the selected rows and their entries, then renumbers. Nothing selected: no change.
    void RemoveSelected();
    // Numbers the rows 1 to n from the top and rebinds their entries.
    void Renumber();

    // Drag reorder: moves `rows` (display rows, any order, duplicates ignored) as one block, in
    // display order, to just before `targetRow`, or to the end when `targetRow` is -1 or past the
    // last row. A target that is itself among the moved rows stands for the first unmoved row after
    // it. The moved rows end up unselected; then Renumber. Returns false when nothing moved.
    bool MoveRows(const QList<int>& rows, int targetRow);
    // MoveRows with the selected rows.
    bool MoveSelected(int targetRow);

    // Copies the entry bound to `row` into `info`; leaves `info` as passed when none is bound.
    void GetFileInfo(int row, TFileInfo& info) const;
    // The user's choice of the sound of `row`'s file (TFileInfo::SoundChoice: a stream, -1 for
    // the run's rule). False when no entry is bound to the row.
    bool SetSoundChoice(int row, int stream);
    // One record per row in display order.
    TFileInfoArray Files() const;
    // The same followed by one empty closing record, as a progress window takes them.
    TFileInfoArray GetFileInfos() const { return WithClosingRecord(Files()); }
    // Sum of the live entries' durations in tenths of a second. A duration that cannot be read
    // (such as "N/A") counts as 0.
    int GetTotalDuration() const;
    // The rows' full paths in display order.
    QStringList GetPathList() const;

    // The file of `row` to open with the user's player. Empty when no row is bound there, or
    // when the file has gone: `warning` then tells why (the text of the "Warning" box).
    QString PlayablePath(int row, QString* warning = nullptr) const;

    // Writes the rows' paths as a play list (atomically). With no rows does nothing and returns
    // true. A file that cannot be written returns false with `error` naming it.
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;
    // Reads a play list and appends its files with AddFiles; the list is not cleared first. A file
    // that cannot be read returns false with `error` naming it; files that cannot be read are
    // appended to `errors`.
    bool LoadFromFile(const QString& fileName, QString* error = nullptr,
                      QList<ReadError>* errors = nullptr);

    // A run begins: the results of the last one go. Returns the run's token for SetRowResult.
    int BeginRunResults();
    // The result of `row` in the run whose token is `run`, in the order the run had the files
    // (GetFileInfos at its start). Ignored once the list has changed since that run began: the
    // row may show another file by then.
    void SetRowResult(int run, int row, const RowResult& result);
    // The result `row` shows; RowMark::None when it shows none.
    RowResult RowResultAt(int row) const;
    bool HasRowResults() const { return !results_.isEmpty(); }
    // What the "#" column shows for each mark (the window's drawn icons), indexed by RowMark.
    void SetMarkDecorations(const QList<QVariant>& decorations);

    // The number of rows.
    int Count() const { return static_cast<int>(rows_.size()); }
    // The store, in the order entries were added (removed entries have the number -1).
    const QList<TSingleFileInfoStorage>& Store() const { return store_; }
    // The selected rows in display order; the first one, or -1.
    QList<int> SelectedRows() const;
    int FirstSelectedRow() const;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    // Moves a contiguous block within the list (no parent), then renumbers.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

Q_SIGNALS:
    // The rows' results came or went: `any` tells whether a row shows one now.
    void RowResultsChanged(bool any);

private:
    void removeRowSet(const QList<int>& sortedRows);
    // The list is no longer the one a run's results describe: they go.
    void listChanged();
    void dropResults();

    QList<TSingleFileInfoStorage> store_;
    // Display rows: the index into store_ of the entry each row shows.
    QList<qsizetype> rows_;
    QItemSelectionModel* selection_ = nullptr;
    // The rows' results, by display row; empty when no row shows one.
    QList<RowResult> results_;
    QList<QVariant> markDecorations_;
    int changes_ = 0;  // list changes so far: a run's token
};

}  // namespace quenlix
