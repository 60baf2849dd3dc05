#pragma once

#include <QElapsedTimer>
#include <QTreeView>

#include <cstdint>
#include <memory>

class QStyle;

namespace yrt {

// The structure tree's behaviour on top of QTreeView:
// - a left press moves the focus only on a node's caption, never beside it,
//   below the nodes or with another button; a double-click on a section's
//   caption folds it;
// - Backspace goes from an entry to its section; with no focused node, Down,
//   Home, Left, Right and Page Up go to the first node, Up, End and Page Down
//   to the last; "/" collapses a section;
// - the tree never focuses a node by itself, not even when it gains the
//   keyboard focus;
// - files dragged over it are refused here and do not reach the window;
// - captions are cut only past what a row can show (caption_head.h): the
//   column grows to the widest row that has been in view, and the tree
//   scrolls sideways when that is wider than the pane (measuring only the
//   rows in view, and only their captions' heads, keeps a million rows and
//   a million-character name fast);
// - with the keyboard focus but no focused node, a focus frame shows it;
// - type-to-find focuses the node QTreeView's own search would, but over a
//   StructureModel it asks the model for the matches of each group of
//   siblings (findCaption), so a million entries answer at once.
// It is drawn in the application's style, with connecting lines added
// where that style draws none.
class StructureTree : public QTreeView {
    Q_OBJECT
  public:
    explicit StructureTree(QWidget* parent = nullptr);
    ~StructureTree() override;
    StructureTree(const StructureTree&) = delete;
    StructureTree& operator=(const StructureTree&) = delete;

    // Where a node's caption is drawn, in viewport coordinates.
    [[nodiscard]] QRect captionRect(const QModelIndex& index) const;

    void reset() override;
    void keyboardSearch(const QString& search) override;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

  private:
    [[nodiscard]] bool onCaption(const QPoint& position) const;
    [[nodiscard]] QModelIndex lastVisible() const;
    // Widens the column to the rows in view, and to the pane.
    void fitColumn();
    // The column as wide as the widest row measured, and at least the pane.
    void applyColumnWidth();
    [[nodiscard]] int rowWidth(const QModelIndex& index) const;

    std::unique_ptr<QStyle> lineStyle_; // the application's, with connecting lines
    int widestRow_ = 0;                 // of the rows that have been in view
    QString typed_;                     // type-to-find's text so far
    QElapsedTimer typedTime_;           // since the last key typed to find
};

// A node's payload: slot ptrOffset of its data, the focused node's when
// node is invalid, nothing when there is none either.
QVariant VTGetNodeData(const QTreeView* vt, const QModelIndex& node, int ptrOffset);
// The same slot as a signed 32-bit integer; nothing reads as 0.
std::int32_t VTGetNodeDataInt(const QTreeView* vt, const QModelIndex& node, int ptrOffset);

} // namespace yrt
