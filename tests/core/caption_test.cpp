#include "caption.h"
#include "project_index.h"
#include "reference_caption.h"
#include "reference_key.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace yrt;

namespace {

struct CaptionCase {
    const char* label;
    std::string name;
    bool matches;
    std::string caption;
};

void PrintTo(const CaptionCase& c, std::ostream* out) {
    *out << c.label << ": " << testing::PrintToString(c.name);
}

class Captions : public testing::TestWithParam<CaptionCase> {};

// The rule as written, the pattern run on the key: the table holds the
// second reading the product is compared with.
TEST_P(Captions, TakenOutOfTheKey) {
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        const std::string key = reference::selectionKey(list, GetParam().name);
        const auto match = reference::keyCaptionMatch(key);
        EXPECT_EQ(match.has_value(), GetParam().matches);
        EXPECT_EQ(std::string(reference::keyCaption(key)), GetParam().caption);
    }
}

// The product's caption, from the name alone.
TEST_P(Captions, TakenFromTheName) {
    const auto match = nameCaptionMatch(GetParam().name);
    EXPECT_EQ(match.has_value(), GetParam().matches);
    EXPECT_EQ(std::string(nameCaption(GetParam().name)), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Captions,
    testing::Values(CaptionCase{"plain", "common.txt", true, "common.txt"},
                    CaptionCase{"path", "src/ui/main.cpp", true, "src/ui/main.cpp"},
                    CaptionCase{"empty", "", true, ""},
                    CaptionCase{"quote_bracket_cuts", "a\"]b", true, "a"},
                    CaptionCase{"last_name_opener_wins", "x[name=\"y", true, "y"},
                    CaptionCase{"lone_quote", "a\"b", true, "a\"b"},
                    CaptionCase{"lone_bracket", "a]b[c", true, "a]b[c"},
                    CaptionCase{"non_ascii", "\xC4\x8D\xF0\x9F\x98\x80", true,
                                "\xC4\x8D\xF0\x9F\x98\x80"},
                    CaptionCase{"lf", "first\nsecond", false, "first"},
                    CaptionCase{"cr", "first\rsecond", false, "first"},
                    CaptionCase{"vt", "first\vsecond", false, "first"},
                    CaptionCase{"ff", "first\fsecond", false, "first"},
                    CaptionCase{"nel", "first\xC2\x85second", false, "first"},
                    CaptionCase{"line_separator", "first\xE2\x80\xA8second", false, "first"},
                    CaptionCase{"paragraph_separator", "first\xE2\x80\xA9second", false, "first"},
                    CaptionCase{"lf_first", "\nname", false, ""},
                    CaptionCase{"close_before_lf", "a\"]\nb", true, "a"},
                    CaptionCase{"later_line_matches", "a\nx[name=\"y\"]z", true, "y"},
                    CaptionCase{"nbsp_is_no_break",
                                "a\xC2\xA0"
                                "b",
                                true,
                                "a\xC2\xA0"
                                "b"}),
    [](const testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.label); });

} // namespace
