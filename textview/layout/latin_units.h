#pragma once

#include "unit_kernels.h"

#include <cstddef>
#include <string_view>

namespace yrt {

// Printable ASCII, U+0020 to U+007E, and the letters of Latin-1 and Latin
// Extended-A, U+00C0 to U+017F but U+00D7 and U+00F7: the characters whose
// rows the view measures itself, and whose line breaks and items it knows
// without Qt. Those letters break and take part in items as an ASCII letter
// does: line-break class AL, script Latin, left to right.
inline bool isPrintableAscii(char16_t unit) {
    return unit >= 0x20 && unit <= 0x7E;
}

constexpr char16_t kLastLatin1Letter = 0xFF;
constexpr char16_t kLastLatinLetter = 0x17F;

constexpr bool isLatinLetter(char16_t unit) {
    return unit >= 0xC0 && unit <= kLastLatinLetter && unit != 0xD7 && unit != 0xF7;
}

// Whether every unit is printable ASCII, by the scan of unit_kernels.h.
inline bool allPrintableAscii(std::u16string_view units) {
    return allUnitsBetween(units, 0x20, 0x7E);
}

} // namespace yrt
