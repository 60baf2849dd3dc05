// yrtcat --diff held against GNU diff over the trees yrtcat -x writes of
// two projects: the same patch as diff -ruN (times aside), one that patch
// -p1 applies to the old tree to give the new one byte for byte, and
// --brief as diff -rq; the line diff held against a plain longest common
// subsequence.
#include "external_command.h"
#include "line_diff.h"
#include "project_text.h"
#include "test_support.h"
#include "yrtcat_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using yrt::test::ProjectEntry;
using yrt::test::runYrtcat;

// The length of a longest common subsequence, the plain way.
std::size_t commonLength(const std::vector<std::string_view>& a,
                         const std::vector<std::string_view>& b) {
    std::vector<std::vector<std::size_t>> table(a.size() + 1,
                                                std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            table[i][j] =
                a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
        }
    }
    return table[0][0];
}

// The edits keep a common subsequence as long as any, and what they keep
// is common: the lines left of old are the lines left of new.
TEST(LineDiff, EditsKeepALongestCommonSubsequence) {
    std::mt19937 random(5);
    const std::vector<std::string> pool = {"a\n", "b\n", "c\n", "d\n", "a", ""};
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string_view> a;
        std::vector<std::string_view> b;
        const std::size_t n = random() % 14;
        const std::size_t m = random() % 14;
        for (std::size_t i = 0; i < n; ++i) {
            a.emplace_back(pool[random() % 4]);
        }
        for (std::size_t j = 0; j < m; ++j) {
            b.emplace_back(pool[random() % 4]);
        }
        const yrt::LineEdits edits = yrt::diffLineSequences(a, b);
        std::vector<std::string_view> keptA;
        std::vector<std::string_view> keptB;
        for (std::size_t i = 0; i < n; ++i) {
            if (!edits.removed[i]) {
                keptA.push_back(a[i]);
            }
        }
        for (std::size_t j = 0; j < m; ++j) {
            if (!edits.added[j]) {
                keptB.push_back(b[j]);
            }
        }
        ASSERT_EQ(keptA, keptB) << "round " << round;
        ASSERT_EQ(keptA.size(), commonLength(a, b)) << "round " << round;
    }
}

// Lines as diff reads them, and the hunks' ranges as diff -u writes them.
TEST(LineDiff, HunksAsDiffWritesThem) {
    EXPECT_EQ(yrt::diffLines("a\nb"), (std::vector<std::string_view>{"a\n", "b"}));
    EXPECT_EQ(yrt::diffLines(""), std::vector<std::string_view>{});
    const auto hunks = [](std::string_view a, std::string_view b, std::size_t context) {
        std::string out;
        yrt::appendUnifiedHunks(out, yrt::diffLines(a), yrt::diffLines(b), context);
        return out;
    };
    EXPECT_EQ(hunks("a\nb\nc\n", "a\nb\nc\n", 3), "");
    EXPECT_EQ(hunks("", "x\n", 3), "@@ -0,0 +1 @@\n+x\n");
    EXPECT_EQ(hunks("x\ny\n", "", 3), "@@ -1,2 +0,0 @@\n-x\n-y\n");
    EXPECT_EQ(hunks("a\nb", "a\nb\n", 3),
              "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n");
    EXPECT_EQ(hunks("1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\nX\n3\n4\n5\n6\n7\nY\n9\n", 1),
              "@@ -1,3 +1,3 @@\n 1\n-2\n+X\n 3\n@@ -7,3 +7,3 @@\n 7\n-8\n+Y\n 9\n");
    EXPECT_EQ(hunks("1\n2\n3\n4\n5\n", "1\nX\n3\n4\nY\n", 1),
              "@@ -1,5 +1,5 @@\n 1\n-2\n+X\n 3\n 4\n-5\n+Y\n");
}

