// The source view's text model held against plain models of it: line ends
// found unit by unit, a text kept as one std::u16string, an undo stack of
// whole snapshots. Needs no Qt, so it runs in the sanitizer build too.

#include "edit_history.h"
#include "line_ends.h"
#include "piece_table.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

using yrt::EditHistory;
using yrt::Isa;
using yrt::LineEndIndex;
using yrt::LineEndScan;
using yrt::PieceTable;
using yrt::TextSelection;
using yrt::TextSnapshot;

using Rng = std::mt19937_64;

constexpr char16_t kLineSeparator = u'\u2028';
constexpr char16_t kParagraphSeparator = u'\u2029';

std::size_t below(Rng& rng, std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(rng);
}

bool chance(Rng& rng, std::size_t inHowMany) {
    return below(rng, inHowMany) == 0;
}

// Readable in a failure message: ASCII as it is, the rest as \uXXXX.
std::string show(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7f && unit != u'\\') {
            out += static_cast<char>(unit);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    return out;
}

const char* nameOf(Isa isa) {
    switch (isa) {
    case Isa::Scalar:
        return "Scalar";
    case Isa::Sse2:
        return "Sse2";
    case Isa::Ssse3:
        return "Ssse3";
    case Isa::Avx2:
        return "Avx2";
    }
    return "?";
}

// Every path, and the one the CPU chooses.
const Isa kKernels[] = {Isa::Scalar, Isa::Sse2, Isa::Avx2, yrt::detectedIsa()};

// Units that end lines, units that look as if they might (U+2028, NEL, VT,
// FF) but do not, and units with a CR or LF in one of their bytes.
constexpr char16_t kUnits[] = {u'a',
                               u'b',
                               u' ',
                               u'\n',
                               u'\r',
                               u'\n',
                               u'\r',
                               u'\n',
                               u'\r',
                               kParagraphSeparator,
                               kLineSeparator,
                               u'\u0085',
                               u'\v',
                               u'\f',
                               u'\u0d0a',
                               u'\u0a0d',
                               u'\u200a',
                               u'\u290d',
                               char16_t{0xd83d},
                               char16_t{0xde00}};

std::u16string randomText(Rng& rng, std::size_t length) {
    std::u16string text(length, u'\0');
    for (char16_t& unit : text) {
        unit = kUnits[below(rng, std::size(kUnits))];
    }
    return text;
}

// --- line ends, read one unit at a time --------------------------------------

bool isLineEndUnit(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == kParagraphSeparator;
}

struct Found {
    std::vector<std::uint64_t> ends;
    std::size_t length = 0;
    bool endsInCr = false;
    friend bool operator==(const Found&, const Found&) = default;
};

void PrintTo(const Found& found, std::ostream* out) {
    *out << "{ends " << testing::PrintToString(found.ends) << ", length " << found.length
         << ", endsInCr " << found.endsInCr << "}";
}

// The text stops at its first U+0000. CR and U+2029 end a line, and so does
// an LF unless a CR comes just before it (before the text: afterCr).
Found referenceScan(std::u16string_view text, std::uint64_t base, bool afterCr) {
    Found found;
    found.length = std::min(text.find(u'\0'), text.size());
    for (std::size_t i = 0; i < found.length; ++i) {
        const bool crBefore = i == 0 ? afterCr : text[i - 1] == u'\r';
        const char16_t unit = text[i];
        if (unit == u'\r' || unit == kParagraphSeparator || (unit == u'\n' && !crBefore)) {
            found.ends.push_back(base + i);
        }
    }
    found.endsInCr = found.length == 0 ? afterCr : text[found.length - 1] == u'\r';
    return found;
}

std::vector<std::uint64_t> entriesOf(const LineEndIndex& index) {
    std::vector<std::uint64_t> entries;
    for (std::size_t i = 0; i < index.size(); ++i) {
        entries.push_back(index[i]);
    }
    return entries;
}

// The product's scan of a copy of text placed offset units into a buffer
// that ends where the text ends, so that a read past the end shows under
// AddressSanitizer and the vector loads start at every alignment.
Found productScan(std::u16string_view text, std::uint64_t base, bool afterCr, Isa kernel,
                  std::size_t offset = 0) {
    const auto buffer = std::make_unique<char16_t[]>(offset + text.size());
    std::copy(text.begin(), text.end(), buffer.get() + offset);
    LineEndIndex index;
    const LineEndScan scan =
        yrt::scanLineEnds(buffer.get() + offset, text.size(), base, afterCr, index, kernel);
    return {entriesOf(index), scan.length, scan.endsInCr};
}

struct ScanCase {
    const char* name;
    std::u16string_view text;
    bool afterCr;
    std::vector<std::uint64_t> ends;
    std::size_t length;
    bool endsInCr;
};

TEST(ScanLineEnds, NamedTexts) {
    const ScanCase cases[] = {
        {"empty", u"", false, {}, 0, false},
        {"empty after a CR", u"", true, {}, 0, true},
        {"no line ends", u"plain text", false, {}, 10, false},
        {"LF", u"a\nb", false, {1}, 3, false},
        {"CR", u"a\rb", false, {1}, 3, false},
        {"CR LF counted at its CR", u"a\r\nb", false, {1}, 4, false},
        {"LF CR is two ends", u"a\n\rb", false, {1, 2}, 4, false},
        {"CR CR LF", u"\r\r\n", false, {0, 1}, 3, false},
        {"CR LF CR LF", u"\r\n\r\n", false, {0, 2}, 4, false},
        {"LF LF", u"\n\n", false, {0, 1}, 2, false},
        {"U+2029", u"a\u2029b", false, {1}, 3, false},
        {"U+2029 then LF", u"\u2029\n", false, {0, 1}, 2, false},
        {"U+2028 is no line end", u"a\u2028b", false, {}, 3, false},
        {"NEL, VT, FF are no line ends", u"\u0085\v\f", false, {}, 3, false},
        {"CR or LF in a byte of a unit", u"\u0d0a\u0a0d\u0d00\u000d", false, {3}, 4, true},
        {"ends in a CR", u"ab\r", false, {2}, 3, true},
        {"U+0000 in the middle", u"ab\n\0c\nd"sv, false, {2}, 3, false},
        {"U+0000 first", u"\0\n\r"sv, false, {}, 0, false},
        {"U+0000 first after a CR", u"\0\n"sv, true, {}, 0, true},
        {"U+0000 after a CR", u"a\r\0\n"sv, false, {1}, 2, true},
        {"leading LF after a CR", u"\nab\n", true, {3}, 4, false},
        {"leading CR after a CR", u"\r\n", true, {0}, 2, false},
        {"leading other after a CR", u"a\n", true, {1}, 2, false},
        {"CR LF across a vector", u"1234567\r\nabcdefg", false, {7}, 16, false},
        {"CR then LF two vectors on", u"123456789abcdef\r\n", false, {15}, 17, false},
        {"U+0000 in the second vector", u"\n2345678\n\0\n"sv, false, {0, 8}, 9, false},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Found expected{c.ends, c.length, c.endsInCr};
        EXPECT_EQ(referenceScan(c.text, 0, c.afterCr), expected);
        for (const Isa kernel : kKernels) {
            SCOPED_TRACE(nameOf(kernel));
            EXPECT_EQ(productScan(c.text, 0, c.afterCr, kernel), expected);
        }
    }
}

// A CR as the last unit one vector step reads and its LF as the first unit
// of the next, at every step a kernel takes: SSE2's vector of 8 units, and
// AVX2's vector of 16, its half step of 32 (two vectors a mask) and its
// step of 64; the next step a whole one or the units left for the scalar
// tail. The LF is no line end of its own, and the unit after it is none
// either; a line end further on still counts.
TEST(ScanLineEnds, CrLfSplitBetweenTwoSteps) {
    struct Split {
        const char* name;
        std::size_t cr;     // where the CR stands
        std::size_t length; // of the text
    };
    const Split splits[] = {
        {"SSE2: across two vectors", 7, 24},
        {"SSE2: from a vector into the scalar tail", 7, 12},
        {"SSE2: across the second and third vectors", 15, 32},
        {"AVX2: across two vectors of a half step", 15, 128},
        {"AVX2: across the two halves of a step", 31, 128},
        {"AVX2: across two steps", 63, 128},
        {"AVX2: from a step into the scalar tail", 63, 100},
        {"AVX2: across the second and third steps", 127, 256},
        {"AVX2: from the last step into a tail of one unit", 63, 65},
    };
    for (const Split& split : splits) {
        for (const char16_t fill : {u'x', u'\u0d0a'}) {
            std::u16string text(split.length, fill);
            text[split.cr] = u'\r';
            text[split.cr + 1] = u'\n';
            std::vector<std::uint64_t> ends{split.cr};
            if (split.length - 1 > split.cr + 2) {
                text.back() = u'\n';
                ends.push_back(split.length - 1);
            }
            const Found expected{ends, split.length, false};
            SCOPED_TRACE(split.name);
            ASSERT_EQ(referenceScan(text, 0, false), expected);
            for (const Isa kernel : kKernels) {
                SCOPED_TRACE(nameOf(kernel));
                EXPECT_EQ(productScan(text, 0, false, kernel), expected);
                // Scanned in two parts split between the CR and the LF.
                LineEndIndex index;
                const LineEndScan first =
                    yrt::scanLineEnds(text.data(), split.cr + 1, 0, false, index, kernel);
                EXPECT_TRUE(first.endsInCr);
                yrt::scanLineEnds(text.data() + split.cr + 1, split.length - split.cr - 1,
                                  split.cr + 1, first.endsInCr, index, kernel);
                EXPECT_EQ(entriesOf(index), ends);
            }
        }
    }
}

