#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace yrt::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// Writes the UTF-8 form of a code point (at most 4 bytes) and returns its
// length. The caller passes only Unicode scalar values.
inline std::size_t encode(char32_t code, char* out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

inline void append(std::string& out, char32_t code) {
    char bytes[4];
    out.append(bytes, encode(code, bytes));
}

// UTF-16 to UTF-8 a unit at a time: a surrogate pair becomes one character,
// an unpaired surrogate U+FFFD. A high surrogate waits for the next unit, so
// that a pair cut between two runs of units still joins.
class Utf16ToUtf8 {
  public:
    // One unit; returns the end of what was written (at most six bytes: a
    // U+FFFD for a high surrogate left waiting, then the unit's own).
    char* put(char32_t unit, char* o) {
        if (pendingHigh_ != 0) {
            const char32_t high = pendingHigh_;
            pendingHigh_ = 0;
            if (isLowSurrogate(unit)) {
                return o + encode(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), o);
            }
            o += encode(kReplacement, o);
        }
        if (isHighSurrogate(unit)) {
            pendingHigh_ = unit;
            return o;
        }
        return o + encode(isLowSurrogate(unit) ? kReplacement : unit, o);
    }

    // A run of units; returns the bytes written, at most three a unit
    // (counting the units of earlier runs that wrote nothing).
    std::size_t convert(const char16_t* units, std::size_t count, char* out) {
        char* o = out;
        std::size_t i = 0;
        while (i < count) {
            // Runs of ASCII, the most of most texts, a byte a unit.
            if (pendingHigh_ == 0) {
                while (i < count && units[i] < 0x80) {
                    *o++ = static_cast<char>(units[i++]);
                }
                if (i == count) {
                    break;
                }
            }
            o = put(units[i++], o);
        }
        return static_cast<std::size_t>(o - out);
    }

    [[nodiscard]] bool pending() const { return pendingHigh_ != 0; }

    // The end of the units: a high surrogate still waiting becomes U+FFFD.
    // Returns the bytes written.
    std::size_t finish(char* out) {
        if (pendingHigh_ == 0) {
            return 0;
        }
        pendingHigh_ = 0;
        return encode(kReplacement, out);
    }

  private:
    static constexpr bool isHighSurrogate(char32_t unit) {
        return unit >= 0xD800 && unit <= 0xDBFF;
    }
    static constexpr bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

    char32_t pendingHigh_ = 0;
};

// Length of the well-formed UTF-8 sequence at the start of text, or 0 when
// it is ill-formed there; for an ill-formed start, maximalSubpart receives
// the length of the maximal subpart that one U+FFFD replaces.
std::size_t sequenceLength(std::string_view text, std::size_t& maximalSubpart);

// Index of the first byte that starts an ill-formed sequence, or text.size().
std::size_t firstInvalid(std::string_view text);

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view text);

// Replaces every ill-formed sequence by U+FFFD, one for each maximal subpart,
// as Unicode recommends; well-formed text is left as it is.
void repair(std::string& text);

} // namespace yrt::utf8
