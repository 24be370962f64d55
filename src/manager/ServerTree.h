#pragma once

#include <QStringList>
#include <QTreeView>

#include <functional>
#include <memory>

class QMimeData;
class ServerRowDelegate;
class TDragItem;

// The server tree: a view whose drag and drop moves server rows between groups. The drag itself
// is the tree's; what it carries and what a drop does are decided by the manager window through
// the three hooks, which get the view's own indexes. Files dragged in from outside (the file
// manager) may be dropped on any row too, when fileDropHook is set.
class ServerTree : public QTreeView {
    Q_OBJECT
public:
    explicit ServerTree(QWidget* parent = nullptr);
    ~ServerTree() override;

    // Draws the rows in the colours of their status.
    ServerRowDelegate* rowDelegate() const { return rowDelegate_; }

    // Supplies the drag object when the user starts dragging; nullptr means nothing to drag.
    std::function<std::unique_ptr<TDragItem>()> startDragHook;
    // Answers whether the drag may be dropped on target (which may be invalid).
    std::function<bool(const QModelIndex& target, const TDragItem& drag)> dragOverHook;
    // Performs the drop on target.
    std::function<void(const QModelIndex& target, const TDragItem& drag)> dragDropHook;
    // Performs a drop of local files from outside the program on target, a row.
    std::function<void(const QModelIndex& target, const QStringList& paths)> fileDropHook;
    // A double click anywhere on the tree, rows and empty space alike.
    std::function<void()> doubleClickHook;

    // Opens every group row. (expandAll would also keep an index for every server row, which
    // then has to be updated at every change of the rows: thousands of them.)
    void expandGroups();

    // The drag object of the drag under way, or nullptr. beginDrag asks startDragHook for it
    // (as the start of a drag does) and answers whether there is one; endDrag releases it.
    const TDragItem* dragItem() const { return drag_.get(); }
    bool beginDrag();
    void endDrag();

    static const char* const kDragFormat;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool isRowDrag(const QMimeData* mime) const;
    // The local files a drag from outside carries; none for any other drag.
    QStringList droppedFiles(const QMimeData* mime) const;

    ServerRowDelegate* rowDelegate_;
    std::unique_ptr<TDragItem> drag_;
};
