#pragma once

// The loops that take UTF-16 units eight at a time: the view's scans for
// row breaks, printable runs and break classes, and the tree's search for a
// caption's initial. As in byte_kernels.h, under the same choice, each has a
// scalar path that does the whole job on its own and an SSE2 path that takes
// whole vectors and leaves what remains to the scalar one; both give the
// same result.

#include "byte_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace yrt {

// The first unit at or after p that is a or b, or end (byte_kernels.h
// holds the loop, for bytes and units alike).
inline const char16_t* findEitherUnit(const char16_t* p, const char16_t* end, char16_t a,
                                      char16_t b, Isa isa = detectedIsa()) {
    return detail::findEither(p, end, a, b, isa);
}

// The last position in [from, to] whose unit is unit, or npos; to must be
// within units.
inline std::size_t findLastUnit(std::u16string_view units, std::size_t from, std::size_t to,
                                char16_t unit, Isa isa = detectedIsa()) {
    std::size_t end = to + 1; // one past the last unit looked at
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
        while (end >= from + 8) {
            const unsigned mask =
                detail::highBits(_mm_cmpeq_epi16(detail::load(units.data() + end - 8), wanted));
            if (mask != 0) {
                return end - 8 + (31 - static_cast<std::size_t>(__builtin_clz(mask))) / 2;
            }
            end -= 8;
        }
    }
#else
    (void)isa;
#endif
    while (end > from) {
        --end;
        if (units[end] == unit) {
            return end;
        }
    }
    return std::u16string_view::npos;
}

// Whether every unit lies in [low, high].
inline bool allUnitsBetween(std::u16string_view units, char16_t low, char16_t high,
                            Isa isa = detectedIsa()) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        // Shifted so that the range is 0..high - low, then compared as signed
        // with the sign bit flipped: an unsigned compare.
        const __m128i base = _mm_set1_epi16(static_cast<short>(low));
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i limit = _mm_set1_epi16(static_cast<short>((high - low) ^ 0x8000));
        __m128i outside = _mm_setzero_si128();
        for (; i + 8 <= units.size(); i += 8) {
            const __m128i shifted =
                _mm_xor_si128(_mm_sub_epi16(detail::load(units.data() + i), base), flip);
            outside = _mm_or_si128(outside, _mm_cmpgt_epi16(shifted, limit));
        }
        if (detail::highBits(outside) != 0) {
            return false;
        }
    }
#else
    (void)isa;
#endif
    for (; i < units.size(); ++i) {
        if (units[i] < low || units[i] > high) {
            return false;
        }
    }
    return true;
}

// A range of units, both ends in it.
struct UnitRange {
    char16_t low = 0;
    char16_t high = 0;
};

namespace detail {
#if defined(__SSE2__)
// Where each unit of v lies in [low, high]: an unsigned compare through the
// sign bit, x - low < count.
inline __m128i unitsInside(__m128i v, UnitRange range) {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i shifted =
        _mm_xor_si128(_mm_sub_epi16(v, _mm_set1_epi16(static_cast<short>(range.low))), flip);
    return _mm_cmplt_epi16(
        shifted, _mm_set1_epi16(static_cast<short>((range.high - range.low + 1) ^ 0x8000)));
}
#endif
} // namespace detail

// How many units from the first on lie each in a or in b: where the first
// unit in neither stands, or the length.
inline std::size_t unitsInEither(std::u16string_view units, UnitRange a, UnitRange b,
                                 Isa isa = detectedIsa()) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        for (; i + 8 <= units.size(); i += 8) {
            const __m128i v = detail::load(units.data() + i);
            const unsigned inside = detail::highBits(
                _mm_or_si128(detail::unitsInside(v, a), detail::unitsInside(v, b)));
            if (inside != 0xFFFF) {
                return i + static_cast<std::size_t>(__builtin_ctz(~inside & 0xFFFF)) / 2;
            }
        }
    }
#else
    (void)isa;
#endif
    for (; i < units.size(); ++i) {
        const char16_t u = units[i];
        if ((u < a.low || u > a.high) && (u < b.low || u > b.high)) {
            return i;
        }
    }
    return i;
}

// Whether a unit lies in one of the ranges (at most eight of them, for a
// vector step that stays short).
inline bool anyUnitIn(std::u16string_view units, std::initializer_list<UnitRange> ranges,
                      Isa isa = detectedIsa()) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        // Eight units below every range, as most of a text is, take one
        // compare.
        char16_t lowest = 0xFFFF;
        for (const UnitRange range : ranges) {
            lowest = std::min(lowest, range.low);
        }
        const UnitRange below{0, static_cast<char16_t>(lowest > 0 ? lowest - 1 : 0)};
        __m128i any = _mm_setzero_si128();
        for (; i + 8 <= units.size(); i += 8) {
            const __m128i v = detail::load(units.data() + i);
            if (lowest > 0 && detail::highBits(detail::unitsInside(v, below)) == 0xFFFF) {
                continue;
            }
            for (const UnitRange range : ranges) {
                any = _mm_or_si128(any, detail::unitsInside(v, range));
            }
            // Now and then, so that a hit early ends the scan early.
            if ((i & 255) == 0 && detail::highBits(any) != 0) {
                return true;
            }
        }
        if (detail::highBits(any) != 0) {
            return true;
        }
    }
