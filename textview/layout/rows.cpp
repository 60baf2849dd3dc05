#include "rows.h"

#include "latin_units.h"
#include "line_bidi.h"
#include "line_items.h"
#include "measured_line.h"
#include "row_breaker.h"
#include "unit_kernels.h"

#include <QChar>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLine>
#include <QThread>
#include <QThreadPool>
#include <private/qtextengine_p.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace yrt {

namespace {

// Where a long line's break opportunities are kept for rescanning: a copy of
// the scanner at the start of every block.
constexpr std::size_t kBreakBlock = 4096;
// Every kRowStride-th row start of a long line is kept.
constexpr std::size_t kRowStride = 8;
// The longest item Qt's layout makes of a line.
constexpr std::size_t kLongestItem = 4096;
// Long lines whose state is kept at once, and whole lines laid out.
constexpr std::size_t kLongLinesKept = 16;
constexpr std::size_t kWholeLinesKept = 1024;
constexpr std::size_t kRowsKeptPerLongLine = 512;

// Whether Qt's layout would take the unit into the white space that ends a
// row, or treat it as an item of its own: then Qt lays the row out.
bool joinsTrailingSpace(char16_t unit) {
    if ((unit > u' ' && unit < 0x7F) || isLatinLetter(unit)) {
        return false; // what measured rows mostly meet
    }
    return unit == u'\t' || unit == u'\u2028' || unit == u'\uFFFC' ||
           (QChar::isSpace(unit) && QChar::decompositionTag(unit) != QChar::NoBreak);
}

// The highest set bit in [from, to] of a line's bits, or 0 for none (bit 0
// is never set).
std::size_t lastBitIn(const std::uint64_t* words, std::size_t from, std::size_t to) {
    if (from > to) {
        return 0;
    }
    std::size_t word = to / 64;
    std::uint64_t bits = words[word] & (~std::uint64_t{0} >> (63 - to % 64));
    for (;;) {
        if (word == from / 64) {
            bits &= ~std::uint64_t{0} << (from % 64);
        }
        if (bits != 0) {
            return word * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(bits));
        }
        if (word == from / 64) {
            return 0;
        }
        bits = words[--word];
    }
}

// What a stretch of text holds, for which rows of it may be measured here:
// 0 printable ASCII only, 1 Latin-1 letters too, 2 Latin Extended-A letters
// too, 3 anything else.
std::uint8_t textClass(std::u16string_view units) {
    if (allPrintableAscii(units)) {
        return 0;
    }
    if (allAsciiOrLatinLetters(units, kLastLatin1Letter)) {
        return 1;
    }
    return allAsciiOrLatinLetters(units, kLastLatinLetter) ? 2 : 3;
}

// The last space in units[from..to], or npos.
std::size_t lastSpaceIn(std::u16string_view units, std::size_t from, std::size_t to) {
    return findLastUnit(units, from, to, u' ');
}

} // namespace

// What is known of a line longer than kWholeLine.
struct Rows::LongLine {
    std::size_t start = 0;
    std::size_t length = 0;
    std::uint64_t used = 0;

    // Break opportunities, scanned from the line's start up to scanned.
    std::vector<std::uint64_t> bits;
    LatinLineBreaks::Ranges unknown;
    LatinLineBreaks scanner;
    std::vector<LatinLineBreaks> scannerAt; // at the start of each block scanned
    // Where Qt cuts the line into items, scanned along.
    LineItems items;
    std::vector<LineItems::Mark> itemsAt;
    std::vector<std::uint8_t> blockClass; // what each block scanned holds, by textClass
    std::size_t scanned = 0;
    bool scanFinished = false; // the line's end has been told to the scanner

    // Every kRowStride-th row start, from 0; complete once the walk reached the end.
    std::vector<std::size_t> rowStarts{0};
    // Row starts kept from the line as it stood before an edit, which hold
    // only where the edit left the levels as they were: checked when the
    // walk goes on from them. The levels they were found with (none: 0
    // throughout).
    std::shared_ptr<const LineBidi> rowsLevels;
    bool rowsInherited = false;
    bool rowStartsComplete = false;
    // The longest row seen, for how far back an edit may move row starts.
    std::size_t longestRow = 0;

    std::map<std::size_t, std::shared_ptr<const LaidOutText>> fastRows; // by their start

    // The line measured in the font (with its levels), found when first
    // needed, or being made on the pool; it holds for every width.
    std::shared_ptr<MeasuredLine> measured;
    std::shared_ptr<Making> making;
    // The line's measure from before an edit at donorBefore, lending what
    // the edit left alone.
    std::shared_ptr<const MeasuredLine> donor;
    std::size_t donorBefore = 0;
    // Whether nothing in the line could give it levels other than 0.
    std::optional<bool> plain;
    // The line's text where it lies in one piece.
    const char16_t* contiguous = nullptr;
    bool contiguousKnown = false;

    [[nodiscard]] bool bit(std::size_t p) const { return ((bits[p >> 6] >> (p & 63)) & 1) != 0; }

    LongLine() = default;
    LongLine(const LongLine&) = delete;
    LongLine& operator=(const LongLine&) = delete;
    // Threads still measuring the line stop.
    ~LongLine() {
        if (measured) {
            measured->cancel();
        }
    }
};

Rows::Rows(const PieceTable& text) : text_(text) {
    option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option_.setTabStopDistance(80);
}

Rows::~Rows() = default;

QTextOption Rows::textOption() const {
    return option_;
}

void Rows::setFont(const QFont& font) {
    font_ = font;
    bearings_.reset();
    fastMeasured_ = false;
    capacityFor_ = -1;
    forgetRows();
    for (auto& [start, line] : longLines_) {
        if (line->measured) {
            line->measured->cancel();
        }
        line->measured.reset();
    }
}

void Rows::setWidth(qreal width) {
    if (width == width_) {
        return;
    }
    width_ = width;
    forgetRows();
}

