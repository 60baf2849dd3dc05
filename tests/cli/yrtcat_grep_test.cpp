// yrtcat --grep held against GNU grep run over the tree that yrtcat -x
// writes of the same project, and its statuses, messages and options.
#include "external_command.h"
#include "out_of_memory_check.h"
#include "project_text.h"
#include "terminal_text_check.h"
#include "test_support.h"
#include "yrtcat_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using yrt::test::ProjectEntry;
using yrt::test::runYrtcat;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Rows grouped by their path (the text before the first colon: no name
// here holds one), each file's rows kept in their order: grep -r walks
// folders in the order the file system gives.
std::vector<std::string> byPath(std::vector<std::string> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find(':')) < b.substr(0, b.find(':'));
    });
    return rows;
}

// Contents in UTF-8, read with --code-page 65001, so that the files -x
// writes hold exactly the text the viewer shows. The CR LF entry's lines
// end in no text that an end-anchored row looks for, and it has no empty
// line: grep keeps the CR in the line, and would not find them there. Those
// cases are held against a reference of our own in line_pattern_test.cpp.
const std::vector<ProjectEntry> kEntries = {
    {true, "readme.txt",
     "Welcome to the project\nThis line has value\n\nVersion 1.0.0.0 of 2024\n"
     "last line without end"},
    {true, "notes\\todo.md", "TODO: fix value parsing\ndone: nothing\n"},
    {false, "src\\main.c", "int main(void) {\n    return value;\n}\n// value at end\n"},
    {false, "src/caf\xC3\xA9.txt",
     "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
     "e\n\xC3\x89T\xC3\x89 \xC3\xA9t\xC3\xA9\n"
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\n"
     "smile \xF0\x9F\x98\x80 x\xF0\x9F\x98\x80y\n"},
    {false, "windows.txt",
     "First line: caf\xC3\xA9 VALUE\r\nsecond line has value in the middle\r\n"
     "third:\ttab here\r\n"},
    {false, "empty.txt", ""},
    {false, "blank.txt", "\n\n  \n"},
    {false, "last.txt", "no newline at the end value"},
    {false, "nested\\deep/file.sql", "SELECT * FROM t WHERE a = 'x|y';\nselect value from t;\n"},
    {false, "regex.txt", "a.b\na+b\n(x)\n[y]\nback\\slash\n"},
};

class GrepAgainstGnuGrep : public testing::Test {
  protected:
    void SetUp() override {
        const auto extraction = runYrtcat({"-x", file, "-d", tree});
        ASSERT_EQ(extraction.status, 0) << extraction.err;
    }

    yrt::test::TempDir dir;
    std::string file = dir.write("p.yrt", yrt::test::projectXml(kEntries));
    std::string tree = (dir.path() / "tree").string();
};

