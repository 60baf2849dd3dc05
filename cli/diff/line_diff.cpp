/*
 * Finds which lines to remove and add to turn one text into another, and prints them as unified
 * diff hunks. Texts are first cut into line views, which point into the caller's buffer and so
 * must not outlive it. Common lines at both ends are set aside, the middle is hashed, and a divide
 * and conquer search marks removed and added lines in two flag arrays. The hunk writer walks both
 * arrays in step, gathers the marks into changes, joins changes that lie close together and prints
 * them with context. It relies on unmarked lines pairing up one to one, in order, on both sides.
 */
#include "line_diff.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace yrt {

// An empty text gives no lines, and a final LF opens no further one: "a\nb" gives "a\n" and "b",
// while "a\n" gives just "a\n". The LF stays in the view, so a last line without one compares
// unequal to the same words with one.
std::vector<std::string_view> diffLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

namespace {

// One part of the problem: old lines [a0, a1) against new lines [b0, b1).
struct Part {
    std::size_t a0, a1, b0, b1;
};

// The lines of one side, each with its hash: lines with different hashes
// differ, and only lines with equal ones are compared as text.
struct HashedLines {
    // Points at the first line of the middle, not of the whole text, and carries no length: the
    // hashes give it. Index i here is line head + i of the full text.
    const std::string_view* lines;
    std::vector<std::size_t> hashes;

    [[nodiscard]] std::size_t size() const { return hashes.size(); }
};

bool sameLine(const HashedLines& a, std::size_t i, const HashedLines& b, std::size_t j) {
    // The text comparison must stay, since different lines can share a hash; the hash test just
    // spares most of the work.
    return a.hashes[i] == b.hashes[j] && a.lines[i] == b.lines[j];
}

// Myers' divide and conquer over hashed lines.
class Myers {
  public:
    Myers(const HashedLines& a, const HashedLines& b, LineEdits& edits)
        : a_(a), b_(b), edits_(edits) {
        // Diagonals run from minus to plus this bound, with spare room for the neighbours k - 1
        // and k + 1 that a round reads. One allocation serves every part, as no part is larger
        // than the whole.
        const std::size_t most = a.size() + b.size() + 2;
        forward_.resize(2 * most + 1);
        backward_.resize(2 * most + 1);
    }

    void run() {
        // A stack in place of recursion. The order in which parts are taken does not matter to the
        // result, because each part marks just its own lines.
        std::vector<Part> parts{{0, a_.size(), 0, b_.size()}};
        while (!parts.empty()) {
            Part part = parts.back();
            parts.pop_back();
            // Common lines at both ends stay.
            while (part.a0 < part.a1 && part.b0 < part.b1 && sameLine(a_, part.a0, b_, part.b0)) {
                ++part.a0;
                ++part.b0;
            }
            while (part.a0 < part.a1 && part.b0 < part.b1 &&
                   sameLine(a_, part.a1 - 1, b_, part.b1 - 1)) {
                --part.a1;
                --part.b1;
            }
            // With one side used up, whatever the other still holds is purely removed or purely
            // added. Both loops can stand here because at least one of them is empty.
            if (part.a0 == part.a1 || part.b0 == part.b1) {
                for (std::size_t i = part.a0; i < part.a1; ++i) {
                    edits_.removed[i] = true;
                }
                for (std::size_t j = part.b0; j < part.b1; ++j) {
                    edits_.added[j] = true;
                }
                continue;
            }
            // Both ranges are non-empty here and differ in their first and last lines, which the
            // search and split() depend on.
            const auto [x, y] = middleSnake(part);
            parts.push_back({x, part.a1, y, part.b1});
            parts.push_back({part.a0, x, part.b0, y});
        }
    }

