/*
 * Checks the byte and UTF-16 kernels against expectations worked out one element at a time, by
 * plain loops and standard algorithms. Small generators build the inputs: runs of every length up
 * to a limit, and runs with a special value written at each place in turn, so that a hit lands at
 * each offset inside a vector as well as in the leftover tail. The tests walk those inputs and
 * hand GetParam() to the kernel, so the scalar and the SSE2 path have to meet the same
 * expectation. Kernels that widen or narrow text write into an output prefilled with a mark, and
 * the units after the expected end must still hold it.
 */
#include "byte_kernels.h"
#include "unit_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using yrt::Isa;

namespace {

// Inputs in buffers of their exact size, so that the sanitizers see a read
// past the end.
using Bytes = std::vector<unsigned char>;

// The iterators convert each char to unsigned char, so bytes from 0x80 up compare as positive
// values. A literal passed here ends at its first zero byte, which is why a zero byte is given as
// a list, {0x00}, instead.
Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// base with one of the specials written at every place a unit of width
// bytes starts, one text each.
std::vector<Bytes> everyPlace(const Bytes& base, const std::vector<Bytes>& specials,
                              std::size_t width = 1) {
    std::vector<Bytes> texts;
    for (const Bytes& special : specials) {
        // The special has to fit whole: a base of 70 bytes gives 70 texts for a one-byte special
        // and 69 for a two-byte one. Since it overwrites bytes rather than being inserted, the
        // length stays that of base.
        for (std::size_t at = 0; at + special.size() <= base.size(); at += width) {
            Bytes text = base;
            std::copy(special.begin(), special.end(),
                      text.begin() + static_cast<std::ptrdiff_t>(at));
            texts.push_back(text);
        }
    }
    return texts;
}

// Runs of filler of every length up to five blocks and a little more.
std::vector<Bytes> everyLength(const Bytes& filler, std::size_t most = 84) {
    std::vector<Bytes> texts;
    // Starts at zero, so the empty text is among the inputs, and includes most itself. The count
    // is in fillers, not bytes: a four-byte filler gives texts of up to 336 bytes with the default
    // limit.
    for (std::size_t units = 0; units <= most; ++units) {
        Bytes text;
        for (std::size_t i = 0; i < units; ++i) {
            text.insert(text.end(), filler.begin(), filler.end());
        }
        texts.push_back(text);
    }
    return texts;
}

// The first list is taken by value, so callers can pass their own list and assign the result back
// to it.
std::vector<Bytes> joined(std::vector<Bytes> a, const std::vector<Bytes>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string shown(const Bytes& text) {
    return testing::PrintToString(std::string(text.begin(), text.end()));
}

// Output room around what a kernel may write, filled with a mark that
// shows what it wrote past that.
constexpr unsigned char kMark = 0xA5;

// Runs each test body once per instruction set. A body passes GetParam() on to the kernel and
// computes its expectation without it, so one expectation serves both paths.
class ByteKernels : public testing::TestWithParam<Isa> {
  protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so a kernel is not called for
        // an instruction set the build lacks.
        if (!yrt::isaAvailable(GetParam())) {
            GTEST_SKIP() << "the build has no SSE2";
        }
    }
};

// --- findEither

std::vector<Bytes> scanTexts() {
    const Bytes base(70, 'x');
    // The plain runs hold no hit, so the answer there is the end. The pairs put both wanted bytes
    // side by side, where the earlier one must win whichever argument names it. '=' and ';' are
    // the neighbours of '<', while 0xBC and 0x8D are '<' and '\r' with the top bit set, which a
    // compare that drops that bit would take for them.
    return joined(everyLength(bytesOf("x"), 130), everyPlace(base, {bytesOf("<"),
                                                                    bytesOf("&"),
                                                                    bytesOf("\r"),
                                                                    bytesOf("\n"),
                                                                    bytesOf("&<"),
                                                                    bytesOf("\n\r"),
                                                                    bytesOf("=;"),
                                                                    {0x80},
                                                                    {0xBC},
                                                                    {0x0D + 0x80},
                                                                    {0xFF}}));
}

TEST_P(ByteKernels, FindEitherFindsTheFirstOfEitherByte) {
    for (const Bytes& text : scanTexts()) {
        for (const auto& [a, b] : {std::pair{'<', '&'}, std::pair{'\r', '\n'}}) {
            // Later starts shift the scan against the vector boundaries. They also leave a special
            // at place 0 behind the start, where it must not be reported.
            for (std::size_t from = 0; from <= std::min<std::size_t>(text.size(), 3); ++from) {
                const char* begin = reinterpret_cast<const char*>(text.data());
                const char* end = begin + text.size();
                // The lambda copies a and b through initialisers because structured bindings
                // cannot be captured directly before C++20.
                const char* expected = std::find_if(
                    begin + from, end, [a = a, b = b](char c) { return c == a || c == b; });
                // Offsets are compared instead of pointers: on failure the test library would
                // print a const char* as a C string, and these buffers have no terminating zero.
                ASSERT_EQ(yrt::findEither(begin + from, end, a, b, GetParam()) - begin,
                          expected - begin)
                    << shown(text) << " from " << from;
            }
        }
    }
}

TEST_P(ByteKernels, FindAnyOfFindsTheFirstOfThreeBytes) {
    std::vector<Bytes> texts = scanTexts();
    // E2 80 A9 is one UTF-8 character, U+2029. The scan must stop at its first byte and must not
    // react to the two that follow.
    texts = joined(texts, everyPlace(Bytes(70, 'x'), {{0xE2}, {0xE2, 0x80, 0xA9}}));
    for (const Bytes& text : texts) {
        for (std::size_t from = 0; from <= std::min<std::size_t>(text.size(), 3); ++from) {
            const char* begin = reinterpret_cast<const char*>(text.data());
            const char* end = begin + text.size();
            const char* expected = std::find_if(
                begin + from, end, [](char c) { return c == '\n' || c == '\r' || c == '\xE2'; });
            ASSERT_EQ(yrt::findAnyOf(begin + from, end, '\n', '\r', '\xE2', GetParam()) - begin,
                      expected - begin)
                << shown(text) << " from " << from;
        }
    }
}

// --- ASCII blocks of UTF-16 and UTF-32

Bytes unitBytes(std::uint32_t unit, std::size_t width, bool bigEndian) {
    Bytes bytes(width);
    for (std::size_t i = 0; i < width; ++i) {
        // The shift picks which byte of the unit goes to place i. For 0x0161 in two bytes,
        // big-endian shifts by 8 and then 0 and gives 01 61; little-endian gives 61 01.
        const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
        bytes[i] = static_cast<unsigned char>((unit >> shift) & 0xFF);
    }
    return bytes;
}

// Units of ASCII with a unit that is none at every place, units that are
// ASCII up to one byte, and runs cut inside a unit.
std::vector<Bytes> unitTexts(std::size_t width, bool bigEndian,
                             const std::vector<std::uint32_t>& notAscii) {
    const Bytes a = unitBytes('a', width, bigEndian);
    std::vector<Bytes> specials;
    specials.reserve(notAscii.size() + 1);
    for (const std::uint32_t unit : notAscii) {
        specials.push_back(unitBytes(unit, width, bigEndian));
    }
    // 0x7F must be accepted, so a text with it at any place still counts as all ASCII. It pins the
    // upper bound from inside, as 0x80 does from outside.
    specials.push_back(unitBytes(0x7F, width, bigEndian)); // the last ASCII one
    std::vector<Bytes> texts = everyLength(a);
    // Lengths of exactly one, two and four blocks, and two that leave a rest: 17 units leave one
    // over and 40 leave eight.
    for (const std::size_t units : {16U, 17U, 32U, 40U, 64U}) {
        Bytes base;
        for (std::size_t i = 0; i < units; ++i) {
            base.insert(base.end(), a.begin(), a.end());
        }
        texts = joined(texts, everyPlace(base, specials, width));
        // Adds one to width - 1 stray bytes after the last whole unit. Sixteen UTF-16 units and
        // one stray byte make 33 bytes, of which 32 are to be taken.
        for (std::size_t cut = 1; cut < width; ++cut) {
            Bytes odd = base;
            odd.resize(base.size() + cut, 'a');
            texts.push_back(odd);
        }
    }
    return texts;
}

// What both kernels take: the leading blocks of sixteen units that are all
// ASCII.
std::size_t asciiBlockBytes(const Bytes& text, std::size_t width, bool bigEndian) {
    const std::size_t block = 16 * width;
    std::size_t taken = 0;
    // taken grows by whole blocks that fitted, so it never passes the size and the unsigned
    // subtraction cannot wrap.
    while (text.size() - taken >= block) {
        for (std::size_t i = taken; i < taken + block; i += width) {
            std::uint32_t unit = 0;
            for (std::size_t k = 0; k < width; ++k) {
                // Reads the unit from its most significant byte down. Little-endian 61 01 is read
                // as 01, then 61, and gives 0x0161.
                unit = (unit << 8) | text[i + (bigEndian ? k : width - 1 - k)];
            }
            if (unit >= 0x80) {
                // One unit outside ASCII rejects its whole block, including the ASCII before it.
                // With such a unit at index 20 of 40 UTF-16 units, the first block counts and the
                // answer is 32 bytes.
                return taken;
            }
        }
        taken += block;
    }
    return taken;
}

// Runs one kernel over all texts and checks both the number of input bytes it reports and what it
// wrote. The ASSERT macros return from the function they stand in, so this helper has to return
// void, and a failure ends the helper rather than the calling test.
template <class Kernel>
void expectAsciiBlocks(const std::vector<Bytes>& texts, std::size_t width, bool bigEndian,
                       Kernel&& kernel) {
    for (const Bytes& text : texts) {
        const std::size_t expected = asciiBlockBytes(text, width, bigEndian);
        // Room for every whole unit and sixteen more. The mark is not ASCII, so a converted
        // character cannot be mistaken for untouched room.
        std::vector<unsigned char> out(text.size() / width + 16, kMark);
        const std::size_t taken =
            kernel(text.data(), text.size(), reinterpret_cast<char*>(out.data()));
        ASSERT_EQ(taken, expected) << shown(text);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // An ASCII unit keeps its value in its low byte, which comes last in big-endian and
            // first in little-endian. Everything after the taken units must still be the mark, so
            // a kernel may not store a block that it then rejects.
            const unsigned char want =
                i < taken / width ? text[i * width + (bigEndian ? width - 1 : 0)] : kMark;
            ASSERT_EQ(out[i], want) << shown(text) << " output byte " << i;
        }
    }
}

