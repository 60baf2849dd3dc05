/*
 * Holds pieces in a list ordered by last use and a hash map from key to list position, both under
 * one mutex; a hit moves to the front, drops come from the back.
 */
#include "chunk_cache.h"

namespace yrt {

ChunkCache::Piece ChunkCache::find(std::size_t entry, std::size_t piece) {
    const std::lock_guard lock(mutex_);
    const auto found = kept_.find({entry, piece});
    if (found == kept_.end()) {
        return nullptr;
    }
    // splice relinks the node in place, so the iterator in kept_ stays valid.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->bytes;
}

void ChunkCache::keep(std::size_t entry, std::size_t piece, Piece bytes) {
    if (bytes == nullptr || bytes->size() > bound_) {
        return;
    }
    const std::lock_guard lock(mutex_);
    if (kept_.contains({entry, piece})) {
        return; // another thread decoded it at the same time
    }
    bytes_ += bytes->size();
    order_.push_front({{entry, piece}, std::move(bytes)});
    kept_.emplace(Key{entry, piece}, order_.begin());
    while (bytes_ > bound_) {
        // last refers into the node, so its key must be used before pop_back.
        const Kept& last = order_.back();
        bytes_ -= last.bytes->size();
        kept_.erase(last.key);
        order_.pop_back();
    }
}

std::size_t ChunkCache::bytesKept() {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

} // namespace yrt
