#include "structure_tree.h"

#include "structure_model.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyleFactory>

namespace yrt {

StructureTree::StructureTree(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false); // folded by our double-click rule instead
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setDragEnabled(false);
    // Drags stop here instead of passing on to the window (viewportEvent).
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Fusion draws no branch lines; the Windows style does.
    lineStyle_.reset(QStyleFactory::create(QStringLiteral("Windows")));
    if (lineStyle_) {
        setStyle(lineStyle_.get());
    }
}

StructureTree::~StructureTree() {
    setStyle(nullptr);
}

QRect StructureTree::captionRect(const QModelIndex& index) const {
    QRect rect = visualRect(index);
    if (!rect.isValid()) {
        return {};
    }
    const QString caption = index.data(Qt::DisplayRole).toString();
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    rect.setWidth(fontMetrics().horizontalAdvance(caption) + 2 * margin);
    return rect;
}

bool StructureTree::onCaption(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    return index.isValid() && captionRect(index).contains(position);
}

void StructureTree::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !onCaption(event->position().toPoint())) {
        event->accept(); // no focus change, no selection, no drag
        return;
    }
    QTreeView::mousePressEvent(event);
}

void StructureTree::mouseMoveEvent(QMouseEvent* event) {
    // Dragging the mouse over other nodes must not move the focus either.
    event->accept();
}

void StructureTree::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onCaption(event->position().toPoint())) {
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
}

void StructureTree::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !onCaption(position)) {
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(position);
    // The first press of a double-click has focused the node already; a
    // double-click that arrives alone focuses it the same way.
    if (index != currentIndex()) {
        setCurrentIndex(index);
    }
    if (model()->hasChildren(index)) {
        setExpanded(index, !isExpanded(index));
    }
    event->accept();
}

QModelIndex StructureTree::lastVisible() const {
    if (model() == nullptr) {
        return {};
    }
    QModelIndex last = model()->index(model()->rowCount({}) - 1, 0, {});
    while (last.isValid() && isExpanded(last) && model()->rowCount(last) > 0) {
        last = model()->index(model()->rowCount(last) - 1, 0, last);
    }
    return last;
}

void StructureTree::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const int key = event->key();
    if (!current.isValid() && model() != nullptr && model()->rowCount({}) > 0) {
        switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
            setCurrentIndex(model()->index(0, 0, {}));
            return;
        case Qt::Key_Up:
        case Qt::Key_End:
        case Qt::Key_PageDown:
            setCurrentIndex(lastVisible());
            return;
        default:
            break;
        }
    }
    if (current.isValid() && key == Qt::Key_Backspace) {
        if (current.parent().isValid()) {
            setCurrentIndex(current.parent());
        }
        return;
    }
    if (current.isValid() && key == Qt::Key_Slash) {
        collapse(current);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void StructureTree::focusInEvent(QFocusEvent* event) {
    const bool hadCurrent = currentIndex().isValid();
    {
        // Item views make the first row current when they gain the focus;
        // here only the user moves the focus to a node.
        const QSignalBlocker blocker(selectionModel());
        QTreeView::focusInEvent(event);
        if (!hadCurrent && selectionModel() != nullptr) {
            selectionModel()->clearCurrentIndex();
            selectionModel()->clearSelection();
        }
    }
    viewport()->update();
}

bool StructureTree::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
        event->accept(); // ours, so the window never sees it ...
        return true;
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore(); // ... and refused: the pointer shows no-drop
        return true;
    default:
        return QTreeView::viewportEvent(event);
    }
}

QVariant VTGetNodeData(const QTreeView* vt, const QModelIndex& node, int ptrOffset) {
    if (ptrOffset != 0) {
        return {};
    }
    const QModelIndex target = node.isValid() ? node : vt->currentIndex();
    return target.isValid() ? target.data(StructureModel::PayloadRole) : QVariant();
}

std::int32_t VTGetNodeDataInt(const QTreeView* vt, const QModelIndex& node, int ptrOffset) {
    const QVariant data = VTGetNodeData(vt, node, ptrOffset);
    return data.isValid() ? data.toInt() : 0;
}

} // namespace yrt
