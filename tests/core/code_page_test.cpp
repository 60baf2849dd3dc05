/*
 * Checks how a code page is chosen, from a locale name, the locale variables or a variable of the
 * program's own, and how bytes are then read in it. The single-byte pages are compared with ICU
 * byte by byte, and UTF-8 with the repair of element texts. A Reader keeps an unfinished character
 * from one call to the next, so the tests cut the same bytes in many places and expect the text of
 * one whole reading. The call for the last block has to say that it is the last, or an unfinished
 * sequence would not be reported.
 */
#include "base64.h"
#include "base64_text.h"
#include "code_page.h"
#include "code_page_text.h"
#include "entry_text.h"
#include "icu_adapter.h"
#include "icu_byte_table.h"
#include "reference_base64.h"
#include "scoped_environment.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

using yrt::CodePage;
using yrt::test::ScopedEnvironment;
using yrt::test::toUtf16;

namespace {

// The variables a locale can come from. The tests of the program's own variable clear these three
// first, so the machine's locale cannot change the outcome.
const char* const kLocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

// A locale name as the environment would spell it, with the code page number expected for it.
struct LocaleCase {
    const char* locale;
    int codePage;
};

// Shows the locale and the number it should give, since the test name has its punctuation
// replaced.
void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.locale << " -> " << c.codePage;
}

// "sr_RS@latin" as 8_sr_RS_latin: test names take letters, digits and "_",
// and the row number keeps them apart and the empty locale named.
std::string localeTestName(const testing::TestParamInfo<LocaleCase>& info) {
    // The row number comes first, so "C.UTF-8" in row 2 becomes 2_C_UTF_8. It also keeps two
    // locales apart that differ in nothing but punctuation.
    std::string name = std::to_string(info.index) + "_" + info.param.locale;
    for (char& c : name) {
        // Plain ASCII ranges, so the answer does not depend on the C locale, and a negative char
        // is simply replaced.
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) {
            c = '_';
        }
    }
    return name;
}

class LocaleCodePages : public testing::TestWithParam<LocaleCase> {};

// Calls the mapping with the name directly, so no environment variable takes part.
TEST_P(LocaleCodePages, AsWindowsChoosesForTheLanguage) {
    EXPECT_EQ(CodePage::numberForLocale(GetParam().locale), GetParam().codePage);
}

// The later rows show which part of a name counts. "sr_RS@latin" gives 1250, but "sr_latin" stays
// at 1251 because the script is read after "@". "zh_TWN" and "zh.UTF-8@TW" stay at 936, as only
// the whole territory TW gives 950. "srp_RS" does not count as "sr", and a name without a known
// language falls to 1252.
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleCodePages,
    testing::Values(
        LocaleCase{"C", 1252}, LocaleCase{"POSIX", 1252}, LocaleCase{"C.UTF-8", 1252},
        LocaleCase{"en_US.UTF-8", 1252}, LocaleCase{"de_DE@euro", 1252},
        LocaleCase{"cs_CZ.UTF-8", 1250}, LocaleCase{"pl_PL", 1250}, LocaleCase{"bs_BA", 1250},
        LocaleCase{"sr_RS@latin", 1250}, LocaleCase{"sr_RS.UTF-8", 1251},
        LocaleCase{"ru_RU.UTF-8", 1251}, LocaleCase{"uk_UA", 1251}, LocaleCase{"el_GR", 1253},
        LocaleCase{"tr_TR", 1254}, LocaleCase{"az_AZ", 1254}, LocaleCase{"he_IL", 1255},
        LocaleCase{"yi_US", 1255}, LocaleCase{"ar_EG", 1256}, LocaleCase{"fa_IR", 1256},
        LocaleCase{"lt_LT", 1257}, LocaleCase{"vi_VN", 1258}, LocaleCase{"th_TH", 874},
        LocaleCase{"ja_JP.UTF-8", 932}, LocaleCase{"zh_CN.UTF-8", 936}, LocaleCase{"zh_SG", 936},
        LocaleCase{"zh_TW", 950}, LocaleCase{"zh_HK.UTF-8", 950}, LocaleCase{"ko_KR.EUC-KR", 949},
        // Every other language of the table, and what only
        // matches a row whole.
        LocaleCase{"hu_HU", 1250}, LocaleCase{"ro_RO", 1250}, LocaleCase{"hr_HR", 1250},
        LocaleCase{"sk_SK", 1250}, LocaleCase{"sl_SI", 1250}, LocaleCase{"sq_AL", 1250},
        LocaleCase{"be_BY", 1251}, LocaleCase{"bg_BG", 1251}, LocaleCase{"mk_MK", 1251},
        LocaleCase{"kk_KZ", 1251}, LocaleCase{"ky_KG", 1251}, LocaleCase{"tt_RU", 1251},
        LocaleCase{"mn_MN", 1251}, LocaleCase{"uz_UZ", 1254}, LocaleCase{"ur_PK", 1256},
        LocaleCase{"et_EE", 1257}, LocaleCase{"lv_LV", 1257}, LocaleCase{"zh_MO", 950},
        LocaleCase{"zh", 936}, LocaleCase{"zh_TWN", 936}, LocaleCase{"zh.UTF-8@TW", 936},
        LocaleCase{"sr@latin", 1250}, LocaleCase{"sr_RS@cyrillic", 1251},
        LocaleCase{"sr_RS.UTF-8@latin", 1250}, LocaleCase{"sr_latin", 1251},
        LocaleCase{"srp_RS", 1252}, LocaleCase{"", 1252}, LocaleCase{"_CZ", 1252}),
    localeTestName);

