#pragma once

#include "icu_converter.h"
#include "utf8.h"

#include <unicode/ucnv.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace yrt {

// An ICU converter whose invalid input reads as our one rule says: an
// invalid or unmapped byte sequence becomes one U+FFFD, whatever substitute
// the converter would pick by itself, and an ISO-2022-JP shift with no
// character after it gives nothing. Throws std::runtime_error when ICU has
// no such converter.
Converter openSubstitutingConverter(const char* icuName);

// Bytes through an ICU converter into UTF-8, a piece at a time. ICU writes
// a chunk of UTF-16 at a time; the input offset of every unit of the last
// call that wrote any is kept, so that where a character ended in the input
// can be told afterwards.
class IcuConversion {
  public:
    IcuConversion();
    ~IcuConversion();
    IcuConversion(const IcuConversion&) = delete;
    IcuConversion& operator=(const IcuConversion&) = delete;

    // Starts on the input of converter from its first byte; what the last
    // start left is dropped.
    void start(UConverter* converter);

    // Converts [s, end), the next piece of input, and writes its UTF-8 at o;
    // returns the end of what it wrote. Throws std::length_error when that
    // would pass limit, std::runtime_error when ICU fails. last: the input
    // ends with this piece.
    char* convert(UConverter* converter, std::string_view input, const char* s, const char* end,
                  char* o, char* limit, bool last);

    // How many bytes of input gave the first utf8Length bytes of the UTF-8
    // written since start(), which end right after an ASCII character of
    // unitWidth bytes; produced is all that was written. The offsets of the
    // last call tell at once when that character ends what was written;
    // otherwise the input is converted again up to it. Ends the conversion.
    std::size_t sourceLengthOf(UConverter* converter, std::string_view input,
                               std::size_t utf8Length, std::size_t produced, std::size_t unitWidth);

  private:
    template <class Take>
    void through(UConverter* converter, const char* s, const char* end, bool flush, Take&& take);
    std::size_t recount(UConverter* converter, std::string_view input, std::size_t utf8Length,
                        std::size_t unitWidth);

    utf8::Utf16ToUtf8 toUtf8_;
    std::unique_ptr<UChar[]> chunk_;
    std::unique_ptr<int32_t[]> offsets_;
    std::size_t lastCallStart_ = 0;
    std::size_t lastCallUnits_ = 0;
};

} // namespace yrt
