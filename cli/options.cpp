/*
 * Turns yrtcat's command line into one checked Options, or into a message and an exit status. A
 * single getopt_long pass mostly just records what was given, since options may come in any order
 * and -x and -l change their meaning with --grep; conflicts are judged after that loop. The
 * operands left over are then sorted: the pattern is taken off first when --grep still lacks one,
 * the rest become FILEs and ENTRYs, and the mode depends on whether an ENTRY was found. An empty
 * result tells the caller to stop with the status set here, after help, version or a usage error.
 * getopt keeps its state in globals, so calls must not overlap between threads.
 */
#include "options.h"

#include "code_page.h"
#include "entry_lookup.h"
#include "exit_status.h"
#include "messages.h"
#include "terminal_text.h"
#include "yrt_version.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace yrt {

namespace {

// Written whole by --help. Nothing ties this text to the option tables or to the switch in
// readOptions: a new option needs a table row, a letter in kShortOptions if it has one, a case in
// the switch and its lines here.
constexpr std::string_view kUsage =
    "Usage: yrtcat [OPTIONS] FILE...          list the entries: INDEX, SECTION, CAPTION\n"
    "       yrtcat [OPTIONS] -l FILE...       the same with each entry's SIZE\n"
    "       yrtcat [OPTIONS] --json FILE...   list the entries as JSON\n"
    "       yrtcat [OPTIONS] FILE ENTRY...    write each entry's decoded content\n"
    "       yrtcat [OPTIONS] --text FILE ENTRY...\n"
    "                                        write the text the viewer shows, as UTF-8\n"
    "       yrtcat [OPTIONS] -x FILE [ENTRY...] [-d DIR]\n"
    "                                        write every entry's (or each ENTRY's)\n"
    "                                        decoded content to DIR/SECTION/NAME\n"
    "       yrtcat [OPTIONS] --grep PATTERN FILE...\n"
    "       yrtcat [OPTIONS] --grep -e PATTERN... FILE...\n"
    "                                        print the lines of the entries' text\n"
    "                                        that match: [FILE/]SECTION/NAME:LINE:TEXT\n"
    "       yrtcat [OPTIONS] --textconv FILE...\n"
    "                                        write every entry's text under a\n"
    "                                        header line, for git diff\n"
    "       yrtcat [OPTIONS] --diff OLD NEW  what diff -ruN prints over the two\n"
    "                                        trees -x writes\n"
    "FILE \"-\" is standard input, read to its end whatever it is (a pipe, a file,\n"
    "a terminal), as a FIFO or /dev/stdin named as FILE is:\n"
    "  git show HEAD:p.yrt | yrtcat -\n"
    "An ENTRY is an INDEX (decimal digits, from 0) or the PATH -x writes the\n"
    "entry to, SECTION/NAME with a \"\\\" in NAME a \"/\": Globals/a.txt,\n"
    "Files/src/main.c. After the first FILE an argument of digits alone or\n"
    "beginning with \"Globals/\" or \"Files/\" names an entry, any other a FILE:\n"
    "name a project file of such a name as ./Files/x.yrt. Entries go with one\n"
    "FILE. Several entries are written one after the other, as cat writes\n"
    "files; an unknown one is told (\"yrtcat: no entry ENTRY in FILE\"), status 2,\n"
    "and nothing is written.\n"
    "Options are taken anywhere before \"--\", long ones by any prefix that names\n"
    "one alone, as --OPTION=VALUE or --OPTION VALUE, short ones bundled (-iL for\n"
    "-i -L) and as -dDIR or -d DIR.\n"
    "Listing:\n"
    "  -l, --long      list INDEX, SECTION, SIZE, CAPTION, SIZE the decoded\n"
    "                  content's bytes, \"-\" for content that is no valid Base64\n"
    "  --json          {\"entries\": [{\"index\", \"section\", \"name\", \"caption\",\n"
    "                  \"size\"}]}, size null for content that is no valid Base64;\n"
    "                  with FILE/ (below) each entry gains \"file\"\n"
    "  --text          with ENTRY, write the text the viewer shows, as UTF-8\n"
    "  -H, --with-filename\n"
    "                  begin every line (of the listing, --grep, --textconv's\n"
    "                  headers) with FILE/, as if each FILE had been extracted into\n"
    "                  a folder of its name; the default with more than one FILE;\n"
    "                  standard input is \"(standard input)\"\n"
    "  -h, --no-filename\n"
    "                  never begin them with FILE/\n"
    "Extraction:\n"
    "  -x, --extract   write every entry (or each ENTRY) to a file under DIR, its\n"
    "                  name's \"\\\" and \"/\" making folders; a name that could lead\n"
    "                  out of DIR or is no clear path (empty, absolute, a drive,\n"
    "                  a \"..\", \".\" or empty component, a control character, a\n"
    "                  component over 255 bytes) is refused, as is a clash with a\n"
    "                  file, folder or symbolic link; each skipped entry is told\n"
    "                  on stderr as yrtcat: skipped \"SECTION/NAME\": reason (shown\n"
    "                  as below), and the rest goes on. A repeated name is written\n"
    "                  once. Files get mode 0644 less the umask; the first write\n"
    "                  error ends the extraction\n"
    "  -d DIR, --directory=DIR\n"
    "                  extract into DIR (default: the current folder); DIR and\n"
    "                  its parents are made when missing\n"
    "  --force         with -x, replace files that exist (a symbolic link in\n"
    "                  their place is replaced, never followed)\n"
    "  --list-only     with -x, print the paths that would be written, one a\n"
    "                  line, and write nothing; DIR is not looked at\n"
    "Searching:\n"
    "  --grep[=PATTERN]\n"
    "                  search the text the viewer shows of every entry of every\n"
    "                  FILE, in list order, for PATTERN (the first operand when\n"
    "                  not given here, nor by -e or -f), a Perl-compatible regular\n"
    "                  expression (PCRE2, UTF-8; \\w, \\d and \\b know every script),\n"
    "                  and print what grep -rn prints over the tree(s) -x writes:\n"
    "                  [FILE/]SECTION/NAME:LINE:TEXT, LINE from 1, TEXT the line\n"
    "                  without its line end; with context, \"-\" for \":\" and \"--\"\n"
    "                  between groups. Lines end at LF, CR, CR LF and U+2029, as\n"
    "                  the viewer ends them; a line end at the very end of a text\n"
    "                  starts no further line. No match goes past a line. The\n"
    "                  entries are searched on every core and printed in order.\n"
    "                  An entry whose content is no valid Base64 is skipped with\n"
    "                  yrtcat: skipped \"[FILE/]SECTION/NAME\": no valid Base64\n"
    "  With --grep, as grep takes them:\n"
    "  -e, --regexp=PATTERN\n"
    "                  a pattern; several may be given, any may match\n"
    "  -f, --file=PATTERNFILE\n"
    "                  the patterns of PATTERNFILE, one a line\n"
    "  -i, --ignore-case   ignore case\n"
    "  -F, --fixed-strings PATTERN is a string, not an expression\n"
    "  -w, --word-regexp   a match has no word character before or after it\n"
    "  -x, --line-regexp   a match is the whole line (-x is --extract without\n"
    "                      --grep)\n"
    "  -v, --invert-match  select the lines that do not match\n"
    "  -o, --only-matching print each match of a selected line, on its own line\n"
    "  -n, --line-number   line numbers (always printed)\n"
    "  -m, --max-count=NUM stop each entry after NUM selected lines\n"
    "  -A, --after-context=NUM   NUM lines of context after a selected line\n"
    "  -B, --before-context=NUM  NUM lines of context before it\n"
    "  -C, --context=NUM         both\n"
    "  -l, --files-with-matches  print only the path of each entry with a\n"
    "                            selected line (-l is --long without --grep)\n"
    "  -L, --files-without-match print only the path of each entry without one\n"
    "  -c, --count         print [FILE/]SECTION/NAME:COUNT for every entry\n"
    "  -q, --quiet, --silent\n"
    "                      print nothing; stop at the first selected line\n"
    "  -s, --no-messages   tell nothing of files that do not load or entries\n"
    "                      skipped (the status still tells)\n"
    "  --color[=WHEN], --colour[=WHEN]\n"
    "                      paint matches, paths, numbers and separators as grep\n"
    "                      does: WHEN never, always or auto (the default for\n"
    "                      --color alone: on a terminal, unless NO_COLOR is set or\n"
    "                      TERM is dumb); GREP_COLORS' mt, ms, mc, fn, ln and se\n"
    "                      are honoured\n"
    "Comparing:\n"
    "  --diff          compare two project files, OLD and NEW, as diff -ruN\n"
    "                  compares the trees -x writes of them into folders named\n"
    "                  OLD and NEW: for each entry added, removed or changed, in\n"
    "                  the order diff walks the trees, \"diff -ruN OLD/PATH\n"
    "                  NEW/PATH\", \"--- OLD/PATH\", \"+++ NEW/PATH\" (the epoch as\n"
    "                  the time of a side that lacks it) and the unified diff of\n"
    "                  its decoded bytes; \"Binary files ... differ\" for content\n"
    "                  with a zero byte. patch -p1 applies it to OLD's tree. An\n"
    "                  entry -x would not write is told as skipped. Status 0: the\n"
    "                  same, 1: they differ, 2: trouble (a file that does not\n"
    "                  load, an entry skipped, a usage error)\n"
    "  --brief         with --diff, the names alone, as diff -rq gives them:\n"
    "                  \"Files OLD/PATH and NEW/PATH differ\", \"Only in OLD/FOLDER:\n"
    "                  NAME\"\n"
    "  -U, --unified=NUM\n"
    "                  with --diff, NUM lines of context (default 3)\n"
    "Other:\n"
    "  --textconv      write every entry, in list order, as the line\n"
    "                  \"=== [FILE/]SECTION/NAME ===\" and then its text as UTF-8,\n"
    "                  every line ended by LF, for git to diff (see man yrtcat).\n"
    "                  An entry whose content is no valid Base64 gets its header\n"
    "                  alone and the line on stderr that --grep gives, and\n"
    "                  leaves the status at 0\n"
    "  --code-page=N   read decoded bytes in Windows code page N: 874, 932, 936,\n"
    "                  949, 950, 1250 to 1258, or 65001 for UTF-8 (default:\n"
    "                  YRT_CODE_PAGE, else the code page of the locale's language)\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "Environment:\n"
    "  YRT_CODE_PAGE   the code page when --code-page is not given, as the viewer\n"
    "                  reads it too; a value naming no code page above is ignored\n"
    "                  with a warning\n"
    "  GREP_COLORS, NO_COLOR, TERM  for --color, as above\n"
    "Every message begins with \"yrtcat: \". When a file does not load, it is\n"
    "\"yrtcat: Failed to load YRT file\" and a second line that says why, as\n"
    "yrtcat: FILE:LINE:COLUMN: reason, or yrtcat: FILE: reason.\n"
    "Names and paths are shown safe for a terminal (CAPTION, NAME, PATH, FILE):\n"
    "each byte of a control character (U+0000 to U+001F, TAB too, U+007F, U+0080\n"
    "to U+009F) or of ill-formed UTF-8 as \\xHH; each backslash of a run right\n"
    "before such an escape or before x and two hex digits doubled; other\n"
    "backslashes, as those between folders, single. So \\x1B is the byte 1B,\n"
    "\\\\x41 a backslash then \"x41\", a\\b just that. --json gives names exactly\n"
    "(JSON's own escapes), and an entry's content is written as it is.\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the file does not load\n"
    "  2  a usage error, or no such entry\n"
    "  3  the entry's content is no valid Base64\n"
    "  4  the output could not be written (\"yrtcat: write error: REASON\");\n"
    "     a reader that stops early, as head does, ends yrtcat without a word\n"
    "     (with --extract: \"yrtcat: write error: PATH: REASON\")\n"
    "  5  --extract refused a name\n"
    "     (unsafe, clashing, or naming a file that exists without --force)\n"
    "  6  out of memory (\"yrtcat: Out of memory.\")\n"
    "When --extract meets more than one of these, 4 wins over 5 and 5 over 3.\n"
    "With --grep, as grep's (4 and 6 as above):\n"
    "  0  a line was selected (with -q, even when there was trouble too)\n"
    "  1  no line was selected\n"
    "  2  a bad pattern, a usage error or a file that does not load; also when\n"
    "     an entry was skipped, or a line PCRE2 gave up on\n"
    "     (\"yrtcat: SECTION/NAME:LINE: reason\")\n";

} // namespace