TEST_F(GrepAgainstGnuGrep, SameLinesCountsNamesAndStatus) {
    struct Row {
        std::string pattern;
        std::vector<std::string> ours; // options besides --grep
        std::vector<std::string> grep; // options besides -rn
    };
    const std::vector<Row> rows = {
        // literals and case
        {"value", {}, {}},
        {"VALUE", {}, {}},
        {"value", {"-i"}, {"-i"}},
        {"second line", {}, {}}, // a CR LF line, printed without its CR
        {"without end", {}, {}}, // the last line, with no line end
        // anchors
        {"^    return", {}, {}},
        {";$", {}, {}},
        {"^}$", {}, {}},
        {"value$", {}, {}}, // the last line of last.txt has no line end
        {"^$", {}, {}},
        {"^\\s*$", {}, {"-P"}},
        {"\\Aselect|\\AThis", {}, {"-P"}}, // \A: a line's start
        // alternation, classes, repeats
        {"value|SELECT", {}, {"-E"}},
        {"^(int|select) ", {}, {"-E"}},
        {"[0-9]+", {}, {"-E"}},
        {"\\bvalue\\b", {}, {"-P"}},
        {"\\[y\\]", {}, {}},
        {"back\\\\slash", {}, {}},
        {"[a-z]++;", {}, {"-P"}}, // possessive: matched a line at a time
        // looking around, and never past a line
        {"value(?= at)", {}, {"-P"}},
        {"(?<=return )value", {}, {"-P"}},
        {"project\\s+This", {}, {"-P"}},
        // UTF-8 in the pattern and in the text
        {"cr\xC3\xA8me", {}, {}},
        {"\xC3\xA9t\xC3\xA9", {"-i"}, {"-i"}},
        {"CAF\xC3\x89", {"-i"}, {"-i"}},
        {"x.y", {}, {}}, // . is one character, a four-byte one too
        {"\xE6\x97\xA5.\xE8\xAA\x9E", {}, {}},
        // fixed strings
        {"a.b", {"-F"}, {"-F"}},
        {"(x)", {"-F"}, {"-F"}},
        {"CAF\xC3\xA9", {"-F", "-i"}, {"-F", "-i"}},
        // every line, any line, none
        {"", {}, {}},
        {".", {}, {}},
        {"nothing matches this", {}, {}},
        // counts and names
        {"value", {"-c"}, {"-c"}},
        {"E", {"-c", "-i"}, {"-c", "-i"}},
        {"nothing matches this", {"-c"}, {"-c"}},
        {"value", {"-l"}, {"-l"}},
        {"nothing matches this", {"-l"}, {"-l"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"--code-page", "65001", "--grep", row.pattern};
        args.insert(args.end(), row.ours.begin(), row.ours.end());
        args.push_back(file);
        const auto ours = runYrtcat(args);

        std::vector<std::string> command = {"grep", "-rn"};
        command.insert(command.end(), row.grep.begin(), row.grep.end());
        command.insert(command.end(), {"-e", row.pattern, "--", "Globals", "Files"});
        const auto grep = yrt::test::runCommand(command, tree, {"LC_ALL=C.UTF-8"});
        ASSERT_TRUE(grep.status == 0 || grep.status == 1) << "grep failed: " << grep.err;

        std::vector<std::string> expected = linesOf(grep.out);
        for (std::string& line : expected) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back(); // the view ends the line at its CR
            }
        }
        const std::string label = testing::PrintToString(args);
        EXPECT_EQ(ours.status, grep.status) << label;
        EXPECT_EQ(byPath(linesOf(ours.out)), byPath(expected)) << label;
        EXPECT_EQ(ours.err, "") << label;
    }
}

const std::string kHit = "one\nhit here\n";

