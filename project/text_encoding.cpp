#include "text_encoding.h"

#include "icu_converter.h"
#include "memory_pages.h"
#include "utf8.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// Every unmapped or ill-formed input becomes one U+FFFD, whatever
// substitute the converter would pick by itself. An ISO-2022-JP escape
// sequence that ends a run without characters (ESC $ B ESC ( B) is valid
// text that gives nothing; ICU reports it as an irregular escape sequence,
// handing over the sequence that ends the empty run, and we drop it.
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

// A converter whose invalid input reads as our one rule says.
Converter openSubstitutingConverter(const char* icuName) {
    Converter converter = openConverter(icuName, "encoding");
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), substituteReplacementCharacter, nullptr, nullptr, nullptr,
                        &status);
    return converter;
}

using utf8::Utf16ToUtf8;

constexpr std::size_t kChunkUnits = 16384;

// The most UTF-8 bytes one UTF-16 unit gives: a BMP character's three, or
// a surrogate pair's four for its two units.
constexpr std::size_t kUtf8PerUnit = 3;

// A high surrogate waiting for its low half holds back one unit's bytes.
constexpr std::size_t kUtf16UnitBytes = 2;

// How the bytes of one encoding become UTF-8.
enum class Path : unsigned char { Icu, SingleByte, Utf16Le, Utf16Be, Utf32Le };

// A single-byte code page as ICU reads it: each byte's UTF-8, zero-padded
// to four bytes so that one four-byte copy writes any of them.
struct SingleByteTable {
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<unsigned char, 256> length{};
};

// Reads every byte alone through ICU. Nothing when the encoding is not one
// byte a character, when a byte gives other than one BMP character, when
// ASCII does not read as itself, or when the 256 bytes read together give
// anything else than one by one.
std::unique_ptr<SingleByteTable> buildSingleByteTable(const char* icuName) {
    const Converter converter = openSubstitutingConverter(icuName);
    if (ucnv_getMaxCharSize(converter.get()) != 1 || ucnv_getMinCharSize(converter.get()) != 1) {
        return nullptr;
    }
    const auto read = [&](const char* bytes, std::size_t count, UChar* out, std::size_t room) {
        ucnv_resetToUnicode(converter.get());
        UErrorCode status = U_ZERO_ERROR;
        UChar* target = out;
        ucnv_toUnicode(converter.get(), &target, out + room, &bytes, bytes + count, nullptr, 1,
                       &status);
        return U_FAILURE(status) ? std::size_t{0} : static_cast<std::size_t>(target - out);
    };
    auto table = std::make_unique<SingleByteTable>();
    std::array<char, 256> all{};
    std::array<UChar, 256> each{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        all[byte] = static_cast<char>(byte);
        std::array<UChar, 4> units{};
        if (read(&all[byte], 1, units.data(), units.size()) != 1) {
            return nullptr;
        }
        const char32_t unit = units[0];
        if ((unit >= 0xD800 && unit <= 0xDFFF) || (byte < 0x80 && unit != byte)) {
            return nullptr;
        }
        each[byte] = units[0];
        table->length[byte] =
            static_cast<unsigned char>(utf8::encode(unit, table->utf8[byte].data()));
    }
    std::array<UChar, 512> together{};
    if (read(all.data(), all.size(), together.data(), together.size()) != each.size() ||
        !std::equal(each.begin(), each.end(), together.begin())) {
        return nullptr;
    }
    return table;
}

// Built once for the process: the table of a code page, or nothing for an
// encoding that is no single-byte code page.
const SingleByteTable* singleByteTable(const char* icuName) {
    static std::mutex mutex;
    static std::vector<std::pair<std::string, std::unique_ptr<SingleByteTable>>> built;
    const std::lock_guard lock(mutex);
    for (const auto& [name, table] : built) {
        if (name == icuName) {
            return table.get();
        }
    }
    built.emplace_back(icuName, buildSingleByteTable(icuName));
    return built.back().second.get();
}