// Rows depend on the width and the font; a long line's break opportunities
// and its measure do not, and stay, but for a measure of control characters,
// which Qt may shape otherwise by now.
void Rows::forgetRows() {
    wholeLines_.clear();
    for (auto& [start, line] : longLines_) {
        if (line->measured && line->measured->holdsControls()) {
            line->measured->cancel();
            line->measured.reset();
        }
        line->rowStarts.assign(1, 0);
        line->rowStartsComplete = false;
        line->rowsInherited = false;
        line->rowsLevels.reset();
        line->longestRow = 0;
        line->fastRows.clear();
    }
}

void Rows::setTuning(const Tuning& tuning) {
    tuning_ = tuning;
    wholeLineLimit_ = tuning.wholeLine == 0 ? kWholeLine : tuning.wholeLine;
    textReset();
}

void Rows::textReset() {
    wholeLines_.clear();
    longLines_.clear();
}

namespace {

// The characters rows of each class are made of: printable ASCII, then
// with the Latin-1 letters, then with those of Latin Extended-A too.
std::u16string measuredSet(int textClass) {
    std::u16string set;
    for (char16_t c = 0x20; c <= 0x7E; ++c) {
        set += c;
    }
    const char16_t last = textClass >= 2   ? kLastLatinLetter
                          : textClass == 1 ? kLastLatin1Letter
                                           : 0;
    for (char16_t c = 0xC0; c <= last; ++c) {
        if (isLatinLetter(c)) {
            set += c;
        }
    }
    return set;
}

// A text in which every ordered pair of the set's characters stands side by
// side once: a walk through each edge of the complete graph on them, loops
// included (Hierholzer's, with a stack of its own). n * n + 1 units, half
// what the pairs one after another would take.
std::u16string everyPair(std::u16string_view set) {
    const std::size_t n = set.size();
    std::vector<std::size_t> taken(n, 0); // edges out of each taken so far
    std::vector<std::size_t> stack{0};
    std::u16string walk;
    walk.reserve(n * n + 1);
    while (!stack.empty()) {
        const std::size_t at = stack.back();
        if (taken[at] < n) {
            stack.push_back(taken[at]++);
        } else {
            walk += set[at];
            stack.pop_back();
        }
    }
    return walk;
}

// The advance of every character of text as Qt lays it out on one row, in
// 1/64 pixel: one glyph a character, each one advance further than the last;
// nothing if they are not so.
std::optional<std::int32_t> oneAdvance(std::u16string_view text, const QFont& font,
                                       const QTextOption& option) {
    QTextLayout layout(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), font);
    QTextOption oneRow = option;
    oneRow.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(oneRow);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::numeric_limits<int>::max() / 128.0);
    layout.endLayout();
    std::vector<qreal> xs;
    xs.reserve(text.size());
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const QPointF& position : run.positions()) {
            xs.push_back(position.x());
        }
    }
    if (xs.size() != text.size() || xs.size() < 2) {
        return std::nullopt;
    }
    std::sort(xs.begin(), xs.end());
    const auto advance = static_cast<std::int32_t>((xs[1] - xs[0]) * 64);
    if (advance <= 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (static_cast<std::int64_t>((xs[i] - xs[0]) * 64) !=
            static_cast<std::int64_t>(i) * advance) {
            return std::nullopt;
        }
    }
    return advance;
}

} // namespace

// Rows are measured here only where Qt would measure them the same: every
// character of them alone, one glyph each from the font itself, of one
// advance, no ink past its advance. A layout of every pair of them tells,
// kerning and ligatures included; it is cut into pieces shorter than Qt's
// items, each piece starting with the last character of the one before, so
// that every pair is shaped together. The widest class of text that passes
// is taken. It is done once a font, when a long line first needs it.
const Rows::FastGlyphs& Rows::fastGlyphs() const {
    if (!fastMeasured_) {
        fast_ = measureFastGlyphs();
        fastMeasured_ = true;
    }
    return fast_;
}

Rows::FastGlyphs Rows::measureFastGlyphs() const {
    FastGlyphs fast;
    constexpr std::size_t kPiece = 4000;
    const QFontMetricsF metrics(font_);
    for (int textClass = 2; textClass >= 0; --textClass) {
        const std::u16string set = measuredSet(textClass);
        // The ASCII is taken as the font has it, as Qt would fall back for
        // it too; a Latin letter must be the font's own.
        if (!std::all_of(set.begin(), set.end(),
                         [&](char16_t c) { return c < 0x80 || metrics.inFont(QChar(c)); })) {
            continue;
        }
        // One advance each alone, before the pairs: most fonts fail here.
        const std::optional<std::int32_t> alone = oneAdvance(set, font_, option_);
        if (!alone) {
            continue;
        }
        const std::u16string pairs = everyPair(set);
        bool same = true;
        for (std::size_t from = 0; same && from + 1 < pairs.size(); from += kPiece - 1) {
            const std::u16string_view piece =
                std::u16string_view(pairs).substr(from, std::min(kPiece, pairs.size() - from));
            same = oneAdvance(piece, font_, option_) == alone;
        }
        if (!same) {
            continue;
        }
        for (const char16_t c : set) {
            if (metrics.rightBearing(QChar(c)) >= 0) {
                fast.measured[c >> 6] |= std::uint64_t{1} << (c & 63);
            }
        }
        fast.advance = *alone;
        fast.usable = true;
        for (int whole = textClass; whole >= 0 && fast.wholeClass < 0; --whole) {
            const std::u16string all = measuredSet(whole);
            if (std::all_of(all.begin(), all.end(), [&](char16_t c) { return fast.has(c); })) {
                fast.wholeClass = whole;
            }
        }
        return fast;
    }
    return fast;
}

std::int32_t Rows::widthFixed() const {
    return static_cast<std::int32_t>(width_ * 64);
}

std::size_t Rows::rowCapacity() const {
    if (capacityFor_ != width_) {
        const std::int32_t width = widthFixed();
        const FastGlyphs& fast = fastGlyphs();
        const std::int32_t advance = fast.usable ? fast.advance : 64 * 8;
        capacity_ = width > 0 ? static_cast<std::size_t>(width / advance) : 0;
        capacityFor_ = width_;
    }
    return capacity_;
}

std::size_t Rows::lineLengthAt(std::size_t lineStart) const {
    return text_.lineEnd(lineStart) - lineStart;
}

