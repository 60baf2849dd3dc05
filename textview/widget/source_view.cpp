#include "source_view.h"

#include "source_view_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRawFont>
#include <QStyleHints>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace yrt {

namespace {

constexpr int kCaretWidth = 1;
// What an input method may ask to see of the text around the caret.
constexpr std::size_t kSurroundingText = 512;
// A selection longer than this is not handed to input methods.
constexpr std::size_t kLargestImSelection = std::size_t{64} << 10;

const QString& plainTextFormat() {
    static const QString format = QStringLiteral("text/plain");
    return format;
}

// Named so, some programs ask for UTF-8 by this; QMimeData::text() asks
// for it first.
const QString& utf8TextFormat() {
    static const QString format = QStringLiteral("text/plain;charset=utf-8");
    return format;
}

// Whether a key's text is something to type: a printable character, an
// astral one included.
bool isTypedText(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    char32_t code = text.at(0).unicode();
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) {
        code = QChar::surrogateToUcs4(text.at(0), text.at(1));
    }
    return QChar::isPrint(code);
}

// The text with a shortcut after a tab, as menus show it, without binding it.
QString withShortcut(const QString& text, QKeySequence::StandardKey key) {
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    return shortcut.isEmpty() ? text : text + QLatin1Char('\t') + shortcut;
}

} // namespace

// --- what the clipboard gets ----------------------------------------------------

CopiedText::CopiedText(TextSnapshot snapshot) : snapshot_(std::move(snapshot)) {}

QStringList CopiedText::formats() const {
    return {plainTextFormat(), utf8TextFormat()};
}

bool CopiedText::hasFormat(const QString& mimeType) const {
    return mimeType == plainTextFormat() || mimeType == utf8TextFormat();
}

// Bytes for a program that reads them (the X11 selection asks for bytes),
// a string for ours; made anew each time and handed over, so that the
// memory goes when the reader is done with it.
QVariant CopiedText::retrieveData(const QString& mimeType, QMetaType type) const {
    if (!hasFormat(mimeType)) {
        return {};
    }
    ++conversions_;
    try {
        if (type.id() == QMetaType::QByteArray) {
            QByteArray bytes(static_cast<qsizetype>(snapshot_.lfUtf8Length()), Qt::Uninitialized);
            bytes.truncate(static_cast<qsizetype>(snapshot_.writeLfUtf8(bytes.data())));
            return bytes;
        }
        return lfText(snapshot_);
    } catch (const std::bad_alloc&) {
        // Asked for from the event loop: the request goes without, the
        // program goes on.
        return {};
    }
}

SourceView::SourceView(QWidget* parent) : QAbstractScrollArea(parent) {
    installSourceViewAccessibility();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    rows_.setFont(this->font());
    // Followed first, so that whoever listens to the view finds it there.
    connect(&document_, &TextDocument::reset, this, &SourceView::followReset);
    connect(&document_, &TextDocument::aboutToReplace, this, &SourceView::followReplace);
    connect(&document_, &TextDocument::edited, this, &SourceView::followEdit);
    connect(&document_, &TextDocument::selectionChanged, this, &SourceView::followSelection);
    connect(&document_, &TextDocument::textChanged, this, &SourceView::textChanged);
    connect(&document_, &TextDocument::selectionChanged, this, &SourceView::selectionChanged);
    connect(&document_, &TextDocument::cursorPositionChanged, this,
            &SourceView::cursorPositionChanged);
}

SourceView::~SourceView() = default;

qreal SourceView::textWidth() const {
    return std::max(1, viewport()->width() - 2 * kMargin);
}

// --- following the document ----------------------------------------------------

void SourceView::followReset() {
    if (!preedit_.isEmpty()) {
        preedit_.clear();
        QGuiApplication::inputMethod()->reset();
    }
    rows_.textReset();
    followedSelection_ = document_.selection();
    removal_.reset();
    top_ = 0;
    desiredX_.reset();
    invalidateScreen();
    restartBlink();
    if (QAccessible::isActive()) {
        // Unit for unit, as screen readers count offsets.
        QAccessibleTextUpdateEvent event(this, 0, QString(), textRange(0, text().size()));
        QAccessible::updateAccessibility(&event);
    }
}

void SourceView::setSelection(std::size_t anchor, std::size_t position) {
    desiredX_.reset();
    document_.setSelection(anchor, position);
}

void SourceView::followSelection() {
    const TextSelection& selection = document_.selection();
    if (selection == followedSelection_) {
        return; // an edit's, followed with it
    }
    followedSelection_ = selection;
    desiredX_.reset();
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent caret(this, static_cast<int>(selection.position));
        QAccessible::updateAccessibility(&caret);
        QAccessibleTextSelectionEvent selected(this, static_cast<int>(selectionStart()),
                                               static_cast<int>(selectionEnd()));
        QAccessible::updateAccessibility(&selected);
    }
}

