#pragma once

#include "xml_document.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

// The two lists of a project: global files and project files.
enum class FileList { Globals, Files };

inline constexpr std::string_view kGlobalsListPath = "//project/globals/file";
inline constexpr std::string_view kFilesListPath = "//project/files/file";

constexpr std::string_view listPath(FileList list) {
    return list == FileList::Globals ? kGlobalsListPath : kFilesListPath;
}

// The walk of one list: every `project` element at any depth in document
// order, then its `globals` (or `files`) children, their `file` children and
// the `name` children of those, in order. Each `name` is one entry. Names are
// matched exactly, case included. No recursion.
std::vector<const XmlElement*> listEntries(const XmlDocument& document, FileList list);

// Every `project` element, in document order; with it, both lists are
// walked without searching the document twice.
std::vector<const XmlElement*> projectElements(const XmlDocument& document);
std::vector<const XmlElement*> listEntries(const std::vector<const XmlElement*>& projects,
                                           FileList list);

// The selection key of an entry: list path, `[name="`, the name verbatim,
// `"]`.
std::string makeSelectionKey(FileList list, std::string_view name);

// The selection key of one entry, its `name` element's text written straight
// into the key.
std::string selectionKeyOf(FileList list, const XmlElement* name);

// The list and the name a selection key was made from; false for a string
// that is not such a key.
struct KeyParts {
    FileList list = FileList::Globals;
    std::string_view name;
};
bool splitSelectionKey(std::string_view key, KeyParts& parts);

// The `source` element a selection key addresses: the first `source` child
// of the first `file` of the key's list whose first `name` child has exactly
// the key's name as its element text, and that has a `source` child. The name
// is compared as literal text; an empty name addresses nothing. Walks the
// list afresh on every call.
const XmlElement* FindSourceNode(const XmlDocument& document, std::string_view key);

} // namespace yrt
