#include "caption.h"

#include "byte_kernels.h"
#include "line_breaks.h"
#include "project_index.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

namespace yrt {

namespace {

class CaptionPattern {
  public:
    CaptionPattern() {
        static constexpr char kPattern[] = R"re(.*\[name="(.*?)"\])re";
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF, &error, &offset, context);
        pcre2_compile_context_free(context);
        if (code_ == nullptr) {
            throw std::runtime_error("caption pattern does not compile");
        }
        // JIT where the platform has it; the interpreter gives the same answers.
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    }
    ~CaptionPattern() { pcre2_code_free(code_); }
    CaptionPattern(const CaptionPattern&) = delete;
    CaptionPattern& operator=(const CaptionPattern&) = delete;

    [[nodiscard]] const pcre2_code* code() const { return code_; }

  private:
    pcre2_code* code_ = nullptr;
};

const CaptionPattern& pattern() {
    static const CaptionPattern compiled;
    return compiled;
}

struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace

std::optional<std::string_view> captionMatch(std::string_view key) {
    // One match block per thread, made once: a caption is asked for at every
    // paint of a row.
    thread_local const std::unique_ptr<pcre2_match_data, MatchDataFree> matchData(
        pcre2_match_data_create_from_pattern(pattern().code(), nullptr));
    const int result = pcre2_match(pattern().code(), reinterpret_cast<PCRE2_SPTR>(key.data()),
                                   key.size(), 0, PCRE2_NOTEMPTY, matchData.get(), nullptr);
    if (result < 2) {
        return std::nullopt;
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(matchData.get());
    return key.substr(vector[2], vector[3] - vector[2]);
}

std::string_view entryCaption(std::string_view key) {
    if (const auto match = captionMatch(key)) {
        return *match;
    }
    KeyParts parts;
    if (!splitSelectionKey(key, parts)) {
        return {};
    }
    const std::string_view name = parts.name;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (anyNewlineLength(name, i) != 0) {
            return name.substr(0, i);
        }
    }
    return name;
}

// With no "[" in the name, the key's only "[name=\"" is the one before it;
// with no quote, the first "\"]" after that is the key's end; with no line
// break the key is one line. The pattern then captures the name whole.
bool nameIsCaption(std::string_view name) {
    const char* const begin = name.data();
    const char* const end = begin + name.size();
    for (const char* p = findCaptionSuspect(begin, begin, end); p != end;
         p = findCaptionSuspect(begin, p + 1, end)) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '[' || c == '"' ||
            anyNewlineLength(name, static_cast<std::size_t>(p - begin)) != 0) {
            return false;
        }
    }
    return true;
}

std::string_view entryCaption(FileList list, std::string_view name, std::string& key) {
    if (nameIsCaption(name)) {
        return name;
    }
    key = makeSelectionKey(list, name);
    return entryCaption(key);
}

} // namespace yrt