QString Rows::qstring(std::size_t from, std::size_t to) const {
    QString string(static_cast<qsizetype>(to - from), Qt::Uninitialized);
    text_.read(from, to, reinterpret_cast<char16_t*>(string.data()));
    return string;
}

// [from, to) of a long line, offsets into it: straight from its text when
// the whole line lies in one piece, as an unedited line does.
std::u16string_view Rows::lineWindow(LongLine& line, std::size_t from, std::size_t to) {
    if (!line.contiguousKnown) {
        line.contiguous = text_.unitsInPlace(line.start, line.start + line.length).data();
        line.contiguousKnown = true;
    }
    if (line.contiguous != nullptr) {
        return {line.contiguous + from, to - from};
    }
    return window(line.start + from, line.start + to);
}

std::u16string_view Rows::window(std::size_t from, std::size_t to) {
    if (const std::u16string_view inPlace = text_.unitsInPlace(from, to);
        !inPlace.empty() || from >= to) {
        return inPlace;
    }
    windowBuffer_.resize(to - from);
    text_.read(from, to, windowBuffer_.data());
    return windowBuffer_;
}

// --- lines laid out whole --------------------------------------------------

std::shared_ptr<const LaidOutText> Rows::wholeLine(std::size_t lineStart, std::size_t length) {
    if (const auto found = wholeLines_.find(lineStart); found != wholeLines_.end()) {
        if (static_cast<std::size_t>(found->second->layout.text().size()) == length) {
            return found->second;
        }
        wholeLines_.erase(found);
    }
    if (wholeLines_.size() >= kWholeLinesKept) {
        wholeLines_.clear();
    }
    auto laid = std::make_shared<LaidOutText>();
    laid->layout.setText(qstring(lineStart, lineStart + length));
    laid->layout.setFont(font_);
    laid->layout.setTextOption(option_);
    laid->layout.setCacheEnabled(true);
    laid->layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = laid->layout.createLine(); line.isValid();
         line = laid->layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width_);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    laid->layout.endLayout();
    wholeLines_.emplace(lineStart, laid);
    return laid;
}

Row Rows::wholeLineRow(std::size_t lineStart, std::size_t length, std::size_t offset, bool last) {
    Row row;
    row.lineStart = lineStart;
    row.lineLength = length;
    row.text = wholeLine(lineStart, length);
    const QTextLayout& layout = row.text->layout;
    const int count = layout.lineCount();
    int index = count - 1;
    if (!last) {
        for (int i = 0; i < count; ++i) {
            const QTextLine line = layout.lineAt(i);
            if (offset < static_cast<std::size_t>(line.textStart()) +
                             static_cast<std::size_t>(line.textLength())) {
                index = i;
                break;
            }
        }
    }
    const QTextLine line = layout.lineAt(index);
    row.row = index;
    row.start = static_cast<std::size_t>(line.textStart());
    row.end = index == count - 1 ? length
                                 : static_cast<std::size_t>(line.textStart() + line.textLength());
    return row;
}

// --- long lines ------------------------------------------------------------

Rows::LongLine& Rows::longLine(std::size_t lineStart, std::size_t length) {
    auto found = longLines_.find(lineStart);
    if (found != longLines_.end() && found->second->length != length) {
        longLines_.erase(found);
        found = longLines_.end();
    }
    if (found == longLines_.end()) {
        if (longLines_.size() >= kLongLinesKept) {
            const auto oldest = std::min_element(
                longLines_.begin(), longLines_.end(),
                [](const auto& a, const auto& b) { return a.second->used < b.second->used; });
            longLines_.erase(oldest);
        }
        auto line = std::make_unique<LongLine>();
        line->start = lineStart;
        line->length = length;
        line->bits.assign(length / 64 + 2, 0);
        found = longLines_.emplace(lineStart, std::move(line)).first;
    }
    found->second->used = ++useClock_;
    return *found->second;
}

// Scans break opportunities until the bits of every position through
// `through` are final.
void Rows::scanBreaks(LongLine& line, std::size_t through) {
    while (line.scanned < line.length &&
           (line.scanned <= through || line.scanner.settled() <= through)) {
        const std::size_t block = line.scanned / kBreakBlock;
        if (line.scannerAt.size() == block) {
            line.scannerAt.push_back(line.scanner);
            line.itemsAt.push_back(line.items.mark());
        }
        const std::size_t end = std::min(line.length, (block + 1) * kBreakBlock);
        std::uint8_t held = 0;
        text_.forEachSpan(line.start + line.scanned, line.start + end,
                          [&](std::u16string_view span) {
                              held = std::max(held, textClass(span));
                              line.scanner.scan(span, line.scanned, line.bits.data(), line.unknown);
                              line.items.scan(span, line.scanned);
                              line.scanned += span.size();
                          });
        if (line.blockClass.size() == block) {
            line.blockClass.push_back(held);
        }
    }
    // The line's end closes a number still open.
    if (line.scanned == line.length && !line.scanFinished) {
        line.scanner.finish(line.bits.data());
        line.items.finish();
        line.scanFinished = true;
    }
}

// Whether the row that starts at start can be measured here: every unit it
// may hold measured alike, and every break opportunity it may use known.
bool Rows::fastRowFits(LongLine& line, std::size_t start) {
    if (!tuning_.fastRows || !fastGlyphs().usable) {
        return false;
    }
    // Rows are measured here only in lines of one level, left to right.
    if (!plainLine(line)) {
        return false;
    }
    const std::size_t last = std::min(line.length, start + rowCapacity() + 1);
    const auto measuredHere = [&] {
        const std::u16string_view units = lineWindow(line, start, std::min(line.length, last + 1));
        return std::all_of(units.begin(), units.end(),
                           [this](char16_t unit) { return fast_.has(unit); });
    };
    // Not scanned so far yet: the row's own units tell first, before a scan
    // of the whole line up to it.
    if (line.scanned <= last && !measuredHere()) {
        return false;
    }
    scanBreaks(line, last);
    // Any unknown break in (start, last]?
    const auto after =
        std::upper_bound(line.unknown.begin(), line.unknown.end(), start,
                         [](std::size_t p, const std::pair<std::size_t, std::size_t>& range) {
                             return p < range.second - 1;
                         });
    if (after != line.unknown.end() && after->first <= last) {
        return false;
    }
    // Blocks of a class whose every character is measured need no look at
    // their units.
    bool measuredBlocks = fast_.wholeClass >= 0;
    for (std::size_t block = start / kBreakBlock;
         measuredBlocks && block <= std::min(last, line.length - 1) / kBreakBlock; ++block) {
        measuredBlocks =
            block < line.blockClass.size() && line.blockClass[block] <= fast_.wholeClass;
    }
    return measuredBlocks || measuredHere();
}

