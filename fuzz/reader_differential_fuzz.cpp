// Arbitrary bytes through the product reader and the reference reader: both
// load or both fail for the same reason, with the same elements, names and
// first text runs. Converted text is also read in small pieces, so that
// piece ends fall inside tokens.
#include "differential_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const yrt::ReaderOptions pieces{1 + size % 7, false};
    for (const yrt::ReaderOptions& options : {yrt::ReaderOptions{}, pieces}) {
        if (const auto why = yrt::check::readerMismatch(bytes, options)) {
            std::fprintf(stderr, "%s (first piece %zu)\n", why->c_str(), options.firstPiece);
            std::abort();
        }
    }
    return 0;
}
