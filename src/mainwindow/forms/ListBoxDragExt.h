#pragma once

#include <QStringList>
#include <QTreeView>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace quenlix {

// The conversion list's view: three columns without headers, several whole rows selectable, rows
// dragged within the list to reorder them, and files dropped from the desktop's file manager.
class TListBoxDragExt : public QTreeView {
    Q_OBJECT

public:
    explicit TListBoxDragExt(QWidget* parent = nullptr);

    // The 0-based rows that are selected, top to bottom.
    QList<int> selectedRows() const;
    // The first selected row, or -1 (the list's item index).
    int itemIndex() const;

    // The mime type that carries rows dragged within the list.
    static const QString& rowsMimeType();

Q_SIGNALS:
    // Files dropped from outside, full paths in drop order.
    void OnDropFile(const QStringList& DropedFiles);
    // Rows of this list dropped before `targetRow`, or at the end when it is -1.
    void OnDragDrop(QObject* source, int targetRow);
    // Accepting a drag of rows: the handler answers through `accept`.
    void OnDragOver(QObject* source, bool& accept);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptsDrag(QDropEvent* event);
};

}  // namespace quenlix
