#pragma once

#include <unicode/ucnv.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace yrt {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// An ICU converter, closed when it goes.
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Opens ICU's converter named icuName, with ICU's own substitution for what
// it cannot read. Throws std::runtime_error, "No converter for " what and
// the name, when ICU has none.
inline Converter openConverter(const char* icuName, std::string_view what) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(icuName, &status));
    // U_AMBIGUOUS_ALIAS_WARNING is a warning, not a failure.
    if (U_FAILURE(status) || !converter) {
        std::string message = "No converter for ";
        message.append(what).append(" ").append(icuName);
        throw std::runtime_error(message);
    }
    return converter;
}

} // namespace yrt
