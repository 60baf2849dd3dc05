/*
 * Maps a locale name to a Windows code page number and turns bytes in such a page into UTF-16. The
 * constructor settles which of two paths a page takes: a single-byte page gets its whole table
 * filled from ICU there and then, while a double-byte page keeps just a converter name. Each
 * Reader for a double-byte page opens its own ICU converter, so state carried between blocks
 * belongs to the Reader and the CodePage stays unchanged. A Reader refers to its page without
 * copying it, so the page must outlive it.
 */
#include "code_page.h"

#include <unicode/ucnv.h>

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdexcept>
#include <string>

namespace yrt {

namespace {

// Null doubles as the answer "not in this list", which the constructor uses to reject numbers;
// 1250 to 1258 are tested there separately.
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

// Never returns null: a converter ICU cannot open ends in std::runtime_error. The caller owns the
// result and must close it with ucnv_close.
UConverter* openConverter(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || converter == nullptr) {
        throw std::runtime_error("No converter for code page " + name);
    }
    return converter;
}

std::string_view languageOf(std::string_view locale) {
    return locale.substr(0, locale.find_first_of("_.@"));
}

// "zh_TW.UTF-8" gives "TW"; a locale without an underscore gives an empty view.
std::string_view territoryOf(std::string_view locale) {
    const std::size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = locale.substr(underscore + 1);
    return rest.substr(0, rest.find_first_of(".@"));
}

std::string_view modifierOf(std::string_view locale) {
    const std::size_t at = locale.find('@');
    return at == std::string_view::npos ? std::string_view{} : locale.substr(at + 1);
}

} // namespace

CodePage::CodePage(int number) : number_(number) {
    const bool windows125x = number >= 1250 && number <= 1258;
    if (!windows125x && converterFor(number) == nullptr) {
        throw std::invalid_argument("Unsupported code page " + std::to_string(number));
    }
    // This branch leaves converterName_ null, which is what singleByte() tests and what sends a
    // Reader to the table.
    if (number == 874 || windows125x) {
        // Single-byte: one table, built once from ICU's mapping.
        UConverter* converter =
            openConverter(number == 874 ? "windows-874" : "windows-" + std::to_string(number));
        for (int byte = 0; byte < 256; ++byte) {
            const char in = static_cast<char>(byte);
            const char* source = &in;
            UChar unit = 0;
            UChar* target = &unit;
            UErrorCode status = U_ZERO_ERROR;
            // Each byte is decoded on its own, so nothing left from the one before may carry over.
            ucnv_reset(converter);
            ucnv_toUnicode(converter, &target, target + 1, &source, source + 1, nullptr, true,
                           &status);
            // Exactly one unit must come out, and neither U+FFFD nor 0x1A, which are taken as
            // signs of a byte without a mapping.
            const bool mapped =
                U_SUCCESS(status) && target == &unit + 1 && unit != 0xFFFD && unit != 0x1A;
            // Byte 0x1A is let through by name, since its own value would otherwise look like that
            // substitute.
            table_[byte] = mapped || byte == 0x1A ? unit : static_cast<char16_t>(byte);
        }
        ucnv_close(converter);
        // Checked against the finished table rather than assumed, because the vector path in
        // read() skips the table for bytes below 0x80.
        asciiAsIs_ = true;
        for (int byte = 0; byte < 0x80; ++byte) {
            asciiAsIs_ = asciiAsIs_ && table_[byte] == byte;
        }
        return;
    }
    converterName_ = converterFor(number);
}

int CodePage::numberForLocale(std::string_view locale) {
    const std::string_view language = languageOf(locale);
    const std::string_view territory = territoryOf(locale);
    // Compares the language exactly, case included, so "CS" is not "cs" and falls through to 1252.
    const auto among = [&](std::initializer_list<std::string_view> list) {
        for (const std::string_view item : list) {
            if (language == item) {
                return true;
            }
        }
        return false;
    };
    if (language == "sr") {
        return modifierOf(locale) == "latin" ? 1250 : 1251;
    }
    if (among({"cs", "hu", "pl", "ro", "hr", "sk", "sl", "sq", "bs"})) {
        return 1250;
    }
    if (among({"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "mn"})) {
        return 1251;
    }
    if (language == "el") {
        return 1253;
    }
    if (among({"tr", "az", "uz"})) {
        return 1254;
    }
    if (among({"he", "yi"})) {
        return 1255;
    }
    if (among({"ar", "fa", "ur"})) {
        return 1256;
    }
    if (among({"et", "lv", "lt"})) {
        return 1257;
    }
    if (language == "vi") {
        return 1258;
    }
    if (language == "th") {
        return 874;
    }
    if (language == "ja") {
        return 932;
    }
    if (language == "ko") {
        return 949;
    }
    if (language == "zh") {
        return territory == "TW" || territory == "HK" || territory == "MO" ? 950 : 936;
    }
    return 1252;
}

// The first variable that is set and not empty decides alone: with LC_ALL=C and LANG=cs_CZ the
// answer is 1252.
int CodePage::systemNumber() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return numberForLocale(value);
        }
    }
    return 1252;
}

CodePage::Reader::Reader(const CodePage& page) : page_(page) {
    if (!page.singleByte()) {
        converter_ = openConverter(page.converterName_);
    }
}

CodePage::Reader::~Reader() {
    if (converter_ != nullptr) {
        ucnv_close(converter_);
    }
}

// For a single-byte page every byte gives one unit and last has no effect.
std::size_t CodePage::Reader::read(std::span<const unsigned char> bytes, bool last, char16_t* out) {
    if (converter_ == nullptr) {
        const auto& table = page_.table_;
        std::size_t i = 0;
#if defined(__SSE2__)
        // Plain ASCII, most of any text, is widened sixteen bytes at a time.
        if (page_.asciiAsIs_) {
            const __m128i zero = _mm_setzero_si128();
            while (i + 16 <= bytes.size()) {
                const __m128i v =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
                // No top bit set means all sixteen bytes are below 0x80; interleaving with zero
                // then widens each, 0x41 becoming 0x0041. One higher byte sends the whole sixteen
                // through the table.
                if (_mm_movemask_epi8(v) == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                                     _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                                     _mm_unpackhi_epi8(v, zero));
                } else {
                    for (std::size_t k = i; k < i + 16; ++k) {
                        out[k] = table[bytes[k]];
                    }
                }
                i += 16;
            }
        }
#endif
        // Takes what the vector loop leaves, 3 bytes of 35, or everything where that loop does not
        // run.
        for (; i < bytes.size(); ++i) {
            out[i] = table[bytes[i]];
        }
        return bytes.size();
    }
    const auto* source = reinterpret_cast<const char*>(bytes.data());
    auto* target = reinterpret_cast<UChar*>(out);
    UErrorCode status = U_ZERO_ERROR;
    // No double-byte page gives more units than bytes, plus one kept back.
    ucnv_toUnicode(converter_, &target, target + bytes.size() + 1, &source, source + bytes.size(),
                   nullptr, static_cast<UBool>(last ? 1 : 0), &status);
    // ICU moves target past the last unit written, so a block holding just a lead byte, with last
    // false, returns 0.
    return static_cast<std::size_t>(target - reinterpret_cast<UChar*>(out));
}

std::u16string CodePage::toUtf16(std::string_view bytes) const {
    // The extra unit meets the room read() asks for; the resize below cuts the text to what was
    // written.
    std::u16string text(bytes.size() + 1, u'\0');
    Reader reader(*this);
    const std::size_t units = reader.read(
        {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, true, text.data());
    text.resize(units);
    return text;
}

} // namespace yrt
