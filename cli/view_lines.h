#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace yrt {

// The first byte at or after p that may begin a line end of UTF-8 text: LF,
// CR or 0xE2, the first byte of U+2029. end when there is none. Sixteen
// bytes a step: lines of text are short, and every byte of every entry
// passes here.
inline const char* nextLineEndCandidate(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i e2 = _mm_set1_epi8(static_cast<char>(0xE2));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                                         _mm_cmpeq_epi8(v, e2));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n' || *p == '\r' || *p == '\xE2') {
            return p;
        }
    }
    return end;
}

// Calls onLine(line) for each line of a display text in UTF-8, in order,
// each without its line end. Lines end as the view ends them: at LF, CR,
// CR LF and U+2029 (E2 80 A9). A line end at the very end of the text
// starts no further line, so "a\n" is one line and "" none, as grep counts
// them.
template <typename OnLine> void forEachViewLine(std::string_view text, OnLine&& onLine) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* lineStart = p;
    while (true) {
        p = nextLineEndCandidate(p, end);
        if (p == end) {
            break;
        }
        std::size_t endLength = 1;
        if (*p == '\r') {
            endLength = end - p >= 2 && p[1] == '\n' ? 2 : 1;
        } else if (*p == '\xE2') {
            if (end - p < 3 || p[1] != '\x80' || p[2] != '\xA9') {
                ++p; // another character that starts with E2
                continue;
            }
            endLength = 3;
        }
        onLine(std::string_view(lineStart, static_cast<std::size_t>(p - lineStart)));
        p += endLength;
        lineStart = p;
    }
    if (lineStart != end) {
        onLine(std::string_view(lineStart, static_cast<std::size_t>(end - lineStart)));
    }
}

} // namespace yrt
