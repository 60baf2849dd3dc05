#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace yrt::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// Writes the UTF-8 form of a code point (at most 4 bytes) and returns its
// length. The caller passes only Unicode scalar values.
inline std::size_t encode(char32_t code, char* out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

inline void append(std::string& out, char32_t code) {
    char bytes[4];
    out.append(bytes, encode(code, bytes));
}

// Length of the well-formed UTF-8 sequence at the start of text, or 0 when
// it is ill-formed there; for an ill-formed start, maximalSubpart receives
// the length of the maximal subpart that one U+FFFD replaces.
std::size_t sequenceLength(std::string_view text, std::size_t& maximalSubpart);

// Index of the first byte that starts an ill-formed sequence, or text.size().
std::size_t firstInvalid(std::string_view text);

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view text);

// Replaces every ill-formed sequence by U+FFFD, one for each maximal subpart,
// as Unicode recommends; well-formed text is left as it is.
void repair(std::string& text);

} // namespace yrt::utf8
