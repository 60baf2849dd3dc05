#include "options.h"

#include "code_page.h"
#include "exit_status.h"
#include "messages.h"
#include "terminal_text.h"
#include "yrt_version.h"

#include <charconv>
#include <string>

namespace yrt {

namespace {

constexpr std::string_view kUsage =
    "Usage: yrtcat [OPTIONS] FILE            list the entries: INDEX, SECTION, CAPTION\n"
    "       yrtcat [OPTIONS] --json FILE     list the entries as JSON\n"
    "       yrtcat [OPTIONS] FILE INDEX      write an entry's decoded content\n"
    "       yrtcat [OPTIONS] --text FILE INDEX\n"
    "                                        write the text the viewer shows, as UTF-8\n"
    "       yrtcat [OPTIONS] -x FILE [-d DIR]\n"
    "                                        write every entry's decoded content to\n"
    "                                        DIR/Globals/NAME and DIR/Files/NAME\n"
    "       yrtcat [OPTIONS] --grep PATTERN [-i] [-F] [-l | -c] FILE\n"
    "                                        print the lines of the entries' text\n"
    "                                        that match: SECTION/NAME:LINE:TEXT\n"
    "       yrtcat [OPTIONS] --textconv FILE\n"
    "                                        write every entry's text under a\n"
    "                                        header line, for git diff\n"
    "Options:\n"
    "  -x, --extract   write every entry to a file under DIR, its name's \"\\\" and\n"
    "                  \"/\" making folders; a name that could lead out of DIR or is\n"
    "                  no clear path (empty, absolute, a drive, a \"..\", \".\" or empty\n"
    "                  component, a control character, a component over 255\n"
    "                  bytes) is refused, as is a clash with a file, folder or\n"
    "                  symbolic link; each skipped entry is told on stderr as\n"
    "                  yrtcat: skipped \"NAME\": reason (NAME shown as below),\n"
    "                  and the rest goes on. A repeated name is written once.\n"
    "                  Files get mode 0644 less the umask; the first write error\n"
    "                  ends the extraction\n"
    "  -d DIR, --directory DIR\n"
    "                  extract into DIR (default: the current folder); DIR and\n"
    "                  its parents are made when missing\n"
    "  --force         with -x, replace files that exist (a symbolic link in\n"
    "                  their place is replaced, never followed)\n"
    "  --list-only     with -x, print the paths that would be written, one a\n"
    "                  line, and write nothing; DIR is not looked at\n"
    "  --grep PATTERN  search the text the viewer shows of every entry, in list\n"
    "                  order, for PATTERN, a Perl-compatible regular expression\n"
    "                  (PCRE2, UTF-8; \\w, \\d and \\b know every script) and\n"
    "                  print each line that holds a match as\n"
    "                  SECTION/NAME:LINE:TEXT: SECTION/NAME is the path -x writes\n"
    "                  the entry to (NAME shown as below), LINE the line's number\n"
    "                  from 1, TEXT the line as it is, without its line end.\n"
    "                  Lines end at LF, CR, CR LF and U+2029, as the viewer ends\n"
    "                  them; a line end at the very end of a text starts no\n"
    "                  further line. ^ and $ match at a line's start and end, and\n"
    "                  no match goes past a line. An entry whose content is no\n"
    "                  valid Base64 is skipped with one line on stderr,\n"
    "                  yrtcat: skipped \"SECTION/NAME\": no valid Base64\n"
    "  -i, --ignore-case\n"
    "                  with --grep, ignore case\n"
    "  -F, --fixed-strings\n"
    "                  with --grep, PATTERN is a string, not an expression\n"
    "  -l, --files-with-matches\n"
    "                  with --grep, print only SECTION/NAME of each entry that\n"
    "                  holds a match\n"
    "  -c, --count     with --grep, print SECTION/NAME:COUNT for every entry,\n"
    "                  COUNT the number of its lines that match\n"
    "  --textconv      write every entry, in list order, as the line\n"
    "                  \"=== SECTION/NAME ===\" and then its text as UTF-8, every\n"
    "                  line ended by LF, for git to diff (see man yrtcat). An\n"
    "                  entry whose content is no valid Base64 gets its header\n"
    "                  alone and the line on stderr that --grep gives, and\n"
    "                  leaves the status at 0\n"
    "  --code-page N   read decoded bytes in Windows code page N: 874, 932, 936,\n"
    "                  949, 950, 1250 to 1258, or 65001 for UTF-8 (default:\n"
    "                  YRT_CODE_PAGE, else the code page of the locale's language)\n"
    "  --help          show this help\n"
    "  --version       show the version\n"
    "Environment:\n"
    "  YRT_CODE_PAGE   the code page when --code-page is not given, as the viewer\n"
    "                  reads it too; a value naming no code page above is ignored\n"
    "                  with a warning\n"
    "When the file does not load, a second line on stderr says why, as\n"
    "FILE:LINE:COLUMN: reason, or FILE: reason when there is no place to show.\n"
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
    "  2  a usage error, or no entry with that index\n"
    "  3  the entry's content is no valid Base64\n"
    "  4  the output could not be written (\"yrtcat: write error: REASON\");\n"
    "     a reader that stops early, as head does, ends yrtcat without a word\n"
    "     (with --extract: \"yrtcat: write error: PATH: REASON\")\n"
    "  5  --extract refused a name\n"
    "     (unsafe, clashing, or naming a file that exists without --force)\n"
    "  6  out of memory (\"yrtcat: Out of memory.\")\n"
    "When --extract meets more than one of these, 4 wins over 5 and 5 over 3.\n"
    "With --grep, as grep's (4 and 6 as above):\n"
    "  0  a line matched\n"
    "  1  no line matched\n"
    "  2  a bad pattern, a usage error or a file that does not load; also when\n"
    "     no line matched and an entry was skipped, or a line PCRE2 gave up on\n"
    "     (\"yrtcat: SECTION/NAME:LINE: reason\")\n";

} // namespace

std::optional<std::size_t> parseNumber(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Options> readOptions(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err, int& status) {
    Options options;
    std::optional<int> codePageOption;
    bool onlyOperands = false;
    bool extractionOnly = false; // an option that only --extract takes
    bool grepOnly = false;       // an option that only --grep takes
    bool names = false;          // -l
    bool counts = false;         // -c
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (onlyOperands || arg.empty() || arg[0] != '-' || arg == "-") {
            options.operands.push_back(arg);
        } else if (arg == "--") {
            onlyOperands = true;
        } else if (arg == "--help") {
            out << kUsage;
            status = kYrtcatSuccess;
            return std::nullopt;
        } else if (arg == "--version") {
            out << "yrtcat " << kVersion << '\n';
            status = kYrtcatSuccess;
            return std::nullopt;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--text") {
            options.text = true;
        } else if (arg == "-x" || arg == "--extract") {
            options.extract = true;
        } else if ((arg == "-d" || arg == "--directory") && i + 1 < argc) {
            options.extraction.directory = argv[++i];
            extractionOnly = true;
        } else if (arg == "--force") {
            options.extraction.replace = true;
            extractionOnly = true;
        } else if (arg == "--list-only") {
            options.extraction.listOnly = true;
            extractionOnly = true;
        } else if (arg == "--grep" && i + 1 < argc) {
            options.grep = argv[++i];
        } else if (arg == "-i" || arg == "--ignore-case") {
            options.matching.ignoreCase = true;
            grepOnly = true;
        } else if (arg == "-F" || arg == "--fixed-strings") {
            options.matching.fixedString = true;
            grepOnly = true;
        } else if (arg == "-l" || arg == "--files-with-matches") {
            names = true;
            grepOnly = true;
        } else if (arg == "-c" || arg == "--count") {
            counts = true;
            grepOnly = true;
        } else if (arg == "--textconv") {
            options.textconv = true;
        } else if (arg == "--code-page" && i + 1 < argc) {
            const auto number = parseNumber(argv[++i]);
            if (!number || *number > 65535 || !CodePage::supported(static_cast<int>(*number))) {
                err << "yrtcat: unsupported code page " << escapeForTerminal(argv[i])
                    << " (874, 932, 936, 949, 950, 1250 to 1258 or 65001)\n";
                status = kYrtcatUsage;
                return std::nullopt;
            }
            codePageOption = static_cast<int>(*number);
        } else {
            err << "yrtcat: unknown option " << escapeForTerminal(arg) << "\n" << kUsage;
            status = kYrtcatUsage;
            return std::nullopt;
        }
    }
    // Each mode but the listing and a single entry stands alone.
    const int alone = (options.extract ? 1 : 0) + (options.grep ? 1 : 0) +
                      (options.textconv ? 1 : 0) + (options.json ? 1 : 0) + (options.text ? 1 : 0);
    const bool oneFile = options.operands.size() == 1;
    const bool listing = oneFile && !options.text && alone == (options.json ? 1 : 0);
    const bool writingOne = options.operands.size() == 2 && alone == (options.text ? 1 : 0);
    const bool otherMode = oneFile && alone == 1 && !options.json && !options.text;
    if ((!listing && !writingOne && !otherMode) || (extractionOnly && !options.extract) ||
        (grepOnly && !options.grep) || (names && counts)) {
        err << kUsage;
        status = kYrtcatUsage;
        return std::nullopt;
    }
    options.report = names ? GrepReport::Names : counts ? GrepReport::Counts : GrepReport::Lines;
    if (codePageOption) {
        options.codePage = *codePageOption; // the variable is not even read
    } else {
        const CodePageChoice choice = CodePage::fromEnvironment();
        err << codePageWarning(choice);
        options.codePage = choice.number;
    }
    return options;
}

} // namespace yrt
