#pragma once

#include "byte_kernels.h"
#include "line_breaks.h"

#include <cstddef>
#include <string_view>

namespace yrt {

// The first byte at or after p that may begin a view line end in UTF-8: LF,
// CR or 0xE2, the first byte of U+2029. end when there is none. Every byte
// of every entry passes here.
inline const char* nextLineEndCandidate(const char* p, const char* end) {
    return findAnyOf(p, end, '\n', '\r', '\xE2');
}

// Calls onLine(line) for each line of a display text in UTF-8, in order,
// each without its line end. Lines end by the view's rule (line_breaks.h):
// at LF, CR, CR LF and U+2029. A line end at the very end of the text starts
// no further line, so "a\n" is one line and "" none, as grep counts them.
template <typename OnLine> void forEachViewLine(std::string_view text, OnLine&& onLine) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* lineStart = p;
    while (true) {
        p = nextLineEndCandidate(p, end);
        if (p == end) {
            break;
        }
        const std::size_t endLength =
            viewLineEndLength(text, static_cast<std::size_t>(p - text.data()));
        if (endLength == 0) {
            ++p; // another character that starts with E2
            continue;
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
