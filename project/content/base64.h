#pragma once

#include "instruction_set.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace yrt {

// Bytes the Base64 kernel may write past what it decodes: a group's three
// bytes are stored as one four-byte word.
inline constexpr std::size_t kBase64OutputSlack = 1;

// Base64 as project files carry it: the standard alphabet only, the length a
// multiple of four, any other byte fails the whole decoding wherever it
// stands. A padded group ("xx==" one byte, "xxx=" two) may stand anywhere,
// so two Base64 texts one after the other decode in sequence; the bits a
// padded group leaves over are ignored. "=" in the first two places of a
// group, or in the third before a fourth that is not "=", fails.
//
// The payload goes through in blocks of kInputBlock bytes, each decoded into
// a fixed output block that is then handed to the sink; the block size
// changes nothing in the result.
class Base64Decoder {
  public:
    // 17,496 groups of four characters, which decode to at most 52,488 bytes
    // (kOutputBlock). The decoder's working memory is these two blocks,
    // whatever the payload's length. A multiple of 4, so that no group is
    // split between two blocks and where blocks begin never changes the
    // result; a multiple of 16 too, so that a block is whole vectors of the
    // SIMD kernel.
    static constexpr std::size_t kInputBlock = 69'984;
    static constexpr std::size_t kOutputBlock = kInputBlock / 4 * 3;
    static_assert(kInputBlock % 4 == 0 && kInputBlock % 16 == 0);
    static_assert(kOutputBlock == 52'488);

    using Sink = std::function<void(std::span<const unsigned char>)>;

    // isa: the instruction set the groups are decoded with, SSSE3 sixteen
    // characters at a time (the scalar loop taking what is left), else a
    // group at a time; both give the same result.
    explicit Base64Decoder(Sink sink, Isa isa = detectedIsa());

    // Feeds payload bytes; with skipLineEnds, CR and LF bytes are passed
    // over. Returns false once the payload has failed.
    bool feed(std::string_view bytes, bool skipLineEnds = false);

    // Ends the payload: false when it failed or its length is no multiple of 4.
    bool finish();

  private:
    bool flushBlock();

    Sink sink_;
    Isa isa_;
    // The kernel reads nothing past the characters it is given, and writes
    // up to kBase64OutputSlack bytes past what they decode to.
    unsigned char input_[kInputBlock];
    unsigned char output_[kOutputBlock + kBase64OutputSlack];
    std::size_t filled_ = 0;
    bool failed_ = false;
};

// The decoding kernel alone: decodes groups of four from in to out and
// returns the bytes written, or SIZE_MAX when a group fails. length must be
// a multiple of 4; out needs room for length / 4 * 3 + kBase64OutputSlack
// bytes.
std::size_t decodeBase64Groups(const unsigned char* in, std::size_t length, unsigned char* out,
                               Isa isa = detectedIsa());

// What a Base64 text decodes to, in bytes, by the rules of Base64Decoder,
// worked out from the text alone: every byte is looked at (one outside the
// alphabet fails the decoding wherever it stands, so no shortcut can be
// exact), none is decoded or written. With skipLineEnds, CR and LF bytes are
// passed over, as Base64Decoder::feed passes them. Nothing when the text
// does not decode: then there is no size to tell.
std::optional<std::size_t> decodedSize(std::string_view base64, bool skipLineEnds = false);

} // namespace yrt
