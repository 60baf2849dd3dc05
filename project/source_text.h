#pragma once

#include "code_page.h"
#include "xml_document.h"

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

// The decoded bytes of an entry as they are, for extraction: empty when the
// key resolves to nothing or the source is empty, nothing when the payload
// does not decode.
std::optional<std::string> entryContent(const XmlDocument& document, std::string_view key);

} // namespace yrt
