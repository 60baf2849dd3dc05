/*
 * Feeds byte strings from a table through in-place UTF-8 repair and compares the outcome with the
 * expected text, in which each maximal ill-formed piece has become one U+FFFD.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct RepairCase {
    const char* name;
    std::string input;
    std::string expected;
};

const std::string R = "\xEF\xBF\xBD"; // U+FFFD

void PrintTo(const RepairCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.input);
}

class Utf8Repair : public testing::TestWithParam<RepairCase> {};

TEST_P(Utf8Repair, OneReplacementPerMaximalSubpart) {
    std::string text = GetParam().input;
    yrt::utf8::repair(text);
    EXPECT_EQ(text, GetParam().expected);
    // firstInvalid gives the length of the text when it finds nothing ill-formed. The size is read
    // after the repair, which may lengthen the text: the one byte FF becomes three.
    EXPECT_EQ(yrt::utf8::firstInvalid(text), text.size());
}

// E2 82 begins a valid sequence, so the pair gives one replacement; 80 cannot follow E0, so E0 80
// AF gives three.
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
        std::string name = info.param.name;
        // GoogleTest allows no blanks in test names, so "all lengths" becomes "all_lengths".
        for (char& c : name) {
            if (c == ' ') {
                c = '_';
            }
        }
        return name;
    });

} // namespace
