#include "piece_table.h"

#include <iterator>

namespace yrt {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

} // namespace

void PieceTable::reset(std::u16string_view original, LineEndIndex originalEnds) {
    original_ = original;
    originalEnds_ = std::move(originalEnds);
    added_.clear();
    added_.shrink_to_fit();
    addedEnds_.clear();
    pieces_ = {};
    if (!original.empty()) {
        pieces_.push_back({{false, 0, original.size()}, 0});
    }
    size_ = original.size();
}

std::size_t PieceTable::pieceAt(std::size_t position) const {
    const auto after =
        std::upper_bound(pieces_.begin(), pieces_.end(), position,
                         [](std::size_t p, const Placed& placed) { return p < placed.position; });
    return static_cast<std::size_t>(after - pieces_.begin()) - 1;
}

char16_t PieceTable::at(std::size_t position) const {
    const Placed& placed = pieces_[pieceAt(position)];
    return bufferOf(placed.piece)[placed.piece.start + (position - placed.position)];
}

void PieceTable::read(std::size_t from, std::size_t to, char16_t* out) const {
    forEachSpan(from, to, [&out](std::u16string_view span) {
        out = std::copy(span.begin(), span.end(), out);
    });
}

std::u16string PieceTable::text(std::size_t from, std::size_t to) const {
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
        same = same && span == other.substr(at, span.size());
        at += span.size();
    });
    return same;
}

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
        pieces.push_back({placed.piece.added, placed.piece.start + begin, end - begin});
    }
    return pieces;
}

PieceTable::Pieces PieceTable::append(std::u16string_view text) {
    const std::size_t base = added_.size();
    const bool afterCr = !added_.empty() && added_.back() == u'\r';
    try {
        const LineEndScan scan = scanLineEnds(text.data(), text.size(), base, afterCr, addedEnds_);
        text = text.substr(0, scan.length); // no U+0000 comes into the text
        added_.append(text);
    } catch (...) {
        addedEnds_.truncate(base);
        throw;
    }
    if (text.empty()) {
        return {};
    }
    return {{true, base, text.size()}};
}

void PieceTable::replace(std::size_t from, std::size_t to, const Pieces& with) {
    to = std::min(to, size_);
    from = std::min(from, to);
    std::vector<Placed> next;
    next.reserve(pieces_.size() + with.size() + 2);
    // Adds a piece, joined to the one before where it goes on in the same buffer.
    std::size_t position = 0;
    const auto add = [&](const Piece& piece) {
        if (piece.length == 0) {
            return;
        }
        if (!next.empty()) {
            Piece& last = next.back().piece;
            if (last.added == piece.added && last.start + last.length == piece.start) {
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
        add({placed.piece.added, placed.piece.start, keep});
    }
    for (const Piece& piece : with) {
        add(piece);
    }
    for (const Placed& placed : pieces_) {
        if (placed.position + placed.piece.length <= to) {
            continue;
        }
        const std::size_t skip = to > placed.position ? to - placed.position : 0;
        add({placed.piece.added, placed.piece.start + skip, placed.piece.length - skip});
    }
    pieces_ = std::move(next);
    size_ = position;
}

std::size_t PieceTable::lastEndIn(const Piece& piece, std::size_t from, std::size_t to) const {
    const LineEndIndex& ends = endsOf(piece);
    const std::size_t i = ends.lowerBound(piece.start + to);
    if (i > 0 && ends[i - 1] >= piece.start + from) {
        return static_cast<std::size_t>(ends[i - 1]) - piece.start;
    }
    // An LF whose CR stands just before the piece in its buffer is not in the
    // index: that CR is not in the text here.
    const std::u16string_view buffer = bufferOf(piece);
    if (from == 0 && to > 0 && buffer[piece.start] == u'\n' && piece.start > 0 &&
        buffer[piece.start - 1] == u'\r') {
        return 0;
    }
    return npos;
}

std::size_t PieceTable::firstEndIn(const Piece& piece, std::size_t from, std::size_t to) const {
    const std::u16string_view buffer = bufferOf(piece);
    if (from == 0 && to > 0 && buffer[piece.start] == u'\n' && piece.start > 0 &&
        buffer[piece.start - 1] == u'\r') {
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
    return at(lineEnd) == u'\r' && lineEnd + 1 < size_ && at(lineEnd + 1) == u'\n' ? 2 : 1;
}

std::size_t PieceTable::lineStart(std::size_t position) const {
    position = std::min(position, size_);
    if (insideLineEnd(position)) {
        --position;
    }
    if (position == 0) {
        return 0;
    }
    for (std::size_t i = pieceAt(position - 1);; --i) {
        const Placed& placed = pieces_[i];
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
        const std::size_t from = position > placed.position ? position - placed.position : 0;
        const std::size_t found = firstEndIn(placed.piece, from, placed.piece.length);
        if (found != npos) {
            return placed.position + found;
        }
    }
    return size_;
}

std::size_t PieceTable::ownBytes() const {
    return added_.capacity() * sizeof(char16_t) + addedEnds_.bytes() +
           pieces_.capacity() * sizeof(Placed);
}

} // namespace yrt
