#pragma once

#include "byte_kernels.h"
#include "line_ends.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

class TextSnapshot;

// A text a piece table took whole (PieceTable::take), with its line ends.
struct TakenText {
    std::shared_ptr<const void> owner;
    const char16_t* units = nullptr;
    std::size_t size = 0;
    LineEndIndex ends;
};

// How the bytes of a text in a single-byte code page read as UTF-16: the
// unit of each byte.
using ByteTable = std::array<char16_t, 256>;

// The text a piece table was given: UTF-16 units, or bytes of a single-byte
// code page with the table that reads them. Bytes take half the memory of
// their units, and are read into units only where a caller reads them.
struct OriginalText {
    const char16_t* units = nullptr;
    const unsigned char* bytes = nullptr; // when not null, the text is bytes
    std::shared_ptr<const ByteTable> table;
    std::size_t size = 0;
    // Whether table reads every byte below 0x80 as itself: runs of ASCII
    // then widen sixteen bytes at a time.
    bool asciiAsIs = false;

    [[nodiscard]] char16_t at(std::size_t i) const {
        return bytes != nullptr ? (*table)[bytes[i]] : units[i];
    }
    // Calls visit(std::u16string_view) for the units of [from, from +
    // length), in order: in place for units, read a stretch at a time into
    // a buffer of the call's own for bytes.
    template <class Visit>
    void visitUnits(std::size_t from, std::size_t length, Visit&& visit) const;
};

// The text of the source view: the text it was given, never copied, and
// what the user has typed since, appended to a buffer of its own. The text
// is the sequence of pieces of these two buffers; an edit changes pieces, so
// typing into a text of 64 MB copies none of it, and an edit undone puts
// back the pieces it took away.
//
// Positions are UTF-16 units from the start. Lines end as LineEndIndex says;
// both buffers keep an index of their line ends, so finding a line's start
// or end costs a search per piece, not a scan of the line.
//
// The typed text lies in one block that never moves: what does not fit
// goes with the rest into a larger block, and the old block lives on for as
// long as a snapshot holds it. Units once typed never change, so a snapshot
// reads its pieces of a block while the table goes on typing past them.
class PieceTable {
  public:
    struct Piece {
        bool added = false; // in the buffer of typed text, else in the original
        std::size_t start = 0;
        std::size_t length = 0;
        // When added: 0 for the typed text, k for the k-th text taken whole.
        std::uint32_t taken = 0;
        // Whether other goes on in the same buffer right where this ends.
        [[nodiscard]] bool goesOnWith(const Piece& other) const {
            return added == other.added && taken == other.taken && start + length == other.start;
        }
    };
    using Pieces = std::vector<Piece>;

    PieceTable() = default;
    PieceTable(PieceTable&&) noexcept = default;
    PieceTable& operator=(PieceTable&&) noexcept = default;
    PieceTable(const PieceTable&) = delete;
    PieceTable& operator=(const PieceTable&) = delete;
    ~PieceTable() = default;

