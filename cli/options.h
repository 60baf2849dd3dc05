#pragma once

#include "extract.h"
#include "grep.h"
#include "line_pattern.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace yrt {

// What the command line asks yrtcat to do. Exactly one mode holds: the
// listing (one operand, plain or json), one entry (two operands, its bytes
// or its text), or one of extract, grep and textconv (one operand).
struct Options {
    bool json = false;
    bool text = false;
    bool extract = false;
    bool textconv = false;
    ExtractOptions extraction;
    std::optional<std::string_view> grep; // the pattern
    LinePatternOptions matching;
    GrepReport report = GrepReport::Lines;
    // --code-page's, else YRT_CODE_PAGE's, else the locale's.
    int codePage = 1252;
    std::vector<std::string_view> operands;
};

// A number as yrtcat takes an index or a code page: decimal digits, nothing
// else, within std::size_t.
std::optional<std::size_t> parseNumber(std::string_view text);

// Reads the arguments (argv[0] is the program's name). Nothing, with the
// status to end with, once what there was to say is said: --help and
// --version on out, a usage error on err. A YRT_CODE_PAGE that is ignored
// is told on err, and the options are read all the same.
std::optional<Options> readOptions(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err, int& status);

} // namespace yrt
