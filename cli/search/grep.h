#pragma once

#include "code_page.h"
#include "line_pattern.h"
#include "project_index.h"

#include <ostream>

namespace yrt {

// --grep's exit statuses, as grep's.
enum GrepStatus : int {
    kGrepMatched = 0,
    kGrepNoMatch = 1,
    kGrepTrouble = 2, // a bad pattern, a usage error, a file that does not load
};

// What --grep prints.
enum class GrepReport {
    Lines,  // SECTION/NAME:LINE:TEXT for each matching line
    Names,  // SECTION/NAME of each entry with a matching line
    Counts, // SECTION/NAME:COUNT for every entry
};

// Searches the display text of every entry, in list order, for pattern and
// prints what report asks for. SECTION/NAME is the path -x writes the entry
// to, relative to its folder (see entry_path.h), shown as escapeForTerminal
// shows it; TEXT is the line as it is, without its line end. Each entry is
// decoded once, and only one entry's text is held at a time.
//
// An entry whose content does not decode is skipped with the line
// "yrtcat: skipped "SECTION/NAME": no valid Base64" on err; a line PCRE2
// gives up on is told as "yrtcat: SECTION/NAME:LINE: reason". Returns
// kGrepMatched when a line matched, else kGrepTrouble when something was
// skipped or given up on (it might have matched), else kGrepNoMatch.
int grepProject(const ProjectIndex& entries, const CodePage& codePage, const LinePattern& pattern,
                GrepReport report, std::ostream& out, std::ostream& err);

} // namespace yrt
