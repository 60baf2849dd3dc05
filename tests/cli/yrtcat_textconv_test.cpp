// yrtcat --textconv: the text git diffs a project file by.
#include "project_text.h"
#include "terminal_text_check.h"
#include "test_support.h"
#include "yrtcat_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using yrt::test::ProjectEntry;
using yrt::test::runYrtcat;

// Headers join section and name with a slash and turn backslashes in the name into slashes, so
// src\main.c is told as Files/src/main.c. Globals entries come first even when the file is given
// them later, as readme is here.
TEST(YrtcatTextconv, HeadersThenTextWithLfLineEndsInListOrder) {
    yrt::test::TempDir dir;
    // CR LF, a lone LF, a lone CR and U+2029 each end one line, so the blank lines entry gives
    // four empty lines before x. Text without a final line end gets one, while empty text adds
    // nothing under its header. The explicit length 17 keeps the bytes after the NUL in the
    // content; the text shown stops at that NUL.
    const std::string file =
        dir.write("p.yrt", yrt::test::projectXml({
                               {false, "src\\main.c", "int main;\r\nreturn 0;\r\n"},
                               {true, "readme", "a\nb"},
                               {false, "old mac", "one\rtwo\r"},
                               {false, "paragraphs", "p1\xE2\x80\xA9p2\xE2\x80\xA9"},
                               {false, "empty", ""},
                               {false, "blank lines", "\n\r\n\r\xE2\x80\xA9x"},
                               {false, "zero", std::string("before\nzero\0after", 17)},
                               {false, "caf\xC3\xA9", "caf\xC3\xA9"},
                           }));
    // The code page is given so that neither YRT_CODE_PAGE nor the locale decides how the bytes of
    // U+2029 and the accented letters are read.
    const auto run = runYrtcat({"--code-page", "65001", "--textconv", file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "=== Globals/readme ===\n"
                       "a\n"
                       "b\n"
                       "=== Files/src/main.c ===\n"
                       "int main;\n"
                       "return 0;\n"
                       "=== Files/old mac ===\n"
                       "one\n"
                       "two\n"
                       "=== Files/paragraphs ===\n"
                       "p1\n"
                       "p2\n"
                       "=== Files/empty ===\n"
                       "=== Files/blank lines ===\n"
                       "\n"
                       "\n"
                       "\n"
                       "\n"
                       "x\n"
                       "=== Files/zero ===\n"
                       "before\n"
                       "zero\n"
                       "=== Files/caf\xC3\xA9 ===\n"
                       "caf\xC3\xA9\n");
}

TEST(YrtcatTextconv, TextIsReadInTheCodePage) {
    yrt::test::TempDir dir;
    // The bytes E9 and E8 are stored as they are. Page 1252 reads them as U+00E9 and U+00E8, page
    // 1251 as U+0439 and U+0438, and the output is UTF-8 either way.
    const std::string file =
        dir.write("p.yrt", yrt::test::projectXml({{false, "menu", "Caf\xE9 cr\xE8me\r\n"}}));
    EXPECT_EQ(runYrtcat({"--code-page", "1252", "--textconv", file}).out,
              "=== Files/menu ===\nCaf\xC3\xA9 cr\xC3\xA8me\n");
    EXPECT_EQ(runYrtcat({"--code-page", "1251", "--textconv", file}).out,
              "=== Files/menu ===\nCaf\xD0\xB9 cr\xD0\xB8me\n");
}

// The same file gives the same bytes, run after run: git compares them.
TEST(YrtcatTextconv, IsStable) {
    yrt::test::TempDir dir;
    std::vector<ProjectEntry> entries;
    // Multiples of 7 go to Globals, 8 of the 50 entries, so the two sections are interleaved in
    // the input and the grouping has to come out alike too.
    for (int i = 0; i < 50; ++i) {
        entries.push_back({i % 7 == 0, "dir\\file" + std::to_string(i),
                           "line " + std::to_string(i) + "\r\nsecond\n"});
    }
    const std::string file = dir.write("p.yrt", yrt::test::projectXml(entries));
    const auto first = runYrtcat({"--code-page", "65001", "--textconv", file});
    // Checked first, since two runs that failed alike would also compare equal below. That
    // comparison covers status, output and messages together.
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(runYrtcat({"--code-page", "65001", "--textconv", file}), first);
}

// An entry that does not decode keeps its header and is told on stderr;
// the status stays 0, since git would show nothing of the file otherwise.
// A file that does not load gives its reason and status 1, so that git
// shows the error rather than an empty side.
TEST(YrtcatTextconv, UndecodableEntriesAndFilesThatDoNotLoad) {
    yrt::test::TempDir dir;
    // The fourth field puts QUJ in as the source itself, which does not decode, between two
    // entries that do; b shows that the output goes on after the skipped one.
    const std::string file = dir.write(
        "p.yrt", yrt::test::projectXml(
                     {{false, "a", "x\n"}, {false, "\x1B[2Jbad", "QUJ", true}, {false, "b", "y"}}));
    const auto run = runYrtcat({"--textconv", file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "=== Files/a ===\nx\n=== Files/\\x1B[2Jbad ===\n=== Files/b ===\ny\n");
    EXPECT_EQ(run.err, "yrtcat: skipped \"Files/\\x1B[2Jbad\": no valid Base64\n");

    // The end tag starts at the fourth character of the only line, hence 1:4 in the reason.
    const std::string mismatch = dir.write("mismatch.yrt", "<a></b>");
    const auto failed = runYrtcat({"--textconv", mismatch});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "yrtcat: Failed to load YRT file\nyrtcat: " + mismatch +
                              ":1:4: end tag </b> does not match the open element <a>\n");
}

// Headers show names as every name is shown; the text comes as it is.
TEST(YrtcatTextconv, HeaderNamesAreEscaped) {
    yrt::test::TempDir dir;
    // The reference &#x9B; is read as U+009B, whose UTF-8 bytes C2 9B are escaped one by one. The
    // two backslashes in the second name become slashes, so none is left to be doubled.
    const std::string file = dir.write(
        "p.yrt", yrt::test::projectXml({{false, "a\x1B]0;owned\x07&#x9B;", "\x1B[31mred\n"},
                                        {false, "b\\\\x41", "b"}}));
    const auto run = runYrtcat({"--textconv", file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "=== Files/a\\x1B]0;owned\\x07\\xC2\\x9B ===\n\x1B[31mred\n"
                       "=== Files/b//x41 ===\nb\n");
    // Leaves out the text of the first entry, which rightly holds a raw ESC. The header spells its
    // own ESC as \x1B, so the first raw one found is where that text begins.
    const std::string headers =
        run.out.substr(0, run.out.find('\x1B', 1)) + run.out.substr(run.out.find("=== Files/b"));
    EXPECT_EQ(yrt::test::firstControl(headers), std::nullopt);
}

} // namespace
