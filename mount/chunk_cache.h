#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace yrt {

// Decoded pieces of entries, the ones used last kept within a bound on
// their bytes: a reader that seeks back, or reads a piece that the kernel's
// page cache let go, finds it decoded still. Safe for any number of threads;
// a piece handed out stays valid while it is held, whatever the cache drops
// meanwhile.
class ChunkCache {
  public:
    using Piece = std::shared_ptr<const std::string>;

    // bound: the most bytes of pieces kept; 0 keeps none.
    explicit ChunkCache(std::size_t bound) : bound_(bound) {}

    // The piece, or nullptr when it is not kept.
    Piece find(std::size_t entry, std::size_t piece);
    // Keeps the piece, dropping those used longest ago past the bound. A
    // piece larger than the bound is not kept.
    void keep(std::size_t entry, std::size_t piece, Piece bytes);

    [[nodiscard]] std::size_t bound() const { return bound_; }
    [[nodiscard]] std::size_t bytesKept();

  private:
    struct Key {
        std::size_t entry;
        std::size_t piece;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::size_t>{}(key.entry * 0x9E3779B97F4A7C15ULL ^ key.piece);
        }
    };
    struct Kept {
        Key key;
        Piece bytes;
    };

    const std::size_t bound_;
    std::mutex mutex_;
    std::list<Kept> order_; // the one used last first
    std::unordered_map<Key, std::list<Kept>::iterator, KeyHash> kept_;
    std::size_t bytes_ = 0;
};

} // namespace yrt