TEST_P(ByteKernels, AsciiBlocksOfUtf16LittleEndian) {
    // 0x161 and 0x8061 have the byte of 'a' as their low half and 0xFF7F has 0x7F, so a check of
    // low bytes alone would accept them.
    const std::vector<std::uint32_t> notAscii = {0x80, 0xFF, 0x100, 0x161, 0x8061, 0xFF7F, 0xD800};
    expectAsciiBlocks(unitTexts(2, false, notAscii), 2, false,
                      [&](const unsigned char* s, std::size_t n, char* o) {
                          return yrt::asciiBlocksFromUtf16<false>(s, n, o, GetParam());
                      });
}

TEST_P(ByteKernels, AsciiBlocksOfUtf16BigEndian) {
    // Read in the wrong byte order, the filler 'a' becomes 0x6100, so a kernel that mixed up the
    // order would take nothing from the plain runs and miss the expected count.
    const std::vector<std::uint32_t> notAscii = {0x80, 0xFF, 0x100, 0x161, 0x8061, 0xFF7F, 0xD800};
    expectAsciiBlocks(unitTexts(2, true, notAscii), 2, true,
                      [&](const unsigned char* s, std::size_t n, char* o) {
                          return yrt::asciiBlocksFromUtf16<true>(s, n, o, GetParam());
                      });
}

