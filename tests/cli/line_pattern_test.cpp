// Lines as the view ends them, and patterns matched against them: all
// lines of a text at once, and each line alone, held against each other
// and against plain references written here.
#include "line_pattern.h"
#include "view_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using yrt::LineBuffer;
using yrt::LinePattern;
using yrt::LinePatternOptions;

// The lines of a text, split a byte at a time: LF, CR, CR LF and U+2029
// end a line; a last line is one only when it holds something.
std::vector<std::string> plainLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' || text[at] == '\r') {
            lines.push_back(line);
            line.clear();
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
                ++at;
            }
        } else if (text.compare(at, 3, "\xE2\x80\xA9") == 0) {
            lines.push_back(line);
            line.clear();
            at += 2;
        } else {
            line += text[at];
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> viewLines(const std::string& text) {
    std::vector<std::string> lines;
    yrt::forEachViewLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(ViewLines, EndAtLfCrCrLfAndParagraphSeparator) {
    using Lines = std::vector<std::string>;
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"a\xE2\x80\xA9"
         "b",
         {"a", "b"}},
        {"a\xE2\x80\xA9\n", {"a", ""}},
        // Other characters that begin with E2, and those that end lines
        // elsewhere but not in the view, stay in the line.
        {"a\xE2\x80\xA8"
         "b\xE2\x82\xAC\xE2\x80\xAA\x0B\x0C\xC2\x85",
         {"a\xE2\x80\xA8"
          "b\xE2\x82\xAC\xE2\x80\xAA\x0B\x0C\xC2\x85"}},
        {"\xE2\x80", {"\xE2\x80"}},
        {"\xE2", {"\xE2"}},
        // Line ends past the first sixteen bytes, and between them.
        {std::string(17, 'x') + "\r\n" + std::string(14, 'y') + "\r\n\xE2\x80\xA9z",
         {std::string(17, 'x'), std::string(14, 'y'), "", "z"}},
    };
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(viewLines(text), lines) << testing::PrintToString(text);
        EXPECT_EQ(plainLines(text), lines) << testing::PrintToString(text);
    }
}

TEST(ViewLines, LineBufferPartsLinesWithLfFfLf) {
    LineBuffer buffer;
    buffer.assign("a\r\n\rb\xE2\x80\xA9");
    EXPECT_EQ(buffer.lines(), 3U);
    EXPECT_EQ(buffer.bytes(), std::string_view("a\n\xFF\n\n\xFF\nb"));
    buffer.assign("");
    EXPECT_EQ(buffer.lines(), 0U);
    EXPECT_EQ(buffer.bytes(), "");
    buffer.assign("\n");
    EXPECT_EQ(buffer.lines(), 1U);
    EXPECT_EQ(buffer.bytes(), "");
}

std::unique_ptr<LinePattern> compiled(const std::string& pattern,
                                      const LinePatternOptions& options = {}) {
    std::string error;
    auto compiledPattern = LinePattern::compile(pattern, options, error);
    EXPECT_NE(compiledPattern, nullptr) << pattern << ": " << error;
    return compiledPattern;
}

// "NUMBER:LINE" for each matching line of text.
std::vector<std::string> matching(const LinePattern& pattern, const std::string& text) {
    LineBuffer lines;
    lines.assign(text);
    std::vector<std::string> found;
    pattern.forEachMatchingLine(
        lines,
        [&found](std::size_t number, std::string_view line) {
            found.push_back(std::to_string(number) + ":" + std::string(line));
            return true;
        },
        [](std::size_t number, std::string_view reason) {
            ADD_FAILURE() << "line " << number << ": " << reason;
        });
    return found;
}

