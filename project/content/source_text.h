#pragma once

#include "code_page.h"
#include "xml_document.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace yrt {

// Storage for a display text: allocate(units) returns room for at least that
// many UTF-16 units, which may be left uninitialised; asked for once.
using DisplayTextStorage = std::function<char16_t*(std::size_t units)>;

// The text a source element shows: its element text, line feeds removed,
// decoded from Base64 and read in the code page, up to the first U+0000,
// written into the storage. Returns the units written; nothing when the
// payload does not decode (what was written is then of no use). No source
// (nullptr) or an empty one gives an empty text. The viewer shows nothing
// for a payload that does not decode; yrtcat says so.
std::optional<std::size_t> writeDisplayText(const XmlElement* source, const CodePage& codePage,
                                            const DisplayTextStorage& allocate);

// The same text as a string; empty when the payload does not decode.
std::u16string displayText(const XmlElement* source, const CodePage& codePage);

// The decoded bytes of a source element as they are, for extraction: empty
// for no source or an empty one, nothing when the payload does not decode.
std::optional<std::string> sourceContent(const XmlElement* source);

} // namespace yrt
