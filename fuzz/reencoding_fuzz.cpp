// A UTF-8 document against itself in UTF-8 with a mark, UTF-16 either way,
// UTF-32LE and, where its characters allow, behind windows-1252 and
// ISO 8859-1 declarations: the same result, reason and listing in each.
// Input that is no such document (ill-formed UTF-8, a declaration of its
// own, a first character that would read as a mark) is passed over.
#include "differential_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto why = yrt::check::reencodingMismatch(bytes)) {
        std::fprintf(stderr, "%s\n", why->c_str());
        std::abort();
    }
    return 0;
}