// The three variables name languages with different pages, so the number shows which one was read.
// Each step removes the strongest that is left: 932 from LC_ALL, 1253 from LC_CTYPE, 1251 from
// LANG, and 1252 when none is set.
TEST(CodePages, SystemLocaleComesFromLcAllThenLcCtypeThenLang) {
    ScopedEnvironment environment;
    environment.set("LANG", "ru_RU.UTF-8");
    environment.set("LC_CTYPE", "el_GR.UTF-8");
    environment.set("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(CodePage::systemNumber(), 932);
    environment.unset("LC_ALL");
    EXPECT_EQ(CodePage::systemNumber(), 1253);
    environment.unset("LC_CTYPE");
    EXPECT_EQ(CodePage::systemNumber(), 1251);
    environment.unset("LANG");
    EXPECT_EQ(CodePage::systemNumber(), 1252);
}

// One sample for a page shows that its own table is in use; the loops below cover what the pages
// share and which numbers are refused.
TEST(CodePages, BytesReadAsWindowsReadsThem) {
    // 0x80 is the euro sign in this page, and 0x81, which has no character, is read as U+0081
    // instead of a replacement character.
    EXPECT_EQ(toUtf16(CodePage(1252), "\xE9\x80\x81"), u"\u00E9\u20AC\u0081");
    EXPECT_EQ(toUtf16(CodePage(1250), "\xE8"), u"\u010D");
    EXPECT_EQ(toUtf16(CodePage(1251), "\xC0"), u"\u0410");
    EXPECT_EQ(toUtf16(CodePage(874), "\xA1"), u"\u0E01");
    // One and two byte characters mixed: 0x82 0xA0 make one character, while 0xB1 stands alone as
    // a half-width letter. Four bytes after all give three units.
    EXPECT_EQ(toUtf16(CodePage(932), "a\x82\xA0\xB1"), u"a\u3042\uFF71");
    EXPECT_EQ(toUtf16(CodePage(936), "\xC4\xE3"), u"\u4F60");
    EXPECT_EQ(toUtf16(CodePage(949), "\xB0\xA1"), u"\uAC00");
    // The second byte, 0x40, is "@" in ASCII. It has to be taken as part of the character and must
    // not come out by itself.
    EXPECT_EQ(toUtf16(CodePage(950), "\xA4\x40"), u"\u4E00");
    // Both strings are given a length, because a literal alone would end at the zero byte and the
    // test would not see it.
    EXPECT_EQ(toUtf16(CodePage(1252), std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    // The text has a backslash and a tilde in it since some tables for East Asian pages read 0x5C
    // and 0x7E as other characters.
    for (int number :
         {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 65001}) {
        EXPECT_TRUE(CodePage::supported(number)) << number;
        EXPECT_EQ(toUtf16(CodePage(number), "ASCII 0-9 {}\\~"), u"ASCII 0-9 {}\\~") << number;
    }
    // The numbers just outside the supported ones are here: 1249 and 1259 around 1250 to 1258,
    // 65000 and 65002 around 65001. The constructor has to refuse the same numbers as supported
    // does.
    for (int number : {0, 437, 1200, 1249, 1259, 28591, 65000, 65002, -1252}) {
        EXPECT_FALSE(CodePage::supported(number)) << number;
        EXPECT_THROW(CodePage{number}, std::invalid_argument) << number;
    }
}

// The two readings of a single-byte page, each byte read alone by ICU in a
// loop of the test's own: the file's declared encoding keeps what a
// substituting converter gives, U+FFFD for an unmapped byte; the ANSI code
// page reads that byte as the character of its own number.
TEST(CodePages, SingleByteTablesDifferOnlyInUnmappedBytes) {
    // Only pages where each byte is a character by itself; the double-byte pages and UTF-8 cannot
    // be described by a table of 256 units.
    for (int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        const std::string name = "windows-" + std::to_string(number);
        const yrt::Converter substituting = yrt::openSubstitutingConverter(name.c_str());
        const auto declared =
            yrt::readEachByte(substituting.get(), yrt::UnmappedByte::AsConverterReads);
        // The table is an optional and is read in the loop below, so the test has to stop here
        // when there is none.
        ASSERT_TRUE(declared.has_value()) << name;
        const CodePage page(number);
        for (int byte = 0; byte < 256; ++byte) {
            const char in = static_cast<char>(byte);
            const char* source = &in;
            UChar units[4] = {};
            UChar* target = units;
            UErrorCode status = U_ZERO_ERROR;
            // Clears whatever state the byte before left in the converter, so each byte is read as
            // if it came alone.
            ucnv_resetToUnicode(substituting.get());
            // The flush argument is 1: the single byte is the whole input, so the converter may
            // not wait for more.
            ucnv_toUnicode(substituting.get(), &target, units + 4, &source, source + 1, nullptr, 1,
                           &status);
            // Exactly one unit must come out, or units[0] would not stand for the byte. The room
            // of four lets a longer result be noticed instead of overflowing.
            ASSERT_TRUE(U_SUCCESS(status) && target == units + 1) << name << " byte " << byte;
            EXPECT_EQ((*declared)[static_cast<std::size_t>(byte)], units[0])
                << name << " byte " << byte;
            // The one difference between the two readings. Where the converter gives U+FFFD for
            // byte 0xDB, say, the declared table keeps U+FFFD and the code page gives U+00DB; all
            // other bytes must agree.
            const char16_t expected = units[0] == 0xFFFD ? static_cast<char16_t>(byte) : units[0];
            EXPECT_EQ(page.unitOfByte(static_cast<unsigned char>(byte)), expected)
                << name << " byte " << byte;
            // The same byte through the Reader, so that the table lookup and the reading of whole
            // strings cannot drift apart.
            EXPECT_EQ(toUtf16(page, std::string(1, in)), std::u16string(1, expected))
                << name << " byte " << byte;
        }
    }
}

// 0x82 opens a two-byte character and ends the first block. The Reader has to hold it back and
// join it with 0xA0 from the next one; treated alone, both bytes would come out wrong.
TEST(CodePages, DoubleByteCharacterSplitBetweenBlocks) {
    const CodePage page(932);
    CodePage::Reader reader(page);
    const unsigned char first[] = {'a', 0x82};
    const unsigned char second[] = {0xA0, 'b'};
    char16_t out[8] = {};
    // The false says that more bytes follow. The second read continues behind the units already
    // written, and its true closes the text.
    std::size_t n = reader.read(first, false, out);
    n += reader.read(second, true, out + n);
    EXPECT_EQ(std::u16string(out, n), u"a\u3042b");
}

// UTF-8 as the ANSI code page.

const std::u16string R = u"\uFFFD";

// The bytes, and the text they must give, both as strings with a length, because one row holds a
// zero byte.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u16string text;
};

// Prints only the name, as the bytes of many rows are no valid text.
void PrintTo(const Utf8Case& c, std::ostream* out) {
    *out << c.name;
}

class Utf8CodePage : public testing::TestWithParam<Utf8Case> {};

// Reads bytes with one Reader in blocks that end at the given offsets,
// checking the room each read may take.
std::u16string readInBlocks(const CodePage& page, const std::string& bytes,
                            const std::vector<std::size_t>& ends) {
    // One Reader for all blocks: the bytes of a cut sequence live in it between the calls, so a
    // new one for each block would lose them.
    CodePage::Reader reader(page);
    std::u16string text(bytes.size() + 1, u'\0');
    std::size_t written = 0;
    std::size_t start = 0;
    // Runs once more than there are ends, for the block from the last end to the end of the bytes.
    // With 5 bytes and the end 2, the blocks are 0 to 2 and 2 to 5. The ends must not fall and
    // must not pass the size, or end - start would wrap around.
    for (std::size_t i = 0; i <= ends.size(); ++i) {
        const std::size_t end = i < ends.size() ? ends[i] : bytes.size();
        const std::span<const unsigned char> block(
            reinterpret_cast<const unsigned char*>(bytes.data()) + start, end - start);
        // A block may give one unit more than it has bytes: when the last byte of a four-byte
        // sequence comes alone, that single byte yields a surrogate pair. The separate buffer
        // holds exactly that much.
        std::u16string room(block.size() + 1, u'\0');
        const std::size_t units = reader.read(block, i == ends.size(), room.data());
        EXPECT_LE(units, block.size() + 1) << "block " << i;
        // Replaces as many units as it writes, so the text keeps its size until the resize below.
        text.replace(written, units, room, 0, units);
        written += units;
        start = end;
    }
    text.resize(written);
    return text;
}

// Checks the whole reading against the row, then that the repair of the same bytes gives the same
// text in UTF-8, so the two places that replace broken sequences cannot come to differ.
TEST_P(Utf8CodePage, ReadsAsUtf8WithOneReplacementPerMaximalSubpart) {
    const CodePage page(65001);
    const Utf8Case& c = GetParam();
    EXPECT_EQ(toUtf16(page, c.bytes), c.text);
    // The same rule as the repair of element texts.
    std::string repaired = c.bytes;
    yrt::utf8::repair(repaired);
    EXPECT_EQ(yrt::utf8::fromUtf16(c.text), repaired);
}

TEST_P(Utf8CodePage, BlockEndsAnywhereReadTheSameAsTheWhole) {
    const CodePage page(65001);
    const Utf8Case& c = GetParam();
    // Both ends are included: a split at 0 gives an empty first block, and one at the full size an
    // empty last block, which still has to bring out a sequence left unfinished.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
        EXPECT_EQ(readInBlocks(page, c.bytes, {split}), c.text) << "split at " << split;
    }
    std::vector<std::size_t> everyByte;
    // Ends at 0, 1, 2 and so on up to the size make blocks of one byte, so a four-byte character
    // has to be carried through three calls before it comes out.
    for (std::size_t end = 0; end <= c.bytes.size(); ++end) {
        everyByte.push_back(end); // empty blocks too, first and last
    }
    EXPECT_EQ(readInBlocks(page, c.bytes, everyByte), c.text) << "one byte a block";
}

const std::string kLong(40, 'a'); // past the sixteen-byte ASCII steps
const std::u16string kLongText(40, u'a');

// The broken rows show how many replacements a sequence gets. E2 82 is a good beginning cut short
// and gives one. ED A0 80 gives three, since A0 may not follow ED and no byte continues another.
// F0 9F C3 A9 gives one for the cut beginning and then reads the valid character after it.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8CodePage,
    testing::Values(
        Utf8Case{"empty", "", u""}, Utf8Case{"ascii", "plain text", u"plain text"},
        Utf8Case{"zero_byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        Utf8Case{"two_bytes", "\xC3\xA9", u"\u00E9"},
        Utf8Case{"three_bytes", "\xE2\x82\xAC", u"\u20AC"},
        Utf8Case{"four_bytes_as_a_pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        Utf8Case{"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        Utf8Case{"byte_order_mark_kept", "\xEF\xBB\xBFx", u"\uFEFFx"},
        Utf8Case{"literal_replacement", "\xEF\xBF\xBD", R},
        Utf8Case{"mixed_after_long_ascii", kLong + "\xC3\xA9" + kLong + "\xF0\x9F\x98\x80",
                 kLongText + u"\u00E9" + kLongText + u"\U0001F600"},
        Utf8Case{"lone_continuation", "a\x80z", u"a" + R + u"z"},
        Utf8Case{"lone_lead_at_end", "a\xC3", u"a" + R},
        Utf8Case{"lone_lead_before_ascii", "\xC3z", R + u"z"},
        Utf8Case{"truncated_three", "\xE2\x82", R},
        Utf8Case{"truncated_three_before_ascii", "\xE2\x82z", R + u"z"},
        Utf8Case{"truncated_four", "\xF0\x9F\x98", R},
        Utf8Case{"truncated_then_valid", "\xF0\x9F\xC3\xA9", R + u"\u00E9"},
        Utf8Case{"surrogate", "\xED\xA0\x80", R + R + R},
        Utf8Case{"overlong_two", "\xC0\x80", R + R},
        Utf8Case{"overlong_three", "\xE0\x80\xAF", R + R + R},
        Utf8Case{"beyond_10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        Utf8Case{"byte_FF", "\xFF", R}, Utf8Case{"byte_F5", "\xF5\x80", R + R},
        Utf8Case{"invalid_after_long_ascii", kLong + "\xFE" + kLong, kLongText + R + kLongText}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

// Random byte strings, mostly of the bytes that start, continue or break a
// sequence: reading in random blocks equals reading the whole, and the whole
// equals the repair of element texts.
TEST(Utf8CodePageRandom, BlocksWholeAndRepairAgree) {
    const CodePage page(65001);
    // Next to "a" and zero, these are the edges of the ranges UTF-8 allows: 8F, 90, 9F and A0 are
    // where the second byte turns valid or invalid after E0, ED, F0 or F4. Uniformly random bytes
    // would seldom meet these cases.
    const unsigned char alphabet[] = {'a',  0x00, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                      0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(20240229);
    for (int round = 0; round < 2000; ++round) {
        // From 0 to 23 bytes, so the empty string is drawn as well.
        std::string bytes(random() % 24, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(alphabet[random() % sizeof alphabet]);
        }
        std::vector<std::size_t> ends;
        // A step of 0 repeats an end and so makes an empty block in the middle. The ends never
        // fall, as readInBlocks needs, and the loop finishes once the other steps have passed the
        // size.
        for (std::size_t at = 0; at < bytes.size(); at += random() % 4) {
            ends.push_back(at);
        }
        const std::u16string whole = toUtf16(page, bytes);
        std::string repaired = bytes;
        yrt::utf8::repair(repaired);
        // Ties the whole reading to the repair first; the reading in blocks is then compared with
        // a text already known to agree.
        ASSERT_EQ(yrt::utf8::fromUtf16(whole), repaired) << testing::PrintToString(bytes);
        ASSERT_EQ(readInBlocks(page, bytes, ends), whole) << testing::PrintToString(bytes);
    }
}

// The decoder hands its output on in blocks: a sequence it cuts in two
// still reads as one character, wherever in the sequence the cut falls.
TEST(Utf8CodePageDecoding, SequencesCutByTheDecodersBlocks) {
    const CodePage page(65001);
    const std::string emoji = "\xF0\x9F\x98\x80";
    // Enough characters to pass the decoder's output block: the division may round down by less
    // than one character, and the 2 more take the content past the edge.
    const std::size_t count = yrt::Base64Decoder::kOutputBlock / emoji.size() + 2;
    // Each added "x" moves the characters by one byte against the decoder's blocks. With 0 to 3 of
    // them, a cut at a fixed place falls at each of the four offsets of a four-byte character.
    for (std::size_t pad = 0; pad < emoji.size(); ++pad) {
        std::string content(pad, 'x');
        std::u16string expected(pad, u'x');
        for (std::size_t i = 0; i < count; ++i) {
            content += emoji;
            expected += u"\U0001F600";
        }
        // A broken sequence too, past the first block.
        content += "\xE2\x82z";
        // E2 82 is cut short by the "z", so it gives one replacement and the letter itself is
        // kept.
        expected += R + u"z";
        std::u16string decoded;
        // The reference does the encoding, so the only product code at work is the decoder and the
        // Reader it feeds.
        ASSERT_TRUE(yrt::test::Base64Decode(yrt::reference::encodeBase64(content), decoded, page))
            << pad;
        EXPECT_TRUE(decoded == expected) << "padded by " << pad; // no megabytes of output
    }
}

// YRT_CODE_PAGE: a supported number wins over the locale; anything else is
// ignored, the value kept for the program to tell about (yrtcat's words
// for it are held in tests/cli/messages_test.cpp, on the same values).

struct ChoiceCase {
    // Used as the test's name, so letters, digits and underscores only.
    const char* name;
    const char* value; // nullptr: unset
    int number;
    // True when the value is refused and must be handed back as it was. It has to be false where
    // value is nullptr, because the test builds a string from value when this is set.
    bool ignored;
};

// The name alone; one value has a line break in it.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class CodePageVariable : public testing::TestWithParam<ChoiceCase> {};

// Asks twice, once with the value passed in and once through the environment, and expects the same
// number and the same ignored value.
TEST_P(CodePageVariable, SupportedNumberOrLocaleWithTheValueIgnored) {
    ScopedEnvironment environment;
    // Clears all three variables before one is set, so that the fallback comes from the line below
    // and not from the machine.
    for (const char* name : kLocaleVariables) {
        environment.unset(name);
    }
    environment.set("LC_ALL", "ru_RU.UTF-8"); // the locale says 1251
    const ChoiceCase& c = GetParam();
    const std::optional<std::string> ignored =
        c.ignored ? std::optional<std::string>(c.value) : std::nullopt;
    // The locale is set by now, and has to be: with a refused, empty or unset value the number
    // comes from it.
    const yrt::CodePageChoice choice = CodePage::choose(c.value);
    EXPECT_EQ(choice.number, c.number);
    EXPECT_EQ(choice.ignored, ignored);
    // The same answer from the environment.
    environment.set(CodePage::kVariable, c.value);
    // Must come after the variable is set. The locale still says 1251, so a row expecting another
    // number fails if the variable is not read.
    const yrt::CodePageChoice fromEnvironment = CodePage::fromEnvironment();
    EXPECT_EQ(fromEnvironment.number, c.number);
    EXPECT_EQ(fromEnvironment.ignored, ignored);
}

// An empty value counts as unset, so nothing is reported as ignored. The digits are read as
// decimal, so "01253" gives 1253 and not an octal number. A sign, a blank or trailing text makes
// the whole value invalid: "1252x" does not count as 1252. The twenty nines do not fit into 64
// bits and must be refused instead of wrapping to some other number.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageVariable,
    testing::Values(
        ChoiceCase{"unset", nullptr, 1251, false}, ChoiceCase{"empty", "", 1251, false},
        ChoiceCase{"utf8", "65001", 65001, false},
        ChoiceCase{"central_european", "1250", 1250, false},
        ChoiceCase{"japanese", "932", 932, false}, ChoiceCase{"leading_zero", "01253", 1253, false},
        ChoiceCase{"word", "xyz", 1251, true}, ChoiceCase{"unsupported", "437", 1251, true},
        ChoiceCase{"trailing_text", "1252x", 1251, true},
        ChoiceCase{"blank_before", " 1252", 1251, true},
        ChoiceCase{"plus_sign", "+1252", 1251, true}, ChoiceCase{"minus_sign", "-1252", 1251, true},
        ChoiceCase{"too_large", "99999999999999999999", 1251, true},
        ChoiceCase{"line_break_kept_out_of_the_line", "12\n52", 1251, true}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

} // namespace
