#pragma once

#include "code_page.h"
#include "project_index.h"

#include <ostream>
#include <string_view>

namespace yrt {

// Writes every entry, in list order, as the line "=== SECTION/NAME ==="
// and then its display text as UTF-8, each line ended by an LF whatever
// ended it (LF, CR, CR LF, U+2029), the last one too: the same project
// always gives the same text, and a changed line of an entry shows in a
// line diff as that line under that entry's header. SECTION/NAME is the
// path -x writes the entry to, shown as escapeForTerminal shows it.
//
// An entry whose content does not decode is written as its header alone
// and told on err, "yrtcat: skipped "SECTION/NAME": no valid Base64"; it
// leaves the status at kYrtcatSuccess, since git takes any other status as
// a failure to show anything of the file.
// prefix (FILE/ or nothing) stands before SECTION/NAME in every header.
int writeTextconv(const ProjectIndex& entries, const CodePage& codePage, std::string_view prefix,
                  std::ostream& out, std::ostream& err);

} // namespace yrt
