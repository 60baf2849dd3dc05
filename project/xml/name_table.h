#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace yrt {

// The element names of one document, each kept once. A document names its
// elements with a handful of names, so walks that compare names read them
// from here, hot in the cache, instead of from wherever each start tag lies
// in a file of hundreds of megabytes. Each name is followed by ">", so that
// it reads like a name in a start tag.
class NameTable {
  public:
    // Where the name is kept, added if new; nullptr for a name that is not
    // kept (a long one, or one whose hash collides too often), which the
    // caller then leaves where it lies.
    const char* intern(std::string_view name);

    void clear();

  private:
    struct Slot {
        const char* name = nullptr;
        std::uint32_t length = 0;
        std::uint32_t hash = 0;
    };

    const char* store(std::string_view name);
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkUsed_ = 0;
};

} // namespace yrt
