#pragma once

#include "utf8.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace yrt::xml {

// XML 1.0 (fifth edition) name characters.
constexpr bool isNameStartChar(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool isNameChar(char32_t c) {
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

constexpr bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

namespace detail {

enum : std::uint8_t { kStart = 1, kChar = 2 };

constexpr std::array<std::uint8_t, 128> kAsciiName = [] {
    std::array<std::uint8_t, 128> table{};
    for (char32_t c = 0; c < 128; ++c) {
        table[c] = static_cast<std::uint8_t>((isNameStartChar(c) ? kStart : 0) |
                                             (isNameChar(c) ? kChar : 0));
    }
    return table;
}();

// A character from U+0080 up, in UTF-8 as written: an ill-formed sequence
// reads as U+FFFD, which may start a name, and spans its maximal subpart.
inline std::size_t nonAsciiNameCharLength(const char* p, const char* end, bool first) {
    std::size_t subpart = 0;
    const std::string_view text(p, static_cast<std::size_t>(end - p));
    const std::size_t length = utf8::sequenceLength(text, subpart);
    if (length == 0) {
        return subpart;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    char32_t code = s[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (s[i] & 0x3F);
    }
    return (first ? isNameStartChar(code) : isNameChar(code)) ? length : 0;
}

} // namespace detail

// Bytes of the name character at p (p < end), or 0 when there is none there.
// ASCII, nearly every name's only characters, takes one table look-up.
inline std::size_t nameCharLength(const char* p, const char* end, bool first) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
        return (detail::kAsciiName[c] & (first ? detail::kStart : detail::kChar)) != 0 ? 1 : 0;
    }
    return detail::nonAsciiNameCharLength(p, end, first);
}

// The end of the name that starts at p, or p when no name starts there.
inline const char* skipName(const char* p, const char* end) {
    if (p >= end) {
        return p;
    }
    std::size_t length = nameCharLength(p, end, true);
    if (length == 0) {
        return p;
    }
    p += length;
    while (p < end && (length = nameCharLength(p, end, false)) != 0) {
        p += length;
    }
    return p;
}

} // namespace yrt::xml
