#pragma once

#include <cstddef>

namespace yrt {

// One reference in character data or an attribute value: the five XML
// names, decimal and hexadecimal (lower-case x) numeric references to
// characters XML 1.0 allows, and the 96 HTML 4.01 Latin-1 names. Names are
// case-sensitive.
enum class ReferenceFault : unsigned char { None, Malformed, UnknownEntity, CharacterNotAllowed };

struct Reference {
    // The character; for CharacterNotAllowed the number named, 0x110000 for
    // any number past Unicode.
    char32_t code = 0;
    std::size_t length = 0; // bytes from "&" to ";" inclusive; 0 when invalid
    ReferenceFault fault = ReferenceFault::Malformed;
    std::size_t nameLength = 0; // for UnknownEntity: the name's bytes after "&"
};

// Reads the reference at p (which points at "&"), not reading past end.
// Anything not listed above, white space inside, or a missing ";" gives an
// invalid reference, with its fault: a well-formed "&name;" of another name
// is an unknown entity, a number XML does not allow a character not allowed,
// anything else malformed.
Reference parseReference(const char* p, const char* end);

// Whether XML 1.0 allows the character: tab, LF, CR, U+0020 to U+D7FF,
// U+E000 to U+FFFD, U+10000 to U+10FFFF.
constexpr bool isXmlChar(char32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

} // namespace yrt
