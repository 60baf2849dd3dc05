#include "base64.h"

#include "byte_kernels.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace yrt {

namespace {

constexpr std::uint32_t kBad = 0x01000000;

// Four tables, one per place in a group, each giving the character's six
// bits already shifted to where they land in the three output bytes (as a
// little-endian word), or kBad for "=" and every byte outside the alphabet.
// One OR of four lookups then decodes a group and tells whether it needs a
// closer look.
struct DecodeTables {
    std::array<std::uint32_t, 256> place[4];
};

constexpr int sextet(int c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

constexpr DecodeTables kTables = [] {
    DecodeTables tables{};
    for (int c = 0; c < 256; ++c) {
        const int v = sextet(c);
        if (v < 0) {
            for (auto& place : tables.place) {
                place[c] = kBad;
            }
            continue;
        }
        const auto u = static_cast<std::uint32_t>(v);
        // Output bytes: b0 = v0<<2 | v1>>4, b1 = v1<<4 | v2>>2, b2 = v2<<6 | v3.
        tables.place[0][c] = u << 2;
        tables.place[1][c] = (u >> 4) | ((u & 0x0F) << 12);
        tables.place[2][c] = ((u >> 2) << 8) | ((u & 0x03) << 22);
        tables.place[3][c] = u << 16;
    }
    return tables;
}();

// One 32-bit load per group, its bytes taken apart by shifts (the byte
// order is the machine's, little-endian on every platform we build for).
inline std::uint32_t group(const unsigned char* in) {
    std::uint32_t word = 0;
    std::memcpy(&word, in, 4);
    return kTables.place[0][word & 0xFF] | kTables.place[1][(word >> 8) & 0xFF] |
           kTables.place[2][(word >> 16) & 0xFF] | kTables.place[3][word >> 24];
}
static_assert(std::endian::native == std::endian::little, "the decode tables assume little-endian");
// Each group's three bytes are stored as the whole word.
static_assert(sizeof(std::uint32_t) - 3 == kBase64OutputSlack);

// A group with "=" in it, or a bad byte: 1 or 2 bytes, or failure.
std::size_t paddedGroup(const unsigned char* in, unsigned char* out) {
    const int a = sextet(in[0]);
    const int b = sextet(in[1]);
    if (a < 0 || b < 0) {
        return SIZE_MAX;
    }
    if (in[2] == '=' && in[3] == '=') {
        out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
        return 1;
    }
    const int c = sextet(in[2]);
    if (c >= 0 && in[3] == '=') {
        out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
        out[1] = static_cast<unsigned char>(((b & 0x0F) << 4) | (c >> 2));
        return 2;
    }
    return SIZE_MAX;
}

// The SIMD kernel's step: sixteen characters in, twelve bytes out, stored
// as a sixteen-byte vector.
constexpr std::size_t kVectorChars = 16;
constexpr std::size_t kVectorBytes = 12;
constexpr std::size_t kVectorStoreSlack = kVectorChars - kVectorBytes;

#if defined(__x86_64__)
// Sixteen characters at a time with SSSE3: a nibble lookup tells whether all
// are in the alphabet ("=" is not, so padded groups go to the scalar loop),
// a second one turns characters into their six-bit values, and two
// multiply-adds pack them into twelve bytes. Returns the characters used.
__attribute__((target("ssse3"))) std::size_t
decodeBlocksSsse3(const unsigned char* in, std::size_t length, unsigned char*& out) {
    const __m128i lutLo = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                        0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i lutHi = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                                        0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i lutRoll = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i mask2F = _mm_set1_epi8(0x2F);
    const __m128i zero = _mm_setzero_si128();
    const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t i = 0;
    // Each store writes kVectorStoreSlack bytes past the twelve that count;
    // the caller's output has room for them while whole vectors remain.
    while (i + kVectorChars <= length) {
        __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i hiNibbles = _mm_and_si128(_mm_srli_epi32(text, 4), mask2F);
        const __m128i loNibbles = _mm_and_si128(text, mask2F);
        const __m128i hi = _mm_shuffle_epi8(lutHi, hiNibbles);
        const __m128i lo = _mm_shuffle_epi8(lutLo, loNibbles);
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_and_si128(lo, hi), zero)) != 0) {
            break;
        }
        const __m128i is2F = _mm_cmpeq_epi8(text, mask2F);
        const __m128i roll = _mm_shuffle_epi8(lutRoll, _mm_add_epi8(is2F, hiNibbles));
        text = _mm_add_epi8(text, roll);
        const __m128i pairs = _mm_maddubs_epi16(text, _mm_set1_epi32(0x01400140));
        const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(words, pack));
        out += kVectorBytes;
        i += kVectorChars;
    }
    return i;
}

#endif

} // namespace

