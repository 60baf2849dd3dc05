#pragma once

#include "xml_document.h"

#include <string>
#include <string_view>

namespace yrt {

// The element text rule: what the reader gives of a `name` or `source`
// element.

// The element text of a node: its first text run with references replaced
// and every line end (CR LF, lone CR, also written as references) turned
// into one LF; "" for no node or a node without a text run. Always valid
// UTF-8.
std::string GetNodeText(const XmlElement* node);

// The same rule for a run as it stands in the file.
std::string elementText(std::string_view rawText, bool hasReferences);

// Appends a node's element text to out, without a string of its own.
void appendNodeText(std::string& out, const XmlElement* node);

// Whether an element's run as written already is its element text: no
// references, no CR, and well-formed UTF-8 (each ill-formed sequence becomes
// U+FFFD in the text, so a name "\x80" reads as EF BF BD, as does a name
// written as U+FFFD). raw is the element's rawText().
bool textIsAsWritten(const XmlElement* element, std::string_view raw);

// Whether an element's text equals text, without building the text where
// the run as written is the text.
bool elementTextEquals(const XmlElement* element, std::string_view text);

} // namespace yrt
