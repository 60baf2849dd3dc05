#pragma once

// An entry's text reached through its selection key, one key at a time:
// FindSourceNode resolves the key, then the product's decoding reads the
// source it finds. The index resolves every entry once per load; tests and
// fuzz targets hold what it shows against this.

#include "code_page.h"
#include "entry_text.h"
#include "project_index.h"
#include "xml_document.h"

#include <optional>
#include <string>
#include <string_view>

namespace yrt::reference {

// The display text of the entry the key addresses; empty when there is
// none or its payload does not decode.
inline std::u16string entryDisplayText(const XmlDocument& document, std::string_view key,
                                       const CodePage& codePage) {
    return displayText(FindSourceNode(document, key), codePage);
}

// The decoded bytes of the entry the key addresses: empty for no source,
// nothing when the payload does not decode.
inline std::optional<std::string> entryContent(const XmlDocument& document, std::string_view key) {
    return sourceContent(FindSourceNode(document, key));
}

} // namespace yrt::reference
