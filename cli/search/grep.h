#pragma once

#include "code_page.h"
#include "grep_colors.h"
#include "line_pattern.h"
#include "project_index.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace yrt {

// --grep's exit statuses, as grep's.
enum GrepStatus : int {
    kGrepMatched = 0,
    kGrepNoMatch = 1,
    kGrepTrouble = 2, // a bad pattern, a usage error, a file that does not load
};

// What --grep prints.
enum class GrepReport {
    Lines,        // [FILE/]SECTION/NAME:LINE:TEXT for each selected line
    Names,        // [FILE/]SECTION/NAME of each entry with a selected line (-l)
    NamesWithout, // [FILE/]SECTION/NAME of each entry without one (-L)
    Counts,       // [FILE/]SECTION/NAME:COUNT for every entry (-c)
};

// How --grep selects and prints, as grep's flags of the same letters do.
struct GrepSettings {
    GrepReport report = GrepReport::Lines;
    bool invert = false;                 // -v: select the lines that do not match
    bool onlyMatching = false;           // -o: print each match of a selected line alone
    bool quiet = false;                  // -q: print nothing, stop at the first selected line
    bool noMessages = false;             // -s: tell no file that fails to load, no entry skipped
    std::optional<std::size_t> maxCount; // -m: stop an entry after so many selected lines
    std::size_t before = 0;              // -B: context lines before each selected line
    std::size_t after = 0;               // -A: and after
    std::optional<GrepColors> colors;    // --color, when it paints
    // Threads that search; 0: one for each core the process may run on.
    // The output is the same for any count.
    unsigned threads = 0;
};

// One project file to search: its entries, or the lines that tell why it
// did not load; and what stands before each entry's path ("FILE/", or
// nothing), shown as escapeForTerminal shows it.
struct GrepFile {
    const ProjectIndex* entries = nullptr; // nullptr: it did not load
    std::string failure;                   // then, the lines to tell
    std::string prefix;
};

// Searches the display text of every entry of every file, files in the
// order given and entries in list order, for pattern and prints what
// settings ask for, as grep -rn prints it over the tree(s) --extract writes
// (every file extracted into a folder named after its prefix): the path
// [FILE/]SECTION/NAME (see entry_path.h), ":" and the line's number for a
// selected line, "-" for a context line, "--" between groups of lines that
// do not touch. TEXT is the line as it is, without its line end. The
// entries are decoded and searched on several threads at once; what is
// printed is what one thread would print.
//
// pattern is compiled anew for every thread from patternText and options
// (it compiled once already). An entry whose content does not decode is
// skipped with the line "yrtcat: skipped "[FILE/]SECTION/NAME": no valid
// Base64" on err; a line PCRE2 gives up on is told as
// "yrtcat: [FILE/]SECTION/NAME:LINE: reason", after the entry's output.
// Returns as grep does: kGrepTrouble when something did not load, was
// skipped or given up on (unless quiet found a line), else kGrepMatched
// when a line was selected, else kGrepNoMatch.
int grepProjects(const std::vector<GrepFile>& files, const CodePage& codePage,
                 const std::string& patternText, const LinePatternOptions& options,
                 const GrepSettings& settings, std::ostream& out, std::ostream& err);

} // namespace yrt
