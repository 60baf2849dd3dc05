#pragma once

#include "utf8.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace yrt {

// How the bytes of one encoding become UTF-8: UTF-16, UTF-32LE and the
// single-byte code pages by our own loops, ASCII taken a block at a time;
// every other encoding through ICU.
enum class ConversionPath : unsigned char { Icu, SingleByte, Utf16Le, Utf16Be, Utf32Le };

// A single-byte code page as ICU reads it: each byte's UTF-8, zero-padded
// to four bytes so that one four-byte copy writes any of them.
struct SingleByteTable {
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<unsigned char, 256> length{};
};

// The table of a page whose bytes read as units: each unit's UTF-8. Units
// must be BMP characters, no surrogates.
SingleByteTable singleByteTableOf(const std::array<char16_t, 256>& units);

// The path for the encoding ICU calls icuName. table receives the table of
// a single-byte code page, built from ICU once for the process, and nullptr
// for every other path.
ConversionPath pathFor(const char* icuName, const SingleByteTable*& table);

// Converts [s, end) through a code page's table and returns the end of what
// it wrote to o, which needs three bytes of room past that. ASCII is copied
// as it is: the table must read every byte below 0x80 as itself.
char* decodeSingleByte(const SingleByteTable& table, const unsigned char* s,
                       const unsigned char* end, char* o);

// UTF-16 and UTF-32LE a piece at a time: the bytes of a unit cut by the end
// of a piece wait for the next, as does a high surrogate for its low half.
// Each piece returns the end of what it wrote to o.
class WideDecoder {
  public:
    // Drops whatever waits: the next piece starts a new text.
    void reset() { *this = WideDecoder(); }

    // last: the text ends with this piece. A high surrogate, a unit cut
    // short, or both at the end give one U+FFFD.
    char* utf16(const unsigned char* s, const unsigned char* end, char* o, bool bigEndian,
                bool last);
    // last: the text ends with this piece. One to three bytes at the end
    // give one U+FFFD.
    char* utf32le(const unsigned char* s, const unsigned char* end, char* o, bool last);

    // Bytes read but not yet written: a unit cut short, and a waiting high
    // surrogate's two.
    [[nodiscard]] std::size_t heldBytes() const {
        return carryLength_ + (wide_.pending() ? kUtf16UnitBytes : 0);
    }

  private:
    static constexpr std::size_t kUtf16UnitBytes = 2;

    std::array<unsigned char, 4> carry_{};
    std::size_t carryLength_ = 0;
    utf8::Utf16ToUtf8 wide_;
};

// The input bytes of the characters of text, which the path's loop gave: a
// code page gives one character a byte, UTF-32 one a unit, UTF-16 one a
// unit or a pair. U+FFFD stands for one unit too; only at the very end of
// the input does it stand for fewer bytes, and text must not reach there.
std::size_t sourceBytesOf(std::string_view text, ConversionPath path);

} // namespace yrt
