#include "latin_line_breaks.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using yrt::LatinLineBreaks;
using Ranges = LatinLineBreaks::Ranges;

struct Scan {
    std::vector<std::uint64_t> words;
    Ranges unknown;
    bool operator==(const Scan&) const = default;
};

std::vector<std::uint64_t> emptyWords(std::size_t units) {
    return std::vector<std::uint64_t>(units / 64 + 2, 0);
}

bool bit(const std::vector<std::uint64_t>& words, std::size_t p) {
    return ((words[p >> 6] >> (p & 63)) & 1) != 0;
}

bool inRanges(const Ranges& ranges, std::size_t p) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [p](const auto& r) { return r.first <= p && p < r.second; });
}

Scan scanWhole(std::u16string_view text) {
    Scan scan{emptyWords(text.size()), {}};
    LatinLineBreaks scanner;
    scanner.scan(text, 0, scan.words.data(), scan.unknown);
    scanner.finish(scan.words.data());
    return scan;
}

// Scans text from position from on, with scanner and scan as they were after
// the units before it, in pieces whose sizes nextSize gives.
template <typename Sizes>
void scanOn(std::u16string_view text, std::size_t from, LatinLineBreaks& scanner, Scan& scan,
            Sizes nextSize) {
    for (std::size_t at = from; at < text.size();) {
        const std::size_t size = std::min(nextSize(), text.size() - at);
        scanner.scan(text.substr(at, size), at, scan.words.data(), scan.unknown);
        at += size;
    }
    scanner.finish(scan.words.data());
}

// Qt's answer, the second reading: whether a line may break before each unit.
std::vector<bool> qtBreaks(std::u16string_view text) {
    // Unit for unit: fromUtf16 would take a leading U+FEFF for a byte order mark.
    const QString string(reinterpret_cast<const QChar*>(text.data()),
                         static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, string);
    std::vector<bool> breaks(text.size() + 1, false);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        breaks[static_cast<std::size_t>(p)] = true;
    return breaks;
}

std::string show(std::u16string_view text) {
    std::ostringstream out;
    out << '"';
    for (const char16_t u : text) {
        if (u >= 0x20 && u < 0x7F && u != u'\\' && u != u'"')
            out << static_cast<char>(u);
        else if (u == u'\t')
            out << "\\t";
        else
            out << "\\u" << std::hex << std::setw(4) << std::setfill('0')
                << static_cast<unsigned>(u) << std::dec;
    }
    out << '"';
    return out.str();
}

// Every position the scan claims to know agrees with Qt; the unknown ranges
// are in order, merged and inside the line, and hold no bits.
testing::AssertionResult agreesWithQt(std::u16string_view text, const Scan& scan) {
    const std::size_t n = text.size();
    const std::vector<bool> qt = qtBreaks(text);
    std::size_t lastEnd = 0;
    for (std::size_t r = 0; r < scan.unknown.size(); ++r) {
        const auto [from, to] = scan.unknown[r];
        if (from >= to || to > n || (r > 0 && from <= lastEnd))
            return testing::AssertionFailure() << show(text) << ": bad unknown range " << r << " ["
                                               << from << ", " << to << ")";
        lastEnd = to;
    }
    if (bit(scan.words, 0))
        return testing::AssertionFailure() << show(text) << ": bit 0 set";
    for (std::size_t p = n; p < scan.words.size() * 64; ++p) {
        if (bit(scan.words, p))
            return testing::AssertionFailure() << show(text) << ": bit " << p << " past the end";
    }
    for (std::size_t p = 1; p < n; ++p) {
        const bool unknown = inRanges(scan.unknown, p);
        if (unknown && bit(scan.words, p))
            return testing::AssertionFailure()
                   << show(text) << ": unknown position " << p << " has a bit";
        if (!unknown && bit(scan.words, p) != qt[p])
            return testing::AssertionFailure()
                   << show(text) << ": at " << p << " Qt says " << (qt[p] ? "break" : "no break")
                   << ", the scan " << (bit(scan.words, p) ? "break" : "no break");
    }
    return testing::AssertionSuccess();
}

