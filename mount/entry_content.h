#pragma once

#include "base64_size.h"
#include "chunk_cache.h"
#include "project_index.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace yrt {

// Entries' decoded bytes on demand, for any number of threads at once. A
// payload goes in pieces of kPieceCharacters characters (line ends not
// counted): a read decodes only the pieces it covers, and a piece in the
// middle is found from marks taken while the payload's size was told, so a
// read at the end of a large entry never decodes from its start. Decoded
// pieces are kept in the cache.
class EntryContent {
  public:
    // 16,384 groups: 49,152 bytes, twelve pages, for a payload without "="
    // before its end.
    static constexpr std::size_t kPieceCharacters = 65'536;
    static_assert(kPieceCharacters % 4 == 0);

    EntryContent(const ProjectIndex& entries, std::size_t cacheBytes);

    // The bytes the entry decodes to, told without decoding it; nothing
    // when its payload does not decode. Told once, then remembered.
    std::optional<std::size_t> size(std::size_t entry);

    // Up to out.size() decoded bytes from offset into out: the bytes
    // written, fewer only at the end; nothing when the payload does not
    // decode.
    std::optional<std::size_t> read(std::size_t entry, std::size_t offset, std::span<char> out);

    [[nodiscard]] ChunkCache& cache() { return cache_; }

  private:
    // Where an entry's payload lies and how it goes in pieces.
    struct Layout {
        std::string_view text;
        bool skipLineEnds = true;
        std::string built;              // the payload, where the file's text is not it
        std::vector<PayloadMark> marks; // the starts of the pieces after the first
        std::optional<std::size_t> size;
    };

    std::shared_ptr<const Layout> layout(std::size_t entry);
    static std::string decodePiece(const Layout& layout, std::size_t piece);

    static constexpr std::uint64_t kUnknown = 0;
    static constexpr std::uint64_t kUndecodable = UINT64_MAX;
    // With the size: the payload is one piece of the file's own text, so a
    // read lays it out again without scanning it.
    static constexpr std::uint64_t kOnePiece = std::uint64_t{1} << 62;

    const ProjectIndex& entries_;
    // Each entry's size plus one (with kOnePiece), kUnknown or kUndecodable.
    std::unique_ptr<std::atomic<std::uint64_t>[]> sizes_;
    // Layouts worth keeping: those of more than one piece, or of a payload
    // that had to be built. A payload of one piece lays out again at little
    // cost.
    std::mutex layoutsMutex_;
    std::unordered_map<std::size_t, std::shared_ptr<const Layout>> layouts_;
    ChunkCache cache_;
};

} // namespace yrt
