// Editing a real, shown and focused source view with real key and mouse
// events, held after every step against a plain editor written for reading:
// a QString, a caret, an anchor and an undo stack of whole texts. Where the
// caret goes comes from Qt's own readings of the text (QTextBoundaryFinder
// for graphemes, QTextLayout for word steps), not from the view's code.
#include "source_view.h"
#include "textview_test_support.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// --- the plain editor ----------------------------------------------------------

bool isLineEndUnit(QChar unit) {
    // CR and LF each count as an end on their own here. Code that must treat CR LF as one line end
    // checks for the pair itself, as lineEndLength, previousLineEnd and insideCrLf do.
    return unit == u'\n' || unit == u'\r' || unit == QChar(0x2029);
}

// The order of the replacements matters: CR LF goes first, because replacing the lone CR first
// would turn one CR LF into two LFs. For example "a\r\nb\rc" becomes "a\nb\rc" and then "a\nb\nc".
QString withLfLineEnds(QString text) {
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    text.replace(QChar(0x2029), u'\n');
    return text;
}

// Both places are offsets in UTF-16 units from the start of the whole text. Equal values mean no
// selection. The anchor may lie after the caret, and the two are compared as they stand, so 1 to 3
// and 3 to 1 are different selections.
struct Selection {
    qsizetype anchor = 0;
    qsizetype caret = 0;
    friend bool operator==(const Selection&, const Selection&) = default;
};

// The editor as its rules say, written for reading, not speed: each step
// of its undo stack keeps the whole text from before and after it.
class PlainEditor {
  public:
    // The kind decides whether an edit can join the step before it. replace has a merge rule for
    // Typing, Backspace and Delete and none for Other, so each Other edit stays a step of its own.
    enum class Kind { Typing, Backspace, Delete, Other };

