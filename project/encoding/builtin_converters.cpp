/*
 * Chooses how text in an encoding named to ICU is turned into UTF-8, and does the single-byte,
 * UTF-16 and UTF-32LE conversions itself. pathFor settles the three wide encodings by name and
 * tries any other as a single-byte page, whose table is built through ICU once and then shared by
 * the process. decodeSingleByte reads bytes through such a table. WideDecoder takes its input in
 * chunks and keeps a split unit or an unpaired high surrogate between calls, so the chunks of a
 * text must come in order, the final one with last set.
 */
#include "builtin_converters.h"

#include "byte_kernels.h"
#include "icu_adapter.h"
#include "icu_byte_table.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace yrt {

namespace {

// Reads every byte alone through ICU. Nothing when the encoding is not one
// byte a character, when a byte gives other than one BMP character, when
// ASCII does not read as itself, or when the 256 bytes read together give
// anything else than one by one.
std::unique_ptr<SingleByteTable> buildSingleByteTable(const char* icuName) {
    const Converter converter = openSubstitutingConverter(icuName);
    if (ucnv_getMaxCharSize(converter.get()) != 1 || ucnv_getMinCharSize(converter.get()) != 1) {
        return nullptr;
    }
    const std::optional<std::array<char16_t, 256>> each =
        readEachByte(converter.get(), UnmappedByte::AsConverterReads);
    if (!each) {
        return nullptr;
    }
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const char32_t unit = (*each)[byte];
        // A surrogate is no character by itself, and ASCII has to stand for itself because runs of
        // it are copied without a look at the table: a page that reads 0x5C as U+00A5 gets none.
        if ((unit >= 0xD800 && unit <= 0xDFFF) || (byte < 0x80 && unit != byte)) {
            return nullptr;
        }
    }
    auto table = std::make_unique<SingleByteTable>(singleByteTableOf(*each));
    std::array<char, 256> all{};
    for (std::size_t byte = 0; byte < all.size(); ++byte) {
        all[byte] = static_cast<char>(byte);
    }
    std::array<UChar, 512> together{};
    if (readBytes(converter.get(), all.data(), all.size(), together.data(), together.size()) !=
            each->size() ||
        !std::equal(each->begin(), each->end(), together.begin())) {
        return nullptr;
    }
    return table;
}

// Built once for the process: the table of a code page, or nothing for an
// encoding that is no single-byte code page.
const SingleByteTable* singleByteTable(const char* icuName) {
    static std::mutex mutex;
    static std::vector<std::pair<std::string, std::unique_ptr<SingleByteTable>>> built;
    // Held while a table is built too, so two threads asking for the same name build it once.
    // Entries are never removed, and growth of the vector moves the pointers but not the tables,
    // so a returned pointer stays good after the lock is gone.
    const std::lock_guard lock(mutex);
    for (const auto& [name, table] : built) {
        if (name == icuName) {
            return table.get();
        }
    }
    // A null result is kept as well: an encoding found not to be single-byte is not tried again.
    built.emplace_back(icuName, buildSingleByteTable(icuName));
    return built.back().second.get();
}

} // namespace

// A unit of U+00E9 is stored as C3 A9 with length 2; a BMP character takes three bytes at most.
SingleByteTable singleByteTableOf(const std::array<char16_t, 256>& units) {
    SingleByteTable table;
    for (std::size_t byte = 0; byte < units.size(); ++byte) {
        table.length[byte] =
            static_cast<unsigned char>(utf8::encode(units[byte], table.utf8[byte].data()));
    }
    return table;
}

ConversionPath pathFor(const char* icuName, const SingleByteTable*& table) {
    table = nullptr;
    if (std::strcmp(icuName, "UTF-16LE") == 0) {
        return ConversionPath::Utf16Le;
    }
    if (std::strcmp(icuName, "UTF-16BE") == 0) {
        return ConversionPath::Utf16Be;
    }
    if (std::strcmp(icuName, "UTF-32LE") == 0) {
        return ConversionPath::Utf32Le;
    }
    table = singleByteTable(icuName);
    return table != nullptr ? ConversionPath::SingleByte : ConversionPath::Icu;
}

