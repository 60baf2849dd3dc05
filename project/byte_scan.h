#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace yrt {

// The first byte at or after p that is a or b, or end. Sixteen bytes at a
// time, four blocks per step while nothing is found: the scans of character
// data and of Base64 lines spend nearly all their time here.
inline const char* findEither(const char* p, const char* end, char a, char b) {
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    const auto hits = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, second));
    };
    while (end - p >= 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(p), hits(p + 16)),
                                         _mm_or_si128(hits(p + 32), hits(p + 48)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
        p += 64;
    }
    while (end - p >= 16) {
        const int mask = _mm_movemask_epi8(hits(p));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end && *p != a && *p != b) {
        ++p;
    }
    return p;
}

} // namespace yrt
