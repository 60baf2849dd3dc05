#pragma once

#include "latin_line_breaks.h"
#include "piece_table.h"

#include <QFont>
#include <QTextLayout>
#include <QTextOption>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace yrt {

class Bearings;
class LineBidi;
class MeasuredLine;

// A stretch of one line of the text, laid out by Qt: what a row is painted
// from and positions are found in. Its text starts offset units into the
// line.
struct LaidOutText {
    QTextLayout layout;
    std::size_t offset = 0;
};

// One row of the view: a line of the text, or the part of it that one row
// holds when the line wraps.
struct Row {
    std::size_t lineStart = 0;  // where its line starts in the text
    std::size_t lineLength = 0; // that line's units, its line end not counted
    std::size_t start = 0;      // where the row starts, in units into its line
    std::size_t end = 0;        // where the next row starts: trailing spaces are this row's
    std::shared_ptr<const LaidOutText> text;
    int row = 0; // the QTextLine of text->layout

    [[nodiscard]] QTextLine qtLine() const { return text->layout.lineAt(row); }
    [[nodiscard]] std::size_t textStart() const { return lineStart + start; }
    [[nodiscard]] std::size_t textEnd() const { return lineStart + end; }
    [[nodiscard]] bool isFirstRow() const { return start == 0; }
    [[nodiscard]] bool isLastRow() const { return end == lineLength; }
    [[nodiscard]] bool sameRow(const Row& other) const {
        return lineStart == other.lineStart && start == other.start;
    }
    // A position of the text as a position of the laid-out text, and back.
    [[nodiscard]] int toLayout(std::size_t position) const {
        return static_cast<int>(position - lineStart - text->offset);
    }
    [[nodiscard]] std::size_t fromLayout(int position) const {
        return lineStart + text->offset + static_cast<std::size_t>(position);
    }
};

// The rows of a text at one width and font: where lines wrap, as Qt's own
// layout of each whole line wraps them (at the right edge, at a word
// boundary, or anywhere when a word does not fit), found only for the rows
// asked for and kept in small caches.
//
// A line of up to kWholeLine units is laid out whole by QTextLayout. A longer
// one goes row by row from a known row start: rows of TAB-free printable
// ASCII and Latin letters (latin_units.h) in a font where each such
// character has the same advance are measured here, by the break opportunities LatinLineBreaks
// finds; other rows are laid out by QTextLayout a piece at a time, each piece with some text before
// it for context, keeping only the rows that end well before the piece does. Every eighth row start
// of a long line is kept, so a row far into it is found from the nearest one before it; the rows
// before a long line's end are found once, by going through it.
class Rows {
  public:
    // Lines up to this many units are laid out whole.
    static constexpr std::size_t kWholeLine = 4096;

    explicit Rows(const PieceTable& text);
    ~Rows();
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    void setFont(const QFont& font);
    // The width rows wrap at, in pixels.
    void setWidth(qreal width);
    [[nodiscard]] qreal width() const { return width_; }
    [[nodiscard]] const QFont& font() const { return font_; }
    // The options every layout of a whole line is made with.
    [[nodiscard]] QTextOption textOption() const;

    // The knobs tests and benchmarks turn, each with the value shipped.
    struct Tuning {
        // The longest line laid out whole; 0: kWholeLine.
        std::size_t wholeLine = 0;
        // About how many units a piece of a long line is measured in; 0: the
        // default.
        std::size_t piece = 0;
        // Whether rows of plain ASCII and Latin letters in a font of one
        // advance are measured here, without Qt.
        bool fastRows = true;
        // How long the window's thread works toward a jump or a screen
        // before it paints and takes input again, landing the jump later;
        // 0: until it is done.
        std::chrono::milliseconds frame{8};
        // From how many units of a measured line on the walk to a row goes
        // on every core; 0: the default.
        std::size_t parallelWalk = 0;
    };
    void setTuning(const Tuning& tuning);
    [[nodiscard]] const Tuning& tuning() const { return tuning_; }

    // The text was replaced as a whole.
    void textReset();
    // [from, from + removed) of the text was replaced by inserted units;
    // lineEndsTouched says that line ends may have come or gone.
    void textEdited(std::size_t from, std::size_t removed, std::size_t inserted,
                    bool lineEndsTouched);

    // Works toward rowAt(position) answering at once, until deadline: true
    // when it does. What a long line still needs (its measure, the walk
    // through it) goes on behind, and a later call takes it further.
    bool ready(std::size_t position, std::chrono::steady_clock::time_point deadline);

