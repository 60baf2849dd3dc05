#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace yrt {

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
    static constexpr std::size_t kInputBlock = 69'984; // 17,496 groups
    static constexpr std::size_t kOutputBlock = kInputBlock / 4 * 3;

    using Sink = std::function<void(std::span<const unsigned char>)>;

    explicit Base64Decoder(Sink sink);

    // Feeds payload bytes; with skipLineEnds, CR and LF bytes are passed
    // over. Returns false once the payload has failed.
    bool feed(std::string_view bytes, bool skipLineEnds = false);

    // Ends the payload: false when it failed or its length is no multiple of 4.
    bool finish();

  private:
    bool flushBlock();

    Sink sink_;
    unsigned char input_[kInputBlock + 8];
    unsigned char output_[kOutputBlock + 8];
    std::size_t filled_ = 0;
    bool failed_ = false;
};

// Decodes a whole Base64 text into bytes. On failure, bytes is left as it was.
bool decodeBase64(std::string_view text, std::string& bytes);

// The decoding kernel alone: decodes groups of four from in to out and
// returns the bytes written, or SIZE_MAX when a group fails. length must be
// a multiple of 4; out needs room for length / 4 * 3 + 1 bytes.
std::size_t decodeBase64Groups(const unsigned char* in, std::size_t length, unsigned char* out);

} // namespace yrt