void SourceView::followReplace(std::size_t from, std::size_t to) {
    removal_.reset();
    if (QAccessible::isActive()) {
        removal_ = Removal{from, textRange(from, to)};
    }
}

// A replace tells screen readers what went and what came; an undo or a redo,
// what stands there now.
void SourceView::followEdit(std::size_t from, std::size_t removed, std::size_t inserted,
                            bool lineEndsTouched) {
    rows_.textEdited(from, removed, inserted, lineEndsTouched);
    std::optional<Removal> removal = std::exchange(removal_, std::nullopt);
    if (QAccessible::isActive()) {
        if (removal && removal->from == from) {
            if (!removal->text.isEmpty()) {
                QAccessibleTextRemoveEvent event(this, static_cast<int>(from), removal->text);
                QAccessible::updateAccessibility(&event);
            }
            if (inserted > 0) {
                QAccessibleTextInsertEvent event(this, static_cast<int>(from),
                                                 textRange(from, from + inserted));
                QAccessible::updateAccessibility(&event);
            }
        } else {
            QAccessibleTextUpdateEvent event(this, static_cast<int>(from), QString(),
                                             textRange(from, from + inserted));
            QAccessible::updateAccessibility(&event);
        }
    }
    if (top_ > from) {
        top_ = top_ >= from + removed ? top_ - removed + inserted : from;
    }
    followedSelection_ = document_.selection();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent caret(this, static_cast<int>(caretPosition()));
        QAccessible::updateAccessibility(&caret);
    }
    desiredX_.reset();
    invalidateScreen();
    ensureCaretVisible();
    restartBlink();
}

void SourceView::selectAll() {
    setSelection(0, text().size());
    selectionChangedByUser();
}

void SourceView::copy() {
    if (hasSelection()) {
        copyTo(QClipboard::Clipboard);
    }
}

// The selection's pieces, not its text: the text is made when it is asked
// for. A short one is copied whole, so as not to keep a large text alive.
void SourceView::copyTo(QClipboard::Mode mode) {
    TextSnapshot snapshot = text().snapshot(selectionStart(), selectionEnd());
    if (snapshot.size() <= TextSnapshot::kOwnCopyUnits) {
        snapshot = snapshot.ownCopy();
    }
    auto data = std::make_unique<CopiedText>(std::move(snapshot));
    QGuiApplication::clipboard()->setMimeData(data.release(), mode); // the clipboard owns it
}

void SourceView::cut() {
    if (hasSelection()) {
        copy();
        deleteSelection();
    }
}

void SourceView::paste() {
    insertFrom(QClipboard::Clipboard, false);
}

// Text another program copied comes in as a string, then into the typed
// text. Our own copy goes from its pieces straight into the typed text, as
// it would have come: no string is made in between.
void SourceView::insertFrom(QClipboard::Mode mode, bool asInsertText) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    const auto* copied = qobject_cast<const CopiedText*>(data);
    if (copied == nullptr) {
        const QString text = data != nullptr ? data->text() : QString();
        if (!asInsertText) {
            document_.replaceWithString(selectionStart(), selectionEnd(), text,
                                        EditHistory::Kind::Other);
        } else if (!text.isEmpty()) {
            insertText(text);
        }
        return;
    }
    // Its own share: the clipboard may let go of it while the edit is told.
    const TextSnapshot snapshot = copied->snapshot();
    document_.insertCopy(snapshot, asInsertText);
}

// A selection made by the user becomes the X11 primary selection, for a
// middle click to paste elsewhere; once the events of the moment are done,
// so that a run of Shift+Down copies a large selection once.
void SourceView::selectionChangedByUser() {
    if (QGuiApplication::clipboard()->supportsSelection()) {
        primarySelectionTimer_.start(0, this);
    }
}

void SourceView::updatePrimarySelection() {
    primarySelectionTimer_.stop();
    if (hasSelection() && QGuiApplication::clipboard()->supportsSelection()) {
        copyTo(QClipboard::Selection);
    }
}

// --- caret moves ---------------------------------------------------------------

void SourceView::moveTo(std::size_t position, bool keepAnchor) {
    if (keepAnchor) {
        extendSelection(anchorPosition(), position);
        return;
    }
    const std::optional<qreal> keptX = desiredX_;
    setSelection(position, position);
    desiredX_ = keptX;
}

void SourceView::extendSelection(std::size_t anchor, std::size_t position) {
    const std::optional<qreal> keptX = desiredX_;
    setSelection(anchor, position);
    selectionChangedByUser();
    desiredX_ = keptX;
}

qreal SourceView::caretX(std::size_t position) {
    const Row row = rows_.rowAt(position);
    return row.qtLine().cursorToX(row.toLayout(position));
}

std::size_t SourceView::rowHome(std::size_t position) {
    return rows_.rowAt(position).textStart();
}