// Where grep, which ends lines at LF only, cannot serve as the reference:
// lone CRs, U+2029, and what a CR LF line's end looks like to a pattern.
TEST(LinePattern, LinesEndAsTheViewEndsThem) {
    using Found = std::vector<std::string>;
    struct Case {
        std::string text;
        std::string pattern;
        Found found;
    };
    const std::string ps = "\xE2\x80\xA9";
    const std::vector<Case> cases = {
        {"ab\rcb\r\nb", "b$", {"1:ab", "2:cb", "3:b"}},
        {"ab\rcb\r\nb", "^[ac]", {"1:ab", "2:cb"}},
        {"a " + ps + "b\r\n", "\\s$", {"1:a "}},
        {"a\r\rb", "^$", {"2:"}},
        {"a\r\rb", "", {"1:a", "2:", "3:b"}},
        {"a" + ps + ps + "b" + ps, "^$", {"2:"}},
        {"one\r\ntwo\rthree" + ps + "four\nfive", "^t.*[eo]$", {"2:two", "3:three"}},
        {"x\ry", "x.y", {}},
        {"x\r\ny", "x\\s*y", {}},
        {"x" + ps + "y", "x\\Ry", {}},
        {"x\ny", "x\\ny", {}},
        {"x\xE2\x80\xA8y", "x\\Ry", {"1:x\xE2\x80\xA8y"}}, // U+2028 ends no line here
        {"a\n", "^$", {}},
        {"a\n\n", "^$", {"2:"}},
        {"\n", "^$", {"1:"}},
        {"", "", {}},
        {"a\r\n", "a$", {"1:a"}},
    };
    for (const Case& c : cases) {
        for (const bool lineByLine : {false, true}) {
            const auto pattern = compiled(c.pattern, {false, false, lineByLine});
            EXPECT_EQ(matching(*pattern, c.text), c.found)
                << testing::PrintToString(c.text) << " " << c.pattern
                << (lineByLine ? " line by line" : " at once");
        }
    }
}

TEST(LinePattern, WhatMakesAPatternGoLineByLine) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"value", false},
        {"^a.*b$", false},
        {"a|b\\s+c", false},
        {"(a)(?:b)(?<name>c)(?P<n2>d)(?'n3'e)(?|f|g)\\1\\k<name>", false},
        {"(?i)a(?s:.)(?n)(?J)(?U)(?-i)b(?-s:c)(?m)", false},
        {"\\d+\\w*\\b\\B\\s\\R\\X\\N\\p{L}[[:alpha:]]", false},
        {"a*?b+?c??d{2}?", false},
        {"\\\\A", false},     // an escaped backslash, then A
        {"\\(?=x\\)", false}, // a literal parenthesis
        {"\\Aa", true},
        {"a\\z", true},
        {"a\\Z", true},
        {"\\Ga", true},
        {"a\\Kb", true},
        {"a(?=b)", true},
        {"a(?!b)", true},
        {"(?<=a)b", true},
        {"(?<!a)b", true},
        {"(?>a+)b", true},
        {"a++b", true},
        {"a*+b", true},
        {"a?+b", true},
        {"a{2,}+b", true},
        {"(*COMMIT)a", true},
        {"(*CR)a$", true},
        {"(*pla:a)", true},
        {"(a)(?(1)a|b)", true},
        {"(a)(?1)", true},
        {"a(?R)?b", true},
        {"(?<n>a)(?&n)", true},
        {"(?P<n>a)(?P>n)", true},
        {"(a)\\g<1>", true},
        {"(a)\\g'1'", true},
        {"(?C1)a", true},
        {"(?#note)a", true},
        {"(?x)a + +", true},
        {"(?-m)^a", true},
        {"(?i-m)a$", true},
        {"(?^)a", true},
        {"[(?=]", true}, // erring on the safe side
    };
    for (const auto& [pattern, lineByLine] : cases) {
        EXPECT_EQ(yrt::needsLineByLine(pattern), lineByLine) << pattern;
        EXPECT_EQ(compiled(pattern)->lineByLine(), lineByLine) << pattern;
    }
    // A string is never an expression.
    EXPECT_FALSE(compiled("a(?=b", {false, true, false})->lineByLine());
}

