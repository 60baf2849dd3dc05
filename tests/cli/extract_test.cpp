#include "entry_path.h"
#include "extract.h"
#include "hostile_names.h"
#include "project_index.h"
#include "project_text.h"
#include "terminal_text.h"
#include "terminal_text_check.h"
#include "test_support.h"
#include "yrtcat_runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using yrt::test::runYrtcat;
using yrt::test::toBase64;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Entry {
    std::string name; // as the XML text holds it
    std::string source;
};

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
    if (!fs::exists(folder)) {
        return tree;
    }
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string path = item.path().lexically_relative(folder).string();
        if (item.is_symlink()) {
            tree[path] = "-> " + fs::read_symlink(item.path()).string();
        } else if (!item.is_directory()) {
            tree[path] = readFile(item.path());
        }
    }
    return tree;
}

class Extract : public testing::Test {
  protected:
    yrt::test::TempDir temp;
    fs::path target = temp.path() / "out";
    fs::path outside = temp.path() / "outside";

    void SetUp() override {
        fs::create_directories(target);
        fs::create_directories(outside);
        std::ofstream(outside / "victim") << "original";
    }

    yrt::test::YrtcatOutcome extract(const std::string& xml, std::vector<std::string> more = {}) {
        const std::string file = temp.write("p.yrt", xml);
        more.insert(more.end(), {"-x", file, "-d", target.string()});
        return runYrtcat(more);
    }

    void expectOutsideUntouched(const std::string& label) {
        EXPECT_EQ(treeOf(outside), (std::map<std::string, std::string>{{"victim", "original"}}))
            << label;
    }
};

const std::string kEvil = toBase64("evil");
const std::string kOk = toBase64("ok");

// Hostile and unclear names (hostile_names.h), each followed by a good
// entry that must still be written.
TEST_F(Extract, RefusesNamesThatCouldLeaveTheFolder) {
    using Tree = std::map<std::string, std::string>;
    using Case = yrt::test::HostileNameCase;
    const std::vector<Case> cases = yrt::test::hostileNameCases();
    for (const Case& c : cases) {
        const std::string label = testing::PrintToString(c.names);
        fs::remove_all(target);
        fs::create_directories(target);
        if (c.plant) {
            c.plant(target, outside);
        }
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
        if (c.err.find("\"Files/ok.txt\"") == std::string::npos) {
            expected["Files/ok.txt"] = "ok";
        }
        for (const auto& [path, content] : c.tree) {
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
    EXPECT_EQ(yrt::refuseEntryName(std::string("a\0b", 3)), "holds a NUL byte");
    EXPECT_EQ(yrt::refuseEntryName("\x1B[2J"), "holds a control character");
    EXPECT_EQ(yrt::refuseEntryName("a\x7F"), "holds a control character");
    EXPECT_EQ(yrt::refuseEntryName("caf\xC3\xA9\\\xC2\xA0x.txt"), "");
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
        EXPECT_EQ(yrt::test::unescapeShown(escaped), name) << testing::PrintToString(name);
        EXPECT_EQ(yrt::test::firstControl(escaped, ""), std::nullopt)
            << testing::PrintToString(name);
        std::string appended = "kept";
        yrt::appendEscapedForTerminal(appended, name);
        EXPECT_EQ(appended, "kept" + expected) << testing::PrintToString(name);
    }
}

// Any bytes at all, drawn mostly from what makes the rule work: shown, they
// hold no control and no ill-formed UTF-8, and the documented reading gives
// them back.
TEST(EntryName, ShownNamesReadBackToTheirBytes) {
    static constexpr char kPieces[] =
        "\\\\xxx4AaFg1 \x1B\n\t\x7F\xC2\xC2\x9B\x85\xA0\xFF\xE2\x82\xAC\xF0";
    std::mt19937 random(20240611); // fixed: the same names every run
    for (int round = 0; round < 20000; ++round) {
        std::string name;
        for (std::size_t length = random() % 12; length > 0; --length) {
            name += kPieces[random() % (sizeof kPieces - 1)];
        }
        const std::string escaped = yrt::escapeForTerminal(name);
        ASSERT_EQ(yrt::test::unescapeShown(escaped), name) << testing::PrintToString(name);
        ASSERT_EQ(yrt::test::firstControl(escaped, ""), std::nullopt)
            << testing::PrintToString(name) << " shown as " << testing::PrintToString(escaped);
    }
}

TEST_F(Extract, NulInANameDoesNotLoad) {
    const auto run = extract(project({}, {{"a&#0;b", kOk}}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{}));
}

TEST_F(Extract, UndecodableEntriesAreSkippedAndRefusalsWin) {
    const auto broken = extract(project({}, {{"bad", "QUJ"}, {"ok.txt", kOk}}));
    EXPECT_EQ(broken.status, 3);
    EXPECT_EQ(broken.err, "yrtcat: skipped \"Files/bad\": no valid Base64\n");
    EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{{"Files/ok.txt", "ok"}}));

    fs::remove_all(target);
    const auto both = extract(project({}, {{"bad", "QUJ"}, {"../x", kOk}}));
    EXPECT_EQ(both.status, 5);
    EXPECT_EQ(both.err, "yrtcat: skipped \"Files/bad\": no valid Base64\n"
                        "yrtcat: skipped \"Files/../x\": holds a \"..\" component\n");
}

