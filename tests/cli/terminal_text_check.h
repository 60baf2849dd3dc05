#pragma once

// A second reading of text that yrtcat shows on a terminal, written apart
// from the program's own code: the documented way back from a shown name to
// its bytes, and a check that nothing a terminal would obey is left in.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace yrt::test {

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The bytes a shown name stands for: a run of 2k backslashes before "x" and
// two hex digits is k backslashes and the text; a run of 2k+1 is k
// backslashes and the byte the digits name. Any other backslash is itself.
inline std::string unescapeShown(std::string_view shown) {
    std::string bytes;
    std::size_t at = 0;
    while (at < shown.size()) {
        if (shown[at] != '\\') {
            bytes += shown[at++];
            continue;
        }
        std::size_t end = at;
        while (end < shown.size() && shown[end] == '\\') {
            ++end;
        }
        const std::size_t run = end - at;
        const bool escapeAfter = end + 2 < shown.size() && shown[end] == 'x' &&
                                 hexValue(shown[end + 1]) >= 0 && hexValue(shown[end + 2]) >= 0;
        if (!escapeAfter) {
            bytes.append(run, '\\');
            at = end;
            continue;
        }
        bytes.append(run / 2, '\\');
        at = end;
        if (run % 2 == 1) {
            bytes += static_cast<char>(hexValue(shown[end + 1]) * 16 + hexValue(shown[end + 2]));
            at += 3;
        }
    }
    return bytes;
}

// Length of the well-formed UTF-8 sequence at text[at], or 0 (Unicode's
// table of well-formed byte sequences).
inline std::size_t wellFormedLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// Where text first holds something a terminal could take as a control: a
// byte below 0x20 other than those allowed, DEL, a C1 control (U+0080 to
// U+009F), or a byte outside well-formed UTF-8 (0x9B alone is a CSI on
// terminals that take 8-bit controls). Nothing when it holds none.
inline std::optional<std::size_t> firstControl(std::string_view text,
                                               std::string_view allowed = "\n") {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = wellFormedLength(text, at);
        const bool c0 = byte < 0x20 && allowed.find(text[at]) == std::string_view::npos;
        const bool c1 =
            byte == 0xC2 && length == 2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (length == 0 || c0 || byte == 0x7F || c1) {
            return at;
        }
        at += length;
    }
    return std::nullopt;
}

} // namespace yrt::test
