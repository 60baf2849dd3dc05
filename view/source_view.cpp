#include "source_view.h"

#include <algorithm>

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

SourceView::~SourceView() = default;

char16_t* SourceView::prepareText(std::size_t units) {
    if (prepared_.capacity < units) {
        prepared_.data = std::make_unique_for_overwrite<char16_t[]>(units);
        prepared_.capacity = units;
    }
    return prepared_.data.get();
}

void SourceView::showPreparedText(std::size_t length) {
    prepared_.length = length;
    if (!changedSince_ && shown_.length == length &&
        std::equal(shown_.data.get(), shown_.data.get() + length, prepared_.data.get())) {
        return;
    }
    // The document copies the text; the buffer stays ours.
    setPlainText(QString::fromRawData(reinterpret_cast<const QChar*>(prepared_.data.get()),
                                      static_cast<qsizetype>(length)));
    std::swap(shown_, prepared_);
    changedSince_ = false;
}

void SourceView::setDisplayText(const QString& text) {
    const auto length = static_cast<std::size_t>(text.size());
    std::copy_n(reinterpret_cast<const char16_t*>(text.constData()), length, prepareText(length));
    showPreparedText(length);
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
