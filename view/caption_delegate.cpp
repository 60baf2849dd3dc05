#include "caption_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace yrt {

namespace {

// The colour of a mark's box: a third of the text's colour on the row's.
QColor markBox(const QColor& text, const QColor& row) {
    const auto blend = [](int a, int b) { return (a + b * 2) / 3; };
    return {blend(text.red(), row.red()), blend(text.green(), row.green()),
            blend(text.blue(), row.blue())};
}

} // namespace

CaptionDelegate::CaptionDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

ShownCaption CaptionDelegate::shownOf(const QModelIndex& index) {
    const QVariant head = index.data(CaptionHead::Role);
    if (head.canConvert<CaptionHead>()) {
        return shownCaption(head.value<CaptionHead>());
    }
    return shownCaption(captionHead(index.data(Qt::DisplayRole).toString()));
}

void CaptionDelegate::initStyleOption(QStyleOptionViewItem* option,
                                      const QModelIndex& index) const {
    setUp(option, index, shownOf(index));
}

void CaptionDelegate::setUp(QStyleOptionViewItem* option, const QModelIndex& index,
                            const ShownCaption& shown) {
    option->index = index;
    // The rows give no font, colour, check or icon of their own.
    option->features |= QStyleOptionViewItem::HasDisplay;
    option->text = boundedText(shown, option->fontMetrics);
    option->styleObject = nullptr;
}

QSize CaptionDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), widget);
}

void CaptionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const ShownCaption shown = shownOf(index);
    QStyleOptionViewItem item = option;
    setUp(&item, index, shown);
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();

    QPalette::ColorGroup group =
        (item.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && (item.state & QStyle::State_Active) == 0) {
        group = QPalette::Inactive;
    }
    const bool selected = (item.state & QStyle::State_Selected) != 0;
    const QColor text =
        item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor row = selected ? item.palette.color(group, QPalette::Highlight)
                                : item.palette.color(group, QPalette::Base);

    // Where the style puts an item's text: its text rectangle less a margin
    // on either side, the line in the middle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                           .adjusted(margin, 0, -margin, 0);
    const QString drawn =
        elidedCaption(shown, item.fontMetrics, item.textElideMode, std::max(area.width(), 0));

    // The style draws the row as for any item, with the caption elided
    // already.
    QStyleOptionViewItem elided = item;
    elided.text = drawn;
    elided.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &elided, painter, widget);

    // The marks that elision kept, as far as it kept them, drawn again on
    // their boxes over the style's text: the text laid out as the style lays
    // it out, only the boxes painted.
    const qsizetype kept =
        std::mismatch(drawn.begin(), drawn.end(), shown.text.begin(), shown.text.end()).first -
        drawn.begin();
    QList<QTextLayout::FormatRange> boxes;
    for (const ShownCaption::Mark& mark : shown.marks) {
        if (mark.start >= kept) {
            break;
        }
        QTextLayout::FormatRange box;
        box.start = static_cast<int>(mark.start);
        box.length = static_cast<int>(std::min(mark.length, kept - mark.start));
        box.format.setBackground(markBox(text, row));
        box.format.setForeground(text);
        boxes.append(box);
    }
    if (boxes.isEmpty()) {
        return;
    }
    QTextLayout layout(drawn, item.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(item.direction);
    textOption.setAlignment(QStyle::visualAlignment(item.direction, item.displayAlignment));
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(area.width());
    }
    layout.endLayout();
    const qreal top = area.top() + (area.height() - (line.isValid() ? line.height() : 0)) / 2;
    painter->save();
    painter->setPen(Qt::transparent); // the text outside the boxes is the style's
    // Within the row, as the style draws an item: marks stacked high stay
    // off the rows around.
    painter->setClipRect(item.rect, Qt::IntersectClip);
    layout.draw(painter, QPointF(area.left(), top), boxes);
    painter->restore();
}

} // namespace yrt
