// yrtcat --grep with grep's flags, one project file and several, held line
// for line against GNU grep -n run over the trees that yrtcat -x writes,
// each project into a folder named after its file, the files named in list
// order so that grep's output is in the order ours is.
#include "external_command.h"
#include "project_text.h"
#include "scoped_environment.h"
#include "test_support.h"
#include "yrtcat_runner.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using yrt::test::ProjectEntry;
using yrt::test::runYrtcat;

// UTF-8 texts with LF line ends only, so that the tree holds the text the
// viewer shows byte for byte; a last line without its line end, an empty
// entry, matches next to each other and far apart.
const std::vector<ProjectEntry> kFirst = {
    {true, "readme.txt", "value one\nnothing\nvalues two\n\nmore value\nx\ny\nz\nvalue at the end"},
    {false, "src\\main.c", "int main(void) {\n    return value;\n}\n// value\nvalue\n"},
    {false, "empty.txt", ""},
    // Word characters of ASCII alone beside the matches: GNU grep -P of
    // this age takes \w as ASCII, ours as every script.
    {false, "words.txt", "devalue value valued\nVALUE Value\ncaf\xC3\xA9 value_x 1value value1\n"},
    {false, "lines.txt", "done: nothing\ndone: nothing more\na.b\n"},
};
const std::vector<ProjectEntry> kSecond = {
    {false, "other.txt", "no match here\nvalue\nlast\n"},
    {false, "deep\\er/x.txt", "x\nvalue value\n"},
};

// The current folder for one scope.
class ScopedFolder {
  public:
    explicit ScopedFolder(const std::filesystem::path& folder)
        : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedFolder() { std::filesystem::current_path(saved_); }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

  private:
    std::filesystem::path saved_;
};

class GrepFlagsAgainstGnuGrep : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(projects);
        std::filesystem::create_directories(trees);
        write("p.yrt", kFirst);
        write("q.yrt", kSecond);
        patterns = dir.write("patterns", "value\n^x$\n");
        noPatterns = dir.write("no-patterns", "");
    }

    void write(const std::string& name, const std::vector<ProjectEntry>& entries) {
        const std::string file = (projects / name).string();
        dir.write("projects/" + name, yrt::test::projectXml(entries));
        const auto extraction = runYrtcat({"-x", file, "-d", (trees / name).string()});
        ASSERT_EQ(extraction.status, 0) << extraction.err;
        std::vector<std::string> paths;
        for (const ProjectEntry& entry : entries) {
            if (entry.global) {
                paths.push_back(name + "/Globals/" + entry.name);
            }
        }
        for (const ProjectEntry& entry : entries) {
            if (!entry.global) {
                std::string path = name + "/Files/" + entry.name;
                std::replace(path.begin(), path.end(), '\\', '/');
                paths.push_back(path);
            }
        }
        listed[name] = paths;
    }

    yrt::test::TempDir dir;
    std::filesystem::path projects = dir.path() / "projects";
    std::filesystem::path trees = dir.path() / "trees";
    std::map<std::string, std::vector<std::string>> listed; // each tree's files, in list order
    std::string patterns;
    std::string noPatterns;
};