TEST_F(Extract, ExistingFilesStayUnlessForced) {
    const std::string xml = project({{"g.txt", kOk}}, {{"f\\x.txt", kEvil}});
    ASSERT_EQ(extract(xml).status, 0);
    std::ofstream(target / "Files/f/x.txt") << "changed";
    const auto again = extract(xml);
    EXPECT_EQ(again.status, 5);
    EXPECT_EQ(
        again.err,
        "yrtcat: skipped \"Globals/g.txt\": \"Globals/g.txt\" exists (--force replaces it)\n"
        "yrtcat: skipped \"Files/f/x.txt\": \"Files/f/x.txt\" exists (--force replaces it)\n");
    EXPECT_EQ(readFile(target / "Files/f/x.txt"), "changed");
    const auto forced = extract(xml, {"--force"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.err, "");
    EXPECT_EQ(treeOf(target), (std::map<std::string, std::string>{{"Globals/g.txt", "ok"},
                                                                  {"Files/f/x.txt", "evil"}}));
}

TEST_F(Extract, MakesAMissingTargetAndTellsWhenItCannot) {
    target = temp.path() / "new" / "deeper";
    EXPECT_EQ(extract(project({}, {{"a", kOk}})).status, 0);
    EXPECT_EQ(readFile(target / "Files/a"), "ok");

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
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    std::vector<Entry> lists[2];
    for (std::size_t i = 0; i < 60; ++i) {
        std::string name;
        for (std::size_t depth = pick(4); depth > 0; --depth) {
            name += folders[pick(folders.size())] + (pick(2) == 0 ? "\\" : "/");
        }
        name += "file" + std::to_string(i) + ".txt";
        std::string bytes(pick(300), '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(pick(256));
        }
        lists[pick(2)].push_back({name, toBase64(bytes)});
    }
    lists[1].push_back({"empty", ""});
    lists[1].push_back({"ref", "&#81;Q=="});
    std::string xml = project(lists[0], lists[1]);
    xml.replace(xml.find("</files>"), 0, "<file><name>none</name></file>");
    const std::string file = temp.write("p.yrt", xml);

    const auto run = runYrtcat({"--extract", file, "--directory", target.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> expected;
    std::string listed;
    std::size_t index = 0;
    const auto listing = nlohmann::json::parse(runYrtcat({"--json", file}).out);
    for (const auto& entry : listing["entries"]) {
        std::string path =
            entry["section"].get<std::string>() + "/" + entry["name"].get<std::string>();
        std::replace(path.begin(), path.end(), '\\', '/');
        expected[path] = runYrtcat({file, std::to_string(index++)}).out;
        listed += path + "\n";
    }
    EXPECT_EQ(index, 63U);
    EXPECT_EQ(expected["Files/ref"], "A");
    EXPECT_EQ(treeOf(target), expected);

    const auto listOnly =
        runYrtcat({"-x", "--list-only", file, "-d", (temp.path() / "never").string()});
    EXPECT_EQ(listOnly.status, 0);
    EXPECT_EQ(listOnly.out, listed);
    EXPECT_FALSE(fs::exists(temp.path() / "never"));
}

// --list-only tells what a run into an empty folder would write, with the
// same lines on stderr and the same status.
TEST_F(Extract, ListOnlyAgreesWithARealRun) {
    const std::vector<std::vector<Entry>> projects = {
        {{"a", kOk}, {"a\\b", kOk}, {"../x", kOk}, {"c\\d", kOk}, {"c", kOk}, {"e", "QUJ"}},
        {{"d", kOk}, {"d", kEvil}, {"d\\e", kOk}, {"f/g", kOk}, {"f\\g", kOk}},
    };
    for (const auto& files : projects) {
        const std::string xml = project({{"g", kOk}}, files);
        fs::remove_all(target);
        const auto real = extract(xml);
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
            lines.push_back(line + "\n");
        }
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines) {
            sorted += line;
        }
        EXPECT_EQ(sorted, written);
    }
}

TEST_F(Extract, FilesGetMode0644LessTheUmask) {
    const mode_t saved = umask(027);
    const auto run = extract(project({}, {{"d\\f", kOk}}));
    umask(saved);
    ASSERT_EQ(run.status, 0);
    struct stat status {};
    ASSERT_EQ(stat((target / "Files/d/f").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    ASSERT_EQ(stat((target / "Files/d").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750U);
}

// The tree a project of these entries gives, extracted in this process on
// threads threads.
yrt::test::YrtcatOutcome extractOnThreads(const std::string& xml, const fs::path& target,
                                          unsigned threads) {
    auto document = std::make_shared<yrt::XmlDocument>();
    EXPECT_TRUE(yrt::test::loads(*document, xml));
    const yrt::ProjectIndex entries(document);
    yrt::ExtractOptions options;
    options.directory = target.string();
    options.threads = threads;
    std::ostringstream out;
    std::ostringstream err;
    const int status = yrt::extractProject(entries, options, out, err);
    return {status, out.str(), err.str()};
}

// Holds a resource limit's soft value for a scope, as a test needs it.
class ScopedLimit {
  public:
    ScopedLimit(int resource, rlim_t soft) : resource_(resource) {
        getrlimit(resource_, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        EXPECT_EQ(setrlimit(resource_, &lowered), 0);
    }
    ~ScopedLimit() { setrlimit(resource_, &saved_); }
    ScopedLimit(const ScopedLimit&) = delete;
    ScopedLimit& operator=(const ScopedLimit&) = delete;

  private:
    int resource_;
    rlimit saved_{};
};

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Many entries in many folders, so that the work is handed out in several
// parts, with every kind of skip among them: refused names, a repeated name,
// a file where a later entry wants a folder and a folder where a later one
// wants a file, an undecodable content; entry 13, undecodable, is named
// "d0\\f13". The entry at big holds 64 KiB under bigName. bytes holds each
// entry's decoded content.
struct BusyProject {
    std::vector<Entry> files;
    std::vector<std::string> bytes;
};

BusyProject busyProject(std::size_t count, std::size_t big, const std::string& bigName) {
    BusyProject busy;
    std::mt19937 random(11);
    const auto add = [&busy](std::string name, const std::string& bytes) {
        busy.files.push_back({std::move(name), toBase64(bytes)});
        busy.bytes.push_back(bytes);
    };
    for (std::size_t i = 0; i < count; ++i) {
        const std::string folder = "d" + std::to_string(random() % 97);
        const std::string file = folder + "\\f" + std::to_string(i);
        if (i == big) {
            add(bigName, std::string(64 * 1024, 'B'));
            continue;
        }
        switch (i % 211) {
        case 3:
            add("..\\up" + std::to_string(i), "ok");
            break;
        case 5:
            add(busy.files[i - 1].name, "evil"); // the same name again
            break;
        case 7:
            add(busy.files[i - 1].name + "\\under", "ok"); // under a file
            break;
        case 11:
            add("e" + std::to_string(i) + "\\g", "ok");
            break;
        case 12:
            add("e" + std::to_string(i - 1), "ok"); // where a folder is
            break;
        case 13:
            busy.files.push_back({i == 13 ? "d0\\f13" : file, "QUJ"});
            busy.bytes.emplace_back();
            break;
        default:
            add(file, "entry " + std::to_string(i));
        }
    }
    return busy;
}

// The path -x writes an entry of the files list to.
std::string filesPath(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return "Files/" + name;
}

// A write error tells exactly what a run one entry after the other tells up
// to the entry that failed, and nothing of the entries after it, on any
// number of threads: the reference is --list-only of the entries before the
// failing one, which plans them one after the other. A file bigger than the
// process may write makes the error; the failing entry sits early, in a
// later part of the work, last, and where it waits for an earlier entry
// (under the name of the undecodable entry 13). Every file the reference
// lists is written with its content.
TEST_F(Extract, WriteErrorTellsOnlyTheEntriesBeforeIt) {
    constexpr std::size_t kCount = 11'000;
    struct Case {
        std::size_t big;
        std::string bigName;
    };
    const std::vector<Case> cases = {
        {40, "big"},
        {9'500, "big"},
        {kCount - 1, "big"},
        {60, "d0\\f13\\big"},
    };
    using Handler = void (*)(int);
    const Handler saved = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead
    for (const Case& c : cases) {
        const BusyProject busy = busyProject(kCount, c.big, c.bigName);
        const std::string xml = project({{"g", kOk}}, busy.files);
        const std::vector<Entry> before(busy.files.begin(),
                                        busy.files.begin() + static_cast<std::ptrdiff_t>(c.big));
        const auto reference = extract(project({{"g", kOk}}, before), {"--list-only"});
        std::map<std::string, std::string> expected;
        for (std::size_t i = 0; i < c.big; ++i) {
            expected.try_emplace(filesPath(busy.files[i].name), busy.bytes[i]);
        }
        expected["Globals/g"] = "ok";
        const std::string bigPath = filesPath(c.bigName);
        const std::string expectedErr = reference.err +
                                        "yrtcat: write error: " + (target / bigPath).string() +
                                        ": File too large\n";
        for (const unsigned threads : {1U, 2U, 3U, 8U}) {
            const std::string label = "failing entry " + std::to_string(c.big) + ", " +
                                      std::to_string(threads) + " threads";
            fs::remove_all(target);
            yrt::test::YrtcatOutcome run;
            {
                const ScopedLimit limit(RLIMIT_FSIZE, 16 * 1024);
                run = extractOnThreads(xml, target, threads);
            }
            EXPECT_EQ(run.status, 4) << label;
            EXPECT_EQ(run.err, expectedErr) << label;
            const std::map<std::string, std::string> tree = treeOf(target);
            std::istringstream listed(reference.out);
            std::size_t checked = 0;
            for (std::string path; std::getline(listed, path); ++checked) {
                const auto found = tree.find(path);
                ASSERT_NE(found, tree.end()) << label << ": " << path;
                EXPECT_EQ(found->second, expected[path]) << label << ": " << path;
            }
            EXPECT_GT(checked, c.big / 2) << label;
            EXPECT_EQ(tree.count(bigPath), 0U) << label;
        }
    }
    std::signal(SIGXFSZ, saved);
}

// Without an error, the lines are --list-only's on any number of threads,
// in the entries' order, and the tree holds what it lists.
TEST_F(Extract, AnyThreadCountTellsTheLinesInTheEntriesOrder) {
    const std::string xml = project({{"g", kOk}}, busyProject(11'000, 11'000, "").files);
    const auto reference = extract(xml, {"--list-only"});
    ASSERT_EQ(reference.status, 5);
    std::vector<std::string> listed;
    std::istringstream in(reference.out);
    for (std::string path; std::getline(in, path);) {
        listed.push_back(path);
    }
    std::sort(listed.begin(), listed.end());
    for (const unsigned threads : {1U, 2U, 5U, 8U}) {
        fs::remove_all(target);
        const auto run = extractOnThreads(xml, target, threads);
        EXPECT_EQ(run.status, reference.status) << threads;
        EXPECT_EQ(run.err, reference.err) << threads;
        std::vector<std::string> written;
        for (const auto& [path, content] : treeOf(target)) {
            written.push_back(path);
        }
        EXPECT_EQ(written, listed) << threads;
    }
}

// Few descriptors to spare, many folders, and a name deeper than all the
// descriptors the process may open: every entry is written, on as many
// threads as asked, as with one; threads beyond what the descriptors allow
// are not started rather than meet "Too many open files".
TEST_F(Extract, FewDescriptorsAndDeepNamesStillWriteEverything) {
    std::vector<Entry> files;
    std::map<std::string, std::string> expected{{"Globals/g", "ok"}};
    std::string deep;
    for (int depth = 0; depth < 150; ++depth) {
        deep += "n\\";
    }
    files.push_back({deep + "leaf", kOk});
    std::string deepPath = "Files/";
    for (int depth = 0; depth < 150; ++depth) {
        deepPath += "n/";
    }
    expected[deepPath + "leaf"] = "ok";
    for (int i = 0; i < 400; ++i) {
        const std::string name =
            "f" + std::to_string(i % 60) + "/s" + std::to_string(i % 7) + "/x" + std::to_string(i);
        files.push_back({name, toBase64(name)});
        expected["Files/" + name] = name;
    }
    const std::string xml = project({{"g", kOk}}, files);
    for (const unsigned threads : {1U, 8U}) {
        fs::remove_all(target);
        yrt::test::YrtcatOutcome run;
        {
            const ScopedLimit limit(RLIMIT_NOFILE, openDescriptors() + 40);
            run = extractOnThreads(xml, target, threads);
        }
        EXPECT_EQ(run.status, 0) << threads;
        EXPECT_EQ(run.err, "") << threads;
        EXPECT_EQ(treeOf(target), expected) << threads;
    }
}

} // namespace