// Where the row that starts at start ends, measured as Qt's layout measures
// it for characters of one advance: words that fit the row whole, else a
// word too long for any row broken where the row is full; spaces after the
// last word stay on the row. Nothing where what follows those spaces is for
// Qt's layout to decide.
std::optional<std::size_t> Rows::fastRowEnd(LongLine& line, std::size_t start) {
    const std::size_t capacity = rowCapacity();
    const std::size_t length = line.length;
    const std::size_t limit = start + capacity;
    // Where a row whose content ends at from ends: after the spaces there,
    // or where an item of the line ends inside them once they fill the row.
    const auto afterSpaces = [&](std::size_t from) -> std::optional<std::size_t> {
        std::size_t p = from;
        while (p < length) {
            const std::size_t stop = std::min(length, p + 256);
            const std::u16string_view units = lineWindow(line, p, stop);
            std::size_t i = 0;
            while (i < units.size() && units[i] == u' ') {
                ++i;
            }
            p += i;
            if (i < units.size()) {
                break;
            }
        }
        if (p < length && joinsTrailingSpace(lineWindow(line, p, p + 1)[0])) {
            return std::nullopt; // white space of another kind, a tab, a separator
        }
        if (p - from > capacity) {
            if (!line.items.simple()) {
                return std::nullopt;
            }
            scanBreaks(line, p);
            const std::vector<std::size_t>& items = line.items.starts();
            const auto cut = std::upper_bound(items.begin(), items.end(), from + capacity);
            if (cut != items.end() && *cut < p) {
                return *cut;
            }
        }
        return p;
    };
    if (const std::u16string_view head = lineWindow(line, start, start + 1); head[0] == u' ') {
        const std::optional<std::size_t> leading = afterSpaces(start);
        if (!leading || *leading - start > capacity || *leading >= length) {
            return leading; // more spaces than the row holds end it
        }
    }
    if (length <= limit) {
        return length;
    }
    std::size_t first = start;
    const std::u16string_view units = lineWindow(line, start, limit + 1);
    const auto at = [&](std::size_t p) { return units[p - start]; };
    while (at(first) == u' ') {
        ++first;
    }
    // The last end of a word that fits: a word ends before a space or at a
    // break opportunity that follows no space. Past the last space every
    // break follows no space; before it, the space itself is later.
    std::size_t end = 0;
    std::size_t breaksFrom = first + 1;
    const std::size_t space = lastSpaceIn(units, first + 1 - start, limit - start);
    if (space != std::u16string_view::npos) {
        std::size_t runStart = start + space;
        while (runStart > first && at(runStart - 1) == u' ') {
            --runStart;
        }
        if (runStart > first) {
            end = runStart;
        }
        breaksFrom = start + space + 2;
    }
    end = std::max(end, lastBitIn(line.bits.data(), breaksFrom, limit));
    // Else the first word does not fit: it breaks where the row is full.
    const std::optional<std::size_t> after =
        afterSpaces(end != 0 ? end : std::max(limit, first + 1));
    if (!after) {
        return std::nullopt;
    }
    return std::min(*after, length);
}

namespace {

// Lines up to this long are measured at once when first needed; the levels
// and items of a longer one are found on the pool, behind the window.
constexpr std::size_t kMadeAtOnce = std::size_t{1} << 18;

// What a line measured before an edit lends the line after it: the pieces
// before the edit.
struct Donor {
    std::shared_ptr<const MeasuredLine> line;
    std::size_t before = 0;
};

std::shared_ptr<MeasuredLine> makeMeasured(std::shared_ptr<const LineText> held, const QFont& font,
                                           const QTextOption& option, std::size_t piece,
                                           const Donor& donor) {
    const std::u16string_view text = held->view();
    auto bidi = std::make_shared<const LineBidi>(LineBidi::of(text));
    LineItems items;
    items.setLevelRuns(&bidi->runStarts());
    items.scan(text, 0);
    items.finish();
    auto measured =
        std::make_shared<MeasuredLine>(std::move(held), std::move(bidi), items.starts(),
                                       items.scripts(), items.kinds(), font, option, piece);
    if (donor.line) {
        measured->adopt(donor.line, donor.before);
    }
    measured->measureRest();
    return measured;
}

const LineBidi& plainLevels() {
    static const LineBidi plain;
    return plain;
}

} // namespace

// A measured line being made on the pool.
struct Rows::Making {
    std::mutex mutex;
    std::condition_variable done;
    std::shared_ptr<MeasuredLine> line; // set once made
    bool failed = false;                // out of memory: made again where it is needed
};

TextSnapshot Rows::lineText(const LongLine& line) const {
    return text_.snapshot(line.start, line.start + line.length);
}

// The line measured in the font, made when first needed: its text copied
// for the threads that measure it, its levels and its items.
MeasuredLine& Rows::measuredLine(LongLine& line) {
    if (!line.measured && line.making) {
        std::unique_lock lock(line.making->mutex);
        line.making->done.wait(lock,
                               [&] { return line.making->line != nullptr || line.making->failed; });
        line.measured = line.making->line;
    }
    if (!line.measured) {
        line.measured =
            makeMeasured(std::make_shared<const LineText>(lineText(line)), font_, option_,
                         tuning_.piece, {std::move(line.donor), line.donorBefore});
    }
    line.making.reset();
    line.fastRows.clear(); // rows laid out before had none of the line's items
    return *line.measured;
}

