#pragma once

// What ends a line. The system keeps three rules, each where the behaviour
// it serves asks for it, and they differ on purpose:
//
//   rule                   ends a line at                       used by
//   one-line field         CR, LF                               the file-name edit's paste cut
//   view line              LF, CR, CR LF (one end), U+2029      the source view, yrtcat's lines
//   any newline (PCRE2)    LF, VT, FF, CR, NEL, U+2028, U+2029  captions; Qt's forced breaks
//
// A field keeps the text before the first CR or LF a paste brings; the view
// breaks lines where Qt's plain-text control starts a new paragraph; a caption's
// pattern runs with PCRE2_NEWLINE_ANY, whose dot matches none of Unicode's
// line separators, so a caption lies within one of those lines. (Element
// texts have XML's own rule besides: CR LF and CR become LF as they are read.)

#include <cstddef>
#include <string_view>

namespace yrt {

// One-line field: a text is cut before its first CR or LF.
[[nodiscard]] constexpr bool isFieldLineBreak(char16_t unit) {
    return unit == u'\r' || unit == u'\n';
}

// View line: whether the unit ends a line, or begins an end (the CR of
// CR LF, whose LF is no end of its own).
[[nodiscard]] constexpr bool isViewLineEnd(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == u'\u2029';
}

// View line, in UTF-8: the bytes of the line end at text[i] (2 for CR LF, 3
// for U+2029), 0 when none begins there.
[[nodiscard]] constexpr std::size_t viewLineEndLength(std::string_view text, std::size_t i) {
    const char c = text[i];
    if (c == '\n') {
        return 1;
    }
    if (c == '\r') {
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    return c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] == '\xA9' ? 3
                                                                                                : 0;
}

// Any newline: Unicode's line separators, as PCRE2_NEWLINE_ANY reads them.
[[nodiscard]] constexpr bool isAnyNewline(char32_t c) {
    return (c >= U'\n' && c <= U'\r') || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Any newline, in UTF-8: the bytes of the separator character at text[i]
// (a CR is one, whatever follows it), 0 when none begins there.
[[nodiscard]] constexpr std::size_t anyNewlineLength(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= '\n' && c <= '\r') {
        return 1;
    }
    const auto at = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0U;
    };
    if (c == 0xC2 && at(1) == 0x85) {
        return 2; // NEL
    }
    if (c == 0xE2 && at(1) == 0x80 && (at(2) == 0xA8 || at(2) == 0xA9)) {
        return 3; // LINE and PARAGRAPH SEPARATOR
    }
    return 0;
}

} // namespace yrt