  private:
    // The start of the middle snake of a part whose ends differ: a point
    // on a shortest edit path that parts it in two, each with at most half
    // its edits, one of them never empty.
    std::pair<std::size_t, std::size_t> middleSnake(const Part& part) {
        const auto n = static_cast<std::ptrdiff_t>(part.a1 - part.a0);
        const auto m = static_cast<std::ptrdiff_t>(part.b1 - part.b0);
        // Forward diagonal k = x - y and backward diagonal c, counted from the far corner, are the
        // same diagonal when c = delta - k. The parity of delta decides which of the two searches
        // can notice that they meet.
        const std::ptrdiff_t delta = n - m;
        const bool odd = (delta & 1) != 0;
        const auto offset = static_cast<std::ptrdiff_t>(forward_.size() / 2);
        const auto at = [&](std::vector<std::ptrdiff_t>& v, std::ptrdiff_t k) -> std::ptrdiff_t& {
            return v[static_cast<std::size_t>(k + offset)];
        };
        const auto same = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
            return sameLine(a_, part.a0 + static_cast<std::size_t>(x), b_,
                            part.b0 + static_cast<std::size_t>(y));
        };
        // Seeds round 0, which reads diagonal 1. The arrays still hold values of earlier parts,
        // but later rounds read just what the round before wrote, so no clearing is needed.
        at(forward_, 1) = 0;
        at(backward_, 1) = 0;
        // No script needs more than n + m edits, and each search covers half of them, rounded up,
        // so they meet within this bound.
        for (std::ptrdiff_t d = 0; d <= (n + m + 1) / 2; ++d) {
            for (std::ptrdiff_t k = -d; k <= d; k += 2) {
                // Step down from diagonal k + 1 (an added line, x unchanged) or right from k - 1
                // (a removed line, x + 1), whichever reaches further. At the edges k == -d and k
                // == d just one neighbour was written, so the tests for them must come before the
                // comparison.
                std::ptrdiff_t x =
                    (k == -d || (k != d && at(forward_, k - 1) < at(forward_, k + 1)))
                        ? at(forward_, k + 1)
                        : at(forward_, k - 1) + 1;
                std::ptrdiff_t y = x - k;
                const std::ptrdiff_t startX = x;
                const std::ptrdiff_t startY = y;
                while (x < n && y < m && same(x, y)) {
                    ++x;
                    ++y;
                }
                at(forward_, k) = x;
                const std::ptrdiff_t c = delta - k;
                // The backward search has finished only round d - 1 by now, hence the narrower
                // range; outside it the array may hold values of another part. The paths overlap
                // once the forward x and the backward x, counted from the end, together cover n.
                if (odd && c >= -(d - 1) && c <= d - 1 && x + at(backward_, c) >= n) {
                    return split(part, startX, startY, x, y);
                }
            }
            for (std::ptrdiff_t c = -d; c <= d; c += 2) {
                std::ptrdiff_t x =
                    (c == -d || (c != d && at(backward_, c - 1) < at(backward_, c + 1)))
                        ? at(backward_, c + 1)
                        : at(backward_, c - 1) + 1;
                std::ptrdiff_t y = x - c;
                const std::ptrdiff_t startX = x;
                const std::ptrdiff_t startY = y;
                // The same search seen from the far corner: x and y count lines taken off the
                // ends, so position x stands for line n - 1 - x.
                while (x < n && y < m && same(n - 1 - x, m - 1 - y)) {
                    ++x;
                    ++y;
                }
                at(backward_, c) = x;
                const std::ptrdiff_t k = delta - c;
                // Forward round d is already complete, so its full range may be read. For old "b"
                // against new "x", n = m = 1 and delta = 0: in round 1, c = -1 has x = 0 and k = 1
                // has forward x = 1, so 0 + 1 >= 1 and the split falls at (1, 0), a removal
                // followed by an addition.
                if (!odd && k >= -d && k <= d && x + at(forward_, k) >= n) {
                    // Turned back into forward coordinates the snake runs the other way: where the
                    // backward walk ended is its start.
                    return split(part, n - x, m - y, n - startX, m - startY);
                }
            }
        }
        throw std::logic_error("no middle snake");
    }

    // Where to part: the snake's start, unless that leaves the first half
    // empty, then its end; the ends differ, so one of them parts it.
    static std::pair<std::size_t, std::size_t> split(const Part& part, std::ptrdiff_t x0,
                                                     std::ptrdiff_t y0, std::ptrdiff_t x1,
                                                     std::ptrdiff_t y1) {
        if (x0 == 0 && y0 == 0) {
            x0 = x1;
            y0 = y1;
        }
        const auto n = static_cast<std::ptrdiff_t>(part.a1 - part.a0);
        const auto m = static_cast<std::ptrdiff_t>(part.b1 - part.b0);
        // A point at either corner would hand run() the same part again, and its loop would never
        // end.
        if ((x0 == 0 && y0 == 0) || (x0 == n && y0 == m)) {
            throw std::logic_error("a middle snake that parts nothing");
        }
        return {part.a0 + static_cast<std::size_t>(x0), part.b0 + static_cast<std::size_t>(y0)};
    }

    const HashedLines& a_;
    const HashedLines& b_;
    LineEdits& edits_;
    std::vector<std::ptrdiff_t> forward_;
    std::vector<std::ptrdiff_t> backward_;
};

void appendNumber(std::string& out, std::size_t number) {
    // Enough for the 20 digits of the largest 64-bit number, so the conversion does not run out of
    // room.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, end);
}

// " START,COUNT" as diff -u gives a range of lines [begin, end).
void appendRange(std::string& out, std::size_t begin, std::size_t end) {
    const std::size_t count = end - begin;
    // Lines are counted from 1 in the output, but an empty range names the line before it: [4, 6)
    // gives "5,2", [4, 5) gives "5" and [4, 4) gives "4,0".
    appendNumber(out, count == 0 ? begin : begin + 1);
    if (count != 1) {
        out += ',';
        appendNumber(out, count);
    }
}

