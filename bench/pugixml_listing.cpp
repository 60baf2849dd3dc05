// What yrtcat's listing does, done with pugixml, for whole-process timing
// beside yrtcat: load the file, walk every project's globals and files
// lists to their name elements in the same order, and print one line per
// entry (index, list, name) to stdout.
#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pugixml_listing FILE\n", stderr);
        return 2;
    }
    pugi::xml_document document;
    if (!document.load_file(argv[1])) {
        std::fprintf(stderr, "pugixml_listing: %s does not load\n", argv[1]);
        return 1;
    }
    const pugi::xpath_node_set projects = document.select_nodes("//project");
    std::string text;
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    text.reserve(kPiece + 4096);
    std::size_t index = 0;
    char number[24];
    for (const char* section : {"globals", "files"}) {
        const char* caption = section[0] == 'g' ? "Globals" : "Files";
        for (const pugi::xpath_node& project : projects) {
            for (const pugi::xml_node list : project.node().children(section)) {
                for (const pugi::xml_node file : list.children("file")) {
                    for (const pugi::xml_node name : file.children("name")) {
                        const auto [end, error] =
                            std::to_chars(number, number + sizeof number, index++);
                        text.append(number, end);
                        text += '\t';
                        text += caption;
                        text += '\t';
                        text += name.child_value();
                        text += '\n';
                        if (text.size() >= kPiece) {
                            std::fwrite(text.data(), 1, text.size(), stdout);
                            text.clear();
                        }
                    }
                }
            }
        }
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
