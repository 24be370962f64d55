#include "ServerTree.h"

#include "ServerRowDelegate.h"
#include "TDragItem.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

const char* const ServerTree::kDragFormat = "application/x-tarnwick-server-row";

ServerTree::ServerTree(QWidget* parent)
    : QTreeView(parent), rowDelegate_(new ServerRowDelegate(this)) {
    // One row at a time, no editing in place; the header orders the rows through the manager.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    // A light selection, so that the blue text of a selected server stays readable.
    QPalette shades = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        shades.setColor(group, QPalette::Highlight, QColor(204, 232, 255));
        shades.setColor(group, QPalette::HighlightedText, ServerRowDelegate::kSelectedText);
    }
    setPalette(shades);
    setItemDelegate(rowDelegate_);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(false);
}

ServerTree::~ServerTree() = default;

void ServerTree::expandGroups() {
    const int groups = model()->rowCount();
    for (int row = 0; row < groups; ++row)
        expand(model()->index(row, 0));
}

bool ServerTree::beginDrag() {
    drag_ = startDragHook ? startDragHook() : nullptr;
    return drag_ != nullptr;
}

void ServerTree::endDrag() {
    drag_.reset();
}

void ServerTree::startDrag(Qt::DropActions) {
    if (!beginDrag())
        return;
    auto* mime = new QMimeData;
    mime->setData(kDragFormat, QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The drop moves the row itself; the drag's own result is not used.
    drag->exec(Qt::MoveAction);
    endDrag();
}

bool ServerTree::isRowDrag(const QMimeData* mime) const {
    return drag_ && mime->hasFormat(kDragFormat);
}

QStringList ServerTree::droppedFiles(const QMimeData* mime) const {
    QStringList paths;
    if (!fileDropHook || mime->hasFormat(kDragFormat))
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

namespace {

// Files dropped from outside are copied, never moved: their source keeps them whatever keys the
// user holds.
void acceptCopy(QDropEvent* event) {
    if (event->possibleActions().testFlag(Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace

void ServerTree::dragEnterEvent(QDragEnterEvent* event) {
    if (isRowDrag(event->mimeData()))
        event->acceptProposedAction();
    else if (!droppedFiles(event->mimeData()).isEmpty())
        acceptCopy(event);
    else
        event->ignore();
}

void ServerTree::dragMoveEvent(QDragMoveEvent* event) {
    const QModelIndex target = indexAt(event->position().toPoint());
    // The row under the pointer takes the focus and the selection while the drag passes.
    if (target.isValid())
        setCurrentIndex(target);
    const QMimeData* mime = event->mimeData();
    if (isRowDrag(mime) && dragOverHook && dragOverHook(target, *drag_))
        event->acceptProposedAction();
    else if (!isRowDrag(mime) && target.isValid() && !droppedFiles(mime).isEmpty())
        acceptCopy(event);
    else
        event->ignore();
}

void ServerTree::dropEvent(QDropEvent* event) {
    const QModelIndex target = indexAt(event->position().toPoint());
    const QMimeData* mime = event->mimeData();
    const bool rowDrag = isRowDrag(mime);
    const QStringList files = rowDrag ? QStringList() : droppedFiles(mime);
    if (!target.isValid() || (!rowDrag && files.isEmpty())) {
        event->ignore();
        return;
    }
    // Qt must not remove anything itself: the hook has moved the row already, and dropped
    // files stay where they were.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (rowDrag) {
        if (dragDropHook)
            dragDropHook(target, *drag_);
    } else {
        fileDropHook(target, files);
    }
}

void ServerTree::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (doubleClickHook)
        doubleClickHook();
}