// The whole output, exactly: list order (the globals first), each entry's
// lines in order, numbers counted as the view ends lines.
TEST(YrtcatGrep, PrintsEntriesInListOrderWithViewLineNumbers) {
    yrt::test::TempDir dir;
    const std::string file = dir.write("p.yrt", yrt::test::projectXml({
                                                    {false, "z\\last", "hit\r\rhit\xE2\x80\xA9hit"},
                                                    {true, "g", "a\r\nhit\n"},
                                                    {false, "a", "no\nhit\rx\r\nhit"},
                                                }));
    const auto run = runYrtcat({"--code-page", "65001", "--grep", "hit", file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Globals/g:2:hit\n"
                       "Files/z/last:1:hit\n"
                       "Files/z/last:3:hit\n"
                       "Files/z/last:4:hit\n"
                       "Files/a:2:hit\n"
                       "Files/a:4:hit\n");
    EXPECT_EQ(run.err, "");
}

TEST(YrtcatGrep, ExitStatusesAndMessages) {
    yrt::test::TempDir dir;
    const std::string good = dir.write("good.yrt", yrt::test::projectXml({{false, "a", kHit}}));
    const std::string broken = dir.write(
        "broken.yrt", yrt::test::projectXml({{false, "a", kHit}, {false, "bad", "QUJ", true}}));
    const std::string mismatch = dir.write("mismatch.yrt", "<a></b>");
    const std::string missing = (dir.path() / "missing.yrt").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"--grep", "hit", good}, 0, "Files/a:2:hit here\n", ""},
        {{"--grep", "miss", good}, 1, "", ""},
        {{"--grep", "a(", good},
         2,
         "",
         "yrtcat: bad pattern \"a(\": missing closing parenthesis at offset 2\n"},
        {{"--grep", "a(", missing},
         2,
         "",
         "yrtcat: bad pattern \"a(\": missing closing parenthesis at offset 2\n"},
        {{"--grep", "[z-a]", good},
         2,
         "",
         "yrtcat: bad pattern \"[z-a]\": range out of order in character class at offset 3\n"},
        {{"--grep", "\xFF", good},
         2,
         "",
         "yrtcat: bad pattern \"\\xFF\": UTF-8 error: illegal byte (0xfe or 0xff) at offset 0\n"},
        {{"--grep", "a(", "-F", good}, 1, "", ""}, // a string: nothing bad about it
        {{"--grep", "hit", missing},
         2,
         "",
         "yrtcat: Failed to load YRT file\nyrtcat: " + missing +
             ": cannot open the file: No such file or directory\n"},
        {{"--grep", "hit", mismatch},
         2,
         "",
         "yrtcat: Failed to load YRT file\nyrtcat: " + mismatch +
             ":1:4: end tag </b> does not match the open element <a>\n"},
        // An entry that does not decode is skipped and told, and makes
        // it 2 as grep's trouble does, a match elsewhere or not: it might
        // have matched. With -q a match makes it 0 all the same.
        {{"--grep", "hit", broken},
         2,
         "Files/a:2:hit here\n",
         "yrtcat: skipped \"Files/bad\": no valid Base64\n"},
        {{"--grep", "miss", broken}, 2, "", "yrtcat: skipped \"Files/bad\": no valid Base64\n"},
        {{"--grep", "-q", "hit", broken}, 0, "", ""},
        {{"--grep", "-q", "-s", "miss", broken}, 2, "", ""},
        {{"--grep", "hit", "-c", broken},
         2,
         "Files/a:1\n",
         "yrtcat: skipped \"Files/bad\": no valid Base64\n"},
        {{"--grep", "hit", "-l", broken},
         2,
         "Files/a\n",
         "yrtcat: skipped \"Files/bad\": no valid Base64\n"},
        // Options may come in any order, the pattern may look like one.
        {{good, "-l", "--grep=hit"}, 0, "Files/a\n", ""},
        {{"--grep", "--", "-hit", good}, 1, "", ""},
        {{"--grep=-hit", good}, 1, "", ""},
        {{"--grep", "-e", "-hit", good}, 1, "", ""},
        {{"--count", "--ignore-case", "--fixed-strings", "--grep", "HIT", good},
         0,
         "Files/a:1\n",
         ""},
        {{"--files-with-matches", "--grep", "one", good}, 0, "Files/a\n", ""},
    };
    for (const Case& c : cases) {
        const auto run = runYrtcat(c.args);
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(run.status, c.status) << label;
        EXPECT_EQ(run.out, c.out) << label;
        EXPECT_EQ(run.err, c.err) << label;
    }
}

TEST(YrtcatGrep, UsageErrorsAreStatus2) {
    yrt::test::TempDir dir;
    const std::string file = dir.write("p.yrt", yrt::test::projectXml({{false, "a", kHit}}));
    const std::vector<std::vector<std::string>> cases = {
        {"--grep"},
        {"--grep", "hit"},
        {"--grep", "hit", file, "0"},
        {"--grep", "hit", "--json", file},
        {"--grep", "hit", "--text", file},
        {"--grep", "hit", "--textconv", file},
        {"--grep", "hit", "-l", "-c", file},
        {"-i", file},
        {"-F", file},
        {"-L", file},
        {"-c", file, "0"},
        {"--count", "-x", file},
        {"--grep", "hit", "-d", dir.path().string(), file},
        {"--grep", "hit", "-m", "x", file},
        {"--grep", "hit", "-C", "-1", file},
        {"--grep", "hit", "--color=sometimes", file},
        {"--grep", "hit", "-f", "/nonexistent/patterns", file},
        {"--grep", "hit", "-L", "-c", file},
        {"--textconv"},
        {"--textconv", file, "0"},
        {"--textconv", "--json", file},
        {"--textconv", "-x", file},
        {"--textconv", "-i", file},
    };
    for (const auto& args : cases) {
        const auto run = runYrtcat(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "") << testing::PrintToString(args);
        EXPECT_NE(run.err, "") << testing::PrintToString(args);
    }
}

