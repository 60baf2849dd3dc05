// yrtcat's words for what the core answers: the values the core gives, the
// lines a terminal gets.
#include "code_page.h"
#include "load_error.h"
#include "messages.h"
#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using yrt::CodePage;
using yrt::test::ScopedEnvironment;

// The values of CodePageVariable in tests/core/code_page_test.cpp, each
// with the line yrtcat writes for it.
struct WarningCase {
    const char* name;
    const char* value;     // nullptr: unset
    const char* complaint; // "" for none
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name; without it the printer would fall back to the raw bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* out) {
    *out << c.name;
}

class CodePageWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(CodePageWarning, NamesTheValueShownSafeAndTheFallback) {
    ScopedEnvironment environment;
    // Clears the locale variables of whoever runs the test, so that the fallback spelled out in
    // the table rests only on the locale set next.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        environment.unset(name);
    }
    environment.set("LC_ALL", "ru_RU.UTF-8"); // the locale says 1251
    const WarningCase& c = GetParam();
    // The table holds just the middle of the line; the prefix and line end are added here. An
    // empty complaint must give no output at all, not a bare "yrtcat: ".
    const std::string expected =
        *c.complaint == '\0' ? "" : "yrtcat: " + std::string(c.complaint) + "\n";
    // Each value goes in by two routes, first handed straight to choose, then through the
    // environment variable, and both must give the same line.
    EXPECT_EQ(yrt::codePageWarning(CodePage::choose(c.value)), expected);
    environment.set(CodePage::kVariable, c.value);
    EXPECT_EQ(yrt::codePageWarning(CodePage::fromEnvironment()), expected);
}

// Each name becomes the end of a test's name, so it must be unique and keep to letters, digits and
// underscores. The rows fix how strictly a number is read: "01253" passes, while a sign, a leading
// blank or trailing text brings the complaint.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageWarning,
    testing::Values(
        WarningCase{"unset", nullptr, ""}, WarningCase{"empty", "", ""},
        WarningCase{"utf8", "65001", ""}, WarningCase{"central_european", "1250", ""},
        WarningCase{"japanese", "932", ""}, WarningCase{"leading_zero", "01253", ""},
        WarningCase{"word", "xyz",
                    "YRT_CODE_PAGE=xyz is no code page this program reads; using 1251"},
        WarningCase{"unsupported", "437",
                    "YRT_CODE_PAGE=437 is no code page this program reads; using 1251"},
        WarningCase{"trailing_text", "1252x",
                    "YRT_CODE_PAGE=1252x is no code page this program reads; using 1251"},
        WarningCase{"blank_before", " 1252",
                    "YRT_CODE_PAGE= 1252 is no code page this program reads; using 1251"},
        WarningCase{"plus_sign", "+1252",
                    "YRT_CODE_PAGE=+1252 is no code page this program reads; using 1251"},
        WarningCase{"minus_sign", "-1252",
                    "YRT_CODE_PAGE=-1252 is no code page this program reads; using 1251"},
        WarningCase{"too_large", "99999999999999999999",
                    "YRT_CODE_PAGE=99999999999999999999 is no code page this program reads; "
                    "using 1251"},
        WarningCase{"line_break_kept_out_of_the_line", "12\n52",
                    "YRT_CODE_PAGE=12\\x0A52 is no code page this program reads; using 1251"}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

TEST(ChangedWhileRead, OneLineWithThePathShownSafe) {
    EXPECT_EQ(yrt::changedWhileReadLine("/tmp/p.yrt"),
              "yrtcat: /tmp/p.yrt changed while it was read\n");
    // The backslash already in the path is doubled, so a file name that really holds the
    // characters \x41 can't be mistaken for an escaped byte.
    EXPECT_EQ(yrt::changedWhileReadLine("a\x1B[2Jb\\x41.yrt"),
              "yrtcat: a\\x1B[2Jb\\\\x41.yrt changed while it was read\n");
}

TEST(LoadFailure, TwoLinesWithThePlaceWhenThereIsOne) {
    yrt::LoadError mismatch;
    mismatch.kind = yrt::LoadErrorKind::EndTagMismatch;
    mismatch.at = {1, 4};
    mismatch.name.assign("a");
    // 17 bytes, more than the 15 that libstdc++'s std::string keeps inline. The escape stops at 07
    // because "i" is no hex digit.
    mismatch.otherName.assign("bell\x07ing-past-sso");
    // otherName is the end tag and name the open element; swapping them would still read well but
    // tell the user the reverse.
    EXPECT_EQ(yrt::loadFailureLines("broken\n.yrt", mismatch),
              "yrtcat: Failed to load YRT file\nyrtcat: broken\\x0A.yrt:1:4: end tag "
              "</bell\\x07ing-past-sso> does not "
              "match the open element <a>\n");
    // No place is set here, so the path is followed directly by the reason, without
    // ":line:column".
    yrt::LoadError locked;
    locked.kind = yrt::LoadErrorKind::LockedForWriting;
    EXPECT_EQ(yrt::loadFailureLines("p.yrt", locked),
              "yrtcat: Failed to load YRT file\nyrtcat: p.yrt: another program holds the file open "
              "for writing\n");
    // The third argument replaces the program's name on both lines.
    EXPECT_EQ(yrt::loadFailureLines("p.yrt", locked, "yrtmount"),
              "yrtmount: Failed to load YRT file\nyrtmount: p.yrt: another program holds the file "
              "open for writing\n");
}

} // namespace