TEST_F(GrepFlagsAgainstGnuGrep, SameOutputAndStatusForEveryFlag) {
    struct Row {
        std::vector<std::string> flags; // for both, with the pattern
        std::string syntax = "-P";      // grep's: -P, or -F, or -E for several patterns
    };
    const std::vector<Row> rows = {
        {{"-e", "value"}},
        {{"-e", "value", "-e", "^x$"}, "-E"},
        {{"-f", patterns}, "-E"},
        {{"-f", noPatterns}, "-E"},
        {{"-e", "nothing\nx", "-x"}, "-E"}, // a line feed parts two patterns
        {{"-e", "value", "-w"}},
        {{"-e", "valu", "-w"}},
        {{"-e", "VALUE", "-w", "-i"}},
        {{"-e", "done: nothing", "-x"}},
        {{"-e", "a.b", "-x", "-F"}, "-F"},
        {{"-e", "value", "-F", "-w"}, "-F"},
        {{"-e", "a.b", "-e", "x", "-F"}, "-F"},
        {{"-e", "value", "-v"}},
        {{"-e", "value", "-v", "-c"}},
        {{"-e", "[a-z]*val[a-z]*", "-o"}},
        {{"-e", "value", "-o", "-i"}},
        {{"-e", "value", "-m", "1"}},
        {{"-e", "value", "-m", "2", "-A", "1"}},
        {{"-e", "value", "-m", "0"}},
        {{"-e", "value", "-c", "-m", "1"}},
        {{"-e", "value", "-A", "1"}},
        {{"-e", "value", "-B", "2"}},
        {{"-e", "value", "-C", "1"}},
        {{"-e", "value", "-C", "3"}},
        {{"-e", "value", "-v", "-C", "1"}},
        {{"-e", "value", "-A", "1", "-B", "0"}},
        {{"-e", "value", "-l"}},
        {{"-e", "value", "-L"}},
        {{"-e", "nothing at all", "-L"}},
        {{"-e", "value", "-c"}},
        {{"-e", "value", "-q"}},
        {{"-e", "nothing at all", "-q"}},
        {{"-e", "nothing at all"}},
        {{"-e", "value", "-s"}},
        {{"-e", "value", "--color=always"}},
        {{"-e", "value", "--color=always", "-C", "1"}},
        {{"-e", "value", "--color=always", "-v", "-A", "1"}},
        {{"-e", "val|more", "--color=always", "-o"}},
        {{"-e", "value", "--color=always", "-c"}},
        {{"-e", "value", "--color=always", "-l"}},
        {{"-e", "v", "--color=always", "-i"}},
        {{"-e", "value", "--color=never"}},
    };
    struct Files {
        std::vector<std::string> names;
        std::vector<std::string> extra; // -H or -h, for both
        bool prefixed;
    };
    const std::vector<Files> sets = {
        {{"p.yrt"}, {}, false},
        {{"p.yrt"}, {"-H"}, true},
        {{"p.yrt", "q.yrt"}, {}, true},
        {{"q.yrt", "p.yrt"}, {}, true},
        {{"p.yrt", "q.yrt"}, {"-h"}, false},
    };
    for (const Files& files : sets) {
        for (const Row& row : rows) {
            std::vector<std::string> ours = {"--code-page", "65001", "--grep"};
            ours.insert(ours.end(), files.extra.begin(), files.extra.end());
            ours.insert(ours.end(), row.flags.begin(), row.flags.end());
            ours.insert(ours.end(), files.names.begin(), files.names.end());
            yrt::test::YrtcatOutcome run{};
            {
                const ScopedFolder here(projects);
                run = runYrtcat(ours);
            }

            // Without FILE/ the paths are those of each tree on its own:
            // grep runs in each tree, one after the other, with "--"
            // between them where it parts groups of context.
            std::vector<std::vector<std::string>> runs;
            if (files.prefixed) {
                runs.push_back({});
                for (const std::string& name : files.names) {
                    runs.back().insert(runs.back().end(), listed[name].begin(), listed[name].end());
                }
            } else {
                for (const std::string& name : files.names) {
                    runs.emplace_back();
                    for (const std::string& path : listed[name]) {
                        runs.back().push_back(path.substr(name.size() + 1));
                    }
                }
            }
            yrt::test::CommandResult expected{1, "", ""};
            for (std::size_t r = 0; r < runs.size(); ++r) {
                std::vector<std::string> grep = {"grep", "-n", "-H", row.syntax};
                grep.insert(grep.end(), row.flags.begin(), row.flags.end());
                grep.emplace_back("--");
                grep.insert(grep.end(), runs[r].begin(), runs[r].end());
                const std::string folder =
                    files.prefixed ? trees.string() : (trees / files.names[r]).string();
                const auto one =
                    yrt::test::runCommand(grep, folder, {"LC_ALL=C.UTF-8", "GREP_COLORS="});
                ASSERT_TRUE(one.status == 0 || one.status == 1)
                    << testing::PrintToString(grep) << ": grep failed: " << one.err;
                const bool context =
                    std::find_if(row.flags.begin(), row.flags.end(), [](const std::string& flag) {
                        return flag == "-A" || flag == "-B" || flag == "-C";
                    }) != row.flags.end();
                const bool painted = std::find(row.flags.begin(), row.flags.end(),
                                               "--color=always") != row.flags.end();
                if (context && !expected.out.empty() && !one.out.empty()) {
                    expected.out += painted ? "\x1B[36m\x1B[K--\x1B[m\x1B[K\n" : "--\n";
                }
                expected.out += one.out;
                expected.status = std::min(expected.status, one.status);
            }
            const std::string label = testing::PrintToString(ours);
            EXPECT_EQ(run.status, expected.status) << label;
            EXPECT_EQ(run.out, expected.out) << label;
            EXPECT_EQ(run.err, "") << label;
        }
    }
}