// Takes decimal digits alone. from_chars accepts no blank and no plus sign, and none of "-1",
// "12a" and "" passes: the first and last give an error, the second stops before the end of the
// text. A number too large for size_t is an error too, not a wrapped value. Leading zeros are
// fine: "007" is 7.
std::optional<std::size_t> parseNumber(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The comparison with the end is what refuses trailing characters: for "12a" from_chars
    // reports success with value 12 and stops at the "a".
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

namespace {

// Long options without a letter of their own.
enum LongOnly : int {
    // Starting at 256 keeps these values above every character, so they can share one switch with
    // the short options' letters without a clash.
    kHelpOption = 256,
    kVersionOption,
    kJson,
    kText,
    kForce,
    kListOnly,
    kGrep,
    kTextconv,
    kCodePage,
    kColor,
    // --line-regexp and --files-with-matches get values of their own although -x and -l can mean
    // the same. The letters have another meaning without --grep, while these long names belong to
    // --grep alone and must be refused without it.
    kLineRegexp,
    kFilesWithMatches,
    kDiff,
    kBrief,
};

// One table for getopt_long and for the words of a usage error.
constexpr std::array<option, 31> kLongOptions = {{
    {"version", no_argument, nullptr, kVersionOption},
    {"json", no_argument, nullptr, kJson},
    {"text", no_argument, nullptr, kText},
    {"long", no_argument, nullptr, 'l'},
    {"extract", no_argument, nullptr, 'x'},
    {"directory", required_argument, nullptr, 'd'},
    {"force", no_argument, nullptr, kForce},
    {"list-only", no_argument, nullptr, kListOnly},
    {"grep", optional_argument, nullptr, kGrep},
    {"regexp", required_argument, nullptr, 'e'},
    {"file", required_argument, nullptr, 'f'},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"fixed-strings", no_argument, nullptr, 'F'},
    {"word-regexp", no_argument, nullptr, 'w'},
    {"line-regexp", no_argument, nullptr, kLineRegexp},
    {"invert-match", no_argument, nullptr, 'v'},
    {"only-matching", no_argument, nullptr, 'o'},
    {"line-number", no_argument, nullptr, 'n'},
    {"max-count", required_argument, nullptr, 'm'},
    {"after-context", required_argument, nullptr, 'A'},
    {"before-context", required_argument, nullptr, 'B'},
    {"context", required_argument, nullptr, 'C'},
    {"files-with-matches", no_argument, nullptr, kFilesWithMatches},
    {"files-without-match", no_argument, nullptr, 'L'},
    {"count", no_argument, nullptr, 'c'},
    {"quiet", no_argument, nullptr, 'q'},
    {"silent", no_argument, nullptr, 'q'},
    {"no-messages", no_argument, nullptr, 's'},
    {"color", optional_argument, nullptr, kColor},
    {"colour", optional_argument, nullptr, kColor},
    {"with-filename", no_argument, nullptr, 'H'},
}};
// The row of nulls ends the table for getopt_long, so it has to stay the last row of this array,
// and this array the last one joined.
constexpr std::array<option, 8> kMoreLongOptions = {{
    {"no-filename", no_argument, nullptr, 'h'},
    {"diff", no_argument, nullptr, kDiff},
    {"brief", no_argument, nullptr, kBrief},
    {"unified", required_argument, nullptr, 'U'},
    {"help", no_argument, nullptr, kHelpOption},
    {"textconv", no_argument, nullptr, kTextconv},
    {"code-page", required_argument, nullptr, kCodePage},
    {nullptr, 0, nullptr, 0},
}};

// Leading ":": a missing argument is told apart from an unknown option.
constexpr const char* kShortOptions = ":lxd:e:f:iFwvonm:A:B:C:LcqsHhU:";

// Joins the two tables into the one getopt_long walks. Both array sizes are written by hand and
// must equal the number of rows: too small does not compile, but too large in the first table
// would leave rows with a null name there, which would end the joined table early and hide every
// option after them.
std::vector<option> longOptions() {
    std::vector<option> all(kLongOptions.begin(), kLongOptions.end());
    all.insert(all.end(), kMoreLongOptions.begin(), kMoreLongOptions.end());
    return all;
}

// What went wrong with the long option word ("--name" or "--name=value"),
// in GNU's words.
std::string longOptionProblem(std::string_view word, const std::vector<option>& options) {
    // The word must hold at least its two dashes. Everything after them up to the first "=" is the
    // name; without an "=" find gives npos and substr takes the whole rest.
    word.remove_prefix(2);
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    // An exact name beats longer ones that begin with it, as in getopt_long: "--file" is the
    // option itself although --files-with-matches and --files-without-match begin the same way.
    // The prefixes count only when no name is exact.
    const option* exact = nullptr;
    std::vector<const option*> prefixed;
    for (const option& o : options) {
        if (o.name == nullptr) {
            break;
        }
        const std::string_view candidate(o.name);
        if (candidate == name) {
            exact = &o;
        } else if (candidate.starts_with(name)) {
            prefixed.push_back(&o);
        }
    }
    const std::string shown = escapeForTerminal(std::string("--").append(name));
    // "--te" is a prefix of both --text and --textconv, so both are listed, in table order. A
    // typed value is left out here: "--te=1" is shown as '--te'.
    if (exact == nullptr && prefixed.size() > 1) {
        std::string line = "option '" + shown + "' is ambiguous; possibilities:";
        for (const option* o : prefixed) {
            line.append(" '--").append(o->name).append("'");
        }
        return line;
    }
    // An unknown name is shown together with its value, so "--foo=1" appears as typed. It is the
    // user's text and may hold control characters, hence the escaping; names from the table need
    // none.
    if (exact == nullptr && prefixed.empty()) {
        return "unrecognized option '" + escapeForTerminal(std::string("--").append(word)) + "'";
    }
    // Just one option is meant from here on, and its full name is shown even for a shortened word:
    // "--ver=1" gives "option '--version' doesn't allow an argument".
    const option& found = exact != nullptr ? *exact : *prefixed.front();
    // The kind of option tells what went wrong, as getopt_long itself does not say it in words. An
    // option without an argument can only fail by being given one; the remaining failure is a
    // required argument that is missing.
    if (found.has_arg == no_argument) {
        return std::string("option '--") + found.name + "' doesn't allow an argument";
    }
    return std::string("option '--") + found.name + "' requires an argument";
}

// A count for -m, -A, -B and -C.
bool readCount(const char* text, std::size_t& count) {
    // Also reads the number of -U. The text must not be null, which holds for options with a
    // required argument. On failure count keeps its old value, so a default in it survives.
    const auto number = parseNumber(text);
    if (!number) {
        return false;
    }
    count = *number;
    return true;
}

} // namespace