Path pathFor(const char* icuName, const SingleByteTable*& table) {
    table = nullptr;
    if (std::strcmp(icuName, "UTF-16LE") == 0) {
        return Path::Utf16Le;
    }
    if (std::strcmp(icuName, "UTF-16BE") == 0) {
        return Path::Utf16Be;
    }
    if (std::strcmp(icuName, "UTF-32LE") == 0) {
        return Path::Utf32Le;
    }
    table = singleByteTable(icuName);
    return table != nullptr ? Path::SingleByte : Path::Icu;
}

// ASCII runs sixteen bytes at a time: each loop takes whole blocks while
// they are all ASCII and returns how many input bytes it took.
#if defined(__SSE2__)
inline __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store(char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline bool allZero(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}

template <bool BigEndian> std::size_t asciiUtf16(const unsigned char* s, std::size_t n, char* o) {
    // Set in an ASCII unit's lane: nothing.
    const __m128i notAscii = _mm_set1_epi16(static_cast<short>(BigEndian ? 0x80FF : 0xFF80));
    std::size_t i = 0;
    while (n - i >= 32) {
        __m128i a = load(s + i);
        __m128i b = load(s + i + 16);
        if (!allZero(_mm_and_si128(_mm_or_si128(a, b), notAscii))) {
            break;
        }
        if (BigEndian) {
            a = _mm_srli_epi16(a, 8);
            b = _mm_srli_epi16(b, 8);
        }
        store(o + i / 2, _mm_packus_epi16(a, b));
        i += 32;
    }
    return i;
}

std::size_t asciiUtf32(const unsigned char* s, std::size_t n, char* o) {
    const __m128i notAscii = _mm_set1_epi32(static_cast<int>(0xFFFFFF80U));
    std::size_t i = 0;
    while (n - i >= 64) {
        const __m128i a = load(s + i);
        const __m128i b = load(s + i + 16);
        const __m128i c = load(s + i + 32);
        const __m128i d = load(s + i + 48);
        if (!allZero(
                _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)), notAscii))) {
            break;
        }
        store(o + i / 4, _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
        i += 64;
    }
    return i;
}
#else
template <bool BigEndian> std::size_t asciiUtf16(const unsigned char*, std::size_t, char*) {
    return 0;
}
std::size_t asciiUtf32(const unsigned char*, std::size_t, char*) {
    return 0;
}
#endif

// Returns the end of what it wrote to o.
char* decodeSingleByte(const SingleByteTable& table, const unsigned char* s,
                       const unsigned char* end, char* o) {
    const auto one = [&](unsigned char byte) {
        std::memcpy(o, table.utf8[byte].data(), 4);
        o += table.length[byte];
    };
#if defined(__SSE2__)
    while (end - s >= 16) {
        // Every byte gives at least one, so the sixteen stored here lie
        // within what these bytes give.
        const __m128i block = load(s);
        store(o, block);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (mask == 0) {
            s += 16;
            o += 16;
            continue;
        }
        const int ascii = __builtin_ctz(mask);
        s += ascii;
        o += ascii;
        one(*s++);
    }
#endif
    while (s < end) {
        one(*s++);
    }
    return o;
}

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

namespace {

// The converters of one parse, one per encoding met, kept until it ends.
struct PoolEntry {
    const char* icuName;
    Path path;
    const SingleByteTable* table;
    Converter icu; // opened when first needed
};

} // namespace

struct IncrementalConverter::State {
    std::vector<PoolEntry> pool;
    std::size_t current = 0;
    Encoding encoding;
    std::string_view bytes;
    std::size_t consumed = 0;
    std::size_t produced = 0; // UTF-8 bytes appended since start()
    bool finished = true;

    // UTF-16 and UTF-32: the bytes of a unit cut by the end of a piece, and
    // our UTF-16 path's units, a high surrogate waiting for its low half.
    std::array<unsigned char, 4> carry{};
    std::size_t carryLength = 0;
    Utf16ToUtf8 wide;

    // ICU: its output a chunk at a time, with the input offset of every
    // unit of the last call that wrote any.
    Utf16ToUtf8 toUtf8;
    std::unique_ptr<UChar[]> chunk;
    std::unique_ptr<int32_t[]> offsets;
    std::size_t lastCallStart = 0;
    std::size_t lastCallUnits = 0;

