/*
 * Extracts small projects built on the spot with yrtcat and compares exit status, stderr and the
 * tree on disk with exact expectations. Lists of entries become XML through project(), the fixture
 * writes that to a file and runs the program on it, and treeOf() reads the result back as a map
 * that can be compared whole. A second folder beside the target holds one known file, which shows
 * whether a run wrote outside its target. The EntryName tests skip the program and call the name
 * check and the terminal escaping directly, for bytes that no XML file can carry.
 */
#include "entry_path.h"
#include "terminal_text.h"
#include "terminal_text_check.h"
#include "test_support.h"
#include "yrtcat_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using yrt::test::runYrtcat;

// Binary mode keeps line breaks and zero bytes as they are on disk. A file that cannot be opened
// reads as an empty string, the same as an empty file.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Packs three bytes into a 24-bit group and writes it as four digits of six bits, highest first.
// "evil" gives "ZXZpbA==": 65 76 69 becomes "ZXZp", and the single byte 6C becomes 27 and 0, so
// "bA", then two pads. Empty input gives empty text.
std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // A short last group is filled up with zero bits, so the shifts below are the same for
            // one, two or three bytes.
            group = (group << 8) | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0U);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            // n bytes need n + 1 digits, hence i <= n: one byte gives two digits and two "=", two
            // bytes give three digits and one "=".
            text += i <= n ? kAlphabet[(group >> (18 - 6 * i)) & 63] : '=';
        }
        // 19 groups of four digits make 76 characters. The break also follows a 19th group that
        // ends the text, so 57 bytes encode to one line with a CR LF after it.
        if ((at / 3 + 1) % 19 == 0) {
            text += "\r\n"; // lines of 76, as project files have them
        }
    }
    return text;
}

// Both fields go into the XML without any escaping, so a test can put character references or
// broken Base64 there. A name that needs a literal "&" must spell it "&amp;".
struct Entry {
    std::string name; // as the XML text holds it
    std::string source;
};

// Globals come first in the document, and within each section the entries keep the order of their
// list. That order matters where two names clash, because the messages refer to an earlier entry
// by number.
std::string project(const std::vector<Entry>& globals, const std::vector<Entry>& files) {
    std::string text = "<project><globals>";
    const auto add = [&text](const Entry& entry) {
        text += "<file><name>" + entry.name + "</name><source>" + entry.source + "</source></file>";
    };
    std::for_each(globals.begin(), globals.end(), add);
    text += "</globals><files>";
    std::for_each(files.begin(), files.end(), add);
    return text + "</files></project>";
}

// Everything under a folder that is not a folder, by path relative to it:
// a file's content, or "-> TARGET" for a symbolic link (never followed).
std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    // The directory iterator throws on a missing folder. This way a target that was never made
    // compares equal to an empty one.
    if (!fs::exists(folder)) {
        return tree;
    }
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string path = item.path().lexically_relative(folder).string();
        // The link test has to come first: is_directory() looks through a link, so a link to a
        // folder would otherwise drop out of the tree.
        if (item.is_symlink()) {
            tree[path] = "-> " + fs::read_symlink(item.path()).string();
        } else if (!item.is_directory()) {
            tree[path] = readFile(item.path());
        }
    }
    return tree;
}

// Each test gets its own temporary folder with two neighbours in it: the target of the extraction
// and a folder that must stay as SetUp left it.
class Extract : public testing::Test {
  protected:
    // Must stay the first member: the two paths below are initialised from it, in the order of
    // declaration.
    yrt::test::TempDir temp;
    // Not const, because a test may point it elsewhere before it calls extract().
    fs::path target = temp.path() / "out";
    fs::path outside = temp.path() / "outside";

    void SetUp() override {
        fs::create_directories(target);
        fs::create_directories(outside);
        // The unnamed stream closes at the end of the statement, so the content is on disk before
        // a run starts.
        std::ofstream(outside / "victim") << "original";
    }

    // Extra options go in front of "-x FILE -d TARGET". A second call in the same test writes its
    // project under the same file name, while the target keeps what earlier runs left there unless
    // the test removes it.
    yrt::test::YrtcatOutcome extract(const std::string& xml, std::vector<std::string> more = {}) {
        const std::string file = temp.write("p.yrt", xml);
        more.insert(more.end(), {"-x", file, "-d", target.string()});
        return runYrtcat(more);
    }