// One or two units of interest at every place of texts of 0 to 40 units:
// every lane of a vector, every pair of lanes, and pairs split between two
// vectors or between the vectors and the units after them.
TEST(ScanLineEnds, EveryPlaceInAndAcrossVectors) {
    const std::u16string_view patterns[] = {u"\n",   u"\r",   u"\u2029", u"\u2028", u"\0"sv,
                                            u"\r\n", u"\n\r", u"\r\r",   u"\r\0"sv, u"\n\n"};
    const char16_t fills[] = {u'x', u'\u0d0a'};
    const std::uint64_t bases[] = {0, 5'000'000'000};
    std::size_t mismatches = 0;
    for (std::size_t length = 0; length <= 40; ++length) {
        for (const char16_t fill : fills) {
            for (const std::u16string_view pattern : patterns) {
                for (std::size_t at = 0; at + pattern.size() <= length; ++at) {
                    std::u16string text(length, fill);
                    text.replace(at, pattern.size(), pattern);
                    for (const bool afterCr : {false, true}) {
                        for (const std::uint64_t base : bases) {
                            const Found expected = referenceScan(text, base, afterCr);
                            for (const Isa kernel : kKernels) {
                                const Found found = productScan(text, base, afterCr, kernel);
                                if (found != expected && ++mismatches <= 10) {
                                    ADD_FAILURE()
                                        << nameOf(kernel) << " on \"" << show(text) << "\" base "
                                        << base << " afterCr " << afterCr << ": "
                                        << testing::PrintToString(found) << ", expected "
                                        << testing::PrintToString(expected);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0U);
}

TEST(ScanLineEnds, RandomTextsMatchTheReference) {
    Rng rng(20240611);
    std::size_t mismatches = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::size_t length = chance(rng, 10) ? below(rng, 3000) : below(rng, 100);
        std::u16string text = randomText(rng, length);
        if (length > 0 && chance(rng, 4)) {
            text[below(rng, length)] = u'\0';
        }
        const std::uint64_t base = chance(rng, 2) ? below(rng, 1000) : (std::uint64_t{1} << 40);
        const bool afterCr = chance(rng, 2);
        const std::size_t offset = below(rng, 8);
        const Found expected = referenceScan(text, base, afterCr);
        for (const Isa kernel : kKernels) {
            const Found found = productScan(text, base, afterCr, kernel, offset);
            if (found != expected && ++mismatches <= 10) {
                ADD_FAILURE() << nameOf(kernel) << " round " << round << " on \"" << show(text)
                              << "\": " << testing::PrintToString(found) << ", expected "
                              << testing::PrintToString(expected);
            }
        }
    }
    EXPECT_EQ(mismatches, 0U);
}

// A text scanned in parts, each told whether the one before ended in a CR,
// gives the index one scan of the whole gives; what the index held before a
// scan stays.
TEST(ScanLineEnds, ScanInPartsFindsWhatOneScanFinds) {
    Rng rng(7);
    for (int round = 0; round < 500; ++round) {
        const std::u16string text = randomText(rng, below(rng, 400));
        for (const Isa kernel : kKernels) {
            LineEndIndex index;
            index.append(0);
            index.append(3);
            const std::uint64_t base = 10;
            bool afterCr = false;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t part = std::min(text.size() - at, 1 + below(rng, 20));
                const LineEndScan scan =
                    yrt::scanLineEnds(text.data() + at, part, base + at, afterCr, index, kernel);
                ASSERT_EQ(scan.length, part);
                afterCr = scan.endsInCr;
                at += part;
            }
            std::vector<std::uint64_t> expected{0, 3};
            const Found whole = referenceScan(text, base, false);
            expected.insert(expected.end(), whole.ends.begin(), whole.ends.end());
            ASSERT_EQ(entriesOf(index), expected) << nameOf(kernel) << " on " << show(text);
        }
    }
}

// --- the index ---------------------------------------------------------------

constexpr std::size_t kBlock = 8192; // entries a block holds

// Every lookup of index against entries, a plain vector: operator[] at every
// place and lowerBound at every value from below the first to past the last.
testing::AssertionResult sameIndex(const LineEndIndex& index,
                                   const std::vector<std::uint64_t>& entries,
                                   std::uint64_t lowest) {
    if (index.size() != entries.size()) {
        return testing::AssertionFailure()
               << "size " << index.size() << ", expected " << entries.size();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (index[i] != entries[i]) {
            return testing::AssertionFailure()
                   << "[" << i << "] is " << index[i] << ", expected " << entries[i];
        }
    }
    const std::uint64_t highest = entries.empty() ? lowest + 4 : entries.back() + 4;
    for (std::uint64_t p = lowest; p <= highest; ++p) {
        const auto expected = static_cast<std::size_t>(
            std::lower_bound(entries.begin(), entries.end(), p) - entries.begin());
        if (index.lowerBound(p) != expected) {
            return testing::AssertionFailure() << "lowerBound(" << p << ") is "
                                               << index.lowerBound(p) << ", expected " << expected;
        }
    }
    // Far past the last: no block, not even one given back, may answer.
    for (const std::uint64_t p :
         {highest * 2, highest + (std::uint64_t{1} << 32), ~std::uint64_t{0}}) {
        if (index.lowerBound(p) != entries.size()) {
            return testing::AssertionFailure()
                   << "lowerBound(" << p << ") is " << index.lowerBound(p) << ", expected "
                   << entries.size();
        }
    }
    return testing::AssertionSuccess();
}

// Three blocks and a part of a fourth, with gaps between the entries so that
// lowerBound meets values between them, before the first and after the last.
TEST(LineEndIndex, AppendTruncateAndLookUpOverManyBlocks) {
    const std::size_t count = 3 * kBlock + 100;
    for (const std::uint64_t base : {std::uint64_t{0}, std::uint64_t{1} << 40}) {
        SCOPED_TRACE(base);
        const auto entry = [base](std::size_t i) { return base + 5 + 3 * i; };
        std::vector<std::uint64_t> all;
        for (std::size_t i = 0; i < count; ++i) {
            all.push_back(entry(i));
        }
        const auto filled = [&](LineEndIndex& index) {
            for (const std::uint64_t p : all) {
                index.append(p);
            }
        };
        {
            LineEndIndex index;
            EXPECT_TRUE(sameIndex(index, {}, base));
            filled(index);
            EXPECT_TRUE(sameIndex(index, all, base));
            EXPECT_GE(index.bytes(), count * sizeof(std::uint64_t));
            index.clear();
            EXPECT_TRUE(sameIndex(index, {}, base));
            filled(index);
            EXPECT_TRUE(sameIndex(index, all, base));
        }
        // Where to cut: past the end, at the last, at a block's first entry
        // and just before and after it, between two entries, at the first,
        // before the first.
        const std::uint64_t cuts[] = {entry(count - 1) + 1,
                                      entry(count - 1),
                                      entry(2 * kBlock),
                                      entry(2 * kBlock) - 1,
                                      entry(2 * kBlock) + 1,
                                      entry(kBlock - 1),
                                      entry(kBlock) + 2,
                                      entry(1),
                                      entry(0),
                                      base};
        for (const std::uint64_t cut : cuts) {
            SCOPED_TRACE(cut);
            LineEndIndex index;
            filled(index);
            index.truncate(cut);
            std::vector<std::uint64_t> kept(all.begin(),
                                            std::lower_bound(all.begin(), all.end(), cut));
            ASSERT_TRUE(sameIndex(index, kept, base));
            // Grows again over the place cut and over another block's start.
            const std::uint64_t from = kept.empty() ? base + 1 : kept.back() + 2;
            for (std::size_t i = 0; i < kBlock + 10; ++i) {
                index.append(from + 2 * i);
                kept.push_back(from + 2 * i);
            }
            ASSERT_TRUE(sameIndex(index, kept, base));
        }
    }
}

// --- the text, one string ---------------------------------------------------

bool modelInsideLineEnd(std::u16string_view text, std::size_t p) {
    return p > 0 && p < text.size() && text[p] == u'\n' && text[p - 1] == u'\r';
}

// Once a position inside a CR LF is moved to its CR, the line runs back to
// just after the nearest line-end unit and on to the next one.
std::size_t modelLineStart(std::u16string_view text, std::size_t p) {
    p = std::min(p, text.size());
    if (modelInsideLineEnd(text, p)) {
        --p;
    }
    while (p > 0 && !isLineEndUnit(text[p - 1])) {
        --p;
    }
    return p;
}

std::size_t modelLineEnd(std::u16string_view text, std::size_t p) {
    if (p >= text.size()) {
        return text.size();
    }
    if (modelInsideLineEnd(text, p)) {
        return p - 1;
    }
    while (p < text.size() && !isLineEndUnit(text[p])) {
        ++p;
    }
    return p;
}

std::size_t modelLineEndLength(std::u16string_view text, std::size_t end) {
    if (end >= text.size()) {
        return 0;
    }
    return text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1;
}

std::string around(std::u16string_view text, std::size_t p) {
    const std::size_t from = p > 12 ? p - 12 : 0;
    const std::size_t to = std::min(text.size(), p + 12);
    std::string shown(1, '"');
    shown += show(text.substr(from, p - from));
    shown += '|';
    shown += show(text.substr(p, to - p));
    shown += '"';
    return shown;
}

// What the table says of the line at p against the plain scans.
testing::AssertionResult sameLineAt(const PieceTable& table, std::u16string_view text,
                                    std::size_t p) {
    const std::size_t start = table.lineStart(p);
    const std::size_t end = table.lineEnd(p);
    const std::size_t endLength = table.lineEndLength(end);
    const bool inside = table.insideLineEnd(p);
    const std::size_t expectedEnd = modelLineEnd(text, p);
    if (start != modelLineStart(text, p) || end != expectedEnd ||
        endLength != modelLineEndLength(text, expectedEnd) ||
        inside != modelInsideLineEnd(text, p)) {
        return testing::AssertionFailure()
               << "at " << p << " in " << around(text, p) << ": lineStart " << start
               << " (expected " << modelLineStart(text, p) << "), lineEnd " << end << " (expected "
               << expectedEnd << "), lineEndLength " << endLength << " (expected "
               << modelLineEndLength(text, expectedEnd) << "), insideLineEnd " << inside
               << " (expected " << modelInsideLineEnd(text, p) << ")";
    }
    return testing::AssertionSuccess();
}

std::u16string spansOf(const PieceTable& table, std::size_t from, std::size_t to) {
    std::u16string joined;
    table.forEachSpan(from, to, [&joined](std::u16string_view span) { joined += span; });
    return joined;
}

// [from, to) three ways: text(), read() into a buffer with guards on both
// sides, the spans of forEachSpan.
testing::AssertionResult sameRange(const PieceTable& table, std::u16string_view text,
                                   std::size_t from, std::size_t to) {
    const std::u16string_view expected = text.substr(from, to - from);
    if (table.text(from, to) != expected) {
        return testing::AssertionFailure()
               << "text(" << from << ", " << to << ") is \"" << show(table.text(from, to))
               << "\", expected \"" << show(expected) << "\"";
    }
    constexpr char16_t guard = u'\u7777';
    std::u16string buffer(to - from + 2, guard);
    table.read(from, to, buffer.data() + 1);
    if (buffer.front() != guard || buffer.back() != guard ||
        buffer.substr(1, to - from) != expected) {
        return testing::AssertionFailure() << "read(" << from << ", " << to << ") gave \""
                                           << show(buffer) << "\" (with a guard each side)";
    }
    if (spansOf(table, from, to) != expected) {
        return testing::AssertionFailure() << "forEachSpan(" << from << ", " << to << ") gave \""
                                           << show(spansOf(table, from, to)) << "\"";
    }
    return testing::AssertionSuccess();
}

// Units and lines at every position of [from, to] (clipped to the text).
testing::AssertionResult samePositions(const PieceTable& table, std::u16string_view text,
                                       std::size_t from, std::size_t to) {
    to = std::min(to, text.size());
    for (std::size_t p = from; p <= to; ++p) {
        if (p < text.size() && table.at(p) != text[p]) {
            return testing::AssertionFailure()
                   << "at(" << p << ") is " << show({&text[p], 1}) << " in " << around(text, p);
        }
        if (auto same = sameLineAt(table, text, p); !same) {
            return same;
        }
    }
    return testing::AssertionSuccess();
}

// Everything that does not look at single positions: size, equals(), whole
// and random ranges.
testing::AssertionResult sameWhole(const PieceTable& table, std::u16string_view text, Rng& rng) {
    if (table.size() != text.size() || table.empty() != text.empty()) {
        return testing::AssertionFailure()
               << "size " << table.size() << ", expected " << text.size();
    }
    if (!table.equals(text)) {
        return testing::AssertionFailure() << "equals() is false for \"" << show(text) << "\"";
    }
    std::u16string other(text);
    other += u'x';
    if (table.equals(other)) {
        return testing::AssertionFailure() << "equals() is true for one unit more";
    }
    if (!text.empty()) {
        other = text;
        other.pop_back();
        if (table.equals(other)) {
            return testing::AssertionFailure() << "equals() is true for one unit fewer";
        }
        other = text;
        other[below(rng, other.size())] ^= 1;
        if (table.equals(other)) {
            return testing::AssertionFailure() << "equals() is true for a unit changed";
        }
    }
    if (auto same = sameRange(table, text, 0, text.size()); !same) {
        return same;
    }
    for (int i = 0; i < 8; ++i) {
        std::size_t from = below(rng, text.size() + 1);
        std::size_t to = below(rng, text.size() + 1);
        if (from > to) {
            std::swap(from, to);
        }
        if (auto same = sameRange(table, text, from, to); !same) {
            return same;
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult same(const PieceTable& table, std::u16string_view text, Rng& rng) {
    if (auto whole = sameWhole(table, text, rng); !whole) {
        return whole;
    }
    return samePositions(table, text, 0, text.size());
}

// --- a piece table and the string it should hold, edited alike ----------------

class EditedText {
  public:
    struct Touched {
        std::size_t from;
        std::size_t to; // in the text after the edit
    };

    void reset(std::u16string original, Isa kernel) {
        originals_.push_back(std::make_unique<std::u16string>(std::move(original)));
        const std::u16string& kept = *originals_.back();
        LineEndIndex ends;
        yrt::scanLineEnds(kept.data(), kept.size(), 0, false, ends, kernel);
        table_.reset(kept, std::move(ends));
        text_ = kept;
    }

    // The same, the table holding the original with the snapshots taken of
    // it, and nothing else: it goes when they have all let go of it.
    std::weak_ptr<const std::u16string> resetShared(std::u16string original) {
        auto kept = std::make_shared<const std::u16string>(std::move(original));
        LineEndIndex ends;
        yrt::scanLineEnds(kept->data(), kept->size(), 0, false, ends);
        table_.reset(*kept, std::move(ends), kept);
        text_ = *kept;
        return kept;
    }

    // A text of bytes, read by table; the model holds the units they read as.
    void resetBytes(std::string original, const yrt::ByteTable& table, Isa kernel) {
        byteOriginals_.push_back(std::make_unique<std::string>(std::move(original)));
        const auto* const bytes =
            reinterpret_cast<const unsigned char*>(byteOriginals_.back()->data());
        const std::size_t size = byteOriginals_.back()->size();
        LineEndIndex ends;
        yrt::scanLineEnds(bytes, size, 0, false, ends, kernel);
        table_.reset(std::basic_string_view<unsigned char>(bytes, size),
                     std::make_shared<const yrt::ByteTable>(table), std::move(ends));
        text_.assign(size, u'\0');
        std::transform(bytes, bytes + size, text_.begin(),
                       [&table](unsigned char byte) { return table[byte]; });
    }

    [[nodiscard]] const PieceTable& table() const { return table_; }
    [[nodiscard]] const std::u16string& text() const { return text_; }

    // Puts typed text in place of [from, to); the table takes it up to its
    // first U+0000.
    Touched type(std::size_t from, std::size_t to, std::u16string_view typed) {
        const PieceTable::Pieces pieces = table_.append(typed);
        typed = typed.substr(0, std::min(typed.find(u'\0'), typed.size()));
        table_.replace(from, to, pieces);
        text_.replace(from, to - from, typed);
        return {from, from + typed.size()};
    }

    // Puts a text taken whole in place of [from, to), up to its first U+0000;
    // the table alone keeps it then.
    Touched takeWhole(std::size_t from, std::size_t to, std::shared_ptr<std::u16string> owned) {
        const std::u16string units = owned->substr(0, std::min(owned->find(u'\0'), owned->size()));
        const std::u16string_view view = *owned;
        const PieceTable::Pieces pieces = table_.take(view, std::move(owned));
        table_.replace(from, to, pieces);
        text_.replace(from, to - from, units);
        return {from, from + units.size()};
    }

    // Puts [sliceFrom, sliceTo) of the text in place of [from, to), by the
    // pieces slice() gives, as undo puts back what an edit took away.
    Touched copy(std::size_t from, std::size_t to, std::size_t sliceFrom, std::size_t sliceTo) {
        const PieceTable::Pieces pieces = table_.slice(sliceFrom, sliceTo);
        const std::u16string copied = text_.substr(sliceFrom, sliceTo - sliceFrom);
        table_.replace(from, to, pieces);
        text_.replace(from, to - from, copied);
        return {from, from + copied.size()};
    }

    // Replaces [from, to) by typed text, then puts back what was there by the
    // pieces it took away; the text in between must be right too.
    testing::AssertionResult editAndPutBack(std::size_t from, std::size_t to,
                                            std::u16string_view typed) {
        const PieceTable::Pieces removed = table_.slice(from, to);
        const std::u16string before = text_;
        const Touched touched = type(from, to, typed);
        if (!table_.equals(text_)) {
            return testing::AssertionFailure() << "after the edit: \"" << show(text_) << "\"";
        }
        table_.replace(touched.from, touched.to, removed);
        text_ = before;
        return testing::AssertionSuccess();
    }

  private:
    // The table shows each original in place, so it must stay where it is.
    std::vector<std::unique_ptr<std::u16string>> originals_;
    std::vector<std::unique_ptr<std::string>> byteOriginals_;
    PieceTable table_;
    std::u16string text_;
};

std::pair<std::size_t, std::size_t> randomRange(Rng& rng, std::size_t size, std::size_t longest) {
    const std::size_t from = below(rng, size + 1);
    return {from, std::min(size, from + below(rng, longest + 1))};
}

// A place next to a line-end unit where the text has one, so that edits
// split and join CR LF pairs often.
std::size_t placeNearLineEnd(Rng& rng, std::u16string_view text) {
    for (int tries = 0; tries < 20; ++tries) {
        const std::size_t p = below(rng, text.size() + 1);
        if ((p > 0 && isLineEndUnit(text[p - 1])) || (p < text.size() && isLineEndUnit(text[p]))) {
            return p;
        }
    }
    return below(rng, text.size() + 1);
}

// One random edit; returns what it touched, for checks near it.
testing::AssertionResult randomEdit(EditedText& edited, Rng& rng, std::size_t longest,
                                    EditedText::Touched& touched) {
    const std::u16string& text = edited.text();
    const std::size_t size = text.size();
    switch (below(rng, 12)) {
    case 0:
    case 1: {
        const auto [from, to] = randomRange(rng, size, longest);
        touched = edited.type(from, to, randomText(rng, below(rng, 7)));
        break;
    }
    case 2: {
        const auto [from, to] = randomRange(rng, size, longest);
        touched = edited.type(from, to, u"");
        break;
    }
    case 3:
        touched = edited.type(0, 0, randomText(rng, 1 + below(rng, 4)));
        break;
    case 4:
        touched = edited.type(size, size, randomText(rng, 1 + below(rng, 4)));
        break;
    case 5: {
        const auto [from, to] = randomRange(rng, size, longest);
        const auto [sliceFrom, sliceTo] = randomRange(rng, size, longest);
        touched = edited.copy(from, to, sliceFrom, sliceTo);
        break;
    }
    case 6: {
        static constexpr std::u16string_view ends[] = {u"\r", u"\n", u"\r\n", u"\u2029"};
        const std::size_t p = placeNearLineEnd(rng, text);
        touched = edited.type(p, p, ends[below(rng, std::size(ends))]);
        break;
    }
    case 7: {
        const std::size_t p = placeNearLineEnd(rng, text);
        touched = edited.type(p, std::min(size, p + 1), u"");
        break;
    }
    case 8: {
        // A CR and an LF typed one after the other: in the buffer of typed
        // text the LF follows the CR, in the text it may not.
        const std::size_t crAt = below(rng, size + 1);
        edited.type(crAt, crAt, u"\r");
        const std::size_t nearFrom = crAt > longest ? crAt - longest : 0;
        const std::size_t nearTo = std::min(size + 1, crAt + longest);
        const std::size_t lfAt =
            chance(rng, 2) ? crAt + 1 : nearFrom + below(rng, nearTo - nearFrom + 1);
        touched = edited.type(lfAt, lfAt, u"\n");
        touched.from = std::min(crAt, lfAt);
        touched.to = std::max(crAt, lfAt) + 1;
        break;
    }
    case 9: {
        std::u16string typed = randomText(rng, 1 + below(rng, 6));
        typed[below(rng, typed.size())] = u'\0';
        const auto [from, to] = randomRange(rng, size, longest);
        touched = edited.type(from, to, typed);
        break;
    }
    case 10: {
        const auto [from, to] = randomRange(rng, size, longest);
        if (auto put = edited.editAndPutBack(from, to, randomText(rng, below(rng, 5))); !put) {
            return put;
        }
        touched = {from, to};
        break;
    }
    case 11:
        if (size > 0 && size <= 4 * longest && chance(rng, 20)) {
            touched = edited.type(0, size, u"");
        } else {
            const auto [from, to] = randomRange(rng, size, longest);
            touched = edited.copy(from, to, 0, std::min(size, below(rng, 4)));
        }
        break;
    }
    return testing::AssertionSuccess();
}

// Originals with line ends of every kind, of every length up to 80, some
// with none at all.
std::u16string randomOriginal(Rng& rng) {
    if (chance(rng, 8)) {
        return std::u16string(below(rng, 30), u'o');
    }
    return randomText(rng, below(rng, 81));
}

TEST(PieceTable, RandomEditsOfSmallTexts) {
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        const Isa kernel = kKernels[seed % std::size(kKernels)];
        EditedText edited;
        edited.reset(randomOriginal(rng), kernel);
        ASSERT_TRUE(same(edited.table(), edited.text(), rng)) << "seed " << seed;
        for (int step = 0; step < 60; ++step) {
            if (chance(rng, 40)) {
                // What was typed before goes with the text it was typed into.
                edited.reset(randomOriginal(rng), kernel);
            } else {
                EditedText::Touched touched{};
                ASSERT_TRUE(randomEdit(edited, rng, 12, touched))
                    << "seed " << seed << " step " << step;
            }
            ASSERT_TRUE(same(edited.table(), edited.text(), rng))
                << "seed " << seed << " step " << step;
        }
    }
}

TEST(PieceTable, EmptyOriginal) {
    {
        PieceTable never;
        Rng rng(1);
        EXPECT_TRUE(same(never, u"", rng));
        // Nothing typed, or only a U+0000 and what follows it: no pieces.
        EXPECT_TRUE(never.append(u"").empty());
        EXPECT_TRUE(never.append(u"\0abc"sv).empty());
    }
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Rng rng(seed);
        EditedText edited;
        edited.reset(u"", yrt::detectedIsa());
        const PieceTable& table = edited.table();
        ASSERT_TRUE(same(table, u"", rng));
        EXPECT_TRUE(table.slice(0, 0).empty());
        EXPECT_TRUE(spansOf(table, 0, 0).empty());
        edited.type(0, 0, u"");
        edited.type(0, 0, u"\0abc"sv);
        ASSERT_TRUE(same(table, u"", rng));
        for (int step = 0; step < 40; ++step) {
            EditedText::Touched touched{};
            ASSERT_TRUE(randomEdit(edited, rng, 6, touched)) << "seed " << seed;
            ASSERT_TRUE(same(table, edited.text(), rng)) << "seed " << seed << " step " << step;
        }
        edited.type(0, edited.text().size(), u"");
        ASSERT_TRUE(same(table, u"", rng)) << "seed " << seed;
    }
}

struct LineEdit {
    std::size_t from;
    std::size_t to;
    std::u16string_view typed;
};

struct AcrossPiecesCase {
    const char* name;
    std::u16string_view original;
    std::vector<LineEdit> edits;
    std::u16string_view result;
};

// Line ends whose units come from different pieces, and pieces whose first
// unit is an LF that follows a CR in its buffer but not in the text.
TEST(PieceTable, LineEndsAcrossPieces) {
    const AcrossPiecesCase cases[] = {
        {"LF typed after a CR of the original", u"a\rb", {{2, 2, u"\n"}}, u"a\r\nb"},
        {"CR typed before an LF of the original", u"a\nb", {{1, 1, u"\r"}}, u"a\r\nb"},
        {"CR LF of the original split", u"a\r\nb", {{2, 2, u"x"}}, u"a\rx\nb"},
        {"and joined again", u"a\r\nb", {{2, 2, u"x"}, {2, 3, u""}}, u"a\r\nb"},
        {"CR LF joined by a deletion", u"a\rx\nb", {{2, 3, u""}}, u"a\r\nb"},
        {"LF of an original CR LF left alone", u"a\r\nb", {{1, 2, u""}}, u"a\nb"},
        {"LF typed after a typed CR, placed apart",
         u"xy",
         {{0, 0, u"\r"}, {3, 3, u"\n"}},
         u"\rxy\n"},
        {"and then placed after a CR again",
         u"xy",
         {{0, 0, u"\r"}, {3, 3, u"\n"}, {1, 3, u""}},
         u"\r\n"},
        {"LF of a typed CR LF at the start of the text",
         u"ab",
         {{1, 1, u"\r\n"}, {0, 2, u""}},
         u"\nb"},
        {"CR of the original before a typed LF", u"\r", {{1, 1, u"\n"}}, u"\r\n"},
        {"U+2029 and U+2028", u"a\u2028b", {{1, 1, u"\u2029"}}, u"a\u2029\u2028b"},
        {"lone CRs and LFs", u"\n\r", {{1, 1, u"\r"}, {0, 0, u"\n"}}, u"\n\n\r\r"},
    };
    for (const AcrossPiecesCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Isa kernel : kKernels) {
            Rng rng(3);
            EditedText edited;
            edited.reset(std::u16string(c.original), kernel);
            for (const LineEdit& edit : c.edits) {
                edited.type(edit.from, edit.to, edit.typed);
                ASSERT_TRUE(same(edited.table(), edited.text(), rng));
            }
            EXPECT_EQ(show(edited.text()), show(c.result));
        }
    }
}

// About 200 000 units in lines of up to 80, a few hundred edits: after every
// edit the whole text by equals(), short ranges, and the units and lines
// near the edit and at random places; everything now and then.
TEST(PieceTable, LargeOriginalWithManyLines) {
    Rng rng(99);
    std::u16string original;
    static constexpr std::u16string_view ends[] = {u"\n",   u"\r\n",   u"\r",      u"\u2029",
                                                   u"\n\r", u"\r\r\n", u"\u2028\n"};
    while (original.size() < 200'000) {
        for (std::size_t i = below(rng, 81); i > 0; --i) {
            original += static_cast<char16_t>(u'a' + below(rng, 26));
        }
        original += ends[below(rng, std::size(ends))];
    }
    EditedText edited;
    edited.reset(original, yrt::detectedIsa());
    const PieceTable& table = edited.table();
    ASSERT_TRUE(same(table, edited.text(), rng));

    for (int step = 1; step <= 300; ++step) {
        EditedText::Touched touched{};
        ASSERT_TRUE(randomEdit(edited, rng, 400, touched)) << "step " << step;
        const std::u16string& text = edited.text();
        ASSERT_EQ(table.size(), text.size()) << "step " << step;
        ASSERT_TRUE(table.equals(text)) << "step " << step;
        for (int i = 0; i < 8; ++i) {
            const auto [from, to] = randomRange(rng, text.size(), 2000);
            ASSERT_TRUE(sameRange(table, text, from, to)) << "step " << step;
        }
        const std::size_t nearFrom = touched.from > 100 ? touched.from - 100 : 0;
        ASSERT_TRUE(samePositions(table, text, nearFrom, touched.to + 100)) << "step " << step;
        for (int i = 0; i < 100; ++i) {
            const std::size_t p = below(rng, text.size() + 1);
            ASSERT_TRUE(samePositions(table, text, p, p)) << "step " << step;
        }
        if (step % 100 == 0) {
            ASSERT_TRUE(same(table, text, rng)) << "step " << step;
        }
    }
}

// The original is shown where it is, not copied: its spans point into it,
// and what the table holds of its own does not grow with it.
TEST(PieceTable, ShowsTheOriginalInPlace) {
    const std::u16string original(200'000, u'o');
    EditedText edited;
    edited.reset(original, yrt::detectedIsa());
    const PieceTable& table = edited.table();
    EXPECT_LT(table.ownBytes(), 4096U);
    std::vector<const char16_t*> starts;
    table.forEachSpan(0, table.size(),
                      [&starts](std::u16string_view span) { starts.push_back(span.data()); });
    ASSERT_EQ(starts.size(), 1U);
    const char16_t* shown = starts[0];

    edited.type(1000, 2000, u"typed");
    EXPECT_LT(table.ownBytes(), 4096U);
    std::vector<std::u16string_view> spans;
    table.forEachSpan(0, table.size(),
                      [&spans](std::u16string_view span) { spans.push_back(span); });
    ASSERT_EQ(spans.size(), 3U);
    EXPECT_EQ(spans[0].data(), shown);
    EXPECT_EQ(spans[1], u"typed");
    EXPECT_EQ(spans[2].data(), shown + 2000);
    EXPECT_EQ(spans[2].size(), 198'000U);

    // A new text forgets what was typed into the last one. Typed at the end,
    // each piece joins the last: only the typed text and its line ends grow.
    for (int i = 0; i < 1000; ++i) {
        edited.type(table.size(), table.size(), u"typed, and typed again\n");
    }
    EXPECT_GT(table.ownBytes(), 40'000U);
    edited.reset(u"new", yrt::detectedIsa());
    EXPECT_LT(table.ownBytes(), 4096U);
}

// --- snapshots: a stretch of the text as it stood ----------------------------

// Every line end as LF the way the view has always put text on the
// clipboard: each CR LF, then each CR left, then each U+2029.
std::u16string modelLf(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool crLf = text.substr(i, 2) == u"\r\n";
        out += crLf ? u'\n' : text[i];
        i += crLf ? 1 : 0;
    }
    std::replace(out.begin(), out.end(), u'\r', u'\n');
    std::replace(out.begin(), out.end(), kParagraphSeparator, u'\n');
    return out;
}

std::u16string unitsOf(const TextSnapshot& snapshot) {
    std::u16string joined;
    snapshot.forEachSpan([&joined](std::u16string_view span) { joined += span; });
    return joined;
}

// Everything a snapshot tells, against the text it should hold: its units,
// its LF form in UTF-16 (into a buffer with guards) and in UTF-8, the
// lengths it gives for them beforehand, whether it holds a line end.
testing::AssertionResult snapshotHolds(const TextSnapshot& snapshot, std::u16string_view text) {
    if (snapshot.size() != text.size() || unitsOf(snapshot) != text) {
        return testing::AssertionFailure()
               << "units \"" << show(unitsOf(snapshot)) << "\", expected \"" << show(text) << "\"";
    }
    const std::u16string_view inPlace = snapshot.unitsInPlace();
    if (!inPlace.empty() && inPlace != text) {
        return testing::AssertionFailure()
               << "in place \"" << show(inPlace) << "\", expected \"" << show(text) << "\"";
    }
    const std::u16string lf = modelLf(text);
    constexpr char16_t guard = u'\u7777';
    std::u16string read(snapshot.lfLength() + 2, guard);
    snapshot.readLf(read.data() + 1);
    if (snapshot.lfLength() != lf.size() || read.front() != guard || read.back() != guard ||
        read.substr(1, lf.size()) != lf) {
        return testing::AssertionFailure()
               << "LF form \"" << show(read) << "\" (with a guard each side), expected \""
               << show(lf) << "\" of \"" << show(text) << "\"";
    }
    const std::string utf8 = yrt::utf8::fromUtf16(lf);
    std::string written(snapshot.lfUtf8Length() + 2, '#');
    const std::size_t count = snapshot.writeLfUtf8(written.data() + 1);
    if (snapshot.lfUtf8Length() != utf8.size() || count != utf8.size() || written.front() != '#' ||
        written.back() != '#' || written.substr(1, count) != utf8) {
        return testing::AssertionFailure()
               << "UTF-8 of \"" << show(text) << "\": " << count << " bytes written, "
               << snapshot.lfUtf8Length() << " told, " << utf8.size() << " expected";
    }
    const bool lineEnd = std::any_of(text.begin(), text.end(), isLineEndUnit);
    if (snapshot.holdsLineEnd() != lineEnd) {
        return testing::AssertionFailure() << "holdsLineEnd() is " << snapshot.holdsLineEnd()
                                           << " for \"" << show(text) << "\"";
    }
    return testing::AssertionSuccess();
}

TEST(TextSnapshot, LfFormOfNamedTexts) {
    struct Case {
        std::u16string_view text;
        std::u16string_view lf;
    };
    const Case cases[] = {
        {u"", u""},
        {u"a\r\nb\rc\u2029d\ne", u"a\nb\nc\nd\ne"},
        {u"\r\r\n", u"\n\n"},
        {u"\n\r", u"\n\n"},
        {u"\r\n\r\n\r", u"\n\n\n"},
        {u"a\u2028b\u0085c\vd\fe", u"a\u2028b\u0085c\vd\fe"},
        {u"\u2029\r\u2029\n", u"\n\n\n\n"},
    };
    for (const Case& c : cases) {
        EditedText edited;
        edited.reset(std::u16string(c.text), yrt::detectedIsa());
        const TextSnapshot snapshot = edited.table().snapshot(0, c.text.size());
        EXPECT_TRUE(snapshotHolds(snapshot, c.text));
        EXPECT_EQ(show(modelLf(c.text)), show(c.lf));
    }
}

// Surrogates: a pair is one character in UTF-8 wherever it lies, in one
// piece or across two; a surrogate without its other half is U+FFFD.
TEST(TextSnapshot, Utf8OfSurrogates) {
    const std::u16string_view grin = u"\U0001F600";
    const char16_t high = grin[0];
    const char16_t low = grin[1];
    struct Case {
        std::u16string text;
        std::string utf8;
    };
    const Case cases[] = {
        {std::u16string(grin), "\xF0\x9F\x98\x80"},
        {std::u16string(1, high), "\xEF\xBF\xBD"},
        {std::u16string(1, low), "\xEF\xBF\xBD"},
        {std::u16string{high, high, low}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {std::u16string{high, u'\r', u'\n', low}, "\xEF\xBF\xBD\n\xEF\xBF\xBD"},
        {std::u16string{low, high}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\u00E9\u20AC\u07FF\u0800", "\xC3\xA9\xE2\x82\xAC\xDF\xBF\xE0\xA0\x80"},
    };
    for (const Case& c : cases) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            // Typed in two pieces, cut anywhere, a pair cut in two included.
            EditedText edited;
            edited.reset(c.text.substr(0, cut), yrt::detectedIsa());
            edited.type(cut, cut, u"x");
            edited.type(cut + 1, cut + 1, c.text.substr(cut));
            edited.type(cut, cut + 1, u"");
            ASSERT_EQ(edited.text(), c.text);
            const TextSnapshot snapshot = edited.table().snapshot(0, c.text.size());
            std::string written(snapshot.lfUtf8Length(), '#');
            written.resize(snapshot.writeLfUtf8(written.data()));
            EXPECT_EQ(written, c.utf8) << show(c.text) << " cut at " << cut;
            EXPECT_TRUE(snapshotHolds(snapshot, c.text));
        }
    }
}

// Random edits make pieces of every kind, a CR at the end of one and its LF
// at the start of the next among them; a snapshot of any range holds what
// the text held there, and so does its own copy.
TEST(TextSnapshot, RandomRangesOfEditedTexts) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Rng rng(seed);
        EditedText edited;
        edited.reset(randomOriginal(rng), kKernels[seed % std::size(kKernels)]);
        for (int step = 0; step < 40; ++step) {
            EditedText::Touched touched{};
            ASSERT_TRUE(randomEdit(edited, rng, 12, touched));
            const std::u16string& text = edited.text();
            for (int i = 0; i < 4; ++i) {
                const auto [from, to] = randomRange(rng, text.size(), text.size());
                const TextSnapshot snapshot = edited.table().snapshot(from, to);
                const std::u16string_view expected =
                    std::u16string_view(text).substr(from, to - from);
                ASSERT_TRUE(snapshotHolds(snapshot, expected)) << "seed " << seed;
                ASSERT_TRUE(snapshotHolds(snapshot.ownCopy(), expected)) << "seed " << seed;
            }
        }
    }
}

// Taken, then the table goes on: typing grows its block of typed text again
// and again, edits cut the pieces, new texts come and the old ones are let
// go of. Every snapshot still reads as it did when it was taken (the
// sanitizer build sees any read of memory given back).
TEST(TextSnapshot, ReadsAsTakenWhateverTheTableDoesLater) {
    struct Taken {
        TextSnapshot snapshot;
        std::u16string text;
    };
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Rng rng(seed);
        std::vector<Taken> taken;
        {
            EditedText edited;
            edited.resetShared(randomOriginal(rng));
            for (int step = 0; step < 300; ++step) {
                if (chance(rng, 50)) {
                    edited.resetShared(randomOriginal(rng));
                } else if (chance(rng, 10)) {
                    // Enough at once to need a larger block.
                    const std::size_t at = below(rng, edited.text().size() + 1);
                    edited.type(at, at, randomText(rng, 50 + below(rng, 400)));
                } else {
                    EditedText::Touched touched{};
                    ASSERT_TRUE(randomEdit(edited, rng, 12, touched));
                }
                if (chance(rng, 4)) {
                    const std::u16string& text = edited.text();
                    const auto [from, to] = randomRange(rng, text.size(), 60);
                    taken.push_back(
                        {edited.table().snapshot(from, to), text.substr(from, to - from)});
                }
                if (step % 50 == 0) {
                    for (const Taken& t : taken) {
                        ASSERT_TRUE(snapshotHolds(t.snapshot, t.text)) << "seed " << seed;
                    }
                }
            }
        }
        // The table is gone too.
        for (const Taken& t : taken) {
            ASSERT_TRUE(snapshotHolds(t.snapshot, t.text)) << "seed " << seed;
        }
    }
}

// A snapshot keeps alive the buffers its pieces lie in, no other, and only
// for as long as it lives; its own copy keeps neither.
TEST(TextSnapshot, HoldsWhatItsPiecesLieIn) {
    EditedText edited;
    const std::weak_ptr<const std::u16string> first = edited.resetShared(u"first text\r\n");
    edited.type(5, 5, u" typed");
    ASSERT_EQ(edited.text(), u"first typed text\r\n");
    const TextSnapshot typedOnly = edited.table().snapshot(6, 11);
    std::optional<TextSnapshot> both = edited.table().snapshot(0, 11);
    const TextSnapshot copied = edited.table().snapshot(0, edited.text().size()).ownCopy();
    const std::u16string whole = edited.text();

    edited.resetShared(u"second");
    EXPECT_FALSE(first.expired());
    EXPECT_TRUE(snapshotHolds(*both, u"first typed"));
    both.reset();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(snapshotHolds(typedOnly, u"typed"));
    EXPECT_TRUE(snapshotHolds(copied, whole));
}

// appendWritten takes what the writer puts there, up to a U+0000, as append
// takes a string.
TEST(PieceTable, AppendWrittenTakesWhatIsWritten) {
    PieceTable table;
    table.reset(u"ab", LineEndIndex());
    const PieceTable::Pieces none = table.appendWritten(0, [](char16_t*) { FAIL(); });
    EXPECT_TRUE(none.empty());
    const std::u16string typed = u"x\r";
    const PieceTable::Pieces first = table.appendWritten(
        typed.size(), [&typed](char16_t* out) { std::copy(typed.begin(), typed.end(), out); });
    table.replace(1, 1, first);
    const std::u16string more = u"\ny\0z"s;
    const PieceTable::Pieces second = table.appendWritten(
        more.size(), [&more](char16_t* out) { std::copy(more.begin(), more.end(), out); });
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(second[0].length, 2U);
    table.replace(3, 3, second);
    EXPECT_TRUE(table.equals(u"ax\r\nyb"));
    // The typed CR and LF, one after the other in the typed text, are one
    // line end.
    EXPECT_EQ(table.lineEnd(0), 2U);
    EXPECT_EQ(table.lineEndLength(2), 2U);
}

// --- undo and redo against a stack of snapshots --------------------------------

using Kind = EditHistory::Kind;

// A piece table and its history, edited the way the source view edits them.
// --- a text of bytes, read by a table ------------------------------------------

// A table as a single-byte code page's reads: the bytes 0, LF and CR as
// themselves, every other byte as some unit that neither ends a line nor the
// text, among them units that look as if they might, surrogate halves, and
// units with a CR or an LF in one of their bytes.
yrt::ByteTable randomByteTable(Rng& rng) {
    static constexpr char16_t kOthers[] = {u'a',
                                           u'b',
                                           u' ',
                                           kLineSeparator,
                                           u'\u0085',
                                           u'\v',
                                           u'\f',
                                           u'\u0d0a',
                                           u'\u0a0d',
                                           u'\u200a',
                                           u'\u290d',
                                           char16_t{0xd83d},
                                           char16_t{0xde00},
                                           u'\u00e9',
                                           u'\u20ac',
                                           u'\u0e01'};
    yrt::ByteTable table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        table[byte] = byte == 0 || byte == '\n' || byte == '\r'
                          ? static_cast<char16_t>(byte)
                          : kOthers[below(rng, std::size(kOthers))];
    }
    return table;
}

// Bytes with line ends of every kind among them, and no 0.
std::string randomBytes(Rng& rng, std::size_t length) {
    std::string bytes(length, 'x');
    for (char& byte : bytes) {
        switch (below(rng, 6)) {
        case 0:
            byte = '\n';
            break;
        case 1:
            byte = '\r';
            break;
        default:
            byte = static_cast<char>(1 + below(rng, 255));
        }
    }
    return bytes;
}

// The scan of bytes against the scan of the units they read as (Latin-1
// here): the same ends, length and last CR, for 0 and line ends at every
// place of texts up to two AVX2 steps long, and a CR as the last byte of a
// vector or step with its LF as the first of the next.
TEST(ScanLineEnds, BytesFindWhatTheirUnitsFind) {
    const std::string_view patterns[] = {"\n", "\r", "\r\n", "\n\r", "\r\r", "\r\0"sv, "\0"sv};
    const std::size_t lengths[] = {0,  1,  15,  16,  17,  31,  33,  63,
                                   64, 65, 127, 128, 129, 200, 256, 300};
    std::size_t mismatches = 0;
    const auto check = [&](const std::string& bytes, std::uint64_t base, bool afterCr) {
        std::u16string units(bytes.size(), u'\0');
        std::transform(bytes.begin(), bytes.end(), units.begin(),
                       [](char byte) { return static_cast<unsigned char>(byte); });
        const Found expected = referenceScan(units, base, afterCr);
        for (const Isa kernel : kKernels) {
            // At the end of its buffer, so that a read past it shows.
            const auto buffer = std::make_unique<unsigned char[]>(bytes.size() + 1);
            std::copy(bytes.begin(), bytes.end(), buffer.get() + 1);
            LineEndIndex index;
            const LineEndScan scan =
                yrt::scanLineEnds(buffer.get() + 1, bytes.size(), base, afterCr, index, kernel);
            const Found found{entriesOf(index), scan.length, scan.endsInCr};
            if (found != expected && ++mismatches <= 10) {
                ADD_FAILURE() << nameOf(kernel) << " on \"" << show(units) << "\" afterCr "
                              << afterCr << ": " << testing::PrintToString(found) << ", expected "
                              << testing::PrintToString(expected);
            }
        }
    };
    for (const std::size_t length : lengths) {
        for (const char fill : {'x', '\x8a', '\xad'}) {
            for (const std::string_view pattern : patterns) {
                for (std::size_t at = 0; at + pattern.size() <= length; ++at) {
                    std::string bytes(length, fill);
                    bytes.replace(at, pattern.size(), pattern);
                    check(bytes, 0, false);
                    check(bytes, 5'000'000'000, true);
                }
            }
        }
    }
    Rng rng(25);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = randomBytes(rng, below(rng, chance(rng, 10) ? 3000 : 300));
        if (!bytes.empty() && chance(rng, 4)) {
            bytes[below(rng, bytes.size())] = '\0';
        }
        check(bytes, below(rng, 1000), chance(rng, 2));
    }
    EXPECT_EQ(mismatches, 0U);
}

TEST(ScanLineEnds, BytesCrLfSplitBetweenTwoSteps) {
    // The CR last of SSE2's vector of 16, AVX2's vector of 32, its half step
    // of 64 and its step of 128; scanned whole and in two parts between the
    // CR and the LF.
    for (const std::size_t cr : {15, 31, 63, 127, 255}) {
        for (const std::size_t length : {cr + 2, cr + 40, cr + 200}) {
            std::string bytes(length, '\x8a');
            bytes[cr] = '\r';
            bytes[cr + 1] = '\n';
            bytes.back() = '\n';
            std::vector<std::uint64_t> ends{cr};
            if (length - 1 > cr + 1) {
                ends.push_back(length - 1);
            }
            const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
            for (const Isa kernel : kKernels) {
                SCOPED_TRACE(testing::Message()
                             << nameOf(kernel) << " CR at " << cr << " of " << length);
                LineEndIndex whole;
                const LineEndScan scan = yrt::scanLineEnds(data, length, 0, false, whole, kernel);
                EXPECT_EQ(entriesOf(whole), ends);
                EXPECT_EQ(scan.length, length);
                LineEndIndex parts;
                const LineEndScan first = yrt::scanLineEnds(data, cr + 1, 0, false, parts, kernel);
                EXPECT_TRUE(first.endsInCr);
                yrt::scanLineEnds(data + cr + 1, length - cr - 1, cr + 1, first.endsInCr, parts,
                                  kernel);
                EXPECT_EQ(entriesOf(parts), ends);
            }
        }
    }
}

// Shared between threads, the scan of bytes finds what one scan finds: a
// CR at the end of a part with its LF first in the next, a 0 in any part
// (the parts after it count for nothing), every number of parts.
TEST(ScanLineEnds, BytesSharedFindWhatOneScanFinds) {
    Rng rng(11);
    for (int round = 0; round < 400; ++round) {
        const std::size_t length = below(rng, 5000);
        std::string bytes = randomBytes(rng, length);
        const std::size_t threads = 2 + below(rng, 7);
        const std::size_t part = length / threads;
        if (part > 0 && chance(rng, 2)) {
            // A CR LF across the first cut.
            bytes[part - 1] = '\r';
            bytes[part] = '\n';
        }
        if (length > 0 && chance(rng, 4)) {
            bytes[below(rng, length)] = '\0';
        }
        const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
        LineEndIndex one;
        const LineEndScan expected = yrt::scanLineEnds(data, length, 0, false, one);
        LineEndIndex shared;
        // Entries there before the scan stay.
        shared.append(0);
        LineEndIndex reference;
        reference.append(0);
        yrt::scanLineEnds(data, length, 0, false, reference);
        const LineEndScan found = yrt::scanLineEndsShared(data, length, shared, threads, 1);
        ASSERT_EQ(found.length, expected.length) << "round " << round;
        ASSERT_EQ(found.endsInCr, expected.endsInCr) << "round " << round;
        ASSERT_EQ(entriesOf(shared), entriesOf(reference)) << "round " << round;
    }
}

// Joined a block at a time, indexes of any sizes make the index that takes
// their positions one by one.
TEST(LineEndIndex, AppendAllJoinsInOrder) {
    Rng rng(5);
    for (int round = 0; round < 50; ++round) {
        LineEndIndex joined;
        std::vector<std::uint64_t> expected;
        std::uint64_t position = 0;
        for (int part = 0; part < 4; ++part) {
            LineEndIndex other;
            const std::size_t count = chance(rng, 3) ? below(rng, 30000) : below(rng, 10);
            for (std::size_t i = 0; i < count; ++i) {
                position += 1 + below(rng, 3);
                other.append(position);
                expected.push_back(position);
            }
            joined.appendAll(other);
        }
        ASSERT_EQ(entriesOf(joined), expected);
        ASSERT_EQ(joined.lowerBound(position), expected.empty() ? 0 : expected.size() - 1);
    }
}

// Texts taken whole stay where their owner keeps them: pieces of them,
// edited among typed text and the original, read as the model does; a CR
// last in one and an LF first in the next pair up or not as they stand in
// the text; a snapshot keeps them after the table has let go of them.
TEST(PieceTable, TakenTextsEditLikeTypedOnes) {
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        Rng rng(seed);
        EditedText edited;
        edited.reset(randomOriginal(rng), kKernels[seed % std::size(kKernels)]);
        std::vector<std::pair<TextSnapshot, std::u16string>> taken;
        for (int step = 0; step < 30; ++step) {
            auto owned = std::make_shared<std::u16string>(randomText(rng, below(rng, 40)));
            if (chance(rng, 3) && !owned->empty()) {
                owned->back() = u'\r';
            }
            if (chance(rng, 3) && !owned->empty()) {
                owned->front() = u'\n';
            }
            if (chance(rng, 8) && !owned->empty()) {
                (*owned)[below(rng, owned->size())] = u'\0';
            }
            const auto [from, to] = randomRange(rng, edited.text().size(), 12);
            const EditedText::Touched touched = edited.takeWhole(from, to, std::move(owned));
            ASSERT_TRUE(same(edited.table(), edited.text(), rng))
                << "seed " << seed << " step " << step;
            if (touched.to > touched.from) {
                // In place, where its owner keeps it.
                ASSERT_EQ(edited.table().unitsInPlace(touched.from, touched.to).size(),
                          touched.to - touched.from);
            }
            const auto [snapFrom, snapTo] =
                randomRange(rng, edited.text().size(), edited.text().size());
            taken.emplace_back(edited.table().snapshot(snapFrom, snapTo),
                               edited.text().substr(snapFrom, snapTo - snapFrom));
            EditedText::Touched other{};
            ASSERT_TRUE(randomEdit(edited, rng, 12, other));
            ASSERT_TRUE(same(edited.table(), edited.text(), rng))
                << "seed " << seed << " step " << step;
        }
        edited.reset(u"", yrt::detectedIsa());
        for (const auto& [snapshot, text] : taken) {
            ASSERT_TRUE(snapshotHolds(snapshot, text)) << "seed " << seed;
        }
    }
}

// A text of bytes edited at random reads as the units its bytes read as,
// edited alike: every unit, line, range and span; originals short and long,
// so that edits and ranges cross the stretches bytes are read in.
TEST(PieceTable, RandomEditsOfByteTexts) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        Rng rng(seed);
        const Isa kernel = kKernels[seed % std::size(kKernels)];
        const yrt::ByteTable table = randomByteTable(rng);
        const std::size_t longest = seed % 10 == 0 ? 9000 : 80;
        EditedText edited;
        edited.resetBytes(randomBytes(rng, below(rng, longest + 1)), table, kernel);
        ASSERT_TRUE(same(edited.table(), edited.text(), rng)) << "seed " << seed;
        ASSERT_TRUE(edited.table().holdsBytes());
        for (int step = 0; step < 40; ++step) {
            EditedText::Touched touched{};
            ASSERT_TRUE(randomEdit(edited, rng, longest > 80 ? 3000 : 12, touched))
                << "seed " << seed << " step " << step;
            ASSERT_TRUE(sameWhole(edited.table(), edited.text(), rng))
                << "seed " << seed << " step " << step;
            const std::size_t near = std::min(touched.from, edited.text().size());
            ASSERT_TRUE(samePositions(edited.table(), edited.text(), near > 3 ? near - 3 : 0,
                                      touched.to + 3))
                << "seed " << seed << " step " << step;
            const auto [from, to] = randomRange(rng, edited.text().size(), edited.text().size());
            const TextSnapshot snapshot = edited.table().snapshot(from, to);
            ASSERT_TRUE(
                snapshotHolds(snapshot, std::u16string_view(edited.text()).substr(from, to - from)))
                << "seed " << seed << " step " << step;
        }
        ASSERT_TRUE(samePositions(edited.table(), edited.text(), 0, edited.text().size()))
            << "seed " << seed;
    }
}

// A text of bytes equals bytes read by an equal table, and only those; it
// lies nowhere as units, while typed text and a text of units lie in place.
TEST(PieceTable, BytesCompareAndLieAsTheyAre) {
    Rng rng(3);
    const yrt::ByteTable table = randomByteTable(rng);
    const std::string bytes = randomBytes(rng, 5000);
    EditedText edited;
    edited.resetBytes(bytes, table, yrt::detectedIsa());
    const PieceTable& pieces = edited.table();
    const std::basic_string_view<unsigned char> same(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EXPECT_TRUE(pieces.equals(same, table));
    std::string changed = bytes;
    changed[4321] = static_cast<char>(changed[4321] == 'a' ? 'b' : 'a');
    yrt::ByteTable other = table;
    other['a'] = u'a';
    other['b'] = u'b';
    EXPECT_FALSE(
        pieces.equals(std::basic_string_view<unsigned char>(
                          reinterpret_cast<const unsigned char*>(changed.data()), changed.size()),
                      other));
    EXPECT_FALSE(pieces.equals(same.substr(1), table));
    EXPECT_TRUE(pieces.unitsInPlace(10, 20).empty());
    // A snapshot of bytes, even a short one that is read in one stretch,
    // lies nowhere as units either: what reads it must copy it.
    EXPECT_TRUE(pieces.snapshot(10, 20).unitsInPlace().empty());
    // A table that reads a byte otherwise is another text, unless the byte
    // is not in it.
    yrt::ByteTable differs = table;
    const auto first = static_cast<unsigned char>(bytes[0]);
    differs[first] = differs[first] == u'a' ? u'b' : u'a';
    EXPECT_FALSE(pieces.equals(same, differs));

    edited.type(100, 100, u"typed");
    EXPECT_EQ(pieces.unitsInPlace(101, 104), u"ype");
    EXPECT_TRUE(pieces.unitsInPlace(99, 104).empty());
    // Edited, the same bytes read alike still make the same text.
    edited.type(100, 105, u"");
    EXPECT_TRUE(pieces.equals(same, table));

    EditedText units;
    units.reset(u"some units", yrt::detectedIsa());
    EXPECT_EQ(units.table().unitsInPlace(5, 10), u"units");
    EXPECT_EQ(units.table().snapshot(5, 10).unitsInPlace(), u"units");
    EXPECT_FALSE(units.table().holdsBytes());
}

class EditedWithHistory {
  public:
    explicit EditedWithHistory(std::u16string_view original) : original_(original) {
        LineEndIndex ends;
        yrt::scanLineEnds(original_.data(), original_.size(), 0, false, ends);
        table_.reset(original_, std::move(ends));
    }

    // Returns whether there was anything to record.
    bool edit(Kind kind, std::size_t from, std::size_t to, std::u16string_view typed) {
        EditHistory::Edit edit;
        edit.kind = kind;
        edit.position = from;
        edit.before = selection_;
        edit.removed = table_.slice(from, to);
        edit.removedLength = to - from;
        edit.inserted = table_.append(typed);
        for (const PieceTable::Piece& piece : edit.inserted) {
            edit.insertedLength += piece.length;
        }
        if (edit.insertedLength == 0 && edit.removedLength == 0) {
            return false;
        }
        table_.replace(from, to, edit.inserted);
        selection_ = {from + edit.insertedLength, from + edit.insertedLength};
        edit.after = selection_;
        history_.record(std::move(edit));
        return true;
    }

    void select(TextSelection selection) {
        selection_ = selection;
        history_.seal();
    }

    const EditHistory::Edit* undo() {
        const EditHistory::Edit* edit = history_.undo();
        if (edit != nullptr) {
            table_.replace(edit->position, edit->position + edit->insertedLength, edit->removed);
            selection_ = edit->before;
        }
        return edit;
    }

    const EditHistory::Edit* redo() {
        const EditHistory::Edit* edit = history_.redo();
        if (edit != nullptr) {
            table_.replace(edit->position, edit->position + edit->removedLength, edit->inserted);
            selection_ = edit->after;
        }
        return edit;
    }

    [[nodiscard]] const PieceTable& table() const { return table_; }
    [[nodiscard]] const EditHistory& history() const { return history_; }
    [[nodiscard]] TextSelection selection() const { return selection_; }
    [[nodiscard]] std::u16string text() const { return table_.text(0, table_.size()); }

  private:
    std::u16string original_;
    PieceTable table_;
    EditHistory history_;
    TextSelection selection_;
};

struct HistoryOp {
    char what; // T typing, B Backspace, D Delete, O other, S seal, U undo, R redo
    std::size_t from = 0;
    std::size_t to = 0;
    std::u16string_view typed = {};
};

struct HistoryCase {
    const char* name;
    std::u16string_view original;
    std::vector<HistoryOp> ops;
    // The text after each undo, from where redoing all there is to redo
    // leaves it, until none is left.
    std::vector<std::u16string_view> undone;
};

void run(EditedWithHistory& edited, const HistoryOp& op) {
    switch (op.what) {
    case 'T':
        edited.edit(Kind::Typing, op.from, op.to, op.typed);
        break;
    case 'B':
        edited.edit(Kind::Backspace, op.from, op.to, u"");
        break;
    case 'D':
        edited.edit(Kind::Delete, op.from, op.to, u"");
        break;
    case 'O':
        edited.edit(Kind::Other, op.from, op.to, op.typed);
        break;
    case 'S':
        edited.select(edited.selection());
        break;
    case 'U':
        edited.undo();
        break;
    case 'R':
        edited.redo();
        break;
    default:
        FAIL() << "no such step " << op.what;
    }
}

HistoryOp typing(std::size_t at, std::u16string_view typed) {
    return {'T', at, at, typed};
}

TEST(EditHistory, MergingRules) {
    const HistoryOp seal{'S'};
    const HistoryOp undo{'U'};
    const HistoryOp redo{'R'};
    const HistoryCase cases[] = {
        {"typing that follows on is one step",
         u"",
         {typing(0, u"a"), typing(1, u"b"), typing(2, u"cd")},
         {u""}},
        {"a CR and its LF typed apart are one step",
         u"x",
         {typing(1, u"\r"), typing(2, u"\n")},
         {u"x"}},
        {"typing elsewhere starts a step",
         u"",
         {typing(0, u"a"), typing(1, u"b"), typing(0, u"c")},
         {u"ab", u""}},
        {"typing just before the last starts a step",
         u"",
         {typing(0, u"a"), typing(1, u"b"), typing(1, u"c")},
         {u"ab", u""}},
        {"typing over a selection starts a step that typing goes on",
         u"xyz",
         {typing(3, u"q"), {'T', 1, 3, u"a"}, typing(2, u"b"), typing(3, u"c")},
         {u"xyzq", u"xyz"}},
        {"a seal starts a step", u"", {typing(0, u"a"), seal, typing(1, u"b")}, {u"a", u""}},
        {"Backspace after Backspace just before it",
         u"abcd",
         {{'B', 3, 4}, {'B', 2, 3}, {'B', 0, 2}},
         {u"abcd"}},
        {"Backspace elsewhere starts a step",
         u"abcd",
         {{'B', 3, 4}, {'B', 1, 2}},
         {u"abc", u"abcd"}},
        {"Backspace at the same place starts a step",
         u"abcd",
         {{'B', 2, 3}, {'B', 2, 3}},
         {u"abd", u"abcd"}},
        {"Delete after Delete at the same place",
         u"abcd",
         {{'D', 1, 2}, {'D', 1, 2}, {'D', 1, 3}},
         {u"abcd"}},
        {"Delete elsewhere starts a step", u"abcd", {{'D', 1, 2}, {'D', 2, 3}}, {u"acd", u"abcd"}},
        {"Delete just before the last starts a step",
         u"abcd",
         {{'D', 2, 3}, {'D', 1, 2}},
         {u"abd", u"abcd"}},
        {"other edits never merge",
         u"",
         {{'O', 0, 0, u"a"}, {'O', 1, 1, u"b"}, {'O', 2, 2, u"c"}},
         {u"ab", u"a", u""}},
        {"kinds do not mix",
         u"ab",
         {typing(2, u"c"), {'B', 2, 3}, typing(2, u"d"), {'D', 2, 3}},
         {u"abd", u"ab", u"abc", u"ab"}},
        {"Backspace across typing does not merge with it",
         u"",
         {typing(0, u"ab"), {'B', 1, 2}, {'B', 0, 1}},
         {u"ab", u""}},
        {"undo and redo seal", u"", {typing(0, u"a"), undo, redo, typing(1, u"b")}, {u"a", u""}},
        {"an edit after an undo forgets the step undone",
         u"",
         {typing(0, u"a"), seal, typing(1, u"b"), undo, typing(1, u"c")},
         {u"a", u""}},
        {"undo of a redo of an undo",
         u"s",
         {typing(1, u"a"), seal, {'B', 1, 2}, undo, undo, redo, redo, undo},
         {u"sa", u"s"}},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditedWithHistory edited(c.original);
        for (const HistoryOp& op : c.ops) {
            run(edited, op);
        }
        while (edited.redo() != nullptr) {
        }
        const std::u16string latest = edited.text();
        std::vector<std::string> undone;
        while (edited.undo() != nullptr) {
            undone.push_back(show(edited.text()));
        }
        std::vector<std::string> expected;
        for (const std::u16string_view text : c.undone) {
            expected.push_back(show(text));
        }
        EXPECT_EQ(undone, expected);
        EXPECT_FALSE(edited.history().canUndo());
        while (edited.redo() != nullptr) {
        }
        EXPECT_EQ(show(edited.text()), show(latest));
        EXPECT_FALSE(edited.history().canRedo());
    }
}

TEST(EditHistory, NewEditForgetsWhatCouldBeRedone) {
    EditedWithHistory edited(u"text");
    edited.edit(Kind::Other, 0, 0, u"a");
    edited.edit(Kind::Other, 0, 1, u"");
    ASSERT_NE(edited.undo(), nullptr);
    ASSERT_NE(edited.undo(), nullptr);
    EXPECT_TRUE(edited.history().canRedo());
    edited.edit(Kind::Typing, 4, 4, u"!");
    EXPECT_FALSE(edited.history().canRedo());
    EXPECT_EQ(edited.redo(), nullptr);
    EXPECT_EQ(show(edited.text()), "text!");
    ASSERT_NE(edited.undo(), nullptr);
    EXPECT_EQ(edited.undo(), nullptr);
    EXPECT_EQ(show(edited.text()), "text");
}

// The same rules, kept apart from the product's: each step is the text before
// it and after it, whole.
class SnapshotHistory {
  public:
    struct Step {
        Kind kind;
        std::u16string before;
        std::u16string after;
        TextSelection selectionBefore;
        TextSelection selectionAfter;
        // Where the next edit of the same kind must be to join the step:
        // typing where the typed text ends, Backspace where the deleted text
        // began, Delete where it was.
        std::size_t joinAt;
    };

    void record(Kind kind, std::size_t from, std::size_t to, std::size_t insertedLength,
                const std::u16string& before, const std::u16string& after,
                TextSelection selectionBefore, TextSelection selectionAfter) {
        steps_.resize(done_);
        if (open_ && !steps_.empty() && joins(steps_.back(), kind, from, to, insertedLength)) {
            Step& last = steps_.back();
            last.after = after;
            last.selectionAfter = selectionAfter;
            last.joinAt = kind == Kind::Typing ? last.joinAt + insertedLength : from;
        } else {
            const std::size_t joinAt = kind == Kind::Typing ? from + insertedLength : from;
            steps_.push_back({kind, before, after, selectionBefore, selectionAfter, joinAt});
        }
        done_ = steps_.size();
        open_ = true;
    }

    void seal() { open_ = false; }

    const Step* undo() {
        open_ = false;
        return done_ == 0 ? nullptr : &steps_[--done_];
    }

    const Step* redo() {
        open_ = false;
        return done_ == steps_.size() ? nullptr : &steps_[done_++];
    }

    [[nodiscard]] bool canUndo() const { return done_ > 0; }
    [[nodiscard]] bool canRedo() const { return done_ < steps_.size(); }

  private:
    static bool joins(const Step& last, Kind kind, std::size_t from, std::size_t to,
                      std::size_t insertedLength) {
        if (kind != last.kind) {
            return false;
        }
        switch (kind) {
        case Kind::Typing:
            return from == to && from == last.joinAt;
        case Kind::Backspace:
            return insertedLength == 0 && to == last.joinAt;
        case Kind::Delete:
            return insertedLength == 0 && from == last.joinAt;
        case Kind::Other:
            return false;
        }
        return false;
    }

    std::vector<Step> steps_;
    std::size_t done_ = 0;
    bool open_ = false;
};

std::string show(TextSelection selection) {
    std::string shown(1, '{');
    shown += std::to_string(selection.anchor);
    shown += ", ";
    shown += std::to_string(selection.position);
    shown += '}';
    return shown;
}

TEST(EditHistory, RandomEditsUndoneAndRedoneMatchSnapshots) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        Rng rng(seed);
        const std::u16string original = randomOriginal(rng);
        EditedWithHistory edited(original);
        SnapshotHistory snapshots;
        std::u16string text = original;
        std::string trail; // the steps so far, for a failure message
        const auto edit = [&](Kind kind, std::size_t from, std::size_t to,
                              std::u16string_view typed) {
            const TextSelection before = edited.selection();
            if (!edited.edit(kind, from, to, typed)) {
                return;
            }
            const std::u16string was = text;
            typed = typed.substr(0, std::min(typed.find(u'\0'), typed.size()));
            text.replace(from, to - from, typed);
            snapshots.record(kind, from, to, typed.size(), was, text, before, edited.selection());
            trail += "TBDO"[static_cast<int>(kind)];
        };
        for (int op = 0; op < 400; ++op) {
            const std::size_t size = text.size();
            const std::size_t caret = std::min(edited.selection().position, size);
            const std::size_t roll = below(rng, 100);
            if (roll < 25) {
                edit(Kind::Typing, caret, caret, randomText(rng, 1 + below(rng, 2)));
            } else if (roll < 28) {
                const std::size_t at = below(rng, size + 1);
                edit(Kind::Typing, at, at, randomText(rng, 1));
            } else if (roll < 31) {
                const auto [from, to] = randomRange(rng, size, 4);
                edit(Kind::Typing, from, to, randomText(rng, 1));
            } else if (roll < 45) {
                if (caret > 0) {
                    const std::size_t length = std::min(caret, 1 + below(rng, 2));
                    edit(Kind::Backspace, caret - length, caret, u"");
                }
            } else if (roll < 48) {
                const auto [from, to] = randomRange(rng, size, 2);
                edit(Kind::Backspace, from, to, u"");
            } else if (roll < 58) {
                edit(Kind::Delete, caret, std::min(size, caret + 1 + below(rng, 2)), u"");
            } else if (roll < 61) {
                const auto [from, to] = randomRange(rng, size, 2);
                edit(Kind::Delete, from, to, u"");
            } else if (roll < 68) {
                const auto [from, to] = randomRange(rng, size, 6);
                edit(Kind::Other, from, to, randomText(rng, below(rng, 4)));
            } else if (roll < 73) {
                const std::size_t at = below(rng, size + 1);
                edited.select({at, at});
                snapshots.seal();
                trail += 'S';
            } else if (roll < 88) {
                for (std::size_t n = 1 + below(rng, 3); n > 0; --n) {
                    const SnapshotHistory::Step* expected = snapshots.undo();
                    const EditHistory::Edit* undone = edited.undo();
                    trail += 'U';
                    ASSERT_EQ(undone == nullptr, expected == nullptr)
                        << "seed " << seed << " after " << trail;
                    if (expected != nullptr) {
                        text = expected->before;
                        EXPECT_EQ(show(edited.selection()), show(expected->selectionBefore))
                            << "seed " << seed << " after " << trail;
                    }
                }
            } else {
                for (std::size_t n = 1 + below(rng, 3); n > 0; --n) {
                    const SnapshotHistory::Step* expected = snapshots.redo();
                    const EditHistory::Edit* redone = edited.redo();
                    trail += 'R';
                    ASSERT_EQ(redone == nullptr, expected == nullptr)
                        << "seed " << seed << " after " << trail;
                    if (expected != nullptr) {
                        text = expected->after;
                        EXPECT_EQ(show(edited.selection()), show(expected->selectionAfter))
                            << "seed " << seed << " after " << trail;
                    }
                }
            }
            ASSERT_TRUE(edited.table().equals(text))
                << "seed " << seed << " after " << trail << ": \"" << show(edited.text())
                << "\", expected \"" << show(text) << "\"";
            ASSERT_EQ(edited.history().canUndo(), snapshots.canUndo())
                << "seed " << seed << " after " << trail;
            ASSERT_EQ(edited.history().canRedo(), snapshots.canRedo())
                << "seed " << seed << " after " << trail;
        }
        // All the way back to the original, and forward to the last step.
        while (const SnapshotHistory::Step* expected = snapshots.undo()) {
            ASSERT_NE(edited.undo(), nullptr) << "seed " << seed;
            ASSERT_TRUE(edited.table().equals(expected->before)) << "seed " << seed;
        }
        EXPECT_EQ(edited.undo(), nullptr) << "seed " << seed;
        Rng check(seed);
        ASSERT_TRUE(same(edited.table(), original, check)) << "seed " << seed;
        text = original;
        while (const SnapshotHistory::Step* expected = snapshots.redo()) {
            ASSERT_NE(edited.redo(), nullptr) << "seed " << seed;
            ASSERT_TRUE(edited.table().equals(expected->after)) << "seed " << seed;
            text = expected->after;
        }
        EXPECT_EQ(edited.redo(), nullptr) << "seed " << seed;
        ASSERT_TRUE(same(edited.table(), text, check)) << "seed " << seed;
    }
}

} // namespace
