/*
 * Checks UTF-8 repair against a table of expected bytes, and UTF-16 to UTF-8 conversion against
 * ICU. The repair cases also require that no invalid byte is left afterwards. Each UTF-16 case is
 * converted once whole and then once per cut position, with a fresh converter fed two chunks and
 * finished, so state carried between calls must not change the output.
 */
#include "utf8.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct RepairCase {
    const char* name;
    std::string input;
    std::string expected;
};

// A std::string rather than a literal, so that "a" + R + "z" and R + R concatenate.
const std::string R = "\xEF\xBF\xBD"; // U+FFFD

// GoogleTest finds this by argument-dependent lookup and shows a failing case by name with its
// bytes escaped.
void PrintTo(const RepairCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.input);
}

class Utf8Repair : public testing::TestWithParam<RepairCase> {};

TEST_P(Utf8Repair, OneReplacementPerMaximalSubpart) {
    std::string text = GetParam().input;
    yrt::utf8::repair(text);
    EXPECT_EQ(text, GetParam().expected);
    // firstInvalid gives the text's size when nothing in it is ill-formed.
    EXPECT_EQ(yrt::utf8::firstInvalid(text), text.size());
}

// E2 82 could begin a character, so both bytes become one R; in ED A0 80 the A0 may not follow ED,
// so each byte gets its own.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Repair,
    testing::Values(RepairCase{"ascii", "plain text", "plain text"},
                    RepairCase{"all lengths", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                               "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                    RepairCase{"lone continuation", "a\x80z", "a" + R + "z"},
                    RepairCase{"truncated two", "a\xC3", "a" + R},
                    RepairCase{"truncated three", "\xE2\x82z", R + "z"},
                    RepairCase{"truncated four", "\xF0\x9F\x98", R},
                    RepairCase{"overlong", "\xC0\xAF", R + R},
                    RepairCase{"overlong three", "\xE0\x80\xAF", R + R + R},
                    RepairCase{"surrogate", "\xED\xA0\x80", R + R + R},
                    RepairCase{"beyond 10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
                    RepairCase{"FF byte", "\xFF", R},
                    RepairCase{"invalid after long ascii", std::string(40, 'a') + "\xFE",
                               std::string(40, 'a') + R}),
    [](const testing::TestParamInfo<RepairCase>& info) {
        // GoogleTest allows no spaces in parameter names, so "lone continuation" becomes
        // "lone_continuation"; names must also stay unique.
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == ' ') {
                c = '_';
            }
        }
        return name;
    });

// UTF-16 with every kind of surrogate, read by ICU as the second reading
// (U+FFFD for what is unpaired), and by our pairing whole and cut in two at
// every point, as ICU's output and our UTF-16 loop hand it over in chunks.
struct Utf16Case {
    // Used unchanged as the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::u16string units;
};

class Utf16Pairing : public testing::TestWithParam<Utf16Case> {};

std::string icuUtf8(std::u16string_view units) {
    // A UTF-16 unit needs at most three bytes, a pair four for its two units; the extra byte takes
    // the terminating NUL.
    std::string out(units.size() * 3 + 1, '\0');
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, units.data(),
                       static_cast<int32_t>(units.size()), 0xFFFD, &substitutions, &status);
    // An ASSERT would not compile here, as it returns no value.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

TEST_P(Utf16Pairing, AsIcuReadsItWholeAndCutAnywhere) {
    const std::u16string& units = GetParam().units;
    const std::string expected = icuUtf8(units);
    EXPECT_EQ(yrt::utf8::fromUtf16(units), expected);
    // Cuts at 0 and at the size make one chunk empty.
    for (std::size_t cut = 0; cut <= units.size(); ++cut) {
        std::string out(units.size() * 3, '\0');
        yrt::utf8::Utf16ToUtf8 converter;
        std::size_t length = converter.convert(units.data(), cut, out.data());
        // With "x", U+1F600, "y" cut at 2, the pair is split between the calls, yet the total must
        // be 1 + 4 + 1 = 6 bytes.
        length += converter.convert(units.data() + cut, units.size() - cut, out.data() + length);
        // Only a high surrogate at the very end is left waiting.
        const bool endsHigh = !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF;
        EXPECT_EQ(converter.pending(), endsHigh) << cut;
        // Comes after the pending check because it ends the input: a waiting high surrogate
        // becomes U+FFFD, three more bytes.
        length += converter.finish(out.data() + length);
        out.resize(length);
        EXPECT_EQ(out, expected) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf16Pairing,
    testing::Values(Utf16Case{"empty", u""}, Utf16Case{"ascii_and_bmp", u"a\u00E9\u20AC\uFFFF"},
                    Utf16Case{"pair", u"x\U0001F600y"},
                    Utf16Case{"pairs_back_to_back", u"\U00010000\U0010FFFF"},
                    Utf16Case{"high_at_end", std::u16string(u"ab") + char16_t{0xD83D}},
                    Utf16Case{"low_alone", std::u16string(u"a") + char16_t{0xDE00} + u"b"},
                    Utf16Case{"high_then_bmp", std::u16string{char16_t{0xD800}, u'\u00E9'}},
                    Utf16Case{"high_high_low",
                              std::u16string{char16_t{0xD800}, char16_t{0xDBFF}, char16_t{0xDFFF}}},
                    Utf16Case{"low_then_high", std::u16string{char16_t{0xDC00}, char16_t{0xD800}}},
                    Utf16Case{"high_then_replacement",
                              std::u16string{char16_t{0xDBFF}, char16_t{0xFFFD}}}),
    [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

} // namespace
