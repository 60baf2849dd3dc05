#pragma once

#include "byte_buffer.h"
#include "edit_history.h"
#include "piece_table.h"
#include "rows.h"
#include "text_boundaries.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QMimeData>
#include <QPoint>
#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QMenu;

namespace yrt {

// What the source view puts on the clipboard and the primary selection: a
// snapshot of the selection, made into text only when a program asks for
// it (our own paste takes the pieces instead), so that copying costs
// nothing whatever its size. What it makes goes to the one who asked; it
// keeps none of it.
class CopiedText : public QMimeData {
    Q_OBJECT
  public:
    explicit CopiedText(TextSnapshot snapshot);

    [[nodiscard]] const TextSnapshot& snapshot() const { return snapshot_; }
    // How many times the text was made, for tests.
    [[nodiscard]] std::size_t conversions() const { return conversions_; }

    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& mimeType) const override;

  protected:
    [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

  private:
    TextSnapshot snapshot_;
    mutable std::size_t conversions_ = 0;
};

// The source view: an editable plain-text view that wraps at its right
// edge, has no scroll bars, passes Tab on to the next control and hides its
// selection while it does not have the focus. Nothing it holds is saved.
//
// It holds a text once: the buffer its caller decodes a text into is the text, and
// what the user types goes into a piece table over it. Only the rows on the
// screen are laid out, so showing, scrolling and typing cost what the screen
// shows, whatever the text's size; a jump that crosses a long line goes
// through that line once.
//
// Text comes in whole. The view keeps two buffers that it reuses: the text it
// shows, and one the next text is decoded into (prepareText), so that a large
// text shown again and again costs no fresh memory each time. A buffer that
// a copy on the clipboard still holds is left to it, and the next text goes
// into a fresh one.
class SourceView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    // What showing a text takes beyond its buffer: the index of its line ends
    // (8 bytes a line, asked for as they are found), for lines longer than
    // Rows::kWholeLine their break opportunities and every eighth row
    // start (an eighth of a byte a unit, and at most a byte a unit more for
    // rows a character wide), and the rows laid out for the screen.
    static constexpr std::size_t kBytesPerLongLineUnit = 2;
    static constexpr std::size_t kBytesHeadroom = std::size_t{16} << 20;
    // The gap between the frame and the text, as Qt's plain text fields keep it.
    static constexpr int kMargin = 4;

    explicit SourceView(QWidget* parent = nullptr);
    ~SourceView() override;

    // The memory showing a text of units UTF-16 units takes beyond its
    // buffer, with longUnits of them in long lines; saturated at the largest
    // size_t.
    [[nodiscard]] static std::size_t memoryToShow(std::size_t units, std::size_t longUnits);
    // Throws std::bad_alloc when the process cannot have that much memory
    // now; touches nothing.
    static void ensureMemory(std::size_t bytes);

    // Room for a text of up to units UTF-16 units, to be written by the
    // caller and then shown with showPreparedText. Throws std::bad_alloc.
    char16_t* prepareText(std::size_t units);

    // Shows the first length units of the prepared text, up to its first
    // U+0000. A text equal to the one the view holds leaves it as it is
    // (caret, selection, scroll, undo). When the memory to show it is not
    // there, throws std::bad_alloc and keeps the text shown before.
    void showPreparedText(std::size_t length);

    // The same for a ready string.
    void setDisplayText(const QString& text);

    // The text set last, exactly as it came in, up to its first U+0000.
    [[nodiscard]] std::u16string_view displayText() const { return {shownText(), shownLength_}; }

    // The text as it stands, edits included, every line end as LF, as
    // copying it all gives it; text() and textRange() give it unit for unit.
    [[nodiscard]] QString toPlainText() const;
    [[nodiscard]] std::size_t textLength() const { return text_.size(); }
    [[nodiscard]] const PieceTable& text() const { return text_; }

    // The caret and the other end of the selection.
    [[nodiscard]] std::size_t caretPosition() const { return selection_.position; }
    [[nodiscard]] std::size_t anchorPosition() const { return selection_.anchor; }
    [[nodiscard]] bool hasSelection() const { return selection_.anchor != selection_.position; }
    [[nodiscard]] std::size_t selectionStart() const;
    [[nodiscard]] std::size_t selectionEnd() const;
    // Selects from anchor to position (the caret), both moved to the nearest
    // place the caret may stand, and scrolls to the caret.
    void setSelection(std::size_t anchor, std::size_t position);
    void setCaretPosition(std::size_t position) { setSelection(position, position); }
    // The selected text, every line end as LF, as copying gives it.
    [[nodiscard]] QString selectedText() const;
    // The units of [from, to) as they stand.
    [[nodiscard]] QString textRange(std::size_t from, std::size_t to) const;

    // Whether a jump or the screen waits for rows of a long line that are not
    // known yet (the screen shown before stays meanwhile).
    [[nodiscard]] bool waitingForRows() const { return pendingJump_.has_value() || screenWaiting_; }

    // The start of the first row shown.
    [[nodiscard]] std::size_t firstShownPosition() const { return top_; }
    // Where the caret is drawn, in the viewport.
    [[nodiscard]] QRect caretRect();
    // The place for the caret nearest to a point of the viewport.
    [[nodiscard]] std::size_t positionAt(QPoint point);
    // Where the unit at position is drawn, in the viewport; empty when it is
    // not on the screen.
    [[nodiscard]] QRect characterRect(std::size_t position);
    // The row the position is in: [start, end) of the text.
    [[nodiscard]] boundaries::Range rowAt(std::size_t position);

