#pragma once

#include "file_lists.h"
#include "xml_document.h"

#include <string_view>
#include <vector>

namespace yrt {

// The first-match rule, a file at a time: a `file` answers for the text of
// its first `name` with its first `source`; a file without a `name` or
// without a `source` answers for nothing, and so does an empty name. A text
// resolves to the answer of the first file of the list, in walk order, that
// answers for it.
struct FileAnswer {
    const XmlElement* name = nullptr;
    const XmlElement* source = nullptr;
};

FileAnswer answerOf(const XmlElement* file);

// The rule for one text, by a walk of the list that stops at the first file
// answering for it.
// projects are the document's `project` elements (projectElements).
const XmlElement* firstSource(const std::vector<const XmlElement*>& projects, FileList list,
                              std::string_view text);

// The `source` element a selection key addresses: the first `source` child
// of the first `file` of the key's list whose first `name` child has exactly
// the key's name as its element text, and that has a `source` child. The name
// is compared as literal text; an empty name addresses nothing. Walks the
// list afresh on every call, by the same rule as the index resolves its
// entries with.
const XmlElement* FindSourceNode(const XmlDocument& document, std::string_view key);

} // namespace yrt
