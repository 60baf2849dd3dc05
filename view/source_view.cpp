#include "source_view.h"

#include <sys/mman.h>

#include <algorithm>
#include <limits>
#include <new>

namespace yrt {

std::size_t SourceView::memoryToShow(std::u16string_view text) {
    // The document makes a block of every line: CR, LF, CR LF, the paragraph
    // separator and its two frame marks each end one.
    std::size_t lines = 1;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t c = text[i];
        if (c == u'\n' || c == u'\u2029' || c == u'\ufdd0' || c == u'\ufdd1') {
            ++lines;
        } else if (c == u'\r') {
            ++lines;
            if (i + 1 < size && text[i + 1] == u'\n') {
                ++i;
            }
        }
    }
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (size > (kMax - kBytesHeadroom) / (kBytesPerUnit + kBytesPerLine)) {
        return kMax; // lines <= size + 1, so nothing below can overflow otherwise
    }
    return size * kBytesPerUnit + lines * kBytesPerLine + kBytesHeadroom;
}

void SourceView::ensureMemoryToShow(std::u16string_view text) {
    const std::size_t bytes = memoryToShow(text);
    // Mapped, not touched: a limit on the address space and strict commit
    // accounting both refuse the mapping itself, as they would refuse Qt's
    // allocations later. Touching the pages would prove nothing more under
    // an overcommitting kernel, which never refuses a page fault but ends
    // the process instead.
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) {
        throw std::bad_alloc();
    }
    munmap(room, bytes);
}

SourceView::SourceView(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setAccessibleName(QStringLiteral("Source"));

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
    const std::u16string_view text(prepared_.data.get(), length);
    try {
        ensureMemoryToShow(text);
    } catch (const std::bad_alloc&) {
        // Give back the buffer it came in: the text shown stays in the other.
        prepared_ = {};
        throw;
    }
    // The document copies the text; the buffer stays ours.
    setPlainText(QString::fromRawData(reinterpret_cast<const QChar*>(prepared_.data.get()),
                                      static_cast<qsizetype>(length)));
    std::swap(shown_, prepared_);
    changedSince_ = false;
}

void SourceView::setDisplayText(const QString& text) {
    const auto length = static_cast<std::size_t>(text.size());
    // Goes through the same buffer as a text written there directly, so one path covers scanning,
    // comparing and the memory test.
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
