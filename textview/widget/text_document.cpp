#include "text_document.h"

#include "line_breaks.h"
#include "mapped_file.h"
#include "rows.h"
#include "text_boundaries.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <thread>
#include <utility>

namespace yrt {

namespace {

bool holdsLineEnd(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), isViewLineEnd);
}

} // namespace

QString lfText(const TextSnapshot& snapshot) {
    QString text(static_cast<qsizetype>(snapshot.lfLength()), Qt::Uninitialized);
    snapshot.readLf(reinterpret_cast<char16_t*>(text.data()));
    return text;
}

std::size_t TextDocument::memoryToShow(std::size_t units, std::size_t longUnits) {
    (void)units;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    if (longUnits > (kMax - kBytesHeadroom) / kBytesPerLongLineUnit) {
        return kMax;
    }
    return longUnits * kBytesPerLongLineUnit + kBytesHeadroom;
}

void TextDocument::ensureMemory(std::size_t bytes) {
    // Mapped, not touched: a limit on the address space and strict commit
    // accounting both refuse the mapping itself, as they would refuse the
    // allocations later. Touching the pages would prove nothing more under an
    // overcommitting kernel, which never refuses a page fault but ends the
    // process instead.
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) {
        throw std::bad_alloc();
    }
    munmap(room, bytes);
}

TextDocument::TextDocument(QObject* parent)
    : QObject(parent), shown_(std::make_shared<TextBuffer>()),
      prepared_(std::make_shared<TextBuffer>()) {
    text_.reset({}, LineEndIndex());
}

TextDocument::~TextDocument() = default;

// --- the text as a whole -----------------------------------------------------

char16_t* TextDocument::prepareText(std::size_t units) {
    if (units > std::numeric_limits<std::size_t>::max() / 2 - ByteBuffer::kPadding) {
        throw std::bad_alloc();
    }
    return reinterpret_cast<char16_t*>(prepareRoom(units * 2));
}

char* TextDocument::prepareBytes(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() - ByteBuffer::kPadding) {
        throw std::bad_alloc();
    }
    return prepareRoom(count);
}

char* TextDocument::prepareRoom(std::size_t count) {
    // A buffer that a copy still holds is the copy's: overwriting it would
    // change what the clipboard gives.
    if (prepared_.use_count() > 1 || prepared_->capacity < count ||
        prepared_->bytes.data() == nullptr) {
        // The old one goes first, so that its memory is back before the new
        // one is asked for.
        prepared_ = std::make_shared<TextBuffer>();
        // In 4 KiB pages: an entry is focused after the user has looked
        // around a while, when huge pages come slowest.
        prepared_->bytes = ByteBuffer(count, ByteBuffer::Pages::Small);
        prepared_->capacity = count;
    }
    prepared_->bytes.prefault(count);
    return prepared_->bytes.data();
}

void TextDocument::showPreparedText(std::size_t length) {
    length = std::min(length, prepared_->capacity / 2);
    LineEndIndex ends;
    const LineEndScan scan = scanLineEnds(prepared_->data(), length, 0, false, ends);
    showPrepared(scan.length, nullptr, std::move(ends));
}

namespace {

// Whether bytes read by table end lines and the text where the scan of
// bytes has them end: at LF, CR and 0 alone.
bool scansAsBytes(const ByteTable& table) {
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        const char16_t unit = table[byte];
        const bool special = byte == 0 || byte == '\n' || byte == '\r';
        if (special ? unit != static_cast<char16_t>(byte)
                    : (unit == u'\0' || isViewLineEnd(unit))) {
            return false;
        }
    }
    return true;
}

} // namespace

void TextDocument::showPreparedBytes(std::size_t length, const ByteTable& table) {
    length = std::min(length, prepared_->capacity);
    if (!scansAsBytes(table)) {
        // Read into units, in a buffer of their own.
        auto units = std::make_shared<TextBuffer>();
        if (length > std::numeric_limits<std::size_t>::max() / 2 - ByteBuffer::kPadding) {
            throw std::bad_alloc();
        }
        units->bytes = ByteBuffer(length * 2, ByteBuffer::Pages::Small);
        units->capacity = length * 2;
        const unsigned char* const in = prepared_->byteData();
        std::transform(in, in + length, units->data(),
                       [&table](unsigned char byte) { return table[byte]; });
        prepared_ = std::move(units);
        showPreparedText(length);
        return;
    }
    LineEndIndex ends;
    const LineEndScan scan = scanLineEndsShared(prepared_->byteData(), length, ends,
                                                std::thread::hardware_concurrency());
    std::shared_ptr<const ByteTable> shared = shownTable_ != nullptr && *shownTable_ == table
                                                  ? shownTable_
                                                  : std::make_shared<ByteTable>(table);
    showPrepared(scan.length, std::move(shared), std::move(ends));
}

