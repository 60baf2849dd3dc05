/*
 * Checks UTF-8 against the well-formed ranges, and builds on that one check to find the first bad
 * byte and to mend a string in place. The scan and the repair both step by the length the check
 * returns, so they agree on what is ill-formed. The conversion from UTF-16 is separate and runs
 * through the converter class of the header.
 */
#include "utf8.h"

#include <cstring>

namespace yrt::utf8 {

// text must not be empty, as its first byte is read unasked.
std::size_t sequenceLength(std::string_view text, std::size_t& maximalSubpart) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const unsigned char lead = s[0];
    maximalSubpart = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            // A smaller second byte would be an overlong form: E0 9F BF would spell U+07FF, which
            // takes two bytes.
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            // F4 8F BF BF is U+10FFFF, the last code point.
            high = 0x8F;
        }
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= n) {
            return 0;
        }
        const unsigned char c = s[i];
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (c < lo || c > hi) {
            return 0;
        }
        // Counts only bytes that fit so far: E2 82 41 returns 0 with 2 here, and the 41 is read
        // afresh as a character.
        maximalSubpart = i + 1;
    }
    return length;
}

std::size_t firstInvalid(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, 8);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t length = sequenceLength(text.substr(i), subpart);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return n;
}

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    // Three bytes a unit are enough: a surrogate pair takes four for its two units.
    out.resize(text.size() * 3);
    Utf16ToUtf8 converter;
    std::size_t length = converter.convert(text.data(), text.size(), out.data());
    length += converter.finish(out.data() + length);
    out.resize(length);
    return out;
}

void repair(std::string& text) {
    std::size_t bad = firstInvalid(text);
    if (bad == text.size()) {
        return;
    }
    std::string fixed;
    fixed.reserve(text.size() + 16);
    fixed.append(text, 0, bad);
    std::size_t i = bad;
    while (i < text.size()) {
        std::size_t subpart = 0;
        const std::size_t length = sequenceLength(std::string_view(text).substr(i), subpart);
        // subpart is at least 1, so the loop moves on.
        if (length == 0) {
            append(fixed, kReplacement);
            i += subpart;
        } else {
            fixed.append(text, i, length);
            i += length;
        }
    }
    text = std::move(fixed);
}

} // namespace yrt::utf8
