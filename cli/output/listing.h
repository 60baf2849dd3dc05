#pragma once

#include "project_index.h"

#include <ostream>

namespace yrt {

// The listing: INDEX<TAB>SECTION<TAB>CAPTION, one entry a line, in index
// order; the caption as escapeForTerminal shows it.
void writeListing(const ProjectIndex& entries, std::ostream& out);

// The same as JSON, {"entries": [{"index", "section", "name", "caption"}]},
// each name exactly (JSON's own escapes), the caption null where the
// caption pattern finds no match. DEL and the C1 controls are written as
// \u escapes too, since this text may go to a terminal as well.
void writeJsonListing(const ProjectIndex& entries, std::ostream& out);

} // namespace yrt
