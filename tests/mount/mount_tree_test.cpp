// The mount's layout without a mount: its files held against the paths
// `yrtcat -x --list-only` tells for the same project, and its lines against
// the extraction's, so that the layout is checked on a machine without
// FUSE too.
#include "hostile_names.h"
#include "mount_tree.h"
#include "project_text.h"
#include "test_support.h"
#include "xml_reader.h"
#include "yrtcat_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using yrt::test::ProjectEntry;

struct Layout {
    std::set<std::string> files;
    std::set<std::string> folders;
    std::string err;
};

// Every file and folder the tree shows, by walking it from the root, and
// each found again by its path.
Layout layoutOf(const std::string& xml) {
    const auto document = std::make_shared<yrt::XmlDocument>();
    EXPECT_TRUE(yrt::test::loads(*document, xml));
    const yrt::ProjectIndex entries(document);
    std::ostringstream err;
    const yrt::MountTree tree(entries, "yrtcat", err);
    Layout layout;
    layout.err = err.str();
    std::vector<std::uint32_t> folders{0};
    while (!folders.empty()) {
        const std::uint32_t folder = folders.back();
        folders.pop_back();
        for (const std::uint32_t child : tree.children(folder)) {
            const std::string path(tree.path(child));
            EXPECT_EQ(tree.find("/" + path), child) << path;
            EXPECT_EQ(tree.parent(child), folder) << path;
            if (tree.isFolder(child)) {
                layout.folders.insert(path);
                folders.push_back(child);
            } else {
                layout.files.insert(path);
            }
        }
    }
    return layout;
}

// The files extraction would write, and the lines it tells meanwhile.
Layout listedByExtraction(const std::string& xml) {
    const yrt::test::TempDir temp;
    const std::string file = temp.write("p.yrt", xml);
    const auto run = yrt::test::runYrtcat({"-x", "--list-only", file});
    Layout layout;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        layout.files.insert(line);
        for (std::size_t slash = line.find('/'); slash != std::string::npos;
             slash = line.find('/', slash + 1)) {
            layout.folders.insert(line.substr(0, slash));
        }
    }
    layout.err = run.err;
    return layout;
}

void expectSameLayout(const std::string& xml, const std::string& label) {
    const Layout mounted = layoutOf(xml);
    const Layout extracted = listedByExtraction(xml);
    EXPECT_EQ(mounted.files, extracted.files) << label;
    EXPECT_EQ(mounted.folders, extracted.folders) << label;
    EXPECT_EQ(mounted.err, extracted.err) << label;
}

TEST(MountTree, HostileNamesAsExtractionListsThem) {
    for (const yrt::test::HostileNameCase& c : yrt::test::hostileNameCases()) {
        if (c.plant || !c.options.empty()) {
            continue; // the layout meets nothing planted
        }
        std::vector<ProjectEntry> entries;
        for (const std::string& name : c.names) {
            entries.push_back({false, name, "evil", false});
        }
        entries.push_back({false, "ok.txt", "ok", false});
        expectSameLayout(yrt::test::projectXml(entries), testing::PrintToString(c.names));
    }
}

// Names from a few parts, so that they share folders, repeat, and name a
// file where another entry needs a folder, in both lists.
TEST(MountTree, RandomNamesAsExtractionListsThem) {
    const std::vector<std::string> parts = {"a", "b", "c.txt", "d", "&#x4E2D;", "e f"};
    std::mt19937 random(27);
    std::uniform_int_distribution<std::size_t> part(0, parts.size() - 1);
    std::uniform_int_distribution<int> depth(1, 3);
    std::uniform_int_distribution<int> choice(0, 9);
    for (int round = 0; round < 300; ++round) {
        std::vector<ProjectEntry> entries;
        for (int i = choice(random) * 3; i > 0; --i) {
            std::string name;
            for (int d = depth(random); d > 0; --d) {
                name += parts[part(random)];
                if (d > 1) {
                    name += choice(random) < 5 ? "\\" : "/";
                }
            }
            if (choice(random) == 0) {
                name += "\\"; // refused: an empty component
            }
            entries.push_back({choice(random) < 3, name, "x", false});
        }
        expectSameLayout(yrt::test::projectXml(entries), "round " + std::to_string(round));
    }
}

// Enough entries that their paths are prepared on several threads: the
// layout is the one a single thread makes, as extraction tells it.
TEST(MountTree, ALargeProjectAsExtractionListsIt) {
    std::vector<ProjectEntry> entries;
    for (int i = 0; i < 70'000; ++i) {
        std::string name = "f";
        name += std::to_string(i % 97);
        name += (i % 3 == 0 ? "\\" : "/");
        name += std::to_string(i % 1'009);
        entries.push_back({i % 10 == 0, name, "", false});
    }
    entries.push_back({false, "f1", "", false}); // a file where a folder is
    expectSameLayout(yrt::test::projectXml(entries), "large");
}

TEST(MountTree, FindsNothingOutsideTheTree) {
    const auto document = std::make_shared<yrt::XmlDocument>();
    ASSERT_TRUE(yrt::test::loads(*document, yrt::test::projectXml({{false, "a\\b", "x", false}})));
    const yrt::ProjectIndex entries(document);
    std::ostringstream err;
    const yrt::MountTree tree(entries, "yrtmount", err);
    EXPECT_EQ(tree.find("/"), 0U);
    EXPECT_EQ(tree.find(""), 0U);
    for (const char* path : {"/Globals", "/Files/b", "/Files/a/b/c", "/Files/a/", "/files",
                             "/Files//a", "/Files/a/b/"}) {
        EXPECT_EQ(tree.find(path), yrt::MountTree::kNone) << path;
    }
    EXPECT_TRUE(tree.isFolder(tree.find("/Files/a")));
    EXPECT_FALSE(tree.isFolder(tree.find("/Files/a/b")));
    EXPECT_EQ(err.str(), "");
}

} // namespace
