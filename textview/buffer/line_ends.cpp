/*
 * Finds where the lines of a text end and gathers the positions, in ascending order, in a
 * LineEndIndex made of fixed-size blocks. A CR, an LF or, in UTF-16 text, U+2029 ends a line; a CR
 * LF pair counts once, at its CR, and a zero unit stops the scan. The scanLineEnds overloads pick
 * a vector or scalar scanner by instruction set, and the scanners carry afterCr along so that a
 * pair split between vectors or calls still counts once. scanLineEndsShared divides bytes among
 * threads, each filling an index of its own, and joins these in text order.
 */
#include "line_ends.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace yrt {

// Positions must come in ascending order, since lowerBound searches by halving. A block is added
// only when a position is about to go into it, so no block stays empty and block[0] can be read
// for each of them.
void LineEndIndex::append(std::uint64_t position) {
    if ((size_ >> kBlockBits) == blocks_.size()) {
        blocks_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(kBlockSize));
    }
    blocks_[size_ >> kBlockBits][size_ & (kBlockSize - 1)] = position;
    ++size_;
}

void LineEndIndex::appendAll(const LineEndIndex& other) {
    std::size_t done = 0;
    while (done < other.size_) {
        if ((size_ >> kBlockBits) == blocks_.size()) {
            blocks_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(kBlockSize));
        }
        // As much as fits the rest of this block and comes from one of other's.
        const std::size_t room = kBlockSize - (size_ & (kBlockSize - 1));
        // A run stops at the nearest of three limits: the end of the block written, the end of the
        // block read, and the end of other. With blocks of 8, size_ 6 and 5 positions to add, it
        // copies 2, opens a block, then copies 3.
        const std::size_t run =
            std::min({room, kBlockSize - (done & (kBlockSize - 1)), other.size_ - done});
        const std::uint64_t* from =
            other.blocks_[done >> kBlockBits].get() + (done & (kBlockSize - 1));
        std::copy_n(from, run, blocks_[size_ >> kBlockBits].get() + (size_ & (kBlockSize - 1)));
        size_ += run;
        done += run;
    }
}

// Drops the positions at or after the given one: of 4, 9 and 15, truncate(9) keeps just 4.
void LineEndIndex::truncate(std::uint64_t position) {
    size_ = lowerBound(position);
    // Rounds up to whole blocks: with blocks of 8, 9 positions keep 2 blocks and 0 keep none. A
    // block left over without positions would mislead the search in lowerBound and the test for a
    // new block in append.
    blocks_.resize((size_ + kBlockSize - 1) >> kBlockBits);
}

void LineEndIndex::clear() noexcept {
    blocks_.clear();
    size_ = 0;
}

std::size_t LineEndIndex::lowerBound(std::uint64_t position) const {
    // The block first, by its first position, then within it.
    const auto firstAfter =
        std::upper_bound(blocks_.begin(), blocks_.end(), position,
                         [](std::uint64_t p, const std::unique_ptr<std::uint64_t[]>& block) {
                             return p < block[0];
                         });
    // Either there are no blocks or the very first position is already greater, so the answer is
    // index 0.
    if (firstAfter == blocks_.begin()) {
        return 0;
    }
    const auto block = static_cast<std::size_t>(firstAfter - blocks_.begin()) - 1;
    const std::size_t begin = block << kBlockBits;
    // The last block may be partly filled, and what lies past size_ was never written, so the
    // search must stop there. If the whole block is smaller than position, the result is the index
    // just after it.
    const std::size_t count = std::min(kBlockSize, size_ - begin);
    const std::uint64_t* data = blocks_[block].get();
    return begin + static_cast<std::size_t>(std::lower_bound(data, data + count, position) - data);
}

