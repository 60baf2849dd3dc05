#pragma once

// The loops that take bytes sixteen at a time: the scans of the parser, the
// Base64 lines, captions and yrtcat's lines, and the ASCII runs of the
// converters and code pages. Each has a scalar path that does the whole job
// on its own, and an SSE2 path that takes whole blocks and leaves what
// remains to the scalar one; both give the same result. unit_kernels.h
// holds the same for UTF-16 units, under the same choice of instruction set
// (instruction_set.h).

#include "instruction_set.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace yrt {

namespace detail {

#if defined(__SSE2__)
inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline void store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

inline unsigned highBits(__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(v));
}

inline bool allZero(__m128i v) {
    return highBits(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}
#endif

} // namespace detail

namespace detail {

// The first unit at or after p that is a or b, or end: bytes sixteen and
// UTF-16 units eight to a vector, four vectors a step while nothing is
// found, since a miss reads the whole text.
template <class Unit>
const Unit* findEither(const Unit* p, const Unit* end, Unit a, Unit b, Isa isa) {
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        constexpr std::ptrdiff_t kLanes = 16 / sizeof(Unit);
        const auto splat = [](Unit unit) {
            if constexpr (sizeof(Unit) == 1) {
                return _mm_set1_epi8(static_cast<char>(unit));
            } else {
                return _mm_set1_epi16(static_cast<short>(unit));
            }
        };
        const auto equal = [](__m128i x, __m128i y) {
            if constexpr (sizeof(Unit) == 1) {
                return _mm_cmpeq_epi8(x, y);
            } else {
                return _mm_cmpeq_epi16(x, y);
            }
        };
        const __m128i first = splat(a);
        const __m128i second = splat(b);
        const auto hits = [&](const Unit* at) {
            const __m128i v = load(at);
            return _mm_or_si128(equal(v, first), equal(v, second));
        };
        while (end - p >= 4 * kLanes) {
            const __m128i any =
                _mm_or_si128(_mm_or_si128(hits(p), hits(p + kLanes)),
                             _mm_or_si128(hits(p + 2 * kLanes), hits(p + 3 * kLanes)));
            if (highBits(any) != 0) {
                break;
            }
            p += 4 * kLanes;
        }
        while (end - p >= kLanes) {
            const unsigned mask = highBits(hits(p));
            if (mask != 0) {
                return p + __builtin_ctz(mask) / sizeof(Unit);
            }
            p += kLanes;
        }
    }
#else
    (void)isa;
#endif
    while (p < end && *p != a && *p != b) {
        ++p;
    }
    return p;
}

} // namespace detail

// The first byte at or after p that is a or b, or end: the scans of
// character data and of Base64 lines spend nearly all their time here.
inline const char* findEither(const char* p, const char* end, char a, char b,
                              Isa isa = detectedIsa()) {
    return detail::findEither(p, end, a, b, isa);
}

// How many bytes of [p, end) are a or b: four vectors a step with SSE2.
inline std::size_t countEither(const char* p, const char* end, char a, char b,
                               Isa isa = detectedIsa()) {
    std::size_t count = 0;
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        const __m128i first = _mm_set1_epi8(a);
        const __m128i second = _mm_set1_epi8(b);
        const auto hits = [&](const char* at) {
            const __m128i v = detail::load(at);
            return detail::highBits(
                _mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, second)));
        };
        while (end - p >= 64) {
            const std::uint64_t mask =
                std::uint64_t{hits(p)} | (std::uint64_t{hits(p + 16)} << 16) |
                (std::uint64_t{hits(p + 32)} << 32) | (std::uint64_t{hits(p + 48)} << 48);
            count += static_cast<std::size_t>(__builtin_popcountll(mask));
            p += 64;
        }
    }
#else
    (void)isa;
#endif
    for (; p < end; ++p) {
        count += static_cast<std::size_t>(*p == a || *p == b);
    }
    return count;
}

