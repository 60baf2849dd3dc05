#include "code_page.h"
#include "out_of_memory_check.h"
#include "scoped_environment.h"
#include "terminal_text_check.h"
#include "test_support.h"
#include "yrt_version.h"
#include "yrtcat.h"
#include "yrtcat_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

const char* const kProject =
    "<project>"
    "<globals><file><name>common.txt</name><source>aGVsbG8NCg==</source></file></globals>"
    "<files>"
    "<file><name>a\"]b</name><source>6Q==</source></file>"
    "<file><name>l1\nl2</name><source>QUJ</source></file>"
    "<file><name></name><source>QUJD</source></file>"
    "<file><name>no source</name></file>"
    "<file><name>zero</name><source>YQBi</source></file>"
    "<file><name>utf8</name><source>w6nigqwg4oJ6</source></file>" // C3 A9 E2 82 AC 20 E2 82 7A
    "</files></project>";

using Outcome = yrt::test::YrtcatOutcome;

Outcome yrtcat(const std::vector<std::string>& args) {
    return yrt::test::runYrtcat(args);
}

class Yrtcat : public testing::Test {
  protected:
    yrt::test::TempDir dir;
    std::string file = dir.write("p.yrt", kProject);
};

TEST_F(Yrtcat, ListsIndexSectionAndCaption) {
    const Outcome run = yrtcat({file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0\tGlobals\tcommon.txt\n"
                       "1\tFiles\ta\n"
                       "2\tFiles\tl1\n"
                       "3\tFiles\t\n"
                       "4\tFiles\tno source\n"
                       "5\tFiles\tzero\n"
                       "6\tFiles\tutf8\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(Yrtcat, ListsAsJson) {
    const Outcome run = yrtcat({"--json", file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.out,
        "{\"entries\":["
        "{\"index\":0,\"section\":\"Globals\",\"name\":\"common.txt\",\"caption\":\"common.txt\","
        "\"size\":7},"
        "{\"index\":1,\"section\":\"Files\",\"name\":\"a\\\"]b\",\"caption\":\"a\",\"size\":1},"
        "{\"index\":2,\"section\":\"Files\",\"name\":\"l1\\nl2\",\"caption\":null,\"size\":null},"
        "{\"index\":3,\"section\":\"Files\",\"name\":\"\",\"caption\":\"\",\"size\":0},"
        "{\"index\":4,\"section\":\"Files\",\"name\":\"no source\",\"caption\":\"no source\","
        "\"size\":0},"
        "{\"index\":5,\"section\":\"Files\",\"name\":\"zero\",\"caption\":\"zero\",\"size\":3},"
        "{\"index\":6,\"section\":\"Files\",\"name\":\"utf8\",\"caption\":\"utf8\",\"size\":9}]}"
        "\n");
}

TEST_F(Yrtcat, ExtractsDecodedBytes) {
    EXPECT_EQ(yrtcat({file, "0"}).out, "hello\r\n");
    EXPECT_EQ(yrtcat({file, "1"}).out, "\xE9");
    EXPECT_EQ(yrtcat({file, "5"}).out, std::string("a\0b", 3));
    for (const char* nothing : {"3", "4"}) { // empty name, no source
        const Outcome run = yrtcat({file, nothing});
        EXPECT_EQ(run.status, 0) << nothing;
        EXPECT_EQ(run.out, "") << nothing;
    }
}

TEST_F(Yrtcat, TextAsTheViewerShowsIt) {
    EXPECT_EQ(yrtcat({"--code-page", "1252", "--text", file, "1"}).out, "\xC3\xA9");
    EXPECT_EQ(yrtcat({"--code-page", "1251", "--text", file, "1"}).out, "\xD0\xB9");
    EXPECT_EQ(yrtcat({"--code-page", "1252", "--text", file, "5"}).out, "a");
}

// The code page comes from --code-page, else YRT_CODE_PAGE, else the
// locale. Entry 1 is the byte E9, entry 6 UTF-8 with a cut-off sequence.
TEST_F(Yrtcat, CodePageFromTheOptionTheVariableOrTheLocale) {
    yrt::test::ScopedEnvironment environment;
    environment.set("LC_ALL", "el_GR.UTF-8"); // 1253: E9 reads as U+03B9
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string utf8Shown = "\xC3\xA9\xE2\x82\xAC " + replacement + "z";
    const std::string prefix = "yrtcat: YRT_CODE_PAGE=";
    const std::string suffix = " is no code page this program reads; using 1253\n";
    struct Case {
        const char* variable; // nullptr: unset
        std::vector<std::string> option;
        const char* entry;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {nullptr, {}, "1", "\xCE\xB9", ""},
        {nullptr, {"--code-page", "65001"}, "6", utf8Shown, ""},
        {nullptr, {"--code-page", "65001"}, "1", replacement, ""},
        {"65001", {}, "6", utf8Shown, ""},
        {"1251", {}, "1", "\xD0\xB9", ""},
        {"1251", {"--code-page", "1252"}, "1", "\xC3\xA9", ""},
        {"", {}, "1", "\xCE\xB9", ""},
        {"xyz", {}, "1", "\xCE\xB9", prefix + "xyz" + suffix},
        {"1200", {}, "1", "\xCE\xB9", prefix + "1200" + suffix},
        {"65001 ", {}, "1", "\xCE\xB9", prefix + "65001 " + suffix},
        // The option wins: the variable is not even looked at.
        {"xyz", {"--code-page", "65001"}, "6", utf8Shown, ""},
    };
    for (const Case& c : cases) {
        environment.set(yrt::CodePage::kVariable, c.variable);
        std::vector<std::string> args = c.option;
        args.insert(args.end(), {"--text", file, c.entry});
        const Outcome run = yrtcat(args);
        const std::string label = testing::PrintToString(args) + " with YRT_CODE_PAGE=" +
                                  (c.variable != nullptr ? c.variable : "(unset)");
        EXPECT_EQ(run.status, 0) << label;
        EXPECT_EQ(run.out, c.out) << label;
        EXPECT_EQ(run.err, c.err) << label;
    }
}

TEST_F(Yrtcat, UndecodableContentIsStatus3WithNothingOnStdout) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{file, "2"}, std::vector<std::string>{"--text", file, "2"}}) {
        const Outcome run = yrtcat(args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
}

// The second line says why, as FILE:LINE:COLUMN: reason where the reader
// knows a place, FILE: reason where it does not.
TEST_F(Yrtcat, FileThatDoesNotLoadIsStatus1WithTheReason) {
    const std::string missing = (dir.path() / "missing").string();
    const std::string folder = dir.path().string();
    const std::string mismatch = dir.write("mismatch.yrt", "<a></b>");
    const std::string truncated = dir.write("truncated.yrt", "<project>\n  <files>");
    const std::string entity = dir.write("entity.yrt", "<p>\r\n\r\n<name>&bogus;</name></p>");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {missing, missing + ": cannot open the file: No such file or directory"},
        {folder, folder + ": cannot open the file: Is a directory"},
        {mismatch, mismatch + ":1:4: end tag </b> does not match the open element <a>"},
        {truncated,
         truncated + ":2:10: element <files> opened at 2:3 is still open at the end of the file"},
        {entity, entity + ":3:7: unknown entity &bogus;"},
    };
    for (const auto& [path, reason] : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{path}, std::vector<std::string>{"--text", path, "0"}}) {
            const Outcome run = yrtcat(args);
            EXPECT_EQ(run.status, 1) << path;
            EXPECT_EQ(run.err, "yrtcat: Failed to load YRT file\nyrtcat: " + reason + "\n") << path;
            EXPECT_EQ(run.out, "");
        }
    }
}

