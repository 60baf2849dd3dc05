#pragma once

#include <QPointer>
#include <QWidget>

namespace yrt {

// The bar between the tree and the source view. It does not move anything
// itself: a drag shows a line where the bar would go, and the release reports
// the tree width that the window then applies.
//
// Rules: the widest tree allowed is the parent's width minus 35 (this bar and
// 30 pixels left for the source view), fixed when the drag starts; a width of
// 30 or less snaps to 0; Escape cancels the drag.
class StructureSplitter : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kThickness = 5;
    static constexpr int kMinimumSize = 30;

    explicit StructureSplitter(QWidget* parent);

    // The width a drag that started at startWidth and moved by delta proposes.
    static int proposedWidth(int startWidth, int delta, int maximumWidth);

    [[nodiscard]] bool isDragging() const { return dragging_; }

  signals:
    void treeWidthChosen(int width);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void endDrag();

    bool dragging_ = false;
    int startX_ = 0;
    int startWidth_ = 0;
    int maximumWidth_ = 0;
    int proposed_ = 0;
    QPointer<QWidget> line_;
};

} // namespace yrt