// A long text with a few lines changed: common ends and the middle snake
// keep the work to the lines that differ (the bench times it).
TEST(LineDiff, LongTextWithAFewChanges) {
    std::string a;
    for (int i = 0; i < 200000; ++i) {
        a += "line " + std::to_string(i) + "\n";
    }
    std::string b = a;
    b.replace(b.find("line 10\n"), 8, "changed 10\n");
    b.replace(b.find("line 100000\n"), 12, "");
    b += "added\n";
    std::string out;
    yrt::appendUnifiedHunks(out, yrt::diffLines(a), yrt::diffLines(b), 0);
    EXPECT_EQ(out, "@@ -11 +11 @@\n-line 10\n+changed 10\n@@ -100001 +100000,0 @@\n-line 100000\n"
                   "@@ -200000,0 +200000 @@\n+added\n");
}

struct Project {
    std::vector<ProjectEntry> entries;
};

// A random text of a few repeated lines: CR LF or LF, sometimes no last
// line end.
std::string randomText(std::mt19937& random) {
    static const std::vector<std::string> lines = {"alpha", "beta", "gamma", "", "delta x"};
    std::string text;
    const bool crlf = random() % 4 == 0;
    const std::size_t count = 1 + random() % 12;
    for (std::size_t i = 0; i < count; ++i) {
        text += lines[random() % lines.size()];
        text += crlf ? "\r\n" : "\n";
    }
    if (random() % 4 == 0) {
        text.pop_back();
    }
    return text;
}

// Changes a text at its start, middle or end.
std::string changed(std::string text, std::mt19937& random) {
    const std::size_t at = random() % 3 == 0   ? 0
                           : random() % 2 == 0 ? text.size() / 2
                                               : text.size();
    text.insert(at, random() % 2 == 0 ? "inserted line\n" : "x");
    if (random() % 3 == 0 && !text.empty()) {
        text.erase(random() % text.size(), 1 + random() % 5);
    }
    return text;
}

class DiffAgainstGnuDiff : public testing::Test {
  protected:
    // Writes both projects, extracts each into a tree named after its file,
    // and holds --diff against diff over the trees.
    void check(const std::vector<ProjectEntry>& before, const std::vector<ProjectEntry>& after,
               const std::string& label) {
        std::filesystem::remove_all(dir.path() / "p");
        std::filesystem::remove_all(dir.path() / "t");
        std::filesystem::create_directories(dir.path() / "p");
        std::filesystem::create_directories(dir.path() / "t");
        dir.write("p/old.yrt", yrt::test::projectXml(before));
        dir.write("p/new.yrt", yrt::test::projectXml(after));
        const std::string p = (dir.path() / "p").string();
        const std::string t = (dir.path() / "t").string();
        for (const char* name : {"old.yrt", "new.yrt"}) {
            runYrtcat({"-x", p + "/" + name, "-d", t + "/" + name});
            std::filesystem::create_directories(t + "/" + name);
        }
        const auto saved = std::filesystem::current_path();
        std::filesystem::current_path(p);
        const auto ours = runYrtcat({"--diff", "old.yrt", "new.yrt"});
        const auto brief = runYrtcat({"--diff", "--brief", "old.yrt", "new.yrt"});
        const auto tight = runYrtcat({"--diff", "-U1", "old.yrt", "new.yrt"});
        std::filesystem::current_path(saved);

        const auto diff =
            yrt::test::runCommand({"diff", "-ruN", "old.yrt", "new.yrt"}, t, {"LC_ALL=C"});
        const auto diffTight =
            yrt::test::runCommand({"diff", "-rN", "-U1", "old.yrt", "new.yrt"}, t, {"LC_ALL=C"});
        const auto diffBrief =
            yrt::test::runCommand({"diff", "-rq", "old.yrt", "new.yrt"}, t, {"LC_ALL=C"});
        const bool skipped = !ours.err.empty();
        EXPECT_EQ(ours.status, skipped ? 2 : diff.status) << label;
        EXPECT_EQ(ours.out, withoutTimes(diff.out)) << label;
        EXPECT_EQ(tight.out, withoutTimes(diffTight.out)) << label;
        EXPECT_EQ(brief.out, diffBrief.out) << label;
        EXPECT_EQ(brief.status, skipped ? 2 : diffBrief.status) << label;

        // The patch turns the old tree into the new one.
        const std::string patchFile = dir.write("patch", ours.out);
        std::filesystem::remove_all(t + "/work");
        std::filesystem::copy(t + "/old.yrt", t + "/work",
                              std::filesystem::copy_options::recursive);
        const auto patched =
            yrt::test::runCommand({"patch", "-s", "-p1", "-i", patchFile}, t + "/work");
        EXPECT_EQ(patched.status, 0) << label << patched.out << patched.err;
        const auto same = yrt::test::runCommand({"diff", "-r", "work", "new.yrt"}, t);
        EXPECT_EQ(same.status, 0) << label << same.out;
    }

