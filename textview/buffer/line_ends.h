#pragma once

#include "instruction_set.h"

#include "line_breaks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace yrt {

// Where the lines of a text end, by the view's rule (isViewLineEnd in
// line_breaks.h): at LF, at CR, at CR LF (one end, kept at its CR) and at
// U+2029; an LF right after a CR is not listed of its own.
//
// The positions go into blocks of a fixed size, so a text of millions of
// lines is indexed without ever copying the index while it grows: 8 bytes a
// line.
class LineEndIndex {
  public:
    LineEndIndex() = default;
    LineEndIndex(LineEndIndex&&) noexcept = default;
    LineEndIndex& operator=(LineEndIndex&&) noexcept = default;
    LineEndIndex(const LineEndIndex&) = delete;
    LineEndIndex& operator=(const LineEndIndex&) = delete;
    ~LineEndIndex() = default;

    // Positions come in increasing order. Throws std::bad_alloc.
    void append(std::uint64_t position);
    // Appends every position of other, in whole runs of a block at a time.
    // Throws std::bad_alloc (this index then keeps what it had plus some of
    // them).
    void appendAll(const LineEndIndex& other);
    // Forgets every position from the first that is at or after position.
    void truncate(std::uint64_t position);
    void clear() noexcept;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::uint64_t operator[](std::size_t i) const {
        return blocks_[i >> kBlockBits][i & (kBlockSize - 1)];
    }
    // Calls visit(std::uint64_t) for every position, in order, a block at a
    // time.
    template <class Visit> void forEach(Visit&& visit) const {
        for (std::size_t block = 0; block < blocks_.size(); ++block) {
            const std::size_t count = std::min(kBlockSize, size_ - (block << kBlockBits));
            const std::uint64_t* const positions = blocks_[block].get();
            for (std::size_t i = 0; i < count; ++i) {
                visit(positions[i]);
            }
        }
    }
    // The first i whose position is at or after position (size() if none).
    [[nodiscard]] std::size_t lowerBound(std::uint64_t position) const;

    // Bytes the index holds, for what showing a text costs.
    [[nodiscard]] std::size_t bytes() const { return blocks_.size() * kBlockSize * 8; }

  private:
    static constexpr unsigned kBlockBits = 13;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;

    std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
    std::size_t size_ = 0;
};

// What the scan found.
struct LineEndScan {
    // The units before the first U+0000, or all of them: a text is shown up
    // to its first U+0000.
    std::size_t length = 0;
    // Whether the last unit read is a CR, for a scan that goes on later.
    bool endsInCr = false;
};

// Scans text for its line ends, up to its first U+0000, and appends them to
// index at base + their offset. afterCr says that the unit before text was a
// CR, so an LF at its start belongs to that CR. One pass, 64 units a step
// where AVX2 is there, 8 with SSE2 (isa: the choice of kernel, tests force
// each). Throws std::bad_alloc (index keeps what it had
// plus the ends found so far).
LineEndScan scanLineEnds(const char16_t* text, std::size_t length, std::uint64_t base, bool afterCr,
                         LineEndIndex& index, Isa isa = detectedIsa());

// The same for bytes of a single-byte code page that read LF, CR and 0 as
// themselves and no other byte as a line end or U+0000 (ByteTable): the
// bytes LF and CR end lines, the byte 0 ends the text. 128 bytes a step
// where AVX2 is there, 16 with SSE2.
LineEndScan scanLineEnds(const unsigned char* text, std::size_t length, std::uint64_t base,
                         bool afterCr, LineEndIndex& index, Isa isa = detectedIsa());

// The same scan of bytes, from the start of a text, shared between up to
// threads threads (parts of at least minimumPart bytes each) where the text
// is long: each scans a part into an index of its own, told whether the byte
// before it is a CR, and the indexes are joined in order. The result is
// the one scan's.
LineEndScan scanLineEndsShared(const unsigned char* text, std::size_t length, LineEndIndex& index,
                               std::size_t threads, std::size_t minimumPart = std::size_t{16} << 20,
                               Isa isa = detectedIsa());

} // namespace yrt
