/*
 * Checks the caption taken straight from a name against a second reading that first builds the
 * selection key and then runs the pattern on it. A table of short names gives the expected match
 * and caption for both readings. Long generated names have no expected values of their own: there
 * the reading of the key is the measure for the reading of the name.
 */
#include "caption.h"
#include "project_index.h"
#include "reference_caption.h"
#include "reference_key.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace yrt;

namespace {

// matches and caption are separate expectations, because a name without a match still has a
// caption: "first\nsecond" does not match and yet gives "first". For the row with the line feed
// first, the caption is empty.
struct CaptionCase {
    const char* label;
    std::string name;
    bool matches;
    std::string caption;
};

// The name is escaped, so the line breaks that many rows are about do not break up the log.
void PrintTo(const CaptionCase& c, std::ostream* out) {
    *out << c.label << ": " << testing::PrintToString(c.name);
}

// One table serves two tests, so a new row is held against the reference and the product alike.
class Captions : public testing::TestWithParam<CaptionCase> {};

// The rule as written, the pattern run on the key: the table holds the
// second reading the product is compared with.
TEST_P(Captions, TakenOutOfTheKey) {
    // The key is built from the list and the name. Running both lists shows that the list leaves
    // no trace in the caption.
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        const std::string key = reference::selectionKey(list, GetParam().name);
        const auto match = reference::keyCaptionMatch(key);
        EXPECT_EQ(match.has_value(), GetParam().matches);
        EXPECT_EQ(std::string(reference::keyCaption(key)), GetParam().caption);
    }
}

// The product's caption, from the name alone.
TEST_P(Captions, TakenFromTheName) {
    // The product gets the bare name, with neither a list nor a key, and must reach the answers
    // the row gives for the key.
    const auto match = nameCaptionMatch(GetParam().name);
    EXPECT_EQ(match.has_value(), GetParam().matches);
    EXPECT_EQ(std::string(nameCaption(GetParam().name)), GetParam().caption);
}

// Opening and closing marks need all their characters: a"]b is cut to "a", while a lone quote or
// bracket stays in the caption. The last opener wins, so x[name="y gives "y". NEL is C2 85 and the
// no-break space C2 A0, so the first byte alone does not tell a line break. That row's literals
// are split because the "b" would otherwise be read as another hex digit of the escape.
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

namespace {

// Long names, with what the rule looks for placed near the edges of the
// blocks the scans take and far into the name: the caption taken from the
// name against the pattern run on the key.
TEST(Captions, LongNamesAgainstTheKey) {
    std::vector<std::string> names;
    // The lengths lie around 16, 32 and 48, with one far longer name, so a piece can fall before,
    // on or after a block's edge.
    for (const std::size_t length : {15, 16, 17, 31, 32, 33, 47, 100'000}) {
        const std::string plain(length, 'n');
        for (const std::string piece :
             {"\"", "\"]", "[name=\"", "\n", "\r\n", "\xC2\x85", "\xE2\x80\xA8", "\xC2\xA0"}) {
            for (const std::size_t at :
                 {std::size_t{0}, std::size_t{1}, length / 2, length - 1, length}) {
                // A fresh copy for each position, so a name holds one planted piece. Inserting at
                // length appends it, which makes the piece the last thing in the name.
                std::string name = plain;
                name.insert(at, piece);
                names.push_back(name);
                // An opener early and a closer late, a line break between or not.
                name = "x[name=\"" + name + "\"]y";
                // The wrapped form starts the caption at a known opener. With the piece "\"]"
                // inside, the planted closer comes before the final one; with "\n", a line break
                // parts opener and closer.
                names.push_back(name);
            }
        }
    }
    for (const std::string& name : names) {
        const std::string key = reference::selectionKey(FileList::Files, name);
        const auto expected = reference::keyCaptionMatch(key);
        const auto match = nameCaptionMatch(name);
        // This has to stop the test on a mismatch: the comparison below reads the expected match
        // whenever the product has one, which is only valid when both are present.
        ASSERT_EQ(match.has_value(), expected.has_value())
            << testing::PrintToString(name.substr(0, 80));
        if (match) {
            EXPECT_EQ(std::string(*match), std::string(*expected))
                << testing::PrintToString(name.substr(0, 80));
        }
        // Compared for names without a match too, where the caption comes from the fallback. The
        // message shows the first 80 bytes, as a name can run past 100,000.
        EXPECT_EQ(std::string(nameCaption(name)), std::string(reference::keyCaption(key)))
            << testing::PrintToString(name.substr(0, 80));
    }
}

} // namespace