// The end of the caret's row; on a row that wraps, before its last character
// (the space that ended it, mostly), so that the caret stays on the row.
std::size_t SourceView::rowEnd(std::size_t position) {
    const Row row = rows_.rowAt(position);
    if (row.isLastRow()) {
        return row.textEnd();
    }
    const std::size_t end = row.textEnd();
    if (end > row.textStart() && QChar::isSpace(text().at(end - 1))) {
        return end - 1;
    }
    return std::max(row.textStart(), boundaries::previousCharacter(text(), end));
}

void SourceView::moveVertically(int rows, bool keepAnchor, bool page) {
    if (!desiredX_) {
        desiredX_ = caretX(document_.selection().position);
    }
    const qreal x = *desiredX_;
    Row row = rows_.rowAt(document_.selection().position);
    int moved = 0;
    for (const int wanted = std::abs(rows); moved < wanted; ++moved) {
        const std::optional<Row> next = rows > 0 ? rows_.below(row) : rows_.above(row);
        if (!next) {
            break;
        }
        row = *next;
    }
    if (moved == 0) {
        // Past the first or the last row: a selection goes to the text's
        // start or end, the caret alone stays.
        if (keepAnchor && !page) {
            moveTo(rows > 0 ? text().size() : 0, true);
            desiredX_ = x;
        }
        return;
    }
    moveTo(placeInRow(row, row.qtLine().xToCursor(x)), keepAnchor);
    desiredX_ = x;
}