void Rows::startMaking(LongLine& line) {
    if (line.measured || line.making) {
        return;
    }
    auto making = std::make_shared<Making>();
    line.making = making;
    TextSnapshot copied = lineText(line);
    QThreadPool::globalInstance()->start(
        [making, text = std::move(copied), font = font_, option = option_, piece = tuning_.piece,
         donor = Donor{std::move(line.donor), line.donorBefore}]() mutable {
            std::shared_ptr<MeasuredLine> made;
            try {
                made = makeMeasured(std::make_shared<const LineText>(std::move(text)), font, option,
                                    piece, donor);
            } catch (...) {
                // Out of memory, most likely: the view makes it again when
                // it needs it, and says so there.
            }
            {
                const std::lock_guard lock(making->mutex);
                making->failed = made == nullptr;
                making->line = std::move(made);
            }
            making->done.notify_all();
        },
        1); // ahead of the pieces of lines being measured
}

bool Rows::madeYet(LongLine& line) {
    if (line.measured) {
        return true;
    }
    if (!line.making) {
        return false;
    }
    {
        const std::lock_guard lock(line.making->mutex);
        if (line.making->failed) {
            line.making.reset(); // made again, on this thread, when asked for
            return false;
        }
        if (!line.making->line) {
            return false;
        }
        line.measured = line.making->line;
    }
    line.making.reset();
    line.fastRows.clear();
    return true;
}

// Whether the line holds nothing that could give it levels other than 0:
// then its fast rows need no levels found.
bool Rows::plainLine(LongLine& line) {
    if (!line.plain.has_value()) {
        bool plain = true;
        text_.forEachSpan(line.start, line.start + line.length,
                          [&](std::u16string_view span) { plain = plain && !mayNeedBidi(span); });
        line.plain = plain;
    }
    return *line.plain;
}

const LineBidi& Rows::lineBidi(LongLine& line) {
    if (line.measured) {
        return line.measured->bidi();
    }
    if (plainLine(line)) {
        return plainLevels();
    }
    return measuredLine(line).bidi();
}

// Whether the rows that follow start can be found now without waiting:
// fast rows, or rows of what is measured already; a line not yet measured is
// measured at once when short, else on the pool from now on.
bool Rows::canWalk(LongLine& line, std::size_t start) {
    if (madeYet(line)) {
        // The stretch the next rows need is measured now, here and on the
        // pool, ahead of the rest of the line that the pool measures in order.
        const std::size_t reach =
            start + kRowStride * std::max<std::size_t>(4 * rowCapacity(), 1024);
        if (line.measured->measuredFrom(start, reach) < std::min(reach, line.length)) {
            line.measured->ensure(start, reach);
        }
        return true;
    }
    if (fastRowFits(line, start) || line.length <= kMadeAtOnce) {
        return true;
    }
    startMaking(line);
    return false;
}

bool Rows::ready(std::size_t position, std::chrono::steady_clock::time_point deadline) {
    position = std::min(position, text_.size());
    const std::size_t lineStart = text_.lineStart(position);
    const std::size_t length = lineLengthAt(lineStart);
    // Laid out whole, short enough to measure at once, or asked to wait:
    // rowAt() does the work.
    if (length <= std::max(wholeLineLimit_, kMadeAtOnce) ||
        deadline == std::chrono::steady_clock::time_point::max()) {
        return true;
    }
    LongLine& line = longLine(lineStart, length);
    const std::size_t offset = std::min(position - lineStart, length);
    // A long way through what is measured goes on every core at once.
    if (!line.rowStartsComplete && line.measured && line.rowStarts.back() < offset &&
        line.measured->measuredFrom(line.rowStarts.back(), offset + 1) >=
            std::min(length, offset + 1)) {
        extendRowStarts(line, offset);
    }
    while (!line.rowStartsComplete && line.rowStarts.back() <= offset) {
        if (std::chrono::steady_clock::now() >= deadline || !canWalk(line, line.rowStarts.back())) {
            return false;
        }
        extendRowStarts(line, line.rowStarts.back());
    }
    const auto after = std::upper_bound(line.rowStarts.begin(), line.rowStarts.end(), offset);
    return canWalk(line, *(after - 1));
}

// The end of a row that the font's measure decides: measured as far as the
// row may reach, more when it reaches further.
std::size_t Rows::measuredRowEnd(LongLine& line, std::size_t start) {
    MeasuredLine& measured = measuredLine(line);
    if (!bearings_) {
        bearings_ = std::make_unique<Bearings>(font_);
    }
    const RowBreaker breaker(measured.measure(), option_.wrapMode(), *bearings_);
    std::size_t reach = std::max<std::size_t>(4 * rowCapacity(), 1024);
    for (;;) {
        measured.ensure(start, start + reach);
        if (const std::optional<std::size_t> end =
                breaker.rowEnd(start, width_, measured.measuredFrom(start, start + reach))) {
            return std::max(*end, start + 1);
        }
        reach *= 2;
    }
}

std::size_t Rows::nextRowStart(LongLine& line, std::size_t start) {
    if (!line.measured && fastRowFits(line, start)) {
        if (const std::optional<std::size_t> end = fastRowEnd(line, start)) {
            line.longestRow = std::max(line.longestRow, *end - start);
            return *end;
        }
    }
    const std::size_t end = measuredRowEnd(line, start);
    line.longestRow = std::max(line.longestRow, end - start);
    return end;
}

// Row starts kept from before an edit stand where the levels up to
// a row past the last of them are as they were; else the walk starts over.
void Rows::checkInheritedRows(LongLine& line) {
    if (!line.rowsInherited) {
        return;
    }
    line.rowsInherited = false;
    const std::shared_ptr<const LineBidi> old = std::move(line.rowsLevels);
    const bool wasPlain = !old || (old->uniform() && old->baseLevel() == 0);
    if (wasPlain && plainLine(line)) {
        return;
    }
    const LineBidi plain;
    const LineBidi& before = old ? *old : plain;
    const std::size_t upTo = std::min(line.length, line.rowStarts.back() + line.longestRow + 2);
    if (!lineBidi(line).sameLevelsBefore(before, upTo)) {
        line.rowStarts.assign(1, 0);
        line.longestRow = 0;
    }
}

