#include "base64_size.h"

#include <array>

namespace yrt {

namespace {

enum Kind : unsigned char { kBad, kValue, kPad, kLineEnd };

constexpr std::array<Kind, 256> kKinds = [] {
    std::array<Kind, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        const bool value = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '+' || c == '/';
        kinds[static_cast<std::size_t>(c)] = value ? kValue : kBad;
    }
    kinds['='] = kPad;
    kinds['\r'] = kLineEnd;
    kinds['\n'] = kLineEnd;
    return kinds;
}();

// Whether sixteen bytes are all alphabet characters: the common run of a
// payload, taken in one step, without a branch a byte.
bool allValues(const char* bytes) {
    unsigned notValue = 0;
    for (int at = 0; at < 16; ++at) {
        notValue |= static_cast<unsigned>(kKinds[static_cast<unsigned char>(bytes[at])] != kValue);
    }
    return notValue == 0;
}

// The bytes one group of four kinds gives, or -1 when the decoder fails it:
// "=" only in the last place, or in the last two.
constexpr int groupBytes(const std::array<Kind, 4>& group) {
    if (group[0] != kValue || group[1] != kValue) {
        return -1;
    }
    if (group[2] == kPad) {
        return group[3] == kPad ? 1 : -1;
    }
    if (group[2] != kValue) {
        return -1;
    }
    if (group[3] == kPad) {
        return 2;
    }
    return group[3] == kValue ? 3 : -1;
}

} // namespace

std::optional<std::size_t> decodedSize(std::string_view payload, bool skipLineEnds,
                                       std::size_t every,
                                       const std::function<void(const PayloadMark&)>& mark) {
    std::size_t decoded = 0;
    std::size_t characters = 0; // payload characters so far, line ends not counted
    std::array<Kind, 4> group{};
    std::size_t filled = 0;
    for (std::size_t at = 0; at < payload.size(); ++at) {
        // Sixteen values from a group's start make four whole groups, twelve
        // bytes, when no piece starts inside them or at their first.
        while (filled == 0 && at + 16 <= payload.size() &&
               (every == 0 || (characters % every + 16 <= every &&
                               (characters % every != 0 || characters == 0))) &&
               allValues(payload.data() + at)) {
            at += 16;
            characters += 16;
            decoded += 12;
        }
        if (at == payload.size()) {
            break;
        }
        const Kind kind = kKinds[static_cast<unsigned char>(payload[at])];
        if (kind == kLineEnd && skipLineEnds) {
            continue;
        }
        if (kind == kBad || kind == kLineEnd) {
            return std::nullopt;
        }
        if (every != 0 && characters != 0 && characters % every == 0) {
            mark({at, decoded});
        }
        ++characters;
        group[filled++] = kind;
        if (filled == 4) {
            const int bytes = groupBytes(group);
            if (bytes < 0) {
                return std::nullopt;
            }
            decoded += static_cast<std::size_t>(bytes);
            filled = 0;
        }
    }
    if (filled != 0) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<std::size_t> decodedSize(std::string_view payload, bool skipLineEnds) {
    return decodedSize(payload, skipLineEnds, 0, {});
}

} // namespace yrt
