/*
 * Builds the wording for skipped entries as returned strings and prints nothing; a reason made by
 * either of the later functions fits skipLine's last argument.
 */
#include "skip_line.h"

#include "terminal_text.h"

namespace yrt {

std::string skipLine(std::string_view program, std::string_view name, std::string_view why) {
    std::string line(program);
    line += ": skipped \"";
    appendEscapedForTerminal(line, name);
    line += "\": ";
    // Added unescaped, so a reason that quotes outside text must have escaped it already, as
    // pathClashReason does.
    line += why;
    line += '\n';
    return line;
}

std::string repeatedPathReason(bool sameName, std::size_t earlier) {
    return (sameName ? "the same name as entry " : "the same path as entry ") +
           std::to_string(earlier);
}

std::string pathClashReason(PathClash clash, std::string_view place) {
    // Each text starts with the quote that closes place: src with IsAFolder gives "src" is a
    // folder.
    const char* what = "";
    switch (clash) {
    case PathClash::NotAFolder:
        what = "\" is a file, not a folder";
        break;
    case PathClash::SymbolicLink:
        what = "\" is a symbolic link";
        break;
    case PathClash::IsAFolder:
        what = "\" is a folder";
        break;
    case PathClash::Exists:
        what = "\" exists (--force replaces it)";
        break;
    }
    std::string why = "\"";
    appendEscapedForTerminal(why, place);
    why += what;
    return why;
}

} // namespace yrt
