// The block decoder against the tests' plain reference decoder, one group at
// a time; also fed in random-sized pieces with line ends to skip.
#include "../tests/core/base64_text.h"
#include "../tests/reference/reference_base64.h"
#include "base64.h"
#include "fuzz_support.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string expected = "unset";
    std::string ours = "unset";
    const bool expectedOk = yrt::reference::decodeBase64(text, expected);
    yrt::fuzz::require(yrt::test::decodeBase64(text, ours) == expectedOk);
    yrt::fuzz::require(ours == expected);

    // The same text with line ends passed over, fed in pieces.
    std::string withoutLineEnds;
    for (const char c : text) {
        if (c != '\r' && c != '\n')
            withoutLineEnds += c;
    }
    std::string plainResult = "unset";
    const bool plainOk = yrt::reference::decodeBase64(withoutLineEnds, plainResult);
    std::string pieces;
    yrt::Base64Decoder decoder([&pieces](std::span<const unsigned char> block) {
        pieces.append(reinterpret_cast<const char*>(block.data()), block.size());
    });
    bool ok = true;
    std::size_t at = 0;
    std::size_t step = size == 0 ? 1 : data[0] % 13 + 1;
    while (ok && at < text.size()) {
        const std::size_t take = std::min(step, text.size() - at);
        ok = decoder.feed(std::string_view(text).substr(at, take), true);
        at += take;
        step = step * 7 % 29 + 1;
    }
    ok = ok && decoder.finish();
    yrt::fuzz::require(ok == plainOk);
    if (ok) {
        yrt::fuzz::require(pieces == plainResult);
    }
    return 0;
}