// Calls check on every string of 1 to maxLength units over alphabet; stops
// at the first that fails.
template <typename Check>
void forEveryString(std::u16string_view alphabet, std::size_t maxLength, Check check) {
    for (std::size_t length = 1; length <= maxLength; ++length) {
        std::vector<std::size_t> digits(length, 0);
        std::u16string text(length, alphabet[0]);
        for (;;) {
            if (!check(std::u16string_view(text)))
                return;
            std::size_t i = 0;
            while (i < length && ++digits[i] == alphabet.size()) {
                digits[i] = 0;
                text[i] = alphabet[0];
                ++i;
            }
            if (i == length)
                break;
            text[i] = alphabet[digits[i]];
        }
    }
}

// One of each line-break class among TAB and printable ASCII, and a second
// where being a math symbol or not makes a difference to numbers.
constexpr std::u16string_view kClassAlphabet = u"a=1 \t|!\"$+%()}-./";

// Every printable ASCII character that is not a letter or digit, and some
// that are.
constexpr std::u16string_view kFullAlphabet = u"aZ09 \t!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

TEST(LatinLineBreaksExhaustive, EveryShortStringOfTheClasses) {
    forEveryString(kClassAlphabet, 6, [](std::u16string_view text) {
        const testing::AssertionResult agrees = agreesWithQt(text, scanWhole(text));
        EXPECT_TRUE(agrees);
        return static_cast<bool>(agrees);
    });
}

// The same with Latin letters among them, of both blocks, and the two signs
// between the letters of Latin-1, which are not ours.
constexpr std::u16string_view kLatinClassAlphabet = u"a\u00E9\u017F\u00D71 (-)\"%$/.";

TEST(LatinLineBreaksExhaustive, EveryShortStringOfTheClassesWithLatinLetters) {
    forEveryString(kLatinClassAlphabet, 6, [](std::u16string_view text) {
        const testing::AssertionResult agrees = agreesWithQt(text, scanWhole(text));
        EXPECT_TRUE(agrees);
        return static_cast<bool>(agrees);
    });
}

// Every unit of Latin-1 and Latin Extended-A after and before every pair of
// the full alphabet, and between the two.
TEST(LatinLineBreaksExhaustive, EveryLatinUnitInShortContexts) {
    for (char16_t c = 0xA0; c < 0x180; ++c) {
        for (const char16_t x : kFullAlphabet) {
            for (const char16_t y : kFullAlphabet) {
                for (const std::u16string& text :
                     {std::u16string{c, x, y}, std::u16string{x, c, y}, std::u16string{x, y, c}}) {
                    const testing::AssertionResult agrees = agreesWithQt(text, scanWhole(text));
                    ASSERT_TRUE(agrees);
                }
            }
        }
    }
}

TEST(LatinLineBreaksExhaustive, EveryCharacterInShortContexts) {
    forEveryString(kFullAlphabet, 3, [](std::u16string_view text) {
        const testing::AssertionResult agrees = agreesWithQt(text, scanWhole(text));
        EXPECT_TRUE(agrees);
        return static_cast<bool>(agrees);
    });
}

// Ways of Qt's that a plain reading of the pair rules would miss, each held
// against Qt by name.
TEST(LatinLineBreaksCases, QtsOwnWays) {
    const std::u16string_view cases[] = {
        u"12 34", // spaces carry a number on
        u"1 2",   // the line's first unit starts no number
        u"x 1 2",
        u"1.5 and 1.5",
        u"x 1 2)%a b", // a closer and postfix end a number with its breaks
        u"x 1 2)a b",  // a closer and a letter end it without
        u"x (1 2) (3 4)",
        u"x $(1 2",
        u"x $( a",
        u"a 1 < 2 = 3 ~ 4", // math symbols separate like , and .
        u"a 1 | 2 ^ 3",     // others do not
        u"a 1)23 4",        // a digit after a closer starts nothing
        u"  x",             // leading spaces count as a letter before a space
        u"  (x",
        u"\t(x",
        u"a \"(\" b",
        u"a 12 34 ", // a number open at the end of the line
        u"a 12 34 -",
        u"a 12 34)",
        u"a 12 34)%",
    };
    for (const std::u16string_view text : cases)
        EXPECT_TRUE(agreesWithQt(text, scanWhole(text)));
}

