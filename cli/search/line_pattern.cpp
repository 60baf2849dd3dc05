#include "line_pattern.h"

#include "view_lines.h"

#define PCRE2_CODE_UNIT_WIDTH 8 // NOLINT(cppcoreguidelines-macro-usage): pcre2.h reads it
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>

namespace yrt {

void LineBuffer::assign(std::string_view text) {
    bytes_.clear();
    lines_ = 0;
    forEachViewLine(text, [this](std::string_view line) {
        if (lines_ != 0) {
            bytes_ += kSeparator;
        }
        bytes_ += line;
        ++lines_;
    });
}

namespace {

constexpr bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether what follows "(?" opens a group that changes nothing about lines:
// a plain or named group, a branch reset, or settings that leave multiline
// on and extended mode off.
bool plainGroup(std::string_view rest) {
    if (rest.empty()) {
        return false;
    }
    switch (rest[0]) {
    case ':':
    case '|':
    case '\'': // (?'name'
        return true;
    case '<': // (?<name>, but not (?<= or (?<!
        return rest.size() > 1 && (isAsciiLetter(rest[1]) || rest[1] == '_');
    case 'P': // (?P<name>, but not (?P= or (?P>
        return rest.size() > 1 && rest[1] == '<';
    default:
        break;
    }
    bool unsetting = false;
    for (const char c : rest) {
        if (c == ')' || c == ':') {
            return true;
        }
        if (c == '-') {
            unsetting = true;
        } else if ((c == 'm' && unsetting) || std::strchr("imnsJU", c) == nullptr) {
            return false;
        }
    }
    return false;
}

} // namespace

bool needsLineByLine(std::string_view pattern) {
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        if (c == '\\') {
            if (next != '\0' && std::strchr("AzZGK", next) != nullptr) {
                return true;
            }
            const char after = at + 2 < pattern.size() ? pattern[at + 2] : '\0';
            if (next == 'g' && (after == '<' || after == '\'')) {
                return true; // a subroutine call
            }
            ++at; // whatever is escaped is no construct of its own
            continue;
        }
        if (c == '+' && at > 0 && std::strchr("*+?}", pattern[at - 1]) != nullptr) {
            return true; // possessive
        }
        if (c == '(' && next == '*') {
            return true;
        }
        if (c == '(' && next == '?' &&
            (pattern.substr(at + 2, 1) == "#" || !plainGroup(pattern.substr(at + 2)))) {
            return true;
        }
    }
    return false;
}

struct LinePattern::Pcre {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;

    Pcre() = default;
    Pcre(const Pcre&) = delete;
    Pcre& operator=(const Pcre&) = delete;
    ~Pcre() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
        pcre2_code_free(code);
    }

    [[nodiscard]] int match(std::string_view subject, std::size_t start) const {
        return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                           start, 0, data, context);
    }
};

namespace {

std::string reasonOf(int error) {
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(error, message, sizeof message) < 0) {
        return "error " + std::to_string(error);
    }
    return reinterpret_cast<const char*>(message);
}

// The end of the line that holds byte at: its LF, or the end of bytes.
std::size_t lineEndFrom(std::string_view bytes, std::size_t at) {
    const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    return lf == nullptr ? bytes.size()
                         : static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
}

} // namespace

LinePattern::LinePattern(std::unique_ptr<Pcre> pcre, bool lineByLine)
    : pcre_(std::move(pcre)), lineByLine_(lineByLine) {}

LinePattern::~LinePattern() = default;

std::unique_ptr<LinePattern> LinePattern::compile(std::string_view pattern,
                                                  const LinePatternOptions& options,
                                                  std::string& error) {
    std::uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options.ignoreCase) {
        flags |= PCRE2_CASELESS;
    }
    // ALT_CIRCUMFLEX: ^ after the LF at the very end, where an empty last
    // line of a LineBuffer starts.
    flags |=
        options.fixedString ? PCRE2_LITERAL : PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_UCP;
    pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
    if (compileContext == nullptr) {
        throw std::bad_alloc();
    }
    pcre2_set_newline(compileContext, PCRE2_NEWLINE_LF);
    auto pcre = std::make_unique<Pcre>();
    int errorCode = 0;
    PCRE2_SIZE offset = 0;
    pcre->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                               &errorCode, &offset, compileContext);
    pcre2_compile_context_free(compileContext);
    if (pcre->code == nullptr) {
        if (errorCode == PCRE2_ERROR_HEAP_FAILED) {
            throw std::bad_alloc();
        }
        error = reasonOf(errorCode) + " at offset " + std::to_string(offset);
        return nullptr;
    }
    // The JIT where the platform has it; the interpreter finds the same.
    pcre2_jit_compile(pcre->code, PCRE2_JIT_COMPLETE);
    pcre->data = pcre2_match_data_create_from_pattern(pcre->code, nullptr);
    pcre->context = pcre2_match_context_create(nullptr);
    // More room than the JIT's default 32 KiB, so that patterns with much
    // to remember still match.
    pcre->stack =
        pcre2_jit_stack_create(std::size_t{32} * 1024, std::size_t{8} * 1024 * 1024, nullptr);
    if (pcre->data == nullptr || pcre->context == nullptr || pcre->stack == nullptr) {
        throw std::bad_alloc();
    }
    pcre2_jit_stack_assign(pcre->context, nullptr, pcre->stack);
    const bool lineByLine =
        options.lineByLine || (!options.fixedString && needsLineByLine(pattern));
    return std::unique_ptr<LinePattern>(new LinePattern(std::move(pcre), lineByLine));
}

