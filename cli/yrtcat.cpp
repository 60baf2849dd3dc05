#include "yrtcat.h"

#include "code_page.h"
#include "extract.h"
#include "grep.h"
#include "line_pattern.h"
#include "load_error.h"
#include "project_index.h"
#include "source_text.h"
#include "terminal_text.h"
#include "textconv.h"
#include "utf8.h"
#include "xml_reader.h"
#include "yrt_version.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct Options {
    bool json = false;
    bool text = false;
    bool extract = false;
    bool textconv = false;
    ExtractOptions extraction;
    std::optional<std::string_view> grep; // the pattern
    LinePatternOptions matching;
    GrepReport report = GrepReport::Lines;
    int codePage = 1252;
    std::vector<std::string_view> operands;
};

std::optional<std::size_t> parseIndex(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

void listPlain(const ProjectIndex& entries, std::ostream& out) {
    // Written in large pieces: a stream write per line costs more than the
    // line itself.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string text;
    text.reserve(kPiece + 4096);
    char number[24];
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, entry);
        text.append(number, end);
        text += '\t';
        text += listCaption(entries.list(entry));
        text += '\t';
        appendEscapedForTerminal(text, entries.caption(entry));
        text += '\n';
        if (text.size() >= kPiece) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
            if (!out) {
                return; // the rest would go nowhere either
            }
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// JSON text with DEL and the C1 controls written as JSON's \u escapes too:
// the library escapes only C0, and this text may go to a terminal as well.
// The strings stay the same. Well-formed UTF-8 in, so a 0xC2 is always the
// first byte of a character.
std::string withEveryControlEscaped(const std::string& json) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(json.size());
    for (std::size_t at = 0; at < json.size(); ++at) {
        const auto byte = static_cast<unsigned char>(json[at]);
        unsigned code = 0x100; // none
        if (byte == 0x7F) {
            code = byte;
        } else if (byte == 0xC2 && at + 1 < json.size() &&
                   static_cast<unsigned char>(json[at + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(json[++at]);
        }
        if (code > 0xFF) {
            text += json[at];
            continue;
        }
        const char escape[] = {'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 0xF]};
        text.append(escape, sizeof escape);
    }
    return text;
}

void listJson(const ProjectIndex& entries, std::ostream& out) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        const auto caption = entries.captionMatch(entry);
        list.push_back({{"index", entry},
                        {"section", listCaption(entries.list(entry))},
                        {"name", std::string(entries.name(entry))},
                        {"caption", caption ? nlohmann::ordered_json(std::string(*caption))
                                            : nlohmann::ordered_json(nullptr)}});
    }
    out << withEveryControlEscaped(nlohmann::ordered_json{{"entries", std::move(list)}}.dump())
        << '\n';
}

// pattern: --grep's, compiled; nullptr in every other mode.
int run(const Options& options, const LinePattern* pattern, std::ostream& out, std::ostream& err) {
    const std::string path(options.operands[0]);
    const auto document = std::make_shared<XmlDocument>();
    if (!XMLLoadMappedFile(*document, path, "yrtcat")) {
        // The path may come from anywhere, and the reason quotes element
        // names from the file.
        err << "Failed to load YRT file\n" << escapeForTerminal(path);
        const LoadError& why = document->loadError();
        if (why.at.line != 0) {
            err << ':' << why.at.line << ':' << why.at.column;
        }
        err << ": " << escapeForTerminal(describe(why)) << '\n';
        return pattern != nullptr ? int{kGrepTrouble} : int{kYrtcatLoadFailed};
    }
    // Extraction, searching and --textconv want every entry's source; a
    // listing none, a single entry one.
    const bool everySource = options.extract || pattern != nullptr || options.textconv;
    const ProjectIndex entries(document, everySource ? ProjectIndex::Sources::AllAtOnce
                                                     : ProjectIndex::Sources::OnRequest);
    if (options.extract) {
        return extractProject(entries, options.extraction, out, err);
    }
    if (pattern != nullptr) {
        return grepProject(entries, CodePage(options.codePage), *pattern, options.report, out, err);
    }
    if (options.textconv) {
        return writeTextconv(entries, CodePage(options.codePage), out, err);
    }
    if (options.operands.size() == 1) {
        options.json ? listJson(entries, out) : listPlain(entries, out);
        return kYrtcatSuccess;
    }
    const auto index = parseIndex(options.operands[1]);
    if (!index || *index >= entries.size()) {
        err << "yrtcat: no entry with index " << escapeForTerminal(options.operands[1])
            << " (the file has " << entries.size() << ")\n";
        return kYrtcatUsage;
    }
    const XmlElement* source = entries.source(*index);
    std::optional<std::string> bytes;
    if (options.text) {
        // The very text the viewer shows, as UTF-8.
        std::u16string text;
        const std::optional<std::size_t> length =
            writeDisplayText(source, CodePage(options.codePage), [&text](std::size_t units) {
                text.resize(units);
                return text.data();
            });
        if (length) {
            text.resize(*length);
            bytes = utf8::fromUtf16(text);
        }
    } else {
        bytes = sourceContent(source);
    }
    if (!bytes) {
        err << "yrtcat: the content of entry " << *index << " is no valid Base64\n";
        return kYrtcatUndecodable;
    }
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    return kYrtcatSuccess;
}

int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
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
            return kYrtcatSuccess;
        } else if (arg == "--version") {
            out << "yrtcat " << kVersion << '\n';
            return kYrtcatSuccess;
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
            const auto number = parseIndex(argv[++i]);
            if (!number || *number > 65535 || !CodePage::supported(static_cast<int>(*number))) {
                err << "yrtcat: unsupported code page " << escapeForTerminal(argv[i])
                    << " (874, 932, 936, 949, 950, 1250 to 1258 or 65001)\n";
                return kYrtcatUsage;
            }
            codePageOption = static_cast<int>(*number);
        } else {
            err << "yrtcat: unknown option " << escapeForTerminal(arg) << "\n" << kUsage;
            return kYrtcatUsage;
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
        return kYrtcatUsage;
    }
    options.report = names ? GrepReport::Names : counts ? GrepReport::Counts : GrepReport::Lines;
    if (codePageOption) {
        options.codePage = *codePageOption; // the variable is not even read
    } else {
        const CodePageChoice choice = CodePage::fromEnvironment();
        if (!choice.complaint.empty()) {
            err << "yrtcat: " << choice.complaint << '\n';
        }
        options.codePage = choice.number;
    }
    if (!options.grep) {
        return run(options, nullptr, out, err);
    }
    // The pattern first, as grep does: a bad one is told before any file
    // is read.
    std::string why;
    const std::unique_ptr<LinePattern> pattern =
        LinePattern::compile(*options.grep, options.matching, why);
    if (pattern == nullptr) {
        err << "yrtcat: bad pattern \"" << escapeForTerminal(*options.grep)
            << "\": " << escapeForTerminal(why) << '\n';
        return kGrepTrouble;
    }
    try {
        return run(options, pattern.get(), out, err);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        // A file that fails while it is read: trouble, in grep's terms.
        err << "yrtcat: " << escapeForTerminal(error.what()) << "\n";
        return kGrepTrouble;
    }
}

