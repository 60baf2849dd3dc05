/*
 * Decides whether an entry's name may become a path, builds that path, and makes text printable on
 * a terminal. appendEntryPath checks nothing itself, so refuseEntryName has to accept the name
 * first. The refusal and the escaping share isControlAt and so agree on what a control character
 * is.
 */
#include "entry_path.h"

#include "utf8.h"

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

// C0 controls, DEL, and the C1 controls U+0080..U+009F as UTF-8 writes them.
constexpr bool isControlAt(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
        return true;
    }
    // U+0085 is written C2 85 and matches, U+00A0 is C2 A0 and does not; a C2 at the very end has
    // no second byte to test.
    return byte == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

} // namespace

std::string_view refuseEntryName(std::string_view name) {
    if (name.empty()) {
        return "empty name";
    }
    if (isSeparator(name.front())) {
        return "absolute name";
    }
    if (name.size() >= 2 && name[1] == ':' && isAsciiLetter(name[0])) {
        return "names a drive";
    }
    for (std::size_t at = 0; at < name.size(); ++at) {
        // NUL is below 0x20 as well, so it is tested first to get a reason of its own.
        if (name[at] == '\0') {
            return "holds a NUL byte";
        }
        if (isControlAt(name, at)) {
            return "holds a control character";
        }
    }
    std::size_t begin = 0;
    // With <= the loop also sees the empty component after a trailing separator: for "a/" begin
    // becomes 2, equal to the size, and the name is refused; for "a" it becomes 2, past the size
    // of 1, and the loop ends.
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
    const std::size_t start = path.size();
    path += name;
    for (std::size_t at = start; at < path.size(); ++at) {
        if (path[at] == '\\') {
            path[at] = '/';
        }
    }
}

std::string terminalSafe(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t subpart = 0;
        const std::size_t length = utf8::sequenceLength(text.substr(at), subpart);
        // For an ill-formed sequence the length is 0, and subpart tells how many bytes to escape
        // and step over.
        const std::size_t bytes = length != 0 ? length : subpart;
        if (length != 0 && !isControlAt(text, at)) {
            shown.append(text, at, length);
        } else {
            // Each byte of the sequence is escaped on its own: ESC becomes \x1B, U+0085 becomes
            // \xC2\x85.
            for (std::size_t i = at; i < at + bytes; ++i) {
                const auto byte = static_cast<unsigned char>(text[i]);
                shown += "\\x";
                shown += kHex[byte >> 4];
                shown += kHex[byte & 0xF];
            }
        }
        at += bytes;
    }
    return shown;
}

} // namespace yrt