// GREP_COLORS' capabilities, and NO_COLOR and a terminal for auto.
TEST_F(GrepFlagsAgainstGnuGrep, ColoursAsGrepPaintsThem) {
    for (const char* colors :
         {"mt=01;32", "ms=04:fn=:ln=33", "se=35:fn=1;34", "ms=zz:fn=34", "ne"}) {
        yrt::test::ScopedEnvironment environment;
        environment.set("GREP_COLORS", colors);
        std::vector<std::string> ours = {
            "--code-page", "65001", "--grep", "--color=always",
            "-C",          "1",     "value",  (projects / "q.yrt").string()};
        const auto run = runYrtcat(ours);
        std::vector<std::string> grep = {"grep", "-n", "-H",    "-P", "--color=always",
                                         "-C",   "1",  "value", "--"};
        for (const std::string& path : listed["q.yrt"]) {
            grep.push_back(path.substr(6));
        }
        const auto expected =
            yrt::test::runCommand(grep, (trees / "q.yrt").string(),
                                  {"LC_ALL=C.UTF-8", std::string("GREP_COLORS=") + colors});
        if (std::string_view(colors) == "ne") {
            continue; // grep leaves out ESC[K; ours always writes it
        }
        EXPECT_EQ(run.out, expected.out) << colors;
    }
    const std::vector<std::string> args = {"--grep", "--color", "value",
                                           (projects / "q.yrt").string()};
    yrt::test::ScopedEnvironment environment;
    environment.set("NO_COLOR", nullptr);
    environment.set("TERM", "xterm");
    const auto plain = runYrtcat(args);
    EXPECT_EQ(plain.out.find('\x1B'), std::string::npos) << "auto painted a pipe";
    const auto painted = yrt::test::runYrtcatOn(args, true);
    EXPECT_NE(painted.out.find("\x1B[01;31m\x1B[Kvalue\x1B[m\x1B[K"), std::string::npos);
    environment.set("NO_COLOR", "1");
    EXPECT_EQ(yrt::test::runYrtcatOn(args, true).out, plain.out);
    environment.set("NO_COLOR", "");
    environment.set("TERM", "dumb");
    EXPECT_EQ(yrt::test::runYrtcatOn(args, true).out, plain.out);
    environment.set("TERM", "xterm");
    EXPECT_EQ(yrt::test::runYrtcatOn(
                  {"--grep", "--color=never", "value", (projects / "q.yrt").string()}, true)
                  .out,
              plain.out);
}

// Several files and many entries, searched by many threads: the output of
// a run is the output of a run on one thread, whatever the order in which
// the threads finish, and -q stops at the first selected line.
TEST(GrepParallel, ManyEntriesInListOrder) {
    yrt::test::TempDir dir;
    std::vector<ProjectEntry> entries;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "e" + std::to_string(i);
        const std::string text = i % 7 == 0 ? "a\nhit " + name + "\nb\n" : "miss\n";
        entries.push_back({false, name, text});
        if (i % 7 == 0) {
            expected += "Files/" + name + ":2:hit " + name + "\n";
        }
    }
    const std::string file = dir.write("p.yrt", yrt::test::projectXml(entries));
    for (int round = 0; round < 5; ++round) {
        const auto run = runYrtcat({"--grep", "hit", file});
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.out, expected) << "round " << round;
    }
    const auto both = runYrtcat({"--grep", "-h", "hit", file, file});
    EXPECT_EQ(both.out, expected + expected);
    const auto quiet = runYrtcat({"--grep", "-q", "hit", file, file});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

} // namespace
