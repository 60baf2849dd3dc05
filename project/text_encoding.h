#pragma once

#include "byte_buffer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace yrt {

// An encoding a project file may be written in. UTF-8 is read as it stands;
// every other one is converted to UTF-8 by ICU.
struct Encoding {
    enum class Kind : unsigned char { Utf8, Converted };

    Kind kind = Kind::Utf8;
    const char* icuName = nullptr; // for Converted
    std::size_t unitWidth = 1;     // bytes of one ASCII character
    bool stateful = false;         // shifts between character sets (ISO-2022-JP)

    static Encoding utf8() { return {}; }
    static Encoding converted(const char* icuName, std::size_t unitWidth = 1,
                              bool stateful = false) {
        return {Kind::Converted, icuName, unitWidth, stateful};
    }
    [[nodiscard]] bool sameAs(const Encoding& other) const;
};

struct ByteOrderMark {
    Encoding encoding;
    std::size_t length = 0;
    bool bigEndian = false;
};

// Tests, in this order, for FF FE 00 00 (UTF-32LE), FF FE (UTF-16LE),
// FE FF (UTF-16BE) and EF BB BF (UTF-8); no mark means UTF-8.
ByteOrderMark detectByteOrderMark(std::string_view bytes);

// The encoding that an XML declaration's encoding name selects, compared
// without regard to case; nothing for a name outside the table. "utf-16"
// follows the byte order of the file's mark, little-endian without one.
std::optional<Encoding> encodingForDeclaredName(std::string_view name, bool markIsBigEndian);

// Every declared name the reader knows, with the ICU converter it uses.
struct DeclaredEncoding {
    std::string_view name;
    const char* icuName; // nullptr for UTF-8, which needs no converter
};
std::span<const DeclaredEncoding> declaredEncodings();

// Converts bytes of one encoding to UTF-8 a piece at a time, appending to a
// buffer, so that a reader can stop early without converting the rest. A
// character split between two pieces is kept for the next.
class IncrementalConverter {
public:
    IncrementalConverter(std::string_view bytes, const Encoding& encoding);
    ~IncrementalConverter();
    IncrementalConverter(const IncrementalConverter&) = delete;
    IncrementalConverter& operator=(const IncrementalConverter&) = delete;

    // No input byte gives more than this many UTF-8 bytes, pending ones included.
    static constexpr std::size_t kMaxGrowth = 3;

    // Converts up to rawBytes more input bytes and appends their UTF-8 to
    // out, which needs room for kMaxGrowth * rawBytes + 8 more bytes.
    void convert(std::size_t rawBytes, ByteBuffer& out);
    [[nodiscard]] bool finished() const { return finished_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    bool finished_ = false;
};

// Converts bytes to UTF-8. A byte sequence that is invalid in the encoding
// becomes U+FFFD, so the result is always valid UTF-8. Throws std::bad_alloc
// when memory runs out and std::runtime_error when ICU cannot open the
// converter.
ByteBuffer convertToUtf8(std::string_view bytes, const Encoding& encoding);

// How many of the bytes, converted from their start, give exactly the first
// utf8Length bytes of convertToUtf8's result; utf8Length must end right
// after an ASCII character of the converted text.
std::size_t sourceLengthOf(std::string_view bytes, const Encoding& encoding,
                           std::size_t utf8Length);

} // namespace yrt
