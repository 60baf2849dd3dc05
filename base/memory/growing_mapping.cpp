#include "growing_mapping.h"

#include "memory_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace yrt {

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
    // In huge pages, on a huge page's start.
    const std::size_t length = wholeHugePages(bytes);
    char* const start = mapOnHugePages(length); // the old mapping, if any, stays as it was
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
    if (data_ == nullptr || offset >= length_) {
        return;
    }
    populateForWriting(data_ + offset, std::min(bytes, length_ - offset));
}

void GrowingMapping::clear() noexcept {
    if (data_ != nullptr) {
        munmap(data_, length_);
    }
    data_ = nullptr;
    length_ = 0;
}

} // namespace yrt