TEST_P(ByteKernels, AsciiBlocksOfUtf32) {
    // The units ending in 61 differ from 'a' in one higher byte each, so every byte of the unit
    // has to take part in the check. 0x7F00007F has an ASCII value at both ends.
    const std::vector<std::uint32_t> notAscii = {0x80,       0xFF,       0x100,      0x10061,
                                                 0x01000061, 0x80000061, 0x7F00007F, 0x10FFFF};
    expectAsciiBlocks(unitTexts(4, false, notAscii), 4, false,
                      [&](const unsigned char* s, std::size_t n, char* o) {
                          return yrt::asciiBlocksFromUtf32le(s, n, o, GetParam());
                      });
}

// --- ASCII runs of single bytes

std::vector<Bytes> byteTexts() {
    const Bytes base(70, 'a');
    // Zero and 0x7F are the ends of ASCII and must pass as such. The longer specials put two other
    // bytes next to each other, and two with a single ASCII byte between them.
    std::vector<Bytes> texts = joined(
        everyLength(bytesOf("a")),
        everyPlace(base,
                   {{0x7F}, {0x80}, {0xC2}, {0xFF}, {0x00}, {0x80, 0x80}, {0xE9, 'b', 0xE8}}));
    Bytes mixed;
    for (int i = 0; i < 300; ++i) {
        // Every seventh byte is from 0x80 up, which leaves ASCII runs of six, too short to fill a
        // sixteen-byte block. Index 0 gives 0x80, index 7 gives 0x87, and index 133 wraps to 0x85.
        mixed.push_back(static_cast<unsigned char>(i % 7 == 0 ? 0x80 + i % 128 : 'a' + i % 26));
    }
    texts.push_back(mixed);
    return texts;
}

