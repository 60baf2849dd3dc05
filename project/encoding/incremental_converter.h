#pragma once

#include "byte_buffer.h"
#include "file_encoding.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>

namespace yrt {

// Converts bytes to UTF-8 a piece at a time, appending to a buffer, so that
// a reader can stop early without converting the rest. A character split
// between two pieces is kept for the next. One converter serves a whole
// parse: start() moves it on to the next run of bytes, in the same encoding
// or another, and keeps what it opened for every encoding it met, so that a
// switch of encoding allocates nothing after the first one to that encoding.
//
// UTF-16, UTF-32 and the single-byte code pages are converted by our own
// loops, with ASCII taken sixteen bytes at a time; the code pages by tables
// taken from ICU. The rest goes through ICU. Either way the result is ICU's,
// with our one rule for what ICU reports as invalid: an invalid or unmapped
// byte sequence becomes one U+FFFD, and an ISO-2022-JP shift with no
// character after it (which ICU reports too) gives nothing.
class IncrementalConverter {
  public:
    IncrementalConverter();
    IncrementalConverter(std::string_view bytes, const Encoding& encoding);
    ~IncrementalConverter();
    IncrementalConverter(const IncrementalConverter&) = delete;
    IncrementalConverter& operator=(const IncrementalConverter&) = delete;

    // No input byte gives more than this many UTF-8 bytes, pending ones included.
    static constexpr std::size_t kMaxGrowth = 3;

    // Room convert() needs past kMaxGrowth bytes a byte of its piece. A
    // piece may write what bytes of the last one still owe: a U+FFFD for a
    // high surrogate left waiting, besides the character that follows, or
    // one for a unit cut short at the end. The single-byte loop writes every
    // character as a four-byte copy, up to three bytes past its end.
    static constexpr std::size_t kOutputSlack = 8;

    // rawBytes * kMaxGrowth + slack, the room for converting rawBytes in
    // one buffer; throws std::bad_alloc where that cannot be counted.
    static std::size_t outputRoom(std::size_t rawBytes, std::size_t slack = kOutputSlack) {
        if (rawBytes > (SIZE_MAX - slack) / kMaxGrowth) {
            throw std::bad_alloc();
        }
        return rawBytes * kMaxGrowth + slack;
    }

    // Starts converting bytes, which encoding (a converted one) encodes,
    // from their first; what was left of the last start is dropped. Throws
    // std::runtime_error when ICU cannot open the converter.
    //
    // mayReuseInput: the bytes lie in a mapping of their own (a ByteBuffer)
    // that nothing reads once they are converted, except from the end of a
    // declaration in the last piece on. Whole pages of them already
    // converted may then be moved to the output buffer, to be written over;
    // where they were, the bytes read as zeros.
    void start(std::string_view bytes, const Encoding& encoding, bool mayReuseInput = false);

    // Converts up to rawBytes more input bytes and appends their UTF-8 to
    // out, which needs outputRoom(rawBytes) more bytes of room.
    void convert(std::size_t rawBytes, ByteBuffer& out);
    [[nodiscard]] bool finished() const;
    // How many input bytes, from the first given to start(), were taken.
    [[nodiscard]] std::size_t consumed() const;

    // How many of the next rawBytes input bytes run up to the end of the
    // first "?>" among them, as the encoding writes it (in ISO-2022-JP with
    // any escape sequences between the two); rawBytes when there is none. A
    // piece that ends there ends where an XML declaration may, so that
    // little is converted past a switch of encoding. Only a guess at
    // where to stop: a piece may end anywhere.
    [[nodiscard]] std::size_t bytesThroughDeclarationEnd(std::size_t rawBytes) const;

    // How many input bytes, from the first given to start(), gave
    // converted, a start of the UTF-8 appended since, which must end right
    // after an ASCII character. Our own loops count its characters from the
    // start of the last piece; through ICU, the offsets ICU gave tell at
    // once when the character ends the last piece, and otherwise the bytes
    // are converted again up to it. Ends the conversion: start() comes next.
    std::size_t sourceLengthOf(std::string_view converted);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace yrt
