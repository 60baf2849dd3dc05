#pragma once

#include <cstddef>
#include <memory>

namespace yrt {

class MappedFile;

// A block of memory for a whole file or a converted copy of one, from an
// anonymous mapping of its own, so that releasing it gives the memory back
// at once. Move-only; the mapping goes with the object.
//
// No transparent huge pages: measured on our virtual machines, the first
// touch of fresh huge pages costs twice as much as of 4 KiB pages (0.6 s
// against 0.25 s for 200 MB), and a viewer's first load always meets fresh
// memory. They only win when memory is reused at once (65 ms against 100).
//
// Or the bytes of a mapped file, in place: then the buffer holds the file
// (and its descriptor) open until it goes, and its size is the file's.
class ByteBuffer {
  public:
    // Spare zero bytes after the capacity, so scanners may look one block past
    // the end of the data without a bounds check.
    static constexpr std::size_t kPadding = 64;

    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity); // throws std::bad_alloc
    explicit ByteBuffer(std::unique_ptr<MappedFile> file);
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

    // Gives the pages past size() back to the system; nothing for a file.
    void releaseTail();

    [[nodiscard]] bool isMappedFile() const { return file_ != nullptr; }

  private:
    void reset() noexcept;

    void* mapping_ = nullptr;
    std::size_t mappingLength_ = 0;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::unique_ptr<MappedFile> file_;
};

} // namespace yrt