    // Comparing the whole map catches an added file as well as a changed or deleted victim.
    void expectOutsideUntouched(const std::string& label) {
        EXPECT_EQ(treeOf(outside), (std::map<std::string, std::string>{{"victim", "original"}}))
            << label;
    }
};

// Trees are compared with the decoded words, so "evil" in an expected tree means that the entry
// under test was written, and "ok" that the good one was.
const std::string kEvil = base64("evil");
const std::string kOk = base64("ok");

// Hostile and unclear names, each followed by a good entry that must still
// be written. Folders and links planted in the target beforehand stand for
// an attacker's earlier work.
TEST_F(Extract, RefusesNamesThatCouldLeaveTheFolder) {
    using Tree = std::map<std::string, std::string>;
    const std::string skipped = "yrtcat: skipped ";
    // The two lengths sit on either side of the limit for one component: 256 bytes are refused,
    // 255 are written.
    const std::string longName(256, 'a');
    const std::string longestName(255, 'a');
    struct Case {
        std::vector<std::string> names; // then "ok.txt"
        // Runs on the fresh target before the extraction; an empty function plants nothing.
        std::function<void(const fs::path&, const fs::path&)> plant;
        std::vector<std::string> options;
        int status;
        std::string err;
        Tree tree; // besides Files/ok.txt and what was planted
    };
    // Makes a planting step that puts a symbolic link at a path in the target, leading to a path
    // in the outside folder. An empty second argument links to the outside folder itself. The
    // returned function keeps only the two pointers, so the arguments must outlive it, as string
    // literals do.
    const auto linkTo = [](const char* at, const char* to) {
        return [at, to](const fs::path& target, const fs::path& outside) {
            fs::create_directories((target / at).parent_path());
            fs::create_symlink(outside / to, target / at);
        };
    };
    // Both "/" and "\" separate components. A ".." is refused for being there, not for where the
    // path ends up: "a\..\x" would stay inside and is refused all the same. A leading separator is
    // reported as an absolute name, not as an empty component.
    const std::vector<Case> cases = {
        {{"../x"}, {}, {}, 5, skipped + "\"../x\": holds a \"..\" component\n", {}},
        {{"/etc/x"}, {}, {}, 5, skipped + "\"/etc/x\": absolute name\n", {}},
        {{"\\x"}, {}, {}, 5, skipped + "\"\\x\": absolute name\n", {}},
        {{"a/../../x"}, {}, {}, 5, skipped + "\"a/../../x\": holds a \"..\" component\n", {}},
        {{"C:\\x"}, {}, {}, 5, skipped + "\"C:\\x\": names a drive\n", {}},
        {{"c:x"}, {}, {}, 5, skipped + "\"c:x\": names a drive\n", {}},
        {{"..\\..\\x"}, {}, {}, 5, skipped + "\"..\\..\\x\": holds a \"..\" component\n", {}},
        {{"a\\..\\..\\x"}, {}, {}, 5, skipped + "\"a\\..\\..\\x\": holds a \"..\" component\n", {}},
        {{"a\\..\\x"}, {}, {}, 5, skipped + "\"a\\..\\x\": holds a \"..\" component\n", {}},
        {{".."}, {}, {}, 5, skipped + "\"..\": holds a \"..\" component\n", {}},
        {{""}, {}, {}, 5, skipped + "\"\": empty name\n", {}},
        {{".\\a"}, {}, {}, 5, skipped + "\".\\a\": holds a \".\" component\n", {}},
        {{"a\\\\b"}, {}, {}, 5, skipped + "\"a\\\\b\": holds an empty component\n", {}},
        {{"a\\"}, {}, {}, 5, skipped + "\"a\\\": holds an empty component\n", {}},
        {{"a&#9;b"}, {}, {}, 5, skipped + "\"a\\x09b\": holds a control character\n", {}},
        // A C1 control that terminals take as the start of an escape
        // sequence never reaches them.
        {{"&#x9B;31m"}, {}, {}, 5, skipped + "\"\\xC2\\x9B31m\": holds a control character\n", {}},
        {{longName},
         {},
         {},
         5,
         skipped + "\"" + longName + "\": a component is longer than 255 bytes\n",
         {}},
        {{"d\\" + longName + "\\x"},
         {},
         {},
         5,
         skipped + "\"d\\" + longName + "\\x\": a component is longer than 255 bytes\n",
         {}},
        {{longestName}, {}, {}, 0, "", {{"Files/" + longestName, "evil"}}},
        {{"x"},
         linkTo("Files/x", "victim"),
         {},
         5,
         skipped + "\"x\": \"Files/x\" exists (--force replaces it)\n",
         {}},
        // With --force the link itself is replaced, never followed.
        {{"x"}, linkTo("Files/x", "victim"), {"--force"}, 0, "", {{"Files/x", "evil"}}},
        {{"sub\\x"},
         linkTo("Files/sub", ""),
         {"--force"},
         5,
         skipped + "\"sub\\x\": \"Files/sub\" is a symbolic link\n",
         {}},
        {{"a\\b\\x"},
         linkTo("Files/a/b", ""),
         {},
         5,
         skipped + "\"a\\b\\x\": \"Files/a/b\" is a symbolic link\n",
         {}},
        {{"x"},
         linkTo("Files", ""),
         {"--force"},
         5,
         skipped + "\"x\": \"Files\" is a symbolic link\n" + skipped +
             "\"ok.txt\": \"Files\" is a symbolic link\n",
         {}},
        // A repeated name resolves to the first entry's content: nothing is
        // lost, so the status stays 0. Another name for the same path is a
        // clash.
        {{"d", "d"},
         {},
         {},
         0,
         skipped + "\"d\": the same name as entry 0\n",
         {{"Files/d", "evil"}}},
        {{"a\\b", "a/b"},
         {},
         {},
         5,
         skipped + "\"a/b\": the same path as entry 0\n",
         {{"Files/a/b", "evil"}}},
        {{"a", "a\\b"},
         {},
         {},
         5,
         skipped + "\"a\\b\": \"Files/a\" is a file, not a folder\n",
         {{"Files/a", "evil"}}},
        {{"a\\b", "a"},
         {},
         {},
         5,
         skipped + "\"a\": \"Files/a\" is a folder\n",
         {{"Files/a/b", "evil"}}},
        {{"dir"},
         [](const fs::path& target, const fs::path&) {
             // treeOf() leaves folders out, so this one adds nothing to the expected tree, and
             // only the message tells that it was in the way.
             fs::create_directories(target / "Files/dir");
         },
         {"--force"},
         5,
         skipped + "\"dir\": \"Files/dir\" is a folder\n",
         {}},
    };
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(c.names);
        // Removing the tree deletes planted links themselves and not what they lead to, so the
        // outside folder survives from case to case.
        fs::remove_all(target);
        fs::create_directories(target);
        if (c.plant) {
            c.plant(target, outside);
        }
        // Taken after planting and before the run: a planted link is expected to be still there
        // afterwards, unless the case's own tree names the same path below.
        Tree expected = treeOf(target);
        std::vector<Entry> files;
        for (const std::string& name : c.names) {
            files.push_back({name, kEvil});
        }
        files.push_back({"ok.txt", kOk});
        const auto run = extract(project({}, files), c.options);
        EXPECT_EQ(run.status, c.status) << label;
        EXPECT_EQ(run.err, c.err) << label;
        EXPECT_EQ(run.out, "") << label;
        // The good entry is missing only where "Files" itself is a link, and there the expected
        // stderr names it.
        if (c.err.find("\"ok.txt\"") == std::string::npos) {
            expected["Files/ok.txt"] = "ok";
        }
        for (const auto& [path, content] : c.tree) {
            // Assignment, not insertion: with --force, "Files/x" turns from a link in the snapshot
            // into a file that holds "evil".
            expected[path] = content;
        }
        EXPECT_EQ(treeOf(target), expected) << label;
        expectOutsideUntouched(label);
    }
}

