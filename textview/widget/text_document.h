#pragma once

#include "byte_buffer.h"
#include "edit_history.h"
#include "piece_table.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

namespace yrt {

// The text with every line end as LF, as it leaves the editor.
[[nodiscard]] QString lfText(const TextSnapshot& snapshot);

// A QString's units as they are, for the edits below.
[[nodiscard]] inline std::u16string_view utf16Of(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()),
            static_cast<std::size_t>(text.size())};
}

// The text a document was given last, exactly as it came in: its units, or
// its bytes and the table that reads them. A view of the document's buffer,
// valid until the document takes another text.
class DisplayedText {
  public:
    explicit DisplayedText(OriginalText text) : text_(std::move(text)) {}

    [[nodiscard]] std::size_t size() const { return text_.size; }
    [[nodiscard]] bool empty() const { return text_.size == 0; }
    // Where the text lies, to tell buffers apart.
    [[nodiscard]] const void* data() const {
        return text_.bytes != nullptr ? static_cast<const void*>(text_.bytes)
                                      : static_cast<const void*>(text_.units);
    }
    [[nodiscard]] bool operator==(std::u16string_view other) const;
    // The units, copied.
    [[nodiscard]] std::u16string units() const;

  private:
    OriginalText text_;
};

// The text a source view shows and edits, without the view: the text,
// its undo history and its selection, and the edits made to the selection.
// Whatever shows it follows it by its signals.
//
// It holds a text once: the buffer its caller decodes a text into is the
// text, and what the user types goes into a piece table over it.
//
// Text comes in whole. The document keeps two buffers that it reuses: the
// text it holds, and one the next text is decoded into (prepareText), so that
// a large text shown again and again costs no fresh memory each time. A
// buffer that a copy on the clipboard still holds is left to it, and the
// next text goes into a fresh one.
class TextDocument : public QObject {
    Q_OBJECT
  public:
    // What showing a text takes beyond its buffer: the index of its line ends
    // (8 bytes a line, asked for as they are found), for lines longer than
    // Rows::kWholeLine their break opportunities and every eighth row
    // start (an eighth of a byte a unit, and at most a byte a unit more for
    // rows a character wide), their measure in the font (a copy of the line
    // for the threads that measure it, and a flag, a width and a glyph a
    // unit: 11 bytes, and a byte more for levels and items), and the rows
    // laid out for the screen.
    static constexpr std::size_t kBytesPerLongLineUnit = 14;
    static constexpr std::size_t kBytesHeadroom = std::size_t{16} << 20;

    explicit TextDocument(QObject* parent = nullptr);
    ~TextDocument() override;
    Q_DISABLE_COPY_MOVE(TextDocument)

    // The memory showing a text of units UTF-16 units takes beyond its
    // buffer, with longUnits of them in long lines; saturated at the largest
    // size_t.
    [[nodiscard]] static std::size_t memoryToShow(std::size_t units, std::size_t longUnits);
    // Throws std::bad_alloc when the process cannot have that much memory
    // now; touches nothing.
    static void ensureMemory(std::size_t bytes);

    // Room for a text of up to units UTF-16 units, to be written by the
    // caller and then taken with showPreparedText. Throws std::bad_alloc.
    char16_t* prepareText(std::size_t units);
    // Room for a text of up to count bytes of a single-byte code page, to be
    // taken with showPreparedBytes: held as bytes, half the memory of units.
    // Throws std::bad_alloc.
    char* prepareBytes(std::size_t count);

    // Takes the first length units of the prepared text, up to its first
    // U+0000. A text equal to the one held leaves the document as it is
    // (selection, undo). When the memory to show it is not there, throws
    // std::bad_alloc and keeps the text held before.
    void showPreparedText(std::size_t length);
    // The same for the first length prepared bytes, each the unit table
    // gives it. A table that reads a byte other than LF, CR or 0 as a line
    // end or U+0000, or reads those three as anything else, has its text
    // held as units instead.
    void showPreparedBytes(std::size_t length, const ByteTable& table);

    // The same for a ready string.
    void setDisplayText(const QString& text);

    // The text set last, exactly as it came in, up to its first U+0000.
    [[nodiscard]] DisplayedText displayText() const;

    // The text as it stands, edits included, every line end as LF, as
    // copying it all gives it; text() and textRange() give it unit for unit.
    [[nodiscard]] QString toPlainText() const;
    [[nodiscard]] std::size_t textLength() const { return text_.size(); }
    [[nodiscard]] const PieceTable& text() const { return text_; }
    // The units of [from, to) as they stand.
    [[nodiscard]] QString textRange(std::size_t from, std::size_t to) const;