    // A new editor has caret and anchor at 0, an empty clipboard and nothing to undo.
    explicit PlainEditor(QString text = {}) : text_(std::move(text)) {}

    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] Selection selection() const { return selection_; }
    [[nodiscard]] const QString& clipboard() const { return clipboard_; }
    [[nodiscard]] bool canUndo() const { return !done_.empty(); }
    [[nodiscard]] bool canRedo() const { return !undone_.empty(); }
    [[nodiscard]] bool hasSelection() const { return selection_.anchor != selection_.caret; }
    // Whether the last edit joined a CR and an LF around where the caret
    // would have stood, and the caret was put before the CR.
    [[nodiscard]] bool caretLeftCrLf() const { return caretLeftCrLf_; }
    // Whether the next edit may merge into the last step.
    [[nodiscard]] bool mergeOpen() const { return !sealed_; }
    // Whether the last step done is typing whose first character replaced a
    // selection.
    [[nodiscard]] bool lastStepTypedOverSelection() const {
        return !done_.empty() && done_.back().kind == Kind::Typing &&
               done_.back().before.anchor != done_.back().before.caret;
    }
    // The lower end whichever way the selection was made; with selectionEnd it gives replace a
    // range where from is not above to. Without a selection both return the caret.
    [[nodiscard]] qsizetype selectionStart() const {
        return std::min(selection_.anchor, selection_.caret);
    }
    [[nodiscard]] qsizetype selectionEnd() const {
        return std::max(selection_.anchor, selection_.caret);
    }

    // Lines: LF, CR, CR LF and U+2029 end them.
    [[nodiscard]] qsizetype lineStart(qsizetype position) const {
        // Looks at the unit before the position, so a position just after a line end is already a
        // start. In "ab\ncdef", position 5 walks back to 3 and position 3 stays.
        while (position > 0 && !isLineEndUnit(text_[position - 1])) {
            --position;
        }
        return position;
    }
    [[nodiscard]] qsizetype lineEnd(qsizetype position) const {
        // Stops before the line end unit, or at the text's size in the last line. A position that
        // already stands on a line end comes back unchanged.
        while (position < text_.size() && !isLineEndUnit(text_[position])) {
            ++position;
        }
        return position;
    }
    // The argument has to be a place that lineEnd returned. The 0 at the end of the text is what
    // makes Right, Delete and their word forms stay put there: the callers add it to the position
    // and get the same position back.
    [[nodiscard]] qsizetype lineEndLength(qsizetype end) const {
        if (end >= text_.size()) {
            return 0;
        }
        return text_[end] == u'\r' && end + 1 < text_.size() && text_[end + 1] == u'\n' ? 2 : 1;
    }
    // Where the line before the one starting at start ends.
    [[nodiscard]] qsizetype previousLineEnd(qsizetype start) const {
        // Needs a start above 0, which the callers make sure of by handling position 0 first. In
        // "a\r\nb" a start of 3 gives 1, before the CR; in "a\rb" a start of 2 gives 1.
        return start >= 2 && text_[start - 1] == u'\n' && text_[start - 2] == u'\r' ? start - 2
                                                                                    : start - 1;
    }
    // The line without its line end. Offsets into this string are relative to lineStart, so
    // callers subtract the start before using them and add it back after.
    [[nodiscard]] QString lineText(qsizetype position) const {
        const qsizetype start = lineStart(position);
        return text_.mid(start, lineEnd(position) - start);
    }
    // True just for the place between the two units of one line end. Both bounds are checked first
    // because the test reads a unit on either side of the position.
    [[nodiscard]] bool insideCrLf(qsizetype position) const {
        return position > 0 && position < text_.size() && text_[position - 1] == u'\r' &&
               text_[position] == u'\n';
    }
    // Whether the first strong character of the line is right-to-left.
    [[nodiscard]] bool rightToLeftLine(qsizetype position) const {
        const QString line = lineText(position);
        for (qsizetype i = 0; i < line.size(); ++i) {
            char32_t code = line[i].unicode();
            // A character outside the BMP is two units, and its direction belongs to the whole
            // code point. The pair is joined before the lookup and its second half is skipped.
            if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
                code = QChar::surrogateToUcs4(line[i], line[i + 1]);
                ++i;
            }
            switch (QChar::direction(code)) {
            case QChar::DirL:
                return false;
            case QChar::DirR:
            case QChar::DirAL:
                return true;
            default:
                break;
            }
        }
        // A line with no strong character, an empty one included, counts as left to right.
        return false;
    }

    // Caret places.
    [[nodiscard]] qsizetype nextGrapheme(qsizetype position) const {
        const qsizetype end = lineEnd(position);
        // At the line's end the step goes over the whole line end: in "a\r\nb" from 1 to 3.
        // Returning here also keeps the finder below from being asked at the end of its string,
        // where toNextBoundary gives -1 instead of a place.
        if (position >= end) {
            return position + lineEndLength(end);
        }
        const qsizetype start = lineStart(position);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lineText(position));
        finder.setPosition(position - start);
        return start + finder.toNextBoundary();
    }
    [[nodiscard]] qsizetype previousGrapheme(qsizetype position) const {
        const qsizetype start = lineStart(position);
        // At a line's start the step goes back over the line end before it, CR LF as one, and at
        // the start of the text it stays at 0. The finder below is thus asked from a place that
        // has a boundary before it.
        if (position == start) {
            return position == 0 ? 0 : previousLineEnd(start);
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lineText(position));
        finder.setPosition(position - start);
        return start + finder.toPreviousBoundary();
    }
    [[nodiscard]] qsizetype previousCodePoint(qsizetype position) const {
        const qsizetype start = lineStart(position);
        if (position == start) {
            return position == 0 ? 0 : previousLineEnd(start);
        }
        // A surrogate pair is two units but one code point, so both go. The distance to the line's
        // start is checked before the second unit back is read, which keeps the read inside the
        // line.
        return position - start >= 2 && text_[position - 1].isLowSurrogate() &&
                       text_[position - 2].isHighSurrogate()
                   ? position - 2
                   : position - 1;
    }
    [[nodiscard]] qsizetype nextWord(qsizetype position) const {
        // Line ends are handled by hand, as in nextGrapheme, because the layout below is given one
        // line and knows nothing of its neighbours.
        const qsizetype end = lineEnd(position);
        if (position >= end) {
            return position + lineEndLength(end);
        }
        const qsizetype start = lineStart(position);
        // The layout is used for its cursor steps alone; no lines are laid out in it. SkipWords
        // goes past a word and the spaces after it: in "foo  bar.baz" from 0 to 5.
        const QTextLayout layout(lineText(position));
        return start + layout.nextCursorPosition(static_cast<int>(position - start),
                                                 QTextLayout::SkipWords);
    }
    [[nodiscard]] qsizetype previousWord(qsizetype position) const {
        const qsizetype start = lineStart(position);
        // A word step back from a line's start goes to the end of the line before and no further,
        // so Ctrl+Backspace there deletes just the line end.
        if (position == start) {
            return position == 0 ? 0 : previousLineEnd(start);
        }
        // In "foo bar.baz" the steps back from 11 go to 8 and then to 7: the full stop is a stop
        // of its own between the two words.
        const QTextLayout layout(lineText(position));
        return start + layout.previousCursorPosition(static_cast<int>(position - start),
                                                     QTextLayout::SkipWords);
    }

    // What the keys do.
    void setSelection(Selection selection) {
        // Only a real change seals. Right at the end of the text gives the selection that is
        // already there, so typing before and after it stays one undo step.
        if (selection != selection_) {
            sealed_ = true; // a caret move or a new selection ends merging
        }
        selection_ = selection;
    }
    // With a selection the range is not empty and the typed text takes its place; without one this
    // is a plain insertion at the caret.
    void type(const QString& typed) {
        replace(selectionStart(), selectionEnd(), typed, Kind::Typing);
    }
    // LF, or CR LF where a CR stands just before, so that the new line end
    // does not join that CR.
    void enter() {
        const qsizetype from = selectionStart();
        // Only the unit before the selection counts, since the selection itself is replaced. In
        // "a\rb" with the caret at 2 the result is "a\r\r\nb" with the caret at 4; a bare LF would
        // give "a\r\nb", which has no new line.
        const bool afterCr = from > 0 && text_.at(from - 1) == u'\r';
        replace(from, selectionEnd(), afterCr ? u"\r\n"_s : u"\n"_s, Kind::Other);
    }
    // Left and Right (word steps with Ctrl), logical: swapped in a line that
    // reads right to left.
    void arrow(bool left, bool word, bool shift) {
        const qsizetype caret = selection_.caret;
        // The two flags are equal in just the cases that go forward: Left in a right-to-left line
        // (true, true) and Right in a left-to-right one (false, false). The line of the caret
        // decides, even when the anchor is in another line.
        const bool forward = left == rightToLeftLine(caret);
        qsizetype target = 0;
        // Word steps come first, so with a selection and no Shift they still start from the caret,
        // not from an end of the selection.
        if (word) {
            target = forward ? nextWord(caret) : previousWord(caret);
        } else if (!shift && hasSelection()) {
            // A plain arrow only drops the selection and goes to the end of it that lies in the
            // key's direction. In Hebrew text with anchor 2 and caret 1, Left is forward and goes
            // to 2.
            target = forward ? selectionEnd() : selectionStart();
        } else {
            target = forward ? nextGrapheme(caret) : previousGrapheme(caret);
        }
        // With Shift the anchor stays and the caret alone moves; otherwise both go to the target
        // and the selection is gone.
        setSelection({shift ? selection_.anchor : target, target});
    }
    // Goes by the line, not by a row on the screen, so the view can be held to it only where the
    // line is not wrapped. The line is the caret's, also when a selection spans several.
    void home(bool shift) {
        const qsizetype target = lineStart(selection_.caret);
        setSelection({shift ? selection_.anchor : target, target});
    }
    void end(bool shift) {
        // The target is before the line end, so in "ab\ncdef\ngh" End from 4 goes to 7, not past
        // the LF.
        const qsizetype target = lineEnd(selection_.caret);
        setSelection({shift ? selection_.anchor : target, target});
    }
    void backspace() {
        if (hasSelection()) {
            deleteSelection();
        } else {
            // At the start of the text previousCodePoint gives 0, so the range is empty and
            // replace returns without making a step.
            replace(previousCodePoint(selection_.caret), selection_.caret, {}, Kind::Backspace);
        }
    }
    void deleteForward() {
        if (hasSelection()) {
            deleteSelection();
        } else {
            replace(selection_.caret, nextGrapheme(selection_.caret), {}, Kind::Delete);
        }
    }
    void deleteWordBackward() {
        if (hasSelection()) {
            deleteSelection();
        } else {
            // Kind::Other keeps repeated word deletions apart. From the end of "foo bar baz" two
            // of them leave "foo ", and one undo gives back "foo bar ".
            replace(previousWord(selection_.caret), selection_.caret, {}, Kind::Other);
        }
    }
    void deleteWordForward() {
        if (hasSelection()) {
            deleteSelection();
        } else {
            // The range runs to the next word stop, so in "foo bar" from 0 it takes the space too
            // and leaves "bar".
            replace(selection_.caret, nextWord(selection_.caret), {}, Kind::Other);
        }
    }
    // The caret goes to the end and the anchor to 0. When the whole text is already selected that
    // way, setSelection sees no change.
    void selectAll() { setSelection({0, text_.size()}); }
    void copy() {
        // Without a selection the clipboard keeps what it had instead of becoming empty.
        if (hasSelection()) {
            clipboard_ =
                withLfLineEnds(text_.mid(selectionStart(), selectionEnd() - selectionStart()));
        }
    }
    void cut() {
        if (hasSelection()) {
            // Copying must come first: deleting the selection drops the range that copy reads.
            copy();
            deleteSelection();
        }
    }
    void paste() {
        const qsizetype nul = clipboard_.indexOf(QChar(0));
        replace(selectionStart(), selectionEnd(), nul < 0 ? clipboard_ : clipboard_.left(nul),
                Kind::Other);
    }
    void setClipboard(const QString& text) { clipboard_ = text; }
    void undo() {
        // Sealed even when there is nothing to undo. After an undo the last step in done_ is an
        // older one, and typing at its mergeAt must not grow it.
        sealed_ = true;
        if (!done_.empty()) {
            // The step is moved to the other stack first and then read from there. Its text and
            // selection are put back as stored, so a selection that the edit replaced comes back
            // with its anchor and caret in their old order.
            undone_.push_back(done_.back());
            done_.pop_back();
            text_ = undone_.back().textBefore;
            selection_ = undone_.back().before;
        }
    }
    void redo() {
        // Without this, typing on at the end of a redone run would join that run, and one undo
        // would take both away.
        sealed_ = true;
        if (!undone_.empty()) {
            // The mirror of undo: the step goes back to done_ and its after side is restored.
            // Steps come back in the reverse of the order in which they were undone.
            done_.push_back(undone_.back());
            undone_.pop_back();
            text_ = done_.back().textAfter;
            selection_ = done_.back().after;
        }
    }

  private:
    // When edits merge into a step, textBefore and before stay those of its first edit, while
    // textAfter, after and mergeAt move on to the latest one. One undo therefore goes back over
    // the whole run.
    struct Step {
        Kind kind = Kind::Other;
        QString textBefore;
        Selection before;
        QString textAfter;
        Selection after;
        // Where the next edit must be to merge: the end of the last typed
        // character, the start of the last Backspace deletion, the place of
        // the last Delete.
        qsizetype mergeAt = 0;
    };

    // Being of kind Other, this ends a run of Backspaces or Deletes: in "abcdef" with "cd"
    // selected, Backspace twice and one undo give "abef".
    void deleteSelection() { replace(selectionStart(), selectionEnd(), {}, Kind::Other); }

    // Every change that is not an undo or a redo goes through here, so the caret, the redo stack
    // and the merging of steps follow one set of rules. The range must satisfy 0 <= from <= to <=
    // text size.
    void replace(qsizetype from, qsizetype to, const QString& with, Kind kind) {
        // An edit that changes nothing must leave no trace: no step is added, what can be redone
        // is kept, and merging stays as it was.
        if (from == to && with.isEmpty()) {
            return;
        }
        // Selection and text are taken before the change, since a new step needs both as they
        // were.
        const Selection before = selection_;
        const QString textBefore = text_;
        text_.replace(from, to - from, with);
        qsizetype caret = from + with.size();
        // Never between the CR and the LF of a line end that the edit joined.
        caretLeftCrLf_ = insideCrLf(caret);
        // In "a\rX\nb" Backspace at 3 removes the X and the caret would be at 2, between the CR
        // and the LF; it goes to 1. Left there, the next typed character would split the line end
        // into two.
        if (caretLeftCrLf_) {
            --caret;
        }
        selection_ = {caret, caret};
        // Any real edit, merged or not, starts a new future, so the undone steps can no longer be
        // redone.
        undone_.clear();
        // Taken from the edited range, not from the caret, which the CR LF rule may have moved
        // back by one. Typing goes on after the new text; the deletions go on from where the
        // removed range began.
        const qsizetype mergeAt = kind == Kind::Typing ? from + with.size() : from;
        // Three things have to hold before the places are compared: nothing sealed the last step,
        // there is one, and it is of the same kind. Backspace after typing thus starts a new step
        // even at the same place.
        if (!sealed_ && !done_.empty() && done_.back().kind == kind) {
            Step& last = done_.back();
            // Typing joins only as a plain insertion, so a character that replaces a selection
            // opens a step, and those after it join. Backspaces from 4 in "abcd": the first
            // removes 3 to 4 and sets mergeAt to 3, and the second ends at 3 and joins.
            const bool merges = (kind == Kind::Typing && from == to && from == last.mergeAt) ||
                                (kind == Kind::Backspace && to == last.mergeAt) ||
                                (kind == Kind::Delete && from == last.mergeAt);
            if (merges) {
                // Only the after side is renewed. Storing textBefore again would make undo stop in
                // the middle of the run.
                last.textAfter = text_;
                last.after = selection_;
                last.mergeAt = mergeAt;
                return;
            }
        }
        // The step stores the caret already moved out of a CR LF, so a redo puts it in the same
        // place as the edit did.
        done_.push_back({kind, textBefore, before, text_, selection_, mergeAt});
        // Every new step opens merging, those of kind Other too, but for these no merge rule above
        // can match.
        sealed_ = false;
    }

    QString text_;
    Selection selection_;
    QString clipboard_;
    // The newest step is at the back of each stack. Undo and redo move steps between the two, and
    // an edit empties undone_.
    std::vector<Step> done_;
    std::vector<Step> undone_;
    // True while the next edit must start a new step: at first, after a change of the selection,
    // and after undo or redo.
    bool sealed_ = true;
    bool caretLeftCrLf_ = false;
};