    // Where the last piece began: the input offset, and the output so far
    // with the input offset its first character began at.
    std::size_t pieceStart = 0;
    std::size_t producedAtPieceStart = 0;
    std::size_t pieceOutputSource = 0;

    // How far the pages of the output buffer have been asked for, and how
    // far whole pages of the input have been handed to the output.
    const char* preparedBuffer = nullptr;
    std::size_t preparedUpTo = 0;
    bool canPopulate = true;
    bool reuseInput = false;
    std::size_t reusedUpTo = 0; // input offset
    // Input bytes that may go once this start is over: those of the whole
    // input our loops converted, or up to where the encoding switched.
    bool inputOurs = false;
    std::size_t doneUpTo = 0;

    State() { pool.reserve(kDeclaredEncodings.size() + 2); }

    PoolEntry& entry() { return pool[current]; }
    [[nodiscard]] const PoolEntry& entry() const { return pool[current]; }

    std::size_t entryFor(const char* icuName) {
        for (std::size_t i = 0; i < pool.size(); ++i) {
            if (pool[i].icuName == icuName || std::strcmp(pool[i].icuName, icuName) == 0) {
                return i;
            }
        }
        const SingleByteTable* table = nullptr;
        const Path path = pathFor(icuName, table);
        pool.push_back({icuName, path, table, nullptr});
        return pool.size() - 1;
    }

    UConverter* icu() {
        PoolEntry& e = entry();
        if (!e.icu) {
            e.icu = openSubstitutingConverter(e.icuName);
        }
        if (!chunk) {
            chunk = std::make_unique_for_overwrite<UChar[]>(kChunkUnits);
            offsets = std::make_unique_for_overwrite<int32_t[]>(kChunkUnits);
        }
        return e.icu.get();
    }

    void prepareOutput(ByteBuffer& out, std::size_t need);
    char* decodeUtf16(const unsigned char* s, const unsigned char* end, char* o, bool last);
    char* decodeUtf32(const unsigned char* s, const unsigned char* end, char* o, bool last);
    template <class Take> void throughIcu(const char* s, const char* end, bool flush, Take&& take);
    char* decodeWithIcu(const char* s, const char* end, char* o, char* limit, bool last);
    std::size_t recount(std::size_t utf8Length);
    [[nodiscard]] std::size_t sourceOfText(std::string_view text) const;
    void releaseInput();
};

