#pragma once

#include <cstddef>
#include <memory>

namespace yrt {

class MappedFile;

// A block of memory for a whole file or a converted copy of one, from an
// anonymous mapping of its own, so that releasing it gives the memory back
// at once. Move-only; the mapping goes with the object.
//
// A buffer of 2 MiB or more asks for transparent huge pages. Measured on our
// virtual machines, reading a 206 MB file into fresh 4 KiB pages costs
// 0.65 s, and the first look at each page from our side then 0.3 s more (a
// fault per page for the hypervisor); in huge pages asked for at once both
// together cost 0.27 s, and 0.05 s where memory was used before.
//
// Or the bytes of a mapped file, in place: then the buffer holds the file
// (and its descriptor) open until it goes, and its size is the file's.
class ByteBuffer {
  public:
    // Spare zero bytes after the capacity, so scanners may look one block past
    // the end of the data without a bounds check.
    static constexpr std::size_t kPadding = 64;

    // What pages a large buffer asks for. Huge pages cost least to fill
    // where the process used memory a moment ago; after an idle moment our
    // virtual machines hand them out slowly (a fresh 128 MiB takes 0.45 s in
    // huge pages, 0.06 s in 4 KiB pages, each asked for at once).
    enum class Pages : unsigned char { Huge, Small };

    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity, Pages pages = Pages::Huge); // throws std::bad_alloc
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

    // Whether the bytes are a mapped file's, in place.
    [[nodiscard]] bool mapsFile() const { return file_ != nullptr; }

    // Asks for the pages of the first bytes at once, before they are written:
    // far cheaper than a fault each. Nothing for a file. Past kPrefaultShare
    // bytes, threads of their own ask for a share each: the system fills
    // fresh pages of one mapping on several cores at once.
    void prefault(std::size_t bytes);
    static constexpr std::size_t kPrefaultShare = std::size_t{64} << 20;

    // Gives the pages past size() back to the system; nothing for a file.
    void releaseTail();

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
