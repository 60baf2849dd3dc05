#pragma once

#include <QFont>
#include <QTextLayout>
#include <QTextOption>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace yrt {

class LineBidi;

// The items Qt cuts a whole line into (LineItems finds them): where each
// starts, its script (a QChar::Script) and what it holds (0 text, 1 line
// separators, 2 a tab, 3 an object).
struct LineItemModel {
    const std::vector<std::size_t>* starts = nullptr;
    const std::vector<std::uint8_t>* scripts = nullptr;
    const std::vector<std::uint8_t>* kinds = nullptr;
    // The index of the item that holds position.
    [[nodiscard]] std::size_t itemAt(std::size_t position) const;
};

// A copy of font for the calling thread alone: QFont shares its engine
// cache between copies, and a thread may not use what another is filling.
QFont fontOfThisThread(const QFont& font);

// The right bearings of glyphs, found when asked for and kept: what a row's
// end may hang on, asked for a few times a row. Of the calling thread's own
// engines, so one Bearings serves one thread.
class Bearings {
  public:
    explicit Bearings(const QFont& font) : font_(font) {}
    // The right bearing, at most 0, of glyph in the font's engine for script,
    // 1/64 pixel.
    [[nodiscard]] std::int32_t of(std::uint8_t script, std::uint32_t glyph);

  private:
    QFont font_;
    std::vector<std::pair<std::uint64_t, std::int32_t>> known_; // sorted by key
};

// Gives a layout of [base, base + its text's length) of a line the whole
// line's items, scripts and levels in place of those Qt found for the text
// alone, so that it shapes and orders each unit as the whole line's layout
// does. Call between beginLayout() and the first createLine().
void setLineItems(QTextLayout& layout, std::size_t base, const LineItemModel& items,
                  const LineBidi& bidi);

// What Qt's layout knows of one long line in one font, unit by unit, so that
// its rows can be found at any width by a plain pass (RowBreaker) instead of
// shaping the line again: the width of each cluster as Qt's layout adds it,
// the attributes it breaks by, and the right bearing of each cluster's glyph.
//
// A line is measured in pieces that start where Qt cuts the whole line into
// items (it shapes item by item, so a piece shapes as the whole line does);
// pieces are independent and may be measured on any thread.
class LineMeasure {
  public:
    // Per unit.
    enum Flag : std::uint8_t {
        kClusterStart = 1,   // the unit starts a cluster: a width stands here
        kGrapheme = 2,       // a grapheme boundary before the unit
        kLineBreak = 4,      // a break opportunity before the unit
        kBreakableSpace = 8, // white space that a row may end in
        kSoftHyphen = 16,    // U+00AD
        kNoGlyph = 32,       // the cluster's first glyph is glyph 0
    };
    enum class ItemKind : std::uint8_t { Text, Tab, Separator, Object };

    struct Item {
        std::uint32_t start = 0;
        ItemKind kind = ItemKind::Text;
        // What Qt reads as "the glyph before" at the item's start: a glyph of
        // this item's own glyphs, at the index the unit before has in the
        // item before.
        bool previousGlyph = false;
        std::int16_t previousBearing = 0;
        std::int32_t minimumRightBearing = 0; // of the item's font, 1/64 px, <= 0
        std::int32_t objectWidth = 0;
        std::uint8_t script = 0; // a QChar::Script: which of the font's engines shapes it
    };

    struct SoftHyphen {
        std::uint32_t position = 0;
        std::int32_t advance = 0;
    };

    // An item, by its piece and its place in it.
    struct ItemRef {
        std::size_t piece = 0;
        std::size_t index = 0;
    };

    // A line of length units, cut into pieces at pieceStarts (0 first), each
    // starting where an item of the whole line does.
    LineMeasure(std::size_t length, const std::vector<std::uint32_t>& pieceStarts);

    [[nodiscard]] std::size_t length() const { return length_; }
    [[nodiscard]] std::size_t pieceCount() const { return pieces_.size(); }
    [[nodiscard]] std::size_t pieceStart(std::size_t piece) const { return pieces_[piece].start; }
    [[nodiscard]] std::size_t pieceEnd(std::size_t piece) const {
        return piece + 1 < pieces_.size() ? pieces_[piece + 1].start : length();
    }
    [[nodiscard]] std::size_t pieceAt(std::size_t position) const;

    // Takes piece `from` of other, which holds the same units, as piece.
    void copyPiece(std::size_t piece, const LineMeasure& other, std::size_t from);

    // Measures one piece of line (the whole line's text). Pieces may be
    // measured at once on different threads.
    void measurePiece(std::size_t piece, std::u16string_view line, const LineItemModel& items,
                      const LineBidi& bidi, const QFont& font, const QTextOption& option);

    [[nodiscard]] std::uint8_t flags(std::size_t p) const { return flags_[p]; }
    [[nodiscard]] std::int32_t width(std::size_t p) const { return widths_[p]; }
    // The first glyph of the cluster that holds p, as the item's font numbers
    // it; its bearing is asked for only where a row may end (see Bearings).
    [[nodiscard]] std::uint32_t glyph(std::size_t p) const { return glyphs_[p]; }
    [[nodiscard]] std::int32_t softHyphenAdvance(std::size_t p) const;
    // The item that holds p, in a measured piece.
    [[nodiscard]] ItemRef itemAt(std::size_t p) const;
    [[nodiscard]] const Item& item(ItemRef ref) const {
        return pieces_[ref.piece].items[ref.index];
    }
    // The next item; past the last, a piece of pieceCount().
    [[nodiscard]] ItemRef next(ItemRef ref) const;
    [[nodiscard]] bool valid(ItemRef ref) const { return ref.piece < pieces_.size(); }
    [[nodiscard]] std::size_t itemEnd(ItemRef ref) const;

    // The distance between tab stops as Qt's layout takes it, 1/64 px.
    [[nodiscard]] std::int32_t tabStop() const { return tabStop_; }
    void setTabStop(std::int32_t tabStop) { tabStop_ = tabStop; }

    [[nodiscard]] std::size_t bytes() const;

    // The tab stop distance Qt's layout uses for font and option.
    static std::int32_t tabStopOf(const QFont& font, const QTextOption& option);

  private:
    // Left unwritten until a piece is measured, and written by the thread
    // that measures it: no pass over the whole line before the first piece.
    std::size_t length_ = 0;
    std::unique_ptr<std::uint8_t[]> flags_;
    std::unique_ptr<std::int32_t[]> widths_;
    std::unique_ptr<std::uint32_t[]> glyphs_;
    struct Piece {
        std::uint32_t start = 0;
        std::vector<Item> items;
        std::vector<SoftHyphen> softHyphens;
    };
    std::vector<Piece> pieces_;
    std::int32_t tabStop_ = 80 * 64;
};

} // namespace yrt
