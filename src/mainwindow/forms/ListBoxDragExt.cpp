#include "mainwindow/forms/ListBoxDragExt.h"

#include "mainwindow/ListCommands.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>

namespace quenlix {

TListBoxDragExt::TListBoxDragExt(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(10);
}

QList<int> TListBoxDragExt::selectedRows() const {
    QList<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TListBoxDragExt::itemIndex() const {
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

const QString& TListBoxDragExt::rowsMimeType() {
    static const QString type = QStringLiteral("application/x-quenlix-list-rows");
    return type;
}

void TListBoxDragExt::startDrag(Qt::DropActions supportedActions) {
    Q_UNUSED(supportedActions);
    if (selectedRows().isEmpty()) return;
    // The rows themselves stay where they are until the drop: the drag only says "rows of this
    // list", and the drop moves the current selection.
    auto* data = new QMimeData;
    data->setData(rowsMimeType(), QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

bool TListBoxDragExt::acceptsDrag(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && data->hasFormat(rowsMimeType())) {
        bool accept = false;
        Q_EMIT OnDragOver(event->source(), accept);
        if (!accept) return false;
        event->setDropAction(Qt::MoveAction);
        return true;
    }
    if (data && data->hasUrls()) {
        event->setDropAction(Qt::CopyAction);
        return true;
    }
    return false;
}

void TListBoxDragExt::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrag(event)) {
        event->accept();
        setState(DraggingState);
    } else {
        event->ignore();
    }
}

void TListBoxDragExt::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsDrag(event))
        event->accept();
    else
        event->ignore();
}

void TListBoxDragExt::dropEvent(QDropEvent* event) {
    setState(NoState);
    const QMimeData* data = event->mimeData();
    if (data && data->hasFormat(rowsMimeType())) {
        const QModelIndex target = indexAt(event->position().toPoint());
        event->setDropAction(Qt::MoveAction);
        event->accept();
        Q_EMIT OnDragDrop(event->source(), target.isValid() ? target.row() : -1);
        return;
    }
    const QStringList files = data ? ListCommands::DroppedPaths(data->urls()) : QStringList();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!files.isEmpty()) Q_EMIT OnDropFile(files);
}

}  // namespace quenlix