    // The caret and the other end of the selection.
    [[nodiscard]] const TextSelection& selection() const { return selection_; }
    [[nodiscard]] std::size_t caretPosition() const { return selection_.position; }
    [[nodiscard]] std::size_t anchorPosition() const { return selection_.anchor; }
    [[nodiscard]] bool hasSelection() const { return selection_.anchor != selection_.position; }
    [[nodiscard]] std::size_t selectionStart() const;
    [[nodiscard]] std::size_t selectionEnd() const;
    // Selects from anchor to position (the caret), both moved to the nearest
    // place the caret may stand. A change ends the typing run.
    void setSelection(std::size_t anchor, std::size_t position);
    void setCaretPosition(std::size_t position) { setSelection(position, position); }
    // The selected text, every line end as LF, as copying gives it.
    [[nodiscard]] QString selectedText() const;

    [[nodiscard]] bool isUndoAvailable() const { return history_.canUndo(); }
    [[nodiscard]] bool isRedoAvailable() const { return history_.canRedo(); }

    // Edits: [from, to) becomes with; the caret goes after it. kind says how
    // the history may merge it with the edit before.
    void replace(std::size_t from, std::size_t to, std::u16string_view with,
                 EditHistory::Kind kind);
    // The same for a QString: one of kTakenWhole units or more is taken as it
    // is, shared with the caller and never copied (a paste of 1 GiB costs
    // the scan of its line ends).
    static constexpr std::size_t kTakenWhole = std::size_t{1} << 20;
    void replaceWithString(std::size_t from, std::size_t to, const QString& with,
                           EditHistory::Kind kind);
    // Replaces the selection by text, as typing or pasting does: a character
    // or two without a line end is typing, and merges with the run before.
    void insertText(const QString& text);
    // Replaces the selection by a copy, as copying gave it (every line end as
    // LF), made straight into the typed text with no string in between; as
    // insertText has it when asInsertText (nothing then for no text).
    void insertCopy(const TextSnapshot& copy, bool asInsertText);
    // Deletes the selection.
    void deleteSelection();
    void undo();
    void redo();

  signals:
    // [from, to) is about to be replaced by an edit (not an undo or redo):
    // what it takes away can still be read.
    void aboutToReplace(std::size_t from, std::size_t to);
    // [from, from + removed) became [from, from + inserted); the selection
    // and the history already stand after it. lineEndsTouched says whether a
    // line end went, came or met another one at the edit's edges.
    void edited(std::size_t from, std::size_t removed, std::size_t inserted, bool lineEndsTouched);
    // A new text in place of the old one, with no selection and no history.
    void reset();
    void textChanged();
    void selectionChanged();
    void cursorPositionChanged();

  private:
    struct TextBuffer {
        ByteBuffer bytes;
        std::size_t capacity = 0; // bytes
        [[nodiscard]] char16_t* data() { return reinterpret_cast<char16_t*>(bytes.data()); }
        [[nodiscard]] const char16_t* data() const {
            return reinterpret_cast<const char16_t*>(bytes.data());
        }
        [[nodiscard]] unsigned char* byteData() {
            return reinterpret_cast<unsigned char*>(bytes.data());
        }
    };

    // The prepared buffer with room for count bytes.
    char* prepareRoom(std::size_t count);
    // Shows the prepared text, of units or bytes (table), whose line ends
    // and length the scan found.
    void showPrepared(std::size_t length, std::shared_ptr<const ByteTable> table,
                      LineEndIndex ends);

    // An edit of [from, to) by what append() adds to the typed text and
    // returns as pieces; bringsLineEnd says whether it holds a line end.
    template <class Append>
    void replaceBy(std::size_t from, std::size_t to, bool bringsLineEnd, Append&& append,
                   EditHistory::Kind kind);
    // Puts pieces of the text's buffers in place of [from, to), for undo and redo.
    [[nodiscard]] bool applyPieces(std::size_t from, std::size_t to,
                                   const PieceTable::Pieces& pieces, std::size_t length);
    [[nodiscard]] bool hasLineEnd(std::size_t from, std::size_t to) const;
    void tellChanged();

    // Never null; shared with the piece table and with copies of the text.
    std::shared_ptr<TextBuffer> shown_;    // the text set last
    std::shared_ptr<TextBuffer> prepared_; // the next one
    std::size_t shownLength_ = 0;
    std::shared_ptr<const ByteTable> shownTable_; // when the text set last is bytes
    PieceTable text_;
    EditHistory history_;
    TextSelection selection_;
};

} // namespace yrt
