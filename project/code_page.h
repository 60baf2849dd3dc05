#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct UConverter;

namespace yrt {

// The system's ANSI code page, as the decoded bytes of an entry are read:
// one of the Windows code pages 874, 932, 936, 949, 950 and 1250 to 1258.
// Single-byte pages read through a 256-entry table built once (a byte the
// page leaves undefined reads as the character of the same number, as
// Windows reads 0x81 in 1252); double-byte pages through ICU.
class CodePage {
  public:
    // Throws std::invalid_argument for a number outside the list above.
    explicit CodePage(int number);

    [[nodiscard]] int number() const { return number_; }
    [[nodiscard]] bool singleByte() const { return converterName_ == nullptr; }

    // The code page Windows uses as the ANSI code page for a POSIX locale
    // name such as "cs_CZ.UTF-8" or "sr_RS@latin"; 1252 for every language
    // not in the table and for C and POSIX.
    static int numberForLocale(std::string_view locale);

    // The user's locale from LC_ALL, else LC_CTYPE, else LANG.
    static int systemNumber();

    // Reads bytes as text, block by block: a double-byte character split
    // between two blocks is kept for the next.
    class Reader {
      public:
        explicit Reader(const CodePage& page);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // Appends the UTF-16 text of bytes to out, which must have room for
        // bytes.size() + 1 more units; returns the units written.
        std::size_t read(std::span<const unsigned char> bytes, bool last, char16_t* out);

      private:
        const CodePage& page_;
        UConverter* converter_ = nullptr;
    };

    // The whole of bytes as UTF-16 text.
    [[nodiscard]] std::u16string toUtf16(std::string_view bytes) const;

  private:
    int number_;
    const char* converterName_ = nullptr;
    std::array<char16_t, 256> table_{};
    bool asciiAsIs_ = false; // bytes below 0x80 read as themselves
};

} // namespace yrt