// A name up to its first line break, as a caption without its pattern's
// match ends there.
std::string firstLine(const std::string& name) {
    std::size_t end = name.size();
    for (const char* lineBreak :
         {"\n", "\r", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        end = std::min(end, name.find(lineBreak));
    }
    return name.substr(0, end);
}

// A project file is untrusted: no name reaches a terminal with a control
// character in it, whether listed or quoted in a message, and --json still
// gives each name exactly. Each name is the only entry of its own file.
TEST_F(Yrtcat, NamesReachTheTerminalEscapedAndJsonExactly) {
    const std::string control = "holds a control character";
    const std::string undecodable = "no valid Base64"; // every source is "QUJ"
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string repaired = "a" + replacement + "b" + replacement + "c" + replacement;
    struct Case {
        std::string xml;    // the name as the file holds it
        std::string name;   // the name the reader gives
        std::string json;   // the name in the JSON text
        std::string listed; // the caption column
        std::string told;   // the name as messages show it
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a\x1B[31mred\x07", "a\x1B[31mred\x07", "a\\u001b[31mred\\u0007", "a\\x1B[31mred\\x07",
         "a\\x1B[31mred\\x07", control},
        {"\x1B]0;owned\x07", "\x1B]0;owned\x07", "\\u001b]0;owned\\u0007", "\\x1B]0;owned\\x07",
         "\\x1B]0;owned\\x07", control},
        {"\x1B[2J\x1B[H", "\x1B[2J\x1B[H", "\\u001b[2J\\u001b[H", "\\x1B[2J\\x1B[H",
         "\\x1B[2J\\x1B[H", control},
        {"ring\x07", "ring\x07", "ring\\u0007", "ring\\x07", "ring\\x07", control},
        // The reader makes every CR a line feed, a referenced one too; the
        // caption ends at the line break.
        {"a\rb", "a\nb", "a\\nb", "a", "a\\x0Ab", control},
        {"a&#13;b", "a\nb", "a\\nb", "a", "a\\x0Ab", control},
        {"a\tb", "a\tb", "a\\tb", "a\\x09b", "a\\x09b", control},
        {"a\x7F"
         "b",
         "a\x7F"
         "b",
         "a\\u007fb", "a\\x7Fb", "a\\x7Fb", control},
        {"&#x9B;31mred",
         "\xC2\x9B"
         "31mred",
         "\\u009b31mred", "\\xC2\\x9B31mred", "\\xC2\\x9B31mred", control},
        {"\xC2\x9B"
         "2J",
         "\xC2\x9B"
         "2J",
         "\\u009b2J", "\\xC2\\x9B2J", "\\xC2\\x9B2J", control},
        {"&#x9D;0;owned&#x9C;",
         "\xC2\x9D"
         "0;owned\xC2\x9C",
         "\\u009d0;owned\\u009c",
         "\\xC2\\x9D"
         "0;owned\\xC2\\x9C",
         "\\xC2\\x9D"
         "0;owned\\xC2\\x9C",
         control},
        // NEL is a line break to the caption as well.
        {"a&#x85;b",
         "a\xC2\x85"
         "b",
         "a\\u0085b", "a",
         "a\\xC2\\x85"
         "b",
         control},
        // Ill-formed bytes reach no name: the reader reads each as U+FFFD.
        {"a\xFF"
         "b\xC3"
         "c\x9B",
         repaired, repaired, repaired, repaired, undecodable},
        // Literal text that would pass for an escape.
        {"a\\x41", "a\\x41", "a\\\\x41", "a\\\\x41", "a\\\\x41", undecodable},
        {"a\\\\x41", "a\\\\x41", "a\\\\\\\\x41", "a\\\\\\\\x41", "a\\\\\\\\x41",
         "holds an empty component"},
        {"a\\x1b", "a\\x1b", "a\\\\x1b", "a\\\\x1b", "a\\\\x1b", undecodable},
        {"a\\\x1B[0m", "a\\\x1B[0m", "a\\\\\\u001b[0m", "a\\\\\\x1B[0m", "a\\\\\\x1B[0m", control},
        {"dir\\x4\\xg1\\x", "dir\\x4\\xg1\\x", "dir\\\\x4\\\\xg1\\\\x", "dir\\x4\\xg1\\x",
         "dir\\x4\\xg1\\x", undecodable},
        // Characters beyond ASCII as they are, 0x85 and 0x9F among their bytes,
        // and a 0xC2 that starts no C1.
        {"Gr\xC3\xBC\xC3\x9F"
         "e\\caf\xC3\xA9 \xC4\x85 \xC2\xA7",
         "Gr\xC3\xBC\xC3\x9F"
         "e\\caf\xC3\xA9 \xC4\x85 \xC2\xA7",
         "Gr\xC3\xBC\xC3\x9F"
         "e\\\\caf\xC3\xA9 \xC4\x85 \xC2\xA7",
         "Gr\xC3\xBC\xC3\x9F"
         "e\\caf\xC3\xA9 \xC4\x85 \xC2\xA7",
         "Gr\xC3\xBC\xC3\x9F"
         "e\\caf\xC3\xA9 \xC4\x85 \xC2\xA7",
         undecodable},
    };
    using yrt::test::firstControl;
    using yrt::test::unescapeShown;
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(c.xml);
        const std::string path =
            dir.write("names.yrt", "<project><files><file><name>" + c.xml +
                                       "</name><source>QUJ</source></file></files></project>");

        const Outcome listing = yrtcat({path});
        EXPECT_EQ(listing.status, 0) << label;
        EXPECT_EQ(listing.out, "0\tFiles\t" + c.listed + "\n") << label;
        EXPECT_EQ(listing.err, "") << label;
        EXPECT_EQ(firstControl(c.listed, ""), std::nullopt) << label;

        const Outcome json = yrtcat({"--json", path});
        EXPECT_EQ(json.status, 0) << label;
        EXPECT_EQ(firstControl(json.out), std::nullopt) << label;
        EXPECT_NE(json.out.find("\"name\":\"" + c.json + "\""), std::string::npos)
            << label << " in " << json.out;
        const auto parsed = nlohmann::json::parse(json.out);
        ASSERT_EQ(parsed["entries"].size(), 1U) << label;
        const nlohmann::json& entry = parsed["entries"][0];
        EXPECT_EQ(entry["name"], c.name) << label;

        const Outcome extraction =
            yrtcat({"-x", "--list-only", path, "-d", (dir.path() / "out").string()});
        EXPECT_EQ(extraction.status, c.why == undecodable ? 3 : 5) << label;
        EXPECT_EQ(extraction.out, "") << label;
        // -x names the entry by its path, as --grep does, shown alike.
        const Outcome search = yrtcat({"--grep", "x", path});
        const std::string prefix = "yrtcat: skipped \"";
        ASSERT_EQ(search.err.rfind(prefix, 0), 0U) << label << search.err;
        const std::string shownPath =
            search.err.substr(prefix.size(), search.err.rfind("\": ") - prefix.size());
        EXPECT_EQ(extraction.err, prefix + shownPath + "\": " + c.why + "\n") << label;
        EXPECT_EQ(firstControl(extraction.err), std::nullopt) << label;
        std::string slashed = c.name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        EXPECT_EQ(unescapeShown(shownPath), "Files/" + slashed) << label;

        // A second reading: what was shown reads back to the exact name, as
        // the JSON gives it, and to its caption.
        EXPECT_EQ(unescapeShown(c.told), c.name) << label;
        const std::string caption =
            entry["caption"].is_null() ? firstLine(c.name) : entry["caption"].get<std::string>();
        EXPECT_EQ(unescapeShown(c.listed), caption) << label;
    }
}

// What an entry holds is what the user asked for: written as it is, control
// characters and all.
TEST_F(Yrtcat, ContentIsWrittenAsItIs) {
    const std::string content = "\x1B[31mred\x07\xC2\x9B\\x41";
    const std::string path =
        dir.write("content.yrt", "<project><files><file><name>c</name><source>"
                                 "G1szMW1yZWQHwptceDQx</source></file></files></project>");
    EXPECT_EQ(yrtcat({path, "0"}).out, content);
    EXPECT_EQ(yrtcat({"--code-page", "65001", "--text", path, "0"}).out, content);
}

// The line that tells why a file did not load quotes its path, which can
// come from anywhere, and element names from the file: both as names are
// shown. The reader already turns ill-formed bytes in a name into U+FFFD
// and ends a name before any control character.
TEST_F(Yrtcat, LoadFailureLinesAreShownSafely) {
    const std::string folder = dir.path().string() + "/";
    const std::string missing = "\x1B]0;owned\x07\xFF\\x41";
    const std::string mismatch = "bad\x1B[31m\xC2\x9B.yrt";
    dir.write(mismatch, "<a></b>");
    const std::string illFormed = dir.write("ill-formed.yrt", "<a\xFF></b>");
    const std::string c1 = dir.write("c1.yrt", "<a\xC2\x9B></a>");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {folder + missing,
         folder +
             "\\x1B]0;owned\\x07\\xFF\\\\x41: cannot open the file: No such file or directory"},
        {folder + mismatch, folder +
                                "bad\\x1B[31m\\xC2\\x9B.yrt:1:4: end tag </b> does not match the "
                                "open element <a>"},
        {illFormed,
         illFormed + ":1:5: end tag </b> does not match the open element <a\xEF\xBF\xBD>"},
        {c1, c1 + ":1:3: malformed start tag"},
    };
    for (const auto& [path, reason] : cases) {
        const Outcome run = yrtcat({path});
        EXPECT_EQ(run.status, 1) << testing::PrintToString(path);
        EXPECT_EQ(run.err, "yrtcat: Failed to load YRT file\nyrtcat: " + reason + "\n")
            << testing::PrintToString(path);
        EXPECT_EQ(yrt::test::firstControl(run.err), std::nullopt) << testing::PrintToString(path);
    }
}

// Arguments that a message repeats are shown as names are: a file name
// that a glob brought in can hold anything.
TEST_F(Yrtcat, ArgumentsInMessagesAreShownSafely) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bo\x1B[2Jgus", file}, "yrtcat: unrecognized option '--bo\\x1B[2Jgus'\n"},
        {{file, "Files/\x07\\x41"}, "yrtcat: no entry Files/\\x07\\\\x41 in " + file + "\n"},
        {{"--code-page",
          "\xC2\x9B"
          "1",
          file},
         "yrtcat: unsupported code page \\xC2\\x9B1 (874, 932, 936, 949, 950, 1250 to 1258 or "
         "65001)\n"},
    };
    for (const auto& [args, line] : cases) {
        const Outcome run = yrtcat(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), line) << testing::PrintToString(args);
        EXPECT_EQ(yrt::test::firstControl(run.err), std::nullopt) << testing::PrintToString(args);
    }
}

