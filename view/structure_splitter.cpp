/*
 * A bar the user drags to choose the width of the pane on its left. It resizes nothing itself: a
 * press shows a line over the parent, moves shift only that line, and the release emits the chosen
 * width for others to apply. Escape ends the drag without a signal. The bar's own x serves as the
 * current width, so the pane must begin at the parent's left edge.
 */
#include "structure_splitter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace yrt {

namespace {

// The patterned line that stands in for the bar while it is dragged.
class DragLine : public QWidget {
  public:
    explicit DragLine(QWidget* parent) : QWidget(parent) {
        // The line lies under the pointer during a drag and must not become the target of mouse
        // events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), QBrush(palette().color(QPalette::WindowText), Qt::Dense4Pattern));
    }
};

} // namespace

StructureSplitter::StructureSplitter(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
}

// The maximum is applied first, so when it is itself no more than kMinimumSize the result is 0.
// Start 200 and delta 50 with maximum 230 give 230, if kMinimumSize is smaller.
int StructureSplitter::proposedWidth(int startWidth, int delta, int maximumWidth) {
    const int wanted = std::min(startWidth + delta, maximumWidth);
    return wanted <= kMinimumSize ? 0 : wanted;
}

void StructureSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || dragging_) {
        return;
    }
    dragging_ = true;
    startX_ = event->globalPosition().toPoint().x();
    startWidth_ = x();
    // Leaves room for the bar and kMinimumSize to the right of it.
    maximumWidth_ = parentWidget()->width() - kThickness - kMinimumSize;
    // A release without a move then reports the present width.
    proposed_ = startWidth_;
    if (!line_) {
        line_ = new DragLine(parentWidget()); // owned by the window
        line_->setObjectName(objectName() + QStringLiteral("Line"));
    }
    line_->setGeometry(x(), y(), kThickness, height());
    line_->raise();
    line_->show();
    grabMouse();
    // The bar takes no focus, so this grab is what brings Escape to it. endDrag has to release
    // both grabs.
    grabKeyboard();
}

void StructureSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        return;
    }
    const int delta = event->globalPosition().toPoint().x() - startX_;
    proposed_ = proposedWidth(startWidth_, delta, maximumWidth_);
    line_->move(proposed_, y());
}

void StructureSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        return;
    }
    // The drag is over before the signal goes out, so receivers find the line hidden and the grabs
    // released.
    const int chosen = proposed_;
    endDrag();
    emit treeWidthChosen(chosen);
}

void StructureSplitter::keyPressEvent(QKeyEvent* event) {
    if (dragging_ && event->key() == Qt::Key_Escape) {
        endDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StructureSplitter::endDrag() {
    dragging_ = false;
    if (line_) {
        line_->hide();
    }
    releaseKeyboard();
    releaseMouse();
}

void StructureSplitter::paintEvent(QPaintEvent* /*event*/) {
    // A raised bevel, as a splitter bar is drawn.
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // For a splitter, horizontal means panes side by side, which makes the bar itself upright.
    option.state |= QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}

} // namespace yrt
