#pragma once

#include <unicode/ucnv.h>

#include <array>
#include <cstddef>
#include <optional>

namespace yrt {

// What a table of a single-byte page holds for a byte that the converter
// does not read as one character of its own. The file's declared encoding
// and the ANSI code page of a decoded entry read such a byte differently.
enum class UnmappedByte : unsigned char {
    // The converter's answer stands, substitutes included (a substituting
    // converter gives U+FFFD); a byte that gives other than one unit means
    // the encoding has no table.
    AsConverterReads,
    // The character of the byte's own number, as Windows reads 0x81 in 1252:
    // so reads a byte that gives other than one unit, fails, or gives ICU's
    // substitute (U+FFFD, or U+001A for any byte but 0x1A).
    AsItsNumber,
};

// Each of the 256 bytes read alone through converter, from a reset state;
// nothing when unmapped is AsConverterReads and a byte gives other than one
// unit.
std::optional<std::array<char16_t, 256>> readEachByte(UConverter* converter, UnmappedByte unmapped);

// Reads count bytes through converter from a reset state, flushing, into
// out, which has room for room units: the units written, 0 when ICU fails.
std::size_t readBytes(UConverter* converter, const char* bytes, std::size_t count, UChar* out,
                      std::size_t room);

} // namespace yrt