TEST_F(Yrtcat, UsageErrorsAndMissingEntriesAreStatus2) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--json", file, "1"},
        {"-l", file, "1"},
        {file, "Files/missing"},
        {file, "0", "Files/missing"}, // nothing is written, not even entry 0
        {file, file, "0"},            // entries go with one file
        {"--text", file, file, "0"},
        {"--text", file},
        {"--bogus", file},
        {file, "-1"},
        {file, "7"},
        {file, "99999999999999999999999"},
        {"--code-page", "1200", file},
        {"--code-page", "-1252", file},
        {"--code-page", "4294968548", file}, // 1252 beyond 32 bits
        {"--code-page", "abc", file},
        {"--code-page"},
        // Extraction takes the file alone, and its options go with it only.
        {"-x"},
        {"-x", file, "Files/missing"},
        {"-x", file, file},
        {"--extract", "--json", file},
        {"-x", "--text", file},
        {"-x", file, "-d"},
        {"--force", file},
        {"--list-only", file},
        {"-d", dir.path().string(), file},
        {"--directory", dir.path().string(), file, "0"},
    };
    for (const auto& args : cases) {
        const Outcome run = yrtcat(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "") << testing::PrintToString(args);
        EXPECT_NE(run.err, "") << testing::PrintToString(args);
    }
}

