#include "test_support.h"
#include "text_encoding.h"
#include "xml_reader.h"

#include <gtest/gtest.h>

#include <string>

using namespace yrt;

namespace {

std::string converted(std::string_view bytes, const Encoding& encoding) {
    const ByteBuffer out = convertToUtf8(bytes, encoding);
    return {out.data(), out.size()};
}

TEST(Encodings, EveryDeclaredNameOpensAndConvertsAscii) {
    for (const DeclaredEncoding& entry : declaredEncodings()) {
        for (const bool bigEndian : {false, true}) {
            const auto encoding = encodingForDeclaredName(entry.name, bigEndian);
            ASSERT_TRUE(encoding.has_value()) << entry.name;
            if (encoding->unitWidth == 2) {
                const std::string ascii =
                    bigEndian ? std::string("\0a\0b", 4) : std::string("a\0b\0", 4);
                EXPECT_EQ(converted(ascii, *encoding), "ab") << entry.name;
            } else {
                EXPECT_EQ(converted("<a>", *encoding), "<a>") << entry.name;
            }
        }
    }
}

TEST(Encodings, DeclaredNamesCompareWithoutCaseAndOthersAreUnknown) {
    EXPECT_TRUE(encodingForDeclaredName("WINDOWS-1250", false).has_value());
    EXPECT_TRUE(encodingForDeclaredName("Shift-JIS", false).has_value());
    EXPECT_TRUE(encodingForDeclaredName("UTF-8", false).has_value());
    for (const char* unknown : {"latin1", "utf8", "shift_jis", "windows-1249", "iso-8859-10",
                                "us-ascii", "utf-32", " utf-8", ""}) {
        EXPECT_FALSE(encodingForDeclaredName(unknown, false).has_value()) << unknown;
    }
}

TEST(Encodings, ByteOrderMarksInTheirOrder) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view bytes;
        const char* icuName; // nullptr: UTF-8
        std::size_t length;
    };
    for (const Case& c :
         {Case{"\xFF\xFE\x00\x00<"sv, "UTF-32LE", 4}, Case{"\xFF\xFE<\x00"sv, "UTF-16LE", 2},
          Case{"\xFE\xFF\x00<"sv, "UTF-16BE", 2}, Case{"\xEF\xBB\xBF<"sv, nullptr, 3},
          Case{"<a/>"sv, nullptr, 0}, Case{"\x00\x00\xFE\xFF"sv, nullptr, 0},
          Case{""sv, nullptr, 0}}) {
        const ByteOrderMark mark = detectByteOrderMark(c.bytes);
        EXPECT_EQ(mark.length, c.length);
        if (c.icuName == nullptr) {
            EXPECT_EQ(mark.encoding.kind, Encoding::Kind::Utf8);
        } else {
            EXPECT_STREQ(mark.encoding.icuName, c.icuName);
        }
    }
}

struct LegacyCase {
    const char* name;
    std::string bytes;
    std::string utf8;
};

class LegacyEncodings : public testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyEncodings, DecodeAsTheirCodePagesDo) {
    const auto encoding = encodingForDeclaredName(GetParam().name, false);
    ASSERT_TRUE(encoding.has_value());
    EXPECT_EQ(converted(GetParam().bytes, *encoding), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LegacyEncodings,
    testing::Values(LegacyCase{"windows-1250", "\xE8", "\xC4\x8D"}, // U+010D
                    LegacyCase{"windows-1251", "\xC0", "\xD0\x90"}, // U+0410
                    LegacyCase{"windows-1252", "\x80\xE9", "\xE2\x82\xAC\xC3\xA9"},
                    LegacyCase{"windows-1253", "\xD2", "\xEF\xBF\xBD"}, // unassigned: U+FFFD
                    LegacyCase{"iso-8859-1", "\xE9", "\xC3\xA9"},
                    LegacyCase{"iso-8859-5", "\xB0", "\xD0\x90"},
                    LegacyCase{"iso-8859-9", "\xFD", "\xC4\xB1"}, // U+0131
                    LegacyCase{"shift-jis", "\x5C", "\\"},        // code page 932, not JIS yen
                    LegacyCase{"shift-jis", "\x81\x60", "\xEF\xBD\x9E"}, // U+FF5E
                    LegacyCase{"shift-jis", "\x87\x40", "\xE2\x91\xA0"}, // U+2460
                    LegacyCase{"shift-jis", "\xB1", "\xEF\xBD\xB1"},     // half-width katakana
                    LegacyCase{"shift-jis", "\x82\xA0", "\xE3\x81\x82"}, // U+3042
                    LegacyCase{"euc-jp", "\xA4\xA2", "\xE3\x81\x82"},
                    LegacyCase{"euc-jp", "\x8E\xB1", "\xEF\xBD\xB1"},
                    LegacyCase{"iso-2022-jp", "a\x1B$B$\"\x1B(Bb",
                               "a\xE3\x81\x82"
                               "b"},
                    LegacyCase{"iso-2022-jp", "\x1B(I1\x1B(B", "\xEF\xBD\xB1"}));

TEST(Encodings, Utf16SurrogatePairsAndLoneSurrogates) {
    const auto le = *encodingForDeclaredName("utf-16", false);
    EXPECT_EQ(converted(std::string("\x3D\xD8\x00\xDE", 4), le), "\xF0\x9F\x98\x80");
    EXPECT_EQ(converted(std::string("\x3D\xD8"
                                    "a\x00",
                                    4),
                        le),
              "\xEF\xBF\xBD"
              "a");
}

TEST(Encodings, SourceLengthOfAConvertedPrefix) {
    const auto utf16 = *encodingForDeclaredName("utf-16", false);
    const std::string bytes("a\0?\0>\0b\0", 8);
    EXPECT_EQ(sourceLengthOf(bytes, utf16, 3), 6U);
    const auto sjis = *encodingForDeclaredName("shift-jis", false);
    EXPECT_EQ(sourceLengthOf("\x82\xA0?>x", sjis, 5), 4U);
}

} // namespace
