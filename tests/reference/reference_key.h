#pragma once

// The selection key as the format writes it, for tests and fuzz targets to
// hold the product's keys and their resolution against; apart from the
// product's own key.

#include "project_index.h"

#include <string>
#include <string_view>

namespace yrt::reference {

// The list path, the six characters `[name=`, a double quote, the name
// verbatim, a double quote and `]`.
inline std::string selectionKey(FileList list, std::string_view name) {
    std::string key = list == FileList::Globals ? "//project/globals/file" : "//project/files/file";
    key += "[name=";
    key += '"';
    key += name;
    key += '"';
    key += ']';
    return key;
}

} // namespace yrt::reference
