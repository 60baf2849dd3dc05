#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace yrt {

// The number of bytes a payload decodes to, told from the Base64 alone: its
// characters are checked by the decoder's rules (base64.h) and the groups
// counted, three bytes a group less one for each "=", but nothing is
// decoded. Nothing when the decoder would fail on the payload. With
// skipLineEnds, CR and LF bytes are passed over as the decoder passes them.
std::optional<std::size_t> decodedSize(std::string_view payload, bool skipLineEnds = false);

// Where a payload's pieces begin: every `every` payload characters (a
// multiple of 4, line ends not counted), the offset of the piece's first
// character in the text as given and the number of bytes decoded before it.
// Lets a reader decode a piece in the middle without the ones before it.
struct PayloadMark {
    std::size_t textOffset = 0;
    std::size_t decodedOffset = 0;
};

// decodedSize, calling mark for the start of every piece after the first.
std::optional<std::size_t> decodedSize(std::string_view payload, bool skipLineEnds,
                                       std::size_t every,
                                       const std::function<void(const PayloadMark&)>& mark);

} // namespace yrt
