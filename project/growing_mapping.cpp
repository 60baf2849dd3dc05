#include "growing_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <utility>

namespace yrt {

namespace {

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
    const std::size_t page = pageSize();
    if (bytes > SIZE_MAX - page) {
        throw std::bad_alloc();
    }
    const std::size_t length = (bytes + page - 1) / page * page;
    void* mapping = data_ == nullptr ? mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                     : mremap(data_, length_, length, MREMAP_MAYMOVE);
    if (mapping == MAP_FAILED) {
        throw std::bad_alloc(); // the old mapping, if any, stays as it was
    }
    data_ = static_cast<char*>(mapping);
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