TEST_F(Yrtcat, HelpAndVersion) {
    EXPECT_EQ(yrtcat({"--version"}).out, "yrtcat " + std::string(yrt::kVersion) + "\n");
    const Outcome help = yrtcat({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: yrtcat"), std::string::npos);
    EXPECT_NE(help.out.find("65001"), std::string::npos);
    EXPECT_NE(help.out.find("YRT_CODE_PAGE"), std::string::npos);
    EXPECT_NE(help.out.find("\\xHH"), std::string::npos); // how names are shown
    // Every exit status is told.
    for (const char* status :
         {"  0  success\n", "  1  the file does not load\n", "  2  a usage error",
          "  3  the entry's content is no valid Base64\n", "  4  the output could not be written",
          "  5  --extract refused a name\n", "  6  out of memory"}) {
        EXPECT_NE(help.out.find(status), std::string::npos) << status;
    }
    for (const char* option : {"\n  -x, --extract ", "\n  -d DIR, --directory=DIR\n",
                               "\n  --force ", "\n  --list-only "}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

// Memory running out while the output is made: one line and status 6,
// whatever the mode. The output's buffer stands for the allocation that
// fails.
TEST_F(Yrtcat, OutOfMemoryIsStatus6WithOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {file}, {"--json", file}, {file, "0"}, {"--text", file, "0"}, {"--help"}, {"--version"},
    };
    yrt::test::expectOutOfMemoryIsStatus6(cases);
}

} // namespace