    [[nodiscard]] bool isUndoAvailable() const { return history_.canUndo(); }
    [[nodiscard]] bool isRedoAvailable() const { return history_.canRedo(); }

    // For tests and benchmarks: the rows this view's layout works with.
    [[nodiscard]] Rows& rows() { return rows_; }
    // The menu the view shows for a right click, made anew.
    [[nodiscard]] QMenu* createContextMenu(QWidget* parent);

  public slots:
    void selectAll();
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();
    // Replaces the selection by text, as typing or pasting does.
    void insertText(const QString& text);
    // Deletes the selection.
    void deleteSelection();

  signals:
    void textChanged();
    void selectionChanged();
    void cursorPositionChanged();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  private:
    struct TextBuffer {
        ByteBuffer bytes;
        std::size_t capacity = 0; // units
        [[nodiscard]] char16_t* data() { return reinterpret_cast<char16_t*>(bytes.data()); }
        [[nodiscard]] const char16_t* data() const {
            return reinterpret_cast<const char16_t*>(bytes.data());
        }
    };
    // A row on the screen and where it is drawn.
    struct ShownRow {
        Row row;
        qreal y = 0;
        qreal height = 0;
    };
    enum class Unit : unsigned char { Character, Word, Line };

    [[nodiscard]] const char16_t* shownText() const { return shown_->data(); }
    [[nodiscard]] qreal textWidth() const;

    // Edits: [from, to) becomes with; the caret goes after it.
    void replace(std::size_t from, std::size_t to, std::u16string_view with,
                 EditHistory::Kind kind);
    // The same for what append() adds to the typed text and returns as
    // pieces; bringsLineEnd says whether it holds a line end.
    template <class Append>
    void replaceBy(std::size_t from, std::size_t to, bool bringsLineEnd, Append&& append,
                   EditHistory::Kind kind);
    // The selection, onto the clipboard or the primary selection.
    void copyTo(QClipboard::Mode mode);
    // The clipboard's or the primary selection's text in place of the
    // selection: as a paste, or as insertText puts it (nothing for no text).
    void insertFrom(QClipboard::Mode mode, bool asInsertText);
    void applyPieces(std::size_t from, std::size_t to, const PieceTable::Pieces& pieces,
                     std::size_t length);
    [[nodiscard]] bool hasLineEnd(std::size_t from, std::size_t to) const;
    void afterTextChange(std::size_t from, std::size_t removed, std::size_t inserted);

    // Caret moves.
    void moveTo(std::size_t position, bool keepAnchor);
    void moveVertically(int rows, bool keepAnchor, bool page);
    [[nodiscard]] std::size_t placeInRow(const Row& row, int layoutPosition);
    [[nodiscard]] std::size_t rowHome(std::size_t position);
    [[nodiscard]] std::size_t rowEnd(std::size_t position);
    [[nodiscard]] qreal caretX(std::size_t position);
    void selectionChangedByUser();
    void updatePrimarySelection();
    bool handleKey(QKeyEvent* event);

    // The screen.
    void ensureScreen();
    void invalidateScreen();
    void ensureCaretVisible();
    void scrollRows(int rows);
    [[nodiscard]] const ShownRow* shownRowOf(std::size_t position);
    [[nodiscard]] int fullyShownRows();
    void extendMouseSelection(QPoint point);
    void restartBlink();

    // Never null; shared with the piece table and with copies of the text.
    std::shared_ptr<TextBuffer> shown_;    // the text set last
    std::shared_ptr<TextBuffer> prepared_; // the next one
    std::size_t shownLength_ = 0;
    PieceTable text_;
    Rows rows_{text_};
    EditHistory history_;
    TextSelection selection_;
    std::size_t top_ = 0; // where the first row shown starts
    std::vector<ShownRow> screen_;
    bool screenValid_ = false;
    std::optional<qreal> desiredX_; // where Up and Down keep the caret

    // A jump whose rows are not known yet, landed when they are; and the
    // screen waiting for its first row (the screen shown before stays).
    struct Jump {
        std::size_t target = 0;
        bool keepAnchor = false;
    };
    void jumpTo(std::size_t target, bool keepAnchor);
    void waitForRows();
    [[nodiscard]] std::chrono::steady_clock::time_point frameDeadline() const;
    std::optional<Jump> pendingJump_;
    bool screenWaiting_ = false;
    QBasicTimer waitTimer_;

    QBasicTimer blinkTimer_;
    QBasicTimer primarySelectionTimer_;
    bool caretOn_ = true;

    // Mouse selection.
    bool selecting_ = false;
    Unit selectingBy_ = Unit::Character;
    boundaries::Range pressedUnit_; // the word or line pressed on
    QBasicTimer tripleClickTimer_;
    QPoint tripleClickPoint_;
    QBasicTimer autoScrollTimer_;
    QPoint lastMousePoint_;
    int wheelRemainder_ = 0;

    // Input method composition, shown at the caret.
    QString preedit_;
    int preeditCursor_ = 0;
};

} // namespace yrt
