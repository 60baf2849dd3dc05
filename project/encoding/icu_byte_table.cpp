/*
 * Builds a table of the character each single byte gives through an ICU converter, resetting it
 * before every byte so that none affects the next.
 */
#include "icu_byte_table.h"

namespace yrt {

std::size_t readBytes(UConverter* converter, const char* bytes, std::size_t count, UChar* out,
                      std::size_t room) {
    ucnv_resetToUnicode(converter);
    UErrorCode status = U_ZERO_ERROR;
    UChar* target = out;
    // Flushing makes a lone lead byte count as cut short instead of waiting for more.
    ucnv_toUnicode(converter, &target, out + room, &bytes, bytes + count, nullptr, 1, &status);
    return U_FAILURE(status) ? std::size_t{0} : static_cast<std::size_t>(target - out);
}

std::optional<std::array<char16_t, 256>> readEachByte(UConverter* converter,
                                                      UnmappedByte unmapped) {
    std::array<char16_t, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        const char in = static_cast<char>(byte);
        std::array<UChar, 4> units{};
        const bool one = readBytes(converter, &in, 1, units.data(), units.size()) == 1;
        if (unmapped == UnmappedByte::AsConverterReads) {
            if (!one) {
                return std::nullopt;
            }
            table[byte] = units[0];
            continue;
        }
        // U+001A is also a substitute, except for byte 1A itself. A byte 81 read as U+FFFD is
        // stored as U+0081.
        const bool substitute = units[0] == 0xFFFD || (units[0] == 0x1A && byte != 0x1A);
        table[byte] = one && !substitute ? units[0] : static_cast<char16_t>(byte);
    }
    return table;
}

} // namespace yrt
