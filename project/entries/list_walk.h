#pragma once

#include "file_lists.h"
#include "xml_document.h"

#include <vector>

namespace yrt {

// The list walk: every `project` element at any depth in document order,
// then its `globals` (or `files`) children, their `file` children and the
// `name` children of those, in order. Names are matched exactly, case
// included. The index and FindSourceNode walk by it alike.

// Every `project` element, in document order; with it, both lists are
// walked without searching the document twice.
std::vector<const XmlElement*> projectElements(const XmlDocument& document);

// Calls visit with each `file` element of the list, in walk order; stops when
// visit returns true and returns that element.
template <class Visit>
const XmlElement* forEachFile(const std::vector<const XmlElement*>& projects, FileList list,
                              Visit&& visit) {
    const std::string_view section = namesOf(list).section;
    for (const XmlElement* project : projects) {
        for (const XmlElement* files = project->firstChildNamed(section); files != nullptr;
             files = files->nextSiblingNamed(section)) {
            for (const XmlElement* file = files->firstChildNamed("file"); file != nullptr;
                 file = file->nextSiblingNamed("file")) {
                if (visit(file)) {
                    return file;
                }
            }
        }
    }
    return nullptr;
}

// The name walk: every `name` child of the list's `file` elements, in walk
// order. Each is one entry of the list.
template <class Visit>
void forEachName(const std::vector<const XmlElement*>& projects, FileList list, Visit&& visit) {
    forEachFile(projects, list, [&visit](const XmlElement* file) {
        for (const XmlElement* name = file->firstChildNamed("name"); name != nullptr;
             name = name->nextSiblingNamed("name")) {
            visit(name);
        }
        return false;
    });
}

} // namespace yrt