// Units outside TAB and printable ASCII, by code point (lone surrogates as
// themselves).
constexpr char32_t kOtherCodePoints[] = {
    // Letters and marks, some of scripts Qt breaks by rules of their own
    0x416, 0x4E2D, 0x301, 0xAC00, 0x1100, 0x5D0, 0xE01, 0xE32, 0xE31, 0x1000, 0x102C, 0xF40, 0xF0B,
    0x1780, 0x915, 0x94D, 0x3063, 0x30FC,
    // Digits, signs and punctuation
    0x660, 0xFF10, 0xBD, 0x2212, 0x20AC, 0xB0, 0x2033, 0xFF08, 0x3002, 0x300C, 0x2014, 0x2010,
    0x2024, 0x2044, 0x203C,
    // Spaces, joiners and other invisible units
    0xA0, 0xAB, 0xBB, 0xBF, 0xD7, 0xF7, 0x3000, 0x1680, 0x200B, 0x200D, 0x2060, 0xFEFF, 0xAD,
    0xFE0F,
    // Controls, and units that end lines elsewhere
    0x1, 0x7F, 0xA, 0xB, 0xC, 0xD, 0x85, 0x2028, 0x2029,
    // Above U+FFFF, and lone surrogates
    0x1F600, 0x1F1E6, 0x1F3FB, 0x1F46A, 0xD800, 0xDC00};

// Random text, mostly of the units numbers are made of.
class TextMaker {
  public:
    explicit TextMaker(unsigned seed) : random_(seed) {}

    std::u16string ascii(std::size_t length) {
        std::u16string text;
        for (std::size_t i = 0; i < length; ++i)
            text += asciiUnit();
        return text;
    }

    // Units outside TAB and printable ASCII now and then; letters often
    // enough that what they make unknown ends.
    std::u16string mixed(std::size_t length) {
        static const std::vector<std::u16string> kOthers = [] {
            std::vector<std::u16string> others;
            for (const char32_t c : kOtherCodePoints) {
                if (c < 0x10000) {
                    others.emplace_back(1, static_cast<char16_t>(c));
                } else {
                    const char32_t above = c - 0x10000;
                    others.push_back({static_cast<char16_t>(0xD800 + (above >> 10)),
                                      static_cast<char16_t>(0xDC00 + (above & 0x3FF))});
                }
            }
            return others;
        }();
        std::u16string text;
        while (text.size() < length) {
            const unsigned pick = random_() % 100;
            if (pick < 8)
                text += kOthers[random_() % kOthers.size()];
            else if (pick < 20)
                text += static_cast<char16_t>(u'a' + random_() % 26);
            else
                text += asciiUnit();
        }
        return text;
    }

    // Digits, spaces and separators only: one long number, with no letter;
    // or, with ends, many short ones.
    std::u16string numeric(std::size_t length, bool ends = false) {
        static constexpr std::u16string_view kSeparators = u",./:<=";
        std::u16string text;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned pick = random_() % 100;
            if (pick < 60)
                text += static_cast<char16_t>(u'0' + random_() % 10);
            else if (pick < 80)
                text += u' ';
            else if (pick < 90 || !ends)
                text += kSeparators[random_() % kSeparators.size()];
            else
                text += u'!';
        }
        return text;
    }

    // Words of ASCII and Latin letters, mostly of Latin-1, among the units
    // of ascii(), and now and then a unit outside them all.
    std::u16string latin(std::size_t length) {
        std::u16string text;
        while (text.size() < length) {
            const unsigned pick = random_() % 100;
            if (pick < 2)
                text += kOthersLatin[random_() % std::size(kOthersLatin)];
            else if (pick < 30)
                text += latinLetter();
            else if (pick < 55)
                text += static_cast<char16_t>(u'a' + random_() % 26);
            else
                text += asciiUnit();
        }
        return text;
    }

    char16_t latinLetter() {
        for (;;) {
            const auto c = static_cast<char16_t>(random_() % 4 == 0 ? 0x100 + random_() % 0x80
                                                                    : 0xC0 + random_() % 0x40);
            if (c != 0xD7 && c != 0xF7)
                return c;
        }
    }

    std::size_t below(std::size_t bound) { return random_() % bound; }

  private:
    static constexpr char16_t kOthersLatin[] = {0xA0, 0xAB, 0xBB, 0xBF, 0xD7, 0xF7, 0x416, 0x301};

    char16_t asciiUnit() {
        static constexpr std::u16string_view kPunctuation = u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
        const unsigned pick = random_() % 100;
        if (pick < 35)
            return static_cast<char16_t>(u'0' + random_() % 10);
        if (pick < 55)
            return u' ';
        if (pick < 60)
            return u'\t';
        if (pick < 90)
            return kPunctuation[random_() % kPunctuation.size()];
        return static_cast<char16_t>((random_() % 2 ? u'a' : u'A') + random_() % 26);
    }

    std::mt19937 random_;
};