void TextDocument::showPrepared(std::size_t length, std::shared_ptr<const ByteTable> table,
                                LineEndIndex ends) {
    const bool same =
        table != nullptr
            ? text_.equals(std::basic_string_view<unsigned char>(prepared_->byteData(), length),
                           *table)
            : text_.equals(std::u16string_view(prepared_->data(), length));
    if (same) {
        return;
    }
    // Lines too long to lay out whole keep more: know what they take first
    // (from the gaps between line ends, near enough).
    std::size_t longUnits = 0;
    std::uint64_t lineStart = 0;
    const auto lineTo = [&](std::uint64_t end) {
        if (end - lineStart > Rows::kWholeLine) {
            longUnits += end - lineStart;
        }
        lineStart = end + 1;
    };
    ends.forEach(lineTo);
    lineTo(length);
    ensureMemory(memoryToShow(length, longUnits));

    std::swap(shown_, prepared_);
    shownLength_ = length;
    shownTable_ = table;
    if (table != nullptr) {
        text_.reset(std::basic_string_view<unsigned char>(shown_->byteData(), length),
                    std::move(table), std::move(ends), shown_);
    } else {
        text_.reset({shown_->data(), length}, std::move(ends), shown_);
    }
    history_.clear();
    selection_ = {};
    emit reset();
    emit textChanged();
    emit selectionChanged();
    emit cursorPositionChanged();
}

DisplayedText TextDocument::displayText() const {
    OriginalText text;
    text.size = shownLength_;
    if (shownTable_ == nullptr) {
        text.units = shown_->data();
    } else {
        text.bytes = reinterpret_cast<const unsigned char*>(shown_->bytes.data());
        text.table = shownTable_;
    }
    return DisplayedText(std::move(text));
}

bool DisplayedText::operator==(std::u16string_view other) const {
    if (other.size() != text_.size) {
        return false;
    }
    bool same = true;
    std::size_t at = 0;
    text_.visitUnits(0, text_.size, [&](std::u16string_view span) {
        same = same && span == other.substr(at, span.size());
        at += span.size();
    });
    return same;
}

std::u16string DisplayedText::units() const {
    std::u16string units;
    units.reserve(text_.size);
    text_.visitUnits(0, text_.size, [&units](std::u16string_view span) { units += span; });
    return units;
}

void TextDocument::setDisplayText(const QString& text) {
    const auto length = static_cast<std::size_t>(text.size());
    std::copy_n(reinterpret_cast<const char16_t*>(text.constData()), length, prepareText(length));
    showPreparedText(length);
}

QString TextDocument::toPlainText() const {
    return lfText(text_.snapshot(0, text_.size()));
}

