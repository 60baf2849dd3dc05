/*
 * Reads a color list into a copy of the defaults, wraps text in those colors, and decides whether
 * color is wanted at all. Parsed values go into escape sequences unescaped, so the
 * digit-and-semicolon check is what keeps other bytes out of the output.
 */
#include "grep_colors.h"

#include <algorithm>

namespace yrt {

namespace {

// True for an empty value too, so "fn=" is accepted and turns painting of file names off.
bool isSgr(std::string_view value) {
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

} // namespace

GrepColors GrepColors::fromVariable(const char* value) {
    GrepColors colors;
    if (value == nullptr) {
        return colors;
    }
    std::string_view rest(value);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view item = rest.substr(0, colon);
        // Without the npos case, colon + 1 would wrap to 0 and the last item would be read
        // forever.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            continue; // a boolean capability: none of them changes our output
        }
        const std::string_view name = item.substr(0, equals);
        const std::string_view sgr = item.substr(equals + 1);
        // Items already read keep their effect: "ms=1:fn=x:ln=2" sets ms alone.
        if (!isSgr(sgr)) {
            break; // grep reads no further than a value it cannot take
        }
        const std::string text(sgr);
        // The later item wins: "ms=1:mt=2" leaves both at 2, "mt=2:ms=1" leaves only mc at 2.
        if (name == "mt") {
            colors.selectedMatch = text;
            colors.contextMatch = text;
        } else if (name == "ms") {
            colors.selectedMatch = text;
        } else if (name == "mc") {
            colors.contextMatch = text;
        } else if (name == "fn") {
            colors.fileName = text;
        } else if (name == "ln") {
            colors.lineNumber = text;
        } else if (name == "se") {
            colors.separator = text;
        }
    }
    return colors;
}

void GrepColors::paint(std::string& out, const std::string& sgr, std::string_view text) {
    if (sgr.empty()) {
        out += text;
        return;
    }
    out += "\x1B[";
    out += sgr;
    out += "m\x1B[K";
    out += text;
    out += "\x1B[m\x1B[K";
}

bool shouldPaint(ColorWhen when, bool outputIsTerminal, const char* noColor, const char* term) {
    // An explicit choice overrides the terminal and both variables.
    if (when != ColorWhen::Auto) {
        return when == ColorWhen::Always;
    }
    const bool colorRefused = noColor != nullptr && *noColor != '\0';
    const bool dumb = term != nullptr && std::string_view(term) == "dumb";
    return outputIsTerminal && !colorRefused && !dumb;
}

} // namespace yrt
