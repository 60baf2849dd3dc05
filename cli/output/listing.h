#pragma once

#include "project_index.h"

#include <ostream>
#include <string_view>

namespace yrt {

// The listing: INDEX<TAB>SECTION<TAB>CAPTION, one entry a line, in index
// order, each line after prefix (FILE/ or nothing); the caption as
// escapeForTerminal shows it. withSizes: INDEX<TAB>SECTION<TAB>SIZE<TAB>
// CAPTION, SIZE the decoded content's length in bytes, worked out from the
// Base64 text without decoding it, or "-" for content that does not decode.
void writeListing(const ProjectIndex& entries, std::string_view prefix, bool withSizes,
                  std::ostream& out);

// The same as JSON, {"entries": [{"index", "section", "name", "caption",
// "size"}]}, each name exactly (JSON's own escapes), the caption null where
// the caption pattern finds no match, the size null where the content does
// not decode; with a file name, each entry gains "file" first. DEL and the C1
// controls are written as \u escapes too, since this text may go to a
// terminal as well.
void writeJsonListing(const ProjectIndex& entries, std::string_view file, std::ostream& out);

} // namespace yrt
