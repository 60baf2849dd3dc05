#include "text_encoding.h"

#include "utf8.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace yrt {

namespace {

constexpr std::array<DeclaredEncoding, 23> kDeclaredEncodings = {{
    {"utf-8", nullptr},
    {"utf-16", "UTF-16LE"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"iso-8859-1", "ISO-8859-1"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-9", "ISO-8859-9"},
    // Windows code page 932, whose 5C is the backslash and 8160 U+FF5E.
    {"shift-jis", "windows-31j"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"euc-jp", "EUC-JP"},
}};

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Every unmapped or ill-formed input becomes one U+FFFD, whatever
// substitute the converter would pick by itself.
void substituteReplacementCharacter(const void* /*context*/, UConverterToUnicodeArgs* args,
                                    const char* /*codeUnits*/, int32_t /*length*/,
                                    UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    static constexpr UChar kReplacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

Converter openConverter(const char* icuName) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(icuName, &status));
    // U_AMBIGUOUS_ALIAS_WARNING is a warning, not a failure.
    if (U_FAILURE(status) || !converter) {
        throw std::runtime_error(std::string("No converter for encoding ") + icuName);
    }
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), substituteReplacementCharacter, nullptr, nullptr, nullptr,
                        &status);
    return converter;
}

// Turns ICU's UTF-16 output into UTF-8, keeping a high surrogate that ends
// one chunk for the next.
class Utf16ToUtf8 {
  public:
    // Returns the bytes written to out (at most 3 per unit, plus 1 carried).
    std::size_t convert(const UChar* units, std::size_t count, char* out) {
        char* o = out;
        for (std::size_t i = 0; i < count; ++i) {
            const char32_t unit = units[i];
            if (pendingHigh_ != 0) {
                const char32_t high = pendingHigh_;
                pendingHigh_ = 0;
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    o += utf8::encode(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), o);
                    continue;
                }
                o += utf8::encode(utf8::kReplacement, o);
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                pendingHigh_ = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                o += utf8::encode(utf8::kReplacement, o);
            } else {
                o += utf8::encode(unit, o);
            }
        }
        return static_cast<std::size_t>(o - out);
    }

    std::size_t finish(char* out) {
        if (pendingHigh_ == 0) {
            return 0;
        }
        pendingHigh_ = 0;
        return utf8::encode(utf8::kReplacement, out);
    }

  private:
    char32_t pendingHigh_ = 0;
};

constexpr std::size_t kChunkUnits = 16384;

} // namespace

bool Encoding::sameAs(const Encoding& other) const {
    if (kind != other.kind) {
        return false;
    }
    return kind == Kind::Utf8 || std::strcmp(icuName, other.icuName) == 0;
}

ByteOrderMark detectByteOrderMark(std::string_view bytes) {
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    if (starts("\xFF\xFE\x00\x00"sv)) {
        return {Encoding::converted("UTF-32LE", 4), 4, false};
    }
    if (starts("\xFF\xFE"sv)) {
        return {Encoding::converted("UTF-16LE", 2), 2, false};
    }
    if (starts("\xFE\xFF"sv)) {
        return {Encoding::converted("UTF-16BE", 2), 2, true};
    }
    if (starts("\xEF\xBB\xBF"sv)) {
        return {Encoding::utf8(), 3, false};
    }
    return {Encoding::utf8(), 0, false};
}

std::span<const DeclaredEncoding> declaredEncodings() {
    return kDeclaredEncodings;
}

std::optional<Encoding> encodingForDeclaredName(std::string_view name, bool markIsBigEndian) {
    for (const DeclaredEncoding& entry : kDeclaredEncodings) {
        if (!equalIgnoringAsciiCase(name, entry.name)) {
            continue;
        }
        if (entry.icuName == nullptr) {
            return Encoding::utf8();
        }
        if (entry.name == "utf-16") {
            return Encoding::converted(markIsBigEndian ? "UTF-16BE" : "UTF-16LE", 2);
        }
        return Encoding::converted(entry.icuName, 1, entry.name == "iso-2022-jp");
    }
    return std::nullopt;
}

