#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace yrt {

// Printable ASCII, U+0020 to U+007E: the characters whose rows the view
// measures itself, and whose line breaks and items it knows without Qt.
inline bool isPrintableAscii(char16_t unit) {
    return unit >= 0x20 && unit <= 0x7E;
}

// Whether every unit is printable ASCII: eight at a time where SSE2 is there.
inline bool allPrintableAscii(std::u16string_view units) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Shifted so that printable ASCII is 0..0x5E, then compared as signed
    // against 0x5E with the sign bit flipped: an unsigned compare.
    const __m128i base = _mm_set1_epi16(0x20);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i limit = _mm_set1_epi16(static_cast<short>(0x5E ^ 0x8000));
    __m128i outside = _mm_setzero_si128();
    for (; i + 8 <= units.size(); i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
        const __m128i shifted = _mm_xor_si128(_mm_sub_epi16(v, base), flip);
        outside = _mm_or_si128(outside, _mm_cmpgt_epi16(shifted, limit));
    }
    if (_mm_movemask_epi8(outside) != 0) {
        return false;
    }
#endif
    return std::all_of(units.begin() + static_cast<std::ptrdiff_t>(i), units.end(),
                       isPrintableAscii);
}

} // namespace yrt