char* decodeSingleByte(const SingleByteTable& table, const unsigned char* s,
                       const unsigned char* end, char* o) {
    return copyAsciiOr(s, end, o, [&table](unsigned char byte, char* at) {
        // Copies all four bytes whatever the length and moves on by the length alone, so the write
        // can reach past the returned end and o needs spare room there.
        std::memcpy(at, table.utf8[byte].data(), 4);
        return at + table.length[byte];
    });
}

char* WideDecoder::utf16(const unsigned char* s, const unsigned char* end, char* o, bool bigEndian,
                         bool last) {
    const auto emit = [&](char32_t unit) { o = wide_.put(unit, o); };
    const auto unitAt = [&](const unsigned char* p) {
        return bigEndian ? static_cast<char32_t>((p[0] << 8) | p[1])
                         : static_cast<char32_t>(p[0] | (p[1] << 8));
    };
    // Completes the unit split by the chunk before: 41 kept from one chunk and 00 opening the next
    // give U+0041 in little-endian order.
    if (carryLength_ == 1 && s < end) {
        carry_[1] = *s++;
        carryLength_ = 0;
        emit(unitAt(carry_.data()));
    }
    while (end - s >= 2) {
        // The block routine writes past wide_, so it must wait while a high surrogate is pending,
        // or ASCII would come out ahead of what that surrogate becomes.
        if (!wide_.pending()) {
            const auto n = static_cast<std::size_t>(end - s);
            const std::size_t ascii = bigEndian ? asciiBlocksFromUtf16<true>(s, n, o)
                                                : asciiBlocksFromUtf16<false>(s, n, o);
            s += ascii;
            o += ascii / 2;
        }
        // Then up to a block's units one by one before the next try.
        for (std::size_t i = 0; i < kAsciiBlockUnits && end - s >= 2; ++i, s += 2) {
            emit(unitAt(s));
        }
    }
    if (s < end) {
        carry_[0] = *s;
        carryLength_ = 1;
    }
    if (last && (wide_.pending() || carryLength_ != 0)) {
        // A high surrogate at the end, an odd byte, or both: one U+FFFD.
        wide_ = utf8::Utf16ToUtf8();
        carryLength_ = 0;
        o += utf8::encode(utf8::kReplacement, o);
    }
    return o;
}

char* WideDecoder::utf32le(const unsigned char* s, const unsigned char* end, char* o, bool last) {
    const auto emit = [&](const unsigned char* p) {
        const char32_t code = static_cast<char32_t>(p[0]) | (static_cast<char32_t>(p[1]) << 8) |
                              (static_cast<char32_t>(p[2]) << 16) |
                              (static_cast<char32_t>(p[3]) << 24);
        const bool valid = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        o += utf8::encode(valid ? code : utf8::kReplacement, o);
    };
    // A code point may be spread over several short chunks, so this can run out of input with the
    // carry still unfilled.
    while (carryLength_ != 0 && s < end) {
        carry_[carryLength_++] = *s++;
        if (carryLength_ == 4) {
            carryLength_ = 0;
            emit(carry_.data());
        }
    }
    while (end - s >= 4) {
        const std::size_t ascii = asciiBlocksFromUtf32le(s, static_cast<std::size_t>(end - s), o);
        s += ascii;
        o += ascii / 4;
        for (std::size_t i = 0; i < kAsciiBlockUnits && end - s >= 4; ++i, s += 4) {
            emit(s);
        }
    }
    // Either the carry is empty here or the input is used up, so it never holds more than three
    // bytes.
    while (s < end) {
        carry_[carryLength_++] = *s++;
    }
    if (last && carryLength_ != 0) {
        carryLength_ = 0;
        o += utf8::encode(utf8::kReplacement, o);
    }
    return o;
}

// Counts by lead bytes, so text must be UTF-8: 61 C3 A9 F0 9F 98 80 comes to 2 + 2 + 4 = 8 bytes
// for UTF-16, where the last is a surrogate pair, and to 12 for UTF-32LE.
std::size_t sourceBytesOf(std::string_view text, ConversionPath path) {
    std::size_t source = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        source += path == ConversionPath::SingleByte ? 1
                  : path == ConversionPath::Utf32Le  ? 4
                  : byte >= 0xF0                     ? 4
                                                     : 2;
    }
    return source;
}

} // namespace yrt
