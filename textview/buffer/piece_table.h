#pragma once

#include "line_ends.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

// The text of the source view: the text it was given, never copied, and
// what the user has typed since, appended to a buffer of its own. The text
// is the sequence of pieces of these two buffers; an edit changes pieces, so
// typing into a text of 64 MB copies none of it, and an edit undone puts
// back the pieces it took away.
//
// Positions are UTF-16 units from the start. Lines end as LineEndIndex says;
// both buffers keep an index of their line ends, so finding a line's start
// or end costs a search per piece, not a scan of the line.
class PieceTable {
  public:
    struct Piece {
        bool added = false; // in the buffer of typed text, else in the original
        std::size_t start = 0;
        std::size_t length = 0;
    };
    using Pieces = std::vector<Piece>;

    PieceTable() = default;
    PieceTable(PieceTable&&) noexcept = default;
    PieceTable& operator=(PieceTable&&) noexcept = default;
    PieceTable(const PieceTable&) = delete;
    PieceTable& operator=(const PieceTable&) = delete;

    // A new text: original, which the caller keeps alive and unchanged for as
    // long as this table uses it, and the line ends scanLineEnds found in it.
    // What was typed before is forgotten.
    void reset(std::u16string_view original, LineEndIndex originalEnds);

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] char16_t at(std::size_t position) const;

    // Copies [from, to) to out.
    void read(std::size_t from, std::size_t to, char16_t* out) const;
    [[nodiscard]] std::u16string text(std::size_t from, std::size_t to) const;
    // Calls visit(std::u16string_view) for each stretch of [from, to) that
    // lies in one piece, in order.
    template <class Visit> void forEachSpan(std::size_t from, std::size_t to, Visit&& visit) const;

    [[nodiscard]] bool equals(std::u16string_view other) const;

    // The pieces that make up [from, to), for an edit to put back.
    [[nodiscard]] Pieces slice(std::size_t from, std::size_t to) const;
    // Appends text to the buffer of typed text and returns it as pieces.
    // Throws std::bad_alloc (nothing changed then).
    Pieces append(std::u16string_view text);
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

    [[nodiscard]] std::u16string_view bufferOf(const Piece& piece) const {
        return piece.added ? std::u16string_view(added_) : original_;
    }
    [[nodiscard]] const LineEndIndex& endsOf(const Piece& piece) const {
        return piece.added ? addedEnds_ : originalEnds_;
    }
    // The piece that holds position (position < size()).
    [[nodiscard]] std::size_t pieceAt(std::size_t position) const;
    // The last line-end unit at or after from and before to within one
    // piece (offsets into the piece), or npos.
    [[nodiscard]] std::size_t lastEndIn(const Piece& piece, std::size_t from, std::size_t to) const;
    [[nodiscard]] std::size_t firstEndIn(const Piece& piece, std::size_t from,
                                         std::size_t to) const;

    std::u16string_view original_;
    LineEndIndex originalEnds_;
    std::u16string added_;
    LineEndIndex addedEnds_;
    std::vector<Placed> pieces_;
    std::size_t size_ = 0;
};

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
        visit(bufferOf(placed.piece).substr(placed.piece.start + begin, end - begin));
    }
}

} // namespace yrt
