#pragma once

// Text in another encoding converted to UTF-8 in one piece, by the reader's
// own converter: for tests that hold the reader's piecewise conversion, or a
// reading of their own, against the whole conversion.

#include "byte_buffer.h"
#include "incremental_converter.h"

#include <cstring>
#include <string_view>

namespace yrt {

// The result is always valid UTF-8. Throws std::bad_alloc when memory runs
// out and std::runtime_error when ICU cannot open the converter.
inline ByteBuffer convertToUtf8(std::string_view bytes, const Encoding& encoding) {
    ByteBuffer out(IncrementalConverter::outputRoom(bytes.size()));
    if (encoding.kind == Encoding::Kind::Utf8) {
        if (!bytes.empty()) {
            std::memcpy(out.data(), bytes.data(), bytes.size());
        }
        out.setSize(bytes.size());
        return out;
    }
    IncrementalConverter converter(bytes, encoding);
    converter.convert(bytes.size(), out);
    return out;
}

} // namespace yrt
