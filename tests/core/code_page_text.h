#pragma once

// Bytes read in a code page in one call, through the product's reader in a
// single block.

#include "code_page.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace yrt::test {

// The whole of bytes as UTF-16 text.
inline std::u16string toUtf16(const CodePage& page, std::string_view bytes) {
    std::u16string text(bytes.size() + CodePage::Reader::kExtraUnits, u'\0');
    CodePage::Reader reader(page);
    const std::size_t units = reader.read(
        {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, true, text.data());
    text.resize(units);
    return text;
}

} // namespace yrt::test
