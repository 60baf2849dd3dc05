// The block decoder against a plain decoder written out here, one group at a
// time; also fed in random-sized pieces with line ends to skip.
#include "base64.h"
#include "fuzz_support.h"

#include <string>

namespace {

int sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool plainDecode(const std::string& text, std::string& out) {
    if (text.size() % 4 != 0) {
        return false;
    }
    std::string result;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const auto* g = reinterpret_cast<const unsigned char*>(text.data() + i);
        const int a = sextet(g[0]);
        const int b = sextet(g[1]);
        if (a < 0 || b < 0)
            return false;
        result += static_cast<char>((a << 2) | (b >> 4));
        if (g[2] == '=' && g[3] == '=')
            continue;
        const int c = sextet(g[2]);
        if (c < 0)
            return false;
        result += static_cast<char>(((b & 15) << 4) | (c >> 2));
        if (g[3] == '=')
            continue;
        const int d = sextet(g[3]);
        if (d < 0)
            return false;
        result += static_cast<char>(((c & 3) << 6) | d);
    }
    out = result;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string expected = "unset";
    std::string ours = "unset";
    const bool expectedOk = plainDecode(text, expected);
    yrt::fuzz::require(yrt::decodeBase64(text, ours) == expectedOk);
    yrt::fuzz::require(ours == expected);

    // The same text with line ends passed over, fed in pieces.
    std::string withoutLineEnds;
    for (const char c : text) {
        if (c != '\r' && c != '\n')
            withoutLineEnds += c;
    }
    std::string plainResult = "unset";
    const bool plainOk = plainDecode(withoutLineEnds, plainResult);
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
