#pragma once

#include "project_index.h"

#include <string>
#include <string_view>

namespace yrt {

// Where an entry goes when a project is extracted: LIST/NAME relative to the
// target folder, where LIST is the list's caption and NAME's "\" and "/"
// separate folders (Windows reads both).
//
// The name is untrusted, so it is checked first. A name that could leave the
// target folder, or that does not say one path exactly, is refused: empty, a
// leading separator, a drive ("C:"), a ".." or "." component, an empty
// component (doubled or trailing separator), a control character (C0, DEL or
// C1; so that a path is always one line of the listing), or a component
// longer than NAME_MAX bytes. Returns why, or an empty view when the name is
// fine.
std::string_view refuseEntryName(std::string_view name);

// Appends LIST/NAME with "/" separators to path. The name must have passed
// refuseEntryName.
void appendEntryPath(std::string& path, FileList list, std::string_view name);

} // namespace yrt