// The first byte at or after p that is a, b or c, or end. A block a step:
// what it looks for comes every line or so.
inline const char* findAnyOf(const char* p, const char* end, char a, char b, char c,
                             Isa isa = detectedIsa()) {
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        const __m128i first = _mm_set1_epi8(a);
        const __m128i second = _mm_set1_epi8(b);
        const __m128i third = _mm_set1_epi8(c);
        while (end - p >= 16) {
            const __m128i v = detail::load(p);
            const unsigned mask = detail::highBits(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, second)),
                             _mm_cmpeq_epi8(v, third)));
            if (mask != 0) {
                return p + __builtin_ctz(mask);
            }
            p += 16;
        }
    }
#else
    (void)isa;
#endif
    while (p < end && *p != a && *p != b && *p != c) {
        ++p;
    }
    return p;
}

// Sixteen units a block: the converters try a block of ASCII at once, and
// go on a unit at a time where one is not.
inline constexpr std::size_t kAsciiBlockUnits = 16;

// The leading blocks of sixteen UTF-16 units (in the given byte order) that
// are all ASCII, written one byte a unit to o. Returns the input bytes they
// take, a multiple of 32; what follows is the caller's.
template <bool BigEndian>
std::size_t asciiBlocksFromUtf16(const unsigned char* s, std::size_t n, char* o,
                                 Isa isa = detectedIsa()) {
    constexpr std::size_t kBlock = 2 * kAsciiBlockUnits;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        // Set in an ASCII unit's lane: nothing.
        const __m128i notAscii = _mm_set1_epi16(static_cast<short>(BigEndian ? 0x80FF : 0xFF80));
        while (n - i >= kBlock) {
            __m128i x = detail::load(s + i);
            __m128i y = detail::load(s + i + 16);
            if (!detail::allZero(_mm_and_si128(_mm_or_si128(x, y), notAscii))) {
                return i;
            }
            if (BigEndian) {
                x = _mm_srli_epi16(x, 8);
                y = _mm_srli_epi16(y, 8);
            }
            detail::store(o + i / 2, _mm_packus_epi16(x, y));
            i += kBlock;
        }
        return i;
    }
#else
    (void)isa;
#endif
    constexpr std::size_t low = BigEndian ? 1 : 0;
    while (n - i >= kBlock) {
        unsigned notAscii = 0;
        for (std::size_t k = i; k < i + kBlock; k += 2) {
            notAscii |= (s[k + low] & 0x80U) | s[k + 1 - low];
        }
        if (notAscii != 0) {
            break;
        }
        for (std::size_t k = i; k < i + kBlock; k += 2) {
            o[k / 2] = static_cast<char>(s[k + low]);
        }
        i += kBlock;
    }
    return i;
}

// The same for UTF-32LE: blocks of sixteen four-byte units, a multiple of
// 64 bytes.
inline std::size_t asciiBlocksFromUtf32le(const unsigned char* s, std::size_t n, char* o,
                                          Isa isa = detectedIsa()) {
    constexpr std::size_t kBlock = 4 * kAsciiBlockUnits;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        const __m128i notAscii = _mm_set1_epi32(static_cast<int>(0xFFFFFF80U));
        while (n - i >= kBlock) {
            const __m128i w = detail::load(s + i);
            const __m128i x = detail::load(s + i + 16);
            const __m128i y = detail::load(s + i + 32);
            const __m128i z = detail::load(s + i + 48);
            if (!detail::allZero(_mm_and_si128(_mm_or_si128(_mm_or_si128(w, x), _mm_or_si128(y, z)),
                                               notAscii))) {
                return i;
            }
            detail::store(o + i / 4,
                          _mm_packus_epi16(_mm_packs_epi32(w, x), _mm_packs_epi32(y, z)));
            i += kBlock;
        }
        return i;
    }
#else
    (void)isa;
#endif
    while (n - i >= kBlock) {
        unsigned notAscii = 0;
        for (std::size_t k = i; k < i + kBlock; k += 4) {
            notAscii |= (s[k] & 0x80U) | s[k + 1] | s[k + 2] | s[k + 3];
        }
        if (notAscii != 0) {
            break;
        }
        for (std::size_t k = i; k < i + kBlock; k += 4) {
            o[k / 4] = static_cast<char>(s[k]);
        }
        i += kBlock;
    }
    return i;
}