// --- actions, on the view and on the plain editor ------------------------------

// A key, as QTest presses it and as the plain editor reads it.
struct Key {
    // Appears in the list of steps of a failure report.
    const char* name;
    Qt::Key code;
    Qt::KeyboardModifiers modifiers;
    // A plain function pointer, so the lambdas below must not capture anything. It does to the
    // plain editor what the key press is expected to do to the view.
    void (*apply)(PlainEditor&);
    bool caretOnly; // moves the caret or the selection, never the text
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// These keys are known by their addresses: press stores a pointer to one, and isHomeOrEnd compares
// pointers. A copy of kHome would press the same key but would not be recognised as Home.
const Key kEnter{"Enter", Qt::Key_Return, kNone, [](PlainEditor& e) { e.enter(); }, false};
const Key kLeft{"Left", Qt::Key_Left, kNone, [](PlainEditor& e) { e.arrow(true, false, false); },
                true};
const Key kRight{"Right", Qt::Key_Right, kNone,
                 [](PlainEditor& e) { e.arrow(false, false, false); }, true};
const Key kShiftLeft{"Shift+Left", Qt::Key_Left, kShift,
                     [](PlainEditor& e) { e.arrow(true, false, true); }, true};
const Key kShiftRight{"Shift+Right", Qt::Key_Right, kShift,
                      [](PlainEditor& e) { e.arrow(false, false, true); }, true};
const Key kCtrlLeft{"Ctrl+Left", Qt::Key_Left, kCtrl,
                    [](PlainEditor& e) { e.arrow(true, true, false); }, true};
const Key kCtrlRight{"Ctrl+Right", Qt::Key_Right, kCtrl,
                     [](PlainEditor& e) { e.arrow(false, true, false); }, true};
const Key kCtrlShiftLeft{"Ctrl+Shift+Left", Qt::Key_Left, kCtrlShift,
                         [](PlainEditor& e) { e.arrow(true, true, true); }, true};
const Key kCtrlShiftRight{"Ctrl+Shift+Right", Qt::Key_Right, kCtrlShift,
                          [](PlainEditor& e) { e.arrow(false, true, true); }, true};
const Key kHome{"Home", Qt::Key_Home, kNone, [](PlainEditor& e) { e.home(false); }, true};
const Key kEnd{"End", Qt::Key_End, kNone, [](PlainEditor& e) { e.end(false); }, true};
const Key kShiftHome{"Shift+Home", Qt::Key_Home, kShift, [](PlainEditor& e) { e.home(true); },
                     true};
const Key kShiftEnd{"Shift+End", Qt::Key_End, kShift, [](PlainEditor& e) { e.end(true); }, true};
const Key kBackspace{"Backspace", Qt::Key_Backspace, kNone, [](PlainEditor& e) { e.backspace(); },
                     false};
const Key kDelete{"Delete", Qt::Key_Delete, kNone, [](PlainEditor& e) { e.deleteForward(); },
                  false};
const Key kCtrlBackspace{"Ctrl+Backspace", Qt::Key_Backspace, kCtrl,
                         [](PlainEditor& e) { e.deleteWordBackward(); }, false};
const Key kCtrlDelete{"Ctrl+Delete", Qt::Key_Delete, kCtrl,
                      [](PlainEditor& e) { e.deleteWordForward(); }, false};
const Key kSelectAll{"Ctrl+A", Qt::Key_A, kCtrl, [](PlainEditor& e) { e.selectAll(); }, true};
const Key kCopy{"Ctrl+C", Qt::Key_C, kCtrl, [](PlainEditor& e) { e.copy(); }, false};
const Key kCut{"Ctrl+X", Qt::Key_X, kCtrl, [](PlainEditor& e) { e.cut(); }, false};
const Key kPaste{"Ctrl+V", Qt::Key_V, kCtrl, [](PlainEditor& e) { e.paste(); }, false};
const Key kUndo{"Ctrl+Z", Qt::Key_Z, kCtrl, [](PlainEditor& e) { e.undo(); }, false};
const Key kRedo{"Ctrl+Shift+Z", Qt::Key_Z, kCtrlShift, [](PlainEditor& e) { e.redo(); }, false};

// One struct for all four kinds of action; kind tells which of the other fields counts, and the
// rest keep their defaults.
struct Action {
    enum Kind { Type, Press, SetClipboard, Click };
    Kind kind = Type;
    QString text;             // typed, or put on the clipboard by another program
    // Not owned. It points to one of the constants above, which live as long as the program, and
    // stays null for the kinds that press no key.
    const Key* key = nullptr; // pressed
    qsizetype position = 0;   // of the character clicked on
};
using Script = QList<Action>;

Action typed(const QString& text) {
    // The members left out keep their defaults. The initialisers here and below go by position, so
    // the order of the fields in Action matters.
    return {Action::Type, text};
}
Action press(const Key& key) {
    // Keeps the address of its argument, so the key must outlive the action; a temporary Key would
    // leave a dangling pointer.
    return {Action::Press, {}, &key};
}
Action clipboardText(const QString& text) {
    return {Action::SetClipboard, text};
}
Action clickOn(qsizetype position) {
    return {Action::Click, {}, nullptr, position};
}

// Each character typed by a key of its own.
Script typedEach(const QString& text) {
    Script script;
    // Goes by UTF-16 units, so it suits text without surrogate pairs; an emoji has to be passed to
    // typed as one string. "abc" becomes three key presses, which the editor should still merge
    // into one undo step.
    for (qsizetype i = 0; i < text.size(); ++i) {
        script.append(typed(text.mid(i, 1)));
    }
    return script;
}

QString escaped(const QString& text) {
    // Makes line ends, marks and right-to-left text readable in a failure report, where they would
    // otherwise break or reorder the line.
    QString out = u"\""_s;
    for (const QChar unit : text) {
        const char16_t u = unit.unicode();
        // The quote and the backslash are escaped as well, so that a typed backslash can be told
        // from the start of an escape.
        if (u == u'\\' || u == u'"') {
            out += u'\\';
            out += unit;
        } else if (u == u'\n') {
            out += u"\\n"_s;
        } else if (u == u'\r') {
            out += u"\\r"_s;
        } else if (u >= 0x20 && u < 0x7F) {
            out += unit;
        } else {
            out += u"\\u%1"_s.arg(static_cast<uint>(u), 4, 16, QChar(u'0'));
        }
    }
    return out + u'"';
}

QString describe(const Action& action) {
    switch (action.kind) {
    case Action::Type:
        return u"type "_s + escaped(action.text);
    case Action::Press:
        return QString::fromLatin1(action.key->name);
    case Action::SetClipboard:
        return u"clipboard := "_s + escaped(action.text);
    case Action::Click:
        return u"click on "_s + QString::number(action.position);
    }
    // The switch covers each kind, so this is reached only with a value outside the enum.
    return {};
}

// Types text with one key press, as a keyboard layout that has the character
// on a key sends it: the character's key code, Shift for upper case.
void typeOnKeyboard(QWidget* widget, const QString& text) {
    Qt::KeyboardModifiers modifiers;
    // Stays unknown for text of more than one unit, such as a surrogate pair. The view then has
    // just the event's text to go by.
    Qt::Key code = Qt::Key_unknown;
    if (text.size() == 1) {
        if (text[0].isUpper()) {
            modifiers = Qt::ShiftModifier;
        }
        code = static_cast<Qt::Key>(text[0].toUpper().unicode());
    }
    // The text is passed along explicitly, so the event carries exactly these characters, whatever
    // the key code is. Click sends both the press and the release.
    QTest::sendKeyEvent(QTest::Click, widget, code, text, modifiers);
}

// The window the view sits in (between two fields as in a form, where the
// fixture puts them).
using Window = yrt::test::KeyAcceptingWindow;

// A view wide enough that no line of these tests wraps: Home and End then go
// to the line's start and end.
struct Fixture {
    // Must stay declared before the view: members are initialised in this order, and the view
    // takes the window as its parent.
    Window window;
    // Owned by the window through Qt's parent and child relation, so the fixture has nothing to
    // delete.
    yrt::SourceView* view = new yrt::SourceView(&window);