constexpr std::string_view kOutOfMemory = "yrtcat: Out of memory.\n";

} // namespace

int yrtcatMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        return runCommandLine(argc, argv, out, err);
    } catch (const std::bad_alloc&) {
        err << kOutOfMemory;
        return kYrtcatOutOfMemory;
    } catch (const std::exception& error) {
        // A file that fails while it is read, say with EIO.
        err << "yrtcat: " << escapeForTerminal(error.what()) << "\n"; // it may hold FILE
        return kYrtcatLoadFailed;
    }
}

FdOutputBuffer::FdOutputBuffer(int fd, std::span<char> storage) : fd_(fd) {
    setp(storage.data(), storage.data() + storage.size());
}

bool FdOutputBuffer::writeAll(const char* data, std::size_t count) {
    while (count > 0 && error_ == 0) {
        const ssize_t written = ::write(fd_, data, count);
        if (written < 0) {
            if (errno != EINTR) {
                error_ = errno;
            }
            continue;
        }
        data += written;
        count -= static_cast<std::size_t>(written);
    }
    return error_ == 0;
}

bool FdOutputBuffer::drain() {
    const bool written = writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(pbase(), epptr());
    return written;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type ch) {
    if (!drain()) {
        return traits_type::eof();
    }
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
        return traits_type::not_eof(ch);
    }
    if (pbase() == epptr()) { // no storage: every character goes out alone
        const char c = traits_type::to_char_type(ch);
        return writeAll(&c, 1) ? ch : traits_type::eof();
    }
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize count) {
    if (error_ != 0) {
        return 0;
    }
    const auto room = epptr() - pptr();
    if (count <= room) {
        std::memcpy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    // Too much for the buffer: what it holds goes first, then this piece
    // straight from where it lies.
    if (!drain() || !writeAll(data, static_cast<std::size_t>(count))) {
        return 0;
    }
    return count;
}

int FdOutputBuffer::sync() {
    return drain() ? 0 : -1;
}

void tellOutOfMemory(int fd) noexcept {
    [[maybe_unused]] const ssize_t ignored = ::write(fd, kOutOfMemory.data(), kOutOfMemory.size());
}

int yrtcatProgram(int argc, const char* const* argv, int outFd) noexcept {
    // Static storage: writing needs no allocation, so that with almost no
    // memory left --help and --version still work.
    static std::array<char, std::size_t{1} << 16> storage;
    try {
        FdOutputBuffer buffer(outFd, storage);
        std::ostream out(&buffer);
        int status = yrtcatMain(argc, argv, out, std::cerr);
        out.flush();
        if (buffer.error() != 0) {
            // A reader that went away wants no more, and no complaint either.
            if (buffer.error() != EPIPE) {
                std::cerr << "yrtcat: write error: " << std::strerror(buffer.error()) << '\n';
            }
            status = kYrtcatWriteError;
        }
        return status;
    } catch (const std::bad_alloc&) {
        tellOutOfMemory(STDERR_FILENO);
        return kYrtcatOutOfMemory;
    } catch (...) {
        std::cerr << "yrtcat: unexpected error\n";
        return kYrtcatLoadFailed;
    }
}

} // namespace yrt
