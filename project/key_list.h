#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace yrt {

// The selection keys of the loaded document, in index order: unsorted, equal
// keys kept. A tree row's payload is an index into this list.
class KeyList {
  public:
    void append(std::string key) { keys_.push_back(std::move(key)); }
    void clear() { keys_.clear(); }
    [[nodiscard]] std::size_t size() const { return keys_.size(); }
    [[nodiscard]] bool empty() const { return keys_.empty(); }
    [[nodiscard]] const std::string& operator[](std::size_t index) const { return keys_[index]; }

  private:
    std::vector<std::string> keys_;
};

} // namespace yrt