// A line on which PCRE2 gives up is told with its place and counts as
// trouble, as grep's status 2, a match elsewhere or not; the other lines
// are still searched.
TEST(YrtcatGrep, LinesPcreGivesUpOnAreTold) {
    yrt::test::TempDir dir;
    const std::string file = dir.write(
        "p.yrt", yrt::test::projectXml({{false, "a", std::string(40, 'a') + "x\nhit\n"}}));
    const std::string limited = "(*LIMIT_MATCH=10)(a|aa)*[yz]";
    const auto failed = runYrtcat({"--grep", limited, file});
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "yrtcat: Files/a:1: match limit exceeded\n");
    const auto found = runYrtcat({"--grep", limited + "|hit", file});
    EXPECT_EQ(found.status, 2);
    EXPECT_EQ(found.out, "Files/a:2:hit\n");
    EXPECT_EQ(found.err, "yrtcat: Files/a:1: match limit exceeded\n");
}

// The text is read in the code page, as the viewer reads it, and matched as
// characters: in 932 the byte 7B after 96 is part of a character, no "{".
TEST(YrtcatGrep, MatchesTheTextReadInTheCodePage) {
    yrt::test::TempDir dir;
    const std::string file =
        dir.write("p.yrt", yrt::test::projectXml({{false, "latin", "caf\xE9\n"},
                                                  {false, "japanese", "\x93\xFA\x96\x7B\n"}}));
    struct Case {
        std::string codePage;
        std::string pattern;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"1252", "caf\xC3\xA9", "Files/latin:1:caf\xC3\xA9\n"},
        {"1252", "^caf.$", "Files/latin:1:caf\xC3\xA9\n"},
        {"65001", "^caf\xEF\xBF\xBD$", "Files/latin:1:caf\xEF\xBF\xBD\n"},
        {"65001", "caf\xC3\xA9", ""},
        {"932", "\xE6\x97\xA5\xE6\x9C\xAC", "Files/japanese:1:\xE6\x97\xA5\xE6\x9C\xAC\n"},
        {"932", "\\{", ""},
        {"1252", "\\{", "Files/japanese:1:\xE2\x80\x9C\xC3\xBA\xE2\x80\x93{\n"},
        {"1251", "^caf\xD0\xB9$", "Files/latin:1:caf\xD0\xB9\n"},
    };
    for (const Case& c : cases) {
        const auto run = runYrtcat({"--code-page", c.codePage, "--grep", c.pattern, file});
        const std::string label = c.codePage + " " + testing::PrintToString(c.pattern);
        EXPECT_EQ(run.status, c.out.empty() ? 1 : 0) << label;
        EXPECT_EQ(run.out, c.out) << label;
    }
}