// The reader keeps NUL out of names (XML 1.0 has no such character), and
// the name check refuses it besides; what cannot come from a file is
// checked directly, with how it is shown.
TEST(EntryName, RefusalsAndHowNamesAreShown) {
    // The explicit length keeps the NUL and the "b" after it; a plain literal would end at "a".
    // NUL has its own message and is not reported as a control character.
    EXPECT_EQ(yrt::refuseEntryName(std::string("a\0b", 3)), "holds a NUL byte");
    EXPECT_EQ(yrt::refuseEntryName("\x1B[2J"), "holds a control character");
    EXPECT_EQ(yrt::refuseEntryName("a\x7F"), "holds a control character");
    // An empty result means the name is accepted. C2 A0 is U+00A0, the first character past the C1
    // controls, so it must pass, as must other characters beyond ASCII.
    EXPECT_EQ(yrt::refuseEntryName("caf\xC3\xA9\\\xC2\xA0x.txt"), "");
    // Pairs of a name and how it is shown. Where a hex escape is followed by a digit that belongs
    // to the text, the literal is split, because "\x9B1" would be read as one escape.
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"\x1B[31mred", "\\x1B[31mred"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"\xC2\x9B"
         "1m",
         "\\xC2\\x9B1m"},
        {"\xFF\xE2\x82", "\\xFF\\xE2\\x82"},
        {"a\\b\"c", "a\\b\"c"},
        // Each character class at its edges.
        {"\x1F \x7E", "\\x1F \x7E"},
        {"\t\n\r\x7F", "\\x09\\x0A\\x0D\\x7F"},
        {"\xC2\x80|\xC2\x9F|\xC2\xA0", "\\xC2\\x80|\\xC2\\x9F|\xC2\xA0"},
        {"\xC2\x85", "\\xC2\\x85"}, // NEL
        {"\xF0\x9F\x98\x80 \xC4\x85", "\xF0\x9F\x98\x80 \xC4\x85"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"}, // a surrogate: three maximal subparts
        {"\xC2", "\\xC2"},
        // A backslash that would pass for an escape, or make one read as
        // text, is doubled, each of its run.
        {"a\\x41", "a\\\\x41"},
        {"a\\\\x41", "a\\\\\\\\x41"},
        {"\\x1b\\xfF", "\\\\x1b\\\\xfF"},
        {"\\xAB\\xCD", "\\\\xAB\\\\xCD"},
        {"a\\\x1B", "a\\\\\\x1B"},
        {"a\\\\\x1B", "a\\\\\\\\\\x1B"},
        {"a\\\xFF", "a\\\\\\xFF"},
        {"a\\\xC2\x9B", "a\\\\\\xC2\\x9B"},
        // Backslashes before nothing of the kind stay single.
        {"a\\\xC2\xA0", "a\\\xC2\xA0"},
        {"\\x4", "\\x4"},
        {"\\x", "\\x"},
        {"\\xg1\\X41\\y41", "\\xg1\\X41\\y41"},
        {"\\x4\x1B", "\\x4\\x1B"},
        {"a\\\\b\\", "a\\\\b\\"},
        {"x41\\", "x41\\"},
    };
    for (const auto& [name, expected] : shown) {
        const std::string escaped = yrt::escapeForTerminal(name);
        EXPECT_EQ(escaped, expected) << testing::PrintToString(name);
        // Shows why backslashes are doubled: the four characters \x41 after an "a", shown
        // unchanged, would read back as "aA". Shown as a\\x41 they read back as written.
        EXPECT_EQ(yrt::test::unescapeShown(escaped), name) << testing::PrintToString(name);
        EXPECT_EQ(yrt::test::firstControl(escaped, ""), std::nullopt)
            << testing::PrintToString(name);
        std::string appended = "kept";
        yrt::appendEscapedForTerminal(appended, name);
        // The appending form must give the same text and leave what the string already held alone.
        EXPECT_EQ(appended, "kept" + expected) << testing::PrintToString(name);
    }
}