namespace {

// A walk this long through a measured line goes on every core.
constexpr std::size_t kParallelWalk = std::size_t{1} << 20;

} // namespace

// The rows of a measured line from the last row start known up to `to`,
// found on every core: each thread walks a stretch of the line from a start
// guessed well before the stretch begins, so that its rows have met the
// true rows by then, as rows that once start together stay together; the
// rows from the true start, stretch after stretch, take over a stretch's
// rows from the first start they share. Where they share none (rows of one
// width throughout, as ideographs make, never meet), the walk stops there,
// and goes on a slice at a time as it would without the other threads.
void Rows::walkInParallel(LongLine& line, std::size_t to) {
    const LineMeasure& measure = line.measured->measure();
    const std::size_t from = line.rowStarts.back();
    const std::size_t length = line.length;
    // Rows end only within what is measured now.
    const std::size_t measured = line.measured->measuredFrom(from, length);
    const QTextOption::WrapMode mode = option_.wrapMode();
    const qreal width = width_;
    const auto count = static_cast<std::size_t>(std::max(2, QThread::idealThreadCount()));
    std::vector<std::size_t> bounds(count + 1);
    for (std::size_t k = 0; k <= count; ++k) {
        bounds[k] = from + (to - from) * k / count;
    }
    // A quarter of a stretch before it: some thousands of rows, in which
    // two walks of words meet all but always.
    const std::size_t lead = (bounds[1] - from) / 4;
    const auto rowEnd = [&measure, mode, width, measured](Bearings& bearings, std::size_t start) {
        const RowBreaker breaker(measure, mode, bearings);
        const std::optional<std::size_t> end = breaker.rowEnd(start, width, measured);
        return end ? std::optional<std::size_t>(std::max(*end, start + 1)) : std::nullopt;
    };
    if (!bearings_) {
        bearings_ = std::make_unique<Bearings>(font_);
    }
    // Two walks a few units apart, tried first, tell whether rows meet at
    // all here: those of one width throughout never do.
    {
        std::optional<std::size_t> a = from;
        std::optional<std::size_t> b = std::min(measured, from + 7);
        bool met = false;
        for (int step = 0; step < 1024 && a && b && *a < to && *b < to; ++step) {
            if (*a == *b) {
                met = true;
                break;
            }
            std::optional<std::size_t>& behind = *a < *b ? a : b;
            behind = rowEnd(*bearings_, *behind);
        }
        if (!met) {
            return;
        }
    }
    // What the threads share: every row start of each stretch from its
    // guessed start on, and which stretch is next. A helper that comes
    // late finds none left and touches nothing else; the rest lives here
    // until the last stretch taken is done.
    struct Work {
        std::vector<std::vector<std::size_t>> guessed;
        std::atomic<std::size_t> next{1};
        std::size_t done = 1;
        std::mutex mutex;
        std::condition_variable finished;
    };
    auto work = std::make_shared<Work>();
    work->guessed.resize(count);
    const QFont font = font_;
    const auto take = [work, count, &bounds, &font, &rowEnd, lead, length] {
        std::optional<Bearings> bearings;
        for (std::size_t k = work->next.fetch_add(1); k < count; k = work->next.fetch_add(1)) {
            if (!bearings) {
                bearings.emplace(fontOfThisThread(font));
            }
            std::optional<std::size_t> start = bounds[k] - lead;
            while (start && *start < bounds[k + 1] && *start < length) {
                work->guessed[k].push_back(*start);
                start = rowEnd(*bearings, *start);
            }
            const std::lock_guard lock(work->mutex);
            if (++work->done == count) {
                work->finished.notify_all();
            }
        }
    };
    const int helpers = static_cast<int>(count) - 2;
    for (int i = 0; i < helpers; ++i) {
        QThreadPool::globalInstance()->start(take, 1);
    }
    // The first stretch, from the true start, on this thread.
    std::vector<std::size_t> truth;
    std::optional<std::size_t> start = from;
    while (start && *start < bounds[1] && *start < length) {
        truth.push_back(*start);
        start = rowEnd(*bearings_, *start);
    }
    take();
    {
        std::unique_lock lock(work->mutex);
        work->finished.wait(lock, [&] { return work->done == count; });
    }
    // Every true start before bounds[k] is in truth, as k goes on.
    for (std::size_t k = 1; k < count && start && *start >= bounds[k]; ++k) {
        const std::vector<std::size_t>& rows = work->guessed[k];
        // The first start the true rows share with the stretch's, before the
        // stretch begins.
        auto ours = std::lower_bound(truth.begin(), truth.end(), bounds[k] - lead);
        auto theirs = rows.begin();
        while (ours != truth.end() && theirs != rows.end() && *theirs < bounds[k]) {
            if (*ours == *theirs) {
                break;
            }
            if (*ours < *theirs) {
                ++ours;
            } else {
                ++theirs;
            }
        }
        if (ours == truth.end() || theirs == rows.end() || *ours != *theirs) {
            break; // not met: the rest a slice at a time
        }
        truth.erase(ours, truth.end());
        truth.insert(truth.end(), theirs, rows.end());
        start = truth.empty() ? std::nullopt : rowEnd(*bearings_, truth.back());
    }
    for (std::size_t i = 1; i < truth.size(); ++i) {
        line.longestRow = std::max(line.longestRow, truth[i] - truth[i - 1]);
        if (i % kRowStride == 0) {
            line.rowStarts.push_back(truth[i]);
        }
    }
}

void Rows::extendRowStarts(LongLine& line, std::size_t offset) {
    checkInheritedRows(line);
    // A long way through a measured line: on every core.
    const std::size_t parallel = tuning_.parallelWalk != 0 ? tuning_.parallelWalk : kParallelWalk;
    if (line.measured && !line.rowStartsComplete && offset > line.rowStarts.back() &&
        offset - line.rowStarts.back() >= parallel) {
        const std::size_t to = std::min(line.length, offset + 1);
        if (line.measured->measuredFrom(line.rowStarts.back(), to) >= to) {
            walkInParallel(line, to);
        }
    }
    while (!line.rowStartsComplete && line.rowStarts.back() <= offset) {
        std::size_t start = line.rowStarts.back();
        for (std::size_t i = 0; i < kRowStride; ++i) {
            start = nextRowStart(line, start);
            if (start >= line.length) {
                line.rowStartsComplete = true;
                break;
            }
        }
        if (!line.rowStartsComplete) {
            line.rowStarts.push_back(start);
        }
    }
}