namespace {

// Scans one unit; false at U+0000, where the text ends.
inline bool scanUnit(char16_t unit, std::uint64_t position, bool& afterCr, LineEndIndex& index) {
    switch (unit) {
    case u'\0':
        return false;
    case u'\n':
        // The CR just before has already recorded this line end. In CR LF LF the first LF is
        // skipped and clears afterCr, so the second one counts as a line of its own.
        if (!afterCr) {
            index.append(position);
        }
        afterCr = false;
        return true;
    case u'\r':
    case u'\u2029':
        index.append(position);
        // Only a CR can pair with a following LF; after U+2029 an LF ends another line.
        afterCr = unit == u'\r';
        return true;
    default:
        afterCr = false;
        return true;
    }
}

// Starts at from but reports length from the start of text, so the vector scanners can hand over
// their tail and return the result as it is.
LineEndScan scanScalar(const char16_t* text, std::size_t length, std::uint64_t base, bool afterCr,
                       LineEndIndex& index, std::size_t from) {
    for (std::size_t i = from; i < length; ++i) {
        if (!scanUnit(text[i], base + i, afterCr, index)) {
            return {i, afterCr};
        }
    }
    return {length, afterCr};
}

#if defined(__SSE2__)
// Eight units a vector; most vectors of a text hold no unit of interest and
// cost four compares and a mask.
LineEndScan scanSse2(const char16_t* text, std::size_t length, std::uint64_t base, bool afterCr,
                     LineEndIndex& index) {
    const __m128i lf = _mm_set1_epi16(0x000A);
    const __m128i cr = _mm_set1_epi16(0x000D);
    const __m128i paragraph = _mm_set1_epi16(0x2029);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)),
                         _mm_or_si128(_mm_cmpeq_epi16(v, paragraph), _mm_cmpeq_epi16(v, zero)));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask == 0) {
            // Eight ordinary units lie between any earlier CR and what follows, so an LF at the
            // start of the next vector stands alone.
            afterCr = false;
            continue;
        }
        // Two mask bits a unit; the units before the first hit are ordinary.
        std::size_t done = 0;
        while (mask != 0) {
            // The byte mask has two equal bits for each unit, so the lowest set bit halved is the
            // unit: bit 6 gives unit 3. Bits 6 and 7 are then cleared together below.
            const auto at = static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
            if (at > done) {
                afterCr = false;
            }
            if (!scanUnit(text[i + at], base + i + at, afterCr, index)) {
                return {i + at, afterCr};
            }
            done = at + 1;
            mask &= ~(3U << (2 * at));
        }
        // Ordinary units follow the last hit. Only when the hit is the eighth unit does its
        // afterCr carry over to the next vector.
        if (done < 8) {
            afterCr = false;
        }
    }
    // Up to 7 units remain, too few to load a vector without reading past the text.
    return scanScalar(text, length, base, afterCr, index, i);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The units of a vector that end lines or the text, two mask bits each.
__attribute__((target("avx2"))) inline __m256i avx2Hits(const char16_t* at) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x000A)),
                                           _mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x000D))),
                           _mm256_or_si256(_mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x2029)),
                                           _mm256_cmpeq_epi16(v, _mm256_setzero_si256())));
}

// Each half goes through uint32_t first: movemask returns an int, and one with its top bit set
// would otherwise be sign-extended over the upper 32 bits.
__attribute__((target("avx2"))) inline std::uint64_t avx2Mask(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
}

// Sixteen units a vector, four vectors a step: the text streams through at
// nearly the speed memory gives it, and a step without a unit of interest
// costs one branch.
__attribute__((target("avx2"))) LineEndScan scanAvx2(const char16_t* text, std::size_t length,
                                                     std::uint64_t base, bool afterCr,
                                                     LineEndIndex& index) {
    std::size_t i = 0;
    while (i + 64 <= length) {
        const __m256i a = avx2Hits(text + i);
        const __m256i b = avx2Hits(text + i + 16);
        const __m256i c = avx2Hits(text + i + 32);
        const __m256i d = avx2Hits(text + i + 48);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        // testz gives nonzero when all bits of any are zero, that is, when none of the 64 units is
        // a hit.
        if (_mm256_testz_si256(any, any) != 0) {
            afterCr = false;
            i += 64;
            continue;
        }
        // Something here: its units one by one, to the end of the step.
        std::size_t next = i; // the first unit not looked at yet
        // The 64 units need 128 mask bits, so they are taken as two halves of 32 units. next runs
        // on across both, so a CR as the last unit of the first half still pairs with an LF that
        // opens the second.
        for (std::size_t half = 0; half < 2; ++half) {
            const std::size_t first = i + 32 * half;
            std::uint64_t bits = half == 0 ? avx2Mask(a, b) : avx2Mask(c, d);
            while (bits != 0) {
                // In the second half, bit 10 stands for unit i + 32 + 5.
                const std::size_t at = first + static_cast<std::size_t>(__builtin_ctzll(bits)) / 2;
                if (at > next) {
                    afterCr = false;
                }
                if (!scanUnit(text[at], base + at, afterCr, index)) {
                    return {at, afterCr};
                }
                next = at + 1;
                bits &= ~(std::uint64_t{3} << (2 * (at - first)));
            }
        }
        if (next < i + 64) {
            afterCr = false;
        }
        i += 64;
    }
    return scanScalar(text, length, base, afterCr, index, i);
}
#endif

