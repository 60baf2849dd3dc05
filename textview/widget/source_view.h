#pragma once

#include "edit_history.h"
#include "piece_table.h"
#include "rows.h"
#include "text_boundaries.h"
#include "text_document.h"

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
// The text, its selection, its history and the edits are its TextDocument's
// (document()); the view draws it, maps keys and the mouse to the
// document's edits and moves, scrolls, and carries the clipboard, the
// primary selection and input methods. It follows the document's signals,
// so an edit made on the document alone shows too. Only the rows on the
// screen are laid out, so showing, scrolling and typing cost what the screen
// shows, whatever the text's size; a jump that crosses a long line goes
// through that line once.
//
// The text calls below are the document's, here for the view's callers.
class SourceView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    // What showing a text takes beyond its buffer: the index of its line ends
    // (8 bytes a line, asked for as they are found), for lines longer than
    // Rows::kWholeLine their break opportunities and every eighth row
    // start (an eighth of a byte a unit, and at most a byte a unit more for
    // rows a character wide), and the rows laid out for the screen.
    static constexpr std::size_t kBytesPerLongLineUnit = TextDocument::kBytesPerLongLineUnit;
    static constexpr std::size_t kBytesHeadroom = TextDocument::kBytesHeadroom;
    // The gap between the frame and the text, as Qt's plain text fields keep it.
    static constexpr int kMargin = 4;

    explicit SourceView(QWidget* parent = nullptr);
    ~SourceView() override;
    Q_DISABLE_COPY_MOVE(SourceView)

    [[nodiscard]] TextDocument& document() { return document_; }
    [[nodiscard]] const TextDocument& document() const { return document_; }

    [[nodiscard]] static std::size_t memoryToShow(std::size_t units, std::size_t longUnits) {
        return TextDocument::memoryToShow(units, longUnits);
    }
    static void ensureMemory(std::size_t bytes) { TextDocument::ensureMemory(bytes); }
    char16_t* prepareText(std::size_t units) { return document_.prepareText(units); }
    // A text equal to the one shown leaves the scroll as it is, too.
    void showPreparedText(std::size_t length) { document_.showPreparedText(length); }
    char* prepareBytes(std::size_t count) { return document_.prepareBytes(count); }
    void showPreparedBytes(std::size_t length, const ByteTable& table) {
        document_.showPreparedBytes(length, table);
    }
    void setDisplayText(const QString& text) { document_.setDisplayText(text); }
    [[nodiscard]] DisplayedText displayText() const { return document_.displayText(); }
    [[nodiscard]] QString toPlainText() const { return document_.toPlainText(); }
    [[nodiscard]] std::size_t textLength() const { return document_.textLength(); }
    [[nodiscard]] const PieceTable& text() const { return document_.text(); }
    [[nodiscard]] std::size_t caretPosition() const { return document_.caretPosition(); }
    [[nodiscard]] std::size_t anchorPosition() const { return document_.anchorPosition(); }
    [[nodiscard]] bool hasSelection() const { return document_.hasSelection(); }
    [[nodiscard]] std::size_t selectionStart() const { return document_.selectionStart(); }
    [[nodiscard]] std::size_t selectionEnd() const { return document_.selectionEnd(); }
    // The document's selection, and the view scrolls to the caret.
    void setSelection(std::size_t anchor, std::size_t position);
    void setCaretPosition(std::size_t position) { setSelection(position, position); }
    [[nodiscard]] QString selectedText() const { return document_.selectedText(); }
    [[nodiscard]] QString textRange(std::size_t from, std::size_t to) const {
        return document_.textRange(from, to);
    }

    // Whether a jump or the screen waits for rows of a long line that are not
    // known yet (the screen shown before stays meanwhile).
    [[nodiscard]] bool waitingForRows() const {
        return pendingJump_.has_value() || screenWaiting_ || caretWaiting_;
    }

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

    [[nodiscard]] bool isUndoAvailable() const { return document_.isUndoAvailable(); }
    [[nodiscard]] bool isRedoAvailable() const { return document_.isRedoAvailable(); }

    // For tests and benchmarks: the rows this view's layout works with.
    [[nodiscard]] Rows& rows() { return rows_; }
    // The menu the view shows for a right click, made anew.
    [[nodiscard]] QMenu* createContextMenu(QWidget* parent);

  public slots: // NOLINT(readability-redundant-access-specifiers): moc reads it
    void selectAll();
    void copy();
    void cut();
    void paste();
    void undo() { document_.undo(); }
    void redo() { document_.redo(); }
    void insertText(const QString& text) { document_.insertText(text); }
    void deleteSelection() { document_.deleteSelection(); }

  signals:
    // The document's, passed on once the view has followed them.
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
    // A row on the screen and where it is drawn.
    struct ShownRow {
        Row row;
        qreal y = 0;
        qreal height = 0;
    };
    enum class Unit : unsigned char { Character, Word, Line };

    [[nodiscard]] qreal textWidth() const;

    // What the view does when the document changes.
    void followReset();
    void followReplace(std::size_t from, std::size_t to);
    void followEdit(std::size_t from, std::size_t removed, std::size_t inserted,
                    bool lineEndsTouched);
    void followSelection();
    // The selection, onto the clipboard or the primary selection.
    void copyTo(QClipboard::Mode mode);
    // The clipboard's or the primary selection's text in place of the
    // selection: as a paste, or as insertText puts it (nothing for no text).
    void insertFrom(QClipboard::Mode mode, bool asInsertText);

    // Caret moves.
    void moveTo(std::size_t position, bool keepAnchor);
    // A selection the user draws: Up and Down keep their column, and the
    // primary selection follows.
    void extendSelection(std::size_t anchor, std::size_t position);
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

    TextDocument document_;
    Rows rows_{document_.text()};
    // The selection the screen was last brought to: an edit brings it there
    // itself, before the document tells of the selection it left.
    TextSelection followedSelection_;
    // What a replace under way takes away, for screen readers.
    struct Removal {
        std::size_t from = 0;
        QString text;
    };
    std::optional<Removal> removal_;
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
    bool caretWaiting_ = false; // the caret's row, to scroll it into sight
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
