/*
 * Composes complete messages, line feeds included, and returns them without printing; paths, load
 * reasons and the ignored code page value are escaped as they are added, program is not.
 */
#include "messages.h"

#include "terminal_text.h"

namespace yrt {

std::string loadFailureLines(std::string_view path, const LoadError& why,
                             std::string_view program) {
    // The path may come from anywhere, and the reason quotes element names
    // from the file.
    std::string lines(program);
    lines += ": Failed to load YRT file\n";
    lines += program;
    lines += ": ";
    appendEscapedForTerminal(lines, path);
    if (why.at.line != 0) {
        lines.append(":").append(std::to_string(why.at.line));
        lines.append(":").append(std::to_string(why.at.column));
    }
    lines += ": ";
    appendEscapedForTerminal(lines, describe(why));
    lines += '\n';
    return lines;
}

std::string changedWhileReadLine(std::string_view path) {
    std::string line = "yrtcat: ";
    appendEscapedForTerminal(line, path);
    line += " changed while it was read\n";
    return line;
}

std::string codePageWarning(const CodePageChoice& choice) {
    // With nothing ignored the result is empty, without even a line feed, so printing it adds
    // nothing.
    if (!choice.ignored) {
        return {};
    }
    std::string line = "yrtcat: ";
    line.append(CodePage::kVariable).append("=");
    appendEscapedForTerminal(line, *choice.ignored);
    line.append(" is no code page this program reads; using ");
    line.append(std::to_string(choice.number)).append("\n");
    return line;
}

} // namespace yrt
