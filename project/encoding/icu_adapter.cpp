#include "icu_adapter.h"

#include "incremental_converter.h"

#include <unicode/ucnv_cb.h>

#include <stdexcept>
#include <string>

namespace yrt {

namespace {

constexpr std::size_t kChunkUnits = 16384;

// The most UTF-8 bytes one UTF-16 unit gives: a BMP character's three, or
// a surrogate pair's four for its two units.
constexpr std::size_t kUtf8PerUnit = 3;

// Every unmapped or ill-formed input becomes one U+FFFD. An ISO-2022-JP
// escape sequence that ends a run without characters (ESC $ B ESC ( B) is
// valid text that gives nothing; ICU reports it as an irregular escape
// sequence, handing over the sequence that ends the empty run, and we drop
// it.
void substituteReplacementCharacter(const void* /*context*/, UConverterToUnicodeArgs* args,
                                    const char* codeUnits, int32_t length,
                                    UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    if (reason == UCNV_IRREGULAR && *status == U_ILLEGAL_ESCAPE_SEQUENCE && length > 0 &&
        codeUnits[0] == '\x1B') {
        *status = U_ZERO_ERROR;
        return;
    }
    static constexpr UChar kReplacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

} // namespace

Converter openSubstitutingConverter(const char* icuName) {
    Converter converter = openConverter(icuName, "encoding");
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), substituteReplacementCharacter, nullptr, nullptr, nullptr,
                        &status);
    return converter;
}

IcuConversion::IcuConversion() = default;
IcuConversion::~IcuConversion() = default;

void IcuConversion::start(UConverter* converter) {
    if (!chunk_) {
        chunk_ = std::make_unique_for_overwrite<UChar[]>(kChunkUnits);
        offsets_ = std::make_unique_for_overwrite<int32_t[]>(kChunkUnits);
    }
    toUtf8_ = utf8::Utf16ToUtf8();
    lastCallStart_ = 0;
    lastCallUnits_ = 0;
    ucnv_resetToUnicode(converter);
}

template <class Take>
void IcuConversion::through(UConverter* converter, const char* s, const char* end, bool flush,
                            Take&& take) {
    // No input byte of ours gives ICU more than two units, so a slice's
    // output always fits in the chunk, and a unit's offset is only unknown
    // (-1) where its character began in the slice before.
    constexpr std::size_t kSlice = kChunkUnits / 4;
    for (;;) {
        const char* sliceEnd = static_cast<std::size_t>(end - s) > kSlice ? s + kSlice : end;
        const bool lastSlice = sliceEnd == end;
        for (;;) {
            const char* callStart = s;
            UChar* target = chunk_.get();
            UErrorCode status = U_ZERO_ERROR;
            ucnv_toUnicode(converter, &target, chunk_.get() + kChunkUnits, &s, sliceEnd,
                           offsets_.get(), static_cast<UBool>(flush && lastSlice ? 1 : 0), &status);
            if (!take(callStart, static_cast<std::size_t>(target - chunk_.get()))) {
                return;
            }
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                continue;
            }
            if (U_FAILURE(status)) {
                throw std::runtime_error(std::string("Cannot convert text: ") +
                                         u_errorName(status));
            }
            break;
        }
        if (lastSlice) {
            return;
        }
    }
}

char* IcuConversion::convert(UConverter* converter, std::string_view input, const char* s,
                             const char* end, char* o, char* limit, bool last) {
    through(converter, s, end, last, [&](const char* callStart, std::size_t count) {
        if (count != 0) {
            lastCallStart_ = static_cast<std::size_t>(callStart - input.data());
            lastCallUnits_ = count;
        }
        if (static_cast<std::size_t>(limit - o) <
            count * kUtf8PerUnit + IncrementalConverter::kOutputSlack) {
            throw std::length_error("converted text outgrew its buffer");
        }
        o += toUtf8_.convert(chunk_.get(), count, o);
        return true;
    });
    if (last) {
        o += toUtf8_.finish(o);
    }
    return o;
}

std::size_t IcuConversion::sourceLengthOf(UConverter* converter, std::string_view input,
                                          std::size_t utf8Length, std::size_t produced,
                                          std::size_t unitWidth) {
    // ISO-2022-JP may have read escape sequences past the character.
    if (utf8Length == produced && lastCallUnits_ != 0) {
        const std::size_t i = lastCallUnits_ - 1;
        if (chunk_[i] < 0x80 && offsets_[i] >= 0) {
            return lastCallStart_ + static_cast<std::size_t>(offsets_[i]) + unitWidth;
        }
    }
    return recount(converter, input, utf8Length, unitWidth);
}

// Converts the input again from its start, which ICU reads exactly as the
// conversion did, counting UTF-8 bytes up to utf8Length.
std::size_t IcuConversion::recount(UConverter* converter, std::string_view input,
                                   std::size_t utf8Length, std::size_t unitWidth) {
    ucnv_resetToUnicode(converter);
    std::size_t counted = 0;
    std::size_t found = input.size();
    through(converter, input.data(), input.data() + input.size(), true,
            [&](const char* callStart, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i) {
                    const UChar unit = chunk_[i];
                    // A surrogate pair is four UTF-8 bytes, counted at its high half.
                    counted += unit < 0x80                          ? 1
                               : unit < 0x800                       ? 2
                               : (unit >= 0xDC00 && unit <= 0xDFFF) ? 0
                               : (unit >= 0xD800 && unit <= 0xDBFF) ? 4
                                                                    : 3;
                    if (counted >= utf8Length) {
                        if (counted == utf8Length && offsets_[i] >= 0) {
                            found = static_cast<std::size_t>(callStart - input.data()) +
                                    static_cast<std::size_t>(offsets_[i]) + unitWidth;
                        }
                        return false;
                    }
                }
                return true;
            });
    return found;
}

} // namespace yrt
