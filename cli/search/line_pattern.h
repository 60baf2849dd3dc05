#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace yrt {

// The lines of one display text, laid out for a search of all of them at
// once: the lines in order (as forEachViewLine ends them), each two parted
// by "\n\xFF\n". The LFs give ^ and $ their places at every line's start
// and end; the byte FF, which UTF-8 never holds, parts the lines for good:
// with PCRE2_MATCH_INVALID_UTF no match runs over it, so a match can take
// at most the LF after its own line, and a pattern that could run on
// through the whole text stops at the next line.
class LineBuffer {
  public:
    static constexpr std::string_view kSeparator{"\n\xFF\n", 3};

    // Replaces what it holds with the lines of text, a display text as
    // UTF-8. The buffer is kept for the next text.
    void assign(std::string_view text);

    [[nodiscard]] std::string_view bytes() const { return bytes_; }
    [[nodiscard]] std::size_t lines() const { return lines_; }

  private:
    std::string bytes_;
    std::size_t lines_ = 0;
};

struct LinePatternOptions {
    bool ignoreCase = false;
    bool fixedString = false; // the pattern is a string, not a regular expression
    // Match every line on its own even where matching the lines at once
    // finds the same: for tests that hold one way against the other.
    bool lineByLine = false;
};

// Whether the two ways of matching could disagree for this regular
// expression: matching every line alone, and matching a LineBuffer all at
// once and taking the lines the matches fall on. They agree as long as
// every assertion sees the same around a match inside one line, and as long
// as no match that takes a line end can shut out one that does not. So the
// answer is yes, erring that way, for anything that looks past a line or
// cuts backtracking short: \A \z \Z \G \K, lookaround, atomic groups and
// possessive quantifiers, (*VERBS) and settings, conditions, recursion and
// subroutine calls, callouts, comments, extended mode and turning
// multiline off.
bool needsLineByLine(std::string_view pattern);

// A pattern matched against the lines of display texts with PCRE2 (UTF-8,
// Unicode properties for \w, \d, \b and the POSIX classes), its JIT where
// the platform has it. Lines are matched as if each were the whole
// subject: ^ and $ stand at its start and end, and no match takes a line
// end.
class LinePattern {
  public:
    // The compiled pattern; nullptr with PCRE2's reason and the offset in
    // error when it does not compile.
    static std::unique_ptr<LinePattern>
    compile(std::string_view pattern, const LinePatternOptions& options, std::string& error);
    ~LinePattern();
    LinePattern(const LinePattern&) = delete;
    LinePattern& operator=(const LinePattern&) = delete;

    // Whether each line is matched on its own rather than the lines at once.
    [[nodiscard]] bool lineByLine() const { return lineByLine_; }

    // Called with a line's number (from 1) and text; false stops the search.
    using OnLine = std::function<bool(std::size_t number, std::string_view line)>;
    // Called for a line on which PCRE2 gave up (a match or JIT stack limit),
    // with its reason; the search goes on with the next line.
    using OnFailure = std::function<void(std::size_t number, std::string_view reason)>;

    // Tells each line of lines that holds a match, in order, in one pass: no
    // match runs past the line end after its own line, each search goes on
    // from the line after the last one told, and a line is matched alone
    // once at most.
    void forEachMatchingLine(const LineBuffer& lines, const OnLine& onLine,
                             const OnFailure& onFailure) const;

    // The first match in line that begins at or after from, the line
    // matched as a whole subject (so lookbehind sees what stands before
    // from): its bounds in begin and end. False when there is none, and
    // then failure holds PCRE2's reason when it gave up on the line, else
    // is empty.
    bool findIn(std::string_view line, std::size_t from, std::size_t& begin, std::size_t& end,
                std::string& failure) const;

  private:
    struct Pcre;
    explicit LinePattern(std::unique_ptr<Pcre> pcre, bool lineByLine);

    // Matches every line on its own from the line that starts at start.
    void eachLineAlone(std::string_view bytes, std::size_t start, std::size_t number,
                       const OnLine& onLine, const OnFailure& onFailure) const;

    std::unique_ptr<Pcre> pcre_;
    bool lineByLine_;
};

// The one pattern that stands for all of patterns, as grep takes several
// (-e, -f) and a pattern with line feeds in it: one pattern for each line of
// each, any of which may match. words and lines wrap it as grep -P's -w
// and -x do: no word character right before or after a match, or the match
// the whole line. Strings (fixed) are escaped into the expression when it
// takes more than one or is wrapped; fixed then comes back false, as the
// result is an expression. No pattern at all gives one that matches
// nothing.
std::string patternOfAll(const std::vector<std::string>& patterns, bool& fixed, bool words,
                         bool lines);

} // namespace yrt
