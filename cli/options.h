#pragma once

#include "extract.h"
#include "grep.h"
#include "grep_colors.h"
#include "line_pattern.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

// What yrtcat does; exactly one.
enum class Mode {
    Listing,  // the entries of one or more FILEs, plain, long or JSON
    Entries,  // the content (or --text) of the entries named, one after the other
    Extract,  // -x, every entry or those named
    Grep,     // --grep over one or more FILEs
    Textconv, // --textconv of one or more FILEs
    Diff,     // --diff OLD NEW
};

// What the command line asks yrtcat to do.
struct Options {
    Mode mode = Mode::Listing;
    bool json = false;
    bool text = false;
    bool longListing = false; // -l outside --grep
    ExtractOptions extraction;
    // --grep: the patterns (-e, -f, or the first operand), how they match,
    // what is printed.
    std::vector<std::string> patterns;
    LinePatternOptions matching;
    bool wholeWords = false; // -w
    bool wholeLines = false; // -x with --grep
    GrepSettings grep;
    ColorWhen color = ColorWhen::Never;
    // -H and -h: FILE/ before every path or line, or never; by default when
    // there is more than one FILE.
    std::optional<bool> withFileName;
    // --diff: the names alone, and the lines of context.
    bool brief = false;
    std::size_t unified = 3;
    // --code-page's, else YRT_CODE_PAGE's, else the locale's.
    int codePage = 1252;
    std::vector<std::string> files;   // "-" is standard input
    std::vector<std::string> entries; // indexes and paths, as given
};

// A number as yrtcat takes an index or a code page: decimal digits, nothing
// else, within std::size_t.
std::optional<std::size_t> parseNumber(std::string_view text);

// Reads the arguments (argv[0] is the program's name) as GNU's getopt_long
// reads them: "--name=value" and "--name value", "-dDIR" and "-d DIR",
// short flags bundled, a long option by any prefix that names it alone,
// options anywhere before "--". Nothing, with the status to end with, once
// what there was to say is said: --help and --version on out, a usage
// error on err as one line naming it and "Try 'yrtcat --help' for more
// information.". A YRT_CODE_PAGE that is ignored is told on err, and the
// options are read all the same.
std::optional<Options> readOptions(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err, int& status);

} // namespace yrt