// The start of the row that holds offset (the last row for the line's end).
std::size_t Rows::rowStartAt(LongLine& line, std::size_t offset) {
    extendRowStarts(line, offset);
    const auto after = std::upper_bound(line.rowStarts.begin(), line.rowStarts.end(), offset);
    std::size_t start = *(after - 1);
    for (;;) {
        const std::size_t next = nextRowStart(line, start);
        if (offset < next || next >= line.length) {
            return start;
        }
        start = next;
    }
}

Row Rows::longLineRow(LongLine& line, std::size_t start) {
    Row row;
    row.lineStart = line.start;
    row.lineLength = line.length;
    row.start = start;
    row.end = nextRowStart(line, start);
    if (const auto found = line.fastRows.find(start); found != line.fastRows.end()) {
        row.text = found->second;
        return row;
    }
    if (line.fastRows.size() >= kRowsKeptPerLongLine) {
        line.fastRows.clear();
    }
    auto laid = layOutRow(line, start, row.end);
    line.fastRows.emplace(start, laid);
    row.text = std::move(laid);
    return row;
}

// A row of a long line, laid out alone for painting: one QTextLine. A row
// the font's measure decided gets the whole line's items and levels, so that
// its characters are shaped, stand and read as in the whole line's layout.
// A row that wraps is laid out with some of the text after it, wrapped as
// the whole line is: its trailing spaces then hang past its end and the
// caret stays within the width, as in the whole line's layout. Should the
// layout end its first line elsewhere, the row is laid out on its own.
std::shared_ptr<LaidOutText> Rows::layOutRow(LongLine& line, std::size_t from, std::size_t to) {
    const LineBidi& bidi = lineBidi(line);
    const auto layOut = [&](std::size_t until, bool wrap) {
        auto laid = std::make_shared<LaidOutText>();
        laid->offset = from;
        laid->layout.setText(qstring(line.start + from, line.start + until));
        laid->layout.setFont(font_);
        QTextOption option = option_;
        if (!wrap) {
            option.setWrapMode(QTextOption::NoWrap);
        }
        option.setTextDirection(bidi.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        laid->layout.setTextOption(option);
        laid->layout.setCacheEnabled(true);
        laid->layout.beginLayout();
        if (line.measured) {
            setLineItems(laid->layout, from, line.measured->items(), bidi);
        }
        QTextLine row = laid->layout.createLine();
        row.setLeadingIncluded(true);
        row.setLineWidth(width_);
        row.setPosition(QPointF(0, 0));
        laid->layout.endLayout();
        return laid;
    };
    auto laid = layOut(to < line.length ? std::min(line.length, to + (to - from) + 64) : to, true);
    const QTextLine row = laid->layout.lineAt(0);
    if (row.textStart() == 0 && static_cast<std::size_t>(row.textLength()) == to - from) {
        return laid;
    }
    return layOut(to, false);
}

// Below which offset the rows of the line found so far hold after an edit
// from firstChanged on: a row's end depends on the text up to about one row
// past its start, and on the break opportunities there, which a number
// still open where the scanned block of the edit starts may change further
// back.
std::size_t Rows::rowsHoldBelow(const LongLine& line, std::size_t firstChanged) const {
    // Rows past what was scanned were measured by the font, not by the break
    // opportunities scanned.
    std::size_t block = firstChanged > 0 ? (firstChanged - 1) / kBreakBlock : 0;
    while (block > 0 && block < line.scannerAt.size() && line.scannerAt[block].hasOpenNumber()) {
        const std::size_t earlier = line.scannerAt[block].openNumberStart() / kBreakBlock;
        if (earlier >= block) {
            break;
        }
        block = earlier;
    }
    const std::size_t changed = std::min(firstChanged, block * kBreakBlock);
    const std::size_t reach = std::max(line.longestRow, rowCapacity()) + 2;
    return changed > reach ? changed - reach : 0;
}

// An edit changed the line from firstChanged on (an offset into it): what
// was found before that still holds, the rest is found again.
void Rows::invalidateLongLine(LongLine& line, std::size_t firstChanged) {
    const std::size_t keepBelow = rowsHoldBelow(line, firstChanged);
    // Rescan from the block before the change, and from the start of a number
    // still open there, which the change may end otherwise.
    std::size_t block = firstChanged > 0 ? (firstChanged - 1) / kBreakBlock : 0;
    block = std::min(block, line.scannerAt.size());
    while (block > 0 && block < line.scannerAt.size() && line.scannerAt[block].hasOpenNumber()) {
        const std::size_t earlier = line.scannerAt[block].openNumberStart() / kBreakBlock;
        if (earlier >= block) {
            break;
        }
        block = earlier;
    }
    const std::size_t restart = block * kBreakBlock;
    line.scanFinished = false;
    if (restart < line.scanned) {
        line.scanner = line.scannerAt[block];
        line.scannerAt.resize(block);
        line.items.restore(line.itemsAt[block]);
        line.itemsAt.resize(block);
        line.blockClass.resize(std::min(line.blockClass.size(), block));
        line.scanned = restart;
    }
    // Whole blocks are scanned, so what was scanned ends on a word of bits.
    line.bits.resize(line.length / 64 + 2, 0);
    std::fill(line.bits.begin() + static_cast<std::ptrdiff_t>(line.scanned / 64), line.bits.end(),
              0);
    while (!line.unknown.empty() && line.unknown.back().second > line.scanned) {
        if (line.unknown.back().first < line.scanned) {
            line.unknown.back().second = line.scanned;
            break;
        }
        line.unknown.pop_back();
    }
    while (line.rowStarts.size() > 1 && line.rowStarts.back() >= keepBelow) {
        line.rowStarts.pop_back();
    }
    // Rows kept are checked against the levels after the edit before the
    // walk goes on from them: the levels they were found with.
    if (line.rowStarts.size() > 1 && !line.rowsInherited) {
        line.rowsInherited = true;
        line.rowsLevels = line.measured ? line.measured->sharedBidi() : nullptr;
    }
    line.rowStartsComplete = false;
    line.fastRows.clear();
    if (line.measured) {
        line.measured->cancel();
        line.donor = std::move(line.measured);
        line.donorBefore = firstChanged;
    } else if (line.donor) {
        // Edited again before it was measured: the old measure lends only
        // what neither edit touched.
        line.donorBefore = std::min(line.donorBefore, firstChanged);
    }
    line.measured.reset();
    line.making.reset();
    line.plain.reset();
    line.contiguousKnown = false;
}

// --- the rows --------------------------------------------------------------

Row Rows::rowAt(std::size_t position) {
    position = std::min(position, text_.size());
    const std::size_t lineStart = text_.lineStart(position);
    const std::size_t length = lineLengthAt(lineStart);
    const std::size_t offset = std::min(position - lineStart, length);
    if (length <= wholeLineLimit_) {
        return wholeLineRow(lineStart, length, offset, offset == length);
    }
    LongLine& line = longLine(lineStart, length);
    return longLineRow(line, rowStartAt(line, offset));
}

std::optional<Row> Rows::below(const Row& row) {
    if (row.end < row.lineLength) {
        if (row.lineLength <= wholeLineLimit_) {
            return wholeLineRow(row.lineStart, row.lineLength, row.end, false);
        }
        return longLineRow(longLine(row.lineStart, row.lineLength), row.end);
    }
    const std::size_t lineEnd = row.lineStart + row.lineLength;
    const std::size_t endLength = text_.lineEndLength(lineEnd);
    if (endLength == 0) {
        return std::nullopt;
    }
    return rowAt(lineEnd + endLength);
}

std::optional<Row> Rows::above(const Row& row) {
    if (row.start > 0) {
        if (row.lineLength <= wholeLineLimit_) {
            return wholeLineRow(row.lineStart, row.lineLength, row.start - 1, false);
        }
        LongLine& line = longLine(row.lineStart, row.lineLength);
        return longLineRow(line, rowStartAt(line, row.start - 1));
    }
    if (row.lineStart == 0) {
        return std::nullopt;
    }
    // The line before ends at its line end, CR LF or one unit.
    std::size_t previousEnd = row.lineStart - 1;
    if (previousEnd > 0 && text_.insideLineEnd(previousEnd)) {
        --previousEnd;
    }
    return rowAt(previousEnd);
}

std::vector<std::size_t> Rows::rowStartsOfLine(std::size_t lineStart) {
    const std::size_t length = lineLengthAt(lineStart);
    std::vector<std::size_t> starts;
    if (length <= wholeLineLimit_) {
        const auto laid = wholeLine(lineStart, length);
        for (int i = 0; i < laid->layout.lineCount(); ++i) {
            starts.push_back(static_cast<std::size_t>(laid->layout.lineAt(i).textStart()));
        }
        return starts;
    }
    LongLine& line = longLine(lineStart, length);
    std::size_t start = 0;
    do {
        starts.push_back(start);
        start = nextRowStart(line, start);
    } while (start < length);
    return starts;
}

void Rows::textEdited(std::size_t from, std::size_t removed, std::size_t inserted,
                      bool lineEndsTouched) {
    const std::size_t removedEnd = from + removed;
    const auto shifted = [&](std::size_t position) { return position - removed + inserted; };
    // A line is touched when the edit reaches into it or its line end.
    const auto touches = [&](std::size_t start, std::size_t length) {
        return start <= removedEnd && from <= start + length + 2;
    };

    std::map<std::size_t, std::shared_ptr<const LaidOutText>> wholeLines;
    for (auto& [start, laid] : wholeLines_) {
        const auto length = static_cast<std::size_t>(laid->layout.text().size());
        if (start + length + 2 < from) {
            wholeLines.emplace(start, std::move(laid));
        } else if (start > removedEnd) {
            wholeLines.emplace(shifted(start), std::move(laid));
        }
    }
    wholeLines_ = std::move(wholeLines);

    std::map<std::size_t, std::unique_ptr<LongLine>> longLines;
    for (auto& [start, line] : longLines_) {
        // Typed text may have moved in memory: where a line lies is found again.
        line->contiguousKnown = false;
        if (!touches(start, line->length)) {
            if (start > removedEnd) {
                line->start = shifted(start);
            }
            longLines.emplace(line->start, std::move(line));
            continue;
        }
        // An edit inside one long line keeps what it found before the edit.
        if (!lineEndsTouched && from >= start && removedEnd <= start + line->length) {
            line->length = line->length - removed + inserted;
            const bool wasPlain = line->plain.value_or(false);
            invalidateLongLine(*line, from - start);
            if (wasPlain) {
                // Taking text away leaves a plain line plain.
                bool plain = true;
                text_.forEachSpan(from, from + inserted, [&](std::u16string_view span) {
                    plain = plain && !mayNeedBidi(span);
                });
                line->plain = plain;
            }
            longLines.emplace(start, std::move(line));
        } else if (from > start) {
            // A line split or joined: the line that starts here after the
            // edit begins as this one did, and keeps what it found before
            // the edit, as an edit inside it would.
            const std::size_t length = lineLengthAt(start);
            if (length > wholeLineLimit_) {
                line->length = length;
                invalidateLongLine(*line, from - start);
                longLines.emplace(start, std::move(line));
            }
        }
    }
    longLines_ = std::move(longLines);
}

std::size_t Rows::cachedBytes() const {
    std::size_t bytes = 0;
    for (const auto& [start, line] : longLines_) {
        bytes += line->bits.capacity() * sizeof(std::uint64_t) +
                 line->scannerAt.capacity() * sizeof(LatinLineBreaks) +
                 line->rowStarts.capacity() * sizeof(std::size_t) +
                 line->unknown.capacity() * sizeof(line->unknown[0]);
    }
    return bytes;
}

} // namespace yrt