TEST_P(ByteKernels, CopyAsciiOrHandsOverEveryOtherByte) {
    // Every other byte as four: a marker, its value and the marker again.
    const auto other = [](unsigned char byte, char* o) {
        o[0] = '{';
        o[1] = static_cast<char>(byte);
        o[2] = static_cast<char>(byte);
        o[3] = '}';
        // The handler returns the place after its last byte, and the output goes on from there.
        return o + 4;
    };
    for (const Bytes& text : byteTexts()) {
        std::string expected;
        for (const unsigned char byte : text) {
            expected += byte < 0x80 ? std::string(1, static_cast<char>(byte))
                                    : std::string{'{', static_cast<char>(byte),
                                                  static_cast<char>(byte), '}'};
        }
        // Exactly the room the text gives: each byte gives at least one.
        std::vector<char> out(expected.size());
        const char* end =
            yrt::copyAsciiOr(text.data(), text.data() + text.size(), out.data(), other, GetParam());
        ASSERT_EQ(end - out.data(), static_cast<std::ptrdiff_t>(expected.size())) << shown(text);
        ASSERT_EQ(std::string(out.data(), out.size()), expected) << shown(text);
    }
}

TEST_P(ByteKernels, WidenAsciiTakesTheRunFromWhereItStands) {
    for (const Bytes& text : byteTexts()) {
        // Starts up to 17 reach past a first block of sixteen bytes, so the run also begins in the
        // middle of a block and just after one.
        for (std::size_t from = 0; from <= std::min<std::size_t>(text.size(), 17); ++from) {
            // The run may be empty: if the byte at from is not ASCII, run stays at from, and the
            // kernel must neither advance nor write.
            std::size_t run = from;
            while (run < text.size() && text[run] < 0x80) {
                ++run;
            }
            std::vector<char16_t> out(text.size() + 16, u'\uA5A5');
            std::size_t i = from;
            // The output starts at the same index as the input, so out[k] belongs to text[k]. With
            // 0x80 at 20 and from at 3, i ends at 20 and only units 3 to 19 are written; the marks
            // on both sides have to survive.
            char16_t* o = out.data() + from;
            yrt::widenAscii(text.data(), text.size(), i, o, GetParam());
            ASSERT_EQ(i, run) << shown(text) << " from " << from;
            ASSERT_EQ(o - out.data(), static_cast<std::ptrdiff_t>(run)) << shown(text);
            for (std::size_t k = 0; k < out.size(); ++k) {
                const char16_t want = k >= from && k < run ? text[k] : u'\uA5A5';
                ASSERT_EQ(out[k], want) << shown(text) << " from " << from << " unit " << k;
            }
        }
    }
}

TEST_P(ByteKernels, WidenThroughTableMapsEveryByte) {
    // ASCII as itself, the rest each to a character of its own.
    std::array<char16_t, 256> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        // Byte 0x80 maps to 0x0480 and 0xFF to 0x04FF. No two bytes share a result, so a lookup
        // with the wrong index shows up.
        table[byte] = static_cast<char16_t>(byte < 0x80 ? byte : 0x0400 + byte);
    }
    std::vector<Bytes> texts = byteTexts();
    Bytes all;
    for (int byte = 0; byte < 256; ++byte) {
        all.push_back(static_cast<unsigned char>(byte));
    }
    texts.push_back(all);
    for (const Bytes& text : texts) {
        std::vector<char16_t> out(text.size() + 16, u'\uA5A5');
        yrt::widenThroughTable(table, text.data(), text.size(), out.data(), GetParam());
        for (std::size_t k = 0; k < out.size(); ++k) {
            const char16_t want = k < text.size() ? table[text[k]] : u'\uA5A5';
            ASSERT_EQ(out[k], want) << shown(text) << " unit " << k;
        }
    }
}

