#include "terminal_text.h"

#include "utf8.h"

namespace yrt {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool isPrintableAscii(char c) {
    return c >= 0x20 && c < 0x7F; // a byte from 0x80 up is negative here
}

constexpr bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Bytes of the character at text[at] when it is shown as it is, or 0 when
// its bytes are shown as \xHH; then escaped receives how many. Backslashes
// are the caller's.
std::size_t plainLength(std::string_view text, std::size_t at, std::size_t& escaped) {
    if (isPrintableAscii(text[at])) {
        return 1; // nearly every name's only characters
    }
    std::size_t subpart = 0;
    const std::size_t length = utf8::sequenceLength(text.substr(at), subpart);
    if (length == 0) {
        escaped = subpart;
        return 0;
    }
    if (controlCharacterAt(text, at)) {
        escaped = length;
        return 0;
    }
    return length;
}

// Whether the shown text from text[at] on would begin an escape: "x" and two
// hex digits as they are, or a byte shown as \xHH.
bool readsAsEscape(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return false;
    }
    if (text[at] == 'x') {
        return at + 2 < text.size() && isHexDigit(text[at + 1]) && isHexDigit(text[at + 2]);
    }
    std::size_t escaped = 0;
    return plainLength(text, at, escaped) == 0;
}

void appendByteEscape(std::string& out, unsigned char byte) {
    const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    out.append(escape, sizeof escape);
}

} // namespace

bool controlCharacterAt(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
        return true;
    }
    return byte == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

void appendEscapedForTerminal(std::string& out, std::string_view text) {
    // text[shownFrom, at) goes out as it is, in one piece.
    std::size_t shownFrom = 0;
    std::size_t at = 0;
    const auto flush = [&] { out.append(text, shownFrom, at - shownFrom); };
    while (at < text.size()) {
        if (text[at] == '\\') {
            std::size_t end = at + 1;
            while (end < text.size() && text[end] == '\\') {
                ++end;
            }
            if (readsAsEscape(text, end)) {
                flush();
                out.append(2 * (end - at), '\\');
                shownFrom = end;
            }
            at = end;
            continue;
        }
        std::size_t escaped = 0;
        if (const std::size_t length = plainLength(text, at, escaped); length != 0) {
            at += length;
            continue;
        }
        flush();
        for (const std::size_t end = at + escaped; at < end; ++at) {
            appendByteEscape(out, static_cast<unsigned char>(text[at]));
        }
        shownFrom = at;
    }
    flush();
}

std::string escapeForTerminal(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    appendEscapedForTerminal(shown, text);
    return shown;
}

} // namespace yrt