// Random texts of pieces that make lines end every way, and patterns that
// could take a line end: matched at once, matched line by line, and
// matched with std::regex on each line of plainLines. std::regex reads
// bytes, so each pattern comes with its reading there where that differs:
// \s takes U+2028 (a space separator to PCRE2's Unicode properties).
TEST(LinePattern, AtOnceAgreesWithLineByLineAndAPlainReference) {
    const std::vector<std::string> pieces = {
        "a",        "b", "ab", " ", "\t", "\n", "\r", "\r\n", "\xE2\x80\xA9", "\xE2\x80\xA8",
        "\xC3\xA9", "x", ""};
    const std::string space = "(?:\\s|\xE2\x80\xA8)";
    const std::vector<std::pair<std::string, std::string>> patterns = {
        {"a", "a"},
        {"ab", "ab"},
        {"^a", "^a"},
        {"b$", "b$"},
        {"^$", "^$"},
        {"", ""},
        {"x*", "x*"},
        {"a|^b", "a|^b"},
        {"$|a", "$|a"},
        {"(a|b)+$", "(a|b)+$"},
        {"^(ab)*$", "^(ab)*$"},
        {"(a)\\1", "(a)\\1"},
        {"[^a]", "[^a]"},
        {"[^a]$", "[^a]$"},
        {"a[\\s\\S]*b", "a[\\s\\S]*b"},
        {"\\n", "\\n"},
        {"a\\n*", "a\\n*"},
        {"b\\n?$", "b\\n?$"},
        {"\\s", space},
        {"\\s$", space + "$"},
        {"^\\s", "^" + space},
        {"\\s\\s", space + space},
        {"b\\s*$", "b" + space + "*$"},
        {"a\\s+b", "a" + space + "+b"},
        {"b\\s*a", "b" + space + "*a"},
        {"^\\s*$", "^" + space + "*$"},
    };
    std::mt19937 random(20240611);
    std::vector<std::string> texts = {""};
    for (int i = 0; i < 400; ++i) {
        std::string text;
        const std::size_t count = random() % 24;
        for (std::size_t j = 0; j < count; ++j) {
            text += pieces[random() % pieces.size()];
        }
        texts.push_back(text);
    }
    for (const auto& [source, plain] : patterns) {
        const auto atOnce = compiled(source);
        const auto lineByLine = compiled(source, {false, false, true});
        ASSERT_FALSE(atOnce->lineByLine()) << source;
        const std::regex reference(plain, std::regex::ECMAScript);
        for (const std::string& text : texts) {
            std::vector<std::string> expected;
            const std::vector<std::string> lines = plainLines(text);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (std::regex_search(lines[i], reference)) {
                    expected.push_back(std::to_string(i + 1) + ":" + lines[i]);
                }
            }
            const std::string label = source + " in " + testing::PrintToString(text);
            EXPECT_EQ(matching(*atOnce, text), expected) << label;
            EXPECT_EQ(matching(*lineByLine, text), expected) << label;
        }
    }
}

// Stopping early: the first line only, as -l asks.
TEST(LinePattern, StopsWhenTold) {
    const auto pattern = compiled("a");
    LineBuffer lines;
    lines.assign("a\nb\na\na");
    int calls = 0;
    pattern->forEachMatchingLine(
        lines,
        [&calls](std::size_t number, std::string_view) {
            ++calls;
            EXPECT_EQ(number, 1U);
            return false;
        },
        [](std::size_t, std::string_view) {});
    EXPECT_EQ(calls, 1);
}

// Options: case, and a string rather than an expression.
TEST(LinePattern, IgnoreCaseAndFixedStrings) {
    struct Case {
        std::string pattern;
        LinePatternOptions options;
        std::string text;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"abc", {true, false, false}, "ABC\nabc\naBc\nab", {"1:ABC", "2:abc", "3:aBc"}},
        {"\xC3\xA9t\xC3\xA9", {true, false, false}, "\xC3\x89T\xC3\x89", {"1:\xC3\x89T\xC3\x89"}},
        {"\xCF\x83", {true, false, false}, "\xCE\xA3\n\xCF\x82", {"1:\xCE\xA3", "2:\xCF\x82"}},
        {"a.c", {false, true, false}, "abc\na.c", {"2:a.c"}},
        {"^a", {false, true, false}, "a\n^a", {"2:^a"}},
        {"A.C", {true, true, false}, "abc\na.c", {"2:a.c"}},
        {"a\nb", {false, true, false}, "a\nb", {}},
        {"\n", {false, true, false}, "a\n\nb", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matching(*compiled(c.pattern, c.options), c.text), c.found)
            << testing::PrintToString(c.pattern) << " in " << testing::PrintToString(c.text);
    }
}

// Patterns whose match at once could run on through every line: each line
// is still found once, in order, with its own number.
TEST(LinePattern, ManyLinesEachFoundOnce) {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "a b\n";
    }
    for (const std::string source : {"a[\\s\\S]*", "a\\s", "^", "b$", "[\\s\\S]"}) {
        const auto pattern = compiled(source);
        LineBuffer lines;
        lines.assign(text);
        std::size_t expected = 1;
        pattern->forEachMatchingLine(
            lines,
            [&expected, &source](std::size_t number, std::string_view line) {
                EXPECT_EQ(number, expected) << source;
                EXPECT_EQ(line, "a b") << source;
                ++expected;
                return true;
            },
            [](std::size_t, std::string_view) {});
        EXPECT_EQ(expected, 20001U) << source;
    }
}

} // namespace