namespace {

std::uintptr_t addressOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// The first boundary of alignment at or after p, and the last at or before.
template <class Char> Char* alignUp(Char* p, std::size_t alignment) {
    const std::size_t past = addressOf(p) % alignment;
    return past == 0 ? p : p + (alignment - past);
}

template <class Char> Char* alignDown(Char* p, std::size_t alignment) {
    return p - addressOf(p) % alignment;
}

// Asks for the whole pages within [from, to) at once. Returns false when
// the kernel does not know how (before Linux 5.14).
bool populate(char* from, char* to) {
#if defined(MADV_POPULATE_WRITE)
    from = alignUp(from, pageSize());
    to = alignDown(to, pageSize());
    return to <= from ||
           madvise(from, static_cast<std::size_t>(to - from), MADV_POPULATE_WRITE) == 0 ||
           errno != EINVAL;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

} // namespace

// Fresh pages cost a fault each when first written, and on our virtual
// machines faults dominate a load. Where the input lies in pages of its own
// (a file buffer) that nothing reads once converted, whole 2 MiB blocks of
// it already converted become the output's next pages: moving them costs
// next to nothing, and memory stays near the file's size (before Linux 5.7
// the kernel cannot move them so). Other pages are asked for in batches,
// which costs about half as much as faulting them.
void IncrementalConverter::State::prepareOutput(ByteBuffer& out, std::size_t need) {
    constexpr std::size_t kBlock = std::size_t{2} << 20;
    constexpr std::size_t kAhead = std::size_t{4} << 20;
    constexpr std::size_t kBatch = std::size_t{256} << 10;
    if (out.data() != preparedBuffer) {
        preparedBuffer = out.data();
        preparedUpTo = 0;
    }
    const std::size_t want = std::min(out.capacity(), out.size() + need);
    if (want <= preparedUpTo) {
        return;
    }
    char* const base = out.data();
    // Offsets, so that no pointer is formed past either buffer.
    const auto blockAfter = [&](const char* start, std::size_t offset) {
        const std::size_t past = (addressOf(start) + offset) % kBlock;
        return past == 0 ? offset : offset + (kBlock - past);
    };
#if defined(MREMAP_DONTUNMAP)
    while (reuseInput) {
        const std::size_t from = std::max(preparedUpTo, out.size());
        const std::size_t block = blockAfter(base, from);
        const std::size_t source = blockAfter(bytes.data(), reusedUpTo);
        // Taken whenever one is free, up to a little ahead of the need,
        // since the input is handed over a piece behind.
        if (block >= want + kAhead || block > out.capacity() || out.capacity() - block < kBlock ||
            source > pieceStart || pieceStart - source < kBlock) {
            break;
        }
        populate(base + from, base + block);
        // The input keeps its addresses, as pages that would read as zeros:
        // a hole there could be taken by the next mapping anyone makes.
        void* const moved = const_cast<char*>(bytes.data() + source);
        if (mremap(moved, kBlock, kBlock, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP,
                   base + block) == MAP_FAILED) {
            reuseInput = false;
            break;
        }
        reusedUpTo = source + kBlock;
        preparedUpTo = block + kBlock;
    }
#else
    reuseInput = false;
#endif
    if (want <= preparedUpTo) {
        return;
    }
    // At least a batch at a time, but blocks still to come from the input
    // are not asked for ahead.
    const auto atLeast = [&](std::size_t batch) {
        return std::min(out.capacity(), std::max(want, preparedUpTo + batch));
    };
    std::size_t to = atLeast(kAhead);
    if (reuseInput) {
        to = std::max(want, std::min(atLeast(kBatch), blockAfter(base, preparedUpTo + 1)));
    }
    if (canPopulate) {
        canPopulate = populate(base + std::max(preparedUpTo, out.size()), base + to);
    }
    preparedUpTo = to;
}

char* IncrementalConverter::State::decodeUtf16(const unsigned char* s, const unsigned char* end,
                                               char* o, bool last) {
    const bool bigEndian = entry().path == Path::Utf16Be;
    const auto emit = [&](char32_t unit) { o = wide.put(unit, o); };
    const auto unitAt = [&](const unsigned char* p) {
        return bigEndian ? static_cast<char32_t>((p[0] << 8) | p[1])
                         : static_cast<char32_t>(p[0] | (p[1] << 8));
    };
    if (carryLength == 1 && s < end) {
        carry[1] = *s++;
        carryLength = 0;
        emit(unitAt(carry.data()));
    }
    while (end - s >= 2) {
        if (!wide.pending()) {
            const auto n = static_cast<std::size_t>(end - s);
            const std::size_t ascii =
                bigEndian ? asciiUtf16<true>(s, n, o) : asciiUtf16<false>(s, n, o);
            s += ascii;
            o += ascii / 2;
        }
        // Then up to sixteen units one by one before the next try.
        for (int i = 0; i < 16 && end - s >= 2; ++i, s += 2) {
            emit(unitAt(s));
        }
    }
    if (s < end) {
        carry[0] = *s;
        carryLength = 1;
    }
    if (last && (wide.pending() || carryLength != 0)) {
        // A high surrogate at the end, an odd byte, or both: one U+FFFD.
        wide = Utf16ToUtf8();
        carryLength = 0;
        o += utf8::encode(utf8::kReplacement, o);
    }
    return o;
}

char* IncrementalConverter::State::decodeUtf32(const unsigned char* s, const unsigned char* end,
                                               char* o, bool last) {
    const auto emit = [&](const unsigned char* p) {
        const char32_t code = static_cast<char32_t>(p[0]) | (static_cast<char32_t>(p[1]) << 8) |
                              (static_cast<char32_t>(p[2]) << 16) |
                              (static_cast<char32_t>(p[3]) << 24);
        const bool valid = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        o += utf8::encode(valid ? code : utf8::kReplacement, o);
    };
    while (carryLength != 0 && s < end) {
        carry[carryLength++] = *s++;
        if (carryLength == 4) {
            carryLength = 0;
            emit(carry.data());
        }
    }
    while (end - s >= 4) {
        const std::size_t ascii = asciiUtf32(s, static_cast<std::size_t>(end - s), o);
        s += ascii;
        o += ascii / 4;
        for (int i = 0; i < 16 && end - s >= 4; ++i, s += 4) {
            emit(s);
        }
    }
    while (s < end) {
        carry[carryLength++] = *s++;
    }
    if (last && carryLength != 0) {
        carryLength = 0;
        o += utf8::encode(utf8::kReplacement, o);
    }
    return o;
}

template <class Take>
void IncrementalConverter::State::throughIcu(const char* s, const char* end, bool flush,
                                             Take&& take) {
    UConverter* converter = icu();
    // No input byte of ours gives ICU more than two units, so a slice's
    // output always fits in the chunk, and a unit's offset is only unknown
    // (-1) where its character began in the slice before.
    constexpr std::size_t kSlice = kChunkUnits / 4;
    for (;;) {
        const char* sliceEnd = static_cast<std::size_t>(end - s) > kSlice ? s + kSlice : end;
        const bool lastSlice = sliceEnd == end;
        for (;;) {
            const char* callStart = s;
            UChar* target = chunk.get();
            UErrorCode status = U_ZERO_ERROR;
            ucnv_toUnicode(converter, &target, chunk.get() + kChunkUnits, &s, sliceEnd,
                           offsets.get(), static_cast<UBool>(flush && lastSlice ? 1 : 0), &status);
            if (!take(callStart, static_cast<std::size_t>(target - chunk.get()))) {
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

char* IncrementalConverter::State::decodeWithIcu(const char* s, const char* end, char* o,
                                                 char* limit, bool last) {
    throughIcu(s, end, last, [&](const char* callStart, std::size_t count) {
        if (count != 0) {
            lastCallStart = static_cast<std::size_t>(callStart - bytes.data());
            lastCallUnits = count;
        }
        if (static_cast<std::size_t>(limit - o) < count * kUtf8PerUnit + kOutputSlack) {
            throw std::length_error("converted text outgrew its buffer");
        }
        o += toUtf8.convert(chunk.get(), count, o);
        return true;
    });
    if (last) {
        o += toUtf8.finish(o);
    }
    return o;
}

// Converts the bytes again from their start through ICU, which reads them
// exactly as the conversion did, counting UTF-8 bytes up to utf8Length.
std::size_t IncrementalConverter::State::recount(std::size_t utf8Length) {
    ucnv_resetToUnicode(icu());
    std::size_t counted = 0;
    std::size_t found = bytes.size();
    throughIcu(bytes.data(), bytes.data() + bytes.size(), true,
               [&](const char* callStart, std::size_t count) {
                   for (std::size_t i = 0; i < count; ++i) {
                       const UChar unit = chunk[i];
                       // A surrogate pair is four UTF-8 bytes, counted at its high half.
                       counted += unit < 0x80                          ? 1
                                  : unit < 0x800                       ? 2
                                  : (unit >= 0xDC00 && unit <= 0xDFFF) ? 0
                                  : (unit >= 0xD800 && unit <= 0xDBFF) ? 4
                                                                       : 3;
                       if (counted >= utf8Length) {
                           if (counted == utf8Length && offsets[i] >= 0) {
                               found = static_cast<std::size_t>(callStart - bytes.data()) +
                                       static_cast<std::size_t>(offsets[i]) + encoding.unitWidth;
                           }
                           return false;
                       }
                   }
                   return true;
               });
    return found;
}

IncrementalConverter::IncrementalConverter() = default;

IncrementalConverter::IncrementalConverter(std::string_view bytes, const Encoding& encoding) {
    start(bytes, encoding);
}

IncrementalConverter::~IncrementalConverter() {
    if (state_) {
        state_->releaseInput();
    }
}

// Gives back the pages of input bytes that nothing reads any more: after a
// UTF-16 file is converted, half of it would stay in memory for nothing.
void IncrementalConverter::State::releaseInput() {
    if (!inputOurs) {
        return;
    }
    inputOurs = false;
    const std::size_t page = pageSize();
    char* const input = const_cast<char*>(bytes.data());
    char* const from = alignUp(input + reusedUpTo, page);
    char* const to = alignDown(input + doneUpTo, page);
    if (to > from) {
        madvise(from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
    }
}

void IncrementalConverter::start(std::string_view bytes, const Encoding& encoding,
                                 bool mayReuseInput) {
    if (!state_) {
        state_ = std::make_unique<State>();
    }
    State& state = *state_;
    state.releaseInput();
    state.current = state.entryFor(encoding.icuName);
    state.encoding = encoding;
    state.bytes = bytes;
    state.consumed = 0;
    state.produced = 0;
    state.finished = false;
    state.carryLength = 0;
    state.wide = Utf16ToUtf8();
    state.toUtf8 = Utf16ToUtf8();
    state.lastCallStart = 0;
    state.lastCallUnits = 0;
    state.pieceStart = 0;
    state.producedAtPieceStart = 0;
    state.pieceOutputSource = 0;
    // ICU's path reads the bytes again from their start to find where a
    // declaration ended; ours count characters of the output instead.
    state.reuseInput = mayReuseInput && state.entry().path != Path::Icu;
    state.reusedUpTo = 0;
    state.inputOurs = state.reuseInput;
    state.doneUpTo = 0;
    if (state.entry().path == Path::Icu) {
        ucnv_resetToUnicode(state.icu());
    }
}

bool IncrementalConverter::finished() const {
    return !state_ || state_->finished;
}

void IncrementalConverter::convert(std::size_t rawBytes, ByteBuffer& out) {
    if (finished()) {
        return;
    }
    State& state = *state_;
    const std::size_t take = std::min(rawBytes, state.bytes.size() - state.consumed);
    const bool last = state.consumed + take == state.bytes.size();
    if (out.capacity() - out.size() < outputRoom(take)) {
        throw std::length_error("converted text outgrew its buffer");
    }
    state.pieceStart = state.consumed;
    state.producedAtPieceStart = state.produced;
    // A character cut by the last piece began before this one.
    state.pieceOutputSource =
        state.consumed - state.carryLength - (state.wide.pending() ? kUtf16UnitBytes : 0);
    // In steps, so that the output's pages are asked for just ahead of it.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const std::size_t end = state.consumed + take;
    while (state.consumed < end || (last && !state.finished)) {
        const std::size_t step = std::min(kStep, end - state.consumed);
        const bool lastStep = last && state.consumed + step == end;
        state.prepareOutput(out, outputRoom(step));
        const char* source = state.bytes.data() + state.consumed;
        const auto* s = reinterpret_cast<const unsigned char*>(source);
        char* const first = out.data() + out.size();
        char* o = first;
        switch (state.entry().path) {
        case Path::SingleByte:
            o = decodeSingleByte(*state.entry().table, s, s + step, o);
            break;
        case Path::Utf16Le:
        case Path::Utf16Be:
            o = state.decodeUtf16(s, s + step, o, lastStep);
            break;
        case Path::Utf32Le:
            o = state.decodeUtf32(s, s + step, o, lastStep);
            break;
        case Path::Icu:
            o = state.decodeWithIcu(source, source + step, o, out.data() + out.capacity(),
                                    lastStep);
            break;
        }
        const auto written = static_cast<std::size_t>(o - first);
        state.consumed += step;
        state.produced += written;
        state.finished = lastStep;
        if (lastStep) {
            state.doneUpTo = state.bytes.size();
        }
        out.setSize(out.size() + written);
    }
}

std::size_t IncrementalConverter::bytesThroughDeclarationEnd(std::size_t rawBytes) const {
    if (finished()) {
        return rawBytes;
    }
    const State& state = *state_;
    const std::size_t width = state.encoding.unitWidth;
    const bool bigEndian = state.entry().path == Path::Utf16Be;
    const std::string_view bytes = state.bytes;
    const std::size_t limit = state.consumed + std::min(rawBytes, bytes.size() - state.consumed);
    // The '?' may end the last piece (unless its bytes were handed over).
    std::size_t at = state.consumed >= width ? state.consumed - width : 0;
    if (at < state.reusedUpTo) {
        at = state.consumed;
    }
    // Where the ASCII byte of a character stands in its code unit, and
    // whether the unit at u (a unit's first byte) is that character.
    const std::size_t lane = bigEndian ? width - 1 : 0;
    const auto isUnit = [&](std::size_t u, char c) {
        if (u + width > limit || bytes[u + lane] != c) {
            return false;
        }
        for (std::size_t i = 0; i < width; ++i) {
            if (i != lane && bytes[u + i] != '\0') {
                return false;
            }
        }
        return true;
    };
    while (at < limit) {
        const auto* hit = static_cast<const char*>(std::memchr(bytes.data() + at, '?', limit - at));
        if (hit == nullptr) {
            break;
        }
        const auto q = static_cast<std::size_t>(hit - bytes.data());
        at = q + 1;
        if (q < lane || (q - lane) % width != 0) {
            continue;
        }
        std::size_t next = q - lane + width;
        if (state.encoding.stateful) {
            // Escape sequences: ESC, intermediate bytes, a final byte.
            while (next < limit && bytes[next] == '\x1B') {
                std::size_t e = next + 1;
                while (e < limit && bytes[e] >= 0x20 && bytes[e] <= 0x2F) {
                    ++e;
                }
                if (e >= limit || bytes[e] < 0x30 || bytes[e] > 0x7E) {
                    break;
                }
                next = e + 1;
            }
        }
        if (isUnit(q - lane, '?') && isUnit(next, '>') && next + width > state.consumed) {
            return next + width - state.consumed;
        }
    }
    return rawBytes;
}

// The input bytes of the characters of text, which our own loops gave: a
// code page gives one character a byte, UTF-32 one a unit, UTF-16 one a
// unit or a pair. U+FFFD stands for one unit too; only at the very end of
// the input does it stand for fewer bytes, and text never reaches there.
std::size_t IncrementalConverter::State::sourceOfText(std::string_view text) const {
    const Path path = entry().path;
    std::size_t source = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        source += path == Path::SingleByte ? 1 : path == Path::Utf32Le ? 4 : byte >= 0xF0 ? 4 : 2;
    }
    return source;
}

std::size_t IncrementalConverter::sourceLengthOf(std::string_view converted) {
    State& state = *state_;
    state.finished = true;
    const std::size_t utf8Length = converted.size();
    std::size_t source = 0;
    if (state.entry().path != Path::Icu) {
        source = utf8Length >= state.producedAtPieceStart
                     ? state.pieceOutputSource +
                           state.sourceOfText(converted.substr(state.producedAtPieceStart))
                     : state.sourceOfText(converted);
        if (source < state.reusedUpTo) {
            // A declaration is found in the piece it ends in, after which
            // nothing was handed over; anything else is a fault of ours.
            throw std::logic_error("bytes after an encoding switch were reused");
        }
        state.doneUpTo = source;
        return source;
    }
    // ISO-2022-JP may have read escape sequences past the character.
    if (utf8Length == state.produced && state.lastCallUnits != 0) {
        const std::size_t i = state.lastCallUnits - 1;
        if (state.chunk[i] < 0x80 && state.offsets[i] >= 0) {
            return state.lastCallStart + static_cast<std::size_t>(state.offsets[i]) +
                   state.encoding.unitWidth;
        }
    }
    return state.recount(utf8Length);
}

ByteBuffer convertToUtf8(std::string_view bytes, const Encoding& encoding) {
    ByteBuffer out(IncrementalConverter::outputRoom(bytes.size()));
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

} // namespace yrt