// Returns the options with status left as the caller set it, or nothing with status set. What goes
// wrong is written to err before returning, so the caller has nothing more to say. argv itself is
// never changed, as getopt_long works on the copy made below.
std::optional<Options> readOptions(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err, int& status) {
    // Every refusal goes through here so that each has the same two lines and the same status. It
    // returns nullopt so that a caller can write "return usageError(...)" and leave in one step.
    const auto usageError = [&](const std::string& what) {
        err << "yrtcat: " << what << "\nTry 'yrtcat --help' for more information.\n";
        status = kYrtcatUsage;
        return std::nullopt;
    };
    // getopt_long reorders what it is given: a copy of our own.
    std::vector<std::string> words(argv, argv + argc);
    // These point into the strings of words, so words must not grow or be reassigned while
    // getopt_long runs. optarg points into the same memory, which is why values meant to outlive
    // this call are copied into result.
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    // getopt_long gets an array ended by a null pointer, as main's argv is. The null is not
    // counted in argc.
    pointers.push_back(nullptr);
    const std::vector<option> options = longOptions();

    Options result;
    // Kept apart from result until the end, so that an option given can be told from none given:
    // only then is the environment left alone.
    std::optional<int> codePageOption;
    bool extract = false; // -x, or --line-regexp with --grep
    bool ell = false;     // -l: --long, or --files-with-matches with --grep
    bool grep = false;
    bool textconv = false;
    bool diff = false;
    // diffOnly, extractionOnly and grepOnly remember the first option that makes sense in one mode
    // only. They cannot be judged at once because the mode may come later, as in "-i --grep foo
    // p.yrt"; the name kept is used for the message if the mode never comes.
    std::string diffOnly;       // the first option only --diff takes
    bool patternsGiven = false; // -e or -f
    std::string extractionOnly; // the first option only --extract takes
    std::string grepOnly;       // the first option only --grep takes
    std::string reports;        // -l, -L, -c as given
    // Optional rather than 0, because a count of 0 is a choice too: "-A 0 -C 3" must give 0 lines
    // after and 3 before, not 3 on both sides.
    std::optional<std::size_t> context;
    std::optional<std::size_t> before;
    std::optional<std::size_t> after;

    // NOLINTNEXTLINE(concurrency-mt-unsafe): getopt's state is the process's; read on one thread
    optind = 0; // 0: a fresh start, as every test run in one process wants
    // Silences getopt's own messages on stderr. All of them are worded here instead, with the
    // program's prefix, escaped for a terminal and sent to err.
    opterr = 0;
    while (true) {
        // Reset on each round, since getopt_long sets it for long options only. A value left from
        // an earlier round would make a short option after "--json" go by that long name below.
        int longIndex = -1;
        // NOLINTNEXTLINE(concurrency-mt-unsafe)
        const int c = getopt_long(argc, pointers.data(), kShortOptions, options.data(), &longIndex);
        if (c == -1) {
            break;
        }
        // The table's full name is used, not what was typed: "--ign" is told as "--ignore-case". A
        // short option goes by its letter, even out of a bundle such as -iL.
        const std::string given = longIndex >= 0 ? std::string("--") + options[longIndex].name
                                                 : std::string("-") + static_cast<char>(c);
        const auto grepFlag = [&] {
            if (grepOnly.empty()) {
                grepOnly = given;
            }
        };
        switch (c) {
        // --help and --version answer on the spot, so words after them are not looked at, while a
        // bad option before them has already failed. "--help --bogus" shows the help; "--bogus
        // --help" is a usage error.
        case kHelpOption:
            out << kUsage;
            status = kYrtcatSuccess;
            return std::nullopt;
        case kVersionOption:
            out << "yrtcat " << kVersion << '\n';
            status = kYrtcatSuccess;
            return std::nullopt;
        case kJson:
            result.json = true;
            break;
        case kText:
            result.text = true;
            break;
        // Not marked as an option of --grep, since -l alone asks for the long listing. It is noted
        // in reports all the same, because it clashes with -L and -c if --grep turns up; without
        // --grep reports is never read.
        case 'l':
            ell = true;
            reports += reports.empty() ? "-l" : ", -l";
            break;
        case kFilesWithMatches:
            ell = true;
            reports += reports.empty() ? "-l" : ", -l";
            grepFlag();
            break;
        case 'x':
            extract = true;
            break;
        case kLineRegexp:
            result.wholeLines = true;
            grepFlag();
            break;
        case 'd':
            // The last -d wins as the directory, whereas the name kept for a possible message is
            // that of the first extraction option given.
            result.extraction.directory = optarg;
            extractionOnly = extractionOnly.empty() ? "-d" : extractionOnly;
            break;
        case kForce:
            result.extraction.replace = true;
            extractionOnly = extractionOnly.empty() ? "--force" : extractionOnly;
            break;
        case kListOnly:
            result.extraction.listOnly = true;
            extractionOnly = extractionOnly.empty() ? "--list-only" : extractionOnly;
            break;
        case kGrep:
            grep = true;
            // getopt_long gives an optional argument only when it is joined with "=". "--grep=foo"
            // sets the pattern here; in "--grep foo" optarg is null and foo stays an operand, to
            // be taken as the pattern later. "--grep=" counts as given, with an empty pattern.
            if (optarg != nullptr) {
                result.patterns.emplace_back(optarg);
                patternsGiven = true;
            }
            break;
        case 'e':
            result.patterns.emplace_back(optarg);
            patternsGiven = true;
            grepFlag();
            break;
        case 'f': {
            // Binary, so the bytes of the patterns arrive as they are in the file. The file is
            // read during parsing, so one that cannot be opened is a usage error even if a later
            // option would be wrong too.
            std::ifstream file(optarg, std::ios::binary);
            if (!file) {
                return usageError(escapeForTerminal(optarg) + ": " + std::strerror(errno));
            }
            std::string text((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
            // One pattern a line; an empty file holds none.
            if (!text.empty()) {
                // Only one final LF goes, as it ends the last line and starts no new pattern:
                // "a\nb\n" becomes "a\nb", and a file of one LF becomes one empty pattern. The
                // text is stored unsplit, so one element of patterns can hold several, an LF
                // between them.
                if (text.ends_with('\n')) {
                    text.pop_back();
                }
                result.patterns.push_back(std::move(text));
            }
            // Set even for an empty file, which adds no pattern. Otherwise the first FILE would be
            // taken for the pattern.
            patternsGiven = true;
            grepFlag();
            break;
        }
        case 'i':
            result.matching.ignoreCase = true;
            grepFlag();
            break;
        case 'F':
            result.matching.fixedString = true;
            grepFlag();
            break;
        case 'w':
            result.wholeWords = true;
            grepFlag();
            break;
        case 'v':
            result.grep.invert = true;
            grepFlag();
            break;
        case 'o':
            result.grep.onlyMatching = true;
            grepFlag();
            break;
        // Line numbers are printed anyway, so there is nothing to store; the option is accepted
        // for grep's users and still refused without --grep.
        case 'n':
            grepFlag();
            break;
        case 'q':
            result.grep.quiet = true;
            grepFlag();
            break;
        case 's':
            result.grep.noMessages = true;
            grepFlag();
            break;
        // report has room for one choice, so a later -c would silently replace this one. The list
        // in reports is what lets the check after the loop see both and refuse them.
        case 'L':
            result.grep.report = GrepReport::NamesWithout;
            reports += reports.empty() ? "-L" : ", -L";
            grepFlag();
            break;
        case 'c':
            result.grep.report = GrepReport::Counts;
            reports += reports.empty() ? "-c" : ", -c";
            grepFlag();
            break;
        case 'm':
        case 'A':
        case 'B':
        case 'C': {
            // The long forms arrive as the same letters, so "--context=x" is told as "invalid
            // count 'x' for -C".
            std::size_t count = 0;
            if (!readCount(optarg, count)) {
                return usageError("invalid count '" + escapeForTerminal(optarg) + "' for -" +
                                  static_cast<char>(c));
            }
            if (c == 'm') {
                result.grep.maxCount = count;
            } else {
                (c == 'A' ? after : c == 'B' ? before : context) = count;
            }
            grepFlag();
            break;
        }
        case kColor: {
            // Without "=WHEN" the value is "auto". As with --grep, a word set off by a space is
            // not taken: in "--color always" the second word is an operand.
            const std::string_view when = optarg == nullptr ? "auto" : optarg;
            if (when == "always" || when == "yes" || when == "force") {
                result.color = ColorWhen::Always;
            } else if (when == "never" || when == "no" || when == "none") {
                result.color = ColorWhen::Never;
            } else if (when == "auto" || when == "tty" || when == "if-tty") {
                result.color = ColorWhen::Auto;
            } else {
                return usageError("invalid argument '" + escapeForTerminal(when) +
                                  "' for --color (never, always or auto)");
            }
            grepFlag();
            break;
        }
        // -H and -h write the same field, so the later one wins and giving both is no error.
        case 'H':
            result.withFileName = true;
            break;
        case 'h':
            result.withFileName = false;
            break;
        case kTextconv:
            textconv = true;
            break;
        case kDiff:
            diff = true;
            break;
        case kBrief:
            result.brief = true;
            diffOnly = diffOnly.empty() ? "--brief" : diffOnly;
            break;
        case 'U':
            if (!readCount(optarg, result.unified)) {
                return usageError("invalid context length '" + escapeForTerminal(optarg) + "'");
            }
            diffOnly = diffOnly.empty() ? "-U" : diffOnly;
            break;
        case kCodePage: {
            const auto number = parseNumber(optarg);
            // The upper bound comes before the cast to int, which could otherwise turn a huge
            // number into a valid one: 4294968548 is 2 to the 32nd plus 1252 and would typically
            // wrap to 1252. parseNumber has already refused signs and stray characters.
            if (!number || *number > 65535 || !CodePage::supported(static_cast<int>(*number))) {
                return usageError("unsupported code page " + escapeForTerminal(optarg) +
                                  " (874, 932, 936, 949, 950, 1250 to 1258 or 65001)");
            }
            codePageOption = static_cast<int>(*number);
            break;
        }
        case ':':
        case '?': {
            const std::string_view word = pointers[std::max(optind - 1, 1)];
            if (optopt == 0 || (word.starts_with("--") && word.size() > 2)) {
                return usageError(longOptionProblem(word, options));
            }
            const std::string letter = escapeForTerminal(std::string(1, static_cast<char>(optopt)));
            return usageError(c == ':' ? "option requires an argument -- '" + letter + "'"
                                       : "invalid option -- '" + letter + "'");
        }
        // Every value in the tables has a case above, so this is reached only when an option is
        // added to a table or to kShortOptions without one.
        default:
            return usageError("unhandled option " + escapeForTerminal(given));
        }
    }
    // getopt_long has moved the options in front of the other words by now, so all that is left
    // from optind on is operands, including whatever followed "--", even if it begins with a dash.
    std::vector<std::string> operands;
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    for (int at = optind; at < argc; ++at) {
        operands.emplace_back(pointers[at]);
    }

    // -x and -l say one thing with --grep and another without.
    if (grep) {
        // From here on -x means whole lines. Clearing extract matters as much as setting
        // wholeLines: it keeps --grep from clashing with itself as a second mode, and makes
        // "--grep -d out" fail because -d needs an extraction.
        result.wholeLines = result.wholeLines || extract;
        extract = false;
        if (ell) {
            result.grep.report = GrepReport::Names;
        }
        // Each option adds one dash to the list, so the dashes count the options: "-l, -c" has two
        // and is refused with that very text. It runs under --grep only, where -l is a report.
        if (std::count(reports.begin(), reports.end(), '-') > 1) {
            return usageError(reports + " cannot be used together");
        }
    } else {
        result.longListing = ell;
    }
    // Collects the words that each want to decide the output; two of them are a conflict, and the
    // first two are named. The order is that of the code, not of the command line: "--textconv
    // --grep" is told as "--grep and --textconv". With "--diff --json" the second word comes from
    // the check for another mode below.
    std::vector<std::string> modes;
    if (extract) {
        modes.emplace_back("--extract");
    }
    if (grep) {
        modes.emplace_back("--grep");
    }
    if (textconv) {
        modes.emplace_back("--textconv");
    }
    if (diff) {
        modes.emplace_back("--diff");
    }
    const bool otherMode = grep || textconv || extract || diff;
    // Alone, --json is only another form of the listing, so it adds no word. Next to a real mode
    // it does, which makes the pair fail.
    if (result.json && !otherMode) {
        // the listing's
    } else if (result.json) {
        modes.emplace_back("--json");
    }
    if (result.text && (otherMode || result.json)) {
        modes.emplace_back("--text");
    }
    if (result.longListing && (otherMode || result.json || result.text)) {
        modes.emplace_back("--long");
    }
    if (modes.size() > 1) {
        return usageError(modes[0] + " and " + modes[1] + " cannot be used together");
    }
    // These three checks wait until -x has its final meaning and two modes at once are ruled out,
    // so at most one of the modes they test for can be set.
    if (!extractionOnly.empty() && !extract) {
        return usageError(extractionOnly + " is taken with --extract only");
    }
    if (!diffOnly.empty() && !diff) {
        return usageError(diffOnly + " is taken with --diff only");
    }
    if (!grepOnly.empty() && !grep) {
        return usageError(escapeForTerminal(grepOnly) + " is taken with --grep only");
    }
    // Has to run before the operands are sorted, or the pattern would be taken for the first FILE.
    // For "--grep foo p.yrt" foo moves to patterns and p.yrt stays; with -e, -f or "--grep=foo"
    // every operand stays.
    if (grep && !patternsGiven) {
        if (operands.empty()) {
            return usageError("no PATTERN given");
        }
        result.patterns.push_back(operands.front());
        operands.erase(operands.begin());
    }
    for (std::string& operand : operands) {
        // The first operand is a FILE whatever it looks like. With "p.yrt 0 Globals/a.txt q.yrt",
        // by the rule the help gives, 0 and Globals/a.txt become entries and both .yrt words
        // files. --diff takes no entries, so its second operand may be a path such as
        // Files/new.yrt without the "./".
        if (!diff && !result.files.empty() && namesAnEntry(operand)) {
            result.entries.push_back(std::move(operand));
        } else {
            result.files.push_back(std::move(operand));
        }
    }
    // "--grep foo" alone ends here: its one operand was used up as the pattern.
    if (result.files.empty()) {
        return usageError("no FILE given");
    }
    if (diff && result.files.size() != 2) {
        return usageError("--diff takes two FILEs, OLD and NEW");
    }
    // The order of the first four does not matter, as two of them together were refused above.
    // Entries decide only when no mode was asked for: "p.yrt 0" writes content, "p.yrt" lists.
    result.mode = extract                   ? Mode::Extract
                  : diff                    ? Mode::Diff
                  : grep                    ? Mode::Grep
                  : textconv                ? Mode::Textconv
                  : !result.entries.empty() ? Mode::Entries
                                            : Mode::Listing;
    // Meant for --grep and --textconv, which go over whole files. "--grep foo p.yrt 0" fails with
    // the hint to write ./0, because a project file of such a name is read as an entry after the
    // first FILE.
    if (!result.entries.empty() && result.mode != Mode::Entries && result.mode != Mode::Extract) {
        return usageError(std::string(modes.empty() ? "the listing" : modes[0]) +
                          " takes no ENTRY (" + escapeForTerminal(result.entries[0]) +
                          "); a FILE of that name is ./" + escapeForTerminal(result.entries[0]));
    }
    // Both describe a listing, so they have no meaning once an ENTRY asks for content. It can be
    // told only now, as the mode hangs on the operands.
    if (result.mode == Mode::Entries && (result.json || result.longListing)) {
        return usageError(std::string(result.json ? "--json" : "--long") + " takes no ENTRY");
    }
    if (result.text && result.mode != Mode::Entries) {
        return usageError("--text needs an ENTRY");
    }
    // An entry is looked up in one file, so a second FILE would leave it open which is meant:
    // "a.yrt b.yrt 0" is refused and b.yrt is named. Listing, --grep and --textconv take several.
    if ((result.mode == Mode::Entries || result.mode == Mode::Extract) && result.files.size() > 1) {
        return usageError(std::string(result.mode == Mode::Extract ? "--extract" : "ENTRY") +
                          " goes with one FILE; " + escapeForTerminal(result.files[1]) +
                          " is another");
    }
    // A side's own option beats -C whatever the order, and -C beats the default of 0. "-A 5 -C 2"
    // gives 5 lines after and 2 before, and so does "-C 2 -A 5".
    result.grep.before = before.value_or(context.value_or(0));
    result.grep.after = after.value_or(context.value_or(0));
    if (codePageOption) {
        result.codePage = *codePageOption; // the variable is not even read
    } else {
        // Left until every usage check has passed, so neither a usage error nor --help comes with
        // a warning about the environment.
        const CodePageChoice choice = CodePage::fromEnvironment();
        // An ignored value is no error: the text is empty when there is nothing to tell, and
        // otherwise the run goes on with the number chosen and status untouched.
        err << codePageWarning(choice);
        result.codePage = choice.number;
    }
    return result;
}

} // namespace yrt
