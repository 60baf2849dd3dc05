#pragma once

// The walk of a project's lists as the format defines it, for tests and
// fuzz targets to hold the product's index against. Written from the rule
// with nothing but an element's children and names, apart from the
// product's own walk.

#include "project_index.h"
#include "xml_document.h"

#include <string_view>
#include <vector>

namespace yrt::reference {

// The entries of one list: every `project` element at any depth in document
// order, then its `globals` (or `files`) children, their `file` children and
// the `name` children of those, in order. Each `name` is one entry. Names
// are matched exactly, case included.
inline std::vector<const XmlElement*> listEntries(const XmlDocument& document, FileList list) {
    const std::string_view section = list == FileList::Globals ? "globals" : "files";
    const auto children = [](const XmlElement* parent, std::string_view name) {
        std::vector<const XmlElement*> named;
        for (const XmlElement* child = parent->firstChild(); child != nullptr;
             child = child->nextSibling()) {
            if (child->name() == name) {
                named.push_back(child);
            }
        }
        return named;
    };
    std::vector<const XmlElement*> entries;
    for (const XmlElement* project = document.root().firstChild(); project != nullptr;
         project = project->nextInDocumentOrder()) {
        if (project->name() != "project") {
            continue;
        }
        for (const XmlElement* files : children(project, section)) {
            for (const XmlElement* file : children(files, "file")) {
                for (const XmlElement* name : children(file, "name")) {
                    entries.push_back(name);
                }
            }
        }
    }
    return entries;
}

} // namespace yrt::reference
