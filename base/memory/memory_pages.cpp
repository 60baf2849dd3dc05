/*
 * Finds room for large anonymous mappings on 2 MiB boundaries and asks the kernel for their pages
 * ahead of use. A failed mapping throws, while a refused madvise costs only speed.
 */
#include "memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

namespace yrt {

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t wholeHugePages(std::size_t bytes) {
    // Leaves room for the rounding below and for the spare huge page mapFromHugePageBoundary adds.
    if (bytes > SIZE_MAX - 2 * kHugePage) {
        throw std::bad_alloc();
    }
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

char* mapFromHugePageBoundary(std::size_t length, int protection) {
    if (length > SIZE_MAX - kHugePage) {
        throw std::bad_alloc();
    }
    // Mapped a huge page longer, and the spare ends given back.
    void* const mapping =
        mmap(nullptr, length + kHugePage, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* start = static_cast<char*>(mapping);
    // A mapping at 5 MiB gives a head of 1 MiB, so the block starts at 6 MiB and 1 MiB is left
    // over behind it. The outer remainder makes the head 0 where the start is already aligned.
    const std::size_t head =
        (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    if (head != 0) {
        munmap(start, head);
    }
    if (kHugePage - head != 0) {
        munmap(start + head + length, kHugePage - head);
    }
    return start + head;
}

char* mapOnHugePages(std::size_t length) {
    char* const start = mapFromHugePageBoundary(length, PROT_READ | PROT_WRITE);
    madvise(start, length, MADV_HUGEPAGE);
    return start;
}

bool populateForWriting(void* start, std::size_t length) {
#if defined(MADV_POPULATE_WRITE)
    // Without this, an empty range starting inside a page would still ask for that page.
    if (length == 0) {
        return true;
    }
    // From the start of its page; the system takes the length up to whole
    // pages.
    const std::size_t into = reinterpret_cast<std::uintptr_t>(start) % pageSize();
    char* const first = static_cast<char*>(start) - into;
    // Only EINVAL counts as an unknown request; after another error, such as ENOMEM, later calls
    // may still succeed.
    return madvise(first, into + length, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
#else
    (void)start;
    (void)length;
    return false;
#endif
}

} // namespace yrt
