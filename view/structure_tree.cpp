#include "structure_tree.h"

#include "caption_delegate.h"
#include "structure_model.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyleFactory>

#include <algorithm>
#include <vector>

namespace yrt {

namespace {

// Whether a style draws anything for the line of an entry that has a
// sibling below it: Windows draws dotted lines, Fusion and many others none.
bool drawsBranchLines(const QStyle& style) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QStyleOption option;
    option.rect = image.rect();
    option.state = QStyle::State_Item | QStyle::State_Sibling | QStyle::State_Enabled;
    option.palette = QApplication::palette();
    QPainter painter(&image);
    style.drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, nullptr);
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

// The application's style, with the lines that hang the entries from their
// section added where it draws none itself: a third of the text colour on
// the background, so that they stay quiet on a light and a dark palette
// alike. A style with lines of its own keeps them alone.
class BranchLineStyle final : public QProxyStyle {
  public:
    BranchLineStyle()
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())),
          addLines_(!drawsBranchLines(*baseStyle())) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (addLines_ && element == PE_IndicatorBranch &&
            (option->state & (State_Item | State_Sibling)) != State_None) {
            const QColor text = option->palette.color(QPalette::Text);
            const QColor base = option->palette.color(QPalette::Base);
            const auto blend = [](int a, int b) { return (a + b * 2) / 3; };
            const QColor line(blend(text.red(), base.red()), blend(text.green(), base.green()),
                              blend(text.blue(), base.blue()));
            const QRect& rect = option->rect;
            const QPoint middle = rect.center();
            const int bottom =
                (option->state & State_Sibling) != State_None ? rect.bottom() : middle.y();
            painter->fillRect(QRect(QPoint(middle.x(), rect.top()), QPoint(middle.x(), bottom)),
                              line);
            if ((option->state & State_Item) != State_None) {
                painter->fillRect(
                    QRect(QPoint(middle.x() + 1, middle.y()), QPoint(rect.right(), middle.y())),
                    line);
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

  private:
    bool addLines_;
};

// A key that QAbstractItemView hands to keyboardSearch: one with text and
// without Ctrl, Alt or Meta that neither it nor QTreeView acts on otherwise.
bool typesToFind(const QKeyEvent* event) {
    if (event->text().isEmpty() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0 ||
        event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_Back:
    case Qt::Key_F2:
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Asterisk: // QTreeView expands, folds, then searches
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        return false;
    default:
        return true;
    }
}

} // namespace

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
    lineStyle_ = std::make_unique<BranchLineStyle>();
    setStyle(lineStyle_.get());

    // Captions as far as a row can show them (caption_head.h): the column
    // takes the widest row (see fitColumn) and the tree scrolls sideways; a
    // caption cut after its head ends in an ellipsis, as elision ends it.
    setItemDelegate(new CaptionDelegate(this));
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);

    setAccessibleName(QStringLiteral("Project structure"));
}

StructureTree::~StructureTree() {
    setStyle(nullptr);
}