QString TextDocument::textRange(std::size_t from, std::size_t to) const {
    to = std::min(to, text_.size());
    from = std::min(from, to);
    QString text(static_cast<qsizetype>(to - from), Qt::Uninitialized);
    text_.read(from, to, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

// --- the selection -------------------------------------------------------------

std::size_t TextDocument::selectionStart() const {
    return std::min(selection_.anchor, selection_.position);
}

std::size_t TextDocument::selectionEnd() const {
    return std::max(selection_.anchor, selection_.position);
}

QString TextDocument::selectedText() const {
    return lfText(text_.snapshot(selectionStart(), selectionEnd()));
}

void TextDocument::setSelection(std::size_t anchor, std::size_t position) {
    const TextSelection wanted{boundaries::snapToCaretPlace(text_, anchor),
                               boundaries::snapToCaretPlace(text_, position)};
    if (wanted == selection_) {
        return;
    }
    history_.seal();
    const bool caretMoved = wanted.position != selection_.position;
    selection_ = wanted;
    emit selectionChanged();
    if (caretMoved) {
        emit cursorPositionChanged();
    }
}

// --- editing -----------------------------------------------------------------

bool TextDocument::hasLineEnd(std::size_t from, std::size_t to) const {
    return from < to && text_.lineEnd(from) < to;
}

void TextDocument::replace(std::size_t from, std::size_t to, std::u16string_view with,
                           EditHistory::Kind kind) {
    replaceBy(
        from, to, holdsLineEnd(with), [&] { return text_.append(with); }, kind);
}

void TextDocument::replaceWithString(std::size_t from, std::size_t to, const QString& with,
                                     EditHistory::Kind kind) {
    const std::u16string_view units = utf16Of(with);
    if (units.size() < kTakenWhole) {
        replace(from, to, units, kind);
        return;
    }
    // A share of the string's data: it stays where it is for as long as
    // this copy holds it, whatever the caller does with its own.
    auto kept = std::make_shared<const QString>(with);
    const std::u16string_view keptUnits = utf16Of(*kept);
    replaceBy(
        from, to, holdsLineEnd(keptUnits), [&] { return text_.take(keptUnits, std::move(kept)); },
        kind);
}

template <class Append>
void TextDocument::replaceBy(std::size_t from, std::size_t to, bool bringsLineEnd, Append&& append,
                             EditHistory::Kind kind) {
    to = std::min(to, text_.size());
    from = std::min(from, to);
    EditHistory::Edit edit;
    edit.kind = kind;
    edit.position = from;
    edit.before = selection_;
    edit.removed = text_.slice(from, to);
    edit.removedLength = to - from;
    // A line end next to the edit may pair with one it brings or leaves.
    const bool lineEndsTouched = hasLineEnd(from, to) || bringsLineEnd ||
                                 (from > 0 && text_.at(from - 1) == u'\r') ||
                                 (to < text_.size() && text_.at(to) == u'\n');
    edit.inserted = append();
    for (const PieceTable::Piece& piece : edit.inserted) {
        edit.insertedLength += piece.length;
    }
    if (edit.insertedLength == 0 && edit.removedLength == 0) {
        return;
    }
    emit aboutToReplace(from, to);
    text_.replace(from, to, edit.inserted);
    // An edit may bring a CR and an LF together: the caret goes before the pair.
    const std::size_t caret = boundaries::snapToCaretPlace(text_, from + edit.insertedLength);
    selection_ = {caret, caret};
    edit.after = selection_;
    const std::size_t inserted = edit.insertedLength;
    try {
        history_.record(std::move(edit));
    } catch (...) {
        history_.clear(); // an undo that no longer matches the text must not run
        // The text did change: whatever shows it still follows.
        emit edited(from, to - from, inserted, lineEndsTouched);
        throw;
    }
    emit edited(from, to - from, inserted, lineEndsTouched);
    tellChanged();
}

bool TextDocument::applyPieces(std::size_t from, std::size_t to, const PieceTable::Pieces& pieces,
                               std::size_t length) {
    bool lineEndsTouched = hasLineEnd(from, to) || (from > 0 && text_.at(from - 1) == u'\r') ||
                           (to < text_.size() && text_.at(to) == u'\n');
    text_.replace(from, to, pieces);
    lineEndsTouched = lineEndsTouched || hasLineEnd(from, from + length) ||
                      (from + length < text_.size() && text_.at(from + length) == u'\n');
    return lineEndsTouched;
}

void TextDocument::tellChanged() {
    emit textChanged();
    emit selectionChanged();
    emit cursorPositionChanged();
}

void TextDocument::insertText(const QString& text) {
    // A character typed; the first of a run may replace the selection.
    const bool typing = text.size() <= 2 && !holdsLineEnd(utf16Of(text));
    replaceWithString(selectionStart(), selectionEnd(), text,
                      typing ? EditHistory::Kind::Typing : EditHistory::Kind::Other);
}

void TextDocument::insertCopy(const TextSnapshot& copy, bool asInsertText) {
    const std::size_t length = copy.lfLength();
    const bool lineEnd = copy.holdsLineEnd();
    if (asInsertText && length == 0) {
        return;
    }
    const bool typing = asInsertText && length <= 2 && !lineEnd; // as insertText has it
    replaceBy(
        selectionStart(), selectionEnd(), lineEnd,
        [&] { return text_.appendWritten(length, [&copy](char16_t* out) { copy.readLf(out); }); },
        typing ? EditHistory::Kind::Typing : EditHistory::Kind::Other);
}

void TextDocument::deleteSelection() {
    if (hasSelection()) {
        replace(selectionStart(), selectionEnd(), std::u16string_view(), EditHistory::Kind::Other);
    }
}

void TextDocument::undo() {
    const EditHistory::Edit* edit = history_.undo();
    if (edit == nullptr) {
        return;
    }
    const bool lineEndsTouched = applyPieces(edit->position, edit->position + edit->insertedLength,
                                             edit->removed, edit->removedLength);
    selection_ = edit->before;
    emit edited(edit->position, edit->insertedLength, edit->removedLength, lineEndsTouched);
    tellChanged();
}

void TextDocument::redo() {
    const EditHistory::Edit* edit = history_.redo();
    if (edit == nullptr) {
        return;
    }
    const bool lineEndsTouched = applyPieces(edit->position, edit->position + edit->removedLength,
                                             edit->inserted, edit->insertedLength);
    selection_ = edit->after;
    emit edited(edit->position, edit->removedLength, edit->insertedLength, lineEndsTouched);
    tellChanged();
}

} // namespace yrt