std::vector<std::u16string> longTexts() {
    TextMaker maker(20240611);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(maker.ascii(1000 + maker.below(4000)));
    for (int i = 0; i < 40; ++i)
        texts.push_back(maker.mixed(1000 + maker.below(4000)));
    for (int i = 0; i < 40; ++i)
        texts.push_back(maker.latin(1000 + maker.below(4000)));
    // A long start with no letter, which what follows may still make unknown.
    for (int i = 0; i < 20; ++i)
        texts.push_back(maker.numeric(maker.below(1000), i % 2 == 0) + maker.mixed(1000));
    return texts;
}

const std::vector<std::u16string>& texts() {
    static const std::vector<std::u16string> all = longTexts();
    return all;
}

TEST(LatinLineBreaksRandom, LongTextsAgreeWithQt) {
    for (const std::u16string& text : texts())
        EXPECT_TRUE(agreesWithQt(text, scanWhole(text)));
}

TEST(LatinLineBreaksRandom, ShortLatinTextsAgreeWithQt) {
    TextMaker maker(8);
    for (int i = 0; i < 20000; ++i) {
        const std::u16string text = maker.latin(1 + maker.below(12));
        const testing::AssertionResult agrees = agreesWithQt(text, scanWhole(text));
        ASSERT_TRUE(agrees);
    }
}

TEST(LatinLineBreaksRandom, ShortMixedTextsAgreeWithQt) {
    TextMaker maker(7);
    for (int i = 0; i < 20000; ++i) {
        const std::u16string text = maker.mixed(1 + maker.below(12));
        const testing::AssertionResult agrees = agreesWithQt(text, scanWhole(text));
        ASSERT_TRUE(agrees);
    }
}

// Blobs of letters and digits, as Base64 and minified data are, that the
// scan takes a word of 64 at a time: runs of digits and of letters of every
// length, across word edges, after every kind of unit that leaves a number
// open or closed, with a rare other unit between them; whole and in pieces.
TEST(LatinLineBreaksRandom, BlobsOfLettersAndDigitsAgreeWithQt) {
    std::mt19937 random(64);
    const std::u16string_view starts[] = {u"",       u"a",  u"1",  u"$",  u"(", u"12 ",     u")",
                                          u"x 1 2)", u"1)", u"a-", u"1.", u" ", u"x 12 34", u"+"};
    const std::u16string_view rare = u" +/=-.,()%$|\t";
    for (int round = 0; round < 400; ++round) {
        std::u16string text(starts[round % std::size(starts)]);
        const std::size_t length = 200 + random() % 2000;
        const unsigned digitShare = random() % 101;                          // of a hundred
        const unsigned rareShare = random() % 4 == 0 ? 0 : 1 + random() % 3; // of a thousand
        while (text.size() < length) {
            const bool digits = random() % 100 < digitShare;
            for (std::size_t run = 1 + random() % 80; run > 0; --run) {
                if (random() % 1000 < rareShare) {
                    text += rare[random() % rare.size()];
                } else if (digits) {
                    text += static_cast<char16_t>(u'0' + random() % 10);
                } else {
                    text += static_cast<char16_t>((random() % 2 ? u'a' : u'A') + random() % 26);
                }
            }
        }
        const Scan whole = scanWhole(text);
        ASSERT_TRUE(agreesWithQt(text, whole));
        // The same in pieces that cut words anywhere.
        LatinLineBreaks scanner;
        Scan pieces{emptyWords(text.size()), {}};
        scanOn(text, 0, scanner, pieces, [&random] { return std::size_t{1} + random() % 150; });
        ASSERT_EQ(pieces.words, whole.words) << show(text);
    }
}