struct IncrementalConverter::State {
    std::string_view bytes;
    std::size_t consumed = 0;
    Converter converter;
    Utf16ToUtf8 toUtf8;
    std::array<UChar, kChunkUnits> chunk{};
};

IncrementalConverter::IncrementalConverter(std::string_view bytes, const Encoding& encoding)
    : state_(std::make_unique<State>()) {
    state_->bytes = bytes;
    state_->converter = openConverter(encoding.icuName);
    finished_ = false;
}

IncrementalConverter::~IncrementalConverter() = default;

void IncrementalConverter::convert(std::size_t rawBytes, ByteBuffer& out) {
    if (finished_) {
        return;
    }
    State& state = *state_;
    const std::size_t take = std::min(rawBytes, state.bytes.size() - state.consumed);
    const bool last = state.consumed + take == state.bytes.size();
    const char* source = state.bytes.data() + state.consumed;
    const char* const sourceEnd = source + take;
    std::size_t written = out.size();
    for (;;) {
        UChar* target = state.chunk.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(state.converter.get(), &target, state.chunk.data() + state.chunk.size(),
                       &source, sourceEnd, nullptr, static_cast<UBool>(last ? 1 : 0), &status);
        const auto count = static_cast<std::size_t>(target - state.chunk.data());
        if (out.capacity() - written < count * 3 + 8) {
            throw std::length_error("converted text outgrew its buffer");
        }
        written += state.toUtf8.convert(state.chunk.data(), count, out.data() + written);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("Cannot convert text: ") + u_errorName(status));
        }
        break;
    }
    state.consumed += take;
    if (last) {
        written += state.toUtf8.finish(out.data() + written);
        finished_ = true;
    }
    out.setSize(written);
}

ByteBuffer convertToUtf8(std::string_view bytes, const Encoding& encoding) {
    if (bytes.size() > (SIZE_MAX - 64) / IncrementalConverter::kMaxGrowth) {
        throw std::bad_alloc();
    }
    ByteBuffer out(bytes.size() * IncrementalConverter::kMaxGrowth + 8);
    if (encoding.kind == Encoding::Kind::Utf8) {
        if (!bytes.empty()) {
            std::memcpy(out.data(), bytes.data(), bytes.size());
        }
        out.setSize(bytes.size());
        return out;
    }
    IncrementalConverter converter(bytes, encoding);
    converter.convert(bytes.size(), out);
    return out;
}

std::size_t sourceLengthOf(std::string_view bytes, const Encoding& encoding,
                           std::size_t utf8Length) {
    if (encoding.kind == Encoding::Kind::Utf8) {
        return utf8Length;
    }
    const Converter converter = openConverter(encoding.icuName);
    std::array<UChar, kChunkUnits> chunk{};
    std::array<int32_t, kChunkUnits> offsets{};
    const char* source = bytes.data();
    const char* sourceEnd = source + bytes.size();
    std::size_t produced = 0;
    for (;;) {
        const char* callStart = source;
        UChar* target = chunk.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, chunk.data() + chunk.size(), &source, sourceEnd,
                       offsets.data(), true, &status);
        const auto count = static_cast<std::size_t>(target - chunk.data());
        for (std::size_t i = 0; i < count; ++i) {
            const UChar unit = chunk[i];
            // A surrogate pair is four UTF-8 bytes, counted at its high half.
            produced += unit < 0x80                          ? 1
                        : unit < 0x800                       ? 2
                        : (unit >= 0xDC00 && unit <= 0xDFFF) ? 0
                        : (unit >= 0xD800 && unit <= 0xDBFF) ? 4
                                                             : 3;
            if (produced == utf8Length) {
                return static_cast<std::size_t>(callStart - bytes.data()) +
                       static_cast<std::size_t>(offsets[i]) + encoding.unitWidth;
            }
        }
        if (status != U_BUFFER_OVERFLOW_ERROR) {
            break;
        }
    }
    return bytes.size();
}

} // namespace yrt
