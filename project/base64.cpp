#include "base64.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace yrt {

namespace {

constexpr std::uint32_t kBad = 0x01000000;

// Four tables, one per place in a group, each giving the character's six
// bits already shifted to where they land in the three output bytes (as a
// little-endian word), or kBad for "=" and every byte outside the alphabet.
// One OR of four lookups then decodes a group and tells whether it needs a
// closer look.
struct DecodeTables {
    std::array<std::uint32_t, 256> place[4];
};

constexpr int sextet(int c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

constexpr DecodeTables kTables = [] {
    DecodeTables tables{};
    for (int c = 0; c < 256; ++c) {
        const int v = sextet(c);
        if (v < 0) {
            for (auto& place : tables.place) {
                place[c] = kBad;
            }
            continue;
        }
        const auto u = static_cast<std::uint32_t>(v);
        // Output bytes: b0 = v0<<2 | v1>>4, b1 = v1<<4 | v2>>2, b2 = v2<<6 | v3.
        tables.place[0][c] = u << 2;
        tables.place[1][c] = (u >> 4) | ((u & 0x0F) << 12);
        tables.place[2][c] = ((u >> 2) << 8) | ((u & 0x03) << 22);
        tables.place[3][c] = u << 16;
    }
    return tables;
}();

inline std::uint32_t group(const unsigned char* in) {
    return kTables.place[0][in[0]] | kTables.place[1][in[1]] | kTables.place[2][in[2]] |
           kTables.place[3][in[3]];
}

// A group with "=" in it, or a bad byte: 1 or 2 bytes, or failure.
std::size_t paddedGroup(const unsigned char* in, unsigned char* out) {
    const int a = sextet(in[0]);
    const int b = sextet(in[1]);
    if (a < 0 || b < 0) {
        return SIZE_MAX;
    }
    if (in[2] == '=' && in[3] == '=') {
        out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
        return 1;
    }
    const int c = sextet(in[2]);
    if (c >= 0 && in[3] == '=') {
        out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
        out[1] = static_cast<unsigned char>(((b & 0x0F) << 4) | (c >> 2));
        return 2;
    }
    return SIZE_MAX;
}

} // namespace

std::size_t decodeBase64Groups(const unsigned char* in, std::size_t length, unsigned char* out) {
    unsigned char* const start = out;
    std::size_t i = 0;
    while (i + 8 <= length) {
        const std::uint32_t x = group(in + i);
        const std::uint32_t y = group(in + i + 4);
        if (((x | y) & kBad) != 0) {
            break; // let the loop below look at each group
        }
        std::memcpy(out, &x, 4);
        std::memcpy(out + 3, &y, 4);
        out += 6;
        i += 8;
    }
    for (; i < length; i += 4) {
        const std::uint32_t x = group(in + i);
        if ((x & kBad) == 0) {
            std::memcpy(out, &x, 4);
            out += 3;
            continue;
        }
        const std::size_t written = paddedGroup(in + i, out);
        if (written == SIZE_MAX) {
            return SIZE_MAX;
        }
        out += written;
    }
    return static_cast<std::size_t>(out - start);
}

Base64Decoder::Base64Decoder(Sink sink) : sink_(std::move(sink)) {}

bool Base64Decoder::flushBlock() {
    const std::size_t whole = filled_ / 4 * 4;
    const std::size_t written = decodeBase64Groups(input_, whole, output_);
    if (written == SIZE_MAX) {
        failed_ = true;
        return false;
    }
    if (written != 0) {
        sink_(std::span<const unsigned char>(output_, written));
    }
    std::memmove(input_, input_ + whole, filled_ - whole);
    filled_ -= whole;
    return true;
}

bool Base64Decoder::feed(std::string_view bytes, bool skipLineEnds) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end && !failed_) {
        std::size_t take = std::min<std::size_t>(kInputBlock - filled_, static_cast<std::size_t>(end - p));
        if (skipLineEnds) {
            // Copy up to the next line end, then pass over it.
            const char* stop = p;
            const char* const limit = p + take;
            while (stop < limit && *stop != '\r' && *stop != '\n') {
                ++stop;
            }
            take = static_cast<std::size_t>(stop - p);
            std::memcpy(input_ + filled_, p, take);
            filled_ += take;
            p = stop;
            while (p < end && (*p == '\r' || *p == '\n')) {
                ++p;
            }
        } else {
            std::memcpy(input_ + filled_, p, take);
            filled_ += take;
            p += take;
        }
        if (filled_ == kInputBlock && !flushBlock()) {
            return false;
        }
    }
    return !failed_;
}

bool Base64Decoder::finish() {
    if (failed_ || filled_ % 4 != 0) {
        failed_ = true;
        return false;
    }
    return flushBlock();
}

bool decodeBase64(std::string_view text, std::string& bytes) {
    std::string decoded;
    decoded.reserve(text.size() / 4 * 3);
    Base64Decoder decoder([&decoded](std::span<const unsigned char> block) {
        decoded.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    if (!decoder.feed(text) || !decoder.finish()) {
        return false;
    }
    bytes = std::move(decoded);
    return true;
}

} // namespace yrt
