#pragma once

// Hostile and unclear entry names, with what `yrtcat -x` does with each:
// the extraction's table, which every program that lays a project out as
// files holds itself against. Each case's names are followed by a good
// entry, "ok.txt", that must still be written; every entry but that one
// holds "evil". Folders and links planted in
// the target beforehand stand for an attacker's earlier work.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace yrt::test {

struct HostileNameCase {
    std::vector<std::string> names; // then "ok.txt"
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)> plant;
    std::vector<std::string> options;
    int status;
    std::string err;
    std::map<std::string, std::string> tree; // besides Files/ok.txt and what was planted
};

inline std::vector<HostileNameCase> hostileNameCases() {
    namespace fs = std::filesystem;
    const std::string skipped = "yrtcat: skipped ";
    const std::string longName(256, 'a');
    const std::string longestName(255, 'a');
    const auto linkTo = [](const char* at, const char* to) {
        return [at, to](const fs::path& target, const fs::path& outside) {
            fs::create_directories((target / at).parent_path());
            fs::create_symlink(outside / to, target / at);
        };
    };
    return {
        {{"../x"}, {}, {}, 5, skipped + "\"Files/../x\": holds a \"..\" component\n", {}},
        {{"/etc/x"}, {}, {}, 5, skipped + "\"Files//etc/x\": absolute name\n", {}},
        {{"\\x"}, {}, {}, 5, skipped + "\"Files//x\": absolute name\n", {}},
        {{"a/../../x"}, {}, {}, 5, skipped + "\"Files/a/../../x\": holds a \"..\" component\n", {}},
        {{"C:\\x"}, {}, {}, 5, skipped + "\"Files/C:/x\": names a drive\n", {}},
        {{"c:x"}, {}, {}, 5, skipped + "\"Files/c:x\": names a drive\n", {}},
        {{"..\\..\\x"}, {}, {}, 5, skipped + "\"Files/../../x\": holds a \"..\" component\n", {}},
        {{"a\\..\\..\\x"},
         {},
         {},
         5,
         skipped + "\"Files/a/../../x\": holds a \"..\" component\n",
         {}},
        {{"a\\..\\x"}, {}, {}, 5, skipped + "\"Files/a/../x\": holds a \"..\" component\n", {}},
        {{".."}, {}, {}, 5, skipped + "\"Files/..\": holds a \"..\" component\n", {}},
        {{""}, {}, {}, 5, skipped + "\"Files/\": empty name\n", {}},
        {{".\\a"}, {}, {}, 5, skipped + "\"Files/./a\": holds a \".\" component\n", {}},
        {{"a\\\\b"}, {}, {}, 5, skipped + "\"Files/a//b\": holds an empty component\n", {}},
        {{"a\\"}, {}, {}, 5, skipped + "\"Files/a/\": holds an empty component\n", {}},
        {{"a&#9;b"}, {}, {}, 5, skipped + "\"Files/a\\x09b\": holds a control character\n", {}},
        // A C1 control that terminals take as the start of an escape
        // sequence never reaches them.
        {{"&#x9B;31m"},
         {},
         {},
         5,
         skipped + "\"Files/\\xC2\\x9B31m\": holds a control character\n",
         {}},
        {{longName},
         {},
         {},
         5,
         skipped + "\"Files/" + longName + "\": a component is longer than 255 bytes\n",
         {}},
        {{"d\\" + longName + "\\x"},
         {},
         {},
         5,
         skipped + "\"Files/d/" + longName + "/x\": a component is longer than 255 bytes\n",
         {}},
        {{longestName}, {}, {}, 0, "", {{"Files/" + longestName, "evil"}}},
        {{"x"},
         linkTo("Files/x", "victim"),
         {},
         5,
         skipped + "\"Files/x\": \"Files/x\" exists (--force replaces it)\n",
         {}},
        // With --force the link itself is replaced, never followed.
        {{"x"}, linkTo("Files/x", "victim"), {"--force"}, 0, "", {{"Files/x", "evil"}}},
        {{"sub\\x"},
         linkTo("Files/sub", ""),
         {"--force"},
         5,
         skipped + "\"Files/sub/x\": \"Files/sub\" is a symbolic link\n",
         {}},
        {{"a\\b\\x"},
         linkTo("Files/a/b", ""),
         {},
         5,
         skipped + "\"Files/a/b/x\": \"Files/a/b\" is a symbolic link\n",
         {}},
        {{"x"},
         linkTo("Files", ""),
         {"--force"},
         5,
         skipped + "\"Files/x\": \"Files\" is a symbolic link\n" + skipped +
             "\"Files/ok.txt\": \"Files\" is a symbolic link\n",
         {}},
        // A repeated name resolves to the first entry's content: nothing is
        // lost, so the status stays 0. Another name for the same path is a
        // clash.
        {{"d", "d"},
         {},
         {},
         0,
         skipped + "\"Files/d\": the same name as entry 0\n",
         {{"Files/d", "evil"}}},
        {{"a\\b", "a/b"},
         {},
         {},
         5,
         skipped + "\"Files/a/b\": the same path as entry 0\n",
         {{"Files/a/b", "evil"}}},
        {{"a", "a\\b"},
         {},
         {},
         5,
         skipped + "\"Files/a/b\": \"Files/a\" is a file, not a folder\n",
         {{"Files/a", "evil"}}},
        {{"a\\b", "a"},
         {},
         {},
         5,
         skipped + "\"Files/a\": \"Files/a\" is a folder\n",
         {{"Files/a/b", "evil"}}},
        {{"dir"},
         [](const fs::path& target, const fs::path&) {
             fs::create_directories(target / "Files/dir");
         },
         {"--force"},
         5,
         skipped + "\"Files/dir\": \"Files/dir\" is a folder\n",
         {}},
    };
}

} // namespace yrt::test
