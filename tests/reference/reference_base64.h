#pragma once

// Base64 as project files carry it, written out plainly for tests and fuzz
// targets to hold the product's block decoder against: one group of four at
// a time, each rule in one place. Header-only, so that a fuzz target can use
// it without the rest of the reference reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace yrt::reference {

// The value of one Base64 character of the standard alphabet; -1 for any
// other byte, "=" included.
inline int base64Value(char c) {
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t at = kAlphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Decodes a whole text. The length must be a multiple of four; a group is
// four characters of the alphabet, or two and "==" (one byte), or three and
// "=" (two bytes), and a padded group may stand anywhere. The bits a padded
// group leaves over are ignored. Any other byte fails the whole text, and
// out is then left as it was.
inline bool decodeBase64(std::string_view text, std::string& out) {
    if (text.size() % 4 != 0) {
        return false;
    }
    std::string result;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const int a = base64Value(text[i]);
        const int b = base64Value(text[i + 1]);
        if (a < 0 || b < 0) {
            return false;
        }
        result += static_cast<char>((a << 2) | (b >> 4));
        if (text[i + 2] == '=' && text[i + 3] == '=') {
            continue;
        }
        const int c = base64Value(text[i + 2]);
        if (c < 0) {
            return false;
        }
        result += static_cast<char>(((b & 15) << 4) | (c >> 2));
        if (text[i + 3] == '=') {
            continue;
        }
        const int d = base64Value(text[i + 3]);
        if (d < 0) {
            return false;
        }
        result += static_cast<char>(((c & 3) << 6) | d);
    }
    out = std::move(result);
    return true;
}

// The other way, for writing test documents: standard alphabet, padded.
inline std::string encodeBase64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                              << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return text;
}

} // namespace yrt::reference