    // The row that holds position: the row it starts, else the row it is in;
    // a line's end belongs to its last row.
    [[nodiscard]] Row rowAt(std::size_t position);
    [[nodiscard]] std::optional<Row> below(const Row& row);
    [[nodiscard]] std::optional<Row> above(const Row& row);

    // What the caches hold, in bytes, roughly: for what showing a text costs.
    [[nodiscard]] std::size_t cachedBytes() const;

    // For tests and benchmarks: the starts of every row of the line that
    // starts at lineStart, as offsets into the line.
    [[nodiscard]] std::vector<std::size_t> rowStartsOfLine(std::size_t lineStart);

  private:
    struct LongLine;
    struct FastGlyphs {
        bool usable = false;
        std::int32_t advance = 0;    // 1/64 pixel
        std::uint64_t measured[6]{}; // which of U+0000..U+017F are measured here
        // The highest class of text (0: printable ASCII, 1: and Latin-1
        // letters, 2: and Latin Extended-A letters) all measured here; -1
        // for none.
        int wholeClass = -1;
        [[nodiscard]] bool has(char16_t unit) const {
            return unit < 0x180 && ((measured[unit >> 6] >> (unit & 63)) & 1) != 0;
        }
    };

    void forgetRows();
    [[nodiscard]] std::size_t lineLengthAt(std::size_t lineStart) const;
    std::shared_ptr<const LaidOutText> wholeLine(std::size_t lineStart, std::size_t length);
    [[nodiscard]] Row wholeLineRow(std::size_t lineStart, std::size_t length, std::size_t offset,
                                   bool last);

    LongLine& longLine(std::size_t lineStart, std::size_t length);
    Row longLineRow(LongLine& line, std::size_t start);
    std::size_t nextRowStart(LongLine& line, std::size_t start);
    std::size_t rowStartAt(LongLine& line, std::size_t offset);
    void extendRowStarts(LongLine& line, std::size_t offset);
    void checkInheritedRows(LongLine& line);
    void walkInParallel(LongLine& line, std::size_t to);
    void scanBreaks(LongLine& line, std::size_t through);
    bool fastRowFits(LongLine& line, std::size_t start);
    std::optional<std::size_t> fastRowEnd(LongLine& line, std::size_t start);
    struct Making;
    // The line's text as it stands, for the threads that measure it.
    [[nodiscard]] TextSnapshot lineText(const LongLine& line) const;
    MeasuredLine& measuredLine(LongLine& line);
    void startMaking(LongLine& line);
    bool madeYet(LongLine& line);
    bool plainLine(LongLine& line);
    bool canWalk(LongLine& line, std::size_t start);
    const LineBidi& lineBidi(LongLine& line);
    std::size_t measuredRowEnd(LongLine& line, std::size_t start);
    void invalidateLongLine(LongLine& line, std::size_t firstChanged);
    [[nodiscard]] std::size_t rowsHoldBelow(const LongLine& line, std::size_t firstChanged) const;

    // The text of [from, to), in one piece: straight from the text where it
    // lies in one piece, else copied.
    std::u16string_view window(std::size_t from, std::size_t to);
    std::u16string_view lineWindow(LongLine& line, std::size_t from, std::size_t to);
    QString qstring(std::size_t from, std::size_t to) const;
    std::shared_ptr<LaidOutText> layOutRow(LongLine& line, std::size_t from, std::size_t to);
    [[nodiscard]] const FastGlyphs& fastGlyphs() const;
    [[nodiscard]] FastGlyphs measureFastGlyphs() const;
    [[nodiscard]] std::int32_t widthFixed() const;
    [[nodiscard]] std::size_t rowCapacity() const;

    const PieceTable& text_;
    QFont font_;
    qreal width_ = 0;
    QTextOption option_;
    // What the font lets rows be measured by, found when first asked for.
    mutable FastGlyphs fast_;
    mutable bool fastMeasured_ = false;
    // How many characters of one advance a row holds, at capacityFor_.
    mutable std::size_t capacity_ = 0;
    mutable qreal capacityFor_ = -1;
    Tuning tuning_;
    std::size_t wholeLineLimit_ = kWholeLine;

    std::map<std::size_t, std::shared_ptr<const LaidOutText>> wholeLines_;
    std::map<std::size_t, std::unique_ptr<LongLine>> longLines_;
    std::uint64_t useClock_ = 0;
    std::u16string windowBuffer_;
    // The right bearings rows of measured lines end on, in this font.
    std::unique_ptr<Bearings> bearings_;
};

} // namespace yrt