// Writes [s, end) to o a byte at a time: ASCII bytes as they are, every
// other byte through other(byte, o), which writes what the byte gives at o
// and returns the end of it. Returns the end of all that was written. Whole
// blocks are stored before they are looked at, so every byte must give at
// least one.
template <class Other>
char* copyAsciiOr(const unsigned char* s, const unsigned char* end, char* o, Other&& other,
                  Isa isa = detectedIsa()) {
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        while (end - s >= 16) {
            const __m128i block = detail::load(s);
            detail::store(o, block);
            const unsigned mask = detail::highBits(block);
            if (mask == 0) {
                s += 16;
                o += 16;
                continue;
            }
            const int ascii = __builtin_ctz(mask);
            s += ascii;
            o += ascii;
            o = other(*s++, o);
        }
    }
#else
    (void)isa;
#endif
    while (s < end) {
        if (*s < 0x80) {
            *o++ = static_cast<char>(*s++);
        } else {
            o = other(*s++, o);
        }
    }
    return o;
}

// Widens the ASCII bytes of s[0, n) from s[i] on to UTF-16 units at o, and
// moves i and o past them. Nothing is written past them.
inline void widenAscii(const unsigned char* s, std::size_t n, std::size_t& i, char16_t*& o,
                       Isa isa = detectedIsa()) {
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= n) {
            const __m128i v = detail::load(s + i);
            if (detail::highBits(v) != 0) {
                break;
            }
            detail::store(o, _mm_unpacklo_epi8(v, zero));
            detail::store(o + 8, _mm_unpackhi_epi8(v, zero));
            i += 16;
            o += 16;
        }
    }
#else
    (void)isa;
#endif
    while (i < n && s[i] < 0x80) {
        *o++ = s[i++];
    }
}

// out[i] = table[s[i]] for each of the n bytes. The vector path widens
// blocks of plain ASCII without the table, and so is only for a table that
// reads every byte below 0x80 as itself; for any other, pass Scalar.
inline void widenThroughTable(const std::array<char16_t, 256>& table, const unsigned char* s,
                              std::size_t n, char16_t* out, Isa isa = detectedIsa()) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= n) {
            const __m128i v = detail::load(s + i);
            if (detail::highBits(v) == 0) {
                detail::store(out + i, _mm_unpacklo_epi8(v, zero));
                detail::store(out + i + 8, _mm_unpackhi_epi8(v, zero));
            } else {
                for (std::size_t k = i; k < i + 16; ++k) {
                    out[k] = table[s[k]];
                }
            }
            i += 16;
        }
    }
#else
    (void)isa;
#endif
    for (; i < n; ++i) {
        out[i] = table[s[i]];
    }
}

// The first byte in [p, end) that may keep a name from being its own
// caption: "[", a quote, or a byte that may begin an any newline
// (line_breaks.h): a control character up to CR, or C2 or E2, the first
// byte of NEL, LS and PS; end when there is none. begin, at or before
// p, is where the name starts: the last block of a name of sixteen bytes or
// more is taken whole, ending with it.
inline const char* findCaptionSuspect(const char* begin, const char* p, const char* end,
                                      Isa isa = detectedIsa()) {
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        const auto suspects = [](const char* at) {
            const __m128i v = detail::load(at);
            const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8('\r')), v);
            const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('[')),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
            const __m128i leads =
                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))),
                             _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE2))));
            return detail::highBits(_mm_or_si128(control, _mm_or_si128(marks, leads)));
        };
        while (end - p >= 16) {
            const unsigned mask = suspects(p);
            if (mask != 0) {
                return p + __builtin_ctz(mask);
            }
            p += 16;
        }
        if (p < end && end - begin >= 16) {
            const char* last = end - 16;
            const unsigned mask = suspects(last) & (~0U << static_cast<unsigned>(p - last));
            return mask != 0 ? last + __builtin_ctz(mask) : end;
        }
    }
#else
    (void)isa;
#endif
    (void)begin;
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c <= '\r' || c == '[' || c == '"' || c == 0xC2 || c == 0xE2) {
            break;
        }
    }
    return p;
}

} // namespace yrt
