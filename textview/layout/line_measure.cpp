/*
 * Measures a long line with Qt's private text engine and keeps the result in flat arrays, one
 * entry per UTF-16 unit, with lists of items and soft hyphens beside them for each piece.
 * Measuring lays out one piece with a little text on either side, swaps in the whole line's items,
 * shapes those that reach into the piece and reads widths, glyphs and break flags off them. The
 * lookups then find the piece and search its sorted lists, so a piece must be measured or copied
 * first. Pieces write to separate stretches of the arrays, so threads can fill them at once;
 * Bearings grows a single list without a lock.
 */
#include "line_measure.h"

#include "line_bidi.h"

#include <QTextLayout>
#include <private/qfixed_p.h>
#include <private/qfont_p.h>
#include <private/qfontengine_p.h>
#include <private/qtextengine_p.h>

#include <algorithm>
#include <climits>
#include <limits>

namespace yrt {

namespace {

// Units of text laid out around a piece, so that its first and last units
// break as in the whole line.
constexpr std::size_t kContext = 64;

// QFixed counts in 1/64 pixel, so a bearing of -2.5 pixels gives -160. A positive one becomes 0,
// and anything below -32768 is held there so that the cast to 16 bits cannot wrap.
std::int16_t bearingOf(QFontEngine* engine, glyph_t glyph) {
    qreal right = 0;
    engine->getGlyphBearings(glyph, nullptr, &right);
    const int value = std::min(QFixed::fromReal(right), QFixed(0)).value();
    return static_cast<std::int16_t>(
        std::max(value, int{std::numeric_limits<std::int16_t>::min()}));
}

LineMeasure::ItemKind kindOf(const QScriptAnalysis& analysis) {
    switch (analysis.flags) {
    case QScriptAnalysis::Tab:
        return LineMeasure::ItemKind::Tab;
    case QScriptAnalysis::LineOrParagraphSeparator:
        return LineMeasure::ItemKind::Separator;
    case QScriptAnalysis::Object:
        return LineMeasure::ItemKind::Object;
    default:
        return LineMeasure::ItemKind::Text;
    }
}

} // namespace

// Setting the kerning to the value it does not have makes QFont detach from the data it shares;
// setting the value it already has could return early and leave the engine cache shared. The
// second call restores the real value.
QFont fontOfThisThread(const QFont& font) {
    QFont own = font;
    const bool kerning = own.kerning();
    own.setKerning(!kerning);
    own.setKerning(kerning);
    // setKerning() also marks the kerning as set explicitly. Putting the mask back lets the copy
    // resolve against other fonts as the original does.
    own.setResolveMask(font.resolveMask());
    return own;
}

std::int32_t Bearings::of(std::uint8_t script, std::uint32_t glyph) {
    // The script fills the high 32 bits and the glyph the low ones, so the same glyph number in
    // two scripts' engines stays apart: script 3, glyph 5 gives 3 * 2^32 + 5.
    const std::uint64_t key = (std::uint64_t{script} << 32) | glyph;
    const auto at =
        std::lower_bound(known_.begin(), known_.end(), key,
                         [](const auto& entry, std::uint64_t k) { return entry.first < k; });
    if (at != known_.end() && at->first == key) {
        return at->second;
    }
    QFontEngine* engine = QFontPrivate::get(font_)->engineForScript(script);
    // Without an engine the bearing counts as 0, and that answer is kept too. The insertion point
    // found above is still good, as nothing has touched the list since.
    const std::int32_t bearing = engine != nullptr ? bearingOf(engine, glyph) : 0;
    known_.insert(at, {key, bearing});
    return bearing;
}

// Takes the last item that starts at or before position: with starts 0, 5 and 9, positions 5 to 8
// give index 1. A position past the last start gives the last item.
std::size_t LineItemModel::itemAt(std::size_t position) const {
    const auto after = std::upper_bound(starts->begin(), starts->end(), position);
    return after == starts->begin() ? 0 : static_cast<std::size_t>(after - starts->begin()) - 1;
}

// Walks the whole line's items from the one that holds base and turns their starts into positions
// in the layout's text. With starts 0, 100 and 300, base 64 and a text of 136 units, the layout
// gets items at 0 and 36; the third lies past the end at 200.
void setLineItems(QTextLayout& layout, std::size_t base, const LineItemModel& items,
                  const LineBidi& bidi) {
    QTextEngine* engine = layout.engine();
    const auto length = static_cast<std::size_t>(layout.text().size());
    QScriptItemArray& laid = engine->layoutData->items;
    laid.clear();
    const std::size_t end = base + length;
    bool leveled = false;
    for (std::size_t i = items.itemAt(base); i < items.starts->size(); ++i) {
        // The first item may start before base, so it is cut to begin there; the layout must have
        // an item at position 0.
        const std::size_t start = std::max((*items.starts)[i], base);
        if (start >= end) {
            break;
        }
        QScriptAnalysis analysis{};
        analysis.script = std::max<unsigned short>((*items.scripts)[i], QChar::Script_Common);
        switch ((*items.kinds)[i]) {
        case 1:
            analysis.flags = QScriptAnalysis::LineOrParagraphSeparator;
            break;
        case 2:
            analysis.flags = QScriptAnalysis::Tab;
            break;
        case 3:
            analysis.flags = QScriptAnalysis::Object;
            break;
        default:
            analysis.flags = QScriptAnalysis::None;
            break;
        }
        // One level, read at the first unit, stands for the whole item, so items must already be
        // cut where the level changes. A tab takes the line's base level instead, as the Unicode
        // bidirectional algorithm gives segment separators.
        analysis.bidiLevel =
            analysis.flags == QScriptAnalysis::Tab ? bidi.baseLevel() : bidi.levelAt(start);
        leveled = leveled || analysis.bidiLevel != 0;
        laid.append(QScriptItem(static_cast<int>(start - base), analysis));
    }
    engine->layoutData->hasBidi = leveled;
}

// pieceStarts must rise from 0, since pieceAt() does a binary search and pieceEnd() reads the next
// start. The piece list gets its final size here, so no piece moves in memory while threads fill
// others.
LineMeasure::LineMeasure(std::size_t length, const std::vector<std::uint32_t>& pieceStarts)
    : length_(length), flags_(std::make_unique_for_overwrite<std::uint8_t[]>(length)),
      widths_(std::make_unique_for_overwrite<std::int32_t[]>(length)),
      glyphs_(std::make_unique_for_overwrite<std::uint32_t[]>(length)) {
    pieces_.reserve(pieceStarts.size());
    for (const std::uint32_t start : pieceStarts) {
        pieces_.push_back({start, {}, {}});
    }
}

std::size_t LineMeasure::pieceAt(std::size_t position) const {
    const auto after =
        std::upper_bound(pieces_.begin(), pieces_.end(), position,
                         [](std::size_t p, const Piece& piece) { return p < piece.start; });
    return after == pieces_.begin() ? 0 : static_cast<std::size_t>(after - pieces_.begin()) - 1;
}

// Lays out a lone tab and asks the engine how far it reaches from x = 0, which is the distance to
// the first stop. A result of 0 or less falls back to 80 pixels (5120), the value a new
// LineMeasure starts with.
std::int32_t LineMeasure::tabStopOf(const QFont& font, const QTextOption& option) {
    QTextLayout layout(QStringLiteral("\t"), font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextEngine* engine = layout.engine();
    const QFixed tab = engine->calculateTabWidth(0, QFixed(0));
    layout.endLayout();
    return tab.value() > 0 ? tab.value() : 80 * 64;
}

void LineMeasure::measurePiece(std::size_t piece, std::u16string_view line,
                               const LineItemModel& model, const LineBidi& bidi, const QFont& font,
                               const QTextOption& option) {
    // Emptied first, because an attempt that threw halfway may have left entries here and the
    // piece is then measured again.
    Piece& result = pieces_[piece];
    result.items.clear();
    result.softHyphens.clear();
    const std::size_t from = pieceStart(piece);
    const std::size_t to = pieceEnd(piece);
    // The arrays start out unwritten, and the loops below store a width only at a cluster's first
    // unit and a glyph only where there is one. The zeros are what the remaining units keep.
    std::fill(flags_.get() + from, flags_.get() + to, std::uint8_t{0});
    std::fill(widths_.get() + from, widths_.get() + to, 0);
    std::fill(glyphs_.get() + from, glyphs_.get() + to, 0U);
    // Some text on either side, so that the first and last units break as
    // in the whole line; it is shaped as its own items and not kept.
    std::size_t before = std::min(from, kContext);
    // The text around the piece must not begin or end inside a surrogate pair, so it grows by one
    // unit where the cut would split one: from 100, a low surrogate at 36 moves the base to 35.
    // That makes at most 65 units a side, within the 80 that MeasuredLine looks at around a piece;
    // a larger kContext would need that margin to grow as well.
    if (before > 0 && before < from && QChar::isLowSurrogate(line[from - before])) {
        ++before;
    }
    std::size_t after = std::min(line.size() - to, kContext);
    if (after > 0 && to + after < line.size() && QChar::isLowSurrogate(line[to + after])) {
        ++after;
    }
    const std::size_t base = from - before;
    const QString text = QString::fromRawData(reinterpret_cast<const QChar*>(line.data() + base),
                                              static_cast<qsizetype>(to + after - base));
    QTextLayout layout(text, font);
    QTextOption pieceOption = option;
    // The direction comes from the whole line, as the piece's own letters could suggest another.
    pieceOption.setTextDirection(bidi.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    pieceOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(pieceOption);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    // The items go in before attributes() and shape(), which both work from the items in place.
    setLineItems(layout, base, model, bidi);
    QTextEngine* engine = layout.engine();
    QScriptItemArray& items = engine->layoutData->items;
    const QCharAttributes* attributes = engine->attributes();
    const auto first = static_cast<int>(from - base);
    const auto last = static_cast<int>(to - base);
    int previousItem = -1;
    for (int i = 0; i < items.size(); ++i) {
        const int start = items[i].position;
        const int end = start + engine->length(i);
        if (end <= first || start >= last) {
            if (end <= first) {
                previousItem = i;
            }
            continue;
        }
        engine->shape(i);
        const QScriptItem& item = engine->layoutData->items[i];
        const QGlyphLayout glyphs = engine->shapedGlyphs(&item);
        const unsigned short* clusters = engine->layoutData->logClustersPtr;
        QFontEngine* fontEngine = engine->fontEngine(item);
        Item measured;
        measured.start = static_cast<std::uint32_t>(base + static_cast<std::size_t>(start));
        measured.kind = kindOf(item.analysis);
        measured.minimumRightBearing =
            std::min(QFixed(), QFixed::fromReal(fontEngine->minRightBearing())).value();
        measured.objectWidth = item.width.value();
        measured.script = static_cast<std::uint8_t>(item.analysis.script);
        if (start > 0 && clusters[start - 1] < glyphs.numGlyphs && previousItem >= 0) {
            const glyph_t glyph = glyphs.glyphs[clusters[start - 1]];
            measured.previousGlyph = glyph > 0;
            if (glyph > 0) {
                measured.previousBearing = bearingOf(fontEngine, glyph);
            }
        }
        result.items.push_back(measured);
        previousItem = i;
        // Each cluster's width as the layout adds it up.
        for (int p = start; p < end;) {
            // Each unit holds the index of its cluster's first glyph within the item, and
            // neighbours with the same index form one cluster. With 0, 0, 2 the first two units
            // share glyphs 0 and 1, and the third starts at glyph 2. The outer loop moves by whole
            // clusters.
            const unsigned short glyph = clusters[p];
            const std::size_t at = base + static_cast<std::size_t>(p);
            std::uint8_t flags = kClusterStart;
            QFixed width;
            // A cluster whose index lies past the item's glyphs keeps width 0 and glyph 0 but does
            // not get kNoGlyph, which marks a real glyph 0.
            if (glyph < glyphs.numGlyphs) {
                int g = glyph;
                do {
                    if (!glyphs.attributes[g].dontPrint) {
                        width += glyphs.advances[g];
                    }
                    ++g;
                } while (g < glyphs.numGlyphs && !glyphs.attributes[g].clusterStart);
                const glyph_t id = glyphs.glyphs[glyph];
                if (id == 0) {
                    flags |= kNoGlyph;
                }
                int q = p;
                do {
                    // Every unit of the cluster gets the glyph, so glyph() answers from any of
                    // them without looking for the cluster's start; the width stands at the first
                    // unit alone.
                    glyphs_[base + static_cast<std::size_t>(q)] = id;
                    ++q;
                } while (q < end && clusters[q] == glyph);
            }
            widths_[at] = width.value();
            int q = p;
            do {
                const std::size_t unit = base + static_cast<std::size_t>(q);
                // Only the first unit carries the cluster's flags, while each unit gets its own
                // break attributes. If "fi" is shaped as one ligature, the "i" has width 0 and may
                // have kGrapheme, but not kClusterStart.
                std::uint8_t f = q == p ? flags : 0;
                const QCharAttributes& a = attributes[q];
                if (a.graphemeBoundary) {
                    f |= kGrapheme;
                }
                if (a.lineBreak) {
                    f |= kLineBreak;
                }
                const QChar c = text.at(q);
                // No-break spaces such as U+00A0 count as white space in Qt's attributes, and
                // their decomposition tag is what keeps them out here.
                if (a.whiteSpace && c.decompositionTag() != QChar::NoBreak) {
                    f |= kBreakableSpace;
                }
                if (c == QChar::SoftHyphen) {
                    f |= kSoftHyphen;
                    // The advance is kept apart because the cluster's width leaves out glyphs
                    // marked as not printed. Units are visited in rising order, which keeps the
                    // list sorted for softHyphenAdvance().
                    result.softHyphens.push_back(
                        {static_cast<std::uint32_t>(unit),
                         glyph < glyphs.numGlyphs ? glyphs.advances[glyph].value() : 0});
                }
                flags_[unit] = f;
                ++q;
            } while (q < end && clusters[q] == glyph);
            p = q;
        }
    }
    layout.endLayout();
}

// Item starts and soft hyphen positions count from the start of the line and are copied unchanged,
// so the other piece must cover the same range of positions, not just equal text, and must already
// be measured.
void LineMeasure::copyPiece(std::size_t piece, const LineMeasure& other, std::size_t from) {
    const std::size_t start = pieceStart(piece);
    const std::size_t end = pieceEnd(piece);
    std::copy(other.flags_.get() + start, other.flags_.get() + end, flags_.get() + start);
    std::copy(other.widths_.get() + start, other.widths_.get() + end, widths_.get() + start);
    std::copy(other.glyphs_.get() + start, other.glyphs_.get() + end, glyphs_.get() + start);
    pieces_[piece].items = other.pieces_[from].items;
    pieces_[piece].softHyphens = other.pieces_[from].softHyphens;
}

// Gives 0 both for a unit that is no soft hyphen and for one whose cluster has no glyph.
std::int32_t LineMeasure::softHyphenAdvance(std::size_t p) const {
    const std::vector<SoftHyphen>& hyphens = pieces_[pieceAt(p)].softHyphens;
    const auto at = std::lower_bound(
        hyphens.begin(), hyphens.end(), p,
        [](const SoftHyphen& h, std::size_t position) { return h.position < position; });
    return at != hyphens.end() && at->position == p ? at->advance : 0;
}

// Finds the piece, then the last of its items that starts at or before p. A piece not yet measured
// has no items, and the index 0 returned for it must not be passed to item().
LineMeasure::ItemRef LineMeasure::itemAt(std::size_t p) const {
    const std::size_t piece = pieceAt(p);
    const std::vector<Item>& items = pieces_[piece].items;
    const auto after =
        std::upper_bound(items.begin(), items.end(), p, [](std::size_t position, const Item& item) {
            return position < item.start;
        });
    return {piece,
            after == items.begin() ? 0 : static_cast<std::size_t>(after - items.begin()) - 1};
}

// Steps to index 0 of the following piece without checking that it has items. valid() tests the
// piece number alone, so that piece must be measured before item() is called on the result.
LineMeasure::ItemRef LineMeasure::next(ItemRef ref) const {
    if (ref.index + 1 < pieces_[ref.piece].items.size()) {
        return {ref.piece, ref.index + 1};
    }
    return {ref.piece + 1, 0};
}

// A piece's last item ends with the piece, because pieces are cut only at item starts.
std::size_t LineMeasure::itemEnd(ItemRef ref) const {
    const std::vector<Item>& items = pieces_[ref.piece].items;
    return ref.index + 1 < items.size() ? items[ref.index + 1].start : pieceEnd(ref.piece);
}

// Each unit costs 9 bytes (1 of flags, 4 of width, 4 of glyph), so 1,000 units take 9,000 before
// the lists. The lists count by capacity, the memory they hold rather than what they use.
std::size_t LineMeasure::bytes() const {
    std::size_t bytes = length_ * (1 + sizeof(std::int32_t) + sizeof(std::uint32_t)) +
                        pieces_.capacity() * sizeof(Piece);
    for (const Piece& piece : pieces_) {
        bytes += piece.items.capacity() * sizeof(Item) +
                 piece.softHyphens.capacity() * sizeof(SoftHyphen);
    }
    return bytes;
}

} // namespace yrt
