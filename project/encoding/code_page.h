#pragma once

#include "builtin_converters.h"
#include "icu_converter.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace yrt {

// The ANSI code page to use and, when YRT_CODE_PAGE named none we read, the
// value it held, for the program to tell about.
struct CodePageChoice {
    int number = 1252;
    std::optional<std::string> ignored;
};

// The system's ANSI code page, as the decoded bytes of an entry are read:
// one of the Windows code pages 874, 932, 936, 949, 950, 1250 to 1258 and
// 65001 (UTF-8). Single-byte pages read through a 256-entry table built once
// (a byte the page leaves undefined reads as the character of the same
// number, as Windows reads 0x81 in 1252); double-byte pages through ICU;
// UTF-8 by our own decoder, with one U+FFFD for each maximal subpart of an
// ill-formed sequence, as utf8::repair does.
class CodePage {
  public:
    // Throws std::invalid_argument for a number outside the list above.
    explicit CodePage(int number);

    [[nodiscard]] int number() const { return number_; }
    [[nodiscard]] bool singleByte() const { return kind_ == Kind::SingleByte; }

    // Whether the constructor takes this number.
    static bool supported(int number);

    // The environment variable that sets the ANSI code page, ahead of the
    // locale, for the viewer and yrtcat alike.
    static constexpr const char* kVariable = "YRT_CODE_PAGE";

    // The ANSI code page for a value of YRT_CODE_PAGE: the number it names
    // when that is a supported code page written in decimal digits, else
    // systemNumber() with the value ignored. nullptr and "" stand for an
    // unset variable: the locale decides, and nothing is ignored.
    static CodePageChoice choose(const char* variableValue);

    // choose() with the value the environment holds now.
    static CodePageChoice fromEnvironment();

    // The code page Windows uses as the ANSI code page for a POSIX locale
    // name such as "cs_CZ.UTF-8" or "sr_RS@latin"; 1252 for every language
    // not in the table and for C and POSIX.
    static int numberForLocale(std::string_view locale);

    // The user's locale from LC_ALL, else LC_CTYPE, else LANG.
    static int systemNumber();

    // Reads bytes as text, block by block: a double-byte character or a
    // UTF-8 sequence split between two blocks is kept for the next.
    class Reader {
      public:
        explicit Reader(const CodePage& page);
        ~Reader() = default;
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // Units read() may write past one a byte: a character of the last
        // block kept back and completed by this one.
        static constexpr std::size_t kExtraUnits = 1;

        // Appends the UTF-16 text of bytes to out, which must have room for
        // bytes.size() + kExtraUnits more units; returns the units written.
        std::size_t read(std::span<const unsigned char> bytes, bool last, char16_t* out);

      private:
        std::size_t readUtf8(std::span<const unsigned char> bytes, bool last, char16_t* out);

        const CodePage& page_;
        Converter converter_; // double-byte pages only
        // UTF-8: the start of a sequence the last block cut off.
        std::array<unsigned char, 4> pending_{};
        std::size_t pendingSize_ = 0;
    };

    // A single-byte page's character for a byte, as Reader reads it.
    [[nodiscard]] char16_t unitOfByte(unsigned char byte) const { return table_[byte]; }
    // The same characters in UTF-8, for decodeSingleByte; nullptr for a page
    // that is not single-byte or does not read ASCII as itself.
    [[nodiscard]] const SingleByteTable* utf8Table() const {
        return asciiAsIs_ ? utf8Table_.get() : nullptr;
    }

  private:
    enum class Kind : unsigned char { SingleByte, DoubleByte, Utf8 };

    int number_;
    Kind kind_ = Kind::SingleByte;
    const char* converterName_ = nullptr;
    std::array<char16_t, 256> table_{};
    std::shared_ptr<const SingleByteTable> utf8Table_; // single-byte pages only
    bool asciiAsIs_ = false;                           // bytes below 0x80 read as themselves
};

} // namespace yrt