// Names come from an untrusted file: the path part is shown escaped in
// every form of output and in messages; the line's text is what the user
// asked for, written as it is.
TEST(YrtcatGrep, NamesAreShownEscapedAndTextAsItIs) {
    yrt::test::TempDir dir;
    const std::string text = "hit \x1B[31mred\x07\n";
    const std::string file =
        dir.write("p.yrt", yrt::test::projectXml({
                               {false, "a\x1B]0;owned\x07", text},
                               {false, "tab\tand&#x9B;c1", text},
                               {false, "dir\\x41", text}, // a backslash that separates folders
                               {false, "../up", text},    // a name -x refuses is still searched
                               {false, "\x1B[2Jbad", "QUJ", true},
                           }));
    const std::string skipped = "yrtcat: skipped \"Files/\\x1B[2Jbad\": no valid Base64\n";
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"Files/a\\x1B]0;owned\\x07", "Files/a\x1B]0;owned\x07"},
        {"Files/tab\\x09and\\xC2\\x9B"
         "c1",
         "Files/tab\tand\xC2\x9B"
         "c1"},
        {"Files/dir/x41", "Files/dir/x41"},
        {"Files/../up", "Files/../up"},
    };
    std::string lines;
    std::string names;
    std::string counts;
    for (const auto& [shown, exact] : paths) {
        lines += shown + ":1:" + text;
        names += shown + "\n";
        counts += shown + ":1\n";
        EXPECT_EQ(yrt::test::unescapeShown(shown), exact);
    }
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--grep", "hit", file}, lines},
        {{"--grep", "hit", "-l", file}, names},
        {{"--grep", "hit", "-c", file}, counts},
    };
    for (const auto& [args, out] : cases) {
        const auto run = runYrtcat(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args); // the skipped entry
        EXPECT_EQ(run.out, out) << testing::PrintToString(args);
        EXPECT_EQ(run.err, skipped) << testing::PrintToString(args);
        EXPECT_EQ(yrt::test::firstControl(run.err), std::nullopt);
    }
    // Apart from the text the user asked for, nothing a terminal obeys.
    const auto listed = runYrtcat({"--grep", "hit", file});
    for (const std::string& line : linesOf(listed.out)) {
        const std::string path = line.substr(0, line.rfind(":1:hit "));
        EXPECT_EQ(yrt::test::firstControl(path), std::nullopt) << testing::PrintToString(line);
    }
    // A pattern shown in a message is escaped as well.
    const auto bad = runYrtcat({"--grep", "\x1B[31m(", file});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(yrt::test::firstControl(bad.err), std::nullopt) << bad.err;
}

// --help tells the new options, how lines are ended and counted, and
// --grep's statuses.
TEST(YrtcatGrep, HelpCoversGrepAndTextconv) {
    const auto help = runYrtcat({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text :
         {"\n       yrtcat [OPTIONS] --grep PATTERN FILE...\n",
          "\n       yrtcat [OPTIONS] --textconv FILE...\n",
          "\n  --grep[=PATTERN]\n",
          "\n  -i, --ignore-case ",
          "\n  -F, --fixed-strings ",
          "\n  -l, --files-with-matches ",
          "\n  -L, --files-without-match ",
          "\n  -e, --regexp=PATTERN\n",
          "\n  -f, --file=PATTERNFILE\n",
          "\n  -w, --word-regexp ",
          "\n  -x, --line-regexp ",
          "\n  -v, --invert-match ",
          "\n  -o, --only-matching ",
          "\n  -m, --max-count=NUM ",
          "\n  -A, --after-context=NUM ",
          "\n  -B, --before-context=NUM ",
          "\n  -C, --context=NUM ",
          "\n  -q, --quiet, --silent\n",
          "\n  -s, --no-messages ",
          "\n  --color[=WHEN], --colour[=WHEN]\n",
          "GREP_COLORS",
          "NO_COLOR",
          "\n  -c, --count ",
          "\n  --textconv ",
          "SECTION/NAME:LINE:TEXT",
          "LF, CR, CR LF and U+2029",
          "from 1",
          "\nWith --grep, as grep's (4 and 6 as above):\n  0  a line was selected",
          "  1  no line was selected\n  2  a bad pattern, a usage error or a file that does "
          "not load"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
}

// Memory running out while the output is made: one line and status 6, in
// --grep's modes and --textconv as in every other. The output's buffer
// stands for the allocation that fails.
TEST(YrtcatGrep, OutOfMemoryIsStatus6WithOneLine) {
    yrt::test::TempDir dir;
    const std::string file = dir.write("p.yrt", yrt::test::projectXml({{false, "a", kHit}}));
    const std::vector<std::vector<std::string>> cases = {
        {"--grep", "hit", file},
        {"--grep", "hit", "-c", file},
        {"--grep", "hit", "-l", file},
        {"--textconv", file},
    };
    yrt::test::expectOutOfMemoryIsStatus6(cases);
}

} // namespace
