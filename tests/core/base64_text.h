#pragma once

// A Base64 text decoded in one call through the product's block decoder:
// into bytes, and read in a code page with the product's code-page reader,
// so that a test sees what the decoder's blocks do to a character cut
// between two of them.

#include "base64.h"
#include "code_page.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace yrt::test {

// Decodes a whole Base64 text into bytes. On failure, bytes is left as it was.
inline bool decodeBase64(std::string_view text, std::string& bytes) {
    std::string decoded;
    decoded.reserve(text.size() / 4 * 3);
    Base64Decoder decoder([&decoded](std::span<const unsigned char> block) {
        decoded.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    if (!decoder.feed(text) || !decoder.finish()) {
        return false;
    }
    bytes = std::move(decoded);
    return true;
}

// Decodes a payload text whose line feeds are already removed and reads the
// bytes in the code page. On success decoded receives the text (zero bytes
// included); on failure decoded is left as passed.
inline bool Base64Decode(std::string_view payloadText, std::u16string& decoded,
                         const CodePage& codePage) {
    // Turning the text into bytes of the code page first changes nothing we
    // could see: ASCII stays ASCII in every ANSI code page, and any other
    // character becomes a byte outside the Base64 alphabet (or "?"), which
    // fails the decoding just as the character itself does here.
    std::u16string text(payloadText.size() / 4 * 3 + CodePage::Reader::kExtraUnits, u'\0');
    std::size_t written = 0;
    CodePage::Reader reader(codePage);
    Base64Decoder decoder([&](std::span<const unsigned char> block) {
        written += reader.read(block, false, text.data() + written);
    });
    if (!decoder.feed(payloadText) || !decoder.finish()) {
        return false;
    }
    written += reader.read({}, true, text.data() + written);
    text.resize(written);
    decoded = std::move(text);
    return true;
}

} // namespace yrt::test