// Which positions are unknown, by the rules the header gives.
TEST(LatinLineBreaksCases, UnknownRanges) {
    struct Case {
        std::u16string_view text;
        Ranges unknown;
    };
    const Case cases[] = {
        {u"ab \u0416 cd", {{3, 6}}},
        {u"ab 12 3\u04164 x", {{4, 11}}}, // the number open before it
        {u"ab $(\u0416 x", {{4, 8}}},     // a number with no digit yet too
        {u"ab 12 x\u0416 y", {{7, 10}}},  // not one already ended
        {u"12 (3 \u0416 x", {{0, 9}}},    // no letter before it
        {u"\u0416", {{0, 1}}},
        {u"a\u0416", {{1, 2}}},
        {u"a\u0416b\u0416c", {{1, 5}}}, // adjacent ranges merge
        {u"ab\u000Bcd", {{2, 5}}},      // c right after VT does not count
        {u"ab\u2028c d", {{2, 6}}},
        {u"ab\u000B\u0416c d", {{2, 5}}},
        // Latin letters are letters of ours: they end a range and count as
        // the line's first letter; the signs among them do not.
        {u"ab \u0416\u00E9 cd", {{3, 5}}},
        {u"ab \u0416 \u0101 cd", {{3, 6}}},
        {u"\u00E9t\u00E9 \u0416 x", {{4, 7}}},
        {u"12 \u017F 3 \u0416 x", {{6, 10}}},
        {u"ab 12 3\u00D74 x", {{4, 11}}},
        {u"ab\u000B\u00E9c d", {{2, 5}}}, // nor a Latin letter right after VT
        {u"a\u00F7\u00E9", {{1, 3}}},
        {u"a\U0001F600b 1", {{1, 4}}},
        {u"ab 1\u0085c2 d", {{4, 9}}},
        {u"ab 1\u200Dc2 d", {{4, 9}}}, // nor one right after a joiner
        {u"ab\u0001cd \u007F", {{2, 4}, {6, 7}}},
    };
    for (const Case& c : cases) {
        const Scan scan = scanWhole(c.text);
        EXPECT_EQ(scan.unknown, c.unknown) << show(c.text);
        EXPECT_TRUE(agreesWithQt(c.text, scan));
    }
}

// Before a line's first letter, a unit not ours makes all before it
// unknown; after it, only what the header says. Every printable unit and
// every unit of Latin-1 and Latin Extended-A, at eight places, so in every
// lane of a read of four units and after them.
TEST(LatinLineBreaksCases, FirstLetterOfTheLine) {
    for (char16_t c = 0x20; c < 0x180; ++c) {
        if (c >= 0x7F && c < 0xA0)
            continue; // controls
        for (std::size_t before = 0; before < 8; ++before) {
            std::u16string text(before, u' ');
            text += c;
            text += u"    \u0416 x";
            const std::size_t other = before + 5;
            const bool latin = c >= 0xC0 && c != 0xD7 && c != 0xF7;
            const bool letter = ((c | 0x20) >= u'a' && (c | 0x20) <= u'z') || latin;
            const Scan scan = scanWhole(text);
            const Ranges expected{{letter ? other : 0, text.size()}};
            EXPECT_EQ(scan.unknown, expected) << show(text);
            EXPECT_TRUE(agreesWithQt(text, scan));
        }
    }
}

TEST(LatinLineBreaksPieces, AnyPieceSizesGiveTheSameScan) {
    std::mt19937 random(99);
    const std::size_t fixedSizes[] = {1, 2, 3, 5, 63, 64, 65, 1000};
    for (const std::u16string& text : texts()) {
        const Scan whole = scanWhole(text);
        for (const std::size_t size : fixedSizes) {
            LatinLineBreaks scanner;
            Scan pieces{emptyWords(text.size()), {}};
            scanOn(text, 0, scanner, pieces, [size] { return size; });
            ASSERT_EQ(pieces, whole) << "pieces of " << size << " in " << show(text);
        }
        LatinLineBreaks scanner;
        Scan pieces{emptyWords(text.size()), {}};
        scanOn(text, 0, scanner, pieces, [&random] { return 1 + random() % 150; });
        ASSERT_EQ(pieces, whole) << "random pieces in " << show(text);
    }
}

TEST(LatinLineBreaksPieces, CopiesScanOnAlike) {
    std::mt19937 random(5);
    const auto randomSize = [&random] { return 1 + random() % 100; };
    for (const std::u16string& text : texts()) {
        const Scan whole = scanWhole(text);
        struct Copy {
            std::size_t at;
            LatinLineBreaks scanner;
            Scan scan;
        };
        std::vector<Copy> copies;
        LatinLineBreaks scanner;
        Scan scan{emptyWords(text.size()), {}};
        for (std::size_t at = 0; at < text.size();) {
            if (random() % 4 == 0)
                copies.push_back({at, scanner, scan});
            const std::size_t size = std::min<std::size_t>(randomSize(), text.size() - at);
            scanner.scan(std::u16string_view(text).substr(at, size), at, scan.words.data(),
                         scan.unknown);
            at += size;
        }
        for (Copy& copy : copies) {
            scanOn(text, copy.at, copy.scanner, copy.scan, randomSize);
            ASSERT_EQ(copy.scan, whole) << "resumed at " << copy.at << " in " << show(text);
        }
    }
}