    // A new text: original, and the line ends scanLineEnds found in it. What
    // was typed before is forgotten. owner keeps original alive and
    // unchanged, shared with the snapshots taken of it; without one the
    // caller does that for as long as the table and its snapshots use it.
    void reset(std::u16string_view original, LineEndIndex originalEnds,
               std::shared_ptr<const void> owner = {});
    // The same for a text of bytes, each read by table (whose line ends and
    // U+0000 are the bytes LF, CR and 0, as scanLineEnds of bytes has them).
    void reset(std::basic_string_view<unsigned char> original,
               std::shared_ptr<const ByteTable> table, LineEndIndex originalEnds,
               std::shared_ptr<const void> owner = {});

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] char16_t at(std::size_t position) const;

    // Copies [from, to) to out.
    void read(std::size_t from, std::size_t to, char16_t* out) const;
    [[nodiscard]] std::u16string text(std::size_t from, std::size_t to) const;
    // Calls visit(std::u16string_view) for each stretch of [from, to) that
    // lies in one piece, in order; a piece of bytes comes a stretch at a
    // time, read into units that last only for the call.
    template <class Visit> void forEachSpan(std::size_t from, std::size_t to, Visit&& visit) const;
    // The units of [from, to) where they lie, when they stand as units in
    // one piece; else an empty view.
    [[nodiscard]] std::u16string_view unitsInPlace(std::size_t from, std::size_t to) const;

    [[nodiscard]] bool equals(std::u16string_view other) const;
    // Whether the text is original, unedited, read by a table equal to
    // table: an equal text in bytes is then equal byte for byte.
    [[nodiscard]] bool equals(std::basic_string_view<unsigned char> other,
                              const ByteTable& table) const;
    // Whether the text was given as bytes.
    [[nodiscard]] bool holdsBytes() const { return original_.bytes != nullptr; }

    // The pieces that make up [from, to), for an edit to put back.
    [[nodiscard]] Pieces slice(std::size_t from, std::size_t to) const;
    // [from, to) as it stands now, whatever happens to the table later: its
    // pieces and a share of the buffers they lie in, no text copied.
    [[nodiscard]] TextSnapshot snapshot(std::size_t from, std::size_t to) const;
    // Appends text to the buffer of typed text and returns it as pieces.
    // Throws std::bad_alloc (nothing changed then).
    Pieces append(std::u16string_view text);
    // The same for length units that write(char16_t* out) puts at out, so
    // that a text made for pasting is made in place.
    template <class Write> Pieces appendWritten(std::size_t length, Write&& write);
    // The same for a text that stays where it is, owner keeping it alive and
    // unchanged: a large paste costs its line-end scan and no copy. Throws
    // std::bad_alloc (nothing changed then).
    Pieces take(std::u16string_view text, std::shared_ptr<const void> owner);
    // Replaces [from, to) by pieces (of this table's buffers). Throws
    // std::bad_alloc (nothing changed then).
    void replace(std::size_t from, std::size_t to, const Pieces& with);

    // Lines. A position between the CR and the LF of a CR LF belongs to the
    // end of its line.
    // The start of the line that holds position.
    [[nodiscard]] std::size_t lineStart(std::size_t position) const;
    // Where the line that holds position ends: the position of its line end,
    // or size() for the last line.
    [[nodiscard]] std::size_t lineEnd(std::size_t position) const;
    // The units of the line end at position (a lineEnd()): 0 at size(), 2
    // for CR LF, else 1.
    [[nodiscard]] std::size_t lineEndLength(std::size_t lineEnd) const;
    // Whether position stands between the CR and the LF of a CR LF.
    [[nodiscard]] bool insideLineEnd(std::size_t position) const;

    // Bytes held beyond the original text: the typed text, its index, the
    // pieces.
    [[nodiscard]] std::size_t ownBytes() const;

  private:
    struct Placed {
        Piece piece;
        std::size_t position = 0; // where it starts in the text
    };

    // The units of the buffer an added piece lies in.
    [[nodiscard]] const char16_t* addedUnits(const Piece& piece) const {
        return piece.taken == 0 ? added_.get() : taken_[piece.taken - 1]->units;
    }
    [[nodiscard]] char16_t unitOf(const Piece& piece, std::size_t offset) const {
        return piece.added ? addedUnits(piece)[piece.start + offset]
                           : original_.at(piece.start + offset);
    }
    // The unit before a piece in its buffer, or U+0000 at its start.
    [[nodiscard]] char16_t unitBefore(const Piece& piece) const {
        if (piece.start == 0) {
            return u'\0';
        }
        return piece.added ? addedUnits(piece)[piece.start - 1] : original_.at(piece.start - 1);
    }
    void resetTo(OriginalText original, LineEndIndex originalEnds,
                 std::shared_ptr<const void> owner);
    // Where length more typed units go, in a block with room for them.
    char16_t* reserveAdded(std::size_t length);
    // Takes the length units written there into the typed text, up to a
    // U+0000.
    Pieces commitAdded(std::size_t length);
    [[nodiscard]] const LineEndIndex& endsOf(const Piece& piece) const {
        if (!piece.added) {
            return originalEnds_;
        }
        return piece.taken == 0 ? addedEnds_ : taken_[piece.taken - 1]->ends;
    }
    // The piece that holds position (position < size()).
    [[nodiscard]] std::size_t pieceAt(std::size_t position) const;
    // The last line-end unit at or after from and before to within one
    // piece (offsets into the piece), or npos.
    [[nodiscard]] std::size_t lastEndIn(const Piece& piece, std::size_t from, std::size_t to) const;
    [[nodiscard]] std::size_t firstEndIn(const Piece& piece, std::size_t from,
                                         std::size_t to) const;

    OriginalText original_;
    std::shared_ptr<const void> originalOwner_;
    LineEndIndex originalEnds_;
    std::shared_ptr<char16_t[]> added_;
    std::size_t addedSize_ = 0;
    std::size_t addedCapacity_ = 0;
    LineEndIndex addedEnds_;
    std::vector<std::shared_ptr<const TakenText>> taken_;
    std::vector<Placed> pieces_;
    std::size_t size_ = 0;
};

// A stretch of a PieceTable's text as it stood when it was taken. It holds
// its own share of the buffers its pieces lie in, so it reads the same after
// the table is edited, given a new text, or gone. Copying one copies its
// pieces, not its text.
class TextSnapshot {
  public:
    // Up to this many units (2 MiB), a copy of the units costs next to
    // nothing: ownCopy() then makes a snapshot the only holder of its text,
    // so that a word copied out of a large text does not keep that text
    // alive.
    static constexpr std::size_t kOwnCopyUnits = std::size_t{1} << 20;

    TextSnapshot() = default;

    // Units, as they stood.
    [[nodiscard]] std::size_t size() const { return size_; }
    // Calls visit(std::u16string_view) for each stretch that lies in one
    // piece, in order.
    template <class Visit> void forEachSpan(Visit&& visit) const;
    // The whole text where it lies, when it is one piece of units that the
    // snapshot keeps alive; else an empty view (bytes are read into units
    // only in a buffer of the reading call's own).
    [[nodiscard]] std::u16string_view unitsInPlace() const;

