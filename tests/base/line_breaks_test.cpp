#include "line_breaks.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace {

// The three rules side by side, for every character that any of them
// counts and its neighbours: which of them ends a line there.
struct BreakRow {
    char32_t c;
    bool field;
    bool view;
    bool anyNewline;
};

constexpr BreakRow kRows[] = {
    {U'\t', false, false, false},  {U'\n', true, true, true},      {0x0B, false, false, true},
    {0x0C, false, false, true},    {U'\r', true, true, true},      {0x0E, false, false, false},
    {U' ', false, false, false},   {0x84, false, false, false},    {0x85, false, false, true},
    {0x86, false, false, false},   {0x2027, false, false, false},  {0x2028, false, false, true},
    {0x2029, false, true, true},   {0x202A, false, false, false},  {0x0A0A, false, false, false},
    {0x0D0D, false, false, false}, {0x1F600, false, false, false},
};

TEST(LineBreaks, EachRuleEndsALineWhereItSays) {
    for (const BreakRow& row : kRows) {
        const bool bmp = row.c < 0x10000;
        EXPECT_EQ(bmp && yrt::isFieldLineBreak(static_cast<char16_t>(row.c)), row.field)
            << static_cast<unsigned>(row.c);
        EXPECT_EQ(bmp && yrt::isViewLineEnd(static_cast<char16_t>(row.c)), row.view)
            << static_cast<unsigned>(row.c);
        EXPECT_EQ(yrt::isAnyNewline(row.c), row.anyNewline) << static_cast<unsigned>(row.c);
    }
}

// The UTF-8 forms against the character forms, for every character encoded
// alone, after another character and cut short.
TEST(LineBreaks, Utf8FormsReadAsTheCharacterForms) {
    for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x3000 ? 1 : 0x61) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        std::array<char, 4> bytes{};
        const std::size_t length = yrt::utf8::encode(c, bytes.data());
        const std::string alone(bytes.data(), length);
        const std::string after = "x" + alone;
        const bool view = c < 0x10000 && yrt::isViewLineEnd(static_cast<char16_t>(c));
        EXPECT_EQ(yrt::viewLineEndLength(alone, 0), view ? length : 0) << static_cast<unsigned>(c);
        EXPECT_EQ(yrt::viewLineEndLength(after, 1), view ? length : 0) << static_cast<unsigned>(c);
        EXPECT_EQ(yrt::anyNewlineLength(alone, 0), yrt::isAnyNewline(c) ? length : 0)
            << static_cast<unsigned>(c);
        EXPECT_EQ(yrt::anyNewlineLength(after, 1), yrt::isAnyNewline(c) ? length : 0)
            << static_cast<unsigned>(c);
        for (std::size_t cut = 1; cut < length; ++cut) {
            const std::string_view part(alone.data(), cut);
            EXPECT_EQ(yrt::viewLineEndLength(part, 0), 0U)
                << static_cast<unsigned>(c) << " cut " << cut;
            EXPECT_EQ(yrt::anyNewlineLength(part, 0), 0U)
                << static_cast<unsigned>(c) << " cut " << cut;
        }
    }
    // CR LF is one view line end; any newline reads its CR alone.
    EXPECT_EQ(yrt::viewLineEndLength("\r\n", 0), 2U);
    EXPECT_EQ(yrt::viewLineEndLength("\r\n", 1), 1U);
    EXPECT_EQ(yrt::anyNewlineLength("\r\n", 0), 1U);
}

} // namespace