bool SourceView::handleKey(QKeyEvent* event) {
    const auto matches = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    // The ends of the text may lie past a long line that is not measured
    // yet: the jump lands when its rows are known.
    const bool toStart = matches(QKeySequence::MoveToStartOfDocument) ||
                         matches(QKeySequence::SelectStartOfDocument);
    if (toStart || matches(QKeySequence::MoveToEndOfDocument) ||
        matches(QKeySequence::SelectEndOfDocument)) {
        jumpTo(toStart ? 0 : text().size(), matches(QKeySequence::SelectStartOfDocument) ||
                                                matches(QKeySequence::SelectEndOfDocument));
        return true;
    }
    const std::size_t caret = document_.selection().position;
    // Left and Right are logical: in a right-to-left line, Left goes on. A
    // line laid out whole takes its direction from its text; a row of a long
    // line, laid out alone, is given its line's. Asked only by the keys that
    // need it: finding the caret's row may mean a walk through a long line.
    const auto rightToLeft = [&] {
        const Row caretRow = rows_.rowAt(caret);
        const QTextLayout& caretLayout = caretRow.text->layout;
        const Qt::LayoutDirection direction = caretLayout.textOption().textDirection();
        return direction == Qt::LayoutDirectionAuto ? caretLayout.text().isRightToLeft()
                                                    : direction == Qt::RightToLeft;
    };
    const auto forward = [&](bool keepAnchor) {
        if (!keepAnchor && hasSelection()) {
            return selectionEnd();
        }
        return boundaries::nextCharacter(text(), caret);
    };
    const auto backward = [&](bool keepAnchor) {
        if (!keepAnchor && hasSelection()) {
            return selectionStart();
        }
        return boundaries::previousCharacter(text(), caret);
    };

    // Moves, with Shift selecting.
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
    };
    const auto moveOrSelect = [&](Move keys, auto&& target) {
        if (matches(keys.move)) {
            moveTo(target(false), false);
            return true;
        }
        if (matches(keys.select)) {
            moveTo(target(true), true);
            return true;
        }
        return false;
    };
    if (moveOrSelect({QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
                     [&](bool keep) { return rightToLeft() ? backward(keep) : forward(keep); }) ||
        moveOrSelect({QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
                     [&](bool keep) { return rightToLeft() ? forward(keep) : backward(keep); }) ||
        moveOrSelect({QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
                     [&](bool) {
                         return rightToLeft() ? boundaries::previousWord(text(), caret)
                                              : boundaries::nextWord(text(), caret);
                     }) ||
        moveOrSelect({QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
                     [&](bool) {
                         return rightToLeft() ? boundaries::nextWord(text(), caret)
                                              : boundaries::previousWord(text(), caret);
                     }) ||
        moveOrSelect({QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
                     [&](bool) { return rowHome(caret); }) ||
        moveOrSelect({QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
                     [&](bool) { return rowEnd(caret); }) ||
        moveOrSelect({QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock},
                     [&](bool) { return text().lineStart(caret); }) ||
        moveOrSelect({QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock},
                     [&](bool) { return text().lineEnd(caret); }) ||
        moveOrSelect({QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
                     [&](bool) { return std::size_t{0}; }) ||
        moveOrSelect({QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
                     [&](bool) { return text().size(); })) {
        return true;
    }
    if (matches(QKeySequence::MoveToNextLine) || matches(QKeySequence::SelectNextLine)) {
        moveVertically(1, matches(QKeySequence::SelectNextLine), false);
        return true;
    }
    if (matches(QKeySequence::MoveToPreviousLine) || matches(QKeySequence::SelectPreviousLine)) {
        moveVertically(-1, matches(QKeySequence::SelectPreviousLine), false);
        return true;
    }
    if (matches(QKeySequence::MoveToNextPage) || matches(QKeySequence::SelectNextPage) ||
        matches(QKeySequence::MoveToPreviousPage) || matches(QKeySequence::SelectPreviousPage)) {
        const bool down =
            matches(QKeySequence::MoveToNextPage) || matches(QKeySequence::SelectNextPage);
        const bool keep =
            matches(QKeySequence::SelectNextPage) || matches(QKeySequence::SelectPreviousPage);
        // The view scrolls a page, less the row cut at the edge, and the
        // caret moves as far.
        const int page = std::max(1, fullyShownRows());
        const std::size_t topBefore = top_;
        const int scrolled = std::abs(page);
        scrollRows(down ? scrolled : -scrolled);
        int rows = 0;
        if (top_ != topBefore) {
            Row row = rows_.rowAt(std::min(top_, topBefore));
            const std::size_t until = std::max(top_, topBefore);
            while (row.textStart() < until) {
                const std::optional<Row> next = rows_.below(row);
                if (!next) {
                    break;
                }
                row = *next;
                ++rows;
            }
        } else {
            rows = std::numeric_limits<int>::max() / 2; // at the edge: to the first or last row
        }
        const std::size_t topAfter = top_;
        moveVertically(down ? rows : -rows, keep, true);
        top_ = topAfter; // the caret stays where the page put it
        invalidateScreen();
        ensureCaretVisible();
        return true;
    }
    if (matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    if (matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    if (matches(QKeySequence::Cut)) {
        cut();
        return true;
    }
    if (matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (matches(QKeySequence::Undo)) {
        undo();
        return true;
    }
    if (matches(QKeySequence::Redo)) {
        redo();
        return true;
    }
    if (matches(QKeySequence::Delete)) {
        if (hasSelection()) {
            deleteSelection();
        } else {
            document_.replace(caret, boundaries::nextCharacter(text(), caret), {},
                              EditHistory::Kind::Delete);
        }
        return true;
    }
    if (matches(QKeySequence::DeleteEndOfWord)) {
        if (hasSelection()) {
            deleteSelection();
        } else {
            document_.replace(caret, boundaries::nextWord(text(), caret), {},
                              EditHistory::Kind::Other);
        }
        return true;
    }
    if (matches(QKeySequence::DeleteStartOfWord)) {
        if (hasSelection()) {
            deleteSelection();
        } else {
            document_.replace(boundaries::previousWord(text(), caret), caret, {},
                              EditHistory::Kind::Other);
        }
        return true;
    }
    if (matches(QKeySequence::DeleteEndOfLine)) {
        if (hasSelection()) {
            deleteSelection();
        } else {
            const std::size_t end = text().lineEnd(caret);
            document_.replace(caret, end > caret ? end : boundaries::nextCharacter(text(), caret),
                              {}, EditHistory::Kind::Other);
        }
        return true;
    }
    if (matches(QKeySequence::InsertParagraphSeparator) ||
        matches(QKeySequence::InsertLineSeparator)) {
        // An LF after a CR would join it into one line end: a new line there
        // is a CR LF of its own.
        const std::size_t from = selectionStart();
        const bool afterCr = from > 0 && text().at(from - 1) == u'\r';
        document_.replace(from, selectionEnd(), afterCr ? u"\r\n" : u"\n",
                          EditHistory::Kind::Other);
        return true;
    }
    if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        if (hasSelection()) {
            deleteSelection();
        } else {
            document_.replace(boundaries::previousCodePoint(text(), caret), caret, {},
                              EditHistory::Kind::Backspace);
        }
        return true;
    }
    const QString typed = event->text();
    if (isTypedText(typed) && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        insertText(typed);
        return true;
    }
    return false;
}

// --- events ------------------------------------------------------------------

bool SourceView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The keys of a text field are the field's, whatever shortcut the
        // window may have for them.
        auto* key = static_cast<QKeyEvent*>(event);
        static constexpr QKeySequence::StandardKey kFieldKeys[] = {
            QKeySequence::Copy,
            QKeySequence::Cut,
            QKeySequence::Paste,
            QKeySequence::Undo,
            QKeySequence::Redo,
            QKeySequence::SelectAll,
            QKeySequence::Delete,
            QKeySequence::DeleteStartOfWord,
            QKeySequence::DeleteEndOfWord,
            QKeySequence::MoveToNextWord,
            QKeySequence::MoveToPreviousWord,
            QKeySequence::MoveToStartOfDocument,
            QKeySequence::MoveToEndOfDocument,
            QKeySequence::SelectNextWord,
            QKeySequence::SelectPreviousWord,
            QKeySequence::SelectStartOfDocument,
            QKeySequence::SelectEndOfDocument};
        const bool fieldKey = std::any_of(std::begin(kFieldKeys), std::end(kFieldKeys),
                                          [key](auto k) { return key->matches(k); });
        const bool printable = isTypedText(key->text()) &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        if (fieldKey || printable) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void SourceView::keyPressEvent(QKeyEvent* event) {
    pendingJump_.reset(); // a key after a jump still waiting decides anew
    if (handleKey(event)) {
        event->accept();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void SourceView::paintEvent(QPaintEvent* event) {
    ensureScreen();
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Text));
    const QRect area = event->rect();
    const qreal width = viewport()->width();
    const bool showSelection = hasSelection() && hasFocus();
    const std::size_t selectedFrom = selectionStart();
    const std::size_t selectedTo = selectionEnd();
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));

    for (const ShownRow& shown : screen_) {
        if (shown.y > area.bottom() + 1) {
            break;
        }
        if (shown.y + shown.height < area.top()) {
            continue;
        }
        const Row& row = shown.row;
        const QTextLayout& layout = row.text->layout;
        const QTextLine line = row.qtLine();
        const QPointF origin(kMargin, shown.y - line.y());
        QList<QTextLayout::FormatRange> ranges;
        const std::size_t laidFrom = row.lineStart + row.text->offset;
        const std::size_t laidTo = laidFrom + static_cast<std::size_t>(layout.text().size());
        if (showSelection && selectedFrom < row.textEnd() + 1 && selectedTo > row.textStart()) {
            const std::size_t from = std::max(selectedFrom, laidFrom);
            std::size_t to = std::min(selectedTo, laidTo);
            // A selected line end shows as a little more selection after the line.
            if (row.isLastRow() && laidTo == row.lineStart + row.lineLength &&
                selectedTo > laidTo) {
                ++to;
            }
            if (to > from) {
                ranges.append({row.toLayout(from), static_cast<int>(to - from), selected});
            }
        }
        const QRectF rowArea(0, shown.y, width, shown.height);
        painter.save();
        painter.setClipRect(rowArea);
        layout.draw(&painter, origin, ranges, rowArea);
        painter.restore();
    }

    const ShownRow* caretRow = shownRowOf(document_.selection().position);
    if (caretRow == nullptr || !hasFocus()) {
        return;
    }
    const Row& row = caretRow->row;
    const QPointF origin(kMargin, caretRow->y - row.qtLine().y());
    if (!preedit_.isEmpty()) {
        // What the input method composes, over the text at the caret,
        // underlined as input methods are. A fallback font may stand taller
        // than the row: the composition sits on the row's baseline and is cut
        // at the row's edges, so the rows around it are left as they are.
        const QTextLine rowLine = row.qtLine();
        const qreal x = kMargin + rowLine.cursorToX(row.toLayout(document_.selection().position));
        QTextLayout composing(preedit_, font());
        composing.beginLayout();
        QTextLine line = composing.createLine();
        line.setLineWidth(std::numeric_limits<int>::max() / 128.0);
        composing.endLayout();
        const QPointF at(x, caretRow->y + rowLine.ascent() - line.ascent());
        painter.setClipRect(QRectF(0, caretRow->y, viewport()->width(), caretRow->height));
        const QRectF box(x, caretRow->y, line.naturalTextWidth() + kCaretWidth, caretRow->height);
        painter.fillRect(box, colours.brush(QPalette::Base));
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        composing.draw(&painter, at, {{0, static_cast<int>(preedit_.size()), underlined}});
        composing.drawCursor(&painter, at, preeditCursor_, kCaretWidth);
        return;
    }
    if (caretOn_) {
        row.text->layout.drawCursor(&painter, origin, row.toLayout(document_.selection().position),
                                    kCaretWidth);
    }
}

void SourceView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    rows_.setWidth(textWidth());
    invalidateScreen();
}

void SourceView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        rows_.setFont(font());
        invalidateScreen();
    }
}

void SourceView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void SourceView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer_.stop();
    if (!preedit_.isEmpty()) {
        preedit_.clear();
        QGuiApplication::inputMethod()->commit();
    }
    viewport()->update();
}

void SourceView::restartBlink() {
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2) {
        blinkTimer_.start(flash / 2, this);
    } else {
        blinkTimer_.stop();
    }
    viewport()->update();
}

void SourceView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == waitTimer_.timerId()) {
        if (pendingJump_ && rows_.ready(pendingJump_->target, frameDeadline())) {
            const Jump jump = *std::exchange(pendingJump_, std::nullopt);
            moveTo(jump.target, jump.keepAnchor);
        }
        if (caretWaiting_) {
            ensureCaretVisible();
            if (!caretWaiting_) {
                viewport()->update();
            }
        }
        if (screenWaiting_) {
            // The work goes on here; the screen shown meanwhile stays as it
            // is, and is painted again once the new one is there.
            ensureScreen();
            if (!screenWaiting_) {
                viewport()->update();
            }
        }
        if (!pendingJump_ && !screenWaiting_ && !caretWaiting_) {
            waitTimer_.stop();
            viewport()->unsetCursor();
        }
    } else if (event->timerId() == blinkTimer_.timerId()) {
        caretOn_ = !caretOn_;
        viewport()->update();
    } else if (event->timerId() == primarySelectionTimer_.timerId()) {
        updatePrimarySelection();
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
        tripleClickTimer_.stop();
    } else if (event->timerId() == autoScrollTimer_.timerId()) {
        // Dragging a selection past the top or the bottom scrolls toward the
        // pointer.
        const int y = lastMousePoint_.y();
        if (y < 0) {
            scrollRows(-1);
        } else if (y >= viewport()->height()) {
            scrollRows(1);
        }
        extendMouseSelection(lastMousePoint_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// --- mouse -------------------------------------------------------------------

std::size_t SourceView::positionAt(QPoint point) {
    ensureScreen();
    if (screen_.empty()) {
        return 0;
    }
    const ShownRow& last = screen_.back();
    if (point.y() >= last.y + last.height && !rows_.below(last.row)) {
        return text().size(); // below the text: its end
    }
    const ShownRow* hit = &last;
    for (const ShownRow& shown : screen_) {
        if (point.y() < shown.y + shown.height) {
            hit = &shown;
            break;
        }
    }
    return placeInRow(hit->row, hit->row.qtLine().xToCursor(point.x() - kMargin));
}

// A position Qt's layout gives in a row, as a place for the caret in that row:
// a row's end is the next row's start, where the caret would show on the next
// row, so a row that wraps keeps it before its last character.
std::size_t SourceView::placeInRow(const Row& row, int layoutPosition) {
    std::size_t position =
        std::clamp(row.fromLayout(layoutPosition), row.textStart(), row.textEnd());
    if (position == row.textEnd() && !row.isLastRow() && position > row.textStart()) {
        position = std::max(row.textStart(), boundaries::previousCharacter(text(), position));
    }
    return boundaries::snapToCaretPlace(text(), position);
}

void SourceView::extendMouseSelection(QPoint point) {
    const std::size_t at = positionAt(point);
    switch (selectingBy_) {
    case Unit::Character:
        moveTo(at, true);
        break;
    case Unit::Word:
    case Unit::Line: {
        // The unit pressed on stays selected whole; the other end grows by units.
        boundaries::Range unit;
        if (selectingBy_ == Unit::Word) {
            unit = boundaries::wordAt(text(), at);
        } else {
            unit.start = text().lineStart(at);
            const std::size_t end = text().lineEnd(at);
            unit.end = end + text().lineEndLength(end);
        }
        if (at < pressedUnit_.start) {
            extendSelection(pressedUnit_.end, std::min(unit.start, at));
        } else {
            extendSelection(pressedUnit_.start, std::max(unit.end, pressedUnit_.end));
        }
        break;
    }
    }
}

void SourceView::mousePressEvent(QMouseEvent* event) {
    pendingJump_.reset();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        // The X11 way: the primary selection goes in where the click is.
        if (QGuiApplication::clipboard()->supportsSelection()) {
            setCaretPosition(positionAt(point));
            insertFrom(QClipboard::Selection, true);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!preedit_.isEmpty()) {
        QGuiApplication::inputMethod()->commit();
    }
    lastMousePoint_ = point;
    selecting_ = true;
    const std::size_t at = positionAt(point);
    if (tripleClickTimer_.isActive() &&
        (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        tripleClickTimer_.stop();
        selectingBy_ = Unit::Line;
        pressedUnit_.start = text().lineStart(at);
        const std::size_t end = text().lineEnd(at);
        pressedUnit_.end = end + text().lineEndLength(end);
        setSelection(pressedUnit_.start, pressedUnit_.end);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        selectingBy_ = Unit::Character;
        moveTo(at, true);
    } else {
        selectingBy_ = Unit::Character;
        setCaretPosition(at);
    }
    event->accept();
}

void SourceView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    lastMousePoint_ = point;
    selecting_ = true;
    selectingBy_ = Unit::Word;
    pressedUnit_ = boundaries::wordAt(text(), positionAt(point));
    setSelection(pressedUnit_.start, pressedUnit_.end);
    tripleClickPoint_ = point;
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
    event->accept();
}

void SourceView::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    lastMousePoint_ = event->position().toPoint();
    const bool outside = lastMousePoint_.y() < 0 || lastMousePoint_.y() >= viewport()->height();
    if (outside && !autoScrollTimer_.isActive()) {
        autoScrollTimer_.start(50, this);
    } else if (!outside) {
        autoScrollTimer_.stop();
    }
    extendMouseSelection(lastMousePoint_);
    event->accept();
}

void SourceView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        autoScrollTimer_.stop();
        selectionChangedByUser();
    }
    event->accept();
}