void appendLine(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    // The empty test comes first because back() on an empty view is undefined.
    if (line.empty() || line.back() != '\n') {
        out += "\n\\ No newline at end of file\n";
    }
}

} // namespace

LineEdits diffLineSequences(const std::vector<std::string_view>& oldLines,
                            const std::vector<std::string_view>& newLines) {
    LineEdits edits{std::vector<bool>(oldLines.size()), std::vector<bool>(newLines.size())};
    // The common lines at both ends first, compared as text: a long text
    // with a few changes then hashes only the lines around them.
    std::size_t head = 0;
    while (head < oldLines.size() && head < newLines.size() && oldLines[head] == newLines[head]) {
        ++head;
    }
    std::size_t tail = 0;
    // Taking head off the limits keeps a line from being counted at both ends. For old "a", "a"
    // and new "a", head is 1 and tail must stay 0, which leaves the second old line to be removed.
    while (tail < oldLines.size() - head && tail < newLines.size() - head &&
           oldLines[oldLines.size() - 1 - tail] == newLines[newLines.size() - 1 - tail]) {
        ++tail;
    }
    const std::hash<std::string_view> hash;
    HashedLines a{oldLines.data() + head, {}};
    a.hashes.reserve(oldLines.size() - head - tail);
    for (std::size_t i = head; i < oldLines.size() - tail; ++i) {
        a.hashes.push_back(hash(oldLines[i]));
    }
    HashedLines b{newLines.data() + head, {}};
    b.hashes.reserve(newLines.size() - head - tail);
    for (std::size_t j = head; j < newLines.size() - tail; ++j) {
        b.hashes.push_back(hash(newLines[j]));
    }
    LineEdits middle{std::vector<bool>(a.size()), std::vector<bool>(b.size())};
    Myers(a, b, middle).run();
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Marks of the middle move up by head; the lines of head and tail keep their initial
        // false, which means common.
        edits.removed[head + i] = middle.removed[i];
    }
    for (std::size_t j = 0; j < b.size(); ++j) {
        edits.added[head + j] = middle.added[j];
    }
    return edits;
}

void appendUnifiedHunks(std::string& out, const std::vector<std::string_view>& oldLines,
                        const std::vector<std::string_view>& newLines, std::size_t context) {
    const LineEdits edits = diffLineSequences(oldLines, newLines);
    // The changes: runs of removed and added lines between common ones.
    struct Change {
        std::size_t a, removed, b, added;
    };
    std::vector<Change> changes;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < oldLines.size() || j < newLines.size()) {
        if (i < oldLines.size() && j < newLines.size() && !edits.removed[i] && !edits.added[j]) {
            ++i;
            ++j;
            continue;
        }
        // At least one side is marked here, so the change is never empty and the loop moves on.
        // Removed and added lines that meet become one change.
        Change change{i, 0, j, 0};
        while (i < oldLines.size() && edits.removed[i]) {
            ++i;
        }
        while (j < newLines.size() && edits.added[j]) {
            ++j;
        }
        change.removed = i - change.a;
        change.added = j - change.b;
        changes.push_back(change);
    }
    for (std::size_t first = 0; first < changes.size();) {
        // Changes whose common lines between them are no more than twice
        // the context make one hunk.
        std::size_t last = first;
        // With a context of 3, changes 6 common lines apart share a hunk and 7 apart do not, so
        // the contexts of two hunks never overlap.
        while (last + 1 < changes.size() &&
               changes[last + 1].a - (changes[last].a + changes[last].removed) <= 2 * context) {
            ++last;
        }
        const Change& begin = changes[first];
        const Change& end = changes[last];
        const std::size_t before = std::min(context, begin.a);
        const std::size_t endA = end.a + end.removed;
        const std::size_t after = std::min(context, oldLines.size() - endA);
        const std::size_t a0 = begin.a - before;
        // Cannot go below zero: the lines counted by before are common, so new has as many of them
        // in front of the change as old has.
        const std::size_t b0 = begin.b - before;
        out += "@@ -";
        appendRange(out, a0, endA + after);
        out += " +";
        appendRange(out, b0, end.b + end.added + after);
        out += " @@\n";
        std::size_t a = a0;
        for (std::size_t c = first; c <= last; ++c) {
            // Context is printed from old, which is enough since common lines are equal; a
            // therefore walks old alone, and added lines are reached through the change's own b.
            for (; a < changes[c].a; ++a) {
                appendLine(out, ' ', oldLines[a]);
            }
            for (std::size_t r = 0; r < changes[c].removed; ++r) {
                appendLine(out, '-', oldLines[a++]);
            }
            for (std::size_t n = 0; n < changes[c].added; ++n) {
                appendLine(out, '+', newLines[changes[c].b + n]);
            }
        }
        for (; a < endA + after; ++a) {
            appendLine(out, ' ', oldLines[a]);
        }
        first = last + 1;
    }
}

} // namespace yrt