// --- the bytes that keep a name from being its caption

bool suspect(unsigned char c) {
    // The argument is unsigned so that bytes from 0x80 up do not count as negative and fall under
    // the first test. That test covers zero to 0x0D; 0x0E is already no suspect.
    return c <= '\r' || c == '[' || c == '"' || c == 0xC2 || c == 0xE2;
}

TEST_P(ByteKernels, FindCaptionSuspectFindsTheFirstFromWhereTheScanStands) {
    const Bytes base(40, 'n');
    // Every byte: the suspects and their neighbours among the others.
    std::vector<Bytes> specials;
    specials.reserve(256);
    for (int byte = 0; byte < 256; ++byte) {
        specials.push_back({static_cast<unsigned char>(byte)});
    }
    std::vector<Bytes> texts = joined(everyLength(bytesOf("n"), 40), everyPlace(base, specials));
    // A suspect before where the scan starts counts for nothing.
    for (std::size_t length : {15U, 16U, 17U, 31U, 33U}) {
        // Lengths just around one and two blocks of sixteen bytes, where a scan changes between
        // whole blocks and the rest.
        texts =
            joined(texts, everyPlace(Bytes(length, 'n'), {bytesOf("["), {0xE2}, bytesOf("\t[")}));
    }
    for (const Bytes& text : texts) {
        const char* begin = reinterpret_cast<const char*>(text.data());
        const char* end = begin + text.size();
        // Unlike the scans above, this goes through every start up to the end itself, where
        // nothing is left and the answer is end. In 17 bytes with '[' at 2, a start of 2 finds it
        // and a start of 3 must give 17.
        for (std::size_t from = 0; from <= text.size(); ++from) {
            const char* expected = std::find_if(
                begin + from, end, [](char c) { return suspect(static_cast<unsigned char>(c)); });
            ASSERT_EQ(yrt::findCaptionSuspect(begin, begin + from, end, GetParam()) - begin,
                      expected - begin)
                << shown(text) << " from " << from;
        }
    }
}

// --- UTF-16 units

using Units = std::vector<char16_t>;

// Runs of filler of every length up to eleven vectors, and runs of 40 and
// 70 with each special unit at every place.
std::vector<Units> unitScanTexts(char16_t filler, const std::vector<char16_t>& specials) {
    std::vector<Units> texts;
    for (std::size_t length = 0; length <= 90; ++length) {
        texts.emplace_back(length, filler);
    }
    for (const std::size_t length : {40U, 70U}) {
        for (const char16_t special : specials) {
            for (std::size_t at = 0; at < length; ++at) {
                // Parentheses ask for length copies of filler; braces would make a text of two
                // units.
                Units text(length, filler);
                text[at] = special;
                texts.push_back(text);
            }
        }
    }
    return texts;
}

std::string shownUnits(const Units& text) {
    std::string out;
    for (const char16_t unit : text) {
        out += unit >= 0x20 && unit < 0x7F ? std::string(1, static_cast<char>(unit))
                                           : "\\u" + std::to_string(unit);
    }
    return out;
}

TEST_P(ByteKernels, FindEitherUnitFindsTheFirstOfEitherUnit) {
    // The second of each pair is the unit's byte-swapped twin or a neighbour,
    // which a byte-wise compare would mistake for it.
    const std::vector<char16_t> specials = {u'a', u'*', 0x6100, 0x0161, u'b', 0xFFFF};
    for (const Units& text : unitScanTexts(u'x', specials)) {
        for (const auto& [a, b] : {std::pair<char16_t, char16_t>{u'a', u'*'},
                                   std::pair<char16_t, char16_t>{0xFFFF, u'b'}}) {
            for (std::size_t from = 0; from <= std::min<std::size_t>(text.size(), 3); ++from) {
                const char16_t* begin = text.data();
                const char16_t* end = begin + text.size();
                const char16_t* expected = std::find_if(
                    begin + from, end, [a = a, b = b](char16_t u) { return u == a || u == b; });
                ASSERT_EQ(yrt::findEitherUnit(begin + from, end, a, b, GetParam()) - begin,
                          expected - begin)
                    << shownUnits(text) << " from " << from;
            }
        }
    }
}