// Any bytes at all, drawn mostly from what makes the rule work: shown, they
// hold no control and no ill-formed UTF-8, and the documented reading gives
// them back.
TEST(EntryName, ShownNamesReadBackToTheirBytes) {
    // Pieces are drawn byte by byte, so those listed more than once, such as the backslash, the
    // "x" and C2, come up more often. Sequences like C2 9B arise when their bytes happen to be
    // drawn in a row, next to many that are cut short.
    static constexpr char kPieces[] =
        "\\\\xxx4AaFg1 \x1B\n\t\x7F\xC2\xC2\x9B\x85\xA0\xFF\xE2\x82\xAC\xF0";
    std::mt19937 random(20240611); // fixed: the same names every run
    for (int round = 0; round < 20000; ++round) {
        std::string name;
        // Lengths run from 0 to 11, so the empty name is tried too.
        for (std::size_t length = random() % 12; length > 0; --length) {
            // The subtraction leaves out the literal's closing NUL.
            name += kPieces[random() % (sizeof kPieces - 1)];
        }
        const std::string escaped = yrt::escapeForTerminal(name);
        // Asserts, so that a broken rule stops at its first name and does not report thousands.
        ASSERT_EQ(yrt::test::unescapeShown(escaped), name) << testing::PrintToString(name);
        ASSERT_EQ(yrt::test::firstControl(escaped, ""), std::nullopt)
            << testing::PrintToString(name) << " shown as " << testing::PrintToString(escaped);
    }
}

