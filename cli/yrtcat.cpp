#include "yrtcat.h"

#include "caption.h"
#include "code_page.h"
#include "key_list.h"
#include "load_error.h"
#include "project_index.h"
#include "source_text.h"
#include "utf8.h"
#include "xml_reader.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

namespace {

constexpr std::string_view kUsage =
    "Usage: yrtcat [OPTIONS] FILE            list the entries: INDEX, SECTION, CAPTION\n"
    "       yrtcat [OPTIONS] --json FILE     list the entries as JSON\n"
    "       yrtcat [OPTIONS] FILE INDEX      write an entry's decoded content\n"
    "       yrtcat [OPTIONS] --text FILE INDEX\n"
    "                                        write the text the viewer shows, as UTF-8\n"
    "Options:\n"
    "  --code-page N   read decoded bytes in Windows code page N: 874, 932, 936,\n"
    "                  949, 950, 1250 to 1258, or 65001 for UTF-8 (default:\n"
    "                  YRT_CODE_PAGE, else the code page of the locale's language)\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "Environment:\n"
    "  YRT_CODE_PAGE   the code page when --code-page is not given, as the viewer\n"
    "                  reads it too; a value naming no code page above is ignored\n"
    "                  with a warning\n"
    "When the file does not load, a second line on stderr says why, as\n"
    "FILE:LINE:COLUMN: reason, or FILE: reason when there is no place to show.\n"
    "Exit status: 0 success, 1 the file does not load, 2 usage error or no such\n"
    "entry, 3 the content does not decode.\n";

struct Options {
    bool json = false;
    bool text = false;
    int codePage = 1252;
    std::vector<std::string_view> operands;
};

struct Entry {
    std::size_t index;
    FileList list;
    std::string key;
};

std::optional<std::size_t> parseIndex(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string_view sectionName(FileList list) {
    return list == FileList::Globals ? "Globals" : "Files";
}

// The index as the viewer builds it: the globals first, then the files.
std::vector<Entry> indexEntries(const XmlDocument& document) {
    std::vector<Entry> entries;
    const std::vector<const XmlElement*> projects = projectElements(document);
    for (const FileList list : {FileList::Globals, FileList::Files}) {
        for (const XmlElement* name : listEntries(projects, list)) {
            entries.push_back({entries.size(), list, selectionKeyOf(list, name)});
        }
    }
    return entries;
}

void listPlain(const std::vector<Entry>& entries, std::ostream& out) {
    // Written in large pieces: a stream write per line costs more than the
    // line itself.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string text;
    text.reserve(kPiece + 4096);
    char number[24];
    for (const Entry& entry : entries) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, entry.index);
        text.append(number, end);
        text += '\t';
        text += sectionName(entry.list);
        text += '\t';
        text += entryCaption(entry.key);
        text += '\n';
        if (text.size() >= kPiece) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void listJson(const std::vector<Entry>& entries, std::ostream& out) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Entry& entry : entries) {
        KeyParts parts;
        splitSelectionKey(entry.key, parts);
        const auto caption = captionMatch(entry.key);
        list.push_back({{"index", entry.index},
                        {"section", sectionName(entry.list)},
                        {"name", std::string(parts.name)},
                        {"caption", caption ? nlohmann::ordered_json(std::string(*caption))
                                            : nlohmann::ordered_json(nullptr)}});
    }
    out << nlohmann::ordered_json{{"entries", std::move(list)}}.dump() << '\n';
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string path(options.operands[0]);
    XmlDocument document;
    if (!XMLLoadFromFile(document, path)) {
        err << "Failed to load YRT file\n" << path;
        const LoadError& why = document.loadError();
        if (why.at.line != 0) {
            err << ':' << why.at.line << ':' << why.at.column;
        }
        err << ": " << describe(why) << '\n';
        return 1;
    }
    const std::vector<Entry> entries = indexEntries(document);
    if (options.operands.size() == 1) {
        options.json ? listJson(entries, out) : listPlain(entries, out);
        return 0;
    }
    const auto index = parseIndex(options.operands[1]);
    if (!index || *index >= entries.size()) {
        err << "yrtcat: no entry with index " << options.operands[1] << " (the file has "
            << entries.size() << ")\n";
        return 2;
    }
    const std::string& key = entries[*index].key;
    if (options.text) {
        const CodePage codePage(options.codePage);
        const std::optional<std::string> content = entryContent(document, key);
        if (!content) {
            err << "yrtcat: the content of entry " << *index << " is no valid Base64\n";
            return 3;
        }
        std::u16string text = codePage.toUtf16(*content);
        text.resize(std::min(text.size(), text.find(u'\0')));
        const std::string utf8 = utf8::fromUtf16(text);
        out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
        return 0;
    }
    const std::optional<std::string> content = entryContent(document, key);
    if (!content) {
        err << "yrtcat: the content of entry " << *index << " is no valid Base64\n";
        return 3;
    }
    out.write(content->data(), static_cast<std::streamsize>(content->size()));
    return 0;
}

} // namespace

int yrtcatMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    Options options;
    std::optional<int> codePageOption;
    bool onlyOperands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (onlyOperands || arg.empty() || arg[0] != '-' || arg == "-") {
            options.operands.push_back(arg);
        } else if (arg == "--") {
            onlyOperands = true;
        } else if (arg == "--help") {
            out << kUsage;
            return 0;
        } else if (arg == "--version") {
            out << "yrtcat 1.0.0.0\n";
            return 0;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--text") {
            options.text = true;
        } else if (arg == "--code-page" && i + 1 < argc) {
            const auto number = parseIndex(argv[++i]);
            if (!number || *number > 65535 || !CodePage::supported(static_cast<int>(*number))) {
                err << "yrtcat: unsupported code page " << argv[i]
                    << " (874, 932, 936, 949, 950, 1250 to 1258 or 65001)\n";
                return 2;
            }
            codePageOption = static_cast<int>(*number);
        } else {
            err << "yrtcat: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }
    const bool listing = options.operands.size() == 1 && !options.text;
    const bool extracting = options.operands.size() == 2 && !options.json;
    if (!listing && !extracting) {
        err << kUsage;
        return 2;
    }
    if (codePageOption) {
        options.codePage = *codePageOption; // the variable is not even read
    } else {
        const CodePageChoice choice = CodePage::fromEnvironment();
        if (!choice.complaint.empty()) {
            err << "yrtcat: " << choice.complaint << '\n';
        }
        options.codePage = choice.number;
    }
    try {
        return run(options, out, err);
    } catch (const std::exception& error) {
        err << "yrtcat: " << error.what() << "\n";
        return 1;
    }
}

} // namespace yrt
