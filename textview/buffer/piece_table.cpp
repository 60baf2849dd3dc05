/*
 * Keeps an editable text as a list of pieces, each a range in the text it was given, in a growing
 * block of typed units, or in a text taken whole. New text enters in two steps: append or take
 * stores the units, indexes their line ends and returns pieces, and only replace puts those pieces
 * into the text. The list stays in text order with no gaps and no empty pieces, which lets pieceAt
 * find a position by binary search. Line searches go through the pieces and look up the index of
 * the buffer each one lies in. Snapshots copy pieces and share buffers, so units that a piece can
 * name must not be written again.
 */
#include "piece_table.h"

#include "line_breaks.h"
#include "utf8.h"

#include <iterator>
#include <limits>
#include <new>

namespace yrt {

namespace {

// Means that a piece holds no line end in the range asked for. Offsets into a piece are smaller
// than its length, so none can equal it.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

} // namespace

void PieceTable::reset(std::u16string_view original, LineEndIndex originalEnds,
                       std::shared_ptr<const void> owner) {
    OriginalText text;
    text.units = original.data();
    text.size = original.size();
    resetTo(std::move(text), std::move(originalEnds), std::move(owner));
}

void PieceTable::reset(std::basic_string_view<unsigned char> original,
                       std::shared_ptr<const ByteTable> table, LineEndIndex originalEnds,
                       std::shared_ptr<const void> owner) {
    OriginalText text;
    text.bytes = original.data();
    text.table = std::move(table);
    text.size = original.size();
    // Starts false without a table, and the loop stops at the first byte below 0x80 that reads as
    // another unit. visitUnits picks its kernel by this flag, so one differing entry is enough to
    // send the text through the scalar one.
    text.asciiAsIs = text.table != nullptr;
    for (std::size_t byte = 0; byte < 0x80 && text.asciiAsIs; ++byte) {
        text.asciiAsIs = (*text.table)[byte] == static_cast<char16_t>(byte);
    }
    if (text.bytes == nullptr) {
        // No bytes are no text: units of none read the same and need no table.
        text = {};
    }
    resetTo(std::move(text), std::move(originalEnds), std::move(owner));
}

void PieceTable::resetTo(OriginalText original, LineEndIndex originalEnds,
                         std::shared_ptr<const void> owner) {
    // Read before original is moved from, as the first piece and size_ both need it below.
    const std::size_t size = original.size;
    original_ = std::move(original);
    originalOwner_ = std::move(owner);
    originalEnds_ = std::move(originalEnds);
    // A snapshot may still hold the block; the table only lets go of it.
    added_.reset();
    addedSize_ = 0;
    addedCapacity_ = 0;
    addedEnds_.clear();
    taken_.clear();
    pieces_ = {};
    // An empty text gets no piece at all, so that no piece in the list has length 0.
    if (size != 0) {
        pieces_.push_back({{false, 0, size}, 0});
    }
    size_ = size;
}

// Finds the first piece that starts after position and steps back one. With pieces at 0, 5 and 9,
// position 5 gives the piece at 5, and so does 8. With no pieces the result wraps to the largest
// size_t; the loops in forEachSpan and slice test the index against pieces_.size() first and so do
// not run.
std::size_t PieceTable::pieceAt(std::size_t position) const {
    const auto after =
        std::upper_bound(pieces_.begin(), pieces_.end(), position,
                         [](std::size_t p, const Placed& placed) { return p < placed.position; });
    return static_cast<std::size_t>(after - pieces_.begin()) - 1;
}

char16_t PieceTable::at(std::size_t position) const {
    const Placed& placed = pieces_[pieceAt(position)];
    return unitOf(placed.piece, position - placed.position);
}

std::u16string_view PieceTable::unitsInPlace(std::size_t from, std::size_t to) const {
    if (from >= to || to > size_) {
        return {};
    }
    const Placed& placed = pieces_[pieceAt(from)];
    // A range that runs on into the next piece has no single place in memory, even if both pieces
    // lie in the same buffer.
    if (to > placed.position + placed.piece.length) {
        return {};
    }
    const std::size_t start = placed.piece.start + (from - placed.position);
    if (placed.piece.added) {
        return {addedUnits(placed.piece) + start, to - from};
    }
    if (original_.units != nullptr) {
        return {original_.units + start, to - from};
    }
    return {};
}

void PieceTable::read(std::size_t from, std::size_t to, char16_t* out) const {
    forEachSpan(from, to, [&out](std::u16string_view span) {
        out = std::copy(span.begin(), span.end(), out);
    });
}

std::u16string PieceTable::text(std::size_t from, std::size_t to) const {
    // The string is sized by the range asked for, not by what is read: where to lies past the end
    // of the text, the units beyond it stay U+0000.
    std::u16string text(to > from ? to - from : 0, u'\0');
    read(from, to, text.data());
    return text;
}

bool PieceTable::equals(std::u16string_view other) const {
    if (other.size() != size_) {
        return false;
    }
    bool same = true;
    std::size_t at = 0;
    forEachSpan(0, size_, [&](std::u16string_view span) {
        // The spans cannot be cut short, so once a difference is found the rest are visited
        // without comparing. The sizes are equal by now, which keeps at within other.
        same = same && span == other.substr(at, span.size());
        at += span.size();
    });
    return same;
}

bool PieceTable::equals(std::basic_string_view<unsigned char> other, const ByteTable& table) const {
    if (other.size() != size_) {
        return false;
    }
    if (size_ == 0) {
        return true;
    }
    // One original piece from offset 0 is the whole text, as its length is then size_. With equal
    // tables the bytes can be compared directly, with nothing widened into units.
    if (original_.bytes != nullptr && *original_.table == table && pieces_.size() == 1 &&
        !pieces_.front().piece.added && pieces_.front().piece.start == 0) {
        return std::equal(other.begin(), other.end(), original_.bytes);
    }
    bool same = true;
    std::size_t at = 0;
    forEachSpan(0, size_, [&](std::u16string_view span) {
        for (std::size_t i = 0; same && i < span.size(); ++i) {
            same = span[i] == table[other[at + i]];
        }
        at += span.size();
    });
    return same;
}

// Cuts the first and last pieces to the range. With pieces at [0, 5) and [5, 9), slice(3, 7) gives
// the last two units of the first and the first two of the second. The results name buffer
// offsets, not text positions, so they stay valid for replace after other edits, until a reset.
PieceTable::Pieces PieceTable::slice(std::size_t from, std::size_t to) const {
    Pieces pieces;
    if (from >= to) {
        return pieces;
    }
    for (std::size_t i = pieceAt(from); i < pieces_.size() && pieces_[i].position < to; ++i) {
        const Placed& placed = pieces_[i];
        const std::size_t begin = std::max(from, placed.position) - placed.position;
        const std::size_t end =
            std::min(to, placed.position + placed.piece.length) - placed.position;
        pieces.push_back(
            {placed.piece.added, placed.piece.start + begin, end - begin, placed.piece.taken});
    }
    return pieces;
}

TextSnapshot PieceTable::snapshot(std::size_t from, std::size_t to) const {
    // to is clamped before from, so a range that is reversed or past the end becomes an empty one
    // and the subtraction below cannot wrap.
    to = std::min(to, size_);
    from = std::min(from, to);
    TextSnapshot snapshot;
    snapshot.pieces_ = slice(from, to);
    snapshot.size_ = to - from;
    // A share of the buffers its pieces lie in, and of no other.
    const auto lieIn = [&snapshot](bool added) {
        return std::any_of(snapshot.pieces_.begin(), snapshot.pieces_.end(),
                           [added](const Piece& piece) { return piece.added == added; });
    };
    if (lieIn(false)) {
        snapshot.originalOwner_ = originalOwner_;
        snapshot.original_ = original_;
    }
    // The list of taken texts goes along whole, because a piece names its text by its number in
    // that list.
    if (lieIn(true)) {
        snapshot.added_ = added_;
        snapshot.taken_ = taken_;
    }
    return snapshot;
}

PieceTable::Pieces PieceTable::append(std::u16string_view text) {
    return appendWritten(text.size(),
                         [text](char16_t* out) { std::copy(text.begin(), text.end(), out); });
}

char16_t* PieceTable::reserveAdded(std::size_t length) {
    // A quarter of the range leaves room both for doubling the capacity and for two bytes a unit
    // without overflow. addedSize_ never exceeds this limit, so the subtraction in the test below
    // cannot wrap.
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max() / 4;
    if (length > kLargest - addedSize_) {
        throw std::bad_alloc();
    }
    const std::size_t needed = addedSize_ + length;
    if (needed > addedCapacity_) {
        // Doubling, as a string grows: typing a character at a time costs a
        // copy of the typed text now and then, not each time.
        const std::size_t capacity =
            std::max({needed, std::min(kLargest, addedCapacity_ * 2), std::size_t{64}});
        // The members change only once the new block is allocated and filled, so a failed
        // allocation leaves the table as it was. With 60 units in a block of 64, 10 more lead to a
        // block of 128, while 100 more lead to one of exactly 160.
        std::shared_ptr<char16_t[]> block = std::make_unique_for_overwrite<char16_t[]>(capacity);
        std::copy_n(added_.get(), addedSize_, block.get());
        added_ = std::move(block);
        addedCapacity_ = capacity;
    }
    // addedSize_ does not move here: the units written at this place count as text only after
    // commitAdded, and until then another call returns the same place.
    return added_.get() + addedSize_;
}

PieceTable::Pieces PieceTable::commitAdded(std::size_t length) {
    const std::size_t base = addedSize_;
    // The index follows the buffer, not the text: an LF typed after a CR is left out even if the
    // two end up apart in the text. firstEndIn and lastEndIn make up for that.
    const bool afterCr = base > 0 && added_.get()[base - 1] == u'\r';
    LineEndScan scan;
    try {
        scan = scanLineEnds(added_.get() + base, length, base, afterCr, addedEnds_);
    } catch (...) {
        // A scan that throws may have added some ends already. Left in, they would describe units
        // that are not part of the typed text.
        addedEnds_.truncate(base);
        throw;
    }
    // No U+0000 comes into the text.
    if (scan.length == 0) {
        return {};
    }
    // Counts only the units before a U+0000; the next append writes over the rest. With 10 units
    // typed before, "ab", U+0000, "c" gives a piece of start 10 and length 2, and addedSize_
    // becomes 12.
    addedSize_ += scan.length;
    return {{true, base, scan.length}};
}

PieceTable::Pieces PieceTable::take(std::u16string_view text, std::shared_ptr<const void> owner) {
    if (text.empty()) {
        return {};
    }
    // A piece holds the number of its taken text in 32 bits. When the numbers run out, the text is
    // copied into the typed buffer instead.
    if (taken_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
        return append(text);
    }
    auto taken = std::make_shared<TakenText>();
    const LineEndScan scan = scanLineEnds(text.data(), text.size(), 0, false, taken->ends);
    // No U+0000 comes into the text.
    if (scan.length == 0) {
        return {};
    }
    taken->owner = std::move(owner);
    taken->units = text.data();
    taken->size = scan.length;
    taken_.push_back(std::move(taken));
    // The size after push_back is the new text's number, counted from 1, since 0 stands for the
    // typed buffer. addedUnits and endsOf subtract the 1 again.
    return {{true, 0, scan.length, static_cast<std::uint32_t>(taken_.size())}};
}

// Builds the new list beside the old one and moves it in at the end. Replacing [2, 4) of a single
// six-unit piece by one unit gives pieces of length 2, 1 and 2 at positions 0, 2 and 3, and a size
// of 5.
void PieceTable::replace(std::size_t from, std::size_t to, const Pieces& with) {
    to = std::min(to, size_);
    from = std::min(from, to);
    std::vector<Placed> next;
    // At most one old piece is split in two, so this room is enough and no push_back below
    // allocates. The only allocation thus comes before any change to the table.
    next.reserve(pieces_.size() + with.size() + 2);
    // Adds a piece, joined to the one before where it goes on in the same buffer.
    std::size_t position = 0;
    const auto add = [&](const Piece& piece) {
        if (piece.length == 0) {
            return;
        }
        if (!next.empty()) {
            Piece& last = next.back().piece;
            // Typing at one spot extends a single piece instead of adding one for each character.
            // Pieces put back by an undo join their neighbours again in the same way.
            if (last.goesOnWith(piece)) {
                last.length += piece.length;
                position += piece.length;
                return;
            }
        }
        next.push_back({piece, position});
        position += piece.length;
    };
    for (const Placed& placed : pieces_) {
        if (placed.position >= from) {
            break;
        }
        const std::size_t keep = std::min(placed.piece.length, from - placed.position);
        add({placed.piece.added, placed.piece.start, keep, placed.piece.taken});
    }
    for (const Piece& piece : with) {
        add(piece);
    }
    // Goes over the old pieces again from the start, for what lies at or after to. A piece that
    // spans the whole range gives its head in the first loop and its tail here, which is also how
    // an insertion splits a piece.
    for (const Placed& placed : pieces_) {
        if (placed.position + placed.piece.length <= to) {
            continue;
        }
        const std::size_t skip = to > placed.position ? to - placed.position : 0;
        add({placed.piece.added, placed.piece.start + skip, placed.piece.length - skip,
             placed.piece.taken});
    }
    pieces_ = std::move(next);
    size_ = position;
}

// The index holds buffer positions, so offsets are shifted by piece.start on the way in and back
// on the way out. The entry just before the lower bound of to is the last candidate, and it counts
// only if it is not before from.
std::size_t PieceTable::lastEndIn(const Piece& piece, std::size_t from, std::size_t to) const {
    const LineEndIndex& ends = endsOf(piece);
    const std::size_t i = ends.lowerBound(piece.start + to);
    if (i > 0 && ends[i - 1] >= piece.start + from) {
        return static_cast<std::size_t>(ends[i - 1]) - piece.start;
    }
    // An LF whose CR stands just before the piece in its buffer is not in the
    // index: that CR is not in the text here.
    if (from == 0 && to > 0 && unitOf(piece, 0) == u'\n' && unitBefore(piece) == u'\r') {
        return 0;
    }
    return npos;
}

std::size_t PieceTable::firstEndIn(const Piece& piece, std::size_t from, std::size_t to) const {
    // Tested before the index, unlike in lastEndIn: an LF at offset 0 comes before every end the
    // index can give, so here it is the first answer and there the last resort.
    if (from == 0 && to > 0 && unitOf(piece, 0) == u'\n' && unitBefore(piece) == u'\r') {
        return 0;
    }
    const LineEndIndex& ends = endsOf(piece);
    const std::size_t i = ends.lowerBound(piece.start + from);
    if (i < ends.size() && ends[i] < piece.start + to) {
        return static_cast<std::size_t>(ends[i]) - piece.start;
    }
    return npos;
}

bool PieceTable::insideLineEnd(std::size_t position) const {
    return position > 0 && position < size_ && at(position) == u'\n' && at(position - 1) == u'\r';
}

std::size_t PieceTable::lineEndLength(std::size_t lineEnd) const {
    if (lineEnd >= size_) {
        return 0;
    }
    // Reads through at() because the CR and its LF may lie in different pieces, even in different
    // buffers.
    return at(lineEnd) == u'\r' && lineEnd + 1 < size_ && at(lineEnd + 1) == u'\n' ? 2 : 1;
}

std::size_t PieceTable::lineStart(std::size_t position) const {
    position = std::min(position, size_);
    // Between a CR and its LF the search must end before the CR, or it would find the end of this
    // very line. In "ab", CR, LF, "cd", position 3 becomes 2 and the line starts at 0, while
    // position 5 finds the CR at 2 and gives 2 + 2 = 4.
    if (insideLineEnd(position)) {
        --position;
    }
    if (position == 0) {
        return 0;
    }
    for (std::size_t i = pieceAt(position - 1);; --i) {
        const Placed& placed = pieces_[i];
        // Limits the search to position in the piece that holds it; the pieces before that one are
        // searched over their full length.
        const std::size_t to = std::min(position - placed.position, placed.piece.length);
        const std::size_t found = lastEndIn(placed.piece, 0, to);
        if (found != npos) {
            const std::size_t end = placed.position + found;
            return end + lineEndLength(end);
        }
        if (i == 0) {
            return 0;
        }
    }
}

std::size_t PieceTable::lineEnd(std::size_t position) const {
    if (position >= size_) {
        return size_;
    }
    if (insideLineEnd(position)) {
        return position - 1;
    }
    for (std::size_t i = pieceAt(position); i < pieces_.size(); ++i) {
        const Placed& placed = pieces_[i];
        // Nonzero only in the piece where the search starts; later pieces are searched from their
        // first unit.
        const std::size_t from = position > placed.position ? position - placed.position : 0;
        const std::size_t found = firstEndIn(placed.piece, from, placed.piece.length);
        if (found != npos) {
            return placed.position + found;
        }
    }
    return size_;
}

// Counts the whole capacity of the typed block, not just the part in use, and every text taken
// since the last reset, even one that no piece names any more.
std::size_t PieceTable::ownBytes() const {
    std::size_t taken = 0;
    for (const auto& text : taken_) {
        taken += text->size * sizeof(char16_t) + text->ends.bytes();
    }
    return addedCapacity_ * sizeof(char16_t) + addedEnds_.bytes() + taken +
           pieces_.capacity() * sizeof(Placed);
}

// Goes through the same runs as readLf, so the sum is exactly the number of units that readLf
// writes and its out must hold.
std::size_t TextSnapshot::lfLength() const {
    std::size_t length = 0;
    forEachLfRun([&length](std::u16string_view run) { length += run.size(); });
    return length;
}

void TextSnapshot::readLf(char16_t* out) const {
    forEachLfRun([&out](std::u16string_view run) { out = std::copy(run.begin(), run.end(), out); });
}

std::size_t TextSnapshot::lfUtf8Length() const {
    // Counted as utf8::Utf16ToUtf8 writes: a unit below U+0800 in one or two
    // bytes, a pair in four, any other unit (an unpaired surrogate as U+FFFD)
    // in three.
    std::size_t length = 0;
    bool afterHigh = false; // a high surrogate counted as three, until a low one makes it four
    forEachLfRun([&](std::u16string_view run) {
        // Every unit as one, two or three bytes, in a loop the compiler
        // vectorises; then, where the run holds surrogates, a pair's low
        // half counts one byte instead of three.
        std::size_t bytes = run.size();
        unsigned surrogates = 0;
        for (const char16_t unit : run) {
            bytes +=
                static_cast<std::size_t>(unit >= 0x80) + static_cast<std::size_t>(unit >= 0x800);
            surrogates |= static_cast<unsigned>((unit & 0xF800) == 0xD800);
        }
        length += bytes;
        // A high surrogate at the end of the run before has no partner here, so it keeps its three
        // bytes.
        if (surrogates == 0) {
            afterHigh = false;
            return;
        }
        for (const char16_t unit : run) {
            if (afterHigh && unit >= 0xDC00 && unit <= 0xDFFF) {
                // Both halves were counted as three bytes, and a pair takes four: 6 - 2 = 4.
                // afterHigh outlives the run because an edit can leave the two halves in different
                // pieces.
                length -= 2;
                afterHigh = false;
                continue;
            }
            afterHigh = unit >= 0xD800 && unit <= 0xDBFF;
        }
    });
    return length;
}

std::size_t TextSnapshot::writeLfUtf8(char* out) const {
    // One converter serves all runs, so that a pair split between two runs is still seen as one.
    // out needs room for lfUtf8Length() bytes.
    utf8::Utf16ToUtf8 converter;
    char* o = out;
    forEachLfRun(
        [&](std::u16string_view run) { o += converter.convert(run.data(), run.size(), o); });
    o += converter.finish(o);
    return static_cast<std::size_t>(o - out);
}

bool TextSnapshot::holdsLineEnd() const {
    bool found = false;
    forEachSpan([&found](std::u16string_view span) {
        // Tests each unit alone, so a CR LF split between pieces needs no special care. Once one
        // is found, later spans are visited but not searched.
        found = found || std::any_of(span.begin(), span.end(), isViewLineEnd);
    });
    return found;
}

std::u16string_view TextSnapshot::unitsInPlace() const {
    if (pieces_.size() != 1) {
        return {};
    }
    const PieceTable::Piece& piece = pieces_.front();
    if (piece.added) {
        const char16_t* const units =
            piece.taken == 0 ? added_.get() : taken_[piece.taken - 1]->units;
        return {units + piece.start, piece.length};
    }
    if (original_.bytes != nullptr) {
        return {};
    }
    return {original_.units + piece.start, piece.length};
}

TextSnapshot TextSnapshot::ownCopy() const {
    std::shared_ptr<char16_t[]> units = std::make_unique_for_overwrite<char16_t[]>(size_);
    char16_t* out = units.get();
    forEachSpan(
        [&out](std::u16string_view span) { out = std::copy(span.begin(), span.end(), out); });
    TextSnapshot copy;
    // The address is taken before units is moved into originalOwner_ below, which leaves units
    // null. The copy holds units even where this snapshot reads from bytes, so unitsInPlace works
    // on any copy that is not empty.
    copy.original_.units = units.get();
    copy.original_.size = size_;
    copy.originalOwner_ = std::move(units);
    if (size_ > 0) {
        copy.pieces_.push_back({false, 0, size_});
    }
    copy.size_ = size_;
    return copy;
}

} // namespace yrt