// --- bytes -----------------------------------------------------------------

// Scans one byte; false at 0, where the text ends.
inline bool scanByte(unsigned char byte, std::uint64_t position, bool& afterCr,
                     LineEndIndex& index) {
    if (byte == 0) {
        return false;
    }
    if (byte == '\n') {
        if (!afterCr) {
            index.append(position);
        }
        afterCr = false;
    } else if (byte == '\r') {
        index.append(position);
        afterCr = true;
    } else {
        afterCr = false;
    }
    return true;
}

LineEndScan scanBytesScalar(const unsigned char* text, std::size_t length, std::uint64_t base,
                            bool afterCr, LineEndIndex& index, std::size_t from) {
    for (std::size_t i = from; i < length; ++i) {
        if (!scanByte(text[i], base + i, afterCr, index)) {
            return {i, afterCr};
        }
    }
    return {length, afterCr};
}

// The bytes of interest in a step whose mask has bits set, one by one; a
// byte between two of them is ordinary and ends any CR before it. Returns
// false at a 0 byte, with at set to it.
inline bool scanMaskedBytes(const unsigned char* text, std::size_t first, std::uint64_t bits,
                            std::uint64_t base, bool& afterCr, LineEndIndex& index,
                            std::size_t& next, std::size_t& at) {
    while (bits != 0) {
        at = first + static_cast<std::size_t>(__builtin_ctzll(bits));
        if (at > next) {
            afterCr = false;
        }
        if (!scanByte(text[at], base + at, afterCr, index)) {
            return false;
        }
        next = at + 1;
        // Clears the lowest set bit, which is enough here because each byte has one mask bit, not
        // two.
        bits &= bits - 1;
    }
    return true;
}

#if defined(__SSE2__)
LineEndScan scanBytesSse2(const unsigned char* text, std::size_t length, std::uint64_t base,
                          bool afterCr, LineEndIndex& index) {
    const __m128i lf = _mm_set1_epi8(0x0A);
    const __m128i cr = _mm_set1_epi8(0x0D);
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, zero));
        const auto mask =
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
        std::size_t next = i;
        std::size_t at = 0;
        // An empty mask needs no branch of its own: next stays at i, and the test below then
        // clears afterCr as for any vector that ends in ordinary bytes.
        if (!scanMaskedBytes(text, i, mask, base, afterCr, index, next, at)) {
            return {at, afterCr};
        }
        if (next < i + 16) {
            afterCr = false;
        }
    }
    return scanBytesScalar(text, length, base, afterCr, index, i);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The bytes of a vector that end lines or the text, a mask bit each.
__attribute__((target("avx2"))) inline __m256i avx2ByteHits(const unsigned char* at) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0A)),
                                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0D))),
                           _mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
}

__attribute__((target("avx2"))) inline std::uint64_t avx2ByteMask(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
}

// Four vectors a step, as for units: ordinary text costs one branch a step.
__attribute__((target("avx2"))) LineEndScan scanBytesAvx2(const unsigned char* text,
                                                          std::size_t length, std::uint64_t base,
                                                          bool afterCr, LineEndIndex& index) {
    std::size_t i = 0;
    while (i + 128 <= length) {
        const __m256i a = avx2ByteHits(text + i);
        const __m256i b = avx2ByteHits(text + i + 32);
        const __m256i c = avx2ByteHits(text + i + 64);
        const __m256i d = avx2ByteHits(text + i + 96);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(any, any) != 0) {
            afterCr = false;
            i += 128;
            continue;
        }
        std::size_t next = i;
        std::size_t at = 0;
        // Both calls share next, so a gap or a CR LF pair across the middle of the step is seen. A
        // 0 in the first half skips the second call, leaving at on that 0.
        if (!scanMaskedBytes(text, i, avx2ByteMask(a, b), base, afterCr, index, next, at) ||
            !scanMaskedBytes(text, i + 64, avx2ByteMask(c, d), base, afterCr, index, next, at)) {
            return {at, afterCr};
        }
        if (next < i + 128) {
            afterCr = false;
        }
        i += 128;
    }
    return scanBytesScalar(text, length, base, afterCr, index, i);
}
#endif

} // namespace

