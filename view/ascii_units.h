#pragma once

#include "unit_kernels.h"

#include <cstddef>
#include <string_view>

namespace yrt {

// Printable ASCII, U+0020 to U+007E: the characters whose rows the view
// measures itself, and whose line breaks and items it knows without Qt.
inline bool isPrintableAscii(char16_t unit) {
    return unit >= 0x20 && unit <= 0x7E;
}

// Whether every unit is printable ASCII, by the scan of unit_kernels.h.
inline bool allPrintableAscii(std::u16string_view units) {
    return allUnitsBetween(units, 0x20, 0x7E);
}

} // namespace yrt