std::size_t decodeBase64Groups(const unsigned char* in, std::size_t length, unsigned char* out,
                               Isa isa) {
    unsigned char* const start = out;
    std::size_t i = 0;
#if defined(__x86_64__)
    // Whole vectors, but never the last one, whose store could run past the
    // room the caller promised: with its twelve bytes of room left to the
    // scalar loop, every vector's store stays within that room.
    static_assert(kVectorBytes >= kVectorStoreSlack);
    if (length >= 2 * kVectorChars && usableIsa(isa) >= Isa::Ssse3) {
        i = decodeBlocksSsse3(in, length - kVectorChars, out);
    }
#else
    (void)isa;
#endif
    // One group at a time, the check folded into the lookups: on this loop
    // that beats unrolling by two or four.
    while (i + 4 <= length) {
        const std::uint32_t x = group(in + i);
        if ((x & kBad) != 0) {
            break; // the loop below looks at it closely
        }
        std::memcpy(out, &x, 4);
        out += 3;
        i += 4;
    }
    for (; i < length; i += 4) {
        const std::uint32_t x = group(in + i);
        if ((x & kBad) == 0) {
            std::memcpy(out, &x, 4);
            out += 3;
            continue;
        }
        const std::size_t written = paddedGroup(in + i, out);
        if (written == SIZE_MAX) {
            return SIZE_MAX;
        }
        out += written;
    }
    return static_cast<std::size_t>(out - start);
}

namespace {

// The first CR or LF at or after p, or end.
const char* findLineEnd(const char* p, const char* end) {
    return findEither(p, end, '\r', '\n');
}

} // namespace

// The blocks are written before they are read: zeroing 120 KB for every
// payload would cost more than most payloads take to decode.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
Base64Decoder::Base64Decoder(Sink sink, Isa isa) : sink_(std::move(sink)), isa_(isa) {}

bool Base64Decoder::flushBlock() {
    const std::size_t whole = filled_ / 4 * 4;
    const std::size_t written = decodeBase64Groups(input_, whole, output_, isa_);
    if (written == SIZE_MAX) {
        failed_ = true;
        return false;
    }
    if (written != 0) {
        sink_(std::span<const unsigned char>(output_, written));
    }
    std::memmove(input_, input_ + whole, filled_ - whole);
    filled_ -= whole;
    return true;
}

bool Base64Decoder::feed(std::string_view bytes, bool skipLineEnds) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end && !failed_) {
        std::size_t take =
            std::min<std::size_t>(kInputBlock - filled_, static_cast<std::size_t>(end - p));
        if (skipLineEnds) {
            // Copy up to the next line end, then pass over it.
            const char* stop = findLineEnd(p, p + take);
            take = static_cast<std::size_t>(stop - p);
            std::memcpy(input_ + filled_, p, take);
            filled_ += take;
            p = stop;
            while (p < end && (*p == '\r' || *p == '\n')) {
                ++p;
            }
        } else {
            std::memcpy(input_ + filled_, p, take);
            filled_ += take;
            p += take;
        }
        if (filled_ == kInputBlock && !flushBlock()) {
            return false;
        }
    }
    return !failed_;
}

bool Base64Decoder::finish() {
    if (failed_ || filled_ % 4 != 0) {
        failed_ = true;
        return false;
    }
    return flushBlock();
}

namespace {

enum SizeClass : unsigned char { kAlphabet, kPad, kLineEnd, kOther };

constexpr std::array<unsigned char, 256> kSizeClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        classes[c] = sextet(c) >= 0 ? kAlphabet : kOther;
    }
    classes['='] = kPad;
    classes['\r'] = kLineEnd;
    classes['\n'] = kLineEnd;
    return classes;
}();

} // namespace

std::optional<std::size_t> decodedSize(std::string_view base64, bool skipLineEnds) {
    std::size_t groups = 0;  // whole groups seen
    std::size_t padding = 0; // bytes the padded groups leave out
    unsigned place = 0;      // of the next character in its group
    bool padAt2 = false;     // this group has "=" in its third place
    for (const char c : base64) {
        const unsigned char kind = kSizeClasses[static_cast<unsigned char>(c)];
        if (kind == kLineEnd && skipLineEnds) {
            continue;
        }
        if (kind == kLineEnd || kind == kOther) {
            return std::nullopt;
        }
        if (kind == kPad) {
            if (place < 2) {
                return std::nullopt;
            }
            if (place == 2) {
                padAt2 = true;
            } else {
                padding += padAt2 ? 2 : 1;
            }
        } else if (padAt2) {
            return std::nullopt; // "xx=y"
        }
        if (++place == 4) {
            place = 0;
            padAt2 = false;
            ++groups;
        }
    }
    if (place != 0) {
        return std::nullopt;
    }
    return groups * 3 - padding;
}

} // namespace yrt
