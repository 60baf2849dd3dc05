#include "code_page.h"

#include "byte_kernels.h"
#include "icu_byte_table.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace yrt {

namespace {

const char* converterFor(int number) {
    switch (number) {
    case 874:
        return "windows-874";
    case 932:
        return "windows-31j";
    case 936:
        return "windows-936";
    case 949:
        return "windows-949";
    case 950:
        return "windows-950";
    default:
        break;
    }
    return nullptr;
}

// The UTF-16 form of the well-formed UTF-8 sequence of length bytes at s.
char16_t* writeSequence(const unsigned char* s, std::size_t length, char16_t* out) {
    char32_t code = 0;
    if (length == 2) {
        code = (char32_t{s[0] & 0x1FU} << 6) | (s[1] & 0x3FU);
    } else if (length == 3) {
        code = (char32_t{s[0] & 0x0FU} << 12) | (char32_t{s[1] & 0x3FU} << 6) | (s[2] & 0x3FU);
    } else {
        code = (char32_t{s[0] & 0x07U} << 18) | (char32_t{s[1] & 0x3FU} << 12) |
               (char32_t{s[2] & 0x3FU} << 6) | (s[3] & 0x3FU);
    }
    if (code < 0x10000) {
        *out++ = static_cast<char16_t>(code);
        return out;
    }
    code -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    return out;
}

// Whether text is the start of a well-formed UTF-8 sequence that goes on
// past text's end: the next block may complete it.
bool cutShort(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t subpart = 0;
    return lead >= 0xC2 && lead <= 0xF4 && utf8::sequenceLength(text, subpart) == 0 &&
           subpart == text.size();
}

constexpr int kUtf8 = 65001;

} // namespace

bool CodePage::supported(int number) {
    return (number >= 1250 && number <= 1258) || converterFor(number) != nullptr || number == kUtf8;
}

CodePage::CodePage(int number) : number_(number) {
    if (!supported(number)) {
        throw std::invalid_argument("Unsupported code page " + std::to_string(number));
    }
    if (number == kUtf8) {
        kind_ = Kind::Utf8;
        return;
    }
    const bool windows125x = number >= 1250 && number <= 1258;
    if (number == 874 || windows125x) {
        // Single-byte: one table, built once from ICU's mapping.
        const std::string name =
            number == 874 ? "windows-874" : "windows-" + std::to_string(number);
        const Converter converter = openConverter(name.c_str(), "code page");
        table_ = readEachByte(converter.get(), UnmappedByte::AsItsNumber).value();
        asciiAsIs_ = true;
        for (int byte = 0; byte < 0x80; ++byte) {
            asciiAsIs_ = asciiAsIs_ && table_[byte] == byte;
        }
        utf8Table_ = std::make_shared<const SingleByteTable>(singleByteTableOf(table_));
        return;
    }
    kind_ = Kind::DoubleByte;
    converterName_ = converterFor(number);
}

CodePage::Reader::Reader(const CodePage& page) : page_(page) {
    if (page.kind_ == Kind::DoubleByte) {
        converter_ = openConverter(page.converterName_, "code page");
    }
}

std::size_t CodePage::Reader::readUtf8(std::span<const unsigned char> bytes, bool last,
                                       char16_t* out) {
    // Every unit written stands for at least one byte (a four-byte sequence
    // gives two), and a sequence kept from the last block gives at most one
    // unit more than the bytes of this block it takes: kExtraUnits.
    char16_t* o = out;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    if (pendingSize_ > 0) {
        std::array<unsigned char, 4> joined = pending_;
        const std::size_t taken = std::min(n, joined.size() - pendingSize_);
        std::copy_n(bytes.data(), taken,
                    joined.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
        const std::string_view view(reinterpret_cast<const char*>(joined.data()),
                                    pendingSize_ + taken);
        if (!last && cutShort(view)) {
            // Still short: this whole block went into the kept sequence.
            pending_ = joined;
            pendingSize_ = view.size();
            return 0;
        }
        // The kept bytes were a valid start, so both lengths cover them.
        std::size_t subpart = 0;
        const std::size_t length = utf8::sequenceLength(view, subpart);
        if (length != 0) {
            o = writeSequence(joined.data(), length, o);
            i = length - pendingSize_;
        } else {
            *o++ = utf8::kReplacement;
            i = subpart - pendingSize_;
        }
        pendingSize_ = 0;
    }
    while (i < n) {
        widenAscii(bytes.data(), n, i, o);
        if (i >= n) {
            break;
        }
        const std::string_view rest(reinterpret_cast<const char*>(bytes.data() + i), n - i);
        std::size_t subpart = 0;
        const std::size_t length = utf8::sequenceLength(rest, subpart);
        if (length != 0) {
            o = writeSequence(bytes.data() + i, length, o);
            i += length;
        } else if (!last && cutShort(rest)) {
            std::copy_n(bytes.data() + i, rest.size(), pending_.begin());
            pendingSize_ = rest.size();
            break;
        } else {
            *o++ = utf8::kReplacement;
            i += subpart;
        }
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t CodePage::Reader::read(std::span<const unsigned char> bytes, bool last, char16_t* out) {
    if (page_.kind_ == Kind::Utf8) {
        return readUtf8(bytes, last, out);
    }
    if (converter_ == nullptr) {
        // Plain ASCII, most of any text, goes a block at a time where the
        // page reads it as itself.
        widenThroughTable(page_.table_, bytes.data(), bytes.size(), out,
                          page_.asciiAsIs_ ? detectedIsa() : Isa::Scalar);
        return bytes.size();
    }
    const auto* source = reinterpret_cast<const char*>(bytes.data());
    auto* target = reinterpret_cast<UChar*>(out);
    UErrorCode status = U_ZERO_ERROR;
    // No double-byte page gives more units than bytes, plus one kept back.
    ucnv_toUnicode(converter_.get(), &target, target + bytes.size() + kExtraUnits, &source,
                   source + bytes.size(), nullptr, static_cast<UBool>(last ? 1 : 0), &status);
    return static_cast<std::size_t>(target - reinterpret_cast<UChar*>(out));
}

} // namespace yrt
