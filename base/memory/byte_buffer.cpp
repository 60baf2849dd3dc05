/*
 * Holds bytes in either an anonymous memory mapping or a mapped file, with data_ pointing into
 * whichever one the object owns. mapping_ is null for a file and for an empty buffer, and then
 * prefault() and releaseTail() do nothing. What releaseTail() keeps is measured from size_, so
 * size_ has to be final by then. A move empties the source, whose destructor then has nothing to
 * unmap.
 */
#include "byte_buffer.h"

#include "mapped_file.h"
#include "memory_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace yrt {

ByteBuffer::ByteBuffer(std::size_t capacity, Pages pages) {
    // Keeps the sums below from wrapping, the padding and the rounding up to a page included.
    if (capacity > SIZE_MAX - kPadding - pageSize()) {
        throw std::bad_alloc();
    }
    const std::size_t need = capacity + kPadding;
    if (need >= kHugePage && pages == Pages::Huge) {
        mappingLength_ = wholeHugePages(need);
        mapping_ = mapOnHugePages(mappingLength_);
    } else {
        mappingLength_ = (need + pageSize() - 1) / pageSize() * pageSize();
        mapping_ = mmap(nullptr, mappingLength_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping_ == MAP_FAILED) {
            mapping_ = nullptr;
            throw std::bad_alloc();
        }
    }
    data_ = static_cast<char*>(mapping_);
    capacity_ = capacity;
}

// Members initialise in declaration order, so file_ has to be declared after the three that read
// file before it is moved.
ByteBuffer::ByteBuffer(std::unique_ptr<MappedFile> file)
    : data_(file->data()), size_(file->size()), capacity_(file->size()), file_(std::move(file)) {}

ByteBuffer::~ByteBuffer() {
    reset();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingLength_(std::exchange(other.mappingLength_, 0)),
      data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), file_(std::move(other.file_)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    // A self-move would otherwise unmap the very bytes it is meant to keep.
    if (this != &other) {
        reset();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingLength_ = std::exchange(other.mappingLength_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        file_ = std::move(other.file_);
    }
    return *this;
}

void ByteBuffer::prefault(std::size_t bytes) {
    if (mapping_ == nullptr) {
        return;
    }
    bytes = std::min(bytes, mappingLength_);
    // hardware_concurrency() may answer 0, which leads to the single-threaded path.
    const auto shares =
        std::min<std::size_t>({bytes / kPrefaultShare, std::thread::hardware_concurrency(), 16});
    if (shares < 2) {
        populateForWriting(mapping_, bytes);
        return;
    }
    const std::size_t page = pageSize();
    // Shares are whole pages, so no two threads populate the same one: ten pages in four shares
    // become 3, 3, 3 and 1.
    const std::size_t share = (bytes / shares + page - 1) / page * page;
    std::vector<std::jthread> threads;
    threads.reserve(shares);
    char* const start = static_cast<char*>(mapping_);
    // The first share is left to this thread, which populates it while the others run.
    for (std::size_t from = share; from < bytes; from += share) {
        try {
            threads.emplace_back(
                [=] { populateForWriting(start + from, std::min(share, bytes - from)); });
        } catch (const std::system_error&) {
            // No thread: this one asks for the share itself.
            populateForWriting(start + from, std::min(share, bytes - from));
        } catch (const std::bad_alloc&) {
            populateForWriting(start + from, std::min(share, bytes - from));
        }
    }
    populateForWriting(start, std::min(share, bytes));
    for (std::jthread& thread : threads) {
        thread.join();
    }
}

void ByteBuffer::releaseTail() {
    if (mapping_ == nullptr) {
        return;
    }
    // The data starts the mapping, which starts on a page.
    const std::size_t page = pageSize();
    // With 4096-byte pages, a sum of 5000 keeps 8192 bytes. The pages beyond lose their contents
    // but stay mapped, and read as zeros when touched again.
    const std::size_t keep = (size_ + kPadding + page - 1) / page * page;
    if (keep < mappingLength_) {
        madvise(static_cast<char*>(mapping_) + keep, mappingLength_ - keep, MADV_DONTNEED);
    }
}

void ByteBuffer::reset() noexcept {
    if (mapping_ != nullptr) {
        munmap(mapping_, mappingLength_);
    }
    mapping_ = nullptr;
    mappingLength_ = 0;
    file_.reset();
    data_ = nullptr;
    size_ = capacity_ = 0;
}

} // namespace yrt