void SourceView::wheelEvent(QWheelEvent* event) {
    // A notch is 120; each scrolls the platform's number of rows.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / 120;
    wheelRemainder_ -= notches * 120;
    if (notches != 0) {
        scrollRows(-notches * QApplication::wheelScrollLines());
    }
    event->accept();
}

QMenu* SourceView::createContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("SourceViewMenu"));
    const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled,
                         auto&& action) {
        QAction* item = menu->addAction(withShortcut(text, key));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    add(tr("&Undo"), QKeySequence::Undo, document_.isUndoAvailable(), [this] { undo(); });
    add(tr("&Redo"), QKeySequence::Redo, document_.isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, hasSelection(), [this] { cut(); });
    add(tr("&Copy"), QKeySequence::Copy, hasSelection(), [this] { copy(); });
    add(tr("&Paste"), QKeySequence::Paste, clipboard != nullptr && clipboard->hasText(),
        [this] { paste(); });
    add(tr("Delete"), QKeySequence::Delete, hasSelection(), [this] { deleteSelection(); });
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, !text().empty(), [this] { selectAll(); });
    return menu;
}

void SourceView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// --- input methods -------------------------------------------------------------

void SourceView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        std::size_t from = selectionStart();
        std::size_t to = selectionEnd();
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const auto start =
                static_cast<long long>(document_.selection().position) + event->replacementStart();
            from = static_cast<std::size_t>(
                std::clamp<long long>(start, 0, static_cast<long long>(text().size())));
            to = std::min(text().size(),
                          from + static_cast<std::size_t>(event->replacementLength()));
        }
        document_.replace(from, to, utf16Of(event->commitString()), EditHistory::Kind::Other);
    }
    preedit_ = event->preeditString();
    preeditCursor_ = static_cast<int>(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preeditCursor_ = attribute.start;
        }
    }
    viewport()->update();
    event->accept();
}