    // diff's lines with the files' times cut off; the times of files that
    // are not there stay, as ours write them.
    static std::string withoutTimes(const std::string& text) {
        std::string out;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            std::string line = text.substr(start, end - start);
            if ((line.starts_with("--- ") || line.starts_with("+++ ")) &&
                line.find("\t1970-01-01 00:00:00.000000000 +0000") == std::string::npos) {
                line = line.substr(0, line.find('\t'));
            }
            out += line + "\n";
            start = end + 1;
        }
        return out;
    }

    yrt::test::TempDir dir;
};

TEST_F(DiffAgainstGnuDiff, RandomPairsOfProjects) {
    std::mt19937 random(3);
    const std::vector<std::string> names = {"a",     "a-b",   "a.b",         "B", "dir\\x",
                                            "dir/y", "dir-z", "deep\\er\\z", "e", "f"};
    for (int round = 0; round < 40; ++round) {
        std::vector<ProjectEntry> before;
        std::vector<ProjectEntry> after;
        for (const std::string& name : names) {
            const std::string text = randomText(random);
            const bool global = name == "e";
            switch (random() % 6) {
            case 0: // removed
                before.push_back({global, name, text});
                break;
            case 1: // added
                after.push_back({global, name, text});
                break;
            case 2: // changed
                before.push_back({global, name, text});
                after.push_back({global, name, changed(text, random)});
                break;
            case 3: // renamed
                before.push_back({global, name, text});
                after.push_back({global, name + "-renamed", text});
                break;
            default: // the same
                before.push_back({global, name, text});
                after.push_back({global, name, text});
                break;
            }
        }
        check(before, after, "round " + std::to_string(round));
    }
}

// What -x does not write is no part of either tree, and is told: content
// that is no valid Base64, names -x refuses. Empty contents on both sides,
// an entry that empties, a repeated name, and content with a zero byte.
TEST_F(DiffAgainstGnuDiff, WhatExtractLeavesOutAndEdges) {
    check({{false, "bad", "QUJ", true}, {false, "../up", "x\n"}, {false, "keep", "a\n"}},
          {{false, "bad", "QUJ", true}, {false, "keep", "b\n"}, {false, "a//b", "y\n"}}, "skipped");
    check({{false, "empty", ""},
           {false, "emptied", "x\n"},
           {false, "twice", "1\n"},
           {false, "twice", "2\n"}},
          {{false, "empty", ""}, {false, "emptied", ""}, {false, "twice", "3\n"}},
          "empty and repeated");
    check({{false, "same", "s\n"}}, {{false, "same", "s\n"}}, "equal");
    const auto binary = [&] {
        std::filesystem::create_directories(dir.path() / "b");
        const std::string a =
            dir.write("b/a.yrt", yrt::test::projectXml({{false, "z", std::string("a\0b", 3)}}));
        const std::string b =
            dir.write("b/b.yrt", yrt::test::projectXml({{false, "z", std::string("a\0c", 3)}}));
        return runYrtcat({"--diff", a, b});
    }();
    EXPECT_EQ(binary.status, 1);
    EXPECT_NE(binary.out.find("Binary files "), std::string::npos) << binary.out;
    const auto told = [&] {
        const std::string a =
            dir.write("s.yrt", yrt::test::projectXml({{false, "bad", "QUJ", true}}));
        return runYrtcat({"--diff", a, a});
    }();
    EXPECT_EQ(told.status, 2);
    EXPECT_NE(told.err.find("/Files/bad\": no valid Base64\n"), std::string::npos) << told.err;
}

} // namespace
