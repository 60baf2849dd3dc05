/*
 * Presents the source view to Qt's accessibility as an editable text. The adapter keeps no text or
 * state of its own: each query reads the widget, and edits and caret moves go through the view's
 * own calls. Incoming int offsets pass through toPosition, which bounds them to the text, and
 * outgoing positions pass through clampOffset. The calls for text at, before and after an offset
 * share rangeOf to find a range and give to answer with it. The factory at the end makes the
 * adapter once it is installed.
 */
#include "source_view_accessible.h"

#include "source_view.h"
#include "text_boundaries.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>

namespace yrt {

namespace {

// The view as Qt's accessibility sees an editable text. Offsets are UTF-16
// units, as in the view.
class SourceViewAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
  public:
    explicit SourceViewAccessible(SourceView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The text interfaces are separate base classes at their own addresses within the object. The
    // result travels as void*, so each cast must pick the matching base first; a plain this would
    // point callers at the wrong one.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    [[nodiscard]] QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) {
            // Built whole on each call, with line ends as lfText writes them. text(start, end)
            // reads the units as stored, so offsets must not be used to index this string.
            return view()->toPlainText();
        }
        return QAccessibleWidget::text(type);
    }

    // --- selection and caret
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && view()->hasSelection()) {
            *start = clampOffset(view()->selectionStart());
            *end = clampOffset(view()->selectionEnd());
        }
    }
    [[nodiscard]] int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) {
            view()->setCaretPosition(view()->caretPosition());
        }
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) {
            // start becomes the anchor and end the caret, so a start after the end selects
            // backwards.
            view()->setSelection(toPosition(start), toPosition(end));
        }
    }
    [[nodiscard]] int cursorPosition() const override {
        return clampOffset(view()->caretPosition());
    }
    void setCursorPosition(int position) override {
        view()->setCaretPosition(toPosition(position));
    }

    // --- text
    [[nodiscard]] QString text(int start, int end) const override {
        // A start past the end gives an empty string, since textRange lowers it to the end: 5 and
        // 3 read [3, 3).
        return view()->textRange(toPosition(start), toPosition(end));
    }
    [[nodiscard]] int characterCount() const override { return clampOffset(view()->textLength()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        const boundaries::Range range = rangeOf(toPosition(offset), boundary);
        return give(range, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override {
        const boundaries::Range at = rangeOf(toPosition(offset), boundary);
        // Positions are unsigned, so at.start - 1 would wrap round at the beginning of the text.
        if (at.start == 0) {
            return give({0, 0}, start, end);
        }
        // The unit just before this range lies in the previous one. In "ab\ncd", the paragraph at
        // offset 4 is [3, 5), so position 2 is looked up and gives [0, 3).
        return give(rangeOf(at.start - 1, boundary), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override {
        const boundaries::Range at = rangeOf(toPosition(offset), boundary);
        if (at.end >= view()->textLength()) {
            const int length = characterCount();
            return give({static_cast<std::size_t>(length), static_cast<std::size_t>(length)}, start,
                        end);
        }
        return give(rangeOf(at.end, boundary), start, end);
    }

    [[nodiscard]] QRect characterRect(int offset) const override {
        const QRect inViewport = view()->characterRect(toPosition(offset));
        if (inViewport.isNull()) {
            return {};
        }
        return {view()->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size()};
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        // positionAt gives the nearest place even for a point outside the text, so points off the
        // viewport are turned away first.
        if (!view()->viewport()->rect().contains(local)) {
            return -1;
        }
        return clampOffset(view()->positionAt(local));
    }
    void scrollToSubstring(int start, int end) override {
        (void)end;
        // The view scrolls to its caret, so the caret moves to start and a selection collapses
        // with it.
        view()->setCaretPosition(toPosition(start));
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    // --- editing, as the user edits: undoable
    void deleteText(int start, int end) override {
        view()->setSelection(toPosition(start), toPosition(end));
        view()->deleteSelection();
    }
    void insertText(int offset, const QString& text) override {
        // Collapses the selection first, as insertText would otherwise replace what is selected.
        view()->setCaretPosition(toPosition(offset));
        view()->insertText(text);
    }
    void replaceText(int start, int end, const QString& text) override {
        // Selecting and then inserting makes one edit in the history; a deletion followed by an
        // insertion would record two.
        view()->setSelection(toPosition(start), toPosition(end));
        view()->insertText(text);
    }

  private:
    // The cast holds because the constructor takes nothing but a SourceView.
    [[nodiscard]] SourceView* view() const { return static_cast<SourceView*>(widget()); }

    [[nodiscard]] static int clampOffset(std::size_t position) {
        return static_cast<int>(std::min<std::size_t>(position, INT_MAX));
    }
    [[nodiscard]] std::size_t toPosition(int offset) const {
        // With 10 units of text, -1 and 12 both become 10.
        if (offset < 0) {
            return view()->textLength(); // -1 stands for the end
        }
        return std::min(static_cast<std::size_t>(offset), view()->textLength());
    }
    QString give(boundaries::Range range, int* start, int* end) const {
        *start = clampOffset(range.start);
        *end = clampOffset(range.end);
        return view()->textRange(range.start, range.end);
    }

    // The character, word, sentence, line (row) or paragraph (line of the
    // text, with its line end) at position.
    [[nodiscard]] boundaries::Range rangeOf(std::size_t position,
                                            QAccessible::TextBoundaryType boundary) const {
        const PieceTable& text = view()->text();
        switch (boundary) {
        case QAccessible::CharBoundary:
            return {position, std::max(position, boundaries::nextCharacter(text, position))};
        case QAccessible::WordBoundary:
            return boundaries::wordAt(text, position);
        case QAccessible::SentenceBoundary:
            return sentenceAt(position);
        case QAccessible::LineBoundary:
            return view()->rowAt(position);
        case QAccessible::ParagraphBoundary: {
            const std::size_t end = text.lineEnd(position);
            // Counting the line end in makes this end the start of the next paragraph; without it
            // textAfterOffset would find the same line again.
            return {text.lineStart(position), end + text.lineEndLength(end)};
        }
        case QAccessible::NoBoundary:
            return {0, text.size()};
        }
        return {position, position};
    }

    // A sentence, found within the line around position.
    [[nodiscard]] boundaries::Range sentenceAt(std::size_t position) const {
        // Bounds the text copied and searched in a very long line; a sentence reaching beyond the
        // window is cut at its edge.
        constexpr std::size_t kReach = 4096;
        const PieceTable& text = view()->text();
        const std::size_t lineStart = text.lineStart(position);
        const std::size_t lineEnd = text.lineEnd(position);
        // For a line starting at 2000, position 10000 gives 5904, while position 3000 gives 2000.
        // Comparing the distance first keeps the subtraction from wrapping.
        const std::size_t from = position - lineStart > kReach ? position - kReach : lineStart;
        const std::size_t to = std::min(lineEnd, position + kReach);
        const QString window = view()->textRange(from, to);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, window);
        finder.setPosition(static_cast<qsizetype>(position - from));
        // A position already on a boundary starts its own sentence. In "One. Two.", positions 5
        // and 6 both give [5, 9).
        qsizetype start = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
        qsizetype end = finder.toNextBoundary();
        // The finder answers -1 when there is no boundary in that direction; the window's edge
        // then stands in.
        start = std::max<qsizetype>(start, 0);
        end = end < 0 ? window.size() : end;
        return {from + static_cast<std::size_t>(start), from + static_cast<std::size_t>(end)};
    }
};

QAccessibleInterface* sourceViewFactory(const QString& className, QObject* object) {
    // Qt also asks with the names of an object's base classes, so a subclass of SourceView gets
    // this adapter too.
    if (className == QLatin1String(SourceView::staticMetaObject.className()) &&
        object->isWidgetType()) {
        // Qt's accessibility cache owns it.
        return new SourceViewAccessible(static_cast<SourceView*>(object));
    }
    return nullptr;
}

} // namespace

void installSourceViewAccessibility() {
    // Initialising the static runs the lambda once, so later calls register nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(sourceViewFactory);
        return true;
    }();
    (void)installed;
}

} // namespace yrt
