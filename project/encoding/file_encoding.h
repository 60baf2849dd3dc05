#pragma once

#include <cstddef>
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

} // namespace yrt
