#include "page_moves.h"

#include "memory_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace yrt {

namespace {

std::uintptr_t addressOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// The first boundary of alignment at or after p, and the last at or before.
template <class Char> Char* alignUp(Char* p, std::size_t alignment) {
    const std::size_t past = addressOf(p) % alignment;
    return past == 0 ? p : p + (alignment - past);
}

template <class Char> Char* alignDown(Char* p, std::size_t alignment) {
    return p - addressOf(p) % alignment;
}

} // namespace

void OutputPages::start(std::string_view input, bool mayReuseInput) {
    releaseInput();
    input_ = input;
    reuseInput_ = mayReuseInput;
    reusedUpTo_ = 0;
    inputOurs_ = mayReuseInput;
    doneUpTo_ = 0;
}

void OutputPages::prepare(ByteBuffer& out, std::size_t need, std::size_t pieceStart) {
    constexpr std::size_t kBlock = std::size_t{2} << 20;
    constexpr std::size_t kAhead = std::size_t{4} << 20;
    constexpr std::size_t kBatch = std::size_t{256} << 10;
    if (out.data() != preparedBuffer_) {
        preparedBuffer_ = out.data();
        preparedUpTo_ = 0;
    }
    const std::size_t want = std::min(out.capacity(), out.size() + need);
    if (want <= preparedUpTo_) {
        return;
    }
    char* const base = out.data();
    // Offsets, so that no pointer is formed past either buffer.
    const auto blockAfter = [&](const char* start, std::size_t offset) {
        const std::size_t past = (addressOf(start) + offset) % kBlock;
        return past == 0 ? offset : offset + (kBlock - past);
    };
#if defined(MREMAP_DONTUNMAP)
    while (reuseInput_) {
        const std::size_t from = std::max(preparedUpTo_, out.size());
        const std::size_t block = blockAfter(base, from);
        const std::size_t source = blockAfter(input_.data(), reusedUpTo_);
        // Taken whenever one is free, up to a little ahead of the need,
        // since the input is handed over a piece behind.
        if (block >= want + kAhead || block > out.capacity() || out.capacity() - block < kBlock ||
            source > pieceStart || pieceStart - source < kBlock) {
            break;
        }
        populateForWriting(base + from, block - from);
        // The input keeps its addresses, as pages that would read as zeros:
        // a hole there could be taken by the next mapping anyone makes.
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): our own pages, moved
        void* const moved = const_cast<char*>(input_.data() + source);
        if (mremap(moved, kBlock, kBlock, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
                   base + block) == MAP_FAILED) {
            reuseInput_ = false;
            break;
        }
        reusedUpTo_ = source + kBlock;
        preparedUpTo_ = block + kBlock;
    }
#else
    reuseInput_ = false;
#endif
    if (want <= preparedUpTo_) {
        return;
    }
    // At least a batch at a time, but blocks still to come from the input
    // are not asked for ahead.
    const auto atLeast = [&](std::size_t batch) {
        return std::min(out.capacity(), std::max(want, preparedUpTo_ + batch));
    };
    std::size_t to = atLeast(kAhead);
    if (reuseInput_) {
        to = std::max(want, std::min(atLeast(kBatch), blockAfter(base, preparedUpTo_ + 1)));
    }
    if (canPopulate_) {
        const std::size_t from = std::max(preparedUpTo_, out.size());
        canPopulate_ = to <= from || populateForWriting(base + from, to - from);
    }
    preparedUpTo_ = to;
}

void OutputPages::releaseInput() {
    if (!inputOurs_) {
        return;
    }
    inputOurs_ = false;
    const std::size_t page = pageSize();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): our own pages, given back
    char* const input = const_cast<char*>(input_.data());
    char* const from = alignUp(input + reusedUpTo_, page);
    char* const to = alignDown(input + doneUpTo_, page);
    if (to > from) {
        madvise(from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
    }
}

} // namespace yrt
