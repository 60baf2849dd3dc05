/*
 * Finds where one row ends by carrying three running spans: what the row has for certain, the word
 * being tried, and the white space before that word. rowEnd() turns the width into fixed point and
 * calls layOut(), which goes item by item and moves the pending spans into the row each time they
 * fit. When they do not fit, the word is dropped for the next row while the white space stays on
 * this one. A walk that would have to read past what is measured gives nothing, and the caller
 * asks again with more measured.
 */
#include "row_breaker.h"

#include "line_measure.h"

#include <private/qfixed_p.h>

#include <algorithm>
#include <cstdlib>

namespace yrt {

namespace {

// A stretch of the row being built: its width and its units.
struct Span {
    std::int64_t width = 0;
    std::size_t length = 0;
    void operator+=(const Span& other) {
        width += other.width;
        length += other.length;
    }
};

} // namespace

std::optional<std::size_t> RowBreaker::rowEnd(std::size_t from, qreal width,
                                              std::size_t measured) const {
    // Capped before the conversion so that a huge width does not overflow the 32-bit value; 100
    // pixels become 6400.
    const std::int32_t fixed = QFixed::fromReal(std::min<qreal>(width, QFIXED_MAX)).value();
    bool tooWide = false;
    const std::optional<std::size_t> end =
        layOut(from, fixed, mode_ == QTextOption::WrapAnywhere, measured, tooWide);
    // Words are kept whole first, and only a row that comes out too wide is walked again from its
    // start with breaks between any graphemes. With a width of 100 pixels and a word of 30 glyphs
    // of 8 pixels each, the first pass takes all 240; the second takes 12 (96 pixels), as a 13th
    // would make 104.
    if (end && tooWide && mode_ == QTextOption::WrapAtWordBoundaryOrAnywhere) {
        return layOut(from, fixed, true, measured, tooWide);
    }
    return end;
}

// The steps are QTextLine's, one for one; the names say which of its
// helpers each part stands for.
std::optional<std::size_t> RowBreaker::layOut(std::size_t from, std::int32_t width, bool anywhere,
                                              std::size_t measured, bool& tooWide) const {
    const LineMeasure& m = measure_;
    const std::size_t length = m.length();
    // In these modes width never ends a row: only a separator or the end of the line does.
    const bool manualWrap = mode_ == QTextOption::NoWrap || mode_ == QTextOption::ManualWrap;
    tooWide = false;
    if (from >= length) {
        return length;
    }
    if (from >= measured) {
        return std::nullopt;
    }
    // line is what the row holds for certain, tmp the word or object being tried, space the white
    // space between the two.
    Span line;
    Span tmp;
    Span space;
    std::int64_t softHyphen = 0;
    std::int64_t committedSoftHyphen = 0;
    bool bearingKnown = false;
    std::int64_t rightBearing = 0;
    std::int64_t minimumRightBearing = 0;
    bool whiteSpaceOrObject = true;
    // The glyph before, as Qt keeps it: none, the first glyph of a cluster
    // (its position and item), or what an item's start reads.
    enum class Previous { None, Cluster, ItemStart } previous = Previous::None;
    std::size_t previousAt = 0;
    const LineMeasure::Item* previousItem = nullptr;
    std::size_t pos = from;
    std::size_t end = 0;

    const auto negativeRightBearing = [&]() -> std::int64_t {
        return bearingKnown ? -rightBearing : 0;
    };
    const auto newWidth = [&]() {
        // A hyphen shows only if the row ends at it, so its advance counts in the trial but is not
        // added to the committed width here.
        return line.width + tmp.width + space.width + (line.width > 0 ? softHyphen : 0) +
               negativeRightBearing();
    };
    const auto checkFullOtherwiseExtend = [&]() {
        // An empty row takes whatever comes first, however wide. This makes each row advance, and
        // is how a word wider than the row comes to set tooWide.
        if (line.length != 0 && !manualWrap && newWidth() > width) {
            return true;
        }
        const std::int64_t oldWidth = line.width;
        line += tmp;
        line.width += space.width;
        line.length += space.length;
        tmp = {};
        space = {};
        if (oldWidth != line.width || softHyphen > 0) {
            committedSoftHyphen = softHyphen;
            softHyphen = 0;
        }
        return false;
    };
    // No item has this index, so the first pass of the loop always loads its item.
    LineMeasure::ItemRef itemIndex{SIZE_MAX, 0};
    const auto bearingAt = [&](std::size_t p, const LineMeasure::Item& item) {
        return bearings_.of(item.script, m.glyph(p));
    };
    const auto calculateRightBearing = [&]() {
        if (pos == 0) {
            return;
        }
        rightBearing = bearingAt(pos - 1, m.item(itemIndex));
        bearingKnown = true;
    };
    const auto calculateRightBearingForPreviousGlyph = [&]() {
        if (previous == Previous::Cluster) {
            rightBearing = bearingAt(previousAt, *previousItem);
            bearingKnown = true;
        } else if (previous == Previous::ItemStart) {
            rightBearing = previousItem->previousBearing;
            bearingKnown = true;
        }
    };
    const auto saveCurrentGlyph = [&]() {
        previous = Previous::None;
        if (pos == 0) {
            return;
        }
        const LineMeasure::Item& item = m.item(itemIndex);
        previousItem = &item;
        if (pos == item.start) {
            previous = item.previousGlyph ? Previous::ItemStart : Previous::None;
        } else if (m.glyph(pos - 1) != 0) {
            // The first glyph of the cluster before.
            previous = Previous::Cluster;
            previousAt = pos - 1;
        }
    };
    const auto addNextCluster = [&](Span& to) {
        const std::size_t start = pos;
        do {
            ++pos;
        } while (pos < end && (m.flags(pos) & LineMeasure::kClusterStart) == 0);
        to.length += pos - start;
        // The width of a whole cluster is kept at its first unit.
        to.width += m.width(start);
    };
    const auto breakableSpace = [&](std::size_t p) {
        return (m.flags(p) & LineMeasure::kBreakableSpace) != 0;
    };

    LineMeasure::ItemRef newItem = m.itemAt(from);
    bool found = false;
    while (m.valid(newItem)) {
        bearingKnown = false;
        // The loop comes back to the same item for each of its words; pos is then left where the
        // last word or space ended.
        if (newItem.piece != itemIndex.piece || newItem.index != itemIndex.index) {
            if (m.pieceStart(newItem.piece) >= measured) {
                return std::nullopt;
            }
            itemIndex = newItem;
            const LineMeasure::Item& item = m.item(itemIndex);
            // A row may start in the middle of an item.
            pos = std::max<std::size_t>(from, item.start);
            end = m.itemEnd(itemIndex);
            minimumRightBearing = item.minimumRightBearing;
        }
        const LineMeasure::Item& item = m.item(itemIndex);
        if (item.kind == LineMeasure::ItemKind::Tab) {
            whiteSpaceOrObject = true;
            if (checkFullOtherwiseExtend()) {
                found = true;
                break;
            }
            // The tab runs to the next stop strictly after x: with stops every 80 pixels, x = 100
            // gives 160, and so does x = 80.
            const QFixed x =
                QFixed::fromFixed(static_cast<int>(line.width + tmp.width + space.width));
            const QFixed tab = QFixed::fromFixed(m.tabStop());
            const QFixed next = ((x / tab).truncate() + 1) * tab;
            space.width += (next - x).value();
            space.length += 1;
            newItem = m.next(itemIndex);
            // A tab that does not fit is already in space, so it stays at the end of this row,
            // unlike an object, which sits in tmp and goes to the next.
            if (checkFullOtherwiseExtend()) {
                found = true;
                break;
            }
        } else if (item.kind == LineMeasure::ItemKind::Separator) {
            whiteSpaceOrObject = true;
            // The separator belongs to the row it ends, whether or not the word before it fits.
            tmp.length += 1;
            calculateRightBearingForPreviousGlyph();
            line += tmp;
            found = true;
            break;
        } else if (item.kind == LineMeasure::ItemKind::Object) {
            whiteSpaceOrObject = true;
            tmp.length += 1;
            tmp.width += item.objectWidth;
            newItem = m.next(itemIndex);
            if (checkFullOtherwiseExtend()) {
                found = true;
                break;
            }
        } else if (breakableSpace(pos)) {
            whiteSpaceOrObject = true;
            while (pos < end && breakableSpace(pos)) {
                addNextCluster(space);
            }
            if (!manualWrap && space.width > width) {
                // The whole run of spaces up to the item's end still counts in the row's length.
                space.width = width;
                found = true;
                break;
            }
        } else {
            whiteSpaceOrObject = false;
            bool breakOrSpace = false;
            saveCurrentGlyph();
            do {
                addNextCluster(tmp);
                if (pos < length && pos >= measured) {
                    return std::nullopt; // what follows decides, and is not measured yet
                }
                if (pos >= length || breakableSpace(pos) ||
                    (m.flags(pos) & LineMeasure::kLineBreak) != 0) {
                    breakOrSpace = true;
                    break;
                }
                if ((m.flags(pos) & LineMeasure::kGrapheme) != 0 && anywhere) {
                    break;
                }
            } while (pos < end);
            if (pos > 0 && pos <= end &&
                (pos == end || pos >= length || (m.flags(pos) & LineMeasure::kLineBreak) != 0) &&
                (m.flags(pos - 1) & LineMeasure::kSoftHyphen) != 0) {
                softHyphen = m.softHyphenAdvance(pos - 1);
            }
            // A word that reaches the item's end with no break there stays in tmp and goes on in
            // the next item.
            if (breakOrSpace || anywhere) {
                const bool previousKnown = bearingKnown;
                const std::int64_t previous = rightBearing;
                // The last glyph's bearing is looked up only when the row is so nearly full that
                // the item's smallest bearing could decide.
                if (newWidth() + std::abs(minimumRightBearing) > width) {
                    calculateRightBearing();
                }
                if (checkFullOtherwiseExtend()) {
                    if (previousKnown) {
                        rightBearing = previous;
                        bearingKnown = true;
                    } else {
                        // The word is refused, so the row ends at the glyph before it, and that
                        // glyph's bearing counts.
                        calculateRightBearingForPreviousGlyph();
                    }
                    line.width += committedSoftHyphen;
                    found = true;
                    break;
                }
            }
            saveCurrentGlyph();
        }
        if (pos == end) {
            newItem = m.next(itemIndex);
        }
    }
    if (!found) {
        // The line ran out first. Whether trailing spaces are taken in here or left in space, the
        // sum below counts them.
        checkFullOtherwiseExtend();
        line.width += committedSoftHyphen;
    }
    if (!bearingKnown && !whiteSpaceOrObject) {
        calculateRightBearing();
    }
    line.width += negativeRightBearing();
    if (line.length == 0) {
        line += tmp;
    }
    // Trailing spaces still in space are left out, so they alone never cause a second walk.
    tooWide = line.width > width;
    return std::min(length, from + line.length + space.length);
}

} // namespace yrt