QRect StructureTree::captionRect(const QModelIndex& index) const {
    QRect rect = visualRect(index);
    if (!rect.isValid()) {
        return {};
    }
    const QString caption = boundedText(CaptionDelegate::shownOf(index), fontMetrics());
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    rect.setWidth(std::min(fontMetrics().horizontalAdvance(caption) + 2 * margin, rect.width()));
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
    if (typesToFind(event)) {
        // QAbstractItemView would first offer the key to the focused row's
        // editor, and measure the row for it by a walk of the rows in view;
        // no row here is ever edited.
        keyboardSearch(event->text());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// QTreeView's search, step by step, with the same quirks, so that a key
// focuses the very node it always did: the typed text starts afresh after
// the keyboard input interval, and a repeated single character steps on to
// the next match. Only the visible rows count, in visual order; each group
// of siblings in view gives its first match from its top (from the start
// row in the start row's group, wrapping); the first of those at or below
// the start row wins, else the first above it.
void StructureTree::keyboardSearch(const QString& search) {
    const auto* structure = qobject_cast<const StructureModel*>(model());
    if (structure == nullptr) {
        QTreeView::keyboardSearch(search);
        return;
    }
    const int sections = structure->rowCount({});
    if (sections == 0) {
        return;
    }
    // Where each section's row stands among the rows in view (the tree hides
    // no row), and how many there are.
    std::vector<int> sectionAt(static_cast<std::size_t>(sections));
    int rows = 0;
    for (int section = 0; section < sections; ++section) {
        sectionAt[static_cast<std::size_t>(section)] = rows;
        const QModelIndex index = structure->index(section, 0, {});
        rows += 1 + (isExpanded(index) ? structure->rowCount(index) : 0);
    }
    const auto positionOf = [&](const QModelIndex& index) {
        const QModelIndex section = index.parent();
        if (!section.isValid()) {
            return sectionAt[static_cast<std::size_t>(index.row())];
        }
        return isExpanded(section)
                   ? sectionAt[static_cast<std::size_t>(section.row())] + 1 + index.row()
                   : -1;
    };
    const auto rowAt = [&](int position) {
        const auto sectionStart =
            std::upper_bound(sectionAt.begin(), sectionAt.end(), position) - 1;
        const QModelIndex section =
            structure->index(static_cast<int>(sectionStart - sectionAt.begin()), 0, {});
        return position == *sectionStart
                   ? section
                   : structure->index(position - *sectionStart - 1, 0, section);
    };

    const QModelIndex current = currentIndex();
    QModelIndex start = current.isValid() ? current : rowAt(0);
    bool skipRow = false;
    const bool timed = typedTime_.isValid();
    const qint64 elapsed = timed ? typedTime_.restart() : 0;
    if (!timed) {
        typedTime_.start();
    }
    if (search.isEmpty() || !timed || elapsed > QApplication::keyboardInputInterval()) {
        typed_ = search;
        skipRow = current.isValid();
    } else {
        typed_ += search;
    }
    bool sameKey = false;
    if (typed_.size() > 1) {
        sameKey = typed_.count(typed_.back()) == typed_.size();
        skipRow = skipRow || sameKey;
    }
    if (skipRow) {
        // The row below; the top after the last row, or after a row out of
        // view (a folded section's entry).
        const int below = positionOf(start) + 1;
        start = rowAt(below < rows ? below : 0);
    }
    const int startAt = positionOf(start);
    if (startAt < 0) {
        return; // the focused row is out of view
    }
    const QString text = sameKey ? QString(typed_.front()) : typed_;
    int bestBelow = -1;
    int bestAbove = -1;
    const auto searchGroup = [&](const QModelIndex& parent) {
        const int row =
            structure->findCaption(parent, parent == start.parent() ? start.row() : 0, text);
        if (row < 0) {
            return;
        }
        const int at = positionOf(structure->index(row, 0, parent));
        int& best = at < startAt ? bestAbove : bestBelow;
        best = best < 0 ? at : std::min(best, at);
    };
    searchGroup({});
    for (int section = 0; section < sections; ++section) {
        const QModelIndex index = structure->index(section, 0, {});
        if (isExpanded(index) && structure->rowCount(index) > 0) {
            searchGroup(index);
        }
    }
    const int found = bestBelow >= 0 ? bestBelow : bestAbove;
    if (found >= 0) {
        setCurrentIndex(rowAt(found));
    }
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

void StructureTree::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    viewport()->update(); // the focus frame goes
}

void StructureTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (current.isValid() != previous.isValid()) {
        viewport()->update(); // the focus frame goes or comes
    }
}

void StructureTree::reset() {
    widestRow_ = 0;
    QTreeView::reset();
    applyColumnWidth();
}

void StructureTree::updateGeometries() {
    applyColumnWidth(); // the pane may have changed its width
    QTreeView::updateGeometries();
}

void StructureTree::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        widestRow_ = 0;
    }
    QTreeView::changeEvent(event);
}

int StructureTree::rowWidth(const QModelIndex& index) const {
    int depth = rootIsDecorated() ? 1 : 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        ++depth;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return depth * indentation() + itemDelegateForIndex(index)->sizeHint(option, index).width();
}

void StructureTree::fitColumn() {
    if (model() == nullptr || header()->count() == 0) {
        return;
    }
    // Only the rows in view: what scrolls into view later widens it then.
    const int bottom = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        if (visualRect(index).top() >= bottom) {
            break;
        }
        widestRow_ = std::max(widestRow_, rowWidth(index));
    }
    applyColumnWidth();
}

void StructureTree::applyColumnWidth() {
    if (header()->count() == 0) {
        return;
    }
    const int width = std::max(widestRow_, viewport()->width());
    if (header()->sectionSize(0) != width) {
        header()->resizeSection(0, width);
    }
}

void StructureTree::paintEvent(QPaintEvent* event) {
    fitColumn();
    QTreeView::paintEvent(event);
    if (hasFocus() && !currentIndex().isValid()) {
        // Nothing else would show where the keyboard is: a frame in the
        // highlight colour, as the style outlines a focused field (its own
        // focus rectangle would tint the whole pane).
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    }
}

void StructureTree::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    if (hasFocus() && !currentIndex().isValid()) {
        viewport()->update(); // the frame stays put while the rows move
    }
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
    const std::optional<std::int32_t> payload =
        StructureModel::readPayload(node.isValid() ? node : vt->currentIndex());
    return payload ? QVariant(*payload) : QVariant();
}

std::int32_t VTGetNodeDataInt(const QTreeView* vt, const QModelIndex& node, int ptrOffset) {
    const QVariant data = VTGetNodeData(vt, node, ptrOffset);
    return data.isValid() ? data.toInt() : 0;
}

} // namespace yrt
