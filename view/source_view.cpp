#include "source_view.h"

namespace yrt {

SourceView::SourceView(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);

    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    showSelection(false);
}

void SourceView::setDisplayText(const QString& text) {
    const bool same = document()->isModified() ? toPlainText() == text : shown_ == text;
    if (same) {
        return;
    }
    shown_ = text;
    setPlainText(text);
}

void SourceView::showSelection(bool visible) {
    QPalette colours = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QPalette& system = QPalette();
        colours.setColor(group, QPalette::Highlight,
                         visible ? system.color(group, QPalette::Highlight)
                                 : system.color(group, QPalette::Base));
        colours.setColor(group, QPalette::HighlightedText,
                         visible ? system.color(group, QPalette::HighlightedText)
                                 : system.color(group, QPalette::Text));
    }
    setPalette(colours);
}

void SourceView::focusInEvent(QFocusEvent* event) {
    showSelection(true);
    QPlainTextEdit::focusInEvent(event);
}

void SourceView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    showSelection(false);
}

} // namespace yrt
