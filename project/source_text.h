#pragma once

#include "code_page.h"
#include "xml_document.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace yrt {

// Base64Decode: decodes a payload text whose line feeds are already removed
// and reads the bytes in the code page. On success decoded receives the text
// (zero bytes included); on failure decoded is left as passed.
bool Base64Decode(std::string_view payloadText, std::u16string& decoded, const CodePage& codePage);

// What the source view shows for a selection key: its source element's
// text, line feeds removed, decoded from Base64 and read in the code page,
// up to the first U+0000. Empty when the key resolves to nothing, the
// source is empty or the payload does not decode.
std::u16string entryDisplayText(const XmlDocument& document, std::string_view key,
                                const CodePage& codePage);

// The same text written into storage that allocate(units) provides, room for
// at least that many UTF-16 units, left uninitialised by the caller if it
// likes; asked for once. Returns the units written. Lets the window decode
// straight into the string it hands the view, without a zero-filled copy.
using DisplayTextStorage = std::function<char16_t*(std::size_t units)>;
std::size_t writeEntryDisplayText(const XmlDocument& document, std::string_view key,
                                  const CodePage& codePage, const DisplayTextStorage& allocate);

// The decoded bytes of an entry as they are, for extraction: empty when the
// key resolves to nothing or the source is empty, nothing when the payload
// does not decode.
std::optional<std::string> entryContent(const XmlDocument& document, std::string_view key);

} // namespace yrt
