#pragma once

#include <cstddef>

namespace yrt {

// Memory of one anonymous mapping, in huge pages, that grows by moving whole
// without copying a byte: the system moves the pages. What is handed out
// lives at data() + offset, so whoever keeps places keeps offsets while it
// grows.
// Move-only; the mapping goes with the object.
class GrowingMapping {
  public:
    GrowingMapping() = default;
    ~GrowingMapping();
    GrowingMapping(GrowingMapping&& other) noexcept;
    GrowingMapping& operator=(GrowingMapping&& other) noexcept;
    GrowingMapping(const GrowingMapping&) = delete;
    GrowingMapping& operator=(const GrowingMapping&) = delete;

    [[nodiscard]] char* data() { return data_; }
    [[nodiscard]] const char* data() const { return data_; }
    [[nodiscard]] std::size_t capacity() const { return length_; }

    // At least bytes of room, the old contents kept; the mapping may move.
    // Throws std::bad_alloc.
    void reserve(std::size_t bytes);

    // Asks for the pages of [offset, offset + bytes) at once: on our virtual
    // machines a fault per fresh page is most of what filling memory costs.
    void populate(std::size_t offset, std::size_t bytes);

    void clear() noexcept;

  private:
    char* data_ = nullptr;
    std::size_t length_ = 0;
};

} // namespace yrt
