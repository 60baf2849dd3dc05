#pragma once

#include "caption_marks.h"

#include <QStyledItemDelegate>

namespace yrt {

// Draws and measures a row by its caption's head (caption_head.h), read
// through CaptionHead::Role, so that a row costs what it shows whatever its
// caption holds; a model without that role shows the head of its display
// text. The caption is elided in the view's mode (caption_marks.h), each
// mark drawn on a box of its own; all else is the style's, as for any item.
class CaptionDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit CaptionDelegate(QObject* parent = nullptr);

    // What a row of this model shows.
    [[nodiscard]] static ShownCaption shownOf(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

  protected:
    // What QStyledItemDelegate sets up, but for the text: the caption's
    // bounded text, never the whole display text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    static void setUp(QStyleOptionViewItem* option, const QModelIndex& index,
                      const ShownCaption& shown);
};

} // namespace yrt
