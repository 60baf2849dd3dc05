#include "base64.h"
#include "reference_base64.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

using yrt::decodeBase64;

namespace {

struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::string bytes;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.text);
}

class Base64Table : public testing::TestWithParam<Case> {};

TEST_P(Base64Table, DecodesOrFailsLeavingTheOutput) {
    std::string out = "untouched";
    const bool ok = decodeBase64(GetParam().text, out);
    EXPECT_EQ(ok, GetParam().ok);
    EXPECT_EQ(out, GetParam().ok ? GetParam().bytes : std::string("untouched"));
    // The plain reference reads the table the same way.
    std::string reference = "untouched";
    EXPECT_EQ(yrt::reference::decodeBase64(GetParam().text, reference), GetParam().ok);
    EXPECT_EQ(reference, out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Base64Table,
    testing::Values(
        Case{"ABC", "QUJD", true, "ABC"}, Case{"A", "QQ==", true, "A"},
        Case{"AB", "QUI=", true, "AB"}, Case{"ABCD", "QUJDRA==", true, "ABCD"},
        Case{"leftover_bits_ignored", "QR==", true, "A"},
        Case{"leftover_bits_two", "QUJ=", true, "AB"},
        Case{"padded_group_in_the_middle", "QQ==QUI=", true, "AAB"}, Case{"empty", "", true, ""},
        Case{"all_values",
             "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
             "P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9f"
             "n+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+"
             "wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/"
             "g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==",
             true,
             [] {
                 std::string s;
                 for (int i = 0; i < 256; ++i) {
                     s += static_cast<char>(i);
                 }
                 return s;
             }()},
        Case{"length_3", "QUJ", false, ""}, Case{"length_5", "QUJDR", false, ""},
        Case{"url_safe_minus", "QU-D", false, ""}, Case{"url_safe_underscore", "QU_D", false, ""},
        Case{"space", "QUJD QUJD", false, ""}, Case{"trailing_space", "QUJD ", false, ""},
        Case{"tab", "\tQUJD", false, ""}, Case{"cr", "QUJD\r\nQUJD", false, ""},
        Case{"lf", "QU\nJD", false, ""}, Case{"non_ascii", "QUJ\xC3\xA9", false, ""},
        Case{"nul", std::string("QU\0D", 4), false, ""}, Case{"pad_first", "=QUJ", false, ""},
        Case{"pad_second", "Q=JD", false, ""}, Case{"pad_third_only", "QU=D", false, ""},
        Case{"three_pads", "Q===", false, ""}, Case{"four_pads", "====", false, ""},
        Case{"bad_after_good_groups", "QUJDQUJDQUJD!UJD", false, ""}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Base64, BlockBoundariesChangeNothing) {
    std::mt19937 random(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (const std::size_t length :
         {yrt::Base64Decoder::kInputBlock - 4, yrt::Base64Decoder::kInputBlock,
          yrt::Base64Decoder::kInputBlock + 4, 2 * yrt::Base64Decoder::kInputBlock,
          3 * yrt::Base64Decoder::kInputBlock + 8}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += alphabet[random() % 64];
        }
        const std::size_t middle = length / 2 / 4 * 4; // a padded group in the middle
        text.replace(middle, 4, "QQ==");
        text[length - 1] = '=';
        std::string ours, expected;
        ASSERT_TRUE(yrt::reference::decodeBase64(text, expected));
        ASSERT_TRUE(decodeBase64(text, ours)) << length;
        EXPECT_EQ(ours, expected) << length;
        // A bad byte in the last block fails everything decoded before it.
        text[length - 5] = '*';
        std::string kept = "kept";
        EXPECT_FALSE(decodeBase64(text, kept));
        EXPECT_EQ(kept, "kept");
    }
}

TEST(Base64, LineEndsSkippedAcrossBlocks) {
    std::string lines, plain;
    for (int i = 0; i < 5000; ++i) {
        const std::string line = i % 3 == 0 ? "QUJD" : "QUJDRA==QUI=";
        plain += line;
        lines += line + (i % 2 == 0 ? "\r\n" : "\n");
    }
    std::string fromLines, fromPlain;
    yrt::Base64Decoder decoder([&](std::span<const unsigned char> block) {
        fromLines.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    ASSERT_TRUE(decoder.feed(lines, true));
    ASSERT_TRUE(decoder.finish());
    ASSERT_TRUE(decodeBase64(plain, fromPlain));
    EXPECT_EQ(fromLines, fromPlain);
}

} // namespace
