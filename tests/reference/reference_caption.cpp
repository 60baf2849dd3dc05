/*
 * Finds the caption inside a selection key by running one regular expression through PCRE2, with a
 * plain string search as the fallback. keyCaption asks keyCaptionMatch first and cuts the name out
 * by hand only when that gives nothing. The pattern is compiled once, on first use, and later
 * calls share it, while each call makes its own match data. A caption that is found is a view into
 * the key passed in, so the key's bytes must outlive it.
 */
#include "reference_caption.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace yrt::reference {

namespace {

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextFree {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// PCRE2 stops a match after ten million backtracking steps by default,
// which a line with a few thousand openers and no closer after them takes;
// the reference goes on to the pattern's answer.
pcre2_match_context* unlimited() {
    static const std::unique_ptr<pcre2_match_context, MatchContextFree> context = [] {
        pcre2_match_context* made = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(made, UINT32_MAX);
        pcre2_set_depth_limit(made, UINT32_MAX);
        pcre2_set_heap_limit(made, UINT32_MAX);
        return std::unique_ptr<pcre2_match_context, MatchContextFree>(made);
    }();
    return context.get();
}

pcre2_code* compiled() {
    static const std::unique_ptr<pcre2_code, CodeFree> code = [] {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        // "." stops at a line break, and this setting counts CR, VT, FF, NEL, U+2028 and U+2029 as
        // breaks besides LF. The list in keyCaption has to name the same ones.
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        int error = 0;
        PCRE2_SIZE offset = 0;
        const std::string pattern = ".*\\[name=\"(.*?)\"\\]";
        pcre2_code* made = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                         pattern.size(), PCRE2_UTF, &error, &offset, context);
        pcre2_compile_context_free(context);
        if (made == nullptr) {
            throw std::runtime_error("the caption pattern does not compile");
        }
        return std::unique_ptr<pcre2_code, CodeFree>(made);
    }();
    return code.get();
}

} // namespace

std::optional<std::string_view> keyCaptionMatch(std::string_view key) {
    const std::unique_ptr<pcre2_match_data, MatchDataFree> match(
        pcre2_match_data_create_from_pattern(compiled(), nullptr));
    const int result = pcre2_match(compiled(), reinterpret_cast<PCRE2_SPTR>(key.data()), key.size(),
                                   0, PCRE2_NOTEMPTY, match.get(), nullptr);
    // The UTF-8 error codes run downwards from ERR1 to ERR21, so ERR1 is the upper end of the
    // range.
    if (result == PCRE2_ERROR_NOMATCH ||
        (result <= PCRE2_ERROR_UTF8_ERR1 && result >= PCRE2_ERROR_UTF8_ERR21)) {
        return std::nullopt;
    }
    if (result < 0) {
        throw std::runtime_error("PCRE2 gave up on a key, error " + std::to_string(result));
    }
    // Offsets come in pairs of start and end, with pair 0 for the whole match, so entries 2 and 3
    // bound group 1. For `[name="ab"]` they are 7 and 9.
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(match.get());
    return key.substr(offsets[2], offsets[3] - offsets[2]);
}

std::string_view keyCaption(std::string_view key) {
    if (const auto match = keyCaptionMatch(key)) {
        return *match;
    }
    // The name: after the first `[name="`, before the closing `"]`.
    const std::size_t open = key.find("[name=\"");
    if (open == std::string_view::npos || key.size() < open + 9) {
        return {};
    }
    // Seven characters open the name and two close it, which makes the 9.
    const std::string_view name = key.substr(open + 7, key.size() - open - 9);
    static const std::array<std::string_view, 7> breaks = {
        "\n", "\r", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::size_t end = name.size();
    for (const std::string_view lineBreak : breaks) {
        // A break that does not occur gives npos, the largest value, so min passes over it.
        end = std::min(end, name.find(lineBreak));
    }
    return name.substr(0, end);
}

} // namespace yrt::reference