QVariant SourceView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Qt asks through a const function; the answer lays out the screen,
    // which is the view's cache, not its state.
    auto* self = const_cast<SourceView*>(this); // NOLINT(cppcoreguidelines-pro-type-const-cast)
    const std::size_t caret = document_.selection().position;
    const std::size_t lineStart = text().lineStart(caret);
    const std::size_t from =
        caret - lineStart > kSurroundingText ? caret - kSurroundingText : lineStart;
    const std::size_t to = std::min(text().lineEnd(caret), caret + kSurroundingText);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return QRectF(self->caretRect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(caret - from);
    case Qt::ImAnchorPosition:
        return static_cast<int>(std::clamp(document_.selection().anchor, from, to) - from);
    case Qt::ImSurroundingText:
        return textRange(from, to);
    case Qt::ImCurrentSelection:
        return selectionEnd() - selectionStart() <= kLargestImSelection ? selectedText()
                                                                        : QString();
    case Qt::ImAbsolutePosition:
        return static_cast<qlonglong>(caret);
    case Qt::ImTextBeforeCursor:
        return textRange(from, caret);
    case Qt::ImTextAfterCursor:
        return textRange(caret, to);
    case Qt::ImReadOnly:
        return false;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- the screen ----------------------------------------------------------------

void SourceView::invalidateScreen() {
    screenValid_ = false;
    viewport()->update();
}

std::chrono::steady_clock::time_point SourceView::frameDeadline() const {
    const std::chrono::milliseconds frame = rows_.tuning().frame;
    return frame.count() == 0 ? std::chrono::steady_clock::time_point::max()
                              : std::chrono::steady_clock::now() + frame;
}

void SourceView::jumpTo(std::size_t target, bool keepAnchor) {
    if (rows_.ready(target, frameDeadline())) {
        pendingJump_.reset();
        moveTo(target, keepAnchor);
        return;
    }
    pendingJump_ = Jump{target, keepAnchor};
    waitForRows();
}

void SourceView::waitForRows() {
    if (!waitTimer_.isActive()) {
        waitTimer_.start(1, this);
        viewport()->setCursor(Qt::BusyCursor);
    }
}

void SourceView::ensureScreen() {
    if (screenValid_) {
        return;
    }
    rows_.setWidth(textWidth());
    // Until the first row is known, the screen shown before stays: after a
    // resize or an edit deep in a long line, its rows still say which text
    // stands where.
    screenWaiting_ = !rows_.ready(top_, frameDeadline());
    if (screenWaiting_) {
        waitForRows();
        return;
    }
    screen_.clear();
    std::optional<Row> row = rows_.rowAt(top_);
    top_ = row->textStart();
    const qreal bottom = viewport()->height();
    qreal y = kMargin;
    while (row && y < bottom) {
        const qreal height = row->qtLine().height();
        screen_.push_back({*row, y, height});
        y += height;
        row = rows_.below(*row);
    }
    screenValid_ = true;
}

const SourceView::ShownRow* SourceView::shownRowOf(std::size_t position) {
    ensureScreen();
    for (const ShownRow& shown : screen_) {
        const Row& row = shown.row;
        if (row.textStart() <= position &&
            (position < row.textEnd() || (row.isLastRow() && position <= row.textEnd()))) {
            return &shown;
        }
    }
    return nullptr;
}

int SourceView::fullyShownRows() {
    ensureScreen();
    int rows = 0;
    for (const ShownRow& shown : screen_) {
        if (shown.y + shown.height <= viewport()->height()) {
            ++rows;
        }
    }
    return rows;
}

void SourceView::ensureCaretVisible() {
    ensureScreen();
    // The caret's row deep in a long line not yet known: the selection
    // stands at once (a copy takes it), the view follows it when it is.
    caretWaiting_ = !rows_.ready(document_.selection().position, frameDeadline());
    if (caretWaiting_) {
        waitForRows();
        return;
    }
    const Row caretRow = rows_.rowAt(document_.selection().position);
    if (caretRow.textStart() < top_) {
        top_ = caretRow.textStart();
        invalidateScreen();
        return;
    }
    for (const ShownRow& shown : screen_) {
        if (shown.row.sameRow(caretRow)) {
            if (shown.y + shown.height <= viewport()->height() || &shown == &screen_.front()) {
                return;
            }
            break;
        }
    }
    // Below the screen: it becomes the last row shown whole.
    const qreal room = viewport()->height() - kMargin;
    qreal used = caretRow.qtLine().height();
    Row first = caretRow;
    while (const std::optional<Row> up = rows_.above(first)) {
        const qreal height = up->qtLine().height();
        if (used + height > room) {
            break;
        }
        used += height;
        first = *up;
    }
    top_ = first.textStart();
    invalidateScreen();
}

// Scrolls by rows, down for more than 0; no further down than to show the
// last row at the bottom, no further up than the first row.
void SourceView::scrollRows(int rows) {
    ensureScreen();
    if (screen_.empty()) {
        return;
    }
    Row row = screen_.front().row;
    if (rows < 0) {
        for (int i = 0; i < -rows; ++i) {
            const std::optional<Row> up = rows_.above(row);
            if (!up) {
                break;
            }
            row = *up;
        }
    } else {
        // Whether the rows from `from` on fit below the top margin.
        const qreal room = viewport()->height() - kMargin;
        for (int i = 0; i < rows; ++i) {
            qreal used = 0;
            std::optional<Row> walk = row;
            while (walk && used <= room) {
                used += walk->qtLine().height();
                walk = rows_.below(*walk);
            }
            if (!walk && used <= room) {
                break; // the text's end is on the screen already
            }
            const std::optional<Row> down = rows_.below(row);
            if (!down) {
                break;
            }
            row = *down;
        }
    }
    if (row.textStart() != top_) {
        top_ = row.textStart();
        invalidateScreen();
    }
}

QRect SourceView::caretRect() {
    const ShownRow* shown = shownRowOf(document_.selection().position);
    if (shown == nullptr) {
        return {};
    }
    const qreal x = kMargin + shown->row.qtLine().cursorToX(
                                  shown->row.toLayout(document_.selection().position));
    return QRectF(x, shown->y, kCaretWidth, shown->height).toAlignedRect();
}

QRect SourceView::characterRect(std::size_t position) {
    const ShownRow* shown = shownRowOf(position);
    if (shown == nullptr) {
        return {};
    }
    // Where the character's glyphs are, wherever a right-to-left run puts
    // them: the caret's place at a run's edge may be the other run's.
    const Row& row = shown->row;
    const QTextLine line = row.qtLine();
    const int from = row.toLayout(position);
    const int to = row.toLayout(std::min(
        row.textEnd(), std::max(position + 1, boundaries::nextCharacter(text(), position))));
    qreal left = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
    if (to > from) {
        for (const QGlyphRun& run : line.glyphRuns(from, to - from)) {
            const QList<QPointF> positions = run.positions();
            const QList<QPointF> advances =
                run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
            for (qsizetype i = 0; i < positions.size() && i < advances.size(); ++i) {
                left = std::min(left, positions[i].x());
                right = std::max(right, positions[i].x() + advances[i].x());
            }
        }
    }
    if (left > right) { // nothing drawn: a line end, a control
        left = right = line.cursorToX(from);
    }
    return QRectF(kMargin + left, shown->y, right - left, shown->height).toAlignedRect();
}

boundaries::Range SourceView::rowAt(std::size_t position) {
    const Row row = rows_.rowAt(position);
    return {row.textStart(), row.textEnd()};
}

} // namespace yrt