TEST(LatinLineBreaksPieces, SettledBitsStay) {
    std::mt19937 random(11);
    for (const std::u16string& text : texts()) {
        const Scan whole = scanWhole(text);
        LatinLineBreaks scanner;
        Scan scan{emptyWords(text.size()), {}};
        std::size_t lastSettled = 0;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t size = std::min<std::size_t>(1 + random() % 80, text.size() - at);
            scanner.scan(std::u16string_view(text).substr(at, size), at, scan.words.data(),
                         scan.unknown);
            at += size;
            const std::size_t settled = scanner.settled();
            ASSERT_LE(settled, at);
            ASSERT_GE(settled, lastSettled);
            lastSettled = settled;
            for (std::size_t p = 0; p < settled; ++p) {
                ASSERT_EQ(bit(scan.words, p), bit(whole.words, p)) << p << " in " << show(text);
                ASSERT_EQ(inRanges(scan.unknown, p), inRanges(whole.unknown, p))
                    << p << " in " << show(text);
            }
        }
        scanner.finish(scan.words.data());
        EXPECT_EQ(scanner.settled(), text.size());
        EXPECT_FALSE(scanner.hasOpenNumber());
    }
}

// After an edit, a caller scans again from a copy kept at a block boundary:
// the last one before the edit, or, when a number is open there, one at or
// before where it started. That gives what scanning the new line from its
// start gives. Long numbers, open across many blocks, and a line's letterless
// start are where a later unit changes bits far back; the endings change how
// they end.
TEST(LatinLineBreaksPieces, RescanAfterAnEditFromAnEarlierCopy) {
    static constexpr std::u16string_view kEndings[] = {
        u"",        u"a",       u")%a",      u") %", u")a", u"\u1000",
        u"\u00E9x", u"\u0416x", u"\u000Bx1", u"$",   u"(",
    };
    TextMaker maker(3);
    constexpr std::size_t kBlock = 37;
    for (int round = 0; round < 1000; ++round) {
        std::u16string start;
        switch (round % 5) {
        case 0:
            start = maker.ascii(600);
            break;
        case 1:
            start = maker.mixed(600);
            break;
        case 2:
            start = maker.numeric(600);
            break;
        case 3:
            start = maker.numeric(600, true);
            break;
        default:
            start = u"x " + maker.numeric(600);
            break;
        }
        const auto ending = [&maker] {
            return std::u16string(kEndings[maker.below(std::size(kEndings))]) + maker.ascii(50);
        };
        const std::u16string before = start + ending();
        const std::size_t edit = maker.below(start.size());
        const std::u16string after = before.substr(0, edit) + ending();

        std::vector<LatinLineBreaks> copies; // copies[b]: at b * kBlock
        LatinLineBreaks scanner;
        Scan old{emptyWords(before.size()), {}};
        for (std::size_t at = 0; at < before.size(); at += kBlock) {
            copies.push_back(scanner);
            scanner.scan(std::u16string_view(before).substr(at, kBlock), at, old.words.data(),
                         old.unknown);
        }
        scanner.finish(old.words.data());

        std::size_t block = edit / kBlock;
        if (copies[block].hasOpenNumber())
            block = copies[block].openNumberStart() / kBlock;
        const std::size_t from = block * kBlock;

        Scan scan{emptyWords(after.size()), {}};
        std::copy_n(old.words.begin(), std::min(old.words.size(), scan.words.size()),
                    scan.words.begin());
        for (std::size_t p = from; p < scan.words.size() * 64; ++p)
            scan.words[p >> 6] &= ~(std::uint64_t{1} << (p & 63));
        for (const auto& [first, end] : old.unknown) {
            if (first < from)
                scan.unknown.emplace_back(first, std::min(end, from));
        }
        LatinLineBreaks resumed = copies[block];
        scanOn(after, from, resumed, scan, [] { return kBlock; });
        ASSERT_EQ(scan, scanWhole(after))
            << "edit at " << edit << ", from " << from << " of " << show(after);
    }
}

} // namespace