    Fixture() {
        window.resize(3000, 1200);
        view->setGeometry(0, 0, 3000, 1200);
        // Only a warning, since a constructor cannot end the test function; each test then checks
        // hasFocus itself before it sends a key.
        if (!yrt::test::showActive(window)) {
            qWarning("window did not become active");
        }
        // Comes after the window is shown and active, because a widget reports focus only while
        // its window is the active one.
        view->setFocus();
    }
};

// Plain printable ASCII, laid out left to right in one font: a line the
// test may click into.
bool clickableLine(const QString& line) {
    // An empty line passes too, so the caller has to rule it out before it picks a character.
    return std::all_of(line.begin(), line.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// Does the action on the view; false when a click finds no character to
// click on.
bool applyToView(yrt::SourceView& view, const Action& action) {
    // Each action goes in the way a user or another program would cause it, as events or through
    // the clipboard, not through calls that edit the view.
    switch (action.kind) {
    case Action::Type:
        typeOnKeyboard(&view, action.text);
        return true;
    case Action::Press:
        QTest::keyClick(&view, action.key->code, action.key->modifiers);
        return true;
    case Action::SetClipboard:
        // Goes to the application's clipboard and not through the view, so the view meets the new
        // text only when it pastes.
        QGuiApplication::clipboard()->setText(action.text);
        return true;
    case Action::Click: {
        const QRect box = view.characterRect(static_cast<std::size_t>(action.position));
        // A character without a box, or one whose box reaches below the visible area, cannot be
        // clicked. Returning false lets the caller leave the step out or fail.
        if (box.isEmpty() || box.bottom() >= view.viewport()->height()) {
            return false;
        }
        // One pixel in from the left edge is in the left part of the character, so the caret
        // should land before it, at exactly action.position. That is the place applyToEditor sets.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(box.left() + 1, box.center().y()));
        return true;
    }
    }
    return false;
}

// The counterpart of applyToView. A caller that runs both must not call this when the view refused
// the action, or the two would drift apart.
void applyToEditor(PlainEditor& editor, const Action& action) {
    switch (action.kind) {
    case Action::Type:
        editor.type(action.text);
        break;
    case Action::Press:
        action.key->apply(editor);
        break;
    case Action::SetClipboard:
        editor.setClipboard(action.text);
        break;
    case Action::Click:
        // Uses setSelection, so a click where the caret already stands, with nothing selected,
        // does not end a run of typing.
        editor.setSelection({action.position, action.position});
        break;
    }
}

// What the user can tell of an editor.
struct State {
    QString text;
    Selection selection;
    QString clipboard;
    bool canUndo = false;
    bool canRedo = false;
    // Compares all five members, so a difference in the anchor or in redo alone is already a
    // mismatch.
    friend bool operator==(const State&, const State&) = default;
};

State stateOf(const yrt::SourceView& view) {
    // The text is read as one range over its full length. The clipboard is the application's, so
    // it shows what the view's copy and cut really put there.
    return {view.textRange(0, view.textLength()),
            {static_cast<qsizetype>(view.anchorPosition()),
             static_cast<qsizetype>(view.caretPosition())},
            QGuiApplication::clipboard()->text(),
            view.isUndoAvailable(),
            view.isRedoAvailable()};
}

// Gives the plain editor's side in the same form, so that the two can be compared and printed by
// the same code.
State stateOf(const PlainEditor& editor) {
    return {editor.text(), editor.selection(), editor.clipboard(), editor.canUndo(),
            editor.canRedo()};
}

QString describe(const State& state) {
    return u"text %1, anchor %2, caret %3, clipboard %4, undo %5, redo %6"_s
        .arg(escaped(state.text))
        .arg(state.selection.anchor)
        .arg(state.selection.caret)
        .arg(escaped(state.clipboard))
        .arg(state.canUndo ? "yes" : "no")
        .arg(state.canRedo ? "yes" : "no");
}

bool isHomeOrEnd(const Action& action) {
    // For actions that press no key the pointer is null and matches none of these.
    return action.key == &kHome || action.key == &kEnd || action.key == &kShiftHome ||
           action.key == &kShiftEnd;
}

// Whether the view shows the caret's line as one row, as these tests need
// for Home and End.
bool rowIsWholeLine(yrt::SourceView& view, const PlainEditor& editor) {
    // Takes the caret from the plain editor, which matches the view's as long as the step before
    // was compared. If the line were wrapped, the view's Home could go to the start of a row while
    // the plain editor goes to the start of the line.
    const qsizetype caret = editor.selection().caret;
    const yrt::boundaries::Range row = view.rowAt(static_cast<std::size_t>(caret));
    return static_cast<qsizetype>(row.start) == editor.lineStart(caret) &&
           static_cast<qsizetype>(row.end) == editor.lineEnd(caret);
}

// --- random sessions -----------------------------------------------------------

const QStringList& startTexts() {
    // Seven texts, among them an empty one, one with mixed line ends, and ones with marks,
    // surrogate pairs and right-to-left lines. The random test picks by seed % 7, so seed 7 starts
    // empty and seed 8 has the same text as seed 1.
    static const QStringList texts = {
        QString(),
        u"alpha beta gamma\nthe quick, brown fox.\njumps (over) the-lazy dog"_s,
        u"one\r\ntwo\rthree\nfour\u2029five\r\n\r\nsix\r"_s,
        u"cafe\u0301 e\u0301te\u0301\nnai\u0308ve a\u0301\u0300b"_s,
        u"a\U0001F600b \U0001D11E c\n\U0001F600\U0001F600\n\U0001F1EB\U0001F1F7 flag"_s,
        u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD\nhello \u05E9\u05DC\u05D5\u05DD\n"
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645, 12"_s,
        u"mix\u2029\u05D0\u05D1 x\u0301\r\n\U0001F600 end.\rlast\n"_s,
    };
    return texts;
}

// What a keyboard may type: letters, digits, punctuation, spaces (a
// no-break one too), a letter with its accent, an accent alone,
// right-to-left letters, a CJK one, an astral one.
const QStringList& typedCharacters() {
    // The entries are drawn evenly, 1 in 20 each, and the space stands in the list twice to come
    // up more often. The accent alone may attach to whatever is before the caret, which changes
    // the graphemes there.
    static const QStringList characters = {
        u"a"_s,      u"b"_s,      u"x"_s,      u"z"_s,      u"Q"_s,
        u"7"_s,      u" "_s,      u" "_s,      u"."_s,      u","_s,
        u"-"_s,      u"("_s,      u"\u00E9"_s, u"\u0301"_s, u"\u00A0"_s,
        u"\u05E9"_s, u"\u05DC"_s, u"\u0645"_s, u"\u4E2D"_s, u"\U0001F600"_s,
    };
    return characters;
}

// Pieces the clipboard's texts are made of: every kind of line end, astral
// characters, marks, U+0000.
const QStringList& clipboardPieces() {
    // CR and LF are also pieces of their own, so a paste can put one next to the other and join
    // them into a single line end. The _s literal knows its length, so the last piece is a string
    // of one U+0000, not an empty string.
    static const QStringList pieces = {
        u"ab"_s,           u"word"_s,         u" "_s,          u", "_s,      u"\r\n"_s,   u"\r"_s,
        u"\n"_s,           u"\u2029"_s,       u"\U0001F600"_s, u"e\u0301"_s, u"\u0301"_s, u"\t"_s,
        u"\u05E9\u05DC"_s, u"\u0645\u0631"_s, u"\u0000"_s,
    };
    return pieces;
}

class Session {
  public:
    // The seed is the only source of chance, so the same seed and the same editor states give the
    // same actions.
    explicit Session(quint32 seed) : random_(seed) {}

    // The next action, chosen for the editor's state.
    Action next(const PlainEditor& editor) { return any(editor); }

  private:
    // Home and End go to the line's ends only where the line fits the view.
    static constexpr qsizetype kLongestHomeEndLine = 100;

    // A plain remainder instead of a standard distribution: the output of mt19937 is fixed by the
    // standard, while that of the distributions may differ between libraries. n must be above 0.
    std::uint32_t below(std::size_t n) { return static_cast<std::uint32_t>(random_() % n); }

    Action any(const PlainEditor& editor) {
        struct Weighted {
            const Key* key; // nullptr: one of the actions that are no key
            Action::Kind kind;
            std::uint32_t weight;
        };
        // The weights add up to 108, so typing comes up in 30 of 108 draws. Edits outweigh caret
        // moves, and undo outweighs redo, since there is something to redo only right after an
        // undo.
        static const Weighted kWeights[] = {
            {nullptr, Action::Type, 30},         {nullptr, Action::SetClipboard, 4},
            {nullptr, Action::Click, 3},         {&kEnter, Action::Press, 3},
            {&kLeft, Action::Press, 4},          {&kRight, Action::Press, 4},
            {&kShiftLeft, Action::Press, 3},     {&kShiftRight, Action::Press, 3},
            {&kCtrlLeft, Action::Press, 2},      {&kCtrlRight, Action::Press, 2},
            {&kCtrlShiftLeft, Action::Press, 2}, {&kCtrlShiftRight, Action::Press, 2},
            {&kHome, Action::Press, 1},          {&kEnd, Action::Press, 1},
            {&kShiftHome, Action::Press, 1},     {&kShiftEnd, Action::Press, 1},
            {&kBackspace, Action::Press, 8},     {&kDelete, Action::Press, 6},
            {&kCtrlBackspace, Action::Press, 3}, {&kCtrlDelete, Action::Press, 3},
            {&kSelectAll, Action::Press, 1},     {&kCopy, Action::Press, 3},
            {&kCut, Action::Press, 2},           {&kPaste, Action::Press, 5},
            {&kUndo, Action::Press, 7},          {&kRedo, Action::Press, 4},
        };
        std::uint32_t total = 0;
        for (const Weighted& choice : kWeights) {
            total += choice.weight;
        }
        // Between 0 and 107. The loop below takes off one weight after another until the rest
        // falls inside an entry: 35 less 30 for typing and 4 for the clipboard leaves 1, which is
        // under 3, so it is a click.
        std::uint32_t roll = below(total);
        const Weighted* chosen = &kWeights[0];
        for (const Weighted& choice : kWeights) {
            if (roll < choice.weight) {
                chosen = &choice;
                break;
            }
            roll -= choice.weight;
        }
        const qsizetype caret = editor.selection().caret;
        const qsizetype start = editor.lineStart(caret);
        const qsizetype end = editor.lineEnd(caret);
        switch (chosen->kind) {
        case Action::Type:
            return typed(typedCharacters()[below(typedCharacters().size())]);
        case Action::SetClipboard: {
            QString text;
            // Zero to four pieces. Zero gives an empty clipboard, whose paste should delete the
            // selection or do nothing.
            for (std::uint32_t n = below(5); n > 0; --n) {
                text += clipboardPieces()[below(clipboardPieces().size())];
            }
            return clipboardText(text);
        }
        case Action::Click:
            // A character of the caret's line, where that line is plain ASCII.
            if (start == end || !clickableLine(editor.lineText(caret))) {
                // Where no click can be made the turn is used for a Left instead, so the session
                // still gets an action.
                return press(kLeft);
            }
            // The offset is from 0 to the line's length less one, so it names a character of the
            // line and not its line end.
            return clickOn(start + below(static_cast<std::size_t>(end - start)));
        case Action::Press:
            break;
        }
        // Pasted and typed text can make a line long, and a wrapped one would stop the test in
        // rowIsWholeLine. Beyond 100 units Right is pressed instead.
        if (isHomeOrEnd(press(*chosen->key)) && end - start > kLongestHomeEndLine) {
            return press(kRight);
        }
        return press(*chosen->key);
    }

    std::mt19937 random_;
};

// --- one case for each rule ----------------------------------------------------

struct RuleCase {
    // Also the name of the test's data row, by which a single case can be run.
    const char* name = "";
    QString text;
    // Both places are UTF-16 offsets in text, and are set before the script runs.
    qsizetype anchor = 0;
    qsizetype caret = 0;
    Script script;
    QString expectedText;
    qsizetype expectedAnchor = 0;
    qsizetype expectedCaret = 0;
    QString clipboard = u"clip"_s;
    // Left empty for the cases that copy nothing; eachRule then expects the starting clipboard, so
    // a key that changes it by mistake fails the case.
    std::optional<QString> expectedClipboard; // else the clipboard as it was

    // Returns a changed copy, so that it can be chained onto the temporary that edit or move
    // returns inside the table.
    RuleCase withClipboard(const QString& text) const {
        RuleCase copy = *this;
        copy.clipboard = text;
        return copy;
    }
    RuleCase copying(const QString& text) const {
        RuleCase copy = *this;
        copy.expectedClipboard = text;
        return copy;
    }
};

// Keys that change the text: from text with a selection to the expected
// text and selection.
RuleCase edit(const char* name, const QString& text, qsizetype anchor, qsizetype caret,
              const Script& script, const QString& expectedText, qsizetype expectedAnchor,
              qsizetype expectedCaret) {
    RuleCase rule;
    rule.name = name;
    rule.text = text;
    rule.anchor = anchor;
    rule.caret = caret;
    rule.script = script;
    rule.expectedText = expectedText;
    rule.expectedAnchor = expectedAnchor;
    rule.expectedCaret = expectedCaret;
    return rule;
}

// Keys that move the caret or the selection and leave the text.
RuleCase move(const char* name, const QString& text, qsizetype anchor, qsizetype caret,
              const Script& script, qsizetype expectedAnchor, qsizetype expectedCaret) {
    // Passes the text itself as the expected text, so a caret key that alters the text fails its
    // case too.
    return edit(name, text, anchor, caret, script, text, expectedAnchor, expectedCaret);
}

const std::vector<RuleCase>& ruleCases() {
    const Action undo = press(kUndo);
    const Action redo = press(kRedo);
    // Built once, on the first call. Expected places count UTF-16 units: a flag made of two
    // surrogate pairs moves the caret by 4, and CR LF by 2. Cases that end in an undo tell steps
    // apart by how much that one undo takes back.
    static const std::vector<RuleCase> cases = {
        // Typing and Enter.
        edit("typing replaces the selection", u"hello"_s, 1, 4, {typed(u"X"_s)}, u"hXo"_s, 2, 2),
        edit("Enter puts LF in place of the selection", u"ab\r\ncd"_s, 1, 5, {press(kEnter)},
             u"a\nd"_s, 2, 2),
        edit("Enter after a lone CR starts a line of its own", u"a\rb"_s, 2, 2, {press(kEnter)},
             u"a\r\r\nb"_s, 4, 4),
        edit("a key that types a surrogate pair types it", u"ab"_s, 1, 1, {typed(u"\U0001F600"_s)},
             u"a\U0001F600b"_s, 3, 3),

        // Left and Right.
        move("Left with a selection goes to its start", u"abcd"_s, 1, 3, {press(kLeft)}, 1, 1),
        move("Right with a selection goes to its end", u"abcd"_s, 3, 1, {press(kRight)}, 3, 3),
        move("Right steps over a letter with its mark", u"e\u0301x"_s, 0, 0, {press(kRight)}, 2, 2),
        move("Left steps over a letter with its marks", u"xa\u0301\u0300"_s, 4, 4, {press(kLeft)},
             1, 1),
        move("Right steps over a surrogate pair", u"\U0001F600x"_s, 0, 0, {press(kRight)}, 2, 2),
        move("Right steps over a flag", u"\U0001F1EB\U0001F1F7x"_s, 0, 0, {press(kRight)}, 4, 4),
        move("Right steps over CR LF as one", u"a\r\nb"_s, 1, 1, {press(kRight)}, 3, 3),
        move("Left steps over CR LF as one", u"a\r\nb"_s, 3, 3, {press(kLeft)}, 1, 1),
        move("a lone CR and U+2029 are a step each", u"a\rb\u2029c"_s, 1, 1,
             {press(kRight), press(kRight), press(kRight)}, 4, 4),
        move("Left goes on in a right-to-left line", u"\u05E9\u05DC\u05D5\u05DD"_s, 1, 1,
             {press(kLeft)}, 2, 2),
        move("Right goes back in a right-to-left line", u"\u05E9\u05DC\u05D5\u05DD"_s, 2, 2,
             {press(kRight)}, 1, 1),
        move("the first strong character sets the line's direction", u"12 \u05D0\u05D1"_s, 0, 0,
             {press(kLeft)}, 1, 1),
        move("each line has its own direction", u"\u05D0\n ab"_s, 2, 2, {press(kLeft)}, 1, 1),
        // A line longer than is laid out whole is laid out a row at a time:
        // its rows keep the line's direction, whatever they start with.
        move("a long left-to-right line's rows of Hebrew go by the line",
             u"x "_s + QString(u"\u05D0\u05D1\u05D2 "_s).repeated(1500), 3001, 3001, {press(kLeft)},
             3000, 3000),
        move("a long right-to-left line's rows of Latin go by the line",
             u"\u05D0 "_s + QString(u"abc "_s).repeated(1500), 3001, 3001, {press(kLeft)}, 3002,
             3002),
        move("Left with a selection in a right-to-left line goes to its end",
             u"\u05D0\u05D1\u05D2"_s, 2, 1, {press(kLeft)}, 2, 2),
        move("Shift+Left in a right-to-left line selects on", u"\u05D0\u05D1\u05D2"_s, 0, 0,
             {press(kShiftLeft)}, 0, 1),
        move("Shift+Right keeps the anchor", u"abc"_s, 0, 0,
             {press(kShiftRight), press(kShiftRight)}, 0, 2),
        move("Shift+Left moves the caret of a selection one step", u"abcd"_s, 1, 3,
             {press(kShiftLeft)}, 1, 2),

        // Word steps.
        move("Ctrl+Right goes over a word and the spaces after it", u"foo  bar.baz"_s, 0, 0,
             {press(kCtrlRight)}, 5, 5),
        move("Ctrl+Right stops where punctuation starts and ends", u"foo bar.baz"_s, 4, 4,
             {press(kCtrlRight), press(kCtrlRight)}, 8, 8),
        move("Ctrl+Left stops where punctuation ends and starts", u"foo bar.baz"_s, 11, 11,
             {press(kCtrlLeft), press(kCtrlLeft)}, 7, 7),
        move("Ctrl+Right at a line's end goes to the next line", u"ab\r\ncd"_s, 2, 2,
             {press(kCtrlRight)}, 4, 4),
        move("Ctrl+Left at a line's start goes to the line before", u"ab\r\ncd"_s, 4, 4,
             {press(kCtrlLeft)}, 2, 2),
        move("Ctrl+Shift+Right selects a word", u"foo bar"_s, 0, 0, {press(kCtrlShiftRight)}, 0, 4),
        // As in Qt's own text field, word steps swap with the line's direction too.
        move("Ctrl+Left goes on in a right-to-left line", u"\u05D0\u05D1 \u05D2\u05D3"_s, 0, 0,
             {press(kCtrlLeft)}, 3, 3),

        // Home and End.
        move("End goes to the line's end", u"ab\ncdef\ngh"_s, 4, 4, {press(kEnd)}, 7, 7),
        move("Shift+Home selects to the line's start", u"ab\ncdef\ngh"_s, 5, 5, {press(kShiftHome)},
             5, 3),

        // Deleting.
        edit("Backspace deletes a surrogate pair whole", u"x\U0001F600"_s, 3, 3,
             {press(kBackspace)}, u"x"_s, 1, 1),
        edit("Backspace deletes one code point of a grapheme", u"e\u0301"_s, 2, 2,
             {press(kBackspace)}, u"e"_s, 1, 1),
        edit("Backspace at a line's start deletes CR LF whole", u"a\r\nb"_s, 3, 3,
             {press(kBackspace)}, u"ab"_s, 1, 1),
        edit("Backspace deletes the selection", u"abcd"_s, 3, 1, {press(kBackspace)}, u"ad"_s, 1,
             1),
        edit("Delete deletes a grapheme", u"e\u0301x"_s, 0, 0, {press(kDelete)}, u"x"_s, 0, 0),
        edit("Delete deletes a flag whole", u"\U0001F1EB\U0001F1F7x"_s, 0, 0, {press(kDelete)},
             u"x"_s, 0, 0),
        edit("Delete at a line's end deletes CR LF whole", u"a\r\nb"_s, 1, 1, {press(kDelete)},
             u"ab"_s, 1, 1),
        edit("Ctrl+Backspace deletes back to the word's start", u"foo bar"_s, 7, 7,
             {press(kCtrlBackspace)}, u"foo "_s, 4, 4),
        edit("Ctrl+Delete deletes the word and the space after it", u"foo bar"_s, 0, 0,
             {press(kCtrlDelete)}, u"bar"_s, 0, 0),
        edit("Ctrl+Backspace at a line's start deletes the line end", u"ab\r\ncd"_s, 4, 4,
             {press(kCtrlBackspace)}, u"abcd"_s, 2, 2),
        edit("Ctrl+Delete deletes the selection alone", u"foo bar"_s, 1, 2, {press(kCtrlDelete)},
             u"fo bar"_s, 1, 1),
        // Between the CR and the LF, typing would split the line end again.
        edit("an edit that joins CR and LF leaves the caret before them", u"a\rX\nb"_s, 3, 3,
             {press(kBackspace)}, u"a\r\nb"_s, 1, 1),
        edit("a paste that joins CR and LF leaves the caret before them", u"a\nb"_s, 1, 1,
             {press(kPaste)}, u"ax\r\nb"_s, 2, 2)
            .withClipboard(u"x\r"_s),

        // The clipboard.
        move("Ctrl+A selects all", u"ab\ncd"_s, 1, 1, {press(kSelectAll)}, 0, 5),
        move("Ctrl+C copies with every line end as LF", u"a\r\nb\rc\u2029d"_s, 0, 8, {press(kCopy)},
             0, 8)
            .copying(u"a\nb\nc\nd"_s),
        move("Ctrl+C without a selection leaves the clipboard", u"abc"_s, 1, 1, {press(kCopy)}, 1,
             1),
        edit("Ctrl+X copies and deletes", u"a\r\nbc"_s, 0, 4, {press(kCut)}, u"c"_s, 0, 0)
            .copying(u"a\nb"_s),
        edit("Ctrl+V pastes line ends as they are", u"ab"_s, 1, 1, {press(kPaste)},
             u"ax\r\ny\rz\u2029b"_s, 8, 8)
            .withClipboard(u"x\r\ny\rz\u2029"_s),
        edit("Ctrl+V pastes up to the first U+0000", u"ab"_s, 1, 1, {press(kPaste)}, u"axyb"_s, 3,
             3)
            .withClipboard(u"xy\u0000z"_s),
        edit("Ctrl+V replaces the selection", u"abcd"_s, 1, 3, {press(kPaste)},
             u"a\U0001F600\u0301d"_s, 4, 4)
            .withClipboard(u"\U0001F600\u0301"_s),
        edit("Ctrl+V with an empty clipboard deletes the selection", u"abcd"_s, 1, 3,
             {press(kPaste)}, u"ad"_s, 1, 1)
            .withClipboard(u""_s),
        edit("Ctrl+V with U+0000 first deletes the selection", u"abcd"_s, 1, 3, {press(kPaste)},
             u"ad"_s, 1, 1)
            .withClipboard(u"\u0000x"_s),

        // Undo and redo, and what makes a step.
        edit("typed characters are one step", u""_s, 0, 0, typedEach(u"abc"_s) + Script{undo},
             u""_s, 0, 0),
        edit("redo puts the whole run back", u""_s, 0, 0, typedEach(u"abc"_s) + Script{undo, redo},
             u"abc"_s, 3, 3),
        edit("a caret move ends a run of typing", u""_s, 0, 0,
             typedEach(u"ab"_s) + Script{press(kLeft), press(kRight), typed(u"c"_s), undo}, u"ab"_s,
             2, 2),
        edit("a click ends a run of typing", u"xyz"_s, 1, 1,
             {typed(u"a"_s), clickOn(0), clickOn(2), typed(u"b"_s), undo}, u"xayz"_s, 2, 2),
        edit("a caret key that moves nothing leaves the run going", u"x"_s, 1, 1,
             typedEach(u"ab"_s) + Script{press(kRight), typed(u"c"_s), undo}, u"x"_s, 1, 1),
        edit("typing over a selection and on is one step", u"hello"_s, 0, 5,
             typedEach(u"hi"_s) + Script{undo}, u"hello"_s, 0, 5),
        edit("Backspaces in a row are one step", u"abcd"_s, 4, 4,
             {press(kBackspace), press(kBackspace), undo}, u"abcd"_s, 4, 4),
        edit("Deletes in a row are one step", u"abcd"_s, 0, 0,
             {press(kDelete), press(kDelete), undo}, u"abcd"_s, 0, 0),
        edit("Backspace and Delete are steps of their own", u"abcd"_s, 2, 2,
             {press(kBackspace), press(kDelete), undo}, u"acd"_s, 1, 1),
        edit("typing and Backspace are steps of their own", u""_s, 0, 0,
             typedEach(u"ab"_s) + Script{press(kBackspace), undo}, u"ab"_s, 2, 2),
        edit("Enter is a step of its own", u""_s, 0, 0,
             {typed(u"a"_s), press(kEnter), typed(u"b"_s), undo, undo}, u"a"_s, 1, 1),
        edit("a paste is a step of its own", u""_s, 0, 0,
             {typed(u"a"_s), press(kPaste), typed(u"b"_s), undo, undo}, u"a"_s, 1, 1)
            .withClipboard(u"xy"_s),
        edit("Ctrl+Backspace is a step of its own", u"foo bar baz"_s, 11, 11,
             {press(kCtrlBackspace), press(kCtrlBackspace), undo}, u"foo bar "_s, 8, 8),
        edit("deleting a selection is a step of its own", u"abcdef"_s, 4, 2,
             {press(kBackspace), press(kBackspace), undo}, u"abef"_s, 2, 2),
        edit("undo brings the selection back as it was", u"abc"_s, 2, 0, {press(kDelete), undo},
             u"abc"_s, 2, 0),
        edit("redo puts the caret where the step left it", u"abc"_s, 2, 0,
             {press(kDelete), undo, redo}, u"c"_s, 0, 0),
        edit("undo ends a run of typing", u""_s, 0, 0,
             {typed(u"a"_s), press(kLeft), press(kRight), typed(u"b"_s), undo, typed(u"c"_s), undo},
             u"a"_s, 1, 1),
        edit("redo ends a run of typing", u""_s, 0, 0,
             {typed(u"a"_s), press(kLeft), press(kRight), typed(u"b"_s), typed(u"c"_s), undo, redo,
              typed(u"d"_s), undo},
             u"abc"_s, 3, 3),
        edit("an edit after undo forgets what could be redone", u""_s, 0, 0,
             {typed(u"a"_s), undo, typed(u"b"_s), redo}, u"b"_s, 1, 1),
    };
    return cases;
}

} // namespace

// Lets RuleCase travel through the data columns of Qt Test. The macro specialises a Qt template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(RuleCase)

class TestSourceViewEditing : public QObject {
    Q_OBJECT
  private slots:
    // Random keys, clicks, pastes, undos and redos from each start text; after
    // every one the view's text, anchor, caret, clipboard and undo and redo
    // must be the plain editor's. A failure names its seed: run the test with
    // randomSessionsMatchThePlainEditor:"seed N" to see it again.
    void randomSessionsMatchThePlainEditor_data() {
        // The column's type, the type of the value streamed into each row and the type in QFETCH
        // have to be the same, which is why the loop variable is a quint32 too.
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 200; ++seed) {
            QTest::addRow("seed %u", seed) << seed;
        }
    }
    void randomSessionsMatchThePlainEditor() {
        QFETCH(quint32, seed);
        // Counts attempts, not steps: a click that finds no character uses one up without being
        // listed.
        constexpr int kSteps = 300;
        // A new window and view for each seed, so no undo history or caret is carried over from
        // the session before.
        Fixture fixture;
        yrt::SourceView& view = *fixture.view;
        QVERIFY(view.hasFocus());
        const QString start = startTexts()[static_cast<qsizetype>(seed % startTexts().size())];
        view.setDisplayText(start);
        // The caret is not set on either side: the plain editor starts at 0, and the comparisons
        // hold the view to the same start.
        PlainEditor editor(start);
        // The clipboard is shared by the whole application and still holds what the last session
        // left, so both sides are given the same known text first.
        const QString firstClipboard = u"clip"_s;
        QGuiApplication::clipboard()->setText(firstClipboard);
        editor.setClipboard(firstClipboard);

        Session session(seed);
        QStringList done;
        for (int attempt = 0; attempt < kSteps; ++attempt) {
            // Chosen from the plain editor's state and not from the view's, so a wrong view does
            // not steer the choice.
            const Action action = session.next(editor);
            // Checked before the key is sent. A wrapped line would look like a disagreement about
            // Home or End, so it is reported as what it is: a text too long for the view.
            if (isHomeOrEnd(action) && !rowIsWholeLine(view, editor)) {
                QFAIL(qPrintable(u"seed %1, step %2: the caret's line wraps, Home and End would "
                                 u"act on a row of it"_s.arg(seed)
                                     .arg(done.size() + 1)));
            }
            // The view received nothing, so the plain editor must not get the action either. The
            // random numbers have moved on, so the next turn draws anew.
            if (!applyToView(view, action)) {
                continue;
            }
            applyToEditor(editor, action);
            done.append(describe(action));
            const State seen = stateOf(view);
            const State expected = stateOf(editor);
            // Compared after each step, so the report ends with the first action that made the two
            // differ.
            if (seen != expected) {
                const QString report =
                    u"seed %1, step %2: the view and the plain editor disagree\n"
                    u"start text: %3\nsteps: %4\nview:  %5\nplain: %6"_s.arg(seed)
                        .arg(done.size())
                        .arg(escaped(start), done.join(u"; "_s), describe(seen),
                             describe(expected));
                // QFAIL records the failure and returns from the function it stands in, so it is
                // written here in the test itself; otherwise later steps would run on states that
                // already differ.
                QFAIL(qPrintable(report));
            }
        }
    }

    // Each rule once, with the expected text and selection written out: the
    // plain editor must give them too, and the view unless it is known to
    // fail the case.
    void eachRule_data() {
        QTest::addColumn<RuleCase>("rule");
        for (const RuleCase& rule : ruleCases()) {
            QTest::newRow(rule.name) << rule;
        }
    }
    void eachRule() {
        QFETCH(RuleCase, rule);
        // The two undo flags are not written out in a RuleCase and stay false here, so
        // withoutHistory clears them in the states that are compared with this one.
        const State expected{rule.expectedText,
                             {rule.expectedAnchor, rule.expectedCaret},
                             rule.expectedClipboard.value_or(rule.clipboard)};
        // Takes its state by value and changes that copy.
        const auto withoutHistory = [](State state) {
            state.canUndo = false;
            state.canRedo = false;
            return state;
        };

        // The plain editor first: the case holds it to a third reading.
        PlainEditor editor(rule.text);
        // Sets the selection before the script, just as the view gets it below, so both sides
        // start from the same place.
        editor.setSelection({rule.anchor, rule.caret});
        editor.setClipboard(rule.clipboard);
        for (const Action& action : rule.script) {
            applyToEditor(editor, action);
        }
        const State plain = withoutHistory(stateOf(editor));
        // A mismatch here means that the written expectation and the plain editor disagree. The
        // test stops before it opens a window, so such a failure does not look like one of the
        // view.
        QVERIFY2(plain == expected, qPrintable(u"the plain editor: %1\nexpected: %2"_s.arg(
                                        describe(plain), describe(expected))));

        Fixture fixture;
        yrt::SourceView& view = *fixture.view;
        QVERIFY(view.hasFocus());
        view.setDisplayText(rule.text);
        // After the text, because the places refer to it. The anchor is passed first and the caret
        // second, and the order counts: with 3 and 1 the caret is at the start of the selection.
        view.setSelection(static_cast<std::size_t>(rule.anchor),
                          static_cast<std::size_t>(rule.caret));
        QGuiApplication::clipboard()->setText(rule.clipboard);
        QStringList done;
        for (const Action& action : rule.script) {
            // Unlike in the random sessions, a click that finds no character is a failure here,
            // since the expected text and caret rest on every action of the script.
            QVERIFY2(applyToView(view, action), qPrintable(describe(action)));
            done.append(describe(action));
        }
        // Only the end state is compared, so the steps are listed in the message for following the
        // case by hand.
        const State seen = withoutHistory(stateOf(view));
        QVERIFY2(seen == expected, qPrintable(u"steps: %1\nview:     %2\nexpected: %3"_s.arg(
                                       done.join(u"; "_s), describe(seen), describe(expected))));
    }

    // 2,000 characters typed into the middle of 2 MB, in runs between caret
    // moves, with Enter, Backspace and Delete between them; then every step
    // undone and redone. Each undo must give back the text and selection
    // from before its step, each redo those from after it: what the pieces
    // of the text hold, not how fast they are.
    void longRunInTheMiddleOfTwoMegabytes() {
        // 32,768 lines of 64 units make 2,097,152 units. The 64 are six digits, a space, 56 random
        // characters and the LF.
        constexpr qsizetype kLines = qsizetype{1} << 15; // of 64 units: 2 Mi units
        constexpr int kTyped = 2000;
        // A fixed seed, so each run builds the same text and presses the same keys.
        std::mt19937 random(2024);
        QString original;
        original.reserve(kLines * 64);
        for (qsizetype line = 0; line < kLines; ++line) {
            // The highest line number is 32767, five digits, so padding to six gives every line
            // the same length.
            original += QString::number(line).rightJustified(6, u'0') + u' ';
            for (int i = 0; i < 56; ++i) {
                // About one character in seven is a space, which gives the Ctrl+Left moves below
                // word stops to go to.
                original += random() % 7 == 0 ? QChar(u' ')
                                              : QChar(static_cast<char16_t>(u'a' + random() % 26));
            }
            original += u'\n';
        }
        Fixture fixture;
        yrt::SourceView& view = *fixture.view;
        QVERIFY(view.hasFocus());
        view.setDisplayText(original);
        view.setCaretPosition(static_cast<std::size_t>(original.size() / 2 + 17));

        struct Snapshot {
            // A hash and a length stand in for the text, because keeping a copy of 2 Mi units for
            // both sides of every step would take far too much memory. The full text is compared
            // once after all undos and once after all redos.
            size_t hash = 0;
            qsizetype length = 0;
            Selection selection;
            bool operator==(const Snapshot&) const = default;
        };
        // Reads the whole text from the view each time, so it also sees damage far from the caret.
        const auto snapshot = [&view] {
            const QString text = view.textRange(0, view.textLength());
            return Snapshot{qHash(text),
                            text.size(),
                            {static_cast<qsizetype>(view.anchorPosition()),
                             static_cast<qsizetype>(view.caretPosition())}};
        };
        struct Step {
            Snapshot before;
            Snapshot after;
        };
        std::vector<Step> steps;
        const QStringList characters = {u"e"_s, u"t"_s, u" "_s, u"\u00E9"_s, u"\u05E9"_s, u"."_s};
        // One step: the state before it, the keys, the state after it.
        const auto step = [&](auto&& keys) {
            // Whatever keys does has to make exactly one undo step in the view. The loops at the
            // end press undo and redo once for each entry, so a group that made none or two would
            // put them out of step.
            const Snapshot before = snapshot();
            keys();
            steps.push_back({before, snapshot()});
        };
        int typed = 0;
        while (typed < kTyped) {
            // A caret move: the next keys start a step of their own.
            for (std::uint32_t moves = 1 + random() % 12; moves > 0; --moves) {
                // One to twelve moves, about a quarter of them by words. Enter and the typed
                // Hebrew letter can make a line that reads right to left, where Left goes forward;
                // this still moves the caret and so still ends the run.
                QTest::keyClick(&view, Qt::Key_Left,
                                random() % 4 == 0 ? Qt::ControlModifier : Qt::NoModifier);
            }
            // A run has 1 to 60 characters, cut short at the end so that the total is exactly
            // 2000.
            const int run = std::min(kTyped - typed, static_cast<int>(1 + random() % 60));
            step([&] {
                for (int i = 0; i < run; ++i) {
                    // One key press for each character. They follow one another at the caret with
                    // no move between, so the whole run should merge into one step.
                    typeOnKeyboard(&view, characters[random() % characters.size()]);
                }
            });
            typed += run;
            // In three cases of four another step follows the run; in the fourth the loop goes
            // straight on to the next caret moves.
            switch (random() % 4) {
            case 0:
                step([&] {
                    // One to eight presses in a row, which merge with each other but not with the
                    // typing before them, as they are of another kind.
                    for (std::uint32_t n = 1 + random() % 8; n > 0; --n) {
                        QTest::keyClick(&view, Qt::Key_Backspace);
                    }
                });
                break;
            case 1:
                step([&] {
                    for (std::uint32_t n = 1 + random() % 8; n > 0; --n) {
                        // Starts where the typing or the caret stands and stays there, so the
                        // presses count as one step by the rule that each Delete is at the place
                        // of the last.
                        QTest::keyClick(&view, Qt::Key_Delete);
                    }
                });
                break;
            case 2:
                step([&] { QTest::keyClick(&view, Qt::Key_Return); });
                break;
            default:
                break;
            }
        }
        // Kept whole, so that the text after all redos can be compared in full and not by its
        // hash.
        const QString edited = view.textRange(0, view.textLength());
        QVERIFY(edited != original);

        // Newest step first. The index is unsigned, so it runs from size down to 1 and is used as
        // i - 1; counting down to 0 with i >= 0 would not end.
        for (std::size_t i = steps.size(); i > 0; --i) {
            QVERIFY(view.isUndoAvailable());
            QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
            // The selection is part of the snapshot, so an undo that restores the text but puts
            // the caret elsewhere fails as well.
            QVERIFY2(snapshot() == steps[i - 1].before,
                     qPrintable(u"undo of step %1 of %2"_s.arg(i).arg(steps.size())));
        }
        // Nothing may be left after one undo for each recorded step; a step left over would mean
        // that some group was split in two.
        QVERIFY(!view.isUndoAvailable());
        // Compares every character, so the result does not rest on the hashes alone.
        QVERIFY(view.textRange(0, view.textLength()) == original);

        // Oldest step first, the reverse of the undo loop. No edit may come between the two loops,
        // since it would discard what can be redone.
        for (std::size_t i = 0; i < steps.size(); ++i) {
            QVERIFY(view.isRedoAvailable());
            QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            // Compared with the state after the step, where the caret stands at the end of the
            // edit, not with the state that the undo had restored.
            QVERIFY2(snapshot() == steps[i].after,
                     qPrintable(u"redo of step %1 of %2"_s.arg(i + 1).arg(steps.size())));
        }
        QVERIFY(!view.isRedoAvailable());
        // With nothing left to redo, the text must again be the one from before the first undo.
        QVERIFY(view.textRange(0, view.textLength()) == edited);
    }
};

YRT_TEXTVIEW_QTEST_MAIN(TestSourceViewEditing)
#include "tst_source_view_editing.moc"