// Gives the same result as one scan from position 0 with no CR before it. Each part scans into its
// own index, so the threads write nothing in common and need no lock.
LineEndScan scanLineEndsShared(const unsigned char* text, std::size_t length, LineEndIndex& index,
                               std::size_t threads, std::size_t minimumPart, Isa isa) {
    // No more parts than threads, and none shorter than minimumPart: 1000 bytes with a minimum of
    // 300 and 8 threads make 3 parts. The max keeps a minimum of 0 from dividing by zero.
    const std::size_t parts = std::min(threads, length / std::max<std::size_t>(minimumPart, 1));
    if (parts < 2) {
        return scanLineEnds(text, length, 0, false, index, isa);
    }
    struct Part {
        std::size_t from = 0;
        std::size_t to = 0;
        LineEndIndex ends;
        LineEndScan scan;
        std::exception_ptr failed;
    };
    // Sized once and not changed afterwards, as the threads hold references to its elements.
    std::vector<Part> shares(parts);
    for (std::size_t i = 0; i < parts; ++i) {
        shares[i].from = length / parts * i;
        // The last part also takes the remainder of the division: 1000 bytes in 3 parts split at
        // 333 and 666, and the last one has 334.
        shares[i].to = i + 1 < parts ? length / parts * (i + 1) : length;
    }
    const auto scanPart = [&](Part& part) {
        try {
            // A part cannot wait for the one before it to finish, so it looks at the byte ahead of
            // its start instead. An LF that opens a part is then skipped if its CR closed the
            // previous one.
            const bool afterCr = part.from > 0 && text[part.from - 1] == '\r';
            part.scan = scanLineEnds(text + part.from, part.to - part.from, part.from, afterCr,
                                     part.ends, isa);
        } catch (...) {
            // An exception that left a thread's function would end the program, so it is kept in
            // the part and thrown again on the calling thread.
            part.failed = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> running;
        // With room reserved, emplace_back does not have to move threads already running, and a
        // failure to allocate it comes before any thread has started.
        running.reserve(parts);
        for (std::size_t i = 1; i < parts; ++i) {
            try {
                running.emplace_back(scanPart, std::ref(shares[i]));
            } catch (const std::system_error&) {
                // If a thread cannot be started, its part is scanned right here, so the result is
                // the same and only the time differs.
                scanPart(shares[i]);
            } catch (const std::bad_alloc&) {
                scanPart(shares[i]);
            }
        }
        // The calling thread takes the first part itself, so parts - 1 threads are enough.
        scanPart(shares[0]);
        for (std::jthread& thread : running) {
            thread.join();
        }
    }
    // In order, up to the part whose scan stopped at a 0.
    LineEndScan scan;
    for (const Part& part : shares) {
        // Checked in text order, so a failure counts only if no earlier part stopped at a 0; a
        // single scan would not have reached that text either.
        if (part.failed) {
            std::rethrow_exception(part.failed);
        }
        index.appendAll(part.ends);
        scan = {part.from + part.scan.length, part.scan.endsInCr};
        // Shorter than its part means a 0 byte was met, so the line ends that later parts found
        // lie beyond the end of the text and are dropped.
        if (part.from + part.scan.length < part.to) {
            break;
        }
    }
    return scan;
}

// base is the position of text[0] and afterCr tells whether a CR came just before it, so a text
// can be scanned in pieces by passing on the endsInCr of the last one.
LineEndScan scanLineEnds(const unsigned char* text, std::size_t length, std::uint64_t base,
                         bool afterCr, LineEndIndex& index, Isa isa) {
    // The choice has to be made at run time: the AVX2 scanners are compiled for that instruction
    // set through their target attribute, whatever the rest of the program is built for.
    isa = usableIsa(isa);
#if defined(__x86_64__) || defined(__i386__)
    if (isa >= Isa::Avx2) {
        return scanBytesAvx2(text, length, base, afterCr, index);
    }
#endif
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        return scanBytesSse2(text, length, base, afterCr, index);
    }
#endif
    return scanBytesScalar(text, length, base, afterCr, index, 0);
}

LineEndScan scanLineEnds(const char16_t* text, std::size_t length, std::uint64_t base, bool afterCr,
                         LineEndIndex& index, Isa isa) {
    isa = usableIsa(isa);
#if defined(__x86_64__) || defined(__i386__)
    if (isa >= Isa::Avx2) {
        return scanAvx2(text, length, base, afterCr, index);
    }
#endif
#if defined(__SSE2__)
    if (isa >= Isa::Sse2) {
        return scanSse2(text, length, base, afterCr, index);
    }
#endif
    // Reached when no vector scanner is built in or chosen; the scalar one then covers the whole
    // text from 0.
    return scanScalar(text, length, base, afterCr, index, 0);
}

} // namespace yrt
