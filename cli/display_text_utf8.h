#pragma once

#include "code_page.h"
#include "xml_document.h"

#include <array>
#include <cstddef>
#include <string>

namespace yrt {

// An entry's display text, the very text writeDisplayText gives, as UTF-8
// and without a detour through UTF-16: decoded bytes that are plain ASCII
// (or, in code page 65001, well-formed UTF-8) already are that text and are
// handed over as they are. Searching and diffing every entry of a project
// read a lot of text, nearly all of it ASCII.
class DisplayTextUtf8 {
  public:
    explicit DisplayTextUtf8(const CodePage& codePage);
    DisplayTextUtf8(const DisplayTextUtf8&) = delete;
    DisplayTextUtf8& operator=(const DisplayTextUtf8&) = delete;

    // Writes the display text of source over text: the characters of
    // displayText(source, codePage), U+FFFD for an unpaired surrogate. False
    // when the payload does not decode; text is then of no use. The buffers
    // are kept for the next entry, so reading many entries allocates only
    // while they grow.
    bool read(const XmlElement* source, std::string& text);

  private:
    // The bytes of the payload up to its first zero byte, the whole payload
    // decoded; false when it does not decode.
    bool decode(const XmlElement* source);

    const CodePage& codePage_;
    // A single-byte page: each byte's character as UTF-8, its length last.
    std::array<std::array<char, 4>, 256> utf8Of_{};
    bool asciiAsIs_ = false;
    std::string bytes_;
    std::u16string units_; // double-byte pages only
};

} // namespace yrt
