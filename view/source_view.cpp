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
    connect(document(), &QTextDocument::contentsChanged, this, [this] { changedSince_ = true; });
}

void SourceView::setDisplayText(const QString& text) {
    if (!changedSince_ && shown_ == text) {
        return;
    }
    shown_ = text;
    setPlainText(text);
    changedSince_ = false;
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
