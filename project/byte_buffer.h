#pragma once

#include <cstddef>

namespace yrt {

// A block of memory for a whole file or a decoded copy of one. Large blocks
// come from an anonymous mapping on a 2 MiB boundary with transparent huge
// pages advised: first-touching 4 KiB pages is what makes reading a large
// file slow, not the parsing. Move-only; the mapping goes with the object.
class ByteBuffer {
public:
    // Spare zero bytes after the capacity, so scanners may look one block past
    // the end of the data without a bounds check.
    static constexpr std::size_t kPadding = 64;

    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity); // throws std::bad_alloc
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    [[nodiscard]] char* data() { return data_; }
    [[nodiscard]] const char* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    void setSize(std::size_t size) { size_ = size; }

    // Gives the pages past size() back to the system.
    void releaseTail();

private:
    void reset() noexcept;

    void* mapping_ = nullptr;
    std::size_t mappingLength_ = 0;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace yrt