TEST_F(Extract, NulInANameDoesNotLoad) {
    const auto run = extract(project({}, {{"a&#0;b", kOk}}));
    // A reference to NUL fails the load of the whole document, which has its own status, unlike a
    // refused name that skips one entry.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{}));
}

TEST_F(Extract, UndecodableEntriesAreSkippedAndRefusalsWin) {
    // "QUJ" is one character short of a full group of four. The entry after it is still written,
    // and the status tells that something was skipped.
    const auto broken = extract(project({}, {{"bad", "QUJ"}, {"ok.txt", kOk}}));
    EXPECT_EQ(broken.status, 3);
    EXPECT_EQ(broken.err, "yrtcat: skipped \"bad\": no valid Base64\n");
    EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{{"Files/ok.txt", "ok"}}));

    fs::remove_all(target);
    const auto both = extract(project({}, {{"bad", "QUJ"}, {"../x", kOk}}));
    // The refusal's status wins although the undecodable entry comes first; stderr still keeps the
    // order of the entries.
    EXPECT_EQ(both.status, 5);
    EXPECT_EQ(both.err, "yrtcat: skipped \"bad\": no valid Base64\n"
                        "yrtcat: skipped \"../x\": holds a \"..\" component\n");
}

TEST_F(Extract, ExistingFilesStayUnlessForced) {
    const std::string xml = project({{"g.txt", kOk}}, {{"f\\x.txt", kEvil}});
    ASSERT_EQ(extract(xml).status, 0);
    // Different content makes it possible to tell a file that was left alone from one written
    // again. "g.txt" stays as extracted and is refused as well: existing is enough, whatever the
    // content.
    std::ofstream(target / "Files/f/x.txt") << "changed";
    const auto again = extract(xml);
    EXPECT_EQ(again.status, 5);
    EXPECT_EQ(again.err,
              "yrtcat: skipped \"g.txt\": \"Globals/g.txt\" exists (--force replaces it)\n"
              "yrtcat: skipped \"f\\x.txt\": \"Files/f/x.txt\" exists (--force replaces it)\n");
    EXPECT_EQ(readFile(target / "Files/f/x.txt"), "changed");
    const auto forced = extract(xml, {"--force"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.err, "");
    EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{{"Globals/g.txt", "ok"},
                                                                  {"Files/f/x.txt", "evil"}}));
}

TEST_F(Extract, MakesAMissingTargetAndTellsWhenItCannot) {
    // Neither of the two levels exists yet, so the run has to make both.
    target = temp.path() / "new" / "deeper";
    EXPECT_EQ(extract(project({}, {{"a", kOk}})).status, 0);
    EXPECT_EQ(readFile(target / "Files/a"), "ok");

    // Here the target itself is unusable, so the run ends with a write error for the target and
    // not with a skipped entry.
    target = temp.path() / "outside" / "victim"; // a file where a folder should be
    const auto run = extract(project({}, {{"a", kOk}}));
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "yrtcat: write error: " + target.string() + ": Not a directory\n");
    expectOutsideUntouched("a file as the target");
}

