#include "name_table.h"

#include <cstring>

namespace yrt {

namespace {

// Longer names are left in the text: a file of many long names would only
// copy them here.
constexpr std::size_t kLongestKept = 64;
constexpr std::size_t kChunk = std::size_t{1} << 14;
// A name that needs more probes is left in the text, so that names made to
// collide cost no more than that each.
constexpr std::size_t kMostProbes = 16;
// And past so many names, as in a file made of distinct names, new ones are
// left in the text too: here each would cost more than its element.
constexpr std::size_t kMostNames = std::size_t{1} << 16;

std::uint32_t hashOf(std::string_view name) {
    std::uint32_t hash = 2166136261U; // FNV-1a
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
    }
    return hash;
}

// Names are short: compared here, not through a call.
bool sameBytes(const char* kept, std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (kept[i] != name[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

const char* NameTable::intern(std::string_view name) {
    if (name.size() > kLongestKept) {
        return nullptr;
    }
    if (2 * (used_ + 1) > slots_.size() && used_ < kMostNames) {
        grow();
    }
    const std::uint32_t hash = hashOf(name);
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    for (std::size_t probe = 0; probe < kMostProbes; ++probe, slot = (slot + 1) & mask) {
        Slot& at = slots_[slot];
        if (at.name == nullptr) {
            if (used_ >= kMostNames) {
                return nullptr;
            }
            at = {store(name), static_cast<std::uint32_t>(name.size()), hash};
            ++used_;
            return at.name;
        }
        if (at.hash == hash && at.length == name.size() && sameBytes(at.name, name)) {
            return at.name;
        }
    }
    return nullptr;
}

const char* NameTable::store(std::string_view name) {
    const std::size_t need = name.size() + 1;
    if (chunks_.empty() || kChunk - chunkUsed_ < need) {
        chunks_.push_back(std::make_unique<char[]>(kChunk));
        chunkUsed_ = 0;
    }
    char* const place = chunks_.back().get() + chunkUsed_;
    std::memcpy(place, name.data(), name.size());
    place[name.size()] = '>';
    chunkUsed_ += need;
    return place;
}

void NameTable::grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& held : old) {
        if (held.name != nullptr) {
            std::size_t slot = held.hash & mask;
            while (slots_[slot].name != nullptr) {
                slot = (slot + 1) & mask;
            }
            slots_[slot] = held;
        }
    }
}

void NameTable::clear() {
    slots_.clear();
    used_ = 0;
    chunks_.clear();
    chunkUsed_ = 0;
}

} // namespace yrt
