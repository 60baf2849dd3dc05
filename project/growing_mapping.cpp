#include "growing_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <utility>

namespace yrt {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

GrowingMapping::~GrowingMapping() {
    clear();
}

GrowingMapping::GrowingMapping(GrowingMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

GrowingMapping& GrowingMapping::operator=(GrowingMapping&& other) noexcept {
    if (this != &other) {
        clear();
        data_ = std::exchange(other.data_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

void GrowingMapping::reserve(std::size_t bytes) {
    if (bytes <= length_) {
        return;
    }
    if (bytes > SIZE_MAX - 2 * kHugePage) {
        throw std::bad_alloc();
    }
    // In huge pages, on a huge page's start: a fault per 4 KiB page costs
    // our virtual machines more than filling it does.
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* const mapping = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::bad_alloc(); // the old mapping, if any, stays as it was
    }
    auto* start = static_cast<char*>(mapping);
    const std::size_t head =
        (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    if (head != 0) {
        munmap(start, head);
    }
    if (kHugePage - head != 0) {
        munmap(start + head + length, kHugePage - head);
    }
    start += head;
    madvise(start, length, MADV_HUGEPAGE);
    // The old pages move to the new start whole, page tables and all.
    if (data_ != nullptr &&
        mremap(data_, length_, length_, MREMAP_MAYMOVE | MREMAP_FIXED, start) == MAP_FAILED) {
        munmap(start, length);
        throw std::bad_alloc();
    }
    data_ = start;
    length_ = length;
}

void GrowingMapping::populate(std::size_t offset, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    const std::size_t page = pageSize();
    const std::size_t begin = offset / page * page;
    if (data_ == nullptr || begin >= length_) {
        return;
    }
    const std::size_t end = offset + bytes < length_ ? offset + bytes : length_;
    // Before Linux 5.14 this fails, and the pages come one fault at a time.
    madvise(data_ + begin, end - begin, MADV_POPULATE_WRITE);
#else
    (void)offset;
    (void)bytes;
#endif
}

void GrowingMapping::clear() noexcept {
    if (data_ != nullptr) {
        munmap(data_, length_);
    }
    data_ = nullptr;
    length_ = 0;
}

} // namespace yrt
