/*
 * Judges whether an entry's name can serve as a relative path and joins it to its list's caption.
 * The two steps are separate: appendEntryPath only rewrites separators and relies on
 * refuseEntryName having accepted the name.
 */
#include "entry_path.h"

#include "terminal_text.h"

#include <climits>

namespace yrt {

namespace {

// The refusal below names the figure.
static_assert(NAME_MAX == 255);

constexpr bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

constexpr bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string_view refuseEntryName(std::string_view name) {
    if (name.empty()) {
        return "empty name";
    }
    if (isSeparator(name.front())) {
        return "absolute name";
    }
    // Only a letter before the colon counts: "C:x" is refused here, "1:x" goes on to the later
    // checks.
    if (name.size() >= 2 && name[1] == ':' && isAsciiLetter(name[0])) {
        return "names a drive";
    }
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (name[at] == '\0') {
            return "holds a NUL byte";
        }
        if (controlCharacterAt(name, at)) {
            return "holds a control character";
        }
    }
    std::size_t begin = 0;
    // Runs once more when begin equals the size, which is how "a/" is found to end in an empty
    // component.
    while (begin <= name.size()) {
        std::size_t end = begin;
        while (end < name.size() && !isSeparator(name[end])) {
            ++end;
        }
        const std::string_view component = name.substr(begin, end - begin);
        if (component.empty()) {
            return "holds an empty component";
        }
        if (component == "..") {
            return "holds a \"..\" component";
        }
        if (component == ".") {
            return "holds a \".\" component";
        }
        // Counted in bytes, not characters: 128 two-byte characters make 256 and are refused.
        if (component.size() > NAME_MAX) {
            return "a component is longer than 255 bytes";
        }
        begin = end + 1;
    }
    return {};
}

void appendEntryPath(std::string& path, FileList list, std::string_view name) {
    path += listCaption(list);
    path += '/';
    // The rewriting starts after the caption and its slash, so only the name's own separators
    // change.
    const std::size_t start = path.size();
    path += name;
    for (std::size_t at = start; at < path.size(); ++at) {
        if (path[at] == '\\') {
            path[at] = '/';
        }
    }
}

} // namespace yrt
