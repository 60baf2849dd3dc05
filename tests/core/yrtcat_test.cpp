/*
 * Runs the yrtcat command line in-process through yrt::yrtcatMain and checks its exit status, its
 * output and its error text. The fixture writes one small project into a temporary folder, the
 * helper turns a list of arguments into argc and argv and captures both streams, and the tests
 * compare the resulting Outcome. Entry numbers count through the globals first and then the files,
 * from 0 to 5, so adding or reordering entries in the project shifts the expected indexes.
 */
#include "test_support.h"
#include "yrtcat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The entries cover a name holding "], a name with a line break whose source is three base64
// characters instead of a whole group of four, an empty name, an entry without a source, and bytes
// with a zero in the middle.
const char* const kProject =
    "<project>"
    "<globals><file><name>common.txt</name><source>aGVsbG8NCg==</source></file></globals>"
    "<files>"
    "<file><name>a\"]b</name><source>6Q==</source></file>"
    "<file><name>l1\nl2</name><source>QUJ</source></file>"
    "<file><name></name><source>QUJD</source></file>"
    "<file><name>no source</name></file>"
    "<file><name>zero</name><source>YQBi</source></file>"
    "</files></project>";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The arguments are taken by value so that the program name can go in front. The list must not
// change after that: argv borrows the c_str() pointers of its strings until yrtcatMain returns.
Outcome yrtcat(std::vector<std::string> args) {
    args.insert(args.begin(), "yrtcat");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = yrt::yrtcatMain(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

class Yrtcat : public testing::Test {
  protected:
    yrt::test::TempDir dir;
    // Members are initialised in order of declaration, so dir has to stand above file, whose
    // initialiser writes into it.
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
                       "5\tFiles\tzero\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(Yrtcat, ListsAsJson) {
    const Outcome run = yrtcat({"--json", file});
    EXPECT_EQ(run.status, 0);
    // Entry 2 sets the two listings apart: the plain one shows the caption l1, while JSON gives
    // the full name with its line break and a null caption.
    EXPECT_EQ(
        run.out,
        "{\"entries\":["
        "{\"index\":0,\"section\":\"Globals\",\"name\":\"common.txt\",\"caption\":\"common.txt\"},"
        "{\"index\":1,\"section\":\"Files\",\"name\":\"a\\\"]b\",\"caption\":\"a\"},"
        "{\"index\":2,\"section\":\"Files\",\"name\":\"l1\\nl2\",\"caption\":null},"
        "{\"index\":3,\"section\":\"Files\",\"name\":\"\",\"caption\":\"\"},"
        "{\"index\":4,\"section\":\"Files\",\"name\":\"no source\",\"caption\":\"no source\"},"
        "{\"index\":5,\"section\":\"Files\",\"name\":\"zero\",\"caption\":\"zero\"}]}\n");
}

TEST_F(Yrtcat, ExtractsDecodedBytes) {
    EXPECT_EQ(yrtcat({file, "0"}).out, "hello\r\n");
    EXPECT_EQ(yrtcat({file, "1"}).out, "\xE9");
    // The explicit length is needed: built from the bare literal, the string would end at the zero
    // byte and the b would go unchecked.
    EXPECT_EQ(yrtcat({file, "5"}).out, std::string("a\0b", 3));
    for (const char* nothing : {"3", "4"}) { // empty name, no source
        const Outcome run = yrtcat({file, nothing});
        EXPECT_EQ(run.status, 0) << nothing;
        EXPECT_EQ(run.out, "") << nothing;
    }
}

TEST_F(Yrtcat, TextAsTheViewerShowsIt) {
    // Byte E9 is U+00E9 in code page 1252 and U+0439 in 1251, expected here as UTF-8. As text,
    // entry 5 ends at its zero byte, so only the a is left.
    EXPECT_EQ(yrtcat({"--code-page", "1252", "--text", file, "1"}).out, "\xC3\xA9");
    EXPECT_EQ(yrtcat({"--code-page", "1251", "--text", file, "1"}).out, "\xD0\xB9");
    EXPECT_EQ(yrtcat({"--code-page", "1252", "--text", file, "5"}).out, "a");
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

TEST_F(Yrtcat, FileThatDoesNotLoadIsStatus1) {
    // An unclosed element, a folder and a path that does not exist share one status and one
    // message.
    for (const std::string& path : {dir.write("bad.yrt", "<project>"), dir.path().string(),
                                    (dir.path() / "missing").string()}) {
        const Outcome run = yrtcat({path});
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_EQ(run.err, "Failed to load YRT file\n") << path;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(Yrtcat, UsageErrorsAndMissingEntriesAreStatus2) {
    // Index 6 is one past the last entry, and the long run of nines does not fit a 64-bit integer;
    // both count as usage errors, not as load failures.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {file, "1", "2"},
        {"--json", file, "1"},
        {"--text", file},
        {"--bogus", file},
        {file, "x"},
        {file, "-1"},
        {file, "6"},
        {file, "99999999999999999999999"},
        {"--code-page", "65001", file},
        {"--code-page", "abc", file},
        {"--code-page"},
    };
    for (const auto& args : cases) {
        const Outcome run = yrtcat(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "") << testing::PrintToString(args);
        EXPECT_NE(run.err, "") << testing::PrintToString(args);
    }
}

TEST_F(Yrtcat, HelpAndVersion) {
    EXPECT_EQ(yrtcat({"--version"}).out, "yrtcat 1.0.0.0\n");
    const Outcome help = yrtcat({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: yrtcat"), std::string::npos);
}

} // namespace