void LinePattern::eachLineAlone(std::string_view bytes, std::size_t start, std::size_t number,
                                const OnLine& onLine, const OnFailure& onFailure) const {
    while (true) {
        const std::size_t end = lineEndFrom(bytes, start);
        const std::string_view line = bytes.substr(start, end - start);
        const int result = pcre_->match(line, 0);
        if (result >= 0) {
            if (!onLine(number, line)) {
                return;
            }
        } else if (result != PCRE2_ERROR_NOMATCH) {
            if (result == PCRE2_ERROR_NOMEMORY) {
                throw std::bad_alloc();
            }
            onFailure(number, reasonOf(result));
        }
        if (end == bytes.size()) {
            return;
        }
        start = end + LineBuffer::kSeparator.size();
        ++number;
    }
}

void LinePattern::forEachMatchingLine(const LineBuffer& lines, const OnLine& onLine,
                                      const OnFailure& onFailure) const {
    if (lines.lines() == 0) {
        return;
    }
    const std::string_view bytes = lines.bytes();
    if (lineByLine_) {
        eachLineAlone(bytes, 0, 1, onLine, onFailure);
        return;
    }
    std::size_t start = 0;  // where the line at hand begins
    std::size_t number = 1; // and its number
    while (true) {
        const int result = pcre_->match(bytes, start);
        if (result == PCRE2_ERROR_NOMATCH) {
            return;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(pcre_->data);
        if (result < 0 || ovector[0] < start) {
            // A limit met somewhere ahead: the rest a line at a time, where
            // the line that meets it is told.
            eachLineAlone(bytes, start, number, onLine, onFailure);
            return;
        }
        const std::size_t matchStart = ovector[0];
        const std::size_t matchEnd = ovector[1];
        // The lines passed over on the way, one FF each, up to the line the
        // match begins in or right before.
        while (start <= matchStart) {
            const void* ff = std::memchr(bytes.data() + start, 0xFF, matchStart + 1 - start);
            if (ff == nullptr) {
                break;
            }
            start = static_cast<std::size_t>(static_cast<const char*>(ff) - bytes.data()) + 2;
            ++number;
        }
        if (start == matchStart + 2) {
            // An empty match at the FF, after a separator's first LF (^
            // there): no line's. The search goes on from the next line.
            continue;
        }
        const std::size_t end = lineEndFrom(bytes, std::max(start, matchStart));
        const std::string_view line = bytes.substr(start, end - start);
        bool matches = true;
        // A match that begins at the LF before the line (a separator's
        // second) or runs past the LF after it has taken a line end: the
        // line alone decides.
        if (matchStart < start || matchEnd > end) {
            const int alone = pcre_->match(line, 0);
            matches = alone >= 0;
            if (alone < 0 && alone != PCRE2_ERROR_NOMATCH) {
                if (alone == PCRE2_ERROR_NOMEMORY) {
                    throw std::bad_alloc();
                }
                onFailure(number, reasonOf(alone));
            }
        }
        if (matches && !onLine(number, line)) {
            return;
        }
        if (end == bytes.size()) {
            return;
        }
        start = end + LineBuffer::kSeparator.size();
        ++number;
    }
}

bool LinePattern::findIn(std::string_view line, std::size_t from, std::size_t& begin,
                         std::size_t& end, std::string& failure) const {
    failure.clear();
    const int result = pcre_->match(line, from);
    if (result == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    if (result < 0) {
        if (result == PCRE2_ERROR_NOMEMORY) {
            throw std::bad_alloc();
        }
        failure = reasonOf(result);
        return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(pcre_->data);
    begin = ovector[0];
    end = std::max(ovector[0], ovector[1]); // \K can put the start after the end
    return true;
}

namespace {

// A string as an expression that matches it alone: every ASCII character
// that is no letter or digit escaped (a backslash before one of them
// always stands for the character), a NUL spelled \x00.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            out += "\\x00";
            continue;
        }
        if (byte < 0x80 && !std::isalnum(byte)) {
            out += '\\';
        }
        out += c;
    }
}

} // namespace

std::string patternOfAll(const std::vector<std::string>& patterns, bool& fixed, bool words,
                         bool lines) {
    std::vector<std::string_view> each;
    for (const std::string& pattern : patterns) {
        std::string_view rest = pattern;
        while (true) {
            const std::size_t lf = rest.find('\n');
            each.push_back(rest.substr(0, lf));
            if (lf == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(lf + 1);
        }
    }
    if (each.size() == 1 && !words && !lines) {
        return std::string(each.front());
    }
    std::string all;
    if (each.empty()) {
        all = "[^\\s\\S]"; // a class that holds nothing: no lookaround to slow it down
    }
    for (std::size_t at = 0; at < each.size(); ++at) {
        all += at == 0 ? "(?:" : "|(?:";
        if (fixed) {
            appendEscaped(all, each[at]);
        } else {
            all += each[at];
        }
        all += ')';
    }
    fixed = false;
    if (lines) {
        return "^(?:" + all + ")$";
    }
    if (words) {
        return "(?<!\\w)(?:" + all + ")(?!\\w)";
    }
    return all;
}

} // namespace yrt
