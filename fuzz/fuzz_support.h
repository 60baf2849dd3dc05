#pragma once

#include "byte_buffer.h"
#include "utf8.h"
#include "xml_document.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace yrt::fuzz {

inline ByteBuffer bufferOf(const std::uint8_t* data, std::size_t size) {
    ByteBuffer buffer(size);
    std::memcpy(buffer.data(), data, size);
    buffer.setSize(size);
    return buffer;
}

// A property the fuzzer must never see broken: abort so that it records the
// input as a crash.
inline void require(bool property) {
    if (!property) {
        std::abort();
    }
}

inline bool isValidUtf8(std::string_view text) {
    return utf8::firstInvalid(text) == text.size();
}

} // namespace yrt::fuzz