// Random nested names, both separators, an entity in a name, payloads with
// zero bytes, a character reference and line breaks, an empty one and none
// at all: the tree written must hold, for every entry, exactly what
// "yrtcat FILE INDEX" writes for it. --list-only must name the same files.
TEST_F(Extract, TreeEqualsEachEntryExtractedAlone) {
    std::mt19937 random(7);
    const std::vector<std::string> folders = {"src", "ui", "n&amp;d", "caf\xC3\xA9", "x.y"};
    const auto pick = [&random](std::size_t count) {
        // The standard does not fix how this distribution maps the generator's output, so the
        // names can differ between libraries. That does no harm, as the expectations are computed
        // from the same file.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    // Index 0 holds the globals, index 1 the files.
    std::vector<Entry> lists[2];
    for (std::size_t i = 0; i < 60; ++i) {
        std::string name;
        for (std::size_t depth = pick(4); depth > 0; --depth) {
            name += folders[pick(folders.size())] + (pick(2) == 0 ? "\\" : "/");
        }
        // The running number makes each path unique whatever folders were drawn. Without it two
        // entries could clash and the status would not be 0.
        name += "file" + std::to_string(i) + ".txt";
        std::string bytes(pick(300), '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(pick(256));
        }
        lists[pick(2)].push_back({name, base64(bytes)});
    }
    lists[1].push_back({"empty", ""});
    // The reference stands for "Q", so the source is "QQ==", which decodes to "A". It must be
    // expanded before the Base64 is decoded.
    lists[1].push_back({"ref", "&#81;Q=="});
    std::string xml = project(lists[0], lists[1]);
    // Replacing zero characters inserts: this puts an entry without a source element at the end of
    // the files.
    xml.replace(xml.find("</files>"), 0, "<file><name>none</name></file>");
    const std::string file = temp.write("p.yrt", xml);

    const auto run = runYrtcat({"--extract", file, "--directory", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> expected;
    std::string listed;
    std::size_t index = 0;
    // The listing gives the names with entities resolved, in the order that the index counts.
    const auto listing = nlohmann::json::parse(runYrtcat({"--json", file}).out);
    for (const auto& entry : listing["entries"]) {
        std::string path =
            entry["section"].get<std::string>() + "/" + entry["name"].get<std::string>();
        // The listing keeps the separators as the project wrote them, while the tree on disk has
        // "/" only.
        std::replace(path.begin(), path.end(), '\\', '/');
        expected[path] = runYrtcat({file, std::to_string(index++)}).out;
        listed += path + "\n";
    }
    // 60 random entries, then "empty", "ref" and "none". The count guards against a listing that
    // came back short, which would weaken the comparisons around it.
    EXPECT_EQ(index, 63U);
    EXPECT_EQ(expected["Files/ref"], "A");
    EXPECT_EQ(treeOf(target), expected);

    const auto listOnly =
        runYrtcat({"-x", "--list-only", file, "-d", (temp.path() / "never").string()});
    EXPECT_EQ(listOnly.status, 0);
    // Compared unsorted, so the paths must also come in the order of the listing.
    EXPECT_EQ(listOnly.out, listed);
    EXPECT_FALSE(fs::exists(temp.path() / "never"));
}

// --list-only tells what a run into an empty folder would write, with the
// same lines on stderr and the same status.
TEST_F(Extract, ListOnlyAgreesWithARealRun) {
    // The first list has a file where a folder is needed, a refused name, a folder where a file is
    // needed and a broken source. The second has a repeated name with different content, a path
    // below a file, and one path spelled with both separators.
    const std::vector<std::vector<Entry>> projects = {
        {{"a", kOk}, {"a\\b", kOk}, {"../x", kOk}, {"c\\d", kOk}, {"c", kOk}, {"e", "QUJ"}},
        {{"d", kOk}, {"d", kEvil}, {"d\\e", kOk}, {"f/g", kOk}, {"f\\g", kOk}},
    };
    for (const auto& files : projects) {
        const std::string xml = project({{"g", kOk}}, files);
        fs::remove_all(target);
        const auto real = extract(xml);
        // The target still holds the files of the real run and --force is not given, so equal
        // stderr also means that --list-only does not report existing files.
        const auto listed = extract(xml, {"--list-only"});
        EXPECT_EQ(listed.status, real.status);
        EXPECT_EQ(listed.err, real.err);
        std::string written;
        for (const auto& [path, content] : treeOf(target)) {
            written += path + "\n";
        }
        std::vector<std::string> lines;
        std::istringstream in(listed.out);
        for (std::string line; std::getline(in, line);) {
            // getline() takes the line break off; it is put back to match the text built from the
            // tree.
            lines.push_back(line + "\n");
        }
        // The map yields paths in sorted order and the program prints them in entry order, so its
        // lines are sorted before the two are compared.
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines) {
            sorted += line;
        }
        EXPECT_EQ(sorted, written);
    }
}

TEST_F(Extract, FilesGetMode0644LessTheUmask) {
    // Programs started from here inherit the mask. 027 takes write from the group and everything
    // from others: 0644 becomes 0640.
    const mode_t saved = umask(027);
    const auto run = extract(project({}, {{"d\\f", kOk}}));
    // Put back before the first assertion, because a failed ASSERT returns at once and would leave
    // the mask changed for later tests.
    umask(saved);
    ASSERT_EQ(run.status, 0);
    struct stat status {};
    ASSERT_EQ(stat((target / "Files/d/f").c_str(), &status), 0);
    // 07777 drops the file type and keeps the set-ID and sticky bits, so a stray one of those
    // fails the test too.
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    ASSERT_EQ(stat((target / "Files/d").c_str(), &status), 0);
    // 0750 is what the mask leaves of 0777, and of 0755 as well.
    EXPECT_EQ(status.st_mode & 07777, 0750U);
}

} // namespace