TEST_P(ByteKernels, FindLastUnitFindsTheLastWithinTheRange) {
    for (const Units& text : unitScanTexts(u'x', {u' ', 0x2000, 0x0020 + 0x0100})) {
        const std::u16string_view units(text.data(), text.size());
        // to is the index of the last unit searched, so it stays below the size and the empty text
        // is passed over. The steps widen as it grows: 0 to 8 one by one, then 10, 12, 14, 16, 19.
        for (std::size_t to = 0; to < text.size(); to += 1 + to / 8) {
            // The steps shrink towards to and always land on it, so a range of one unit is tried
            // too. For to = 10, from takes 0, 4, 7, 9 and 10.
            for (std::size_t from = 0; from <= to; from += 1 + (to - from) / 3) {
                std::size_t expected = std::u16string_view::npos;
                // Both ends belong to the range. Looking at i - 1 lets the loop go down to index 0
                // without an unsigned counter wrapping below zero.
                for (std::size_t i = to + 1; i > from; --i) {
                    if (text[i - 1] == u' ') {
                        expected = i - 1;
                        break;
                    }
                }
                ASSERT_EQ(yrt::findLastUnit(units, from, to, u' ', GetParam()), expected)
                    << shownUnits(text) << " from " << from << " to " << to;
            }
        }
    }
}

TEST_P(ByteKernels, AllUnitsBetweenSeesEveryUnitOutside) {
    // Each side of both bounds, and units whose low byte alone is inside.
    const std::vector<char16_t> specials = {0x1F, 0x20, 0x7E, 0x7F, 0x0141, 0x8041, 0xFFFF, 0};
    for (const Units& text : unitScanTexts(u'a', specials)) {
        const std::u16string_view units(text.data(), text.size());
        // An empty text counts as all inside, so the kernel has to return true for it.
        const bool expected = std::all_of(text.begin(), text.end(),
                                          [](char16_t u) { return u >= 0x20 && u <= 0x7E; });
        ASSERT_EQ(yrt::allUnitsBetween(units, 0x20, 0x7E, GetParam()), expected)
            << shownUnits(text);
    }
}

TEST_P(ByteKernels, UnitsInEitherStopsAtTheFirstUnitOutsideBoth) {
    // Each side of both ranges' bounds, and units whose low byte alone is
    // inside.
    const std::vector<char16_t> specials = {0x1F,   0x20,   0x40,   0x41,   0x036F, 0x0370,
                                            0x03FF, 0x0400, 0x0335, 0x8020, 0xFFFF, 0};
    const yrt::UnitRange a{0x0370, 0x03FF};
    const yrt::UnitRange b{0x20, 0x40};
    // One filler from each range. A special from the other range must not stop the count: among 40
    // units of 0x03B1, a 0x40 at place 12 gives 40, while a 0x41 there gives 12.
    for (const char16_t filler : {char16_t{0x03B1}, u' '}) {
        for (const Units& text : unitScanTexts(filler, specials)) {
            const std::u16string_view units(text.data(), text.size());
            const auto outside = std::find_if(text.begin(), text.end(), [&](char16_t u) {
                return (u < a.low || u > a.high) && (u < b.low || u > b.high);
            });
            ASSERT_EQ(yrt::unitsInEither(units, a, b, GetParam()),
                      static_cast<std::size_t>(outside - text.begin()))
                << shownUnits(text);
        }
    }
}

TEST_P(ByteKernels, AnyUnitInSeesAUnitOfEveryRange) {
    // The array behind a named initializer_list lives as long as the list itself, so it can be
    // passed to the kernel throughout the test. The second range holds a single unit, with low
    // equal to high.
    const std::initializer_list<yrt::UnitRange> ranges = {
        {0x0590, 0x08FF}, {0x200F, 0x200F}, {0x202A, 0x202E}, {0xD802, 0xD803}};
    const std::vector<char16_t> specials = {0x058F, 0x0590, 0x08FF, 0x0900, 0x200E, 0x200F,
                                            0x2010, 0x2029, 0x202A, 0x202E, 0x202F, 0xD801,
                                            0xD802, 0xD803, 0xD804, 0x8090, 0xFFFF, 0};
    // Neither filler is in a range, so the special alone decides the answer. A plain run, and the
    // empty one, must give false.
    for (const char16_t filler : {u'a', char16_t{0x4E00}}) {
        for (const Units& text : unitScanTexts(filler, specials)) {
            const std::u16string_view units(text.data(), text.size());
            const bool expected = std::any_of(text.begin(), text.end(), [&](char16_t u) {
                return std::any_of(ranges.begin(), ranges.end(), [u](const yrt::UnitRange& r) {
                    return u >= r.low && u <= r.high;
                });
            });
            ASSERT_EQ(yrt::anyUnitIn(units, ranges, GetParam()), expected) << shownUnits(text);
        }
    }
}