    // The text as it leaves the view, every line end as LF: a CR LF, a CR and
    // a U+2029 become an LF each; an LF stays. Calls visit(std::u16string_view)
    // for each run of that text, in order.
    template <class Visit> void forEachLfRun(Visit&& visit) const;
    // Its length in UTF-16 units, and the units, written to out.
    [[nodiscard]] std::size_t lfLength() const;
    void readLf(char16_t* out) const;
    // Its length in UTF-8, and the bytes, written to out; an unpaired
    // surrogate is U+FFFD, as utf8::Utf16ToUtf8 writes it. Returns the bytes
    // written.
    [[nodiscard]] std::size_t lfUtf8Length() const;
    std::size_t writeLfUtf8(char* out) const;
    // Whether a unit of it ends a line, or begins an end (isViewLineEnd).
    [[nodiscard]] bool holdsLineEnd() const;

    // The same text in one buffer of its own, held by nothing else.
    // Throws std::bad_alloc.
    [[nodiscard]] TextSnapshot ownCopy() const;

  private:
    friend class PieceTable;

    std::shared_ptr<const void> originalOwner_;
    OriginalText original_;
    std::shared_ptr<const char16_t[]> added_;
    std::vector<std::shared_ptr<const TakenText>> taken_;
    PieceTable::Pieces pieces_;
    std::size_t size_ = 0;
};

template <class Write>
PieceTable::Pieces PieceTable::appendWritten(std::size_t length, Write&& write) {
    if (length == 0) {
        return {};
    }
    write(reserveAdded(length));
    return commitAdded(length);
}

template <class Visit>
void OriginalText::visitUnits(std::size_t from, std::size_t length, Visit&& visit) const {
    if (bytes == nullptr) {
        visit(std::u16string_view(units + from, length));
        return;
    }
    // A stretch small enough for the stack and large enough that a visit
    // costs little beside reading it.
    constexpr std::size_t kStretch = 2048;
    char16_t read[kStretch];
    const ByteTable& unitOf = *table;
    for (std::size_t done = 0; done < length;) {
        const std::size_t count = std::min(kStretch, length - done);
        widenThroughTable(unitOf, bytes + from + done, count, read,
                          asciiAsIs ? detectedIsa() : Isa::Scalar);
        visit(std::u16string_view(read, count));
        done += count;
    }
}

template <class Visit> void TextSnapshot::forEachSpan(Visit&& visit) const {
    for (const PieceTable::Piece& piece : pieces_) {
        if (piece.added) {
            const char16_t* const units =
                piece.taken == 0 ? added_.get() : taken_[piece.taken - 1]->units;
            visit(std::u16string_view(units + piece.start, piece.length));
        } else {
            original_.visitUnits(piece.start, piece.length, visit);
        }
    }
}

template <class Visit> void TextSnapshot::forEachLfRun(Visit&& visit) const {
    static constexpr char16_t kLf = u'\n';
    const std::u16string_view lf(&kLf, 1);
    // A CR at a span's end waits for the next span: an LF there takes it.
    bool crWaits = false;
    forEachSpan([&](std::u16string_view span) {
        if (span.empty()) {
            return;
        }
        if (crWaits && span.front() != u'\n') {
            visit(lf);
        }
        crWaits = false;
        std::size_t run = 0; // where the run not yet visited starts
        const char16_t* const units = span.data();
        for (std::size_t i = 0; i < span.size(); ++i) {
            i = static_cast<std::size_t>(detail::findEither(units + i, units + span.size(), u'\r',
                                                            u'\u2029', detectedIsa()) -
                                         units);
            if (i == span.size()) {
                break;
            }
            const char16_t unit = span[i];
            if (i > run) {
                visit(span.substr(run, i - run));
            }
            run = i + 1;
            if (unit == u'\r' && i + 1 == span.size()) {
                crWaits = true;
            } else if (unit == u'\u2029' || span[i + 1] != u'\n') {
                visit(lf);
            } // else the CR of a CR LF: its LF starts the next run
        }
        if (run < span.size()) {
            visit(span.substr(run));
        }
    });
    if (crWaits) {
        visit(lf);
    }
}

template <class Visit>
void PieceTable::forEachSpan(std::size_t from, std::size_t to, Visit&& visit) const {
    if (from >= to) {
        return;
    }
    for (std::size_t i = pieceAt(from); i < pieces_.size() && pieces_[i].position < to; ++i) {
        const Placed& placed = pieces_[i];
        const std::size_t begin = std::max(from, placed.position) - placed.position;
        const std::size_t end =
            std::min(to, placed.position + placed.piece.length) - placed.position;
        if (placed.piece.added) {
            visit(std::u16string_view(addedUnits(placed.piece) + placed.piece.start + begin,
                                      end - begin));
        } else {
            original_.visitUnits(placed.piece.start + begin, end - begin, visit);
        }
    }
}

} // namespace yrt