#else
    (void)isa;
#endif
    for (; i < units.size(); ++i) {
        for (const UnitRange range : ranges) {
            if (units[i] >= range.low && units[i] <= range.high) {
                return true;
            }
        }
    }
    return false;
}

// Whether every unit is printable ASCII (U+0020..U+007E) or a letter from
// U+00C0 up to highest (at most U+017F), U+00D7 and U+00F7 being no letters:
// the letters of Latin-1 and of Latin Extended-A.
inline bool allAsciiOrLatinLetters(std::u16string_view units, char16_t highest,
                                   Isa isa = detectedIsa()) {
    const auto scalar = [highest](char16_t u) {
        return (u >= 0x20 && u <= 0x7E) || (u >= 0xC0 && u <= highest && u != 0xD7 && u != 0xF7);
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        // Unsigned compares through the sign bit: x - lo > count - 1.
        const auto outside = [&](__m128i v, short lo, short count) {
            const __m128i shifted = _mm_xor_si128(_mm_sub_epi16(v, _mm_set1_epi16(lo)), flip);
            return _mm_cmpgt_epi16(shifted,
                                   _mm_set1_epi16(static_cast<short>((count - 1) ^ 0x8000)));
        };
        const __m128i times = _mm_set1_epi16(static_cast<short>(0xD7));
        const __m128i divided = _mm_set1_epi16(static_cast<short>(0xF7));
        const auto latinCount = static_cast<short>(highest - 0xC0 + 1);
        __m128i bad = _mm_setzero_si128();
        for (; i + 8 <= units.size(); i += 8) {
            const __m128i v = detail::load(units.data() + i);
            const __m128i notAscii = outside(v, 0x20, 0x5F);
            const __m128i notLatin =
                _mm_or_si128(outside(v, 0xC0, latinCount),
                             _mm_or_si128(_mm_cmpeq_epi16(v, times), _mm_cmpeq_epi16(v, divided)));
            bad = _mm_or_si128(bad, _mm_and_si128(notAscii, notLatin));
        }
        if (detail::highBits(bad) != 0) {
            return false;
        }
    }
#else
    (void)isa;
#endif
    for (; i < units.size(); ++i) {
        if (!scalar(units[i])) {
            return false;
        }
    }
    return true;
}

// Whether the 64 units at units are all ASCII letters and digits; if so,
// digits gets a bit for each digit (bit i for units[i]), and otherwise
// holds nothing of use.
inline bool asciiAlnumWord(const char16_t* units, std::uint64_t& digits, Isa isa = detectedIsa()) {
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        // Unsigned compares through the sign bit: x - lo < count.
        const auto inRange = [&](__m128i v, short lo, short count) {
            const __m128i shifted = _mm_xor_si128(_mm_sub_epi16(v, _mm_set1_epi16(lo)), flip);
            return _mm_cmplt_epi16(shifted, _mm_set1_epi16(static_cast<short>(count ^ 0x8000)));
        };
        const auto pack = [](__m128i x, __m128i y) {
            return static_cast<std::uint64_t>(detail::highBits(_mm_packs_epi16(x, y)));
        };
        const __m128i caseless = _mm_set1_epi16(0x20);
        std::uint64_t all = 0;
        std::uint64_t digitBits = 0;
        for (int i = 0; i < 64; i += 16) {
            const __m128i a = detail::load(units + i);
            const __m128i b = detail::load(units + i + 8);
            const __m128i digitA = inRange(a, u'0', 10);
            const __m128i digitB = inRange(b, u'0', 10);
            const __m128i letterA = inRange(_mm_or_si128(a, caseless), u'a', 26);
            const __m128i letterB = inRange(_mm_or_si128(b, caseless), u'a', 26);
            all |= pack(_mm_or_si128(digitA, letterA), _mm_or_si128(digitB, letterB)) << i;
            digitBits |= pack(digitA, digitB) << i;
        }
        digits = digitBits;
        return all == ~std::uint64_t{0};
    }
#else
    (void)isa;
#endif
    std::uint64_t digitBits = 0;
    for (int i = 0; i < 64; ++i) {
        const char16_t unit = units[i];
        const bool digit = unit >= u'0' && unit <= u'9';
        const bool letter = static_cast<unsigned>((unit | 0x20) - u'a') < 26U;
        if (!digit && !letter) {
            return false;
        }
        digitBits |= std::uint64_t{digit} << i;
    }
    digits = digitBits;
    return true;
}

} // namespace yrt