TEST_P(ByteKernels, AllAsciiOrLatinLettersSeesEveryOtherUnit) {
    // Each side of every bound, the two signs among the letters, and units
    // whose low byte alone is inside.
    const std::vector<char16_t> specials = {
        0x1F, 0x20, 0x7E,  0x7F,  0xBF,  0xC0,   0xD6,   0xD7,   0xD8,   0xF6,   0xF7,
        0xF8, 0xFF, 0x100, 0x17F, 0x180, 0x01C0, 0x80E9, 0xFFFF, 0x8000, 0x0141, 0};
    // The upper bound changes the answer for some specials: 0x100, 0x0141 and 0x17F are letters up
    // to 0x17F but lie outside when the bound is 0xFF. 0x180 is outside for both.
    for (const char16_t highest : {char16_t{0xFF}, char16_t{0x17F}}) {
        for (const char16_t filler : {u'a', char16_t{0xE9}}) {
            for (const Units& text : unitScanTexts(filler, specials)) {
                const std::u16string_view units(text.data(), text.size());
                const bool expected = std::all_of(text.begin(), text.end(), [highest](char16_t u) {
                    // 0xD7 and 0xF7 are the multiplication and division signs, which sit inside
                    // the letter range and must be refused.
                    return (u >= 0x20 && u <= 0x7E) ||
                           (u >= 0xC0 && u <= highest && u != 0xD7 && u != 0xF7);
                });
                ASSERT_EQ(yrt::allAsciiOrLatinLetters(units, highest, GetParam()), expected)
                    << shownUnits(text) << " up to " << static_cast<unsigned>(highest);
            }
        }
    }
}

TEST_P(ByteKernels, AsciiAlnumWordTellsLettersAndDigitsApart) {
    // Around every letter and digit range, and units whose low byte alone
    // is a letter or digit.
    const std::vector<char16_t> specials = {u'/',   u'0',   u'9',   u':',   u'@',  u'A',  u'Z',
                                            u'[',   u'`',   u'a',   u'z',   u'{',  u' ',  0x0141,
                                            0x8030, 0xFF61, 0x00C0, 0x2030, u'\0', 0x7A00};
    std::vector<Units> words;
    for (const char16_t filler : {u'q', u'5', u'Q'}) {
        for (const char16_t special : specials) {
            // The kernel is given no length: a word is always 64 units, one for each bit of the
            // digit mask.
            for (std::size_t at = 0; at < 64; ++at) {
                Units word(64, filler);
                word[at] = special;
                words.push_back(word);
            }
        }
    }
    Units mixed(64);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        // Digits fall on the odd places, so the expected mask has every odd bit set and every even
        // one clear.
        mixed[i] = u"a0Z9m5"[i % 6];
    }
    words.push_back(mixed);
    for (const Units& word : words) {
        bool expected = true;
        std::uint64_t expectedDigits = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            const char16_t u = word[i];
            const bool digit = u >= u'0' && u <= u'9';
            const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
            expected = expected && (digit || letter);
            // Bit i stands for unit i. The flag is widened to 64 bits before the shift, since
            // shifting an int by up to 63 would be undefined.
            expectedDigits |= std::uint64_t{digit} << i;
        }
        std::uint64_t digits = 0;
        ASSERT_EQ(yrt::asciiAlnumWord(word.data(), digits, GetParam()), expected)
            << shownUnits(word);
        // The mask is only compared when all 64 units are letters or digits; for other words the
        // test leaves its value open.
        if (expected) {
            ASSERT_EQ(digits, expectedDigits) << shownUnits(word);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ByteKernels, testing::Values(Isa::Scalar, Isa::Sse2),
                         [](const testing::TestParamInfo<Isa>& info) {
                             // The suffix becomes part of the test's name, and names must be
                             // unique within the suite. A third value in the list would need a
                             // branch of its own, or it would be called sse2 as well.
                             return info.param == Isa::Scalar ? "scalar" : "sse2";
                         });

} // namespace
